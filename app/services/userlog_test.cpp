// The user log on a real company directory: which actions are written with logging off, the
// texts as given, and the cut at a log-out.
#include "app/services/userlog.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"

namespace tb {
namespace {

class UserLogTest : public TCompanyTest {
 protected:
  int Rows() { return Company().RowCount("userlog"); }
};

TEST_F(UserLogTest, WithLoggingOffOnlyLogInsAndLogOutsAreWritten) {
  SettingsBlock[slot::UserLogOn] = Variant(false);
  WriteUserLog("Delete Batch", "DELETE", "1");
  EXPECT_EQ(Rows(), 0);
  WriteUserLog("Login User", "LOGIN", "a");
  WriteUserLog("Login New User", "LOGINNEW", "b");
  WriteUserLog("Logout User", "LOGOUT", "a");
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Company().Scalar("select userrecno from userlog"), "-1");  // nobody logged in yet
  SettingsBlock[slot::UserLogOn] = Variant(true);
  WriteUserLog("Delete Batch", "DELETE", "1");
  EXPECT_EQ(Rows(), 4);
}

TEST_F(UserLogTest, TextsAreStoredAsGivenAndCutToTheirColumns) {
  SettingsBlock[slot::UserLogOn] = Variant(true);
  WriteUserLog("Delete Asset Transaction", "DELEASSTRAN", "AH CHONG'S TRADING");
  EXPECT_EQ(Company().Scalar("select action from userlog"), "DELEASSTRA");
  EXPECT_EQ(Company().Scalar("select remarks from userlog"), "AH CHONG'S TRADING");
  EXPECT_FALSE(Company().Scalar("select computername from userlog").empty());
}

TEST_F(UserLogTest, ALogOutPastTheLimitKeepsTheNewestRows) {
  Company().Exec("update prefer set loglines=2000, clearlog=10");
  // 1999 rows, then a log-out: 2000 rows, nothing removed.
  Company().Exec("insert into userlog (module, action) values ('Old', 'ADD')");
  for (int doubling = 0; doubling < 11; ++doubling) {
    Company().Exec("insert into userlog (module, action) select module, action from userlog");
  }
  Company().Exec("delete from userlog where record>1999");
  ASSERT_EQ(Rows(), 1999);
  WriteUserLog("Logout User", "LOGOUT", "a");
  EXPECT_EQ(Rows(), 2000);
  // The next log-out makes 2001: the 11 oldest go.
  WriteUserLog("Logout User", "LOGOUT", "a");
  EXPECT_EQ(Rows(), 1990);
  EXPECT_EQ(Company().Scalar("select min(record) from userlog"), "12");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where action='LOGOUT'"), "2");
}

TEST_F(UserLogTest, TheRowAndTheCutAreTheCallersTransaction) {
  Company().Exec("update prefer set loglines=20, clearlog=10");
  for (int i = 0; i < 25; ++i) Company().Exec("insert into userlog (action) values ('ADD')");
  TTabraDatabase& db = CompanyDatabase();
  db.StartTransaction();
  WriteUserLog("Logout User", "LOGOUT", "a");
  db.Rollback();
  EXPECT_EQ(Rows(), 25);  // neither the row nor the cut happened
}

}  // namespace
}  // namespace tb
