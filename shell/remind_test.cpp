// The reminder form and the category screens on a real company through the scripted front end,
// opened from the reminder list as the main window opens them: the user list saved with the
// creator first, the long description following the short one, the due date from the days
// field, consecutive adds starting on the previous due date, the list reloaded on the new
// reminder, and categories unique without regard to case and kept while reminders use them.
#include "shell/remind.h"

#include <gtest/gtest.h>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/forms/testing/refusedsave.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "shell/catdet.h"
#include "shell/category.h"
#include "shell/remindpanel.h"

namespace tb::shell {
namespace {

// Opens the form through a real reminder panel on a host form, with three users and at least the
// category STATUTORY in the company. The program date is fixed so that due dates can be compared
// as text.
class RemindFormTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"2009100", "2009105", "2009110", "2009115", "2009205", "2009210",
                          "2009215", "2009220", "2009225", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    // Read before the two users below are inserted, so it is a user the company already had. That
    // user acts as the one logged on and hence as the creator.
    me_ = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    Company().Exec("insert into mnpsmain (name, realname) values ('u2', 'Bee Two')");
    Company().Exec("insert into mnpsmain (name, realname) values ('u3', 'Cee Three')");
    Company().Exec("insert into rmdcat (name) values ('STATUTORY')");
    CurrentUserRecord = me_;
    ProgramDate = EncodeDate(2024, 3, 15);
    SettingsBlock[slot::UserLogOn] = Variant(true);
    host_ = std::make_unique<TForm>("frmHost");
    panel_ = std::make_unique<TReminderPanel>(*host_, nullptr);
    panel_->RefreshReminderGrid(true);
  }
  // The panel was built on the host form, so it goes first, and both go before the company is
  // taken down.
  void TearDown() override {
    panel_.reset();
    host_.reset();
    TCompanyTest::TearDown();
  }
  // The script must be registered before EditReminder, which opens the form modally and runs it.
  // The script has finished when Remind returns, so it may capture the test's locals by reference.
  void Remind(int32_t code, const std::function<void(TfrmRemind&)>& script) {
    Ui().OnModal("frmRemind", [&](TForm& f) { script(static_cast<TfrmRemind&>(f)); });
    panel_->EditReminder(code);
  }
  std::string Day(TDateTime d) { return FormatDateTime("dd/mm/yyyy", d, DefaultFormatSettings()); }
  int32_t me_ = 0;
  std::unique_ptr<TForm> host_;
  std::unique_ptr<TReminderPanel> panel_;
};

// Follows one new reminder from the defaults through the exit handlers to the stored row. Moving
// the focus is what runs those handlers; SetText alone would leave the long description and the
// due date as they were.
TEST_F(RemindFormTest, ANewReminderIsSavedForItsCreatorAndTheListReloadsOnIt) {
  Remind(kRemindAdd, [&](TfrmRemind& f) {
    EXPECT_EQ(f.Caption(), "Adding Reminders (Count: 1)");
    EXPECT_EQ(f.cboGroup.Text(), dtaMod->tblRmdcat.FieldByName("name")->AsString())
        << "the category table's current row";
    EXPECT_EQ(f.ForUserList(), std::to_string(me_) + " ");
    Ui().Focus(f.edtDesc);
    f.edtDesc.SetText("Renew licence");
    Ui().Focus(f.spnDays2exp);
    EXPECT_EQ(f.memLongdesc.Text(), "Renew licence") << "the long description follows the short one";
    // The program date is 15/03/2024, so 10 days must give 25/03/2024 once the field is left.
    f.spnDays2exp.SetText("10");
    Ui().Focus(f.spnGrace);
    EXPECT_EQ(Day(f.datExpdate.Date()), "25/03/2024");
    Ui().Click(f.cmdOK);
    // The form stays open after the save, and the count shows that it is already on the second
    // entry.
    EXPECT_EQ(f.Caption(), "Adding Reminders (Count: 2)");
    EXPECT_EQ(Day(f.datExpdate.Date()), "25/03/2024") << "the next one starts on the previous due date";
    // The second entry is untouched, so cancelling leaves only the first one stored.
    Ui().Click(f.cmdCancel);
  });
  EXPECT_EQ(Company().Scalar("select foruserlist from remind where desc='Renew licence'"), std::to_string(me_) + " ");
  EXPECT_EQ(Company().Scalar("select longdesc from remind where desc='Renew licence'"), "Renew licence");
  // Shows that the save handed the new record back to the opener.
  EXPECT_GT(AddedReminderRecord, 0);
  EXPECT_EQ(dtaQry->Query("qryRemind").FieldByName("desc")->AsString(), "Renew licence");
}

