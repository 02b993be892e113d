// The statement form rendered by the Qt front end off-screen on a real company: its checks,
// options and modes, and a print to a file. Screenshots go to TB_SCREENSHOT_DIR.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/report/testing/reporttest.h"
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
    for (const char* t : {"repBspl.rtm", "repBspl2.rtm"})
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, DataPath + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    frmRepcon = repcon_.get();
    // The preferences and the report control queries stay closed, as the main window leaves
    // them: the statement's print opens what its template reads.
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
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

// A small company's year: capital, a vehicle and a sale in 2023; purchases on credit, salaries,
// two more sales and the vehicle's depreciation in 2024.
class BsplPrintTest : public BsplQtTest {
 protected:
  void SetUp() override {
    BsplQtTest::SetUp();  // with a sale of 10,000.00 on 10/03/2024
    ReportVariables[repvar::coname] = Variant(std::string("KEDAI MAJU ENTERPRISE"));
    Pair("2000", "4000", EncodeDate(2023, 6, 1), testing::Money(50000));
    Pair("2000", "5000", EncodeDate(2023, 9, 15), testing::Money(8000));
    Pair("1000", "2000", EncodeDate(2023, 10, 1), testing::Money(20000));
    Pair("6000", "3000", EncodeDate(2024, 2, 15), testing::Money(4000));
    Pair("7000", "2000", EncodeDate(2024, 3, 20), testing::Money(3000));
    Pair("2000", "5000", EncodeDate(2024, 12, 5), testing::Money(1500));
    Pair("7000", "1100", EncodeDate(2024, 12, 31), testing::Money(2000));
  }
  void TearDown() override {
    ReportVariables[repvar::coname] = Variant(std::string());
    BsplQtTest::TearDown();
  }

  // The statement of the module code for the month ended 31/12/2024 printed to a PDF file as a
  // user does it: the date typed and left, File chosen, the name typed, Print pressed and the
  // message saying where the file went closed. The PDF's lines; page 1 kept as PNG.
  std::vector<std::string> PrintThroughDialog(int32_t module, const std::string& file, bool twelveMonths = false) {
    auto f = TForm::Create<TfrmBspl>();
    f->SetTag(module);
    f->Show();
    f->datDate.SetDate(EncodeDate(2024, 12, 15));
    f->datDateExit();
    if (twelveMonths) Ui().Click(f->chk12month);
    Ui().Click(f->rdbFile);
    const std::string pdf = DataPath + "/" + file;
    f->edtFilename.SetText(pdf);
    f->edtFilenameExit();
    qttest::WhenDialog([](QDialog& dialog) { dialog.accept(); });
    Ui().Click(f->cmdOK);
    f->Close();
    EXPECT_TRUE(std::filesystem::exists(pdf)) << pdf;
    report::testing::KeepFirstPage(pdf, file.substr(0, file.find('.')));
    return report::testing::PdfLines(pdf);
  }
  // The line that holds text (its words as printed, blanks squeezed); empty when none.
  static std::string LineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines) {
      std::string squeezed;
      for (char c : line)
        if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
      if (squeezed.find(text) != std::string::npos) return squeezed;
    }
    return {};
  }
  // For each pair, the line that holds the first text reads, whole, the second.
  struct Want {
    const char* Text;
    const char* Line;
  };
  static void ExpectLines(const std::vector<std::string>& lines, std::initializer_list<Want> wants) {
    for (const Want& w : wants) EXPECT_EQ(LineWith(lines, w.Text), w.Line) << ::testing::PrintToString(lines);
  }
};

TEST_F(BsplPrintTest, ProfitAndLossPrintsItsHeadingAndTheMonthAndYearToDate) {
  const auto lines = PrintThroughDialog(code::ProfitAndLossAccountPrint, "PL.PDF");
  // December 2024, and the twelve months of 2024.
  ExpectLines(lines, {
      {"KEDAI MAJU ENTERPRISE", "KEDAI MAJU ENTERPRISE"},
      {"PROFIT AND LOSS ACCOUNT", "PROFIT AND LOSS ACCOUNT"},
      {"FOR THE MONTH ENDED", "FOR THE MONTH ENDED 31 DECEMBER 2024"},
      {"Current Month", "Current Month Year To Date"},
      {"Sales", "Sales 1,500.00 11,500.00"},
      {"Purchases", "Purchases 0.00 4,000.00"},
      {"GROSS PROFIT", "GROSS PROFIT/(LOSS) 1,500.00 7,500.00"},
      {"Salaries", "Salaries 2,000.00 5,000.00"},
      {"NET PROFIT", "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD (500.00) 2,500.00"}});
}

