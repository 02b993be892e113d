// A company made through the screens opens in the program: the running program adds a company
// in a new directory from the company list, switches to it with a log-in, and works there; the
// new directory holds its first-run rows and the code tables of the installation; a restart in
// that directory offers the list of the two companies, then shows the main window with the
// first-use chart of accounts; the company the program started in is left as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/access.h"
#include "company/maincomd.h"
#include "company/maincomp.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"
#include "shell/main.h"
#include "shell/testing/programfixture.h"

namespace tb {
namespace {

class NewCompanyTest : public shell::TProgramTest {
 protected:
  shell::TfrmMain& Main() { return Program().MainForm(); }
  void Enter(TCustomEdit& field, const std::string& text) {
    Ui().Focus(field);
    field.SelectAll();
    Ui().Type(field, text);
    Ui().Press(field, VK_TAB);
  }
  // The company list from the main window: Add an entry for `code` in `dir`, then select it and
  // log in there as the supervisor of a new company.
  void AddAndSelect(const std::string& code, const std::string& dir) {
    Ui().OnModal("frmMaincomp", [&](TForm& f) {
      auto& list = static_cast<TfrmMaincomp&>(f);
      Ui().OnModal("frmMaincompdet", [&](TForm& d) {
        auto& entry = static_cast<TfrmMaincompdet&>(d);
        Enter(entry.edtCocode, code);
        Enter(entry.edtDirname, dir);
        ASSERT_TRUE(entry.cmdOK.Enabled()) << entry.edtDirname.Hint();
        Ui().Click(entry.cmdOK);
        Ui().Click(entry.cmdCancel);  // Add stays open for the next entry
      });
      Ui().Click(list.cmdAdd);
      ASSERT_TRUE(FindSharedQuery("qryColist")->Locate("cocode", Variant(code), {}));
      AnswerLogin();  // the new company's supervisor, first log-in: a new password
      Ui().Click(list.cmdSelect);
      if (list.ModalResult() == TModalResult::None) Ui().Click(list.cmdCancel);
    });
    Program().MainForm().MenuItem("mnuCompany")->Click();
  }
};

TEST_F(NewCompanyTest, CompanyAddedThroughTheListOpensWithItsFirstRunRowsAndCodeTables) {
  Start();
  AnswerLogin();
  ShowMainWindow();
  ASSERT_TRUE(AccessGranted);
  const std::string first = DataDir();
  const std::string firstLogins = Scalar("select count(*) from userlog where action='LOGIN'");
  // The first company was backed up today: its indicator says so until the switch.
  Exec("update prefer set lastbackupdate=:dWhen", {{"dWhen", Variant::FromDate(Date() + EncodeTime(9, 5, 0, 0))}});
  Main().ShowLastBackup();
  ASSERT_EQ(Main().staBackup.Panel(0).Text, "LAST BACKUP DONE: TODAY AT 9:05AM");
  const std::string target = first.substr(0, first.rfind('/')) + "/NEWCO2026";

  AddAndSelect("NEWCO", target);
  EXPECT_TRUE(Ui().AllAnswersUsed());
  EXPECT_EQ(DataPath, target) << "the program works in the new directory";
  EXPECT_TRUE(AccessGranted);
  EXPECT_EQ(Main().staBackup.Panel(0).Text, "LAST BACKUP DONE: UNKNOWN") << "the new company was never backed up";
  EXPECT_NE(Main().lblBanner.Caption().find("UNKNOWN"), std::string::npos) << Main().lblBanner.Caption();
  EXPECT_NE(Program().MainForm().Caption().find(StringReplace(CompanyDisplayName, "&&", "&", rfReplaceAll)), std::string::npos)
      << Program().MainForm().Caption();

  SetDataDir(target);
  // The chart is there at once, without a restart or the chart's Sample, and the preferences'
  // default accounts point into it.
  EXPECT_EQ(Scalar("select count(*) from glac"), "14");
  const std::string sales = Scalar("select defsales from prefer");
  EXPECT_EQ(Scalar("select glcode from glac where record=" + std::to_string(std::stoi(sales))), "SALES");
  // First-run rows of a new company.
  EXPECT_EQ(Scalar("select arpcode from ardata"), "D1");
  EXPECT_EQ(Scalar("select realname from mnpsmain"), "Supervisor");
  EXPECT_EQ(Scalar("select count(*) from prefer"), "1");
  EXPECT_EQ(Scalar("select count(*) from batch where batchid='1'"), "9");
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "1") << "the log-in after the switch";
  // The installation's code tables, each with the program directory's rows.
  for (const company::TableDef& def : company::ShippedTables()) {
    const std::string count = "select count(*) from " + std::string(def.Name);
    EXPECT_EQ(Scalar(count), [&] {
      SetDataDir(ProgramDir());
      const std::string v = Scalar(count);
      SetDataDir(target);
      return v;
    }()) << def.Name;
  }
  EXPECT_NE(Scalar("select count(*) from taxcode"), "0");

  // The next start in the new directory: the first showing adds the chart of accounts.
  Stop();
  Start();
  // Two companies are listed now: the list is offered first, and Close keeps this directory.
  Ui().OnModal("frmMaincomp", [&](TForm& f) { Ui().Click(static_cast<TfrmMaincomp&>(f).cmdCancel); });
  AnswerLogin("secret9");
  ShowMainWindow();
  ASSERT_TRUE(AccessGranted);
  EXPECT_EQ(Scalar("select count(*) from glac"), "14");
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), "2");

  SetDataDir(first);
  EXPECT_EQ(Scalar("select count(*) from userlog where action='LOGIN'"), firstLogins)
      << "the first company is left as it was";
}

}  // namespace
}  // namespace tb
