// The year-end closing form rendered by the Qt front end off-screen on a real company: Start waits
// for the backup, "Data Validated", a valid date and "YES"; a closing that keeps the data moves
// the year on and reports success to the opener; a refused or failed run changes nothing and
// says why; the cheque-log mode reports what it removed. Writes closegl.png and
// closegl_chequelog.png.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/services/errorlist.h"
#include "company/backup.h"
#include "app/helpers/modulecodes.h"
#include "maintenance/closegl.h"
#include "maintenance/closeglrules.h"
#include "maintenance/testing/closeworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/qt/testing/answer.h"
#include "platform/rtl/cleanup.h"

namespace tb::maintenance {
namespace {

using namespace testing_maintenance;

class CloseglQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    w = MakeClosingCompany();
    SettingsBlock[slot::DialogResult] = Variant(0);
    shots_.Start();
  }
  void TearDown() override {
    shots_.Stop();
    TCompanyTest::TearDown();
  }
  // The form with everything Start needs but "YES".
  std::unique_ptr<TfrmClosegl> Ready(int32_t tag = 0) {
    auto f = TForm::Create<TfrmClosegl>();
    if (tag != 0) f->SetTag(tag);
    f->Show();
    SettingsBlock[slot::BackupDone] = Variant(true);
    f->chkValidated.SetChecked(true);
    return f;
  }
  TCloseWorld w;
  qttest::TScreenshots shots_;
};

TEST_F(CloseglQtTest, StartWaitsForEveryConditionAndAClosingMovesTheYearOn) {
  AddRandomSources(w, 3, 4);
  auto f = TForm::Create<TfrmClosegl>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Perform Year-End Closing");
  EXPECT_EQ(f->datClosedate.Date(), ClosingDay());
  EXPECT_TRUE(f->chkKeepdata.Checked());
  f->edtYes.SetText("YES");
  EXPECT_FALSE(f->cmdOK.Enabled()) << "no backup yet";
  SettingsBlock[slot::BackupDone] = Variant(true);
  f->UpdateStart();
  EXPECT_FALSE(f->cmdOK.Enabled()) << "not validated";
  f->chkValidated.SetChecked(true);
  f->UpdateStart();
  EXPECT_TRUE(f->cmdOK.Enabled());
  f->datClosedate.SetDate(EncodeDate(2025, 4, 1));
  EXPECT_FALSE(f->CheckAllFields());
  EXPECT_TRUE(f->IsMarked(f->datClosedate));
  EXPECT_FALSE(f->cmdOK.Enabled());
  EXPECT_EQ(f->DateCheck(), SClosingDateHint);
  f->datClosedate.SetDate(ClosingDay());
  EXPECT_TRUE(f->CheckAllFields());
  EXPECT_TRUE(f->cmdOK.Enabled());
  shots_.Shot(*f, "closegl");
  f->cmdOKClick();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 1);
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2026);
}

TEST_F(CloseglQtTest, ARefusedOrFailedClosingChangesNothingAndSaysWhy) {
  AddAccount("201-000", "RE");
  {
    auto f = Ready();
    f->edtYes.SetText("YES");
    auto told = qttest::AnswerNext("OK");
    f->cmdOKClick();
    EXPECT_EQ(*told, STwoRetainedEarnings);
    EXPECT_TRUE(f->Visible());
    f->Hide();
  }
  Exec("delete from glac where glcode='201-000'");
  {
    auto f = Ready();
    f->chkKeepdata.SetChecked(false);
    f->edtYes.SetText("YES");
    // Another workstation has the company open: a closing needs it to itself.
    THeldRow held(Company().DataDir(), "prefer", IntOf("select record from prefer"));
    auto told = qttest::AnswerNext("OK");
    f->cmdOKClick();
    EXPECT_EQ(*told, SCompanyInUse);
    EXPECT_TRUE(f->Visible());
    f->Hide();
  }
  {
    // The engine fails at the last step, the stock bring-forward: nothing of the closing stays.
    Exec("drop table stokadj2");
    auto f = Ready();
    f->chkKeepdata.SetChecked(false);
    f->edtYes.SetText("YES");
    auto told = qttest::AnswerNext("OK");
    f->cmdOKClick();
    EXPECT_EQ(told->rfind(SClosingNotCompleted, 0), 0u) << *told;
    EXPECT_FALSE(f->Visible());
  }
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 0);
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2025);
  EXPECT_GT(IntOf("select count(*) from stokmove"), 0);
}

