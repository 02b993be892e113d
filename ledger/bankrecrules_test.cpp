// Bank reconciliation without a window, on a real company: the extraction by status, the
// write-back of only what was marked (one transaction, marks of another workstation kept), the
// statement's outstanding rows against the book balance, and the remembered choices.
#include "ledger/bankrecrules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/testing/probeprocess.h"
#include "app/helpers/datehelp.h"
#include "ledger/testing/glworld.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::IntOf;
using testing::Money;
using testing::TextOf;

class BankrecRulesTest : public testing::TGlWorldTest {
 protected:
  // A posting to the bank account; its gledger record.
  int32_t Post(const std::string& ref, TDateTime date, int64_t debit, int64_t credit,
               const std::string& trantype = "GLTRAN", int32_t tranrecno = 0) {
    PostGeneralLedger({Variant(bank_), Variant::FromDate(date), Variant(ref), Variant(""), Variant(ref), Variant(""),
                       Variant(Money(debit)), Variant(Money(credit)), Variant(Currency{}), Variant(Currency{}),
                       Variant(int32_t{0}), Variant(trantype), Variant(tranrecno), Variant(int32_t{0}), Variant(false),
                       Variant(jan_), Variant(CurrentUserRecord)});
    return IntOf("select max(record) from gledger");
  }
  void Clear(int32_t record, TDateTime date) {
    if (date == TDateTime(0))
      Exec("update gledger set cleared=True, cleardate=NULL where record=:r", {{"r", Variant(record)}});
    else
      Exec("update gledger set cleared=True, cleardate=:d where record=:r",
           {{"r", Variant(record)}, {"d", Variant::FromDate(date)}});
  }
  // The working copy's row of a ledger record, marked as the grid marks it.
  void Mark(int32_t record, bool cleared, TDateTime date) {
    if (date == TDateTime(0))
      Exec("update " + BankrecWorkTable() + " set cleared=:c, cleardate=NULL where record=:r",
           {{"r", Variant(record)}, {"c", Variant(cleared)}});
    else
      Exec("update " + BankrecWorkTable() + " set cleared=:c, cleardate=:d where record=:r",
           {{"r", Variant(record)}, {"c", Variant(cleared)}, {"d", Variant::FromDate(date)}});
  }
  // A column of the statement in its order, joined by commas.
  std::string Column(const std::string& name) {
    auto q = NewQuery();
    SetQuerySql(*q, "select " + name + " from " + BankStatementTable());
    q->Open();
    std::string out;
    for (; !q->Eof(); q->Next()) out += (out.empty() ? "" : ",") + q->Fields()[0]->AsString();
    return out;
  }
  bool ClearedOf(int32_t record) {
    return TextOf("select cleared from gledger where record=:r", {{"r", Variant(record)}}) == "True";
  }
  std::string ClearDateOf(int32_t record) {
    return TextOf("select cleardate from gledger where record=:r", {{"r", Variant(record)}});
  }
};

TEST_F(BankrecRulesTest, DatesAreTheRememberedOnesOrTheProgramDatesMonth) {
  const TDateTime pd = EncodeDate(2026, 3, 15);
  EXPECT_EQ(ReconDates(Variant::Null(), Variant::Null(), pd),
            std::make_pair(EncodeDate(2026, 3, 1), EncodeDate(2026, 3, 31)));
  EXPECT_EQ(ReconDates(Variant::FromDate(EncodeDate(2026, 1, 1)), Variant::FromDate(EncodeDate(2026, 1, 31)), pd),
            std::make_pair(EncodeDate(2026, 1, 1), EncodeDate(2026, 1, 31)));
  EXPECT_EQ(EmptyReconDate(true, pd), EncodeDate(2026, 3, 1));
  EXPECT_EQ(EmptyReconDate(false, pd), EncodeDate(2026, 3, 31));

  // The code goes in as data: a quote is no SQL.
  SaveReconPreferences("31'0", EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28));
  EXPECT_EQ(TextOf("select defcode4recon from prefer"), "31'0");
  EXPECT_EQ(IntOf("select count(*) from prefer where defdate1recon='2026-02-01' and defdate2recon='2026-02-28'"), 1);
  EXPECT_EQ(BankrecLogRemarks("310-000", EncodeDate(2026, 2, 1), EncodeDate(2026, 2, 28)),
            "310-000, Dates: 01/02/2026 To 28/02/2026");
  EXPECT_EQ(BankrecPrintRemarks("310-000", EncodeDate(2026, 2, 28), {OutputKind::File, "c:\\x.pdf"}),
            "310-000, As At 28/02/2026, FILE: c:\\X.PDF");
}

