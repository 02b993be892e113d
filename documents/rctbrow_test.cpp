// The transaction manager on a real company, driven through the scripted front end: batch
// selection and its access rule, Change and its refusals, Lock, Transfer and Validate.
#include "documents/rctbrow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data/opentables.h"
#include "app/data/testing/othersql.h"
#include "app/data/queryregistry.h"
#include "app/forms/loadedrows.h"
#include "app/forms/screens.h"
#include "documents/testing/docworld.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;
using testing_documents::IntOf;
using testing_documents::TextOf;

// Replaces the entry form with a stub registered under its screen name, so a test sees in opened_
// which code the manager opened and sets in saveAs_ the record the stub reports as saved. The
// batches, invoices and users the tests name come from the base class, and every test drives the
// form through its public commands.
class RctbrowTest : public testing_documents::TDocWorldTest {
 protected:
  void SetUp() override {
    TDocWorldTest::SetUp();
    // The entry form stands in as a screen that saves the record it was opened on.
    RegisterScreen(kSalesdetScreen, [this](int32_t tag) {
      opened_.push_back(tag);
      // The manager reads this slot when the entry returns and stands on that record; 0 stands for
      // an entry that saved nothing.
      SettingsBlock[slot::SelectedRecord] = Variant(saveAs_);
    });
  }
  void TearDown() override {
    // The registered lambdas capture this fixture, and in some tests locals that are already gone
    // here, so no screen may be opened between the end of a test and this call.
    ClearScreens();
    TDocWorldTest::TearDown();
  }
  // Show returns at once, where ShowModal would wait, so the test can go on clicking; the test
  // closes the form itself. The default code is that of debtors' invoices.
  std::unique_ptr<TfrmRctbrow> Open(int32_t code = 1000900) {
    auto form = TForm::Create<TfrmRctbrow>(code);
    form->Show();
    return form;
  }
  static std::vector<std::string> Numbers(TfrmRctbrow& f) {
    std::vector<std::string> numbers;
    // Goes through the grid's rows in display order and maps each to its record, so the result
    // shows what the user sees and in which order, not what the query holds.
    for (int r = 0; r < f.grdList.RowCount(); ++r) numbers.push_back(f.grdList.RecordValue(f.grdList.Row(r).Record, "invno"));
    return numbers;
  }
  static void Stand(TfrmRctbrow& f, const std::string& number) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
    // whatever row is current.
    ASSERT_TRUE(f.ListQuery().Locate("invno", Variant(number), {})) << number;
  }
  std::vector<int32_t> opened_;
  int32_t saveAs_ = 0;
};

TEST_F(RctbrowTest, WithoutASelectableBatchTheManagerTellsTheUserAndCloses) {
  // Takes away every batch the box could offer; temporary and hidden ones may remain, and they do
  // not count as a choice.
  Exec("delete from batch where module='DI' and left(batchid,2)<>'!!' and not hide");
  auto f = TForm::Create<TfrmRctbrow>(1000900);
  f->ShowModal();  // closes during its showing: no script needed
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoBatchAvailable});
  EXPECT_FALSE(f->Visible());
}

