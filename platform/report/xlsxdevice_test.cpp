// The spreadsheet device, read back by an independent reader: rows of the title, page header,
// group headers, details, group footers and summary in printed order (reprinted headers and page
// footers dropped), numbers as numbers with the program's masks translated, dates as dates,
// texts as texts (leading zeros kept), preformatted amounts read as numbers where asked, bold
// and widths; a long report; the mask translation; a cancelled or failed run leaving no file.
#include "platform/report/xlsxdevice.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/xlsxread.h"
#include "platform/rtl/datetime.h"

namespace tb::report {
namespace {

using testing::MemTable;
using testing::ReadXlsxCells;
using testing::XlsxCell;

// The page is only 60 mm high so that six records spread over several pages and the party header,
// marked reprint=yes, is printed again. Only the detail cells carry an xlscol; captions, totals
// and group headers have to find their columns by left edge.
constexpr const char* kGrouped = R"(#tallobremo-report 1
report main=inv
page paper=custom width=200 height=60 margins=10,10,10,10
band title height=8
  text x=0 w=120 size=12 bold value='Sales Listing'
end
band pageheader height=6
  text x=0 w=25 bold value='Code'
  text x=25 w=25 bold value='Date'
  text x=50 w=60 bold value='Description'
  text x=110 w=30 bold align=right value='Amount'
  text x=140 w=30 bold align=right value='Printed'
end
band pagefooter height=6
  text x=0 w=60 value={'Page ' + pageno() + ' of ' + pagecount()}
end
var tot kind=sum value=inv.amount reset=party
group party key=inv.party
  header height=6 reprint=yes
    text x=0 w=80 bold value={'Party ' + inv.party}
  end
  footer height=6
    text x=50 w=60 bold value='Total'
    text x=110 w=30 bold align=right format='#,0.00;-#,0.00' value=tot
  end
end
band detail height=6
  text x=0 w=25 value=inv.code xlscol=1
  text x=25 w=25 format='dd/mm/yyyy' value=inv.trdate xlscol=2
  text x=50 w=60 value=inv.descr xlscol=3
  text x=110 w=30 align=right format='#,0.00;-#,0.00' value=inv.amount xlscol=4
  text x=140 w=30 align=right xlsnumber value=inv.printed xlscol=5
end
band summary height=6
  text x=50 w=60 value='Grand total'
  text x=110 w=30 align=right format='#,0.00;-#,0.00' value=grand
end
var grand kind=sum value=inv.amount
)";

// Six inventory records in two parties, with the helpers to print them through the device and to
// look at the resulting rows.
class XlsxOutput : public ::testing::Test {
 protected:
  // Each record covers a case: codes with leading zeros, a Windows-1252 letter, a negative amount,
  // and printed amounts with brackets, a trailing minus, a leading minus, no sign, no number and
  // no text.
  XlsxOutput()
      : inv_({{"party", ftString}, {"code", ftString}, {"trdate", ftDate}, {"descr", ftString},
              {"amount", ftFloat}, {"printed", ftString}},
             {Row("A", "0012", 15, "Caf\xE9 chairs", 1234.5, "(1,234.00)"),
              Row("A", "0013", 16, "Tables", -20, "1,000.50-"),
              Row("A", "0014", 17, "Lamps", 7, "12.5"),
              Row("A", "0015", 18, "Rugs", 8, "n/a"),
              Row("B", "0100", 19, "Desks", 100, ""),
              Row("B", "0101", 20, "Shelves", 200.25, "-3")}) {
    // The registry is given the address of the table's source, so inv_ has to live as long as
    // pipes_ is used. Being declared earlier, it is destroyed later.
    pipes_.Add("inv", &inv_.Source);
  }

  // The values must stand in the order of the columns declared in the constructor. The day falls
  // in March 2024.
  static std::vector<Variant> Row(const char* party, const char* code, int day, const char* descr,
                                  double amount, const char* printed) {
    return {Variant(party), Variant(code), Variant::FromDate(EncodeDate(2024, 3, static_cast<uint16_t>(day))),
            Variant(descr), Variant(amount), Variant(printed)};
  }

  // Pass a Report in into when the test needs to ask about its pages afterwards; otherwise a local
  // one is used and discarded. A failed print is recorded but doesn't stop the test, and the path
  // is returned either way.
  std::string Print(const std::string& text, const std::string& name, Report* into = nullptr) {
    Report local;
    Report& r = into ? *into : local;
    r.SetPipelines(&pipes_);
    r.SetTemplate(Template::FromText(text));
    r.SetDevice(DeviceKind::ExcelFile);
    std::string path = dir_ / name;
    r.SetOutputFile(path);
    EXPECT_TRUE(r.Print());
    return path;
  }

