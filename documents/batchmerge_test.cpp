// The merge of a recurring GL batch on a real company, checked by balances: merged transactions
// post as a save would (GST included), take new numbers in a GT target batch, carry their
// invoice applications and leave the recurring batch as it was; the manager refuses a normal or
// foreign batch and an unknown or non-GT target, and the merge date obeys the entry-date rules.
#include "documents/batchmerge.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/posting/testing/glworld.h"
#include "documents/batch.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::documents {
namespace {

using testing_posting::Cents;
using testing_posting::IntOf;

// Drives the merge of a recurring GL batch and checks the outcome by ledger balances, row counts
// and messages. The fixture adds the recurring batch REC, owned by the current user, to the base
// company, along with a debtor's invoice of 1,000.00 and a creditor's invoice of 500.00.
// StoreRecurring fills REC through the normal transaction writer, so the source rows are posted
// before a test merges them into MAY. Tests that need other source lines write their own
// transaction with Batch set to Rec.
class BatchMergeTest : public testing_posting::TGlWorldTest {
 protected:
  // The base set-up must run first, because the company and its accounts come from there. The
  // preference range, the GST lock and the fiscal year are then fixed, so that a merge dated in
  // May 2026 passes the date rules until a test changes one of them.
  void SetUp() override {
    TGlWorldTest::SetUp();
    // A failure that the user interface reports would otherwise go unnoticed by the expectations;
    // here it fails the running test.
    Ui().SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
    Company().Exec("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31'");
    SettingsBlock[slot::GstLockOn] = Variant(false);
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(false);
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    Company().Exec("insert into batch (batchid, module, userrecno, startdate, enddate, description, recurring) "
                   "values ('REC', 'GT', " + std::to_string(CurrentUserRecord) +
                   ", '2026-01-01', '2026-12-31', 'Monthly', True)");
    // The record number is read back after the insert, because StoreRecurring links transactions
    // to the batch by record and not by its ID.
    Rec = IntOf("select record from batch where batchid='REC'");
    D1 = Debtor("D001");
    C1 = Creditor("C001");
    // Invoices carry the sign of their side: the debtor's is +1,000.00 and the creditor's -500.00.
    // An application that settles part of one therefore has the opposite sign.
    StoreInvoice(tb::TPartySide::Debtors, D1, "INV-A", Cents(100000));
    StoreInvoice(tb::TPartySide::Creditors, C1, "PI-1", Cents(-50000));
  }
  // Two recurring transactions with applications: a receipt of 300.00 and a payment of 200.00.
  void StoreRecurring() {
    TGlTransaction receipt = Transaction("OR-R1", "5");
    receipt.Batch = Rec;
    TGlLine dr = Line("3000", 0, 30000);
    // The line credits 300.00 and its application is -300.00, so INV-A falls from 1,000.00 to
    // 700.00 before any merge.
    dr.Applications = {Apply(tb::TPartySide::Debtors, D1, "INV-A", -30000)};
    receipt.Lines = {Line("1000", 30000, 0), dr};
    WriteGlTransaction(receipt);
    TGlTransaction payment = Transaction("PV-R1", "2");
    payment.Batch = Rec;
    TGlLine cr = Line("4000", 20000, 0);
    // The creditor's side mirrors the receipt: +200.00 against -500.00 leaves -300.00 on PI-1.
    cr.Applications = {Apply(tb::TPartySide::Creditors, C1, "PI-1", 20000)};
    payment.Lines = {cr, Line("1000", 0, 20000)};
    WriteGlTransaction(payment);
  }
  // The optional is dereferenced unchecked, so the ID must belong to an existing GT batch.
  TBatchRow GtBatch(const std::string& id) { return *FindGtBatch(id); }