TEST_F(BankrecRulesTest, ExtractionByStatusAndTheWriteBackOfOnlyWhatWasMarked) {
  const int32_t a = Post("A", EncodeDate(2026, 3, 2), 10000, 0);
  const int32_t b = Post("B", EncodeDate(2026, 3, 5), 0, 4000);
  const int32_t c = Post("C", EncodeDate(2026, 3, 9), 2500, 0);
  Post("OUT", EncodeDate(2026, 4, 1), 700, 0);  // after the range
  Clear(c, EncodeDate(2026, 3, 10));
  const TDateTime d1 = EncodeDate(2026, 3, 1), d2 = EncodeDate(2026, 3, 31);

  EXPECT_EQ(ExtractBankRows(bank_, d1, d2, TBankrecStatus::Cleared), 1);
  EXPECT_EQ(ExtractBankRows(bank_, d1, d2, TBankrecStatus::Uncleared), 2);
  ASSERT_EQ(ExtractBankRows(bank_, d1, d2, TBankrecStatus::All), 3);
  EXPECT_EQ(CentsOf("select sum(amt) from " + BankrecWorkTable()), 10000 - 4000 + 2500);
  EXPECT_EQ(WriteBackMarks(), 0);

  // Meanwhile another workstation clears B; here A is cleared and C uncleared.
  Clear(b, EncodeDate(2026, 3, 6));
  Mark(a, true, EncodeDate(2026, 3, 3));
  Mark(c, false, 0);
  EXPECT_EQ(PendingMarkCount(), 2);
  int32_t lastDone = 0, lastTotal = 0;
  EXPECT_EQ(WriteBackMarks([&](int32_t done, int32_t total) { lastDone = done, lastTotal = total; }), 2);
  EXPECT_EQ(lastDone, 2);
  EXPECT_EQ(lastTotal, 2);
  EXPECT_TRUE(ClearedOf(a));
  EXPECT_EQ(ClearDateOf(a), "03/03/2026");
  EXPECT_TRUE(ClearedOf(b)) << "the other workstation's mark is kept";
  EXPECT_FALSE(ClearedOf(c));
  EXPECT_EQ(ClearDateOf(c), "");
  // Written once: a second write-back has nothing left to write.
  EXPECT_EQ(PendingMarkCount(), 0);
  EXPECT_EQ(WriteBackMarks(), 0);

  // Clear All keeps the dates; Unclear All empties them.
  MarkAllRows(true);
  EXPECT_EQ(WriteBackMarks(), 2);  // B (not cleared in this copy) and C
  EXPECT_EQ(IntOf("select count(*) from gledger where glrecno=:g and cleared and trandate<='2026-03-31'",
                  {{"g", Variant(bank_)}}),
            3);
  EXPECT_EQ(ClearDateOf(a), "03/03/2026");
  MarkAllRows(false);
  EXPECT_EQ(WriteBackMarks(), 3);
  EXPECT_EQ(IntOf("select count(*) from gledger where cleared or cleardate is not null"), 0);
}

// Two workstations reconcile one account: each extracted the rows before the other wrote, each
// clears another row, and both marks stand after both have written back.
TEST_F(BankrecRulesTest, TwoProcessesMarkingDifferentRowsOfOneAccountBothKeepTheirMarks) {
  const int32_t a = Post("A", EncodeDate(2026, 3, 2), 10000, 0);
  const int32_t b = Post("B", EncodeDate(2026, 3, 5), 0, 4000);
  const TDateTime d1 = EncodeDate(2026, 3, 1), d2 = EncodeDate(2026, 3, 31);
  ASSERT_EQ(ExtractBankRows(bank_, d1, d2, TBankrecStatus::All), 2);
  Mark(a, true, EncodeDate(2026, 3, 3));

  TProbeProcess other({TB_BANKREC_PROBE, Company().DataDir(), Company().ProgramDir(), std::to_string(bank_),
                       "20260301", "20260331", std::to_string(b), "20260306"});
  EXPECT_EQ(other.Lines(), std::vector<std::string>{"written 1"});
  ASSERT_EQ(other.Wait(), 0);
  EXPECT_TRUE(ClearedOf(b));

  EXPECT_EQ(WriteBackMarks(), 1);
  EXPECT_TRUE(ClearedOf(a));
  EXPECT_EQ(ClearDateOf(a), "03/03/2026");
  EXPECT_TRUE(ClearedOf(b)) << "the other workstation's mark is kept";
  EXPECT_EQ(ClearDateOf(b), "06/03/2026");
}

