// The GL transaction manager on a real company, driven through the scripted front end: a locked
// batch's commands, the change refusals, cancel and uncancel of a receipt that paid two invoices,
// delete with its ledger rows, lock, transfer and validate.
#include "ledger/gltranb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/checks/batchctx.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/forms/screens.h"
#include "engine/components/tabraquery.h"
#include "app/data/testing/heldrow.h"
#include "ledger/testing/glworld.h"
#include "platform/ui/frontend.h"

namespace tb::ledger {
namespace {

using testing::CentsOf;
using testing::Exec;
using testing::IntOf;
using testing::TextOf;

// Runs the manager with a recorder registered under the entry form's name, so a test sees which
// tag each command opened and decides which record the "entry" reports as saved.
class GltranbTest : public testing::TGlWorldTest {
 protected:
  // The recorder answers as a closed entry form would: it notes the tag and puts saveAs_ in the
  // SelectedRecord slot. It captures the fixture itself, so the registration must not outlive the
  // test.
  void SetUp() override {
    TGlWorldTest::SetUp();
    RegisterScreen(kGltrandScreen, [this](int32_t tag) {
      opened_.push_back(tag);
      SettingsBlock[slot::SelectedRecord] = Variant(saveAs_);
    });
  }
  void TearDown() override {
    // Goes before the base teardown, because the registered screen still points at this fixture.
    ClearScreens();
    TGlWorldTest::TearDown();
  }
  // Show runs the manager's first load, so messages raised by the batch it tries first are already
  // recorded when this returns. Tests that compare the message list clear it after choosing their
  // batch.
  std::unique_ptr<TfrmGltranb> Open() {
    auto form = TForm::Create<TfrmGltranb>();
    form->Show();
    return form;
  }
  // The commands work on the current row of the list, so this moves it there first. A failed
  // ASSERT leaves only this helper and the calling test goes on, which is why the reference is
  // added to the failure text.
  static void Stand(TfrmGltranb& f, const std::string& ref) {
    ASSERT_TRUE(f.ListQuery().Locate("tranno", Variant(ref), {})) << ref;
  }
  // Reads the references through the grid's rows, in the order shown, and not from the query or
  // the table. A list that was not refreshed after a command therefore shows up as a wrong result.
  static std::vector<std::string> Refs(TfrmGltranb& f) {
    std::vector<std::string> refs;
    for (int r = 0; r < f.grdList.RowCount(); ++r) refs.push_back(f.grdList.RecordValue(f.grdList.Row(r).Record, "tranno"));
    return refs;
  }
  std::vector<int32_t> opened_;
  // The record the recorder reports as saved; 0 stands for an entry that saved nothing.
  int32_t saveAs_ = 0;
};

TEST_F(GltranbTest, ALockedBatchDisablesEveryChangingCommand) {
  AddTran("JV9", mar_, EncodeDate(2026, 3, 10), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  auto f = Open();  // FEB first: Chong's, refused
  // The whole message list is compared, so opening must give exactly this one refusal for FEB. It
  // also has to leave the manager usable, since MAR is chosen next.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SBatchNotAuthorised});
  f->SelectBatch("MAR");
  EXPECT_EQ(f->lblBatchDesc.Caption(), "MAR GL batch (Locked)");
  EXPECT_EQ(Refs(*f), std::vector<std::string>{"JV9"});
  // These are the six flags GlCommandsForBatch sets from "open and batch"; MAR is accessible but
  // locked, so open is false and all six go off.
  for (TButton* b : {&f->cmdAdd, &f->cmdChange, &f->cmdCantran, &f->cmdDelete, &f->cmdLock, &f->cmdTransfer}) {
    EXPECT_FALSE(b->Enabled()) << b->Name();
  }
  // Display, Validate, List and Print need only an accessible batch. Search has no flag in
  // TGlManagerCommands and is expected to stay enabled too.
  for (TButton* b : {&f->cmdDisplay, &f->cmdValidate, &f->cmdList, &f->cmdPrint, &f->cmdSearch}) {
    EXPECT_TRUE(b->Enabled()) << b->Name();
  }
  EXPECT_EQ(SettingsBlock[slot::CurrentTranType].AsString(), "GT");
  f->Close();
  // The slot is shared by the whole program, so closing must reset it, or a later reader would
  // still find MAR as the current batch.
  EXPECT_EQ(SettingsBlock[slot::PostingBatchRecord].AsInteger(), 0);
}

// JV3 is both locked and cancelled, and the locked text must win because GlChangeRefusal asks for
// it first. JV2 is unlocked and reaches the GST check through its February date.
TEST_F(GltranbTest, ChangeShowsItsRefusalsInOrderAndOpensTheEntryFormOtherwise) {
  const int32_t jv1 = AddTran("JV1", jan_, EncodeDate(2026, 3, 10), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  AddTran("JV2", jan_, EncodeDate(2026, 2, 10), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  AddTran("JV3", jan_, EncodeDate(2026, 3, 11), {});
  Exec("update gltran set locked=True, cancelled=True where tranno='JV3'");
  auto f = Open();
  f->SelectBatch("JAN");
  // JV1 was added first, yet JV2 leads: 10 February comes before 10 and 11 March.
  EXPECT_EQ(Refs(*f), (std::vector<std::string>{"JV2", "JV1", "JV3"})) << "by date";
  Ui().ClearMessages();
  const struct {
    const char* Ref;
    const char* Message;
  } refused[] = {{"JV3", "Changes not allowed for LOCKED transactions"},
                 {"JV2", "Changes not allowed for GST locked transactions"}};
  for (const auto& c : refused) {
    Stand(*f, c.Ref);
    f->OpenEntry(TEntryMode::Change);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{c.Message}) << c.Ref;
    Ui().ClearMessages();
  }
  // A refusal has to end the command before the screen is opened, so the recorder has seen no tag
  // yet.
  EXPECT_TRUE(opened_.empty());
  Stand(*f, "JV1");
  // Set before the commands run, because the recorder copies it into the slot at the moment the
  // screen opens.
  saveAs_ = jv1;
  f->OpenEntry(TEntryMode::Change);
  f->OpenEntry(TEntryMode::Display);
  f->OpenEntry(TEntryMode::Add);
  // The entry form learns its mode from the tag alone, so each mode must pass its own code, in the
  // order of the three calls.
  EXPECT_EQ(opened_, (std::vector<int32_t>{code::GlTransactionsChange, code::GlTransactionsDisplay,
                                           code::GlTransactionsAdd}));
  // The manager takes the record to stand on from the slot, even after Add, where the current row
  // would not tell it.
  EXPECT_EQ(f->CurrentKey(), jv1);
  f->Close();
}

// The entry found its transaction deleted at another workstation and saved nothing: back on the
// list, the transaction is no longer listed (after Change and after Display).
TEST_F(GltranbTest, BackFromAnEntryThatSavedNothingTheListIsReadAgain) {
  AddTran("JV1", jan_, EncodeDate(2026, 3, 10), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  AddTran("JV4", jan_, EncodeDate(2026, 3, 12), {{bank_, 500, 0}, {sales_, 0, 500}});
  auto f = Open();
  f->SelectBatch("JAN");
  const std::pair<TEntryMode, const char*> opens[] = {{TEntryMode::Change, "JV1"}, {TEntryMode::Display, "JV4"}};
  for (const auto& [mode, ref] : opens) {
    Stand(*f, ref);
    // Takes the place of the fixture's recorder for this round. The lambda owns a copy of the
    // reference, deletes that row while the manager waits, and reports 0 for nothing saved.
    RegisterScreen(kGltrandScreen, [ref = std::string(ref)](int32_t) {
      Exec("delete from gltran where tranno='" + ref + "'");
      SettingsBlock[slot::SelectedRecord] = Variant(0);
    });
    f->OpenEntry(mode);
    // Looks in the query and then in the grid, since a query that was read again does not by
    // itself prove that the rows on screen were rebuilt.
    EXPECT_FALSE(f->ListQuery().Locate("tranno", Variant(std::string(ref)), {})) << ref;
    const std::vector<std::string> listed = Refs(*f);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), ref), 0) << ref;
  }
  f->Close();
}

TEST_F(GltranbTest, CancelZeroesAReceiptAndGivesBothInvoicesBackUncancelClearsOnlyTheFlag) {
  const int32_t rec = AddAppliedReceipt();
  // Both invoices must start fully paid, or the amounts given back below would prove nothing.
  ASSERT_EQ(Left("INV-A"), 0);
  ASSERT_EQ(Left("INV-B"), 0);
  auto f = Open();
  f->SelectBatch("JAN");
  Stand(*f, "OR-1");
  Ui().ClearMessages();
  // The answer is queued before the click because the command does not return until its question
  // has been answered.
  Ui().Answer(TModalResult::Yes);
  f->cmdCantranClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlCancelQuestion});
  EXPECT_EQ(Left("INV-A"), 10000);
  EXPECT_EQ(Left("INV-B"), 5000);
  // The two sides are added, not compared: a balanced entry left in place would have equal sides
  // but a sum above zero.
  EXPECT_EQ(CentsOf("select sum(debit)+sum(credit) from gledger where tranrecno=:n", {{"n", Variant(rec)}}), 0);
  EXPECT_EQ(CentsOf("select sum(debit) from arledger where trantype='GLTRAN'"), 0);
  // The absolute value keeps applications of opposite sign from adding up to zero and hiding rows
  // that still carry amounts.
  EXPECT_EQ(CentsOf("select sum(abs(amt)) from arpgl"), 0);
  // TextOf gives back the first column only, here amt, so cancelled and locked are read by queries
  // of their own.
  EXPECT_EQ(TextOf("select amt, cancelled, locked from gltran where record=:n", {{"n", Variant(rec)}}), "0");
  EXPECT_EQ(TextOf("select cancelled from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(TextOf("select locked from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(f->ListQuery().FieldByName("cancelled")->AsBoolean(), true) << "the list shows it";
  EXPECT_EQ(TextOf("select action from userlog where remarks='OR-1'"), "CANCEL");

  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  // The same button now takes the other path. The row is locked as well as cancelled, and
  // GlCancelRefusal lets it through because it refuses a locked transaction only when that is not
  // cancelled.
  f->cmdCantranClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlUncancelQuestion});
  EXPECT_EQ(TextOf("select cancelled from gltran where record=:n", {{"n", Variant(rec)}}), "False");
  // Removing the status brings nothing else back: the lock stays, the amount stays 0 and INV-A
  // keeps its 10000 open. GlChangeRefusal would still refuse the transaction as LOCKED.
  EXPECT_EQ(TextOf("select locked from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(CentsOf("select amt from gltran where record=:n", {{"n", Variant(rec)}}), 0);
  EXPECT_EQ(Left("INV-A"), 10000);
  EXPECT_EQ(IntOf("select count(*) from userlog where action='UNCANCEL'"), 1);
  f->Close();
}

TEST_F(GltranbTest, DeleteRemovesTheTransactionWithItsRowsAndRestoresTheInvoice) {
  const int32_t rec = AddAppliedReceipt();
  // A neighbour in the same batch that must survive; its two lines are counted at the end to show
  // that the deletion was limited to one transaction.
  const int32_t other = AddTran("JV1", jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  auto f = Open();
  f->SelectBatch("JAN");
  Stand(*f, "OR-1");
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdDeleteClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SGlDeleteQuestion});
  // One count for each table the receipt had rows in. The ledger tables are also filtered by
  // trantype, because tranrecno alone does not say which kind of transaction a row belongs to.
  const TSqlArgs n{{"n", Variant(rec)}};
  for (const char* sql : {"select count(*) from gltran where record=:n", "select count(*) from gltran2 where gltranrecno=:n",
                          "select count(*) from gledger where tranrecno=:n and trantype='GLTRAN'",
                          "select count(*) from arpgl where gltranrecno=:n",
                          "select count(*) from arledger where tranrecno=:n and trantype='GLTRAN'"}) {
    EXPECT_EQ(IntOf(sql, n), 0) << sql;
  }
  EXPECT_EQ(Left("INV-A"), 10000);
  EXPECT_EQ(Left("INV-B"), 5000);
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:n", {{"n", Variant(other)}}), 2);
  EXPECT_EQ(Refs(*f), std::vector<std::string>{"JV1"});
  // The log row is found by the reference, which it keeps after the transaction itself is gone.
  EXPECT_EQ(TextOf("select action from userlog where remarks='OR-1'"), "DELETE");
  f->Close();
}

TEST_F(GltranbTest, ADeleteThatFailsSaysSoAndTheTransactionStaysListed) {
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  auto f = Open();
  f->SelectBatch("JAN");
  Stand(*f, "JV1");
  Ui().ClearMessages();
  {
    // Another workstation holds the header row: the last step of the deletion cannot go.
    THeldRow held(Company().DataDir(), "gltran", rec);
    Ui().Answer(TModalResult::Yes);
    f->cmdDeleteClick();
  }
  // The failure text follows the question, so the user said yes and the command got as far as the
  // deletion before it gave up.
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SGlDeleteQuestion, SGlNotDeleted}));
  // The lines go before the header, so finding both of them again shows that the whole transaction
  // was undone and not just its last step.
  EXPECT_EQ(IntOf("select count(*) from gltran2 where gltranrecno=:n", {{"n", Variant(rec)}}), 2) << "rolled back";
  EXPECT_EQ(Refs(*f), std::vector<std::string>{"JV1"});
  f->Close();
}

