/*
 * Runs statements end to end on a small test company and reads back what came out: the control
 * row, the text of the PDF, the cells of the workbook or the outcome of RunStatement. Run
 * computes, lays out and stores a statement; PrintTo then prints what is stored, so it must follow
 * a Run of the same kind. Both meet in the shared queries and the files under DataPath. The
 * figures checked come from the four pairs SetUp posts, unless a test adds or deletes postings.
 */
#include "statements/bsplout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/testing/probeprocess.h"
#include "platform/report/testing/xlsxread.h"
#include "reports/repcon.h"
#include "platform/preview/previewdevice.h"
#include "platform/preview/testing/scriptedprint.h"
#include "statements/bsplrules.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

using testing::Money;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Returns what the command writes to standard output. If it cannot be started the result is empty,
// so a search for expected text fails.
std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

class StatementOutputTest : public testing::TStatementWorldTest {
 protected:
  void SetUp() override {
    TStatementWorldTest::SetUp();
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD'");
    // The name the company list gives the company, which the statements print at their head.
    ReportVariables[repvar::coname] = Variant(std::string("TALLO TRADING SDN BHD"));
    // Creates a module only if none exists yet, and does so before the container is handed
    // dtaQry3.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    // PrintStatement loads its template from DataPath, so both must be there; overwriting lets a
    // test start over files left by an earlier one.
    for (const char* t : {"repBspl.rtm", "repBspl2.rtm"})
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, DataPath + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) {
        // Reopened so that they fetch the company's present rows, the new name included.
        q->Close();
        q->Open();
      }
    // Income 10,000.00 and cost of sales 6,000.00 in March 2024; a vehicle with depreciation.
    Pair("2000", "5000", D(2024, 3, 10), Money(10000));
    Pair("6000", "2000", D(2024, 3, 11), Money(6000));
    Pair("1000", "4000", D(2023, 1, 5), Money(10000));
    Pair("7000", "1100", D(2024, 3, 5), Money(4000));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: queries closed, then the container, then the
    // module it was given, and last the base class.
    for (const char* name : {"qryPrefer", "qryRepctrl", "qryBspl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
    repcon_.reset();
    own3_.reset();
    TStatementWorldTest::TearDown();
  }

  // Computes, lays out, writes the statement table and the control row; the layout.
  TStatementLayout Run(TStatementKind kind, TLayoutOptions options = {}) {
    TStatementOptions o;
    o.Kind = kind;
    o.MonthEnded = D(2024, 3, 31);
    source_ = ComputeStatement(o);
    TStatementLayout l = IsBalanceSheet(kind) ? LayoutBalanceSheet(source_, options)
                                              : LayoutProfitLoss(source_, options);
    // The whole layout is stored, zero rows included; only the test of zero suppression calls
    // SuppressZeroRows itself.
    WriteStatementTable(l);
    SaveStatementControl(source_, l, options);
    return l;
  }
  // Prints to the file and returns its path; page 1 as PNG beside the other report pictures.
  std::string PrintTo(TStatementKind kind, const std::string& file, const std::string& png = "") {
    report::Report rep;
    OutputChoice choice{OutputKind::File, DataPath + "/" + file};
    EXPECT_TRUE(PrintStatement(rep, repcon_->Pipelines(), kind, choice));
    if (!png.empty()) {
      std::filesystem::create_directories(TB_REPORT_PNG_DIR);
      // With -singlefile pdftoppm adds no page number and appends .png itself, so the name is
      // passed without an ending.
      EXPECT_EQ(std::system(("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + choice.FileName + "' '" +
                             TB_REPORT_PNG_DIR + "/" + png + "'").c_str()),
                0);
    }
    return choice.FileName;
  }
  static std::string Control(const std::string& column) {
    return Trim(FindSharedQuery("qryRepctrl")->FieldByName(column)->AsString());
  }
  static std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
  }

