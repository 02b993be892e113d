// The expense-claim payment tests' world on the GL world's company: a numbered cheque payment to
// an employee (`expay` EXP001, GL type "2") of two approved claim lines, 100.00 and 50.00 on the
// expenses account, paid from the bank (one credit line of 150.00), posted as the billing
// manager's Assign posts it, and the claim lines linked to it (`epvrecno`). Not part of the
// product.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "app/posting/expaypost.h"
#include "ledger/testing/glworld.h"

namespace tb::ledger::testing {

class TExpayWorldTest : public TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    for (const char* t : {"expay2", "exclaim2", "gltype"}) Exec(std::string("delete from ") + t);
    for (auto [typeNo, srcdoc] : {std::pair{"1", "PC"}, {"2", "PV"}, {"3", "JV"}, {"4", "RT"}}) {
      Exec("insert into gltype (typeno, \"desc\", srcdoc, shortcode) values (:t, :d, :s, :s)",
           {{"t", Variant(typeNo)}, {"d", Variant(std::string(typeNo) + " - " + srcdoc)}, {"s", Variant(srcdoc)}});
    }
    Exec("insert into expay (trantype, trandate, tranno, payee, \"desc\", userrecno, amt, trannoassigned) values "
         "('2', '2026-03-12', 'EXP001', 'SITI AMINAH', 'Expense Claims Payment', :u, 150.00, True)",
         {{"u", Variant(CurrentUserRecord)}});
    payment_ = IntOf("select max(record) from expay");
    for (auto [desc, cents] : {std::pair{"Taxi to client", 10000}, {"Parking", 5000}}) {
      Exec("insert into exclaim2 (exrecno, glrecno, trandate, \"desc\", amt, epvrecno) values (1, :g, '2026-03-05', "
           ":d, :a, :p)",
           {{"g", Variant(expenses_)}, {"d", Variant(desc)}, {"a", Variant(Money(cents))}, {"p", Variant(payment_)}});
      claims_.push_back(IntOf("select max(record) from exclaim2"));
      Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit, exclaim2recno) values (:r, :g, :d, :a, "
           "0.00, :c)",
           {{"r", Variant(payment_)}, {"g", Variant(expenses_)}, {"d", Variant(desc)}, {"a", Variant(Money(cents))},
            {"c", Variant(claims_.back())}});
      lines_.push_back(IntOf("select max(record) from expay2"));
    }
    Exec("insert into expay2 (gltranrecno, glrecno, \"desc\", debit, credit) values (:r, :g, 'Payment for expense "
         "claims', 0.00, 150.00)",
         {{"r", Variant(payment_)}, {"g", Variant(bank_)}});
    lines_.push_back(IntOf("select max(record) from expay2"));
    InCompanyTransaction(ExpensePaymentPostingTables(), [&] { PostExpensePayment(payment_); });
  }

  // The payment's "EXPAY" ledger rows as "account debit credit" texts (cents), in row order.
  std::vector<std::string> PostedRows() {
    std::vector<std::string> rows;
    auto q = NewQuery();
    SetQuerySql(*q, "select glrecno, debit, credit, record from gledger where trantype='EXPAY' and tranrecno=:r order by record",
                {{"r", Variant(payment_)}});
    for (q->Open(); !q->Eof(); q->Next())
      rows.push_back(Row(q->Fields()[0]->AsInteger(), q->Fields()[1]->AsFloat(), q->Fields()[2]->AsFloat()));
    return rows;
  }
  // The rows the ledger rebuild posts for the payment as it now stands, in the same form.
  std::vector<std::string> RebuiltRows() {
    std::vector<std::string> rows;
    for (const TGlRow& r : ExpensePaymentRows(payment_)) rows.push_back(Row(r.Account, r.Debit.ToDouble(), r.Credit.ToDouble()));
    return rows;
  }
  static std::string Row(int32_t account, double debit, double credit) {
    return std::to_string(account) + " " + std::to_string(std::llround(debit * 100)) + " " +
           std::to_string(std::llround(credit * 100));
  }

  int32_t payment_ = 0;
  std::vector<int32_t> claims_;  // the two claim lines
  std::vector<int32_t> lines_;   // the payment's three lines
};

}  // namespace tb::ledger::testing
