// The data reset on a real company: the Start button's three conditions, the debtor codes
// carrying the miscellaneous codes, the tables each option empties, first-run rows written again,
// stock kept with nothing on hand, and developer mode touching nothing.
#include "company/reset.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"

namespace tb {
namespace {

class ResetTest : public TCompanyTest {
 protected:
  // DeveloperMode outlives a single test, so it is switched off here, even when an ASSERT has
  // ended the test early. Otherwise the next test could run its reset without touching a table.
  void TearDown() override {
    DeveloperMode = false;
    TCompanyTest::TearDown();
  }
};

TEST_F(ResetTest, StartNeedsTheNumberAnOptionAndABackup) {
  TfrmReset f;
  // Set before Show, so FirstShow keeps 42 instead of drawing a number.
  f.SetConfirmationNumber(42);
  f.Show();
  EXPECT_EQ(f.ConfirmationText(), "000042");
  EXPECT_EQ(f.lblNumber.PlainText(), "Type The Number 000042 To Confirm:");
  Ui().Type(f.edtNumber, "000042");
  EXPECT_FALSE(f.cmdOK.Enabled()) << "no backup yet";
  // A "testreset." file counts only for a developer.
  std::ofstream(Company().DataDir() + "/testreset.") << "";
  // Start is worked out when the number changes, not when a file appears or a setting is switched.
  // Clearing and retyping the number makes the form look at the new conditions; the same is done
  // after each change below.
  f.edtNumber.SetText("");
  Ui().Type(f.edtNumber, "000042");
  EXPECT_FALSE(f.cmdOK.Enabled());
  DeveloperMode = true;
  f.edtNumber.SetText("");
  Ui().Type(f.edtNumber, "000042");
  EXPECT_TRUE(f.cmdOK.Enabled());
  DeveloperMode = false;
  SettingsBlock[slot::ResetBackupDone] = Variant(true);
  f.edtNumber.SetText("");
  // Five of the six digits are not enough; the "2" typed next completes 000042 and enables Start.
  Ui().Type(f.edtNumber, "00004");
  EXPECT_FALSE(f.cmdOK.Enabled()) << "wrong number";
  Ui().Type(f.edtNumber, "2");
  EXPECT_TRUE(f.cmdOK.Enabled());
  for (TCheckBox* box : {&f.chkGlcode, &f.chkArcode, &f.chkApcode, &f.chkStkcode, &f.chkMisc})
    if (box->Checked() && box->Enabled()) Ui().Click(*box);
  f.edtNumber.SetText("");
  Ui().Type(f.edtNumber, "000042");
  EXPECT_FALSE(f.cmdOK.Enabled()) << "no option";
  f.Hide();
}

TEST_F(ResetTest, ClearingDebtorCodesClearsAndDisablesTheMiscellaneousCodes) {
  TfrmReset f;
  f.Show();
  // The options start ticked, so this click clears the debtor codes and the next one ticks them
  // again.
  Ui().Click(f.chkArcode);
  EXPECT_FALSE(f.chkMisc.Checked());
  EXPECT_FALSE(f.chkMisc.Enabled());
  Ui().Click(f.chkArcode);
  EXPECT_TRUE(f.chkMisc.Enabled());
  EXPECT_FALSE(f.chkMisc.Checked());
  f.Hide();
}

TEST_F(ResetTest, StockCodesStayWithNothingOnHandAndFirstRunRowsReturn) {
  // One row for each expected outcome: a stock item that must survive with its 12 on hand set to
  // 0, and a transaction and a log entry that must go.
  Company().Exec("insert into stokdat (code, name, qtyonhand) values ('ITEM1', 'An item', 12)");
  Company().Exec("insert into gltran (tranno) values ('JV0001')");
  Company().Exec("insert into userlog (module, action) values ('Test', 'T')");
  TfrmReset f;
  f.SetConfirmationNumber(7);
  f.Show();
  SettingsBlock[slot::ResetBackupDone] = Variant(true);  // as a backup from the window leaves it
  Ui().Click(f.chkStkcode);  // keep the stock items
  Ui().Type(f.edtNumber, "000007");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), SResetDone);
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
  EXPECT_EQ(Company().Scalar("select qtyonhand from stokdat where code='ITEM1'"), "0");
  EXPECT_EQ(Company().RowCount("gltran"), 0);
  EXPECT_EQ(Company().RowCount("userlog"), 0);
  // Opening every table wrote the first-run rows again: one preferences row, the supervisor.
  EXPECT_EQ(Company().RowCount("prefer"), 1);
  EXPECT_GE(Company().RowCount("mnpsmain"), 1);
  for (TCheckBox* box : {&f.chkGlgr, &f.chkArlgr, &f.chkAplgr, &f.chkStklgr, &f.chkPrefer})
    EXPECT_TRUE(box->Checked()) << box->Name();
}

// Runs the whole dialog in developer mode. The success message appears as in a real reset, yet the
// gltran row is still there, because the work step returns before its first statement.
TEST_F(ResetTest, DeveloperModeTouchesNoTable) {
  Company().Exec("insert into gltran (tranno) values ('JV0001')");
  DeveloperMode = true;
  TfrmReset f;
  f.SetConfirmationNumber(1);
  f.Show();
  SettingsBlock[slot::ResetBackupDone] = Variant(true);
  Ui().Type(f.edtNumber, "000001");
  ASSERT_TRUE(f.cmdOK.Enabled());
  Ui().Click(f.cmdOK);
  ASSERT_FALSE(Ui().MessageTexts().empty());
  EXPECT_EQ(Ui().MessageTexts().back(), SResetDone);
  EXPECT_EQ(Company().RowCount("gltran"), 1);
}

// Needs neither a company nor a window, since ResetGroups only builds texts.
TEST(ResetGroupsTest, OptionsChooseTheMasterTables) {
  const auto all = ResetGroups({});
  ASSERT_EQ(all.size(), 5u);
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with this prefix.
  EXPECT_EQ(all[0].SqlTexts[0].rfind("delete from glac; delete from gltype; delete from gltran; ", 0), 0u);
  EXPECT_EQ(all[4].SqlTexts.size(), 2u);
  // Misc is on while DebtorCodes is off, the combination in which the last group must keep to a
  // single text.
  const auto none = ResetGroups({false, false, false, false, true});
  EXPECT_EQ(none[0].SqlTexts[0].find("glac"), std::string::npos);
  EXPECT_EQ(none[1].SqlTexts[0].find("ardata"), std::string::npos);
  EXPECT_EQ(none[2].SqlTexts[0].find("apdata"), std::string::npos);
  EXPECT_EQ(none[3].SqlTexts[0].rfind("update stokdat set qtyonhand=0; ", 0), 0u);
  EXPECT_EQ(none[4].SqlTexts.size(), 1u) << "the miscellaneous codes go only with the debtor codes";
}

}  // namespace
}  // namespace tb