// The company's folder full: the closing refuses with the cause, and the error list names the
// work whose entry it is.
TEST_F(CloseglQtTest, AClosingOnAFullCompanyDiskIsListedUnderTheClosingsName) {
  const TTestTempDir listDir;
  SetErrorListFile(listDir / "ERROR.LST");
  auto restored = ScopeExit([] {
    SetOSDirectoryFaults("", {});
    SetErrorListFile("ERROR.LST");
  });
  auto f = Ready();
  f->chkKeepdata.SetChecked(false);
  f->edtYes.SetText("YES");
  auto told = qttest::AnswerNext("OK");
  SetOSDirectoryFaults(Company().DataDir(), {.Full = true});
  f->cmdOKClick();
  SetOSDirectoryFaults("", {});
  EXPECT_EQ(told->rfind(std::string(SClosingNotCompleted) + "\r\nError writing to the table or backup file '", 0), 0u)
      << *told;
  std::ifstream in(listDir / "ERROR.LST", std::ios::binary);
  const std::string list{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(list.find(std::string("\r\nWhere: ") + SCloseglCaption + "\r\n"), std::string::npos) << list;
  EXPECT_NE(list.find("Engine error: 9218\r\n"), std::string::npos) << list;
  EXPECT_EQ(IntOf("select currentyear from prefer"), 2025) << "nothing of the closing stays";
}

TEST_F(CloseglQtTest, TheBringForwardModeHidesTheClosingOptions) {
  auto f = Ready(code::BringForwardStockLedger);
  EXPECT_EQ(f->Caption(), "Bring Forward Stock Ledger");
  EXPECT_FALSE(f->chkKeepdata.Visible());
  EXPECT_FALSE(f->chkValidated.Visible());
  EXPECT_TRUE(f->chkRemstkcode.Visible());
  EXPECT_EQ(f->chkRemglcode.Caption(), "Remove &Unused Stock Codes:");
  f->chkValidated.SetChecked(false);
  f->edtYes.SetText("YES");
  EXPECT_TRUE(f->cmdOK.Enabled()) << "no validation asked";
  f->cmdOKClick();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 1);
  EXPECT_EQ(IntOf("select count(*) from stokmove where ref='*B/F*' and qty=100"), 2) << "the opening stock of each item";
}

TEST_F(CloseglQtTest, TheChequeLogModeReportsWhatItRemoved) {
  Exec("insert into cwlog (tranno, payee, chqdate) values ('PV-1', 'X', :d)",
       {{"d", Variant::FromDate(EncodeDate(2020, 1, 1))}});
  auto f = Ready(code::RemoveChequeWritingHistoryLog);
  EXPECT_EQ(f->Caption(), "Remove Cheque Writing History Log");
  EXPECT_FALSE(f->chkKeepdata.Visible());
  EXPECT_FALSE(f->chkRemglcode.Visible());
  EXPECT_EQ(f->datClosedate.Date(), ProgramDate);
  f->edtYes.SetText("YES");
  EXPECT_TRUE(f->cmdOK.Enabled());
  shots_.Shot(*f, "closegl_chequelog");
  auto told = qttest::AnswerNext("OK");
  f->cmdOKClick();
  EXPECT_EQ(*told, "1 record removed successfully");
  EXPECT_EQ(IntOf("select count(*) from cwlog"), 0);
  EXPECT_EQ(SettingsBlock[slot::DialogResult].AsInteger(), 1);
}

}  // namespace
}  // namespace tb::maintenance
