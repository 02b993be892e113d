// The GL transaction writer against a real company, checked by balances: the general ledger sums
// to 0 after every write, rewrite and removal; applications move the invoices they name and a
// rewrite or removal gives back what the earlier applications took; GST goes to the tax code's
// account on the line's side; numbers skip those held by GL transactions and payments.
#include "app/posting/glwrite.h"

#include <gtest/gtest.h>

#include "app/posting/testing/glworld.h"

namespace tb {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;
using testing_posting::MoneyOf;

// The helpers come from the base fixture. Line takes an account code, then debit and credit in
// cents, so 10000 is 100.00.
class GlWriteTest : public testing_posting::TGlWorldTest {};

// Traces the basic split: 100.00 goes to account 6000, its GST of 6.00 to the tax account 7000,
// and the credit of 106.00 to 1000.
TEST_F(GlWriteTest, ADebitWithGstBalancesACreditIncludingTheGst) {
  TGlTransaction tx = Transaction("JV0100");
  TGlLine expense = Line("6000", 10000, 0);
  expense.TaxCode = Tax;
  expense.TaxDebit = Cents(600);
  tx.Lines = {expense, Line("1000", 0, 10600)};
  const TGlWritten w = WriteGlTransaction(tx);
  EXPECT_EQ(GlSum(), Cents(0));
  EXPECT_EQ(AccountBalance("7000"), Cents(600));
  EXPECT_EQ(AccountBalance("1000"), Cents(-10600));
  // The amount is the debit side with its GST, 100.00 + 6.00, and the stored header must agree
  // with the returned value.
  EXPECT_EQ(w.Amount, Cents(10600));
  EXPECT_EQ(MoneyOf("select amt from gltran where record=:r", {{"r", Variant(w.Record)}}),
            Cents(10600));
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:r", {{"r", Variant(w.Record)}}), 2);
}

// With neither debit nor credit on the line, only IsDebit can choose the side. False makes the
// 3.00 of GST a credit, which offsets the 3.00 debit to account 1000.
TEST_F(GlWriteTest, AGstOnlyLinePostsItsGstRowOnTheSideOfItsFlag) {
  TGlTransaction tx = Transaction("JV0101");
  TGlLine gstOnly = Line("6000", 0, 0);
  gstOnly.TaxCode = Tax;
  gstOnly.TaxDebit = Cents(300);
  gstOnly.IsDebit = false;
  tx.Lines = {Line("1000", 300, 0), gstOnly};
  const TGlWritten w = WriteGlTransaction(tx);
  EXPECT_EQ(GlSum(), Cents(0));
  EXPECT_EQ(AccountBalance("7000"), Cents(-300));
  EXPECT_EQ(AccountBalance("6000"), Cents(0));
  // One row for account 1000 and one for the GST; the line on 6000 has no amount of its own and
  // posts no account row.
  EXPECT_EQ(IntOf("select count(*) from gledger where tranrecno=:r", {{"r", Variant(w.Record)}}), 2);
  // The GST is on the credit side, so the amount is the 3.00 debit alone.
  EXPECT_EQ(w.Amount, Cents(300));
}

TEST_F(GlWriteTest, GstWhoseTaxCodeHasNoAccountIsRefused) {
  TGlTransaction tx = Transaction("JV0102");
  TGlLine bad = Line("6000", 10000, 0);
  // TaxCode stays 0, so no account is looked up and PostLineRows raises, after the header and the
  // line's account row were already written.
  bad.TaxDebit = Cents(600);  // no tax code
  tx.Lines = {bad, Line("1000", 0, 10600)};
  EXPECT_THROW(WriteGlTransaction(tx), std::runtime_error);
}

// A receipt of 100.00 is split over two invoices: 60.00 - 60.00 leaves INV-A at 0, and 100.00 -
// 40.00 leaves INV-B at 60.00.
TEST_F(GlWriteTest, AReceiptsApplicationsSettleTheInvoicesTheyName) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "INV-A", Cents(6000));
  StoreInvoice(TPartySide::Debtors, d1, "INV-B", Cents(10000));
  TGlTransaction tx = Transaction("OR0001", "5");
  TGlLine control = Line("3000", 0, 10000);
  control.Applications = {Apply(TPartySide::Debtors, d1, "INV-A", -6000),
                          Apply(TPartySide::Debtors, d1, "INV-B", -4000)};
  tx.Lines = {Line("1000", 10000, 0), control};
  const TGlWritten w = WriteGlTransaction(tx);
  EXPECT_EQ(GlSum(), Cents(0));
  // Both applications must name the control line, the second one written, and not just the
  // transaction.
  EXPECT_EQ(IntOf("select count(*) from arpgl where gltranrecno=:r and gltranrecno2=:l",
                  {{"r", Variant(w.Record)}, {"l", Variant(w.LineRecords[1])}}),
            2);
  EXPECT_EQ(IntOf("select count(*) from arledger where trantype='GLTRAN' and tranrecno2=:l",
                  {{"l", Variant(w.LineRecords[1])}}),
            2);
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-A"), Cents(0));
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-B"), Cents(6000));
  EXPECT_EQ(PartyBalance(TPartySide::Debtors, d1), Cents(6000));
}

