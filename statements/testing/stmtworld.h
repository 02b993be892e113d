// The financial statements' tests' world on a real company: a chart with one account of every
// financial category (fixed asset with its accumulated depreciation, retained earnings as the
// one RE account) and postings written straight into the general ledger as balanced pairs.
// Not part of the product.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app/data/testing/companyfixture.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::statements::testing {

using tb::testing_posting::IntOf;
using tb::testing_posting::MoneyOf;

inline Currency Money(int64_t units) { return Currency::FromInt(units); }

class TStatementWorldTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    Company().Exec("delete from glac; delete from gledger");
    // code, name, type, category, order
    AddAccount("1000", "Motor Vehicles", "BS", "FA", 1);
    AddAccount("1100", "Acc. Depn. Motor Vehicles", "BS", "AD", 2);
    AddAccount("2000", "Bank", "BS", "CA", 1);
    AddAccount("2100", "Debtors Control", "DL", "CA", 2);
    AddAccount("3000", "Creditors Control", "CL", "CL", 1);
    AddAccount("3500", "Term Loan", "BS", "LL", 1);
    AddAccount("3800", "Goodwill", "BS", "IA", 1);
    AddAccount("4000", "Share Capital", "BS", "SF", 1);
    AddAccount("4100", "Retained Earnings", "RE", "SF", 2);
    AddAccount("5000", "Sales", "PL", "IN", 1);
    AddAccount("6000", "Purchases", "PL", "CG", 1);
    AddAccount("7000", "Salaries", "PL", "SM", 1);
    AddAccount("8000", "Interest Received", "PL", "OI", 1);
    Company().Exec("update glac set fadepnrecno=" + std::to_string(Account("1100")) +
                   " where glcode='1000'");
  }

  void AddAccount(const std::string& code, const std::string& name, const std::string& type,
                  const std::string& category, int order) {
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into glac (glcode, glname, gltype, fincategory, finorder) values (:c, :n, "
                ":t, :f, :o)",
                {{"c", Variant(code)}, {"n", Variant(name)}, {"t", Variant(type)},
                 {"f", Variant(category)}, {"o", Variant(order)}});
    q->ExecSQL();
  }
  static int32_t Account(const std::string& code) {
    return IntOf("select record from glac where glcode=:c", {{"c", Variant(code)}});
  }
  // One ledger row: a positive amount is a debit, a negative one a credit.
  static void Post(const std::string& code, TDateTime date, Currency amount) {
    const bool debit = amount >= Currency{};
    auto q = NewQuery();
    SetQuerySql(*q,
                "insert into gledger (glrecno, trandate, debit, credit, trantype, tranrecno) "
                "values (:a, :d, :dr, :cr, 'GLTRAN', 1)",
                {{"a", Variant(Account(code))},
                 {"d", Variant::FromDate(date)},
                 {"dr", Variant(debit ? amount : Currency{})},
                 {"cr", Variant(debit ? Currency{} : -amount)}});
    q->ExecSQL();
  }
  // A balanced pair: debit the first account, credit the second.
  static void Pair(const std::string& debit, const std::string& credit, TDateTime date,
                   Currency amount) {
    Post(debit, date, amount);
    Post(credit, date, -amount);
  }
};

}  // namespace tb::statements::testing