// Saves one reminder for everybody, then takes the other users off again, and checks the stored
// list both times.
TEST_F(RemindFormTest, TickedUsersFollowTheCreatorAndAChangeShowsInTheListAtOnce) {
  Remind(kRemindAdd, [&](TfrmRemind& f) {
    f.edtDesc.SetText("Shared");
    Ui().Click(f.cmdAll);
    Ui().Click(f.cmdOK);
    Ui().Click(f.cmdCancel);
  });
  const std::string list = Company().Scalar("select foruserlist from remind where desc='Shared'");
  EXPECT_EQ(list.substr(0, std::to_string(me_).size() + 1), std::to_string(me_) + " ");
  // Each entry ends in one blank, so three blanks mean three entries: the creator and the two
  // users added in SetUp.
  EXPECT_EQ(std::count(list.begin(), list.end(), ' '), 3) << list;
  Remind(kRemindChange, [&](TfrmRemind& f) {
    // Ticks are not stored as such; this one has been rebuilt from the saved list.
    EXPECT_TRUE(f.chkIncludedusers.Checked(0));
    f.edtDesc.SetText("Shared and changed");
    Ui().Click(f.cmdNone);
    Ui().Click(f.cmdOK);
  });
  EXPECT_EQ(dtaQry->Query("qryRemind").FieldByName("desc")->AsString(), "Shared and changed");
  // With all ticks cleared the creator must still be there, since that entry does not depend on a
  // tick.
  EXPECT_EQ(Company().Scalar("select foruserlist from remind where desc='Shared and changed'"),
            std::to_string(me_) + " ");
}

// A reminder is saved first, so that the category it took from the table's current row is in use
// when the delete is tried.
TEST_F(RemindFormTest, ACategoryInUseIsKeptAndANameDifferingOnlyInCaseIsADuplicate) {
  const int categories = std::stoi(Company().Scalar("select count(*) from rmdcat"));
  Remind(kRemindAdd, [&](TfrmRemind& f) {
    f.edtDesc.SetText("Filed");
    Ui().Click(f.cmdOK);
    Ui().Click(f.cmdCancel);
  });
  Ui().OnModal("frmCategory", [&](TForm& form) {
    auto& c = static_cast<TfrmCategory&>(form);
    Ui().Click(c.cmdDelete);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SCategoryInUse});
    // Registered inside the outer script, before the click on Add opens the second form on top of
    // the first.
    Ui().OnModal("frmCatdet", [&](TForm& d) {
      auto& det = static_cast<TfrmCatdet&>(d);
      EXPECT_EQ(det.Caption(), "Adding Categories (Count: 1)");
      det.edtName.SetText("statutory");
      // The name is checked when the field is left, so the focus goes in and out again after each
      // SetText. The duplicate shows as the field's hint.
      Ui().Focus(det.edtName);
      Ui().Focus(det.cmdCancel);
      EXPECT_EQ(det.edtName.Hint(), SDuplicateName);
      det.edtName.SetText("BANKING");
      Ui().Focus(det.edtName);
      Ui().Focus(det.cmdCancel);
      Ui().Click(det.cmdOK);
      EXPECT_EQ(det.Caption(), "Adding Categories (Count: 2)");
      Ui().Click(det.cmdCancel);
    });
    Ui().Click(c.cmdAdd);
    Ui().Click(c.cmdCancel);
  });
  panel_->EditReminder(kRemindCategories);
  // Exactly one more category: BANKING was stored, and the refused "statutory" left no row.
  EXPECT_EQ(Company().Scalar("select count(*) from rmdcat"), std::to_string(categories + 1));
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='ADD'"), "BANKING");
}

// No reminder uses SPARE, so the delete gets as far as its question, and the answer Yes carries it
// out.
TEST_F(RemindFormTest, AnUnusedCategoryIsDeletedWithItsLogRow) {
  Company().Exec("insert into rmdcat (name) values ('SPARE')");
  Ui().OnModal("frmCategory", [&](TForm& form) {
    auto& c = static_cast<TfrmCategory&>(form);
    // Places the shared category table on the row to delete. Without this the click would act on
    // whichever category happened to be current.
    ASSERT_TRUE(dtaMod->tblRmdcat.Locate("name", Variant(std::string("SPARE")), {}));
    // The answer is queued before the click, because the question comes up while the click is
    // still running.
    Ui().Answer(TModalResult::Yes);
    Ui().Click(c.cmdDelete);
    Ui().Click(c.cmdCancel);
  });
  panel_->EditReminder(kRemindCategories);
  EXPECT_EQ(Company().Scalar("select count(*) from rmdcat where name='SPARE'"), "0");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Reminder Category'"), "SPARE");
}