// Moves a receipt of 60.00 from INV-A to INV-B. INV-A is missing from the second set of
// applications, so only the recompute of the earlier invoices can restore it.
TEST_F(GlWriteTest, ARewriteGivesBackWhatTheEarlierApplicationsTook) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "INV-A", Cents(6000));
  StoreInvoice(TPartySide::Debtors, d1, "INV-B", Cents(10000));
  TGlTransaction tx = Transaction("OR0002", "5");
  TGlLine control = Line("3000", 0, 6000);
  control.Applications = {Apply(TPartySide::Debtors, d1, "INV-A", -6000)};
  tx.Lines = {Line("1000", 6000, 0), control};
  const TGlWritten first = WriteGlTransaction(tx);
  ASSERT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-A"), Cents(0));

  // Setting the record turns the second write into a rewrite; left at 0, it would insert another
  // transaction.
  tx.Record = first.Record;
  tx.Lines[1].Applications = {Apply(TPartySide::Debtors, d1, "INV-B", -6000)};
  const TGlWritten second = WriteGlTransaction(tx);
  EXPECT_EQ(second.Record, first.Record);
  // The header keeps its record, but the lines are deleted and inserted again, so their records
  // change.
  EXPECT_NE(second.LineRecords[1], first.LineRecords[1]);
  EXPECT_EQ(GlSum(), Cents(0));
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-A"), Cents(6000));
  EXPECT_EQ(InvoiceLeft(TPartySide::Debtors, d1, "INV-B"), Cents(4000));
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:r", {{"r", Variant(first.Record)}}), 2);
  // Counted over the whole table, so a leftover application from the first write would make it 2.
  EXPECT_EQ(IntOf("select count(*) from arpgl"), 1);
}

// Creditor amounts have the opposite sign: an invoice of 250.00 stands at -250.00, and the payment
// applies +250.00 to bring it to 0.
TEST_F(GlWriteTest, ARemovedPaymentLeavesTheCreditorOwedAgainAndTheLedgerEmpty) {
  const int32_t c1 = Creditor("C001");
  StoreInvoice(TPartySide::Creditors, c1, "PI-1", Cents(-25000));
  TGlTransaction tx = Transaction("PV0001", "2");
  TGlLine control = Line("4000", 25000, 0);
  control.Applications = {Apply(TPartySide::Creditors, c1, "PI-1", 25000)};
  tx.Lines = {control, Line("1000", 0, 25000)};
  const TGlWritten w = WriteGlTransaction(tx);
  ASSERT_EQ(InvoiceLeft(TPartySide::Creditors, c1, "PI-1"), Cents(0));
  RemoveGlTransaction(w.Record);
  // These counts have no filter, so a row left behind under any record or type would show.
  EXPECT_EQ(IntOf("select count(*) from gledger"), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran"), 0);
  EXPECT_EQ(IntOf("select count(*) from gltran2"), 0);
  EXPECT_EQ(IntOf("select count(*) from arpgl"), 0);
  EXPECT_EQ(InvoiceLeft(TPartySide::Creditors, c1, "PI-1"), Cents(-25000));
}

TEST(GlShortDescriptionTest, FollowsTheLedgerRule) {
  struct Case {
    std::string line, header, expected;
  };
  // The 60-character case checks the cut at 50, and the last one checks that a trailing line break
  // leaves no semicolon.
  const Case cases[] = {
      {"", "Header text", "Header text"},
      {"Rent\r\nMay", "H", "Rent; May"},
      {"Paid;", "H", "Paid"},
      {"  padded  ", "H", "padded"},
      {std::string(60, 'x'), "H", std::string(50, 'x')},
      {"a\r\n", "H", "a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GlShortDescription(c.line, c.header), c.expected) << "line '" << c.line << "'";
  }
}

// One number is held in each table, so dropping either from the check makes the draw stop too
// early.
TEST_F(GlWriteTest, ADrawnNumberSkipsThoseHeldByTransactionsAndPayments) {
  Company().Exec("insert into gltran (tranno, trantype) values ('JV0001', '3'); "
                 "insert into expay (tranno) values ('JV0002')");
  EXPECT_TRUE(GlNumberInUse("JV0001"));
  EXPECT_TRUE(GlNumberInUse("JV0002"));
  EXPECT_FALSE(GlNumberInUse("JV0003"));
  EXPECT_EQ(DrawGlTransactionNumber("3"), "JV0003");
  // The two numbers that were passed over are used up as well: after JV0003 the series stands at
  // 4.
  EXPECT_EQ(IntOf("select nextjvno from prefer"), 4);
}

}  // namespace
}  // namespace tb