  // The cells of one row, by column.
  static std::map<int, XlsxCell> RowOf(const std::vector<XlsxCell>& cells, int row) {
    std::map<int, XlsxCell> out;
    for (const auto& c : cells)
      if (c.Row == row) out[c.Col] = c;
    // A column without a cell has no entry. Looking it up with [] gives a default XlsxCell with an
    // empty value, so absence has to be tested with count.
    return out;
  }

  TTestTempDir dir_;
  MemTable inv_;
  PipelineRegistry pipes_;
};

TEST_F(XlsxOutput, BandsBecomeRowsInPrintedOrderWithoutReprintedHeadersOrPageFooters) {
  Report r;
  std::string path = Print(kGrouped, "sales.xlsx", &r);
  // Without page breaks there would be no reprinted headers to drop, and the row check below would
  // prove nothing.
  ASSERT_GT(r.Pages().PageCount(), 2) << "the test needs reprinted group headers";
  auto cells = ReadXlsxCells(path);
  // First cell of each row, in order.
  std::vector<std::string> firsts;
  // The reader delivers cells row by row, so a change of row number marks the first cell of a new
  // row. Comparing with last + 1 also catches a gap left by a dropped band.
  int last = 0;
  for (const auto& c : cells)
    if (c.Row != last) {
      EXPECT_EQ(c.Row, last + 1) << "no blank rows";
      last = c.Row;
      firsts.push_back(c.Value);
    }
  std::vector<std::string> expected = {"Sales Listing", "Code",  "Party A", "0012",  "0013",
                                       "0014",          "0015",  "Total",   "Party B", "0100",
                                       "0101",          "Total", "Grand total"};
  EXPECT_EQ(firsts, expected);
  // The footer text begins with "Page ", so finding it anywhere would mean a page footer had
  // become a row.
  for (const auto& c : cells) EXPECT_EQ(c.Value.find("Page "), std::string::npos) << c.Value;
  // The captions of the page header sit above their numbered columns.
  auto header = RowOf(cells, 2);
  EXPECT_EQ(header[1].Value, "Code");
  EXPECT_EQ(header[2].Value, "Date");
  EXPECT_EQ(header[3].Value, "Description");
  EXPECT_EQ(header[4].Value, "Amount");
  // Row 8 follows the title, the captions, the party header and four details. The total is 1234.5
  // - 20 + 7 + 8 = 1229.5, and it reaches column 4 only because its left edge matches that of the
  // amounts.
  auto footer = RowOf(cells, 8);
  EXPECT_EQ(footer[3].Value, "Total");
  EXPECT_EQ(footer[4].Value, "1229.5");
  EXPECT_TRUE(footer[4].Bold);
}

TEST_F(XlsxOutput, NumbersDatesAndTextsKeepTheirTypesAndTheMaskIsTranslated) {
  auto cells = ReadXlsxCells(Print(kGrouped, "types.xlsx"));
  // Row 4 is the first detail, after the title, the captions and the header of party A.
  auto first = RowOf(cells, 4);
  EXPECT_EQ(first[1].Type, 's');
  EXPECT_EQ(first[1].Value, "0012") << "a code stays text with its leading zeros";
  EXPECT_EQ(first[2].Type, 'd');
  EXPECT_EQ(first[2].Value, "2024-03-15");
  EXPECT_EQ(first[2].Format, "dd/mm/yyyy");
  EXPECT_EQ(first[3].Value, "Caf\xC3\xA9 chairs") << "Windows-1252 text arrives as Unicode";
  EXPECT_EQ(first[4].Type, 'n');
  EXPECT_EQ(first[4].Value, "1234.5");
  EXPECT_EQ(first[4].Format, "#,##0.00;-#,##0.00");
  EXPECT_FALSE(first[4].Bold);
  // xlsnumber: preformatted amounts become numbers, other texts stay texts.
  struct Case {
    // Sheet row of the detail: party A's four records are in rows 4 to 7, party B's two in rows 10
    // and 11, with a total and a header between them.
    int Row;
    char Type;
    const char* Value;
    const char* Format;
  } cases[] = {{4, 'n', "-1234.0", "#,##0.00;(#,##0.00)"},
               {5, 'n', "-1000.5", "#,##0.00;#,##0.00-"},
               {6, 'n', "12.5", "0.0;-0.0"},
               {7, 's', "n/a", "General"},
               {11, 'n', "-3.0", "0;-0"}};
  // The format comes from the printed text, not from a mask: "12.5" has one decimal and no
  // separator, hence "0.0;-0.0", while "1,000.50-" keeps its minus at the end. The text "n/a"
  // fails to parse and falls through to the text branch.
  for (const auto& c : cases) {
    auto row = RowOf(cells, c.Row);
    EXPECT_EQ(row[5].Type, c.Type) << c.Row;
    EXPECT_EQ(row[5].Value, c.Value) << c.Row;
    EXPECT_EQ(row[5].Format, c.Format) << c.Row;
  }
  // Row 10 is the record whose printed amount is blank. The device writes nothing for it, and the
  // reader skips cells without a value.
  EXPECT_EQ(RowOf(cells, 10).count(5), 0u) << "a blank text leaves the cell empty";
}

TEST_F(XlsxOutput, ColumnWidthsFollowTheElementsAndATypedXlsNameGetsAWorkbook) {
  std::string path = Print(kGrouped, "LIST.XLS");
  // An xlsx file is a zip archive, and those start with the letters PK; the extension alone would
  // show nothing.
  std::ifstream in(path, std::ios::binary);
  char magic[2] = {};
  in.read(magic, 2);
  EXPECT_EQ(std::string(magic, 2), "PK") << "xlsx content under exactly the name typed";
  // Columns A and C are the code and description elements. 25 mm is 70.9 points, and divided by
  // 5.25 points per character that makes 13.5.
  auto widths = testing::ReadXlsxWidths(Print(kGrouped, "widths.xlsx"));
  // 25 mm and 60 mm boxes: about 13.5 and 32.4 characters of the default font (the file adds
  // the cell's padding of 5 pixels).
  EXPECT_NEAR(widths["A"], 13.5 + 0.7, 0.3);
  EXPECT_NEAR(widths["C"], 32.4 + 0.7, 0.3);
}

TEST_F(XlsxOutput, ReportWithoutColumnNumbersTakesColumnsFromTheLeftEdges) {
  // The description is placed before the code to show that columns follow the left edge and not
  // the order in the template. The edges at 0, 50 and 110 mm become columns 1, 2 and 3.
  constexpr const char* kPlain = R"(#tallobremo-report 1
report main=inv
band detail height=6
  text x=50 w=60 value=inv.descr
  text x=0 w=25 value=inv.code
  text x=0 y=6 w=25 value='second line'
  text x=110 w=30 align=right format='#,0' value=inv.amount
end
)";
  auto cells = ReadXlsxCells(Print(kPlain, "plain.xlsx"));
  auto first = RowOf(cells, 1);
  EXPECT_EQ(first[1].Value, "0012");
  EXPECT_EQ(first[2].Value, "Caf\xC3\xA9 chairs");
  EXPECT_EQ(first[3].Format, "#,##0");
  EXPECT_EQ(RowOf(cells, 2)[1].Value, "second line") << "a band's second line is a row of its own";
  // Each record takes two sheet rows here, so the second record starts in row 3.
  EXPECT_EQ(RowOf(cells, 3)[1].Value, "0013");
}

