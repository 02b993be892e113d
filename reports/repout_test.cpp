/*
 * Checks the output stage from the typed name to the printed marks. The first two tests need no
 * company; the others run on a company fixture, whose data folder holds real files, whose database
 * takes the updates and whose user interface records messages and gives prepared answers.
 */
#include "reports/repout.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/data/testing/companyfixture.h"
#include "app/services/userlog.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/strutils.h"

namespace tb {
namespace {

// Each typed name is normalised and the result fed to FileDevice and SetReportOutput, which must
// agree on the device. The two blank rows stop at the error, so their device column is not
// compared.
TEST(OutputFileName, TypedNamesBecomeTheFileAndDevice) {
  struct Case {
    const char* typed;
    const char* name;
    const char* error;
    report::DeviceKind device;
  } cases[] = {
      {"ledger", "LEDGER.PDF", "", report::DeviceKind::PDFFile},
      {"", "REPORT.PDF", "", report::DeviceKind::PDFFile},
      {"\"my ledger\"", "MY LEDGER.PDF", "", report::DeviceKind::PDFFile},
      {"trial.xlsx", "TRIAL.XLSX", "", report::DeviceKind::ExcelFile},
      {"format.xls", "FORMAT.XLS", "", report::DeviceKind::ExcelFile},
      {"/tmp/Reports/ledger", "/tmp/Reports/LEDGER.PDF", "", report::DeviceKind::PDFFile},
      {"/tmp/old.pdf/ledger", "/tmp/old.pdf/LEDGER.PDF", "", report::DeviceKind::PDFFile},
      {"/tmp/old.pdf/trial.xls", "/tmp/old.pdf/TRIAL.XLS", "", report::DeviceKind::ExcelFile},
      {"   ", "   ", SBlankFileName, report::DeviceKind::ExcelFile},
      {"\"\"", "", SBlankFileName, report::DeviceKind::ExcelFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const OutputFile f = NormaliseOutputFile(c.typed, "REPORT.PDF");
    EXPECT_EQ(f.Name, c.name);
    EXPECT_EQ(f.Error, c.error);
    if (f.Error.empty()) {
      EXPECT_EQ(FileDevice(f.Name), c.device);
      report::Report rep;
      SetReportOutput(rep, {OutputKind::File, f.Name});
      EXPECT_EQ(rep.Device(), c.device);
      EXPECT_FALSE(rep.ShowPrintDialog);
      EXPECT_FALSE(rep.ShowCancelDialog);
    }
  }
}

TEST(PrintRemarks, EmptyRangesAndDatesAreLoggedWithTheirDefaults) {
  PrintSelection s;
  s.Range = std::make_pair(std::string(), std::string());
  s.Date1 = EncodeDate(2024, 1, 1);
  s.Date2 = EncodeDate(2024, 1, 31);
  EXPECT_EQ(PrintRemarks(s, {OutputKind::File, "ledger.pdf"}),
            "Range: !! To zz, Dates: 01/01/2024 To 31/01/2024, FILE: LEDGER.PDF");
  // With nothing selected the remark starts with the separator.
  EXPECT_EQ(PrintRemarks({}, {OutputKind::File, "/home/u/out/ledger.pdf"}), ", FILE: /home/u/out/LEDGER.PDF")
      << "the folder as it is";
  // Only the second date is set, to show that either one alone gives the single "Date:" form, and
  // only the range's end is left to its default.
  PrintSelection one;
  one.Date2 = EncodeDate(2024, 6, 30);
  one.StkRange = std::make_pair(std::string("A"), std::string());
  EXPECT_EQ(PrintRemarks(one, {OutputKind::Printer, ""}), "Stk Range: A To zz, Date: 30/06/2024, PRINTER");
  EXPECT_EQ(PrintRemarks({}, {OutputKind::Screen, ""}), ", SCR");
}

class ReportOutputTest : public TCompanyTest {};

TEST_F(ReportOutputTest, AnExistingFileAsksWithNoTheDefaultAndNoStops) {
  const std::string file = Company().DataDir() + "/LEDGER.PDF";
  std::ofstream(file) << "old";
  // The answer has to be in place before the call that asks the question.
  Ui().Answer(TModalResult::No);
  EXPECT_FALSE(ConfirmOverwrite({OutputKind::File, file}));
  ASSERT_EQ(Ui().Messages().size(), 1u);
  EXPECT_EQ(Ui().LastMessage().Text, "File name " + file + " exists. Do you wish to overwrite?");
  EXPECT_EQ(Ui().LastMessage().Caption, "Confirm");
  EXPECT_EQ(Ui().LastMessage().Default, TModalResult::No);
  Ui().Answer(TModalResult::Yes);
  EXPECT_TRUE(ConfirmOverwrite({OutputKind::File, file}));
  // Clearing first lets the last check prove that a file not yet there and a printer run both pass
  // without a question.
  Ui().ClearMessages();
  EXPECT_TRUE(ConfirmOverwrite({OutputKind::File, file + ".new"}));
  EXPECT_TRUE(ConfirmOverwrite({OutputKind::Printer, file}));
  EXPECT_TRUE(Ui().Messages().empty());
}

TEST_F(ReportOutputTest, AMissingTemplateIsReportedWithItsFullName) {
  report::Report rep;
  EXPECT_FALSE(LoadDialogTemplate(rep, "repNone.rtm", Company().DataDir()));
  ASSERT_EQ(Ui().Messages().size(), 1u);
  const std::string text = Ui().LastMessage().Text;
  // rfind from position 0 matches only at the start, so this is a "begins with" test.
  EXPECT_EQ(text.rfind("Report file ", 0), 0u) << text;
  // Upper-casing the text keeps the check independent of how the path's letters are written in the
  // message.
  EXPECT_NE(UpperCase(text).find("REPNONE.RTM NOT FOUND"), std::string::npos) << text;
  // The file is stored as "repinv.rtm" and asked for as "repInv.rtm", so the load succeeds only if
  // letter case is ignored.
  std::ofstream(Company().DataDir() + "/repinv.rtm") << "#tallobremo-report 1\n";
  Ui().ClearMessages();
  EXPECT_TRUE(LoadDialogTemplate(rep, "repInv.rtm", Company().DataDir()));
  EXPECT_TRUE(Ui().Messages().empty());
}

TEST_F(ReportOutputTest, PrintingDocumentsMarksOnlyTheRange) {
  Company().Exec("insert into sales (invno, printed, invprinted) values ('INV001', False, False)");
  Company().Exec("insert into sales (invno, printed, invprinted) values ('INV002', False, False)");
  Company().Exec("insert into sales (invno, printed, invprinted) values ('INV003', False, False)");
  EXPECT_TRUE(IsDocumentCode(1000945));
  EXPECT_FALSE(IsDocumentCode(1000975));
  // The empty end becomes "zz", so INV002 and INV003 are marked and INV001, below the start, is
  // not: hence the count of 2.
  MarkDocumentsPrinted(1000945, "INV002", "", false, false);
  EXPECT_EQ(Company().Scalar("select count(*) from sales where printed and invprinted"), "2");
  EXPECT_EQ(Company().Scalar("select count(*) from sales where invno='INV001' and printed"), "0");
  // A name with a quote is data, never SQL.
  MarkDocumentsPrinted(1000945, "X' or 1=1 --", "X' or 1=1 --", false, false);
  // INV001 is still unmarked at this point. Had the quoted text become part of the statement, its
  // "1=1" would have matched that row as well and the count would be 3.
  EXPECT_EQ(Company().Scalar("select count(*) from sales where printed"), "2");
}

}  // namespace
}  // namespace tb