TEST_F(RctbrowTest, AnotherUsersBatchLoadsNothingAndLeavesOnlySearch) {
  auto f = Open();  // the first batch in order is FEB, CHONG's, with nobody listed
  EXPECT_EQ(f->cboBatch.Items(), (std::vector<std::string>{"FEB", "JAN", "MAR"})) << "neither hidden nor temporary";
  EXPECT_EQ(f->cboBatch.Text(), "FEB");
  // The manager selects the first batch itself while showing, so the refusal is there before the
  // test has chosen anything.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SBatchNotAuthorised});
  EXPECT_EQ(f->grdList.RowCount(), 0);
  // The slot holds the no-batch value instead of FEB's record, so code that reads the current
  // batch later cannot work on the refused one.
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchRecord].AsInteger(), kNoBatchRecord);
  // The same result as CommandsForBatch gives for a chosen batch without a valid record: all nine
  // are off and Search stays on.
  for (TButton* b : {&f->cmdAdd, &f->cmdAddfrom, &f->cmdChange, &f->cmdDisplay, &f->cmdLock, &f->cmdValidate,
                     &f->cmdTransfer, &f->cmdList, &f->cmdPrint}) {
    EXPECT_FALSE(b->Enabled()) << b->Name();
  }
  EXPECT_TRUE(f->cmdSearch.Enabled());

  f->SelectBatch("JAN");
  EXPECT_EQ(Numbers(*f), (std::vector<std::string>{"INV0002", "INV0001"})) << "ordered by date";
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchId].AsString(), "JAN");
  EXPECT_EQ(SettingsBlock[slot::CurrentBatchRecord].AsInteger(), jan_);
  EXPECT_EQ(SettingsBlock[slot::CurrentTranType].AsString(), "DI");
  EXPECT_TRUE(f->cmdAdd.Enabled());
  EXPECT_EQ(f->lblBatchDesc.Caption(), "JAN DI batch");

  // A locked batch is not a refused one: it loads, and only the commands that would change it are
  // off, while Display and Validate stay on.
  f->SelectBatch("MAR");
  EXPECT_EQ(f->lblBatchDesc.Caption(), "MAR DI batch (LOCKED)");
  EXPECT_FALSE(f->cmdAdd.Enabled());
  EXPECT_FALSE(f->cmdLock.Enabled());
  EXPECT_TRUE(f->cmdDisplay.Enabled());
  EXPECT_TRUE(f->cmdValidate.Enabled());
  f->SelectBatch("NOSUCH");
  EXPECT_EQ(f->cboBatch.Text(), "FEB") << "a value not in the list puts the first batch back";
  f->Close();
}

TEST_F(RctbrowTest, ListedUsersAndTheOverrideRightLoadABatchOthersDoNot) {
  // Rows is the number of JAN's invoices the user gets to see: 2 when the batch loads, 0 when it
  // is refused.
  const struct {
    TUser User;
    size_t Rows;
  } cases[] = {{Bala, 2}, {Chong, 0}, {Dewi, 2}, {Ali, 2}};
  for (const auto& c : cases) {
    // The login comes before the form is created, because access is judged for the current user as
    // soon as the form shows.
    LogIn(c.User);
    auto f = Open();
    // Opening selects FEB first, which may already have brought a refusal for this user; clearing
    // leaves only what selecting JAN says.
    Ui().ClearMessages();
    f->SelectBatch("JAN");
    EXPECT_EQ(static_cast<size_t>(f->grdList.RowCount()), c.Rows) << "user " << int(c.User);
    // Ties the message to the rows: a batch that loads is silent, and an empty list must come with
    // an explanation.
    EXPECT_EQ(Ui().MessageTexts().empty(), c.Rows > 0) << "user " << int(c.User);
    f->Close();
  }
}

TEST_F(RctbrowTest, ChangeRefusesAGstLockedInvoiceAndOpensAnotherOnItsChangeCode) {
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  Stand(*f, "INV0002");  // dated on the GST lock date
  f->OpenEntry(TEntryMode::Change);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Changes not allowed for GST locked transactions"});
  // The refusal comes before the screen registry is asked, so the stub has not run at all.
  EXPECT_TRUE(opened_.empty());

  Stand(*f, "INV0001");
  // Makes the stub report the invoice it was opened on as saved, which is the record the list must
  // stand on afterwards.
  saveAs_ = inv1_;
  f->OpenEntry(TEntryMode::Change);
  // The kind has one code for each mode: here 1000910 for Change and, below, 1000905 for Add, both
  // apart from the browse code 1000900. Comparing the whole vector also proves that the refused
  // Change added nothing.
  EXPECT_EQ(opened_, std::vector<int32_t>{1000910});
  EXPECT_EQ(f->CurrentKey(), inv1_) << "the list stands on the saved record";
  f->OpenEntry(TEntryMode::Add);
  EXPECT_EQ(opened_.back(), 1000905);
  f->Close();
}

