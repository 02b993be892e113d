// GoogleTest fixture over a company directory with the short SQL reads and writes a test world
// uses to set up rows and read balances back: each a fresh query on "MyData" with bound values.
// Not part of the product.
#pragma once

#include <cstdint>
#include <string>

#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/currency.h"

namespace tb {

class TCompanySqlTest : public TCompanyTest {
 protected:
  // Runs one statement.
  static void Run(const std::string& sql, const TSqlArgs& args = {}) { testing_sql::Exec(sql, args); }
  // The first column of the first row as text ("" when no row or null).
  static std::string Text(const std::string& sql, const TSqlArgs& args = {}) { return testing_sql::TextOf(sql, args); }
  // The first column of the first row as a whole number (0 when no row or null).
  static int32_t Int(const std::string& sql, const TSqlArgs& args = {}) { return testing_sql::IntOf(sql, args); }
  // The first column of the first row as an amount (0 when no row or null).
  static Currency Sum(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->Open();
    return q->Eof() || q->Fields()[0]->IsNull() ? Currency{} : q->Fields()[0]->AsCurrency();
  }
  // The first column of the first row as a floating number (0 when no row or null).
  static double Num(const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery();
    SetQuerySql(*q, sql, args);
    q->Open();
    return q->Eof() || q->Fields()[0]->IsNull() ? 0.0 : q->Fields()[0]->AsFloat();
  }
};

}  // namespace tb
