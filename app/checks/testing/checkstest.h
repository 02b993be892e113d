// Helpers of the checks' tests over a TCompanyFixture company: statements with bound values and
// single texts read back. Not part of the product.
#pragma once

#include <string>

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"

namespace tb::testing_checks {

inline void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}
// The first column of the first row, as text ('' for no row).
inline std::string TextOf(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q->Eof() ? std::string() : q->Fields()[0]->AsString();
}

}  // namespace tb::testing_checks
