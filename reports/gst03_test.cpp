// The GST-03 return: the mapping of tax codes to the return's lines, the upload line and file
// byte for byte, the shares of the industry codes, the period rule, and the dialog's run on a
// real company (its refusals, the file it writes and the printed return's first page).
#include "reports/gst03.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "platform/db/field.h"
#include "platform/preview/previewdevice.h"
#include "platform/report/testing/reporttest.h"
#include "reports/repcon.h"
#include "reports/reports.h"
#include "reports/testing/gstworld.h"

namespace tb::testing_gst {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Binary mode keeps the line ends as they are on disk, which the byte for byte comparisons need. A
// file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison and not as an exception.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Gst03Mapping, EachCodeFeedsItsReturnLines) {
  struct Case {
    const char* Code;
    std::vector<int> ValueLines, GstLines;
  };
  // Rows with two empty lists pin the codes that must feed no line at all, the empty code among
  // them. AJS and AJP carry GST without a value, so their value list is empty.
  const std::vector<Case> cases = {
      {"SR", {1}, {2}},        {"SR-0", {1}, {2}},      {"DS", {1}, {2}},       {"SR-MS", {1}, {2}},
      {"AJS", {}, {2}},        {"TX", {3}, {4}},        {"TX-0", {3}, {4}},     {"IM", {3}, {4}},
      {"TX-IES", {3}, {4}},    {"TX-ES", {3}, {4}},     {"TX-RE", {3}, {4}},    {"TX-FRS", {3}, {4}},
      {"TX-CG", {3, 13}, {4}}, {"IM-CG", {3, 13}, {4}}, {"AJP", {}, {4}},       {"ZRL", {7}, {}},
      {"ZRE", {8}, {}},        {"ZDA", {8}, {}},        {"IES", {9}, {}},       {"ES", {9}, {}},
      {"RS", {10}, {}},        {"IS", {11}, {}},        {"OS", {12}, {}},       {"GS", {12}, {}},
      {"OS-TXM", {12}, {}},    {"NTX", {12}, {}},       {"SR-JWS", {12}, {}},   {"bdrlf", {14}, {14}},
      {"bdrcv", {15}, {15}},   {"ZP", {}, {}},          {"TX-N43", {}, {}},     {"cga", {}, {}},
      {"E", {}, {}},           {"", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    // One feed may carry both flags, so its line can land in both lists.
    std::vector<int> value, gst;
    for (const TGst03Feed& f : Gst03FeedsOf(c.Code)) {
      if (f.Value) value.push_back(f.Line);
      if (f.Gst) gst.push_back(f.Line);
    }
    EXPECT_EQ(value, c.ValueLines);
    EXPECT_EQ(gst, c.GstLines);
  }
  // bdrlf counts value plus GST.
  TGst03Lines lines{};
  TGst03Columns v{}, g{};
  v[12] = Money(100);
  g[12] = Money(6);
  AddToGst03Lines(lines, "bdrlf", v, g);
  EXPECT_EQ(lines[13][12], Money(106));
}

TEST(Gst03Mapping, LinesFiveAndSixAreNeverBothSet) {
  // The fixed seed makes each run draw the same figures, so a failure can be repeated.
  std::mt19937 rng(845);
  for (int run = 0; run < 200; ++run) {
    TGst03Lines lines{};
    for (size_t c = 0; c < 13; ++c) {
      lines[1][c] = Currency::FromRaw(int64_t(rng() % 2000) * 100);
      lines[3][c] = Currency::FromRaw(int64_t(rng() % 2000) * 100);
    }
    SettleGst03Lines(lines);
    for (size_t c = 0; c < 13; ++c) {
      EXPECT_FALSE(lines[4][c] != Currency{} && lines[5][c] != Currency{});
      EXPECT_EQ(lines[4][c] - lines[5][c], lines[1][c] - lines[3][c]);
    }
  }
}

TGst03Lines VectorLines() {
  TGst03Lines lines{};
  lines[0][12] = Money(10000);
  lines[1][12] = Money(600);
  lines[2][12] = Money(5000);
  lines[3][12] = Money(300);
  return lines;
}

// Pads the list to five entries with code 00000 and puts "others" sixth, the shape the upload line
// is tested with. A list longer than five is not cut.
std::vector<TIndustryTax> Industries(std::vector<TIndustryTax> listed, Currency others = {}) {
  while (listed.size() < 5) listed.push_back({"00000", Currency{}});
  listed.push_back({"others", others});
  return listed;
}

TEST(Gst03Upload, TheVectorByteForByte) {
  // The expected text is four amounts, the flag as 0 or 1, nine more amounts, five pairs of code
  // and amount, and last the amount of the others without a code. The padding code 00000 comes out
  // as an empty field.
  const std::string line = Gst03UploadLine(VectorLines(), false, Industries({{"46201", Money(600)}}));
  EXPECT_EQ(line,
            "10000.00|600.00|5000.00|300.00|0|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|46201|600.00||"
            "0.00||0.00||0.00||0.00|0.00");
  // The name carries the ending date as two digits each of year, month and day: 31 May 2018 gives
  // 180531.
  EXPECT_EQ(Gst03UploadFileName(D(2018, 5, 31)), "TP180531.TXT");
  const std::string dir = ::testing::TempDir() + "/gst03upload";
  std::filesystem::create_directories(dir);
  // The temporary stream is closed at the end of this statement, so the old text is on disk before
  // the new file is written over it.
  std::ofstream(dir + "/TP180531.TXT") << "an older, longer file of the same name\r\n";
  WriteGst03UploadFile(dir, "TP180531.TXT", line);
  EXPECT_EQ(ReadFile(dir + "/TP180531.TXT"), line);  // no line end
  // One entry in the directory means that no temporary file was left beside the upload file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
  // A directory that cannot take the file: an error, and no partial file.
  EXPECT_THROW(WriteGst03UploadFile(dir + "/missing", "TP180531.TXT", line), std::runtime_error);
  // Shares are percentages of the first argument: 600 out of 600 is 100.
  const auto shares = Gst03Shares(Money(600), {Money(600), {}, {}, {}, {}});
  EXPECT_EQ(shares, (std::array<Currency, 6>{Money(100), {}, {}, {}, {}, {}}));
}

TEST(Gst03Upload, EmptyCodesNegativeOthersAndLargeAmounts) {
  TGst03Lines lines = VectorLines();
  lines[1][12] = Money(500);
  // A code with no output tax is written empty; others may be negative.
  const std::string line = Gst03UploadLine(lines, true, Industries({{"46201", Money(600)}, {"47111", Money(0)}}));
  // The others amount is worked out from the return and not taken from the list: Industries passes
  // zero, yet 500 of output tax less the 600 listed is written as -100.00. The flag passed as true
  // becomes the 1 after the fourth amount.
  EXPECT_EQ(line,
            "10000.00|500.00|5000.00|300.00|1|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|46201|600.00||"
            "0.00||0.00||0.00||0.00|-100.00");
  // Two decimals whatever the size: no cents lost from ten thousand million on.
  EXPECT_EQ(Gst03Amount(Currency::FromRaw(123456789012345LL * 100 + 0)), "1234567890123.45");
  EXPECT_EQ(Gst03Amount(Money(10000000000.01)), "10000000000.01");
  EXPECT_EQ(Gst03Amount(Money(-0.5)), "-0.50");
  EXPECT_EQ(Gst03Amount(Currency{}), "0.00");
  // With a total of zero or less there is nothing to take a percentage of, so all six shares have
  // to be zero.
  EXPECT_EQ(Gst03Shares(Money(0), {Money(1), {}, {}, {}, {}}), (std::array<Currency, 6>{}));
  EXPECT_EQ(Gst03Shares(Money(-5), {}), (std::array<Currency, 6>{}));
  // 100 out of 300 rounds to 33.33 twice, and the sixth share takes what is left of 100, which is
  // 33.34. The six shares therefore add up to exactly 100.
  const auto split = Gst03Shares(Money(300), {Money(100), Money(100), {}, {}, {}});
  EXPECT_EQ(split[0], Money(33.33));
  EXPECT_EQ(split[5], Money(33.34));
}

TEST(Gst03Period, DatesMoveToWholeMonthsAndMustSpanThePeriod) {
  struct Case {
    TDateTime Start, End;
    int Months;
    std::string Message;
  };
  // Months are counted with both ends included: March to April is two months and fails a period of
  // three, while November to January is three and passes across the year end.
  const std::vector<Case> cases = {
      {D(2018, 5, 15), D(2018, 5, 20), 1, ""},
      {D(2018, 3, 15), D(2018, 5, 20), 1, "Starting and ending dates are not in the same month and year"},
      {D(2018, 3, 15), D(2018, 4, 20), 3, "Starting and ending dates are not 3 months apart"},
      {D(2017, 11, 2), D(2018, 1, 2), 3, ""},
  };
  for (const Case& c : cases) {
    // The function moves the dates it is given, so it works on copies. The dates are expected to
    // move even when a message comes back.
    TDateTime start = c.Start, end = c.End;
    EXPECT_EQ(Gst03PeriodMessage(start, end, c.Months), c.Message);
    EXPECT_EQ(start, FirstOfMonth(c.Start));
    EXPECT_EQ(end, EndOfMonth(c.End));
  }
}

// The dialog's run on a real company.
class Gst03Run : public TGstWorld {
 protected:
  // The base set-up goes first because the steps after it use the company's directory and
  // database. TearDown undoes the steps in reverse order.
  void SetUp() override {
    TGstWorld::SetUp();
    repcon_ = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    preview::RegisterPreviewer();
    // The template is stored under a lower-case name in the company's directory. Overwriting keeps
    // the copy from throwing when a file of that name is already there.
    std::filesystem::copy_file(std::string(TB_FORM_TEMPLATE_DIR) + "/repGst3r.rtm", Company().DataDir() + "/repgst3r.rtm",
                               std::filesystem::copy_options::overwrite_existing);
    RegisterGstReports();
    // One month per return is the setting the May dialog fits; the test of the period rules
    // changes it to three.
    Run("update prefer set gstretnmonth=1");
    AddIndustry("46201");
    customer_ = AddDebtor("D046", "46201");
  }
  void TearDown() override {
    // The producer, the ShowGstSubmissions hook and the previewer are held outside the fixture, so
    // they are cleared here to keep them from reaching the next test.
    RegisterReportProducer(code::Gst03TaxReturnAndExportTapFilePrint, {});
    ShowGstSubmissions = nullptr;
    preview::UnregisterPreviewer();
    repcon_.reset();
    TGstWorld::TearDown();
  }
  // The dialog on May 2018, printing to a PDF file.
  std::unique_ptr<TfrmReports> Dialog() {
    auto d = std::make_unique<TfrmReports>();
    d->SetTag(code::Gst03TaxReturnAndExportTapFilePrint);
    d->FormShow();
    d->datStarting.SetDate(D(2018, 5, 9));
    // Setting a date in code does not leave the field, so the exit handler is called by hand: true
    // after the starting date, false after the ending date. It moves 9 May to 1 May and 20 May to
    // 31 May.
    d->datStartingExit(true);
    d->datEnding.SetDate(D(2018, 5, 20));
    d->datStartingExit(false);
    d->rdbFile.SetChecked(true);
    d->edtFilename.SetText(Company().DataDir() + "/GST03.PDF");
    return d;
  }
  // The name follows from the ending date of Dialog(), once that has moved to the month's end.
  std::string Upload() { return Company().DataDir() + "/TP180531.TXT"; }