TEST_F(XlsxOutput, ACancelledRunLeavesTheEarlierWorkbookAsItWas) {
  std::string path = dir_ / "keep.xlsx";
  {
    std::ofstream(path) << "earlier";
  }
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kGrouped));
  r.SetDevice(DeviceKind::ExcelFile);
  r.SetOutputFile(path);
  // The callback returns false when it is called with -1 records, which cancels the run; every
  // other call lets it go on.
  r.OnProgress = [](int records, int) { return records != -1; };
  EXPECT_FALSE(r.Print());
  std::ifstream in(path);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "earlier");
  // A single directory entry means that the temporary file beside the output is gone too.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.Path()), {}), 1);
}

TEST(XlsxNumberFormat, ProgramMasksBecomeExcelFormats) {
  // The masks include ones already in Excel's spelling, such as "#,##0", which must come out
  // unchanged, and an empty one, which means no format for a number but the default date format
  // for a date.
  struct Case {
    const char* Mask;
    bool Date;
    const char* Excel;
  } cases[] = {
      {"#,0.00;-#,0.00", false, "#,##0.00;-#,##0.00"},
      {"#,0.00;-#,0.00;#", false, "#,##0.00;-#,##0.00;#"},
      {"#,0.00;(#,0.00)", false, "#,##0.00;(#,##0.00)"},
      {"#,##0", false, "#,##0"},
      {"0.000", false, "0.000"},
      {"#,00.0", false, "#,#00.0"},
      {"'RM' #,0.00", false, "\"RM\" #,##0.00"},
      {"", false, ""},
      {"dd/mm/yyyy", true, "dd/mm/yyyy"},
      {"", true, "dd/mm/yyyy"},
      {"dd/mm/yyyy hh:nn", true, "dd/mm/yyyy hh:mm"},
      {"d mmm yy", true, "d mmm yy"},
      {"ddddd", true, "dd/mm/yyyy"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExcelNumberFormat(c.Mask, c.Date), c.Excel) << c.Mask;
}

TEST(XlsxNumberFormat, PrintedAmountsReadBackOrRefuse) {
  TFormatSettings fs;
  // Refusals have different causes: "1.2.3" has a second point, ",5" a separator before any digit,
  // "RM 5" a letter, and "()" no digit once its brackets are removed.
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
  } cases[] = {{"(1,234.00)", true, -1234}, {"1,234.56-", true, -1234.56}, {"-0.5", true, -0.5},
               {" 12 ", true, 12},         {"", false, 0},               {"1.2.3", false, 0},
               {"RM 5", false, 0},         {",5", false, 0},             {"()", false, 0}};
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(ParsePrintedAmount(c.Text, fs, v), c.Ok) << c.Text;
    if (c.Ok) EXPECT_DOUBLE_EQ(v, c.Value) << c.Text;
  }
  TFormatSettings comma;
  // The roles of the two characters are swapped: in "1.234,5" the point is skipped as a separator
  // and the comma becomes the decimal point, giving 1234.5.
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  double v = 0;
  EXPECT_TRUE(ParsePrintedAmount("1.234,5", comma, v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
}

TEST(XlsxLongReport, TenThousandDetailRowsAllArriveInOrder) {
  std::vector<std::vector<Variant>> rows;
  // Dividing by 200 puts 200 records in each of 50 groups. The running number in n lets the check
  // below prove order as well as completeness.
  for (int i = 0; i < 10000; ++i)
    rows.push_back({Variant("G" + std::to_string(i / 200)), Variant(static_cast<int64_t>(i)),
                    Variant(i * 0.25)});
  MemTable data({{"grp", ftString}, {"n", ftInteger}, {"amt", ftFloat}}, rows);
  PipelineRegistry pipes;
  pipes.Add("d", &data.Source);
  TTestTempDir dir;
  Report r;
  r.SetPipelines(&pipes);
  r.SetTemplate(Template::FromText(R"(#tallobremo-report 1
report main=d
group g key=d.grp
  header height=5 reprint=yes
    text x=0 w=30 value=d.grp xlscol=1
  end
end
band detail height=5
  text x=0 w=30 value=d.n xlscol=1
  text x=30 w=30 format='#,0.00' value=d.amt xlscol=2
end
)"));
  r.SetDevice(DeviceKind::ExcelFile);
  std::string path = dir / "long.xlsx";
  r.SetOutputFile(path);
  ASSERT_TRUE(r.Print());
  // Formats and fonts aren't checked here, so the reader's fast mode is enough for a sheet of this
  // size.
  auto cells = ReadXlsxCells(path, true);
  ASSERT_EQ(cells.size(), 50u + 10000u * 2) << "50 group headers, 10,000 details of two cells";
  // Rows: header of group 0, its 200 details, header of group 1, ...
  int expect = 0;
  for (const auto& c : cells) {
    // Group headers share column 1 but are texts, so testing the type leaves only the running
    // numbers.
    if (c.Col != 1 || c.Type != 'n') continue;
    ASSERT_EQ(c.Value, std::to_string(expect) + ".0");
    // Detail i is preceded by i details and i / 200 + 1 group headers, and rows count from 1.
    // Detail 0 is in row 2; detail 200 is in row 203, after the second header in row 202.
    ASSERT_EQ(c.Row, expect + expect / 200 + 2);
    ++expect;
  }
  // The loop checks only the cells it meets, so the final count makes sure that none is missing at
  // the end.
  EXPECT_EQ(expect, 10000);
}

}  // namespace
}  // namespace tb::report