TEST_F(GltranbTest, LockAsksWithTheStatusAndFlipsIt) {
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdLockClick();
  // The question is built from the status before the change: a new transaction is unlocked, so
  // false is passed and the text offers LOCKED.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{GlLockQuestion(false)});
  EXPECT_EQ(TextOf("select locked from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  EXPECT_EQ(TextOf("select module from userlog where action='LOCK'"), "Lock GL Transaction");
  // The second click would unlock. Answering No must leave the flag at True, which also shows that
  // the first change was stored.
  Ui().Answer(TModalResult::No);
  f->cmdLockClick();
  EXPECT_EQ(TextOf("select locked from gltran where record=:n", {{"n", Variant(rec)}}), "True");
  f->Close();
}

// Another workstation (a real second process) deletes the transaction while the question is open:
// the command writes nothing, not even its user-log row, says so, and the list no longer shows it.
TEST_F(GltranbTest, LockCancelAndUncancelOfATransactionDeletedAtAnotherWorkstationTellTheUserAndWriteNothing) {
  // Each case names the command as a member pointer, so one script covers all three. The actions
  // differ, so a log row left by one case could not be mistaken for another's.
  struct TCase {
    const char* Ref;
    bool Cancelled;  // as listed
    void (TfrmGltranb::*Command)();
    const char* Action;  // of the user-log row it would write
  };
  const TCase cases[] = {{"GONE1", false, &TfrmGltranb::cmdLockClick, "LOCK"},
                         {"GONE2", true, &TfrmGltranb::cmdCantranClick, "UNCANCEL"},
                         {"GONE3", false, &TfrmGltranb::cmdCantranClick, "CANCEL"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Ref);
    const int32_t rec = AddTran(c.Ref, jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
    // GONE2 is stored as cancelled before the list is opened, which sends cmdCantranClick down its
    // uncancel path; the other two are stored as not cancelled.
    Exec("update gltran set cancelled=:l where record=:n", {{"l", Variant(c.Cancelled)}, {"n", Variant(rec)}});
    auto f = Open();
    f->SelectBatch("JAN");
    Stand(*f, c.Ref);
    const std::string gone = "delete from gltran2 where gltranrecno=" + std::to_string(rec) +
                             "; delete from gltran where record=" + std::to_string(rec);
    // The deletion runs between the question and the answer, after the manager has read its row
    // and before it writes. The command can notice it only by checking the stored record again,
    // not its list row.
    const std::vector<std::string> shown =
        AnswerYesWhileOtherWorkstationRuns(TB_DATA_PROBE, Company(), gone, [&] { ((*f).*c.Command)(); });
    // Exactly two messages, the question and the refusal; the size is asserted first because
    // back() needs a non-empty list.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown.back(), SRecordDeletedElsewhere) << "after the question";
    EXPECT_EQ(IntOf("select count(*) from gltran where record=:n", {{"n", Variant(rec)}}), 0);
    // The log row belongs to the same database transaction as the status change, so when nothing
    // is changed no log row may remain either.
    EXPECT_EQ(IntOf("select count(*) from userlog where action=:a", {{"a", Variant(c.Action)}}), 0);
    const std::vector<std::string> listed = Refs(*f);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), c.Ref), 0) << "the list is read again";
    f->Close();
  }
}