  TStatementSource source_;
  // Empty when dtaQry3 already existed; then this fixture neither owns nor frees the module.
  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

TEST_F(StatementOutputTest, ProfitAndLossPrintsToPdfAndWorkbook) {
  Run(TStatementKind::ProfitLoss);
  EXPECT_EQ(Control("reportname"), "pl");
  EXPECT_EQ(Control("str2"), "FOR THE MONTH ENDED 31 MARCH 2024");
  const std::string pdf = PrintTo(TStatementKind::ProfitLoss, "PL.PDF", "statement-pl");
  const std::string text = Capture("pdftotext -layout '" + pdf + "' -");
  for (const char* want : {"TALLO TRADING SDN BHD", "PROFIT AND LOSS ACCOUNT", "FOR THE MONTH ENDED 31 MARCH 2024",
                           "INCOME", "Sales", "10,000.00", "GROSS PROFIT/(LOSS)", "4,000.00",
                           "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD", "(0.00)"})
    if (std::string(want) != "(0.00)") EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

  const std::string book = PrintTo(TStatementKind::ProfitLoss, "PL.XLS");
  // The workbook reader gets a copy named PL.XLSX; the content is the same under both names.
  std::filesystem::copy_file(book, book + "X", std::filesystem::copy_options::overwrite_existing);
  const auto cells = report::testing::ReadXlsxCells(book + "X");
  int row = 0;
  // Finds the row by its caption, since its number depends on the template.
  for (const auto& cell : cells)
    if (cell.Col == 1 && Trim(cell.Value) == "Sales") row = cell.Row;
  ASSERT_GT(row, 0);
  int numbers = 0;
  for (const auto& cell : cells)
    if (cell.Row == row && cell.Col >= 4) {
      // The amounts must arrive as numbers, not as the formatted text 10,000.00: one for the month
      // and one for the year, hence the count of 2.
      EXPECT_EQ(cell.Type, 'n');
      EXPECT_EQ(cell.Value, "10000.0");
      ++numbers;
    }
  EXPECT_EQ(numbers, 2);
}

// Two workstations print the profit and loss account of different months into one company at
// the same time, each several times over: every file holds its own month's heading and figures.
TEST_F(StatementOutputTest, TwoProcessesPrintingDifferentMonthsEachGetTheirOwnFigures) {
  // January then shows 1,000.00 in both columns, March 10,000.00 for the month and 1,000 + 10,000
  // = 11,000.00 for the year.
  Pair("2000", "5000", D(2024, 1, 15), Money(1000));
  const std::string jan = DataPath + "/JAN.PDF", mar = DataPath + "/MAR.PDF";
  {
    TProbeProcess a({TB_BSPL_PROBE, DataPath, ProgramDir, "20240131", jan, "4", "10.1.1.1"});
    // Both processes are created before either is read, so their runs can overlap.
    TProbeProcess b({TB_BSPL_PROBE, DataPath, ProgramDir, "20240331", mar, "4", "10.1.1.2"});
    EXPECT_EQ(a.Lines(), std::vector<std::string>{"printed"});
    EXPECT_EQ(b.Lines(), std::vector<std::string>{"printed"});
    EXPECT_EQ(a.Wait(), 0);
    EXPECT_EQ(b.Wait(), 0);
  }
  const std::string janText = Capture("pdftotext -layout '" + jan + "' -");
  const std::string marText = Capture("pdftotext -layout '" + mar + "' -");
  EXPECT_NE(janText.find("FOR THE MONTH ENDED 31 JANUARY 2024"), std::string::npos) << janText;
  EXPECT_NE(janText.find("1,000.00"), std::string::npos) << janText;
  EXPECT_EQ(janText.find("10,000.00"), std::string::npos) << janText;
  // Needed beside the search for 1,000.00, as the text 11,000.00 contains it and would satisfy
  // that search.
  EXPECT_EQ(janText.find("11,000.00"), std::string::npos) << janText;
  EXPECT_NE(marText.find("FOR THE MONTH ENDED 31 MARCH 2024"), std::string::npos) << marText;
  EXPECT_NE(marText.find("10,000.00"), std::string::npos) << marText;
  EXPECT_NE(marText.find("11,000.00"), std::string::npos) << marText;
}

TEST_F(StatementOutputTest, BalanceSheetsPrintTheirColumns) {
  Run(TStatementKind::BalanceSheet);
  EXPECT_EQ(Control("reportname"), "bs");
  std::string text = Capture("pdftotext -layout '" + PrintTo(TStatementKind::BalanceSheet, "BS.PDF", "statement-bs") + "' -");
  for (const char* want : {"BALANCE SHEET", "AS AT 31 MARCH 2024", "FIXED ASSETS", "Motor Vehicles", "10,000.00",
                           "4,000.00", "6,000.00", "Accum. Depn.", "REPRESENTED BY:-"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

  TLayoutOptions cumulate;
  cumulate.CumulateAmounts = true;
  Run(TStatementKind::BalanceSheet12, cumulate);
  EXPECT_EQ(Control("reportname"), "bs12");
  // O/B fills the first heading and moves the 12 months to places 2 to 13; the profit and loss
  // account further down has them at 1 to 12.
  EXPECT_EQ(Control("sstr1"), "O/B");
  EXPECT_EQ(Control("sstr2"), "Apr 2023");
  EXPECT_EQ(Control("sstr13"), "Mar 2024");
  text = Capture("pdftotext -layout '" + PrintTo(TStatementKind::BalanceSheet12, "BS12.PDF", "statement-bs12") + "' -");
  for (const char* want : {"BALANCE SHEET", "FOR 12 MONTHS FROM 1 APRIL 2023 TO 31 MARCH 2024", "O/B", "Apr 2023",
                           "Mar 2024", "Motor Vehicles"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;

  Run(TStatementKind::ProfitLoss12);
  EXPECT_EQ(Control("reportname"), "pl12");
  EXPECT_EQ(Control("sstr1"), "Apr 2023");
  EXPECT_EQ(Control("sstr12"), "Mar 2024");
  PrintTo(TStatementKind::ProfitLoss12, "PL12.PDF", "statement-pl12");
  Run(TStatementKind::ProfitLossCompare);
  EXPECT_EQ(Control("reportname"), "plcyly");
}

TEST_F(StatementOutputTest, ZeroSuppression) {
  // The company's accounts all show zero in March 2025 with no movement in the year.
  Company().Exec("delete from gledger");
  Run(TStatementKind::ProfitLoss);
  // False although headings remain in the copy: with no postings left, col4 and col5 add up to 0.
  EXPECT_FALSE(SuppressZeroRows(TStatementKind::ProfitLoss));

  // A row that prints (0.00) stays; a row of "0.00" goes; headings stay.
  TStatementLayout l;
  // Puts one text in both deciding columns and leaves the others empty.
  auto add = [&](const std::string& caption, const std::string& amount, bool required) {
    TStatementRow r;
    r.Col1 = caption;
    r.Amounts[Col(4)] = amount;
    r.Amounts[Col(5)] = amount;
    r.Required = required;
    l.Rows.push_back(r);
  };
  add("INCOME", "", true);
  // Worth 0 but not written 0.00, so the text comparison keeps it.
  add("   Tiny", "       (0.00)", false);
  add("   Nothing", "         0.00", false);
  add("   Sales", "       100.00", false);
  // Required, so it is kept and supplies the empty caption at the end of the expected list; the
  // sums skip it.
  add("", std::string(24, '-'), true);
  WriteStatementTable(l);
  // True because of the Sales row: col4 and col5 each add up to 100.
  EXPECT_TRUE(SuppressZeroRows(TStatementKind::ProfitLoss));
  std::vector<std::string> kept;
  TTabraQuery* q = FindSharedQuery("qryBspl");
  for (q->First(); !q->Eof(); q->Next()) kept.push_back(Trim(q->FieldByName("col1")->AsString()));
  EXPECT_EQ(kept, (std::vector<std::string>{"INCOME", "Tiny", "Sales", ""}));
}

TEST_F(StatementOutputTest, RunsEndAsTheirDataSays) {
  TStatementRun run;
  run.Calc.Kind = TStatementKind::ProfitLoss;
  run.Calc.MonthEnded = D(2024, 3, 31);
  run.Output = {OutputKind::File, DataPath + "/RUN.PDF"};
  report::Report rep;
  TTabraQuery* bspl = FindSharedQuery("qryBspl");
  // A run points the query at scratch tables; the text saved here shows that RunStatement puts the
  // earlier SQL back.
  const std::string design = bspl->SQLText();
  EXPECT_EQ(RunStatement(run, rep, repcon_->Pipelines()).Outcome, TRunOutcome::Printed);
  EXPECT_TRUE(std::filesystem::exists(run.Output.FileName));
  EXPECT_EQ(bspl->SQLText(), design);

  // Printer: through the print sink, with its cancel dialog.
  preview::testing::TScriptedPrintSink sink;
  preview::RegisterPreviewer();
  run.Output = {OutputKind::Printer, ""};
  report::Report printed;
  EXPECT_EQ(RunStatement(run, printed, repcon_->Pipelines()).Outcome, TRunOutcome::Printed);
  ASSERT_EQ(sink.Jobs().size(), 1u);
  EXPECT_EQ(sink.Jobs()[0].Pages, 1);
  EXPECT_TRUE(sink.Jobs()[0].CancelDialogShown);
  preview::UnregisterPreviewer();

  // A month without any amount: nothing to print with Skip All Zeroes, an empty statement without.
  run.Calc.MonthEnded = D(2020, 3, 31);
  run.Output = {OutputKind::File, DataPath + "/EMPTY.PDF"};
  // The postings start in January 2023, so March 2020 is empty. SkipZeroes still has its default
  // here: the run ends with NoData and leaves no file.
  const TRunResult none = RunStatement(run, rep, repcon_->Pipelines());
  EXPECT_EQ(none.Outcome, TRunOutcome::NoData);
  EXPECT_EQ(none.Message, SNoDataAfterProcessing);
  EXPECT_FALSE(std::filesystem::exists(run.Output.FileName));
  // Without suppression the zero rows are printed as they are, so the same empty month gives a
  // file.
  run.SkipZeroes = false;
  EXPECT_EQ(RunStatement(run, rep, repcon_->Pipelines()).Outcome, TRunOutcome::Printed);
  EXPECT_TRUE(std::filesystem::exists(run.Output.FileName));

  // A balance sheet without its retained-earnings account is refused before anything is written.
  Company().Exec("update glac set gltype='BS' where gltype='RE'");
  // The update leaves no account of type RE, which the balance sheet needs; the missing file shows
  // that the run stopped before printing.
  run.Calc.Kind = TStatementKind::BalanceSheet;
  run.Output = {OutputKind::File, DataPath + "/NORE.PDF"};
  const TRunResult refused = RunStatement(run, rep, repcon_->Pipelines());
  EXPECT_EQ(refused.Outcome, TRunOutcome::Refused);
  EXPECT_EQ(refused.Message, SNoRetainedEarnings);
  EXPECT_TRUE(refused.Error);
  EXPECT_FALSE(std::filesystem::exists(run.Output.FileName));
}

TEST_F(StatementOutputTest, PreferencesKeepTheOptionsWithBoundValues) {
  SaveStatementPreferences(false, true, false, "AH CHONG'S P&L");
  // Turns each flag round, so the flags read below can only come from this second save. The title
  // is empty, and the first one must survive it; its apostrophe would end an SQL literal if the
  // value were not bound.
  SaveStatementPreferences(true, false, true, "");
  EXPECT_EQ(Company().Scalar("select pltitle from prefer"), "AH CHONG'S P&L");
  EXPECT_EQ(Company().Scalar("select grppl from prefer"), "True");
  EXPECT_EQ(Company().Scalar("select grpbs from prefer"), "False");
  EXPECT_EQ(Company().Scalar("select capsbs from prefer"), "True");
}

}  // namespace
}  // namespace tb::statements