  std::unique_ptr<TfrmRepcon> repcon_;
  int32_t customer_ = 0;
};

TEST_F(Gst03Run, TheReturnWritesTheVectorFileAndPrints) {
  Post({.Number = "INV1", .Date = D(2018, 5, 10), .Lines = {{"SR", 10000, 600}}, .Party = customer_});
  Post({.Kind = TDocumentKind::CreditorInvoice, .Number = "PI1", .Date = D(2018, 5, 11), .Lines = {{"TX", 5000, 300}}});
  auto d = Dialog();
  EXPECT_EQ(d->datStarting.Date(), D(2018, 5, 1));
  EXPECT_EQ(d->datEnding.Date(), D(2018, 5, 31));
  EXPECT_EQ(d->lblTapfile.Caption(), "TP180531.TXT");
  EXPECT_EQ(d->InvalidCount(), 0);
  // The answer is queued before the click because the question comes up while cmdOKClick is
  // running.
  Ui().Answer(TModalResult::Yes);  // validated
  d->cmdOKClick();
  EXPECT_EQ(ReadFile(Upload()),
            "10000.00|600.00|5000.00|300.00|0|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|0.00|46201|600.00||"
            "0.00||0.00||0.00||0.00|0.00");
  const std::string table = "\"" + SettingsBlock[slot::TempTable(1)].AsString() + "\"";
  EXPECT_EQ(Text("select c15 from " + table), "46201");
  EXPECT_EQ(Sum("select c16 from " + table), Money(600));
  EXPECT_EQ(Text("select str1 from repctrl where reportname='repgst03'"),
            "GST-03 Tax Return For The Taxable Period From 01/05/2018 To 31/05/2018");
  // The twelve month labels run on from the starting month even for a return of one month, so the
  // last one is eleven months later.
  EXPECT_EQ(Text("select sstr1 from repctrl where reportname='repgst03'"), "May/18");
  EXPECT_EQ(Text("select sstr12 from repctrl where reportname='repgst03'"), "Apr/19");
  const std::vector<std::string> told = Ui().MessageTexts();
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.back(), STapFileCreated);
  const std::string pdf = Company().DataDir() + "/GST03.PDF";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  std::string text;
  for (const std::string& l : report::testing::PdfLines(pdf)) text += l + "\n";
  for (const char* s : {"GST-03", "10,000.00", "600.00", "5,000.00", "300.00", "46201", "100.00", "May/18", "Period"})
    EXPECT_NE(text.find(s), std::string::npos) << s;
  // After the return its working rows: each line with May's column and the whole period's.
  const auto workingRow = [&](const std::string& details, const std::string& amount) {
    // The amount has to stand twice on the line that holds the text. The second search starts
    // behind the first hit, so one printed figure cannot count for both columns.
    for (const std::string& l : report::testing::PdfLines(pdf)) {
      const size_t first = l.find(amount);
      if (l.find(details) != std::string::npos && first != std::string::npos &&
          l.find(amount, first + amount.size()) != std::string::npos)
        return true;
    }
    return false;
  };
  EXPECT_TRUE(workingRow("Std Rated Supplies", "10,000.00")) << text;
  EXPECT_TRUE(workingRow("GST Payable", "300.00")) << text;
  report::testing::KeepFirstPage(pdf, "gst03_return");
  // The summary row the printed return reads (the run again, without the output stage that
  // closes it): all the output tax under the one code.
  Ui().Answer(TModalResult::Yes);
  ASSERT_TRUE(ProduceGst03Return(*d));
  TTabraQuery* ret = FindSharedQuery("qryGst03ret");
  ASSERT_NE(ret, nullptr);
  ASSERT_TRUE(ret->Active());
  EXPECT_EQ(ret->FieldByName("c2")->AsCurrency(), Money(600));
  EXPECT_EQ(ret->FieldByName("prct1")->AsCurrency(), Money(100));
  for (const char* f : {"prct2", "prct3", "prct4", "prct5", "prct6"}) EXPECT_EQ(ret->FieldByName(f)->AsCurrency(), Money(0)) << f;
  // Once more, the summary query still open on the scratch table from the run before: the table
  // is written again and the summary reads the new figures.
  Post({.Number = "INV2", .Date = D(2018, 5, 12), .Lines = {{"SR", 5000, 300}}, .Party = customer_});
  Ui().Answer(TModalResult::Yes);
  ASSERT_TRUE(ProduceGst03Return(*d));
  ASSERT_TRUE(ret->Active());
  // INV2 adds 5000 and 300 to the first invoice's 10000 and 600. Figures left from the run before
  // would show as 10000 and 600, and figures added to them as 25000 and 1500.
  EXPECT_EQ(ret->FieldByName("c1")->AsCurrency(), Money(15000));
  EXPECT_EQ(ret->FieldByName("c2")->AsCurrency(), Money(900));
  EXPECT_EQ(ret->FieldByName("prct1")->AsCurrency(), Money(100));
  EXPECT_EQ(ReadFile(Upload()).substr(0, 16), "15000.00|900.00|");
}