TEST_F(GltranbTest, TransferMovesTheHeaderAndLogsReferenceAndBatches) {
  const int32_t rec = AddTran("JV1", jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  // The only target below that is accepted; its record number is kept to compare with the moved
  // header.
  const int32_t apr = AddBatch("APR", Ali, "_");
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  f->cmdTransferClick();
  ASSERT_TRUE(f->InTransferMode());
  EXPECT_EQ(f->edtBatchto.Hint(), "Batch ID cannot be blank");
  // Start stays off while the target box is still blank.
  EXPECT_FALSE(f->cmdStart.Enabled());
  // One row for each answer of CheckTarget, the empty text meaning accepted. The entry with quotes
  // is looked up as a plain batch ID and not found. APR comes last on purpose, because the text
  // left in the box is what Start uses.
  const struct {
    const char* Target;
    const char* Message;
  } targets[] = {{"JAN", "The target batch ID cannot be the same as the source batch ID"},
                 {"X' OR '1'='1", "Target batch ID not found"},
                 {"MAR", "Target batch ID is locked"},
                 {"APR", ""}};
  for (const auto& t : targets) {
    f->edtBatchto.SetText(t.Target);
    EXPECT_EQ(f->CheckTarget(), t.Message) << t.Target;
  }
  Ui().Answer(TModalResult::Yes);
  f->cmdStartClick();
  EXPECT_FALSE(f->InTransferMode());
  EXPECT_EQ(IntOf("select batchrecno from gltran where record=:n", {{"n", Variant(rec)}}), apr);
  EXPECT_EQ(TextOf("select remarks from userlog where action='TRANSFER'"), "JV1: From JAN To APR");
  // The manager still shows JAN after the move, and its only transaction now belongs to APR.
  EXPECT_TRUE(Refs(*f).empty());
  EXPECT_EQ(f->cmdClose.Caption(), "Close");
  f->Close();
}

TEST_F(GltranbTest, ValidateTellsTheNumberOfErrors) {
  AddTran("JV1", jan_, EncodeDate(2026, 3, 20), {{bank_, 1000, 0}, {sales_, 0, 1000}});
  auto f = Open();
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  f->cmdValidateClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Validation completed without errors"});
  // A transaction without any lines, which the validation counts as one error.
  AddTran("JV2", jan_, EncodeDate(2026, 3, 21), {});
  // JV2 was added behind the open list, so the test leaves JAN and selects it again to have the
  // batch loaded anew. Messages from the switch are cleared before validating.
  f->SelectBatch("FEB");
  LogIn(Dewi);
  f->SelectBatch("JAN");
  Ui().ClearMessages();
  f->cmdValidateClick();
  // Only the last message is compared, since the total closes the run and others may come before
  // it.
  EXPECT_EQ(Ui().MessageTexts().back(), "Validation completed WITH 1 error");
  EXPECT_EQ(TextOf("select action from userlog where action='VALIDATE'"), "VALIDATE");
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
