// The reminder list of the main window on a real company through the scripted front end: the
// rows one user sees (whole entries of the user list, and "all"), their colours by due date,
// the refusals for another user's reminder, the row the grid lands on after a delete, the
// delete and its log row together, and the widths each user keeps in "rmdcfg.ini".
#include "shell/remindpanel.h"

#include <gtest/gtest.h>

#include "app/data/dtaqry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/form.h"
#include "shell/remindrules.h"

namespace tb::shell {
namespace {

// Runs the panel as user_, a user made for the test, while other_, the lowest record of the user
// table, serves as the owner of reminders that user_ may not touch. The panel gets no side bar, so
// each reload also takes the null path.
class ReminderPanelTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    o.CatalogueModules = {"2009100", "2009205", "2009210", "2009215", "2009220", "2009225", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    Company().Exec("insert into mnpsmain (name, realname, modules) values ('u2', 'User Two', "
                   "'_2009205__2009210__2009215__2009220__2009225_')");
    user_ = std::stoi(Company().Scalar("select record from mnpsmain where name='u2'"));
    other_ = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    // The user must be set before the first reload, which passes this record to the query.
    // SelectedRecord is shared state too and starts at 0 so that no earlier choice moves the
    // focus.
    CurrentUserRecord = user_;
    SettingsBlock[slot::UserLogOn] = Variant(true);
    SettingsBlock[slot::SelectedRecord] = Variant(0);
    host_ = std::make_unique<TForm>("frmHost");
    panel_ = std::make_unique<TReminderPanel>(*host_, nullptr);
  }
  void TearDown() override {
    // The panel goes before the host its grid was created on, and both go before the company,
    // because the panel's destructor still works on the grid's data source.
    panel_.reset();
    host_.reset();
    TCompanyTest::TearDown();
  }
  // A reminder due `days` from today, owned by `owner`, shown to the users of `list`.
  int32_t AddReminder(const std::string& desc, int days, int grace, const std::string& list,
                      int32_t owner, bool archived = false) {
    // Counted from today, since the days left, and with them the colours, depend on the day the
    // test runs.
    const std::string due = FormatDateTime("yyyy-mm-dd", Date() + days, DefaultFormatSettings());
    Company().Exec("insert into remind (desc, expdate, grace, retain, userrecno, foruserlist) values ('" +
                   desc + "', '" + due + "', " + std::to_string(grace) + ", " +
                   (archived ? "True" : "False") + ", " + std::to_string(owner) + ", '" + list + "')");
    // The new record is found by its description, so descriptions must be unique within a test.
    return std::stoi(Company().Scalar("select record from remind where desc='" + desc + "'"));
  }
  TTabraQuery& Reminders() { return dtaQry->Query("qryRemind"); }
  // Walks the rows in grid order; Row(r).Record turns a row position into the record number that
  // RecordValue expects.
  std::vector<std::string> Shown() {
    std::vector<std::string> descs;
    for (int r = 0; r < panel_->grdGrid.RowCount(); ++r)
      descs.push_back(panel_->grdGrid.RecordValue(panel_->grdGrid.Row(r).Record, "desc"));
    return descs;
  }
  // Reads the query's current record, the same one that EditReminder acts on.
  std::string Focused() { return Reminders().FieldByName("desc")->AsString(); }
  std::string Mine(const std::string& extra = "") { return std::to_string(user_) + " " + extra; }

  int32_t user_ = 0, other_ = 0;
  std::unique_ptr<TForm> host_;
  std::unique_ptr<TReminderPanel> panel_;
};

TEST_F(ReminderPanelTest, AUserSeesWholeEntriesOfTheUserListAndAllButNotALongerNumber) {
  AddReminder("three and me", 5, 7, "3 " + std::to_string(user_) + " ", other_);
  AddReminder("everybody", 6, 7, "all", other_);
  // For user 2 this list would be "12 ": it contains "2 " but not as a whole entry, so the row
  // must stay hidden.
  AddReminder("longer number", 7, 7, "1" + std::to_string(user_) + " ", other_);
  panel_->RefreshReminderGrid(true);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"three and me", "everybody"}));
}

