// The financial statement printed through the report dialog on a real company: the PDF and the
// workbook show the headings and amounts, the run leaves no rows behind and touches no other
// run's rows, a date outside the fiscal months and an empty statement are told.
#include "statements/finstmtprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "platform/report/testing/xlsxread.h"
#include "reports/ledgerrep.h"
#include "reports/repcon.h"
#include "reports/reports.h"
#include "statements/finstmtgen.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

using testing::Money;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Sets up a company whose fiscal year starts in January 2024, with two postings, and registers the
// real producer, so that each test drives the whole path from the dialog to the output file.
class FinancialStatementPrint : public testing::TStatementWorldTest {
 protected:
  void SetUp() override {
    TStatementWorldTest::SetUp();
    Company().Exec("update prefer set coname='TALLO TRADING SDN BHD', fiscalmonth1=1, currentyear=2024");
    // The module is created only when no dtaQry3 exists yet; own3_ then owns it, and stays null
    // otherwise.
    own3_.reset(dtaQry3 ? nullptr : new TdtaQry3());
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    // The templates are copied into the company's data folder, replacing any left there.
    for (const char* t : {SFinstmtTemplate, SFinstmtWideTemplate})
      std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/" + t, DataPath + "/" + t,
                                 std::filesystem::copy_options::overwrite_existing);
    // These shared queries may have been opened before the update of prefer above, so they are
    // reopened to read the new values.
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) {
        q->Close();
        q->Open();
      }
    RegisterFinancialStatementReports();
    // Both postings fall before the default statement date of 31 March 2024, so a year-to-date
    // total of the two accounts is 10,000 + 2,500 = 12,500.
    Pair("2000", "4000", D(2024, 1, 5), Money(10000));
    Pair("2100", "5000", D(2024, 3, 10), Money(2500));
  }
  void TearDown() override {
    // An empty producer replaces the registered one, so that later tests in the same process do
    // not run it.
    RegisterReportProducer(code::FinancialStatementPrint, {});
    for (const char* name : {"qryPrefer", "qryRepctrl", "qryGlformat", "qryFinstmt"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Close();
    preview::UnregisterPreviewer();
    // repcon_ was given dtaQry3, so it goes before own3_, which may own that module.
    repcon_.reset();
    own3_.reset();
    TStatementWorldTest::TearDown();
  }
  // Stores the format and makes it the current row of the format browse.
  void UseFormat(const std::string& text) {
    // The producer reads the browse's current row, so the browse is reopened to see the insert and
    // moved to its last row. Tests that store a second format count on the new one being last.
    auto q = NewQuery();
    SetQuerySql(*q, "insert into glformat (formname, formcontent) values ('BS', :c)", {{"c", Variant(text)}});
    q->ExecSQL();
    TTabraQuery& browse = *FindSharedQuery("qryGlformat");
    browse.Close();
    browse.Open();
    browse.Last();
  }
  // The tag is set before FormShow so that the dialog knows its report when it is shown; the date
  // and file name follow, so that they replace whatever FormShow put there.
  std::unique_ptr<TfrmReports> Dialog(const std::string& file, TDateTime date = D(2024, 3, 31)) {
    auto d = std::make_unique<TfrmReports>();
    d->SetTag(code::FinancialStatementPrint);
    d->FormShow();
    d->datEnding.SetDate(date);
    d->rdbFile.SetChecked(true);
    d->edtFilename.SetText(Company().DataDir() + "/" + file);
    return d;
  }

  std::unique_ptr<TdtaQry3> own3_;
  std::unique_ptr<TfrmRepcon> repcon_;
};

// Column 1 is the current month and column 2 the year, as the headings .1 and .2 say. Both account
// lines add into T1, which the total line prints.
const char* const kFormat =
    "1:CCM 2:CYM\r\n.RHBalance Sheet\r\n.RHAs At \\DAY \\MONTHWC \\YEAR\r\n.1Month\r\n.2Year\r\n@contents\r\n"
    "@headerCURRENT ASSETS\r\n2000 @desc >*T1\r\n2100 @desc >*T1\r\nv\r\n*T1 \"Total Current Assets\"\r\nv2";

TEST_F(FinancialStatementPrint, ThePdfAndTheWorkbookShowHeadingsAndAmounts) {
  UseFormat(kFormat);
  auto d = Dialog("FINSTMT.PDF");
  d->cmdOKClick();
  const std::string pdf = Company().DataDir() + "/FINSTMT.PDF";
  ASSERT_TRUE(std::filesystem::exists(pdf)) << ::testing::PrintToString(Ui().MessageTexts());
  std::string text;
  for (const std::string& l : report::testing::PdfLines(pdf)) text += l + "\n";
  // "Bank" and "Debtors Control" stand nowhere in the format's text, so finding them shows that
  // @desc was filled in. 12,500.00 is the sum of the two accounts, and "31 MARCH 2024" comes from
  // the backslash codes in the heading.
  for (const char* s : {"Balance Sheet", "As At 31 MARCH 2024", "CURRENT ASSETS", "Bank", "Debtors Control",
                        "10,000.00", "2,500.00", "12,500.00", "Total Current Assets", "Month", "Year"})
    EXPECT_NE(text.find(s), std::string::npos) << s << "\n" << text;
  report::testing::KeepFirstPage(pdf, "finstmt_statement");
  EXPECT_EQ(testing::IntOf("select count(*) from finstmt"), 0);  // the run's rows went with it
  // The format's last column heading is .2, hence int1 is 2; the repctrl row stays after the run,
  // unlike the rows of finstmt.
  EXPECT_EQ(testing::IntOf("select int1 from repctrl where reportname='printformat'"), 2);

  // The second run starts from an empty finstmt, since the first one deleted its rows.
  auto x = Dialog("FINSTMT.XLS");
  x->cmdOKClick();
  // A workbook under the name typed; the reader goes by the extension.
  std::filesystem::copy_file(Company().DataDir() + "/FINSTMT.XLS", Company().DataDir() + "/FINSTMT.XLSX",
                             std::filesystem::copy_options::overwrite_existing);
  std::string cells;
  for (const auto& c : report::testing::ReadXlsxCells(Company().DataDir() + "/FINSTMT.XLSX", true)) cells += c.Value + "|";
  // The workbook is searched for the bare number 12500, where the PDF shows 12,500.00.
  for (const char* s : {"Bank", "Total Current Assets", "12500"})
    EXPECT_NE(cells.find(s), std::string::npos) << s << "\n" << cells;
}

TEST_F(FinancialStatementPrint, AnotherRunsRowsAreLeftAlone) {
  UseFormat(kFormat);
  // Rows of the same format from another workstation's run still printing.
  Company().Exec("insert into finstmt (glformrecno, linedesc) values (1, 'OTHER RUN')");
  // The foreign row was written first, so its record lies below the range of this run's rows,
  // which both the query and the deletion go by.
  auto d = Dialog("FINSTMT.PDF");
  d->cmdOKClick();
  std::string text;
  for (const std::string& l : report::testing::PdfLines(Company().DataDir() + "/FINSTMT.PDF")) text += l + "\n";
  EXPECT_EQ(text.find("OTHER RUN"), std::string::npos);
  // The count of 1 proves that the clean-up went by record range and did not empty the table for
  // the format.
  EXPECT_EQ(testing::IntOf("select count(*) from finstmt where linedesc='OTHER RUN'"), 1);
}

TEST_F(FinancialStatementPrint, ADateOutsideTheFiscalMonthsAndAnEmptyStatementAreTold) {
  UseFormat(kFormat);
  // Fiscal month 1 of 2024 plus 24 months ends on 31 December 2025, so 31 January 2026 is the
  // first month end outside.
  auto d = Dialog("FINSTMT.PDF", D(2026, 1, 31));
  d->cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts().back(), std::string(SStatementDateOutsidePrefix) + "01/01/2024 to 31/12/2025");
  EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/FINSTMT.PDF"));
  // This format has a column line but no content lines, so the default date passes and the refusal
  // comes from the row count instead.
  UseFormat("1:CYM\r\n@contents");
  auto e = Dialog("FINSTMT.PDF");
  e->cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts().back(), SNoDataInCriteria);
  EXPECT_EQ(testing::IntOf("select count(*) from finstmt"), 0);
}

TEST_F(FinancialStatementPrint, NoFormatInTheFormatListIsTold) {
  // The format list closed, then open without a format: both say there is nothing to print.
  for (const bool open : {false, true}) {
    TTabraQuery& browse = *FindSharedQuery("qryGlformat");
    browse.Close();
    if (open) browse.Open();
    // Messages are cleared in each round, so that the second cannot pass on the first one's
    // message.
    Ui().ClearMessages();
    auto d = Dialog("FINSTMT.PDF");
    d->cmdOKClick();
    ASSERT_FALSE(Ui().MessageTexts().empty()) << "open: " << open;
    EXPECT_EQ(Ui().MessageTexts().back(), SNoDataInCriteria);
    EXPECT_FALSE(std::filesystem::exists(Company().DataDir() + "/FINSTMT.PDF"));
  }
}

}  // namespace
}  // namespace tb::statements