  int32_t Rec = 0, D1 = 0, C1 = 0;
};

// The pair (false, true) shows the precedence: a batch that is both normal and locked gets the
// locked message. The counts 0, 1 and 2 show that the singular is used for 1 alone.
TEST(BatchMergeRulesTest, MessagesOfTheSourceAndTheOutcome) {
  EXPECT_EQ(MergeSourceMessage(false, false), "A normal batch cannot be used for merging recurring into other transactions");
  EXPECT_EQ(MergeSourceMessage(true, true), "A locked batch cannot be used for merging recurring into other transactions");
  EXPECT_EQ(MergeSourceMessage(false, true), "A locked batch cannot be used for merging recurring into other transactions");
  EXPECT_EQ(MergeSourceMessage(true, false), "");
  EXPECT_EQ(MergeDoneText(1, false), "1 transaction merged successfully");
  EXPECT_EQ(MergeDoneText(2, true), std::string("2 transactions merged successfully\r\n") + SMergeCaution);
  EXPECT_EQ(MergeDoneText(0, false), "0 transactions merged successfully");
}

TEST_F(BatchMergeTest, TwoTransactionsWithApplicationsMergeWithNewNumbersAndTheSourceStays) {
  StoreRecurring();
  // Counted after the source is posted and before the merge. The later check for twice this number
  // works because the ledger holds just the recurring batch's rows at this point.
  const int32_t sourceRows = IntOf("select count(*) from gledger");
  const TMergeResult r = MergeRecurringBatch(GtBatch("REC"), GtBatch("MAY"), EncodeDate(2026, 5, 25));
  EXPECT_EQ(r.Merged, 2);
  EXPECT_TRUE(r.Applications);
  EXPECT_EQ(MergeDoneText(r.Merged, r.Applications),
            std::string("2 transactions merged successfully\r\n") + SMergeCaution);
  EXPECT_EQ(IntOf("select count(*) from gltran where batchrecno=:b", {{"b", Variant(Rec)}}), 2);
  EXPECT_EQ(IntOf("select count(*) from gltran where batchrecno=:b", {{"b", Variant(Batch)}}), 2);
  // The source transactions must keep their own numbers; the copies take the next number of their
  // type's series, here the first of each.
  EXPECT_EQ(IntOf("select count(*) from gltran where tranno in ('OR-R1', 'PV-R1')"), 2);
  EXPECT_EQ(IntOf("select count(*) from gltran where tranno in ('OR0001', 'PV0001') and trandate='2026-05-25'"), 2);
  EXPECT_EQ(IntOf("select count(*) from gledger"), 2 * sourceRows);
  EXPECT_EQ(GlSum(), Cents(0));
  // Both receipts apply to INV-A, both payments to PI-1.
  EXPECT_EQ(InvoiceLeft(tb::TPartySide::Debtors, D1, "INV-A"), Cents(40000));
  // The source payment and its copy each apply 200.00: -500.00 + 2 x 200.00 = -100.00. For INV-A
  // the sum is 1,000.00 - 2 x 300.00 = 400.00.
  EXPECT_EQ(InvoiceLeft(tb::TPartySide::Creditors, C1, "PI-1"), Cents(-10000));
  EXPECT_EQ(PartyBalance(tb::TPartySide::Debtors, D1), Cents(40000));
  // Two applications belong to the source and two to the copies; a merge that moved them instead
  // of copying them would leave 2.
  EXPECT_EQ(IntOf("select count(*) from arpgl"), 4);
  // The merge logs one row for the whole run, not one for each transaction.
  EXPECT_EQ(IntOf("select count(*) from userlog where action='MERGE'"), 1);
  // The owner of the recurring batch owns the new rows.
  EXPECT_EQ(IntOf("select count(*) from gledger where batchrecno=:b and userrecno=:u",
                  {{"b", Variant(Batch)}, {"u", Variant(CurrentUserRecord)}}),
            sourceRows);
}

// Guards the tax part of a line: if the copy lost its 6.00 of GST, the debit of 100.00 would no
// longer match the credit of 106.00 and the ledger sum would not be zero.
TEST_F(BatchMergeTest, ASourceLineWithGstMergesIntoABalancedTransaction) {
  TGlTransaction tx = Transaction("JV-G", "3");
  tx.Batch = Rec;
  TGlLine expense = Line("6000", 10000, 0);
  expense.TaxCode = Tax;
  // The tax is held beside the line's net debit: 100.00 + 6.00 equals the 106.00 credited on the
  // other line.
  expense.TaxDebit = Cents(600);
  expense.Gst.Impgoods = true;
  tx.Lines = {expense, Line("1000", 0, 10600)};
  WriteGlTransaction(tx);
  const TMergeResult r = MergeRecurringBatch(GtBatch("REC"), GtBatch("MAY"), EncodeDate(2026, 5, 25));
  ASSERT_EQ(r.NewRecords.size(), 1u);
  EXPECT_FALSE(r.Applications);
  EXPECT_EQ(GlSum(), Cents(0));
  // The source posted 6.00 to this account and the copy posts another 6.00, which makes 12.00.
  EXPECT_EQ(AccountBalance("7000"), Cents(1200));
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:r and impgoods and taxdebit=6",
                  {{"r", Variant(r.NewRecords[0])}}),
            1);
  // The transaction amount includes the tax, so it is 106.00 and not the net 100.00.
  EXPECT_EQ(testing_posting::MoneyOf("select amt from gltran where record=:r", {{"r", Variant(r.NewRecords[0])}}),
            Cents(10600));
}

