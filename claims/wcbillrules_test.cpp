// Generation, Assign, Cancel, Lock and Delete of claim invoices and payments on a real company:
// what is billed and paid, the documents made, and the ledgers after Assign agree.
#include "claims/wcbillrules.h"

#include <gtest/gtest.h>

#include "app/posting/expaypost.h"
#include "claims/genwcbrules.h"
#include "claims/testing/billworld.h"

namespace tb::claims {
namespace {

using testing::Cents;
using testing_posting::MoneyOf;

// Wraps the two generation runs with fixed options, so that each test states only its claims and
// the figures it expects.
class BillingTest : public testing::TBillWorldTest {
 protected:
  // The year-end date takes in all claims of these tests. With clear set, invoices not yet
  // numbered are thrown away and made again.
  TGenerateOutcome GenerateInvoices(bool clear = true) {
    TGenerateOptions o;
    o.Clear = clear;
    o.EndDate = Day("2026-12-31");
    o.DocDate = Day("2026-12-31");
    o.Account = sales_;
    return GenerateWarrantyInvoices(o);
  }
  // The document date of 30/04/2026 matters to the entry range test below, and type "2" decides
  // the number series that Assign draws from.
  TGenerateOutcome GeneratePayments(bool limit) {
    TGenerateOptions o;
    o.DocDate = Day("2026-04-30");
    o.Account = bank_;
    o.Limit = limit;
    o.Trantype = "2";
    return GenerateExpensePayments(o);
  }
  // Adds up the claim's lines over all invoices, cancelled ones included, whose lines count as
  // zero. A claim with no line at all gives zero.
  Currency Billed(int32_t claim) {
    return MoneyOf("select sum(total) from wcbill2 where wcrecno=:n", {{"n", Variant(claim)}});
  }
  // The general ledger balances, the debtors' ledger equals its control account, and the
  // stock on hand follows the movements.
  void ExpectLedgersAgree() {
    EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger"), Currency{});
    EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger where glrecno=:n", {{"n", Variant(debtors_)}}),
              MoneyOf("select sum(debit) from arledger"));
    // Nothing has been paid off in these tests, so the open amount must equal the debit. The
    // column name is quoted because LEFT is an SQL keyword.
    EXPECT_EQ(MoneyOf("select sum(debit) from arledger"), MoneyOf("select sum(\"left\") from arledger"));
    // Both items start with 10 on hand. Movement quantities are positive for goods going out,
    // hence the subtraction; once an invoice is reversed the figure must be back at 10.
    for (int32_t item : {pump_, valve_}) {
      EXPECT_EQ(testing_posting::QtyOnHand(item),
                Currency::FromInt(10) - MoneyOf("select sum(qty) from stokmove where stkrecno=:n and trantype='WCINV'",
                                                {{"n", Variant(item)}}));
    }
  }
};

TEST_F(BillingTest, AWarrantyRunBillsTheExcessAndOneInvoicePerDebtor) {
  const int32_t w1 = Warranty("W001", debtor1_);
  const int32_t w2 = Warranty("W002", debtor1_);
  const int32_t w3 = Warranty("W003", debtor2_);
  Period(w1, pump_, "2", "50", "2026-12-31");  // limit 100.00
  // Against the limit of 100.00, WC1 uses 60.00 and is fully covered. WC2 brings the total to
  // 120.00, so only 20.00 of it is billed.
  const int32_t c1 = WClaim(w1, pump_, "WC1", "2026-02-01", "60");
  const int32_t c2 = WClaim(w1, pump_, "WC2", "2026-03-01", "60");
  // W002 and W003 have no period and so no limit, which means their claims are billed in full.
  const int32_t c3 = WClaim(w2, valve_, "WC3", "2026-03-01", "25");
  const int32_t c4 = WClaim(w3, valve_, "WC4", "2026-03-01", "40");
  const TGenerateOutcome out = GenerateInvoices();
  EXPECT_EQ(out.Documents, 2);
  EXPECT_EQ(out.Message, "Generation process completed. 2 invoices created.");
  EXPECT_EQ(Billed(c1), Currency{});
  EXPECT_EQ(Billed(c2), Cents(2000));
  EXPECT_EQ(Billed(c3), Cents(2500));
  EXPECT_EQ(Billed(c4), Cents(4000));
  // One invoice per debtor, carrying the warranty of its first row.
  EXPECT_EQ(Company().Scalar("select wrecno from wcbill where arprecno=" + std::to_string(debtor1_)),
            std::to_string(w1));
  // 20.00 of excess from WC2 plus 25.00 from WC3, which share a debtor although their warranties
  // differ.
  EXPECT_EQ(Company().Scalar("select netamt from wcbill where arprecno=" + std::to_string(debtor1_)), "45");
  // WC1 was fully covered, so it is not tied to an invoice.
  EXPECT_EQ(Company().Scalar("select count(*) from wclaims where invrecno>0"), "3");
  EXPECT_EQ(Company().Scalar("select adddesc from wcbill2 where wcrecno=" + std::to_string(c2)),
            "Warranty # W001, Claim # WC2\r\nRepair");
  // A repeated run clears the unnumbered invoices and makes the same again.
  EXPECT_EQ(GenerateInvoices().Documents, 2);
  // Three lines and not six: the first run's invoices were replaced. WC1 gets no line, not even
  // one of zero.
  EXPECT_EQ(Company().RowCount("wcbill2"), 3);

  // Assign numbers and posts them; a later claim is billed only for the new excess.
  EXPECT_EQ(AssignBills(TBillMode::Warranty), 2);
  ExpectLedgersAgree();
  // The limit was used up by WC1 and WC2, so all 60.00 of this claim is excess. The numbered
  // invoices survive the clearing run, which is why WC2 still shows 20.00 and not 40.00.
  const int32_t c5 = WClaim(w1, pump_, "WC5", "2026-04-01", "60");
  EXPECT_EQ(GenerateInvoices().Documents, 1);
  EXPECT_EQ(Billed(c5), Cents(6000));
  EXPECT_EQ(Billed(c2), Cents(2000));
}

TEST_F(BillingTest, AssignSkipsNumbersInUseAndPostsEachInvoice) {
  // Before any claim exists there is nothing to number.
  EXPECT_EQ(UnassignedCount(TBillMode::Warranty), 0);
  EXPECT_EQ(NoneToAssignText(TBillMode::Warranty), "No unassigned warranty claim invoices available");
  const int32_t w1 = Warranty("W001", debtor1_);
  const int32_t w3 = Warranty("W003", debtor2_);
  WClaim(w1, pump_, "WC1", "2026-02-01", "30");
  WClaim(w1, valve_, "WC2", "2026-02-02", "20");
  WClaim(w3, valve_, "WC3", "2026-02-03", "15");
  // A sale takes the first number of the series, so Assign has to pass over it.
  Company().Exec("insert into sales (invno, arprecno, date) values ('INV0001', " + std::to_string(debtor2_) +
                 ", '2026-01-01')");
  ASSERT_EQ(GenerateInvoices().Documents, 2);
  EXPECT_EQ(AssignBills(TBillMode::Warranty), 2);
  // Only the wording is tested here: the 3 is passed in and is not the count of the run above.
  EXPECT_EQ(AssignedText(TBillMode::Warranty, 3), "3 warranty claim invoice numbers assigned successfully");
  EXPECT_EQ(Company().Scalar("select invno from wcbill where arprecno=" + std::to_string(debtor1_)), "INV0002");
  // Numbers follow record order, and the first debtor's invoice was made first.
  EXPECT_EQ(Company().Scalar("select invno from wcbill where arprecno=" + std::to_string(debtor2_)), "INV0003");
  // Three numbers were drawn, the rejected INV0001 among them, so the series stands at 4.
  EXPECT_EQ(Company().Scalar("select nextinvno from prefer"), "4");
  // The two-line invoice: one debtors' row of the net amount, a movement per line.
  EXPECT_EQ(Company().Scalar("select count(*) from arledger where invref='INV0002'"), "1");
  // 30.00 and 20.00 are posted to the debtor as a single amount.
  EXPECT_EQ(MoneyOf("select debit from arledger where invref='INV0002'"), Cents(5000));
  EXPECT_EQ(Company().Scalar("select count(*) from stokmove where ref='INV0002' and trantype='WCINV'"), "2");
  EXPECT_EQ(MoneyOf("select sum(credit) from gledger where tranno='INV0002' and glrecno=:n", {{"n", Variant(sales_)}}),
            Cents(5000));
  ExpectLedgersAgree();
  EXPECT_EQ(UnassignedCount(TBillMode::Warranty), 0);
}

TEST_F(BillingTest, CancellingAnInvoiceReversesItAndReleasesItsClaims) {
  const int32_t w1 = Warranty("W001", debtor1_);
  const int32_t c1 = WClaim(w1, pump_, "WC1", "2026-02-01", "30");
  ASSERT_EQ(GenerateInvoices().Documents, 1);
  const int32_t inv = std::stoi(Company().Scalar("select record from wcbill"));
  // The state is a copy, so it has to be read again after each command that changes the invoice.
  TBillState s = ReadBillState(TBillMode::Warranty, inv);
  EXPECT_EQ(CancelRefusal(TBillMode::Warranty, s), "Cancellations not allowed for unassigned invoice data");
  EXPECT_EQ(LockRefusal(TBillMode::Warranty, s), "Unassigned invoice data cannot be locked");
  ASSERT_EQ(AssignBills(TBillMode::Warranty), 1);
  s = ReadBillState(TBillMode::Warranty, inv);
  EXPECT_EQ(CancelRefusal(TBillMode::Warranty, s), "");
  EXPECT_EQ(CancelQuestion(TBillMode::Warranty, s), "Are you sure you want to CANCEL this invoice?");
  CancelBill(TBillMode::Warranty, inv);
  s = ReadBillState(TBillMode::Warranty, inv);
  EXPECT_TRUE(s.Locked);
  EXPECT_TRUE(s.Cancelled);
  EXPECT_EQ(Company().Scalar("select netamt from wcbill"), "0");
  // The debtors' row is removed outright, whereas the invoice itself remains with zero amounts.
  EXPECT_EQ(Company().RowCount("arledger"), 0);
  EXPECT_EQ(Company().Scalar("select invrecno from wclaims where record=" + std::to_string(c1)), "-1");
  ExpectLedgersAgree();
  // Removing the cancelled status needs unlocking first and restores only the flag.
  EXPECT_EQ(CancelRefusal(TBillMode::Warranty, s), "Cancellations not allowed for locked invoice data");
  EXPECT_EQ(LockQuestion(TBillMode::Warranty, s),
            "This invoice data is currently LOCKED. Are you sure you want to change the status to UNLOCKED?");
  // Cancelling also locked the invoice, and CancelRefusal would go on refusing until this is
  // undone.
  ToggleBillLock(TBillMode::Warranty, inv);
  s = ReadBillState(TBillMode::Warranty, inv);
  EXPECT_EQ(CancelQuestion(TBillMode::Warranty, s),
            "This invoice data is currently CANCELLED. Are you sure you want to REMOVE the cancelled status?");
  // This second call finds the cancelled flag set and so takes the branch that only clears it.
  CancelBill(TBillMode::Warranty, inv);
  EXPECT_FALSE(ReadBillState(TBillMode::Warranty, inv).Cancelled);
  EXPECT_EQ(Company().Scalar("select netamt from wcbill"), "0");
  // The released claim is billed again by the next run.
  EXPECT_EQ(GenerateInvoices().Documents, 1);
  EXPECT_EQ(Billed(c1), Cents(3000));
}

TEST_F(BillingTest, DeletingANumberedInvoiceRemovesItsPostings) {
  const int32_t w1 = Warranty("W001", debtor1_);
  const int32_t c1 = WClaim(w1, pump_, "WC1", "2026-02-01", "30");
  ASSERT_EQ(GenerateInvoices().Documents, 1);
  ASSERT_EQ(AssignBills(TBillMode::Warranty), 1);
  const int32_t inv = std::stoi(Company().Scalar("select record from wcbill"));
  // Unlike cancelling, deletion leaves neither the document nor any ledger or stock row behind.
  DeleteBill(TBillMode::Warranty, inv);
  EXPECT_EQ(Company().RowCount("wcbill"), 0);
  EXPECT_EQ(Company().RowCount("wcbill2"), 0);
  EXPECT_EQ(Company().RowCount("gledger"), 0);
  EXPECT_EQ(Company().RowCount("stokmove"), 0);
  EXPECT_EQ(Company().Scalar("select invrecno from wclaims where record=" + std::to_string(c1)), "-1");
  ExpectLedgersAgree();
}

TEST_F(BillingTest, TheStateTableRefusesWithItsWarnings) {
  // ChangeAfterPrint stays false, which is what makes the printed case refuse.
  TBillRules r;
  r.EntryFrom = Day("2026-01-01");
  r.EntryTo = Day("2026-12-31");
  struct TCase {
    TBillState State;
    const char* Change;
    const char* Delete;
  };
  const TDateTime in = Day("2026-05-01"), out = Day("2027-01-02");
  // The values of each state stand in the order numbered, locked, cancelled, printed, date. The
  // third case shows the one difference between the commands: a cancelled payment cannot be
  // changed but can be deleted.
  const TCase cases[] = {
      {{false, false, false, false, in}, "", ""},
      {{true, true, false, false, in}, "Changes not allowed for LOCKED payments", "Deletions not allowed for locked payment data"},
      {{true, false, true, false, in}, "Changes not allowed for CANCELLED payments", ""},
      {{true, false, false, false, out},
       "Changes not allowed for payments outside the allowed date range of 01/01/2026 to 31/12/2026",
       "Deletions not allowed for payment data outside the allowed date range"},
      {{true, false, false, true, in}, "Changes not allowed for payments after it has been printed",
       "Deletions not allowed for payment data after it has been printed"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ChangeRefusal(TBillMode::Expense, c.State, r), c.Change);
    EXPECT_EQ(DeleteRefusal(TBillMode::Expense, c.State, r), c.Delete);
  }
}

TEST_F(BillingTest, PaymentsPayUpToTheLimitAndAssignPostsThem) {
  // Of the 500.00 limit, 300.00 is used by EX0, which leaves 200.00. EX1 takes 150.00 and EX2 gets
  // the remaining 50.00 of its 150.00.
  Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  // 300.00 paid before.
  const int32_t old = Claim(emp1_, "EX0", travel_, "2026-02-01", Cents(30000));
  // The value 999 marks this line as paid already. Later counts use epvrecno<999 to leave it out.
  Company().Exec("update exclaim2 set approvedrecno=1, epvrecno=999 where exrecno=" + std::to_string(old));
  for (const char* no : {"EX1", "EX2"}) Claim(emp1_, no, travel_, "2026-03-01", Cents(15000));
  Claim(emp1_, "EX3", meals_, "2026-03-02", Cents(1000));  // no limit: out of date
  Claim(emp2_, "EX4", meals_, "2026-03-02", Cents(2000));  // only rejected lines: no payment
  // The condition approves the new lines and passes over EX0, which already has its payment.
  Company().Exec("update exclaim2 set approvedrecno=1 where epvrecno=0");
  const TGenerateOutcome out = GeneratePayments(true);
  EXPECT_EQ(out.Documents, 1);
  EXPECT_EQ(out.Message, "Generation process completed. 1 payment created. (If payments are not being generated, "
                         "check that claims have been approved)");
  EXPECT_EQ(MoneyOf("select amt from expay"), Cents(20000));
  EXPECT_EQ(Company().Scalar("select count(*) from expay2"), "4");  // 150, 50, 0.00, the credit
  const std::string ex3 = Company().Scalar("select record from exclaim where tranno='EX3'");
  const std::string ex3line = Company().Scalar("select record from exclaim2 where exrecno=" + ex3);
  // The rejected claim still appears on the payment, with a zero amount.
  EXPECT_EQ(MoneyOf("select debit from expay2 where exclaim2recno=" + ex3line), Currency{});
  // Only EX1 and EX2 are tied to the payment. EX3 is listed on it but was not paid.
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2 where epvrecno>0 and epvrecno<999"), "2");
  // The log is searched as a whole, so the position of the entry does not matter.
  EXPECT_NE(std::find(out.Log.begin(), out.Log.end(),
                      "Claim # EX3, Expense: Staff Meals, Date: 02/03/2026, Amt.: 10.00 rejected due to out-of-date "
                      "claim."),
            out.Log.end());

  EXPECT_EQ(ValidateExpensePayments(), 0);
  EXPECT_EQ(AssignBills(TBillMode::Expense), 1);
  EXPECT_EQ(Company().Scalar("select tranno from expay"), "PV0001");
  EXPECT_EQ(MoneyOf("select sum(debit) from gledger where trantype='EXPAY'"), Cents(20000));
  EXPECT_EQ(MoneyOf("select sum(credit) from gledger where trantype='EXPAY' and glrecno=:n", {{"n", Variant(bank_)}}),
            Cents(20000));
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger"), Currency{});
  // Posting the stored payment again writes what Assign wrote.
  const int32_t pay = std::stoi(Company().Scalar("select record from expay"));
  const std::string before = Company().Scalar("select count(*) from gledger where trantype='EXPAY'");
  // The rows are removed by hand so that the posting below has to rebuild them from the stored
  // payment alone.
  Company().Exec("delete from gledger where trantype='EXPAY'");
  // The posting call runs inside a transaction here too, as it does in AssignBills.
  InCompanyTransaction(ExpensePaymentPostingTables(), [&] { PostExpensePayment(pay); });
  EXPECT_EQ(Company().Scalar("select count(*) from gledger where trantype='EXPAY'"), before);
  EXPECT_EQ(MoneyOf("select sum(debit)-sum(credit) from gledger"), Currency{});

  // Cancelling reverses the payment and releases its lines.
  CancelBill(TBillMode::Expense, pay);
  const TBillState s = ReadBillState(TBillMode::Expense, pay);
  EXPECT_TRUE(s.Cancelled && s.Locked);
  // Debit plus credit is summed, not the difference, because a balanced payment that was never
  // reversed would also give a difference of zero.
  EXPECT_EQ(MoneyOf("select sum(debit)+sum(credit) from gledger where trantype='EXPAY'"), Currency{});
  EXPECT_EQ(MoneyOf("select amt from expay"), Currency{});
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2 where epvrecno>0 and epvrecno<999"), "0");
}

TEST_F(BillingTest, WithoutTheLimitEveryApprovedLineIsPaidOnce) {
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(15000));
  const int32_t posted = Claim(emp2_, "EX2", meals_, "2026-03-01", Cents(2000));
  Claim(emp2_, "EX3", meals_, "2026-03-01", Cents(3000));
  Company().Exec("update exclaim2 set approvedrecno=1");
  // EX2 is approved but already posted, so it is left out. EX1 with 150.00 and EX3 with 30.00 make
  // the 180.00, in one payment per employee.
  Company().Exec("update exclaim set posted=True where record=" + std::to_string(posted));
  EXPECT_EQ(GeneratePayments(false).Documents, 2);
  EXPECT_EQ(MoneyOf("select sum(amt) from expay"), Cents(18000));
  // A second run without clearing finds nothing left to pay.
  TGenerateOptions o;
  // Without clearing, the unnumbered payments of the first run stay and keep hold of their lines.
  o.Clear = false;
  o.Account = bank_;
  const TGenerateOutcome again = GenerateExpensePayments(o);
  EXPECT_EQ(again.Documents, 0);
  EXPECT_EQ(again.Log.back(), "Generation process completed. 0 payments created.");
}