TEST_F(ReminderPanelTest, RowsAreColouredByDaysLeftAgainstTheirGraceDays) {
  // 3 lies within 1 to 7 and gives yellow, while the 10 further down exceeds the 7 grace days and
  // gives white.
  AddReminder("in 3 grace 7", 3, 7, Mine(), user_);
  AddReminder("today", 0, 7, Mine(), user_);
  AddReminder("yesterday", -1, 7, Mine(), user_);
  AddReminder("in 10 grace 7", 10, 7, Mine(), user_);
  // Five days overdue, so it would be red if the archived test did not come first.
  AddReminder("archived", -5, 7, Mine(), user_, true);
  panel_->RefreshReminderGrid(true);
  std::map<std::string, std::string> styles;
  for (int r = 0; r < panel_->grdGrid.RowCount(); ++r)
    styles[panel_->grdGrid.RecordValue(panel_->grdGrid.Row(r).Record, "desc")] =
        panel_->RowStyle(panel_->grdGrid.Row(r).Record);
  EXPECT_EQ(styles["in 3 grace 7"], "YellowOnBlack2");
  EXPECT_EQ(styles["today"], "LimeOnBlack");
  EXPECT_EQ(styles["yesterday"], "RedOnBlack");
  EXPECT_EQ(styles["in 10 grace 7"], "WhiteOnBlack");
  EXPECT_EQ(styles["archived"], "AquaOnBlack2");
  EXPECT_EQ(Shown().back(), "archived") << "archived reminders come last";
}

TEST_F(ReminderPanelTest, AnotherUsersReminderCanBeNeitherChangedNorDeleted) {
  // The list "all" makes the row visible to user_, so the refusals come from the owner checks and
  // not from an empty grid.
  AddReminder("not mine", 3, 7, "all", other_);
  panel_->RefreshReminderGrid(true);
  panel_->EditReminder(kRemindChange);
  panel_->EditReminder(kRemindDelete);
  // Exactly these two texts: the delete is refused before its confirmation question is asked.
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SChangeOthersReminder, SDeleteOthersReminder}));
  EXPECT_EQ(Company().Scalar("select count(*) from remind"), "1");
}

TEST_F(ReminderPanelTest, DeletingTheMiddleRowLandsOnTheNextAndTheLastOnTheFirst) {
  AddReminder("first", 1, 7, Mine(), user_);
  AddReminder("middle", 2, 7, Mine(), user_);
  AddReminder("next", 3, 7, Mine(), user_);
  AddReminder("last", 4, 7, Mine(), user_);
  panel_->RefreshReminderGrid(true);
  // Moving the query moves the focus, as a click on the row would.
  ASSERT_TRUE(Reminders().Locate("desc", Variant(std::string("middle")), {}));
  // The answer is queued first because EditReminder asks its question and waits for the reply
  // before it returns.
  Ui().Answer(TModalResult::Yes);
  panel_->EditReminder(kRemindDelete);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "next", "last"}));
  EXPECT_EQ(Focused(), "next");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Reminder'"), "middle");

  // Now the third of three rows: 2 + 1 < 3 fails, no following record is stored, and the reload
  // ends on the first row.
  ASSERT_TRUE(Reminders().Locate("desc", Variant(std::string("last")), {}));
  Ui().Answer(TModalResult::Yes);
  panel_->EditReminder(kRemindDelete);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "next"}));
  EXPECT_EQ(Focused(), "first");
}

TEST_F(ReminderPanelTest, AnsweringNoDeletesNothingAndStillReloads) {
  AddReminder("kept", 1, 7, Mine(), user_);
  panel_->RefreshReminderGrid(true);
  // Inserted after the reload and without the panel, so it can appear in the grid only if the
  // refused delete reloads the list.
  AddReminder("added elsewhere", 2, 7, Mine(), user_);
  Ui().Answer(TModalResult::No);
  panel_->EditReminder(kRemindDelete);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"kept", "added elsewhere"}));
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Delete Reminder'"), "0");
}

TEST_F(ReminderPanelTest, ColumnWidthsAreSavedPerUserAndRestoredAtTheNextLogin) {
  panel_->grdGrid.Column(1).Width = 333;
  panel_->SaveRestoreGridLayout("save");
  const std::string path = Company().DataDir() + "/rmdcfg.ini";
  TReminderWidths widths{};
  // Reads the file directly, which checks the save apart from the restore. Index 1 is the
  // description both in the grid and in the widths.
  LoadReminderWidths(path, user_, widths);
  EXPECT_EQ(widths[1], 333);
  // A different width in between, so that 333 can come only from the file.
  panel_->grdGrid.Column(1).Width = 50;
  panel_->SaveRestoreGridLayout("restore");
  EXPECT_EQ(panel_->grdGrid.Column(1).Width, 333);
  CurrentUserRecord = other_;  // no section: the design widths stay
  // If the sections were mixed up, the restore would bring back the 333 of user_ instead of
  // leaving 300.
  panel_->grdGrid.Column(1).Width = 300;
  panel_->SaveRestoreGridLayout("restore");
  EXPECT_EQ(panel_->grdGrid.Column(1).Width, 300);
}

}  // namespace
}  // namespace tb::shell