// Each target below breaks one rule, and the date cases are chosen so that the rule under test is
// the one that answers.
TEST_F(BatchMergeTest, TheTargetMustBeAGtBatchAndTheDateObeysTheEntryRules) {
  Company().Exec("insert into batch (batchid, module, userrecno, startdate, enddate, description) values "
                 "('DIONLY', 'DI', 1, '2026-01-01', '2026-12-31', 'Invoices')");
  Company().Exec("insert into batch (batchid, module, userrecno, startdate, enddate, description, locked) values "
                 "('SHUT', 'GT', 1, '2026-01-01', '2026-12-31', 'Shut', True)");
  // The batch exists but belongs to module DI, so FindGtBatch returns none and the message is the
  // same as for an unknown ID.
  EXPECT_EQ(MergeTargetMessage("DIONLY", "REC", FindGtBatch("DIONLY")), "Target batch ID not found");
  EXPECT_EQ(MergeTargetMessage("", "REC", std::nullopt), "Batch ID cannot be blank");
  // REC is itself a valid GT batch, so the comparison with the source ID is what refuses it.
  EXPECT_EQ(MergeTargetMessage("REC", "REC", FindGtBatch("REC")),
            "The target batch ID cannot be the same as the source batch ID");
  EXPECT_EQ(MergeTargetMessage("SHUT", "REC", FindGtBatch("SHUT")), "Target batch ID is locked");
  EXPECT_EQ(MergeTargetMessage("MAY", "REC", FindGtBatch("MAY")), "");

  const std::optional<TBatchRow> may = FindGtBatch("MAY");
  struct Case {
    TDateTime date;
    bool gstLock;
    std::string message;
  };
  // The lock date stays set for all the cases, while the switch varies. 20 May is refused with the
  // lock on and accepted with it off.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 5, 31));
  const Case cases[] = {
      {0, false, "Date is not valid"},
      {EncodeDate(2027, 1, 5), false, "Date is not within the preference's allowed date range of 01/01/2026 to 31/12/2026"},
      {EncodeDate(2026, 5, 20), true, "Date must be after the last GST ending tax period of 31/05/2026"},
      {EncodeDate(2026, 6, 2), false, "Date is not within the batch's date range of 01/05/2026 to 31/05/2026"},
      {EncodeDate(2026, 5, 20), false, ""},
  };
  for (const Case& c : cases) {
    SettingsBlock[slot::GstLockOn] = Variant(c.gstLock);
    EXPECT_EQ(MergeDateMessage(c.date, may), c.message) << c.message;
  }
  SettingsBlock[slot::GstLockOn] = Variant(false);
  // Moving the year's start to 1 June puts 20 May in an earlier year, which is refused because
  // SetUp switched off updates to previous years.
  SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 6, 1));
  EXPECT_EQ(MergeDateMessage(EncodeDate(2026, 5, 20), may), "Date cannot be earlier than 01/06/2026");
}

// Walks the manager through two refusals and then a full merge. Messages are cleared after each
// refusal, so the final comparison sees just the question and the result.
TEST_F(BatchMergeTest, TheManagerRefusesANormalOrForeignBatchAndMergesARecurringOne) {
  StoreRecurring();
  auto f = TForm::Create<TfrmBatch>();
  f->Show();
  ASSERT_EQ(f->Module(), "GT");

  ASSERT_TRUE(f->ListQuery().Locate("batchid", Variant(std::string("MAY")), {}));
  Ui().Click(f->cmdMerge);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"A normal batch cannot be used for merging recurring into other transactions"});
  Ui().ClearMessages();

  // Not the owner and without the override right.
  Company().Exec("update batch set userrecno=99999 where batchid='REC'; update mnpsmain set override=False");
  // The owner was changed directly in the database, so the list is reloaded before the click;
  // otherwise it could still hold the old owner.
  f->ReloadAndLocate(Rec);
  Ui().Click(f->cmdMerge);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SMergeNotOwner});
  Ui().ClearMessages();
  Company().Exec("update batch set userrecno=" + std::to_string(CurrentUserRecord) + " where batchid='REC'");
  f->ReloadAndLocate(Rec);

  // The answer is queued before the click because the question is asked inside it. Yes enters
  // merge mode; nothing is merged until cmdStart is clicked.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdMerge);
  ASSERT_TRUE(f->MergeMode());
  EXPECT_FALSE(f->cmdAdd.Enabled());
  EXPECT_EQ(f->cmdClose.Caption(), "Cancel");
  EXPECT_FALSE(f->cmdStart.Enabled()) << "no target yet";
  f->datTrandate.SetDate(EncodeDate(2026, 5, 25));
  f->edtBatchid.SetText("MAY");
  // The date and target were set from code, so the checks are run explicitly to mark the fields
  // and enable cmdStart.
  f->MarkFieldValidity();
  ASSERT_TRUE(f->cmdStart.Enabled()) << f->datTrandate.Hint() << " / " << f->edtBatchid.Hint();
  Ui().Click(f->cmdStart);
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SMergeQuestion, std::string("2 transactions merged successfully\r\n") + SMergeCaution}));
  EXPECT_FALSE(f->MergeMode());
  EXPECT_EQ(f->cmdClose.Caption(), "Close");
  EXPECT_EQ(GlSum(), Cents(0));
  EXPECT_EQ(IntOf("select count(*) from gltran where batchrecno=:b", {{"b", Variant(Batch)}}), 2);
  f->Close();
}

}  // namespace
}  // namespace tb::documents