// The invoice was changed after the list read it: Change and Display open the entry on the list
// read again, standing on the invoice as stored (the entry loads that row); one deleted meanwhile
// opens nothing and is no longer listed.
TEST_F(RctbrowTest, ChangeAndDisplayOpenTheInvoiceAsStoredNotAsListed) {
  auto f = Open();
  f->SelectBatch("JAN");
  std::vector<std::string> seen;  // the reference the entry found on the list's row
  // Takes the place of the stub from SetUp. It reads the manager's own query while the entry is
  // open, which shows the row a real entry would load; it refers to f, so the form must outlive
  // the calls.
  RegisterScreen(kSalesdetScreen, [&](int32_t tag) {
    opened_.push_back(tag);
    seen.push_back(f->ListQuery().FieldByName("pono")->AsString());
  });
  // Each mode gets its own reference text, so Display cannot pass on the value that Change had
  // already read.
  const std::pair<TEntryMode, const char*> opens[] = {{TEntryMode::Change, "PO-CHANGED"},
                                                      {TEntryMode::Display, "PO-CHANGED-AGAIN"}};
  for (const auto& [mode, pono] : opens) {
    Stand(*f, "INV0001");
    // Written past the form once the list is loaded, so the listed row is out of date when the
    // command starts.
    Exec(std::string("update sales set pono='") + pono + "' where invno='INV0001'");
    f->OpenEntry(mode);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), pono);
  }
  Stand(*f, "INV0002");
  Exec("delete from sales where invno='INV0002'");
  // The two opens above have already filled opened_, so the check compares sizes instead of
  // expecting it to be empty.
  const size_t before = opened_.size();
  f->OpenEntry(TEntryMode::Display);
  EXPECT_EQ(opened_.size(), before) << "nothing opens";
  EXPECT_FALSE(f->ListQuery().Locate("invno", Variant("INV0002"), {}));
  f->Close();
}

// The entry found its invoice deleted at another workstation and saved nothing: back on the list,
// the invoice is no longer listed (after Change and after Display).
TEST_F(RctbrowTest, BackFromAnEntryThatSavedNothingTheListIsReadAgain) {
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  const std::pair<TEntryMode, const char*> opens[] = {{TEntryMode::Change, "INV0001"},
                                                      {TEntryMode::Display, "INV0002"}};
  for (const auto& [mode, number] : opens) {
    Stand(*f, number);
    // Deletes the invoice only once the entry is open, after the manager has read the list for
    // opening it, so only a second reading can drop the row. The lambda keeps its own copy of the
    // number because the registration outlives this pass of the loop.
    RegisterScreen(kSalesdetScreen, [number = std::string(number)](int32_t) {
      Exec("delete from sales where invno='" + number + "'");
      SettingsBlock[slot::SelectedRecord] = Variant(0);
    });
    f->OpenEntry(mode);
    EXPECT_FALSE(f->ListQuery().Locate("invno", Variant(std::string(number)), {})) << number;
    // The grid is checked besides the query, since it could go on showing rows it had loaded
    // before.
    const std::vector<std::string> listed = Numbers(*f);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), number), 0) << number;
  }
  f->Close();
}

TEST_F(RctbrowTest, LockAsksThenLocksTheHeaderWithItsLogRowInOneTransaction) {
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  Stand(*f, "INV0001");
  // The answer is queued first, because the question is asked and answered inside cmdLockClick.
  Ui().Answer(TModalResult::Yes);
  f->cmdLockClick();
  EXPECT_EQ(Ui().Messages().at(0).Text,
            "This invoice data is currently UNLOCKED. Are you sure you want to change the status to LOCKED?");
  EXPECT_EQ(TextOf("select locked from sales where record=:n", {{"n", Variant(inv1_)}}), "True");
  EXPECT_EQ(TextOf("select module from userlog where action='LOCK'"), "Manage Debtors' Invoices: Lock Transaction");
  EXPECT_EQ(TextOf("select remarks from userlog where action='LOCK'"), "INV0001");
  // Read from the grid's focused row, so it proves that the list was read again and not just that
  // the table changed.
  EXPECT_EQ(f->grdList.RecordValue(f->grdList.Row(f->grdList.FocusedRow()).Record, "locked"), "True");
  EXPECT_EQ(f->CurrentKey(), inv1_);

  // Unlocking, with the user log gone: the update is rolled back, the message shown, and the
  // row shows the stored (locked) state.
  Exec("drop table userlog");
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdLockClick();
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{
                "This invoice data is currently LOCKED. Are you sure you want to change the status to UNLOCKED?",
                SLockNotChanged}));
  EXPECT_EQ(TextOf("select locked from sales where record=:n", {{"n", Variant(inv1_)}}), "True");
  EXPECT_EQ(f->grdList.RecordValue(f->grdList.Row(f->grdList.FocusedRow()).Record, "locked"), "True");
  f->Close();
}

