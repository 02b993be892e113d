// The batch manager and the batch form on a real company, driven through the scripted front end.
#include "documents/batch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "documents/batchdet.h"
#include "documents/batchrules.h"
#include "documents/testing/docworld.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

using testing_documents::Exec;
using testing_documents::IntOf;
using testing_documents::TextOf;

// Offers two ways in: Manager shows the list form and picks a module, while Detail opens the batch
// form directly, without the manager's access check. The seeded batches and users come from the
// base fixture.
class BatchTest : public testing_documents::TDocWorldTest {
 protected:
  // Selecting an entry fires the box's change handler, which is how the module gets chosen. If no
  // entry starts with the module, the box stays on its first one and the expectation reports it.
  std::unique_ptr<TfrmBatch> Manager(const std::string& module) {
    auto f = TForm::Create<TfrmBatch>();
    f->Show();
    for (int i = 0; i < static_cast<int>(f->cboModule.Items().size()); ++i) {
      if (f->cboModule.Items()[size_t(i)].substr(0, 2) == module) f->cboModule.SetItemIndex(i);
    }
    EXPECT_EQ(f->Module(), module);
    return f;
  }
  // Returns void because ASSERT_TRUE needs that. A failed ASSERT leaves only this helper, so the
  // calling test carries on.
  static void Stand(TfrmBatch& f, const std::string& id) {
    ASSERT_TRUE(f.ListQuery().Locate("batchid", Variant(id), {})) << id;
  }
  // Does what the manager does before showing the form: the module goes into the shared slot and
  // the command into the tag. 1000555 adds, 1000565 changes and 1000570 displays. `source` is the
  // record to open, 0 for a new batch.
  std::unique_ptr<TfrmBatchdet> Detail(int32_t tag, const std::string& module, int32_t source = 0) {
    SettingsBlock[slot::CurrentTranType] = Variant(module);
    auto f = TForm::Create<TfrmBatchdet>(source);
    f->SetTag(tag);
    f->Show();
    return f;
  }
};

// With the program date at 15 March 2026 the batch spans the whole month, 1 to 31 March. Ali, the
// current user, is entry 0 of the allowed users and is ticked as owner; entry 1 stays clear.
TEST_F(BatchTest, ANewBatchDefaultsToTheProgramDatesMonthAndTheCurrentUser) {
  ProgramDate = EncodeDate(2026, 3, 15);
  auto f = Detail(1000555, "DI");
  EXPECT_EQ(f->Caption(), "Adding Batch (Count: 1)");
  EXPECT_EQ(f->edtBatchid.Text(), "NEW");
  EXPECT_EQ(f->edtDescription.Text(), "*Change Me*");
  EXPECT_EQ(f->cboUserrecno.Text(), "Ali Hassan");
  EXPECT_EQ(f->datStartdate.Date(), EncodeDate(2026, 3, 1));
  EXPECT_EQ(f->datEnddate.Date(), EncodeDate(2026, 3, 31));
  EXPECT_FALSE(f->chkLocked.Checked());
  EXPECT_FALSE(f->chkRecurring.Visible()) << "recurring batches are the GL's only";
  EXPECT_TRUE(f->chkAllowedusers.Checked(0)) << "the owner's own entry";
  EXPECT_FALSE(f->chkAllowedusers.Checked(1));
  f->Close();
}

TEST_F(BatchTest, TheBatchIdAndDescriptionTakeNoMoreThanTheirColumnsKeep) {
  auto f = Detail(1000555, "DI");
  const struct {
    TEdit* field;
    size_t kept;
  } cases[] = {{&f->edtBatchid, 6}, {&f->edtDescription, 50}};
  // Selecting everything first makes the typing replace the default text, so what remains is
  // purely the typed letters: 6 or 50 of the 80.
  for (const auto& c : cases) {
    Ui().Focus(*c.field);
    c.field->SelectAll();
    Ui().Type(*c.field, std::string(80, 'B'));
    EXPECT_EQ(c.field->Text(), std::string(c.kept, 'B')) << c.field->Name();
  }
  // Drops the changed mark so that the typed text does not count as unsaved work when the form
  // closes.
  f->SetFieldsChanged(false);
  f->Close();
}

