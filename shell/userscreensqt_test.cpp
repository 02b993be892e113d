// The users window, the user form, the rights editor, the module list, the reminder list, the
// reminder form and the category list
// rendered by the Qt front end off-screen on a real company. Each writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "app/data/dtamod.h"
#include "shell/category.h"
#include "shell/chdmod.h"
#include "shell/module.h"
#include "shell/remind.h"
#include "shell/remindpanel.h"
#include "shell/userdet.h"
#include "shell/users.h"

namespace tb::shell {
namespace {

// The company gets two modules types and two extra users, so that the screens have something to
// draw. The expectations touch a few values only; the rest is judged from the pictures.
class UserScreensQtTest : public TCompanyTest {
 protected:
  TCompanyOptions Options() const override {
    TCompanyOptions o;
    // SetUp puts the first three codes under DEBTORS and the other four under SECURITY, which
    // gives the rights editor two module types to show.
    o.CatalogueModules = {"2007005", "2007100", "2007300", "6000000", "6000005", "6000007", "9999900"};
    return o;
  }
  void SetUp() override {
    TCompanyTest::SetUp();
    Company().Exec("update mdaccess set modtype='DEBTORS' where module like '2007%'");
    Company().Exec("update mdaccess set modtype='SECURITY' where module like '6000%' or module='9999900'");
    Company().Exec("update mdaccess set moddesc='Sales invoices' where module='2007005'");
    Company().Exec("update mdaccess set moddesc='Credit notes' where module='2007100'");
    Company().Exec("update mdaccess set moddesc='Debit notes' where module='2007300'");
    // Each right is a module code between its own pair of underscores, so neighbouring rights meet
    // in a double one. The clerk holds 2007005 and 2007300 but not 2007100, a mixture of granted
    // and withheld.
    Company().Exec("insert into mnpsmain (name, password, realname, modules) values "
                   "('clerk', 'x', 'Counter Clerk', '_2007005__2007300_')");
    // The empty modules text is the no-rights case whose row style the users list test checks.
    Company().Exec("insert into mnpsmain (name, password, realname, modules) values "
                   "('temp', 'x', 'Temporary Staff', '')");
    // Stands in for a login: the user with the lowest record number becomes the current one, and
    // ReminderList addresses its reminders to that number.
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    shots_.Start();
  }
  void TearDown() override {
    TCompanyTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(UserScreensQtTest, UsersListUserFormAndRightsEditor) {
  auto users = TForm::Create<TfrmUsers>();
  users->Show();
  // The grid is asked by row position but the style by record number, hence the step through
  // Row(2).Record.
  EXPECT_EQ(users->RowStyle(users->grdUsers.Row(2).Record), "YellowOnBlack") << "temp has no rights";
  shots_.Shot(*users, "users_list");

  auto add = TForm::Create<TfrmUserdet>();
  add->SetTag(kUserAddCode);
  add->Show();
  // The stored name is in lower case, so typing CLERK also shows that the duplicate check ignores
  // case. The check is run by hand because no focus leaves the field here.
  add->edtName.SetText("CLERK");
  add->MarkField(add->edtName, add->CheckName());
  EXPECT_EQ(add->edtName.Hint(), SUserNameTaken);
  shots_.Shot(*add, "userdet_add");
  add->Close();

  // The change form is handed a tag but no user, so the shared query is put on the clerk before
  // the form is made.
  FindSharedQuery("qryMnpsmain")->Locate("name", Variant(std::string("clerk")), {});
  auto change = TForm::Create<TfrmUserdet>();
  change->SetTag(kUserChangeCode);
  change->Show();
  shots_.Shot(*change, "userdet_change");
  change->Close();

  auto rights = TForm::Create<TfrmModule>();
  rights->Show();
  rights->mnuExpandClick();
  shots_.Shot(*rights, "module_rights");
  rights->Close();
  users->Close();
}

TEST_F(UserScreensQtTest, ModuleList) {
  auto f = TForm::Create<TfrmChgmod>();
  f->Show();
  // Ticked after Show, so the picture has both boxes set whatever state the showing left them in.
  f->chkDL.SetChecked(true);
  f->chkQT.SetChecked(true);
  shots_.Shot(*f, "chdmod");
  f->Close();
}

TEST_F(UserScreensQtTest, ReminderList) {
  // The user list is written as the record number followed by a space, so user 1 is stored as "1
  // ".
  const std::string me = std::to_string(CurrentUserRecord) + " ";
  // Days counts from today, so the rows keep their meaning on whatever day the test runs. With the
  // grace of 7 given below they cover due soon, today, yesterday, further off than the grace, and
  // long past but retained.
  const struct {
    const char* Desc;
    int Days;
    bool Archived;
  } rows[] = {{"Renew business licence", 3, false}, {"Pay SST", 0, false},
              {"Insurance premium", -1, false},     {"Annual return", 10, false},
              {"Old lease", -40, true}};
  Company().Exec("insert into rmdcat (name) values ('STATUTORY')");
  for (const auto& r : rows) {
    const std::string due = FormatDateTime("yyyy-mm-dd", Date() + r.Days, DefaultFormatSettings());
    Company().Exec(std::string("insert into remind (grprecno, desc, expdate, grace, retain, amt, userrecno, "
                               "foruserlist) values (1, '") + r.Desc + "', '" + due + "', 7, " +
                   (r.Archived ? "True" : "False") + ", 1250.5, " + std::to_string(CurrentUserRecord) +
                   ", '" + me + "')");
  }
  TForm host("frmHost");
  host.SetCaption("Reminders");
  host.SetClientSize(900, 240);
  TReminderPanel panel(host, nullptr);
  // Refreshed with true, the grid must hold all five rows, the retained one included.
  panel.RefreshReminderGrid(true);
  EXPECT_EQ(panel.grdGrid.RowCount(), 5);
  host.Show();
  shots_.Shot(host, "reminder_list");
  host.Close();

  // Both tables are opened before the form is made and handed back with false after it closes;
  // First puts the reminder table on a row to change.
  OpenTableList({"rmdcat", "remind"}, 1, true);
  dtaMod->tblRemind.First();
  auto change = TForm::Create<TfrmRemind>();
  change->SetTag(kRemindChange);
  change->Show();
  EXPECT_EQ(change->Caption(), "Changing Reminders");
  shots_.Shot(*change, "remind_change");
  change->Close();
  OpenTableList({"rmdcat", "remind"}, 1, false);

  auto categories = TForm::Create<TfrmCategory>();
  categories->Show();
  shots_.Shot(*categories, "category_list");
  categories->Close();
}

}  // namespace
}  // namespace tb::shell