TEST_F(Gst03Run, AMissingZpOrANoStopsTheRunBeforeAnythingIsWritten) {
  Post({.Number = "INV1", .Date = D(2018, 5, 10), .Lines = {{"SR", 10000, 600}}, .Party = customer_});
  {
    // The block ends this dialog before the second one is made. The answer No has to leave both
    // the upload file and the table xsecomp empty-handed.
    auto d = Dialog();
    Ui().Answer(TModalResult::No);
    d->cmdOKClick();
    EXPECT_FALSE(std::filesystem::exists(Upload()));
    EXPECT_EQ(Int("select count(*) from xsecomp"), 0);
  }
  Run("delete from taxcode where code='ZP'");
  auto d = Dialog();
  Ui().ClearMessages();
  // No answer is queued for this run, and the message about ZP has to be the only one.
  d->cmdOKClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Tax code ZP not found in tax code table"});
  EXPECT_FALSE(std::filesystem::exists(Upload()));
  EXPECT_TRUE(Ui().AllAnswersUsed());
}

TEST_F(Gst03Run, PeriodRulesMarkTheDates) {
  Run("update prefer set gstretnmonth=3");
  auto d = Dialog();
  EXPECT_EQ(d->datEnding.Hint(), "Starting and ending dates are not 3 months apart");
  EXPECT_GT(d->InvalidCount(), 0);
  // Dialog() spans May alone, which is too short for three months. With 3 July, moved to 31 July,
  // the period runs from May to July, the mark goes away and the file name follows the new ending
  // date.
  d->datEnding.SetDate(D(2018, 7, 3));
  d->datStartingExit(false);
  EXPECT_EQ(d->InvalidCount(), 0);
  EXPECT_EQ(d->lblTapfile.Caption(), "TP180731.TXT");
}

}  // namespace
}  // namespace tb::testing_gst