TEST_F(BankrecRulesTest, OnlyRowsOfAGlTransactionOpenTheirTransaction) {
  const int32_t tran = AddTran("JV-1", jan_, EncodeDate(2026, 3, 2), {{bank_, 100, 0}, {expenses_, 0, 100}});
  EXPECT_EQ(GlTransactionOfRow("GLTRAN", tran), tran);
  EXPECT_EQ(GlTransactionOfRow("INV", tran), std::nullopt) << "an invoice's record number is no GL transaction";
  EXPECT_EQ(GlTransactionOfRow("GLTRAN", tran + 100), std::nullopt);
  EXPECT_EQ(GlTransactionOfRow("GLTRAN", 0), std::nullopt);
}

TEST_F(BankrecRulesTest, TheStatementListsWhatTheBankHasNotClearedByTheAsAtDate) {
  const TDateTime asAt = EncodeDate(2026, 3, 31);
  const int32_t open = Post("OPEN", EncodeDate(2026, 3, 2), 0, 30000);        // outstanding cheque
  const int32_t late = Post("LATE", EncodeDate(2026, 3, 5), 12000, 0);        // cleared in April
  const int32_t undated = Post("UNDATED", EncodeDate(2026, 3, 6), 5000, 0);   // cleared, no date
  const int32_t done = Post("DONE", EncodeDate(2026, 3, 7), 0, 1000);         // cleared in March
  Post("APRIL", EncodeDate(2026, 4, 2), 99900, 0);                            // after the as-at date
  Clear(late, EncodeDate(2026, 4, 3));
  Clear(undated, 0);
  Clear(done, EncodeDate(2026, 3, 20));
  (void)open;

  const TBankStatement s = BuildBankStatement(bank_, "BANK", asAt, ProgramDate);
  EXPECT_EQ(s.Rows, 2);
  EXPECT_EQ(s.BookBalance, Money(-30000 + 12000 + 5000 - 1000));
  EXPECT_EQ(Column("tranno"), "OPEN,LATE");
  EXPECT_EQ(Column("grpbreak"), "A,B");
  EXPECT_EQ(IntOf("select count(*) from " + BankStatementTable() + " where lastrec and tranno='LATE'"), 1);
  // Bank balance = book balance less the outstanding rows.
  EXPECT_EQ(CentsOf("select sum(amt) from " + BankStatementTable()), -30000 + 12000);
  EXPECT_EQ(TextOf("select str1 from repctrl where reportname='bankrec'"), "Bank Reconciliation Statement For BANK");
  EXPECT_EQ(TextOf("select sstr1 from repctrl where reportname='bankrec'"), "As At 31/03/2026");
  EXPECT_EQ(CentsOf("select float1 from repctrl where reportname='bankrec'"), -14000);
  EXPECT_EQ(IntOf("select int1 from repctrl where reportname='bankrec'"), 2);

  // Nothing outstanding: one "NoTran" row of 0.00.
  const TBankStatement none = BuildBankStatement(bank_, "BANK", EncodeDate(2026, 3, 1), ProgramDate);
  EXPECT_EQ(none.Rows, 0);
  EXPECT_EQ(none.BookBalance, Currency{});
  EXPECT_EQ(TextOf("select tranno from " + BankStatementTable()), "NoTran");
  EXPECT_EQ(CentsOf("select amt from " + BankStatementTable()), 0);
  EXPECT_EQ(IntOf("select count(*) from " + BankStatementTable() + " where lastrec"), 1);
}

}  // namespace
}  // namespace tb::ledger