// JAN and FEB exist in DI. Adding JAN is refused there but accepted in CI; changing JAN may keep
// its own id but may not take FEB's. A blank id is refused with a different message.
TEST_F(BatchTest, ADuplicateBatchIdIsRefusedWithinItsModuleOnly) {
  const struct {
    int32_t Tag;
    const char* Module;
    int32_t Source;
    const char* Id;
    const char* Message;
  } cases[] = {{1000555, "DI", 0, "JAN", "Duplicate batch ID found"},
               {1000555, "CI", 0, "JAN", ""},
               {1000555, "DI", 0, "", "Code cannot be blank"},
               {1000565, "DI", 0, "JAN", ""},  // changing JAN itself (source set below)
               {1000565, "DI", 0, "FEB", "Duplicate batch ID found"}};
  for (const auto& c : cases) {
    auto f = Detail(c.Tag, c.Module, c.Tag == 1000565 ? jan_ : 0);
    f->edtBatchid.SetText(c.Id);
    // Calls the check directly, so no case saves a batch that would disturb the next one.
    EXPECT_EQ(f->CheckBatchId(), c.Message) << c.Module << " " << c.Id << " tag " << c.Tag;
    f->SetFieldsChanged(false);
    f->Close();
  }
}

TEST_F(BatchTest, SavingABatchStoresTheOwnerAndTheTickedUsersAndCountsOn) {
  ProgramDate = EncodeDate(2026, 3, 15);
  auto f = Detail(1000555, "DI");
  f->edtBatchid.SetText("APR");
  f->edtDescription.SetText("April sales");
  f->chkAllowedusers.SetChecked(1, true);  // Bala
  f->cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  // Allowed users are stored as record numbers with an underscore before, between and after them.
  // Ali is in the list without being ticked here, because the owner's entry is ticked by default.
  const std::string expected = "_" + std::to_string(User(Ali)) + "_" + std::to_string(User(Bala)) + "_";
  EXPECT_EQ(TextOf("select allowedusers from batch where batchid='APR'"), expected);
  EXPECT_EQ(TextOf("select module from batch where batchid='APR'"), "DI");
  EXPECT_EQ(IntOf("select userrecno from batch where batchid='APR'"), User(Ali));
  // The slot carries the saved record back to the manager, which reads it after Add From to find
  // the new row.
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), IntOf("select record from batch where batchid='APR'"));
  EXPECT_EQ(TextOf("select remarks from userlog where action='ADD'"), "APR, April sales");
  // Unlike Change, Add stays open after a save: the counter goes from 1 to 2 and the fields return
  // to their defaults.
  EXPECT_TRUE(f->Visible()) << "Add stays open for the next batch";
  EXPECT_EQ(f->Caption(), "Adding Batch (Count: 2)");
  EXPECT_EQ(f->edtDescription.Text(), "*Change Me*");
  f->Close();
}

TEST_F(BatchTest, ChangingABatchKeepsItsRecordAndCloses) {
  SettingsBlock[slot::GstLockOn] = Variant(false);  // JAN starts before the GST lock date
  auto f = Detail(1000565, "DI", jan_);
  EXPECT_EQ(f->Caption(), "Changing Batch");
  EXPECT_EQ(f->edtBatchid.Text(), "JAN");
  EXPECT_TRUE(f->chkAllowedusers.Checked(1)) << "Bala is listed in JAN";
  f->edtDescription.SetText("January, corrected");
  f->cmdOKClick();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(TextOf("select description from batch where record=:r", {{"r", Variant(jan_)}}), "January, corrected");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), jan_);
}