// A company whose expense accounts are not in use (the salaries taken out of the year): the
// profit and loss account ends with its net profit as well, the figure of the balance sheet's
// profit for the period.
TEST_F(BsplPrintTest, WithoutExpensesTheProfitAndLossStillEndsWithItsNetProfit) {
  Company().Exec("delete from gledger where glrecno in (select record from glac where glcode='7000')");
  Company().Exec("delete from gledger where credit>0 and ((trandate='2024-03-20' and glrecno in (select record "
                 "from glac where glcode='2000')) or (trandate='2024-12-31' and glrecno in (select record from "
                 "glac where glcode='1100')))");
  const auto lines = PrintThroughDialog(code::ProfitAndLossAccountPrint, "PLNOEXP.PDF");
  ExpectLines(lines, {
      {"GROSS PROFIT", "GROSS PROFIT/(LOSS) 1,500.00 7,500.00"},
      {"NET PROFIT", "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD 1,500.00 7,500.00"}});
  EXPECT_EQ(LineWith(lines, "Salaries"), "");
  // The net profit closes the statement: nothing but its double underline follows.
  size_t net = 0;
  while (net < lines.size() && LineWith({lines[net]}, "NET PROFIT").empty()) ++net;
  ASSERT_LT(net, lines.size());
  for (size_t i = net + 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].find_first_not_of(" ="), std::string::npos) << lines[i];
  const auto sheet = PrintThroughDialog(code::BalanceSheetPrint, "BSNOEXP.PDF");
  ExpectLines(sheet, {{"For The Period", "Net Profit / (Loss) For The Period 7,500.00 8,000.00"}});
}

TEST_F(BsplPrintTest, BalanceSheetPrintsItsHeadingAndThisAndLastYearEnd) {
  const auto lines = PrintThroughDialog(code::BalanceSheetPrint, "BS.PDF");
  // At 31/12/2024 and, in the second column, at 31/12/2023: the vehicle at cost less the
  // year's depreciation; retained earnings the profit of 2023, the period's profit that of 2024.
  ExpectLines(lines, {
      {"KEDAI MAJU ENTERPRISE", "KEDAI MAJU ENTERPRISE"},
      {"BALANCE SHEET", "BALANCE SHEET"},
      {"AS AT", "AS AT 31 DECEMBER 2024"},
      {"Current Year", "Cost Accum. Depn. Current Year Previous Year"},
      {"Motor Vehicles", "Motor Vehicles 20,000.00 2,000.00 18,000.00 20,000.00"},
      {"Bank", "Bank 46,500.00 38,000.00"},
      {"Creditors Control", "Creditors Control 4,000.00 0.00"},
      {"NET CURRENT ASSETS", "NET CURRENT ASSETS / (LIABILITIES) 42,500.00 38,000.00"},
      {"Share Capital", "Share Capital 50,000.00 50,000.00"},
      {"Retained Earnings", "Retained Earnings 8,000.00 0.00"},
      {"For The Period", "Net Profit / (Loss) For The Period 2,500.00 8,000.00"}});
  // Net assets and the shareholders' funds: the same two figures, twice.
  int closing = 0;
  for (const std::string& line : lines)
    if (LineWith({line}, "60,500.00 58,000.00") == "60,500.00 58,000.00") ++closing;
  EXPECT_EQ(closing, 2) << ::testing::PrintToString(lines);
}

TEST_F(BsplPrintTest, BalanceSheetOverTwelveMonthsPrintsTheOpeningBalanceAndEachMonthEnd) {
  const auto lines = PrintThroughDialog(code::BalanceSheetPrint, "BS12.PDF", true);
  // The bank at the end of 2023, then at each month's end of 2024 (amounts cumulated).
  ExpectLines(lines, {
      {"KEDAI MAJU ENTERPRISE", "KEDAI MAJU ENTERPRISE"},
      {"BALANCE SHEET", "BALANCE SHEET"},
      {"FOR 12 MONTHS", "FOR 12 MONTHS FROM 1 JANUARY 2024 TO 31 DECEMBER 2024"},
      {"O/B", "O/B Jan 2024 Feb 2024 Mar 2024 Apr 2024 May 2024 Jun 2024 Jul 2024 Aug 2024 Sep 2024 Oct 2024 "
              "Nov 2024 Dec 2024"},
      {"Bank", "Bank 38,000 38,000 38,000 45,000 45,000 45,000 45,000 45,000 45,000 45,000 45,000 45,000 46,500"},
      {"Retained Earnings", "Retained Earnings 8,000 8,000 8,000 8,000 8,000 8,000 8,000 8,000 8,000 8,000 8,000 "
                            "8,000 8,000"},
      {"Net Profit", "Net Profit / (Loss) 0 0 (4,000) 3,000 3,000 3,000 3,000 3,000 3,000 3,000 3,000 3,000 2,500"}});
}

// Esc closes the statement form wherever the keyboard is, as it closes the other report
// dialogs (the menu shows it modally, as it shows them; the keys go the same way).
TEST_F(BsplQtTest, EscClosesTheForm) {
  for (const int32_t module : {code::ProfitAndLossAccountPrint, code::BalanceSheetPrint}) {
    for (const bool onFileName : {false, true}) {
      auto f = TForm::Create<TfrmBspl>();
      f->SetTag(module);
      f->Show();
      shots_.FrontEnd().ProcessMessages();
      if (onFileName) {
        qttest::PressKey(Qt::Key_F, Qt::AltModifier);  // &File: the file name takes the keyboard
        EXPECT_EQ(qttest::KeyboardControl(shots_.FrontEnd(), *f), &f->edtFilename);
      } else {
        EXPECT_EQ(qttest::KeyboardControl(shots_.FrontEnd(), *f), &f->datDate);
      }
      qttest::PressKey(Qt::Key_Escape);
      EXPECT_FALSE(f->Visible()) << module << (onFileName ? " from the file name" : " from the month ended");
      if (f->Visible()) f->Close();
    }
  }
}

}  // namespace
}  // namespace tb::statements
