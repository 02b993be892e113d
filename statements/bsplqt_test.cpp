// The statement form rendered by the Qt front end off-screen on a real company: its checks,
// options and modes, and a print to a file. Screenshots go to TB_SCREENSHOT_DIR.
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/repcon.h"
#include "reports/repout.h"
#include "statements/bspl.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

class BsplQtTest : public testing::TStatementWorldTest {
 protected:
  void SetUp() override {
    TStatementWorldTest::SetUp();
    CurrentUserRecord = std::stoi(Company().Scalar("select min(record) from mnpsmain"));
    SettingsBlock[slot::UserLogOn] = Variant(true);
    Company().Exec("update prefer set fiscalmonth1=1, currentyear=2024, coname='TALLO TRADING SDN BHD'");
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repBspl.rtm", DataPath + "/repBspl.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    frmRepcon = repcon_.get();
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Open();
    Pair("2000", "5000", EncodeDate(2024, 3, 10), testing::Money(10000));
    shots_.Start();
  }
  void TearDown() override {
    for (const char* name : {"qryPrefer", "qryRepctrl", "qryBspl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
    frmRepcon = nullptr;
    repcon_.reset();
    own3_.reset();
    TStatementWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(BsplQtTest, ProfitAndLossFormChecksAndPrints) {
  auto f = TForm::Create<TfrmBspl>();
  f->SetTag(code::ProfitAndLossAccountPrint);
  f->Show();
  EXPECT_EQ(f->Caption(), "Print Profit and Loss Account");
  f->datDate.SetDate(EncodeDate(2024, 3, 15));
  f->datDateExit();
  EXPECT_EQ(f->datDate.Date(), EncodeDate(2024, 3, 31));
  EXPECT_EQ(f->lblYtdfromdate.Caption(), "01/04/2023");
  EXPECT_TRUE(f->cmdOK.Enabled());
  shots_.Shot(*f, "bspl_pl");

  f->datDate.SetDate(EncodeDate(2026, 1, 31));
  f->datDateExit();
  EXPECT_EQ(f->datDate.Hint(), "Date cannot be later than 31/12/2025");
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->datDate.SetDate(EncodeDate(2024, 3, 31));
  f->datDateExit();
  EXPECT_TRUE(f->cmdOK.Enabled());

  f->chk12month.SetChecked(true);
  f->chk12monthClick();
  EXPECT_EQ(f->grpOutput.Caption(), "Output Options (REPBSPL2.RTM)");
  f->chkCyly.SetChecked(true);
  f->chkCylyClick();
  EXPECT_FALSE(f->chk12month.Checked());
  EXPECT_EQ(f->grpOutput.Caption(), "Output Options (REPBSPL.RTM)");
  f->chkCyly.SetChecked(false);
  f->chkCylyClick();

  f->rdbFile.SetChecked(true);
  f->rdbScreenClick();
  f->edtFilename.SetText("\"report\"");
  f->edtFilenameExit();
  EXPECT_EQ(f->edtFilename.Text(), "REPORT.PDF");
  f->edtFilename.SetText(DataPath + "/pl.xls");
  f->edtFilenameExit();
  EXPECT_NE(f->edtFilename.Text().find(".XLS"), std::string::npos);
  // The upper-cased name of a file leaves the test's lower-case directory: the file is set as is.
  const std::string pdf = DataPath + "/FORMRUN.PDF";
  f->edtFilename.SetText(pdf);
  // The user is told where the report went; the test closes the message as a user does.
  std::string told;
  qttest::WhenDialog([&](QDialog& dialog) {
    if (auto* text = dialog.findChild<QLabel*>(QStringLiteral("text"))) told = text->text().toStdString();
    dialog.accept();
  });
  f->cmdOKClick();
  EXPECT_EQ(told, SReportFileWritten + pdf);
  EXPECT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(f->staBar.SimpleText(), "Ready");
  EXPECT_NE(Company().Scalar("select remarks from userlog where action='PRINT'").find("Month Ended: 31/03/2024, FILE: "),
            std::string::npos);
  f->edtPltitle.SetText("my title");
  f->edtPltitleExit();
  f->Close();
  EXPECT_EQ(Company().Scalar("select pltitle from prefer"), "MY TITLE");
}

TEST_F(BsplQtTest, BalanceSheetFormIsShorter) {
  auto p = TForm::Create<TfrmBspl>();
  p->SetTag(code::ProfitAndLossAccountPrint);
  p->Show();
  const int plHeight = p->ClientHeight();
  p->Close();
  auto f = TForm::Create<TfrmBspl>();
  f->SetTag(code::BalanceSheetPrint);
  f->Show();
  EXPECT_EQ(f->Caption(), "Print Balance Sheet");
  EXPECT_FALSE(f->edtPltitle.Visible());
  EXPECT_FALSE(f->chkCyly.Visible());
  EXPECT_LT(f->ClientHeight(), plHeight);
  shots_.Shot(*f, "bspl_bs");
  f->Close();
}

// Shift with the company's format key goes to the report-format lock (the key is consumed; the
// lock's own dialog is tested with the report dialogs); with the lock open the form shows For&mat.
TEST_F(BsplQtTest, TheCompanysFormatKeyShowsFormatOnceTheLockIsOpen) {
  Company().Exec("update prefer set key4rep=12");
  ReportDesignUnlocked = false;
  auto f = TForm::Create<TfrmBspl>();
  f->SetTag(code::ProfitAndLossAccountPrint);
  f->Show();
  EXPECT_FALSE(f->cmdFormat.Visible());
  ReportDesignUnlocked = true;  // opened meanwhile (the lock is program-wide)
  uint16_t key = VK_F1 + 10;    // F11: not this company's key
  f->FormKeyDown(key, ssShift);
  EXPECT_EQ(key, VK_F1 + 10);
  EXPECT_FALSE(f->cmdFormat.Visible());
  key = VK_F12;
  f->FormKeyDown(key, ssShift);
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(f->cmdFormat.Visible());
  EXPECT_EQ(f->cmdFormat.Caption(), "For&mat");
  shots_.Shot(*f, "bspl_format");
  f->Close();
  ReportDesignUnlocked = false;
}

}  // namespace
}  // namespace tb::statements