// Moving to another row must refresh the owner and the allowed users as well as the plain fields,
// so the test steps across batches with different owners.
TEST_F(BatchTest, DisplayMovesThroughTheModulesBatchesAndTheAllowedUsersFollow) {
  auto f = Detail(1000570, "DI", jan_);
  EXPECT_EQ(f->Caption(), "Displaying Batch");
  ASSERT_TRUE(f->dbNav.Visible());
  EXPECT_FALSE(f->cmdOK.Visible());
  EXPECT_FALSE(f->edtBatchid.IsEnabled());
  EXPECT_EQ(f->edtBatchid.Text(), "JAN");
  EXPECT_TRUE(f->chkAllowedusers.Checked(1)) << "Bala is listed in JAN";
  // The manager's order: !!TEMP, FEB, JAN, MAR, OLD.
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->edtBatchid.Text(), "MAR");
  EXPECT_TRUE(f->chkLocked.Checked());
  EXPECT_FALSE(f->chkAllowedusers.Checked(1));
  // First lands on !!TEMP, so Next reaches FEB. That batch belongs to Chong Wei, entry 2, so the
  // tick has to move there from Ali's entry 0.
  f->dbNav.UserClickButton(TNavigateBtn::First);
  f->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(f->edtBatchid.Text(), "FEB");
  EXPECT_EQ(f->cboUserrecno.Text(), "Chong Wei");
  EXPECT_TRUE(f->chkAllowedusers.Checked(2)) << "the owner's own entry";
  EXPECT_FALSE(f->chkAllowedusers.Checked(0));
  EXPECT_EQ(f->Record(), feb_);
  f->dbNav.UserClickButton(TNavigateBtn::Last);
  EXPECT_EQ(f->edtBatchid.Text(), "OLD");
  // OLD is the last row of the module, so there is nothing further to move to.
  EXPECT_FALSE(f->dbNav.ButtonEnabled(TNavigateBtn::Next));
  f->Close();
  EXPECT_EQ(IntOf("select count(*) from batch where batchid='JAN' and module='DI'"), 1) << "nothing written";

  auto change = Detail(1000565, "DI", jan_);
  EXPECT_FALSE(change->dbNav.Visible()) << "only Display navigates";
  change->Close();
}

// Enter moves focus along the fields, from id to description to owner. The count of NEW batches
// shows that neither press saved the form with its default id.
TEST_F(BatchTest, EnterMovesToTheNextFieldOfTheBatchFormAndTheManager) {
  auto f = Detail(1000555, "DI");
  f->edtBatchid.SetFocus();
  Ui().Press(f->edtBatchid, VK_RETURN);
  EXPECT_EQ(f->ActiveControl(), &f->edtDescription);
  Ui().Press(f->edtDescription, VK_RETURN);
  EXPECT_EQ(f->ActiveControl(), &f->cboUserrecno);
  EXPECT_EQ(TextOf("select count(*) from batch where batchid='NEW'"), "0") << "Enter never saves";
  f->Close();
  EXPECT_TRUE(f->EnterAsTab());
  auto m = Manager("DI");
  EXPECT_TRUE(m->EnterAsTab());
  m->Close();
}

TEST_F(BatchTest, ABatchNamedByADocumentOfItsModuleIsNeverDeleted) {
  // Gives the consignment batch DNB1 a document that names it, which is what makes its deletion
  // refused.
  Exec("insert into consign (invno, batchrecno) values ('CSN0001', :b)", {{"b", Variant(dnBatch_)}});
  const struct {
    const char* Module;
    const char* Id;
    bool InUse;
  } cases[] = {{"DI", "JAN", true}, {"DN", "DNB1", true}, {"DI", "MAR", false}};
  for (const auto& c : cases) {
    auto f = Manager(c.Module);
    Stand(*f, c.Id);
    Ui().ClearMessages();
    // An answer is queued only for MAR. A batch in use is refused before the question is asked, so
    // an answer queued for it would never be used.
    if (!c.InUse) Ui().Answer(TModalResult::Yes);
    f->DeleteCurrent();
    if (c.InUse) {
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SBatchInUse}) << c.Id;
    } else {
      // The question is the only message: a successful deletion says nothing more.
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SBatchDeleteQuestion}) << c.Id;
      EXPECT_EQ(TextOf("select remarks from userlog where action='DELETE'"), "MAR, MAR DI batch");
    }
    EXPECT_EQ(IntOf("select count(*) from batch where module=:m and batchid=:i",
                    {{"m", Variant(std::string(c.Module))}, {"i", Variant(std::string(c.Id))}}),
              c.InUse ? 1 : 0)
        << c.Id;
    f->Close();
  }
}