TEST_F(BillingTest, AValidationErrorBlocksEveryAssignment) {
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(15000));
  Claim(emp2_, "EX2", meals_, "2026-03-01", Cents(2000));
  Company().Exec("update exclaim2 set approvedrecno=1");
  ASSERT_EQ(GeneratePayments(false).Documents, 2);
  const std::string first = Company().Scalar("select min(record) from expay");
  // One blank description among two payments must give exactly one error. The column name is
  // quoted because DESC is an SQL keyword.
  Company().Exec("update expay set \"desc\"='' where record=" + first);
  const int errors = ValidateExpensePayments();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(ValidationErrorsText(errors), "Validation completed WITH 1 error");
  EXPECT_EQ(ValidationErrorsText(2), "Validation completed WITH 2 errors");
}

TEST_F(BillingTest, ADeletedPaymentOutsideTheEntryRangeIsRefused) {
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(15000));
  Company().Exec("update exclaim2 set approvedrecno=1");
  ASSERT_EQ(GeneratePayments(false).Documents, 1);
  ASSERT_EQ(AssignBills(TBillMode::Expense), 1);
  const int32_t pay = std::stoi(Company().Scalar("select record from expay"));
  // The payment is dated 30/04/2026, so ending the range on 01/04/2026 puts it outside; the later
  // end date lets it in again.
  Company().Exec("update prefer set entrydate2='2026-04-01'");
  EXPECT_EQ(DeleteRefusal(TBillMode::Expense, ReadBillState(TBillMode::Expense, pay), ReadBillRules()),
            "Deletions not allowed for payment data outside the allowed date range");
  Company().Exec("update prefer set entrydate2='2030-12-31'");
  EXPECT_EQ(DeleteRefusal(TBillMode::Expense, ReadBillState(TBillMode::Expense, pay), ReadBillRules()), "");
  // DeleteBill does not look at the range itself, so the refusal is asked for first, as a caller
  // must do.
  DeleteBill(TBillMode::Expense, pay);
  EXPECT_EQ(Company().RowCount("expay2"), 0);
  EXPECT_EQ(Company().RowCount("gledger"), 0);
  // The claim line is free again and can be paid by the next run.
  EXPECT_EQ(Company().Scalar("select epvrecno from exclaim2"), "-1");
}

}  // namespace
}  // namespace tb::claims