// Two workstations on one company open the same category for change: this one types a new name;
// the other one (a real second process) runs the statement and commits; then this one saves.
// Two workstations on one company open the same reminder for change: this one types a new
// description; the other one (a real second process) runs the statement and commits; then this
// one saves.
TEST_F(RemindFormTest, AReminderChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // Each case is one statement run elsewhere between the load and the save. The first two touch
  // the opened reminder and must stop the save; the third adds an unrelated row and must not.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's
    const char* Message;  // "" for none: saved
    const char* Desc;     // as stored after the save ("" when gone)
  } cases[] = {
      {"its description", "update remind set desc='Theirs' where desc='Shared'", SRecordChangedElsewhere, "Theirs"},
      {"deleted", "delete from remind where desc='Shared'", SRecordDeletedElsewhere, ""},
      {"another reminder added", "insert into remind (desc) values ('Another')", "", "Mine"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Removes what the previous case left, so that 'Shared' names exactly one reminder.
    Company().Exec("delete from remind");
    Remind(kRemindAdd, [&](TfrmRemind& f) {
      f.edtDesc.SetText("Shared");
      Ui().Click(f.cmdOK);
      Ui().Click(f.cmdCancel);
    });
    // Taken now, because the description may be "Theirs" or "Mine" by the end and could no longer
    // find the row.
    const std::string record = Company().Scalar("select record from remind where desc='Shared'");
    ASSERT_FALSE(record.empty());
    Ui().ClearMessages();
    Remind(kRemindChange, [&](TfrmRemind& f) {
      f.edtDesc.SetText("Mine");
      // The form has loaded the row and holds an unsaved change at this point; only this order
      // produces the conflict.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Sql);
      Ui().Click(f.cmdOK);
      const std::string message = c.Message;
      // In the case without a message the save succeeds and the form closes itself, so there is
      // nothing left to cancel.
      if (!formtest::ExpectSaveRefusedWith(f, Ui().MessageTexts(), message)) return;
      if (message == SRecordChangedElsewhere) EXPECT_EQ(f.edtDesc.Text(), "Theirs") << "the reminder as stored";
      Ui().Click(f.cmdCancel);  // closes without asking
    });
    // Looks the row up by record: "Theirs" after the foreign change, nothing after the delete, and
    // "Mine" when only another reminder was added.
    EXPECT_EQ(Company().Scalar("select desc from remind where record=" + record), c.Desc);
  }
}

TEST_F(RemindFormTest, ACategoryChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  // The same conflict for the category form, with a case where nobody else interferes to show that
  // an ordinary save still goes through.
  struct TCase {
    const char* What;
    const char* Sql;      // the other workstation's; "" for none
    const char* Message;  // "" for none: saved
    const char* Name;     // as stored after the save ("" for none)
  } cases[] = {
      {"renamed", "update rmdcat set name='STATUTORY (OTHER)' where name='STATUTORY'", SRecordChangedElsewhere,
       "STATUTORY (OTHER)"},
      {"deleted", "delete from rmdcat where name='STATUTORY'", SRecordDeletedElsewhere, ""},
      {"untouched", "", "", "STATUTORY ACTS"},
  };
  TTabraTable& cats = dtaMod->tblRmdcat;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Starts each case from a single category, so the select that follows needs no condition to
    // find its record.
    Company().Exec("delete from rmdcat; insert into rmdcat (name) values ('STATUTORY')");
    const std::string record = Company().Scalar("select record from rmdcat");
    // The rows were replaced by SQL behind the table's back, so it is refreshed before the new
    // STATUTORY is looked up.
    if (!cats.Active()) cats.Open();
    cats.Refresh();
    ASSERT_TRUE(cats.Locate("name", Variant(std::string("STATUTORY")), {}));
    Ui().ClearMessages();
    // Shown without a modal loop, so the test can go on looking at the form after the click on
    // Save.
    auto f = TForm::Create<TfrmCatdet>();
    f->SetTag(kCategoryChange);
    f->Show();
    ASSERT_EQ(f->Caption(), "Changing Categories");
    f->edtName.SetText("STATUTORY ACTS");
    Ui().Focus(f->edtName);
    Ui().Focus(f->cmdCancel);
    // Runs after the new name has been typed and left but before the save; an empty statement
    // means no other workstation takes part.
    if (const std::string sql = c.Sql; !sql.empty()) RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    Ui().Click(f->cmdOK);
    const std::string message = c.Message;
    EXPECT_EQ(Ui().MessageTexts(), message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(Company().Scalar("select name from rmdcat where record=" + record), c.Name);
    // A refused save keeps the form open, while a successful one closes it.
    EXPECT_EQ(f->Visible(), !message.empty());
    if (message == SRecordChangedElsewhere) {
      EXPECT_EQ(f->edtName.Text(), "STATUTORY (OTHER)") << "the category as stored";
      // The stored name has replaced the typed one, so nothing is left that would count as a
      // change.
      EXPECT_FALSE(f->FieldsChanged());
    }
    if (f->Visible()) {
      // After a refusal the typed name may still count as a change. Clearing that first lets the
      // form close without asking, ready for the next case.
      f->SetFieldsChanged(false);
      f->Close();
    }
  }
}

}  // namespace
}  // namespace tb::shell