// The first half locks JAN normally. The second drops the user-log table, so each command fails
// after the question, and checks that the stored flags and the list still agree.
TEST_F(BatchTest, LockAndHideSayWhenTheyFailAndTheListShowsTheStoredState) {
  auto f = Manager("DI");
  Stand(*f, "JAN");
  Ui().Answer(TModalResult::Yes);
  f->cmdLockClick();
  EXPECT_EQ(Ui().Messages().at(0).Text, "Are you sure you want to LOCK this batch?");
  EXPECT_EQ(TextOf("select locked from batch where record=:r", {{"r", Variant(jan_)}}), "True");
  EXPECT_EQ(TextOf("select module from userlog where action='LOCK'"), "Lock Batch");
  EXPECT_EQ(f->RowStyle(f->grdList.Row(f->grdList.FocusedRow()).Record), "YellowOnBlack");

  Exec("drop table userlog");
  // JAN is locked by now, so the first pass tries to unlock it and the second to hide it. Both
  // must leave locked True and hide False, which shows that the flag was not changed without its
  // log row.
  for (bool hide : {false, true}) {
    Ui().ClearMessages();
    Ui().Answer(TModalResult::Yes);
    hide ? f->cmdHideClick() : f->cmdLockClick();
    // The last message is the one that counts, since the question comes before it.
    EXPECT_EQ(Ui().MessageTexts().back(), hide ? SBatchHideNotChanged : SBatchLockNotChanged);
    EXPECT_EQ(TextOf("select locked from batch where record=:r", {{"r", Variant(jan_)}}), "True");
    EXPECT_EQ(TextOf("select hide from batch where record=:r", {{"r", Variant(jan_)}}), "False");
    EXPECT_EQ(f->grdList.RecordValue(f->grdList.Row(f->grdList.FocusedRow()).Record, "locked"), "True");
    EXPECT_EQ(f->grdList.RecordValue(f->grdList.Row(f->grdList.FocusedRow()).Record, "hide"), "False");
  }
  f->Close();
}

// Another workstation (a real second process) deletes the batch while the question is open: the
// command writes nothing, not even its user-log row, says so, and the list no longer shows it.
TEST_F(BatchTest, LockAndHideOfABatchDeletedAtAnotherWorkstationTellTheUserAndWriteNothing) {
  struct TCase {
    const char* Id;
    void (TfrmBatch::*Command)();
    const char* Action;  // of the user-log row it would write
  };
  // Each case adds a batch of its own, so the deletion in the first does not affect the second.
  const TCase cases[] = {{"GONE1", &TfrmBatch::cmdLockClick, "LOCK"}, {"GONE2", &TfrmBatch::cmdHideClick, "HIDE"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Id);
    AddBatch("DI", c.Id, Ali, "_");
    auto f = Manager("DI");
    Stand(*f, c.Id);
    const std::string gone = std::string("delete from batch where batchid='") + c.Id + "'";
    // Runs the delete in the other process while the question is open, then answers Yes, and
    // returns the texts shown. Two are expected, the question and the refusal.
    const std::vector<std::string> shown =
        AnswerYesWhileOtherWorkstationRuns(TB_DATA_PROBE, Company(), gone, [&] { ((*f).*c.Command)(); });
    // Has to be an ASSERT: calling back() on an empty vector is undefined behaviour, so the test
    // must not go on without messages.
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown.back(), SRecordDeletedElsewhere) << "after the question";
    EXPECT_EQ(IntOf("select count(*) from batch where batchid=:c", {{"c", Variant(c.Id)}}), 0);
    EXPECT_EQ(IntOf("select count(*) from userlog where action=:a", {{"a", Variant(c.Action)}}), 0);
    EXPECT_FALSE(f->ListQuery().Locate("batchid", Variant(c.Id), {})) << "the list is read again";
    f->Close();
  }
}