// Another workstation (a real second process) deletes the invoice while the question is open: the
// command writes nothing, not even its user-log row, says so, and the list no longer shows it.
TEST_F(RctbrowTest, LockCancelAndUncancelOfAnInvoiceDeletedAtAnotherWorkstationTellTheUserAndWriteNothing) {
  struct TCase {
    const char* Number;
    bool Cancelled;  // as listed
    void (TfrmRctbrow::*Command)();
    const char* Action;  // of the user-log row it would write
  };
  // Cancel and Uncancel share one command, which goes by the row's cancelled state: GONE2 is
  // listed as cancelled and would log UNCANCEL, GONE3 is not and would log CANCEL.
  const TCase cases[] = {{"GONE1", false, &TfrmRctbrow::cmdLockClick, "LOCK"},
                         {"GONE2", true, &TfrmRctbrow::cmdCanrctClick, "UNCANCEL"},
                         {"GONE3", false, &TfrmRctbrow::cmdCanrctClick, "CANCEL"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Number);
    // Each case gets an invoice of its own, since the case ends with that invoice deleted.
    const int32_t record = AddInvoice(c.Number, jan_, EncodeDate(2026, 3, 9), Ali);
    Exec("update sales set cancelled=:l where record=:n", {{"l", Variant(c.Cancelled)}, {"n", Variant(record)}});
    // Opened only after the cancelled state is stored, so the listed row already carries it and
    // the command takes the intended direction.
    auto f = Open();
    f->SelectBatch("JAN");
    Stand(*f, c.Number);
    // The record number is written into the text because the other process is handed a plain
    // statement without parameters.
    const std::string gone = "delete from sales where record=" + std::to_string(record);
    // Runs the command, has the other process delete the invoice while the question is open, then
    // answers Yes. It returns the texts shown, so the order tells what came after the question.
    const std::vector<std::string> shown =
        AnswerYesWhileOtherWorkstationRuns(TB_DATA_PROBE, Company(), gone, [&] { ((*f).*c.Command)(); });
    // One text is the question and one the outcome. A single text would mean that the command
    // either stopped before asking or ended silently.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown.back(), SRecordDeletedElsewhere) << "after the question";
    EXPECT_EQ(IntOf("select count(*) from sales where record=:n", {{"n", Variant(record)}}), 0);
    EXPECT_EQ(IntOf("select count(*) from userlog where action=:a", {{"a", Variant(c.Action)}}), 0);
    const std::vector<std::string> listed = Numbers(*f);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c.Number), 0) << "the list is read again";
    f->Close();
  }
}