// The current user neither owns FEB nor has the override right. List would accept the owner of the
// row, while Summary asks about record 0 and so needs the override right whoever owns the batch.
TEST_F(BatchTest, ListAndSummaryNeedTheOwnerOrTheOverrideRight) {
  auto f = Manager("DI");
  Stand(*f, "FEB");  // CHONG's
  Ui().ClearMessages();
  f->cmdListClick();
  f->cmdSummaryClick();
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SBatchListNotAllowed, SBatchSummaryNotAllowed}));
  f->Close();
}

TEST_F(BatchTest, TheModuleBoxFollowsTheModulesSwitchedOn) {
  // With the three switches off, two entries remain; with all of them on there are nine, one for
  // each module in the table below. The two letters at the start of an entry are what ChooseModule
  // takes as the module.
  EXPECT_EQ(BatchModuleEntries(false, false, false),
            (std::vector<std::string>{"GT - General Ledger Transactions", "SA - Stock Adjustments"}));
  EXPECT_EQ(BatchModuleEntries(true, true, true).size(), 9u);
  EXPECT_EQ(BatchModuleEntries(true, true, true)[4], "DN - Debtors' Consignment");
  const struct {
    const char* Module;
    int32_t Code;
  } codes[] = {{"GT", 2008045}, {"DI", 1000975}, {"DC", 1003035}, {"DD", 1004035}, {"CI", 2001035},
               {"CC", 2002335}, {"CD", 2002235}, {"SA", 1001835}, {"DN", 1001835}};
  for (const auto& c : codes) EXPECT_EQ(BatchListCode(c.Module), c.Code) << c.Module;
}

// A plain TEST without the fixture: these rules are functions of their arguments and need no
// company data.
TEST(BatchRules, RowStylesAndFieldChecks) {
  EXPECT_EQ(BatchRowStyle(true, false), "YellowOnBlack");
  EXPECT_EQ(BatchRowStyle(false, true), "BlackOnRed");
  EXPECT_EQ(BatchRowStyle(true, true), "BlackOnOrange");
  EXPECT_EQ(BatchRowStyle(false, false), "");
  EXPECT_EQ(BatchLockQuestion(true), "Are you sure you want to UNLOCK this batch?");
  EXPECT_EQ(BatchHideQuestion(false), "Are you sure you want to HIDE this batch?");
  const TDateTime mar1 = EncodeDate(2026, 3, 1), mar31 = EncodeDate(2026, 3, 31);
  const struct {
    const char* Name;
    // The date checks take the blank mark and value of their own date first, then those of the
    // other date. The last argument is a message from the entry-date check, returned as it is when
    // the dates themselves are in order. Equal dates pass, so a batch may cover a single day.
    std::string Got, Expected;
  } cases[] = {
      {"blank description", DescriptionMessage("  "), "Field cannot be blank"},
      {"no owner", OwnerMessage(""), "User must be selected"},
      {"blank start", StartDateMessage(true, 0, false, mar31, ""), "Date cannot be blank"},
      {"start after end", StartDateMessage(false, mar31, false, mar1, ""),
       "Starting date must be earlier than or equal to the ending date"},
      {"start outside entries", StartDateMessage(false, mar1, false, mar31, "Date is not within"), "Date is not within"},
      {"end before start", EndDateMessage(false, mar1, false, mar31, ""),
       "Ending date must be later than or equal to the starting date"},
      {"blank end", EndDateMessage(true, 0, false, mar1, ""), "Date cannot be blank"},
      {"same day", EndDateMessage(false, mar1, false, mar1, ""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Got, c.Expected) << c.Name;
  // A leap year shows that the end is the real last day of the month: 10 February 2024 gives 1 to
  // 29 February.
  const TBatchDefaults d = DefaultBatch(EncodeDate(2024, 2, 10));
  EXPECT_EQ(d.Start, EncodeDate(2024, 2, 1));
  EXPECT_EQ(d.End, EncodeDate(2024, 2, 29));
}

}  // namespace
}  // namespace tb::documents