TEST_F(RctbrowTest, TransferChecksTheTargetAndMovesOnlyTheHeader) {
  // This batch exists, but in another module, so as a target it must be reported as not found,
  // just like NOSUCH.
  AddBatch("DC", "DCONLY", Ali, "_");
  // A ledger row posted under JAN, there to show after the transfer that only the header's batch
  // has changed.
  Exec("insert into arledger (arprecno, invref, trantype, tranrecno, batchrecno, debit) values (:p, 'INV0001', "
       "'INV', :r, :b, 106.00)",
       {{"p", Variant(debtor_)}, {"r", Variant(inv1_)}, {"b", Variant(jan_)}});
  auto f = Open();
  f->SelectBatch("JAN");
  Stand(*f, "INV0001");
  f->cmdTransferClick();
  ASSERT_TRUE(f->InTransferMode());
  EXPECT_TRUE(f->edtBatchto.Visible());
  EXPECT_EQ(f->cmdClose.Caption(), "Cancel");
  EXPECT_FALSE(f->cmdAdd.Enabled());
  EXPECT_FALSE(f->cmdList.Visible());
  // FEB comes last so that the field is left with a valid target for Start. It is also the batch
  // this user may not load, which shows that moving a document into a batch does not need the
  // right to open it.
  const struct {
    const char* Target;
    const char* Message;
  } cases[] = {{"", "Batch ID cannot be blank"},
               {"JAN", "The target batch ID cannot be the same as the source batch ID"},
               {"NOSUCH", "Target batch ID not found"},
               {"DCONLY", "Target batch ID not found"},
               {"MAR", "Target batch ID is locked"},
               {"FEB", ""}};
  for (const auto& c : cases) {
    f->edtBatchto.SetText(c.Target);
    EXPECT_EQ(f->CheckTarget(), c.Message) << c.Target;
    // The result of the check goes to three places: the return value, the field's hint and the
    // state of Start, which is enabled only when there is no message.
    EXPECT_EQ(f->edtBatchto.Hint(), c.Message) << c.Target;
    EXPECT_EQ(f->cmdStart.Enabled(), std::string(c.Message).empty()) << c.Target;
  }
  f->edtBatchto.SetFocus();
  Ui().Press(f->edtBatchto, VK_RETURN);
  EXPECT_EQ(f->ActiveControl(), &f->cmdStart) << "Enter moves on as Tab does, checking the target";
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdStartClick();
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Are you sure you want to TRANSFER this transaction to batch FEB?"});
  EXPECT_EQ(IntOf("select batchrecno from sales where record=:r", {{"r", Variant(inv1_)}}), feb_);
  EXPECT_EQ(IntOf("select batchrecno from arledger where tranrecno=:r", {{"r", Variant(inv1_)}}), jan_)
      << "ledger rows keep the batch they were posted with";
  EXPECT_EQ(TextOf("select remarks from userlog where action='TRANSFER'"), "INV0001: From JAN To FEB");
  EXPECT_EQ(TextOf("select module from userlog where action='TRANSFER'"),
            "Manage Debtors' Invoices: Transfer Transaction");
  EXPECT_FALSE(f->InTransferMode());
  // The manager stays on the source batch JAN and reads it again, so the moved invoice drops out
  // and INV0002 is left.
  EXPECT_EQ(Numbers(*f), std::vector<std::string>{"INV0002"});
  EXPECT_TRUE(f->cmdList.Visible());
  EXPECT_EQ(f->cmdClose.Caption(), "Close");
  f->Close();
}

TEST_F(RctbrowTest, TransferRefusesALockedDocumentBeforeTransferMode) {
  // Stored before the form opens, so the list and the table agree and the refusal comes from the
  // lock alone.
  Exec("update sales set locked=True where record=:r", {{"r", Variant(inv1_)}});
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  Stand(*f, "INV0001");
  f->cmdTransferClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Transfers not allowed for LOCKED invoice transactions"});
  EXPECT_FALSE(f->InTransferMode());
  f->Close();
}

TEST_F(RctbrowTest, ValidateCountsTheErrorsOfTheBatch) {
  // Each invoice of the batch lacks its control account (one error); a cancelled one is skipped.
  const struct {
    const char* Cancelled;  // the invoices cancelled before validating
    const char* Message;
    TMsgDlgType Kind;
  } cases[] = {{"'INV0001','INV0002'", "Validation completed without errors", TMsgDlgType::Information},
               {"'INV0002'", "Validation completed WITH 1 error", TMsgDlgType::Error},
               {"''", "Validation completed WITH 2 errors", TMsgDlgType::Error}};
  for (const auto& c : cases) {
    // The company keeps its data from one pass to the next, so the cancellations and verdicts of
    // the pass before are wiped first.
    Exec("update sales set cancelled=False, valerror=''");
    Exec(std::string("update sales set cancelled=True where invno in (") + c.Cancelled + ")");
    auto f = Open();
    f->SelectBatch("JAN");
    // INV0001 is the second row in date order, so the check after validation can tell a restored
    // position from a jump to the top.
    Stand(*f, "INV0001");
    Ui().ClearMessages();
    f->cmdValidateClick();
    EXPECT_EQ(Ui().LastMessage().Text, c.Message) << c.Cancelled;
    EXPECT_EQ(Ui().LastMessage().Kind, c.Kind) << c.Cancelled;
    EXPECT_EQ(f->CurrentKey(), inv1_) << "the remembered row is current again";
    EXPECT_TRUE(f->Enabled());
    f->Close();
  }
  EXPECT_EQ(TextOf("select remarks from userlog where action='VALIDATE'"), "JAN");
  EXPECT_EQ(TextOf("select module from userlog where action='VALIDATE'"),
            "Manage Debtors' Invoices: Validate Transactions");
  // The last case cancels neither invoice, so this verdict is from a run that did check INV0001.
  EXPECT_EQ(TextOf("select valerror from sales where invno='INV0001'"), "Debtors' control code for GL is not valid");
}

}  // namespace
}  // namespace tb::documents
