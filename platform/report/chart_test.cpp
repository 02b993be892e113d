// Charts: the trend report's layout (A4 landscape, its margins, header texts, a group per
// account with its totals line and a line chart filled by a before-generate handler, axis titles
// "Fiscal Periods" and "Amounts", the series in red) from in-memory data; several series with a
// legend and switched-off series; bars; thinned category labels; the nice-number axis; the
// Windows colour order.
#include "platform/report/chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/os/testtempdir.h"
#include "platform/report/report.h"
#include "platform/report/reporterror.h"
#include "platform/report/testing/memtable.h"
#include "platform/report/testing/reporttest.h"
#include "platform/rtl/floatfmt.h"

namespace tb::report {
namespace {

using testing::MemTable;

// The trend report as the template file lays it out.
constexpr const char* kTrend = R"(#tallobremo-report 1
report main=pDbtrend
page paper=A4 orientation=landscape margins=6.35,12.7,6.35,6.35
band pageheader height=18
  text x=0 w=150 size=12 bold value=pDbrepctrl.coname
  text x=0 y=6 w=150 size=11 bold value='Trend Analysis Report'
  text x=220 y=0 w=12 value='Date:'
  text x=232 y=0 w=30 value={formatdate('dd/mm/yyyy', pDbrepctrl.repdate)}
  text x=220 y=5 w=12 value='Page:'
  text x=232 y=5 w=30 value={pageno()}
  line x=0 y=14 w=284 h=0 width=0.5
end
group glcode key=pDbtrend.glcode newpage=yes
  header height=8 name=grpHeader
    text name=dbtGlcode x=0 w=30 bold value=pDbtrend.glcode
    text name=dbtGlname x=30 w=120 bold value=pDbtrend.glname
    text name=varTotals x=160 w=120 align=right value=''
  end
end
band detail height=160
  chart name=ppTchart x=0 y=2 w=284 h=150 style=line series=10 xtitle='Fiscal Periods' ytitle='Amounts'
end
)";

// Index 0 is period 1, so period m reads kMonths[m - 1]. The same texts serve as the chart's
// category labels and as the sstr fields of the control table.
constexpr const char* kMonths[] = {"Jan-24", "Feb-24", "Mar-24", "Apr-24", "May-24", "Jun-24",
                                   "Jul-24", "Aug-24", "Sep-24", "Oct-24", "Nov-24", "Dec-24"};

// The order here fixes the positions TrendRow fills: seven fixed fields at 0 to 6, with cbalance
// last of them, then c1 to c12 from position 7.
std::vector<std::pair<std::string, TFieldType>> TrendFields() {
  std::vector<std::pair<std::string, TFieldType>> f = {
      {"glcode", ftString}, {"glname", ftString}, {"fincategory", ftString}, {"ttype", ftString},
      {"fiscal1", ftInteger}, {"fiscal2", ftInteger}, {"cbalance", ftFloat}};
  for (int m = 1; m <= 12; ++m) f.emplace_back("c" + std::to_string(m), ftFloat);
  return f;
}

// Month m is base * (1 + 0.3 * sin(m)) + m * 100.5, so base 12000 gives about 15129.80 for m = 1.
// The sine term moves a value by at most 30 percent and the last term adds at most 1206, so with
// the bases used here a row keeps one sign through all its months. FillSingleAccount relies on
// that to turn a credit account wholly positive.
std::vector<Variant> TrendRow(const char* code, const char* name, const char* cat, double base) {
  std::vector<Variant> row = {Variant(code), Variant(name), Variant(cat), Variant(""),
                              Variant(int64_t{1}), Variant(int64_t{12}), Variant(0.0)};
  double total = 0;
  for (int m = 1; m <= 12; ++m) {
    double v = base * (1 + 0.3 * std::sin(m)) + m * 100.5;
    total += v;
    row.push_back(Variant(v));
  }
  // Position 6 is cbalance. It was pushed as 0.0 to hold its place, because the sum is known only
  // after the loop.
  row[6] = Variant(total);
  return row;
}

// Supplies three accounts with one record each and a control table of one record. The registry is
// given pointers into the two tables, so they are declared before it and outlive it.
class TrendReport : public ::testing::Test {
 protected:
  TrendReport()
      : trend_(TrendFields(), {TrendRow("4000", "Sales - Local", "IN", -25000),
                               TrendRow("5000", "Purchases", "EX", 12000),
                               TrendRow("6100", "Salaries and wages", "EX", 8000)}),
        repctrl_(RepctrlFields(), {RepctrlRow()}) {
    // These are the names the templates use in main=, key= and value= expressions, such as
    // pDbtrend.glcode.
    pipes_.Add("pDbtrend", &trend_.Source);
    pipes_.Add("pDbrepctrl", &repctrl_.Source);
  }

  static std::vector<std::pair<std::string, TFieldType>> RepctrlFields() {
    std::vector<std::pair<std::string, TFieldType>> f = {{"coname", ftString}, {"repdate", ftDate}};
    for (int m = 1; m <= 12; ++m) f.emplace_back("sstr" + std::to_string(m), ftString);
    return f;
  }
  // The values follow the order of RepctrlFields: company name, date, then twelve month texts.
  static std::vector<Variant> RepctrlRow() {
    std::vector<Variant> row = {Variant("Syarikat Contoh Sdn Bhd"), Variant::FromDate(45640)};
    for (const char* m : kMonths) row.push_back(Variant(m));
    return row;
  }

  // One account per chart: its months in series 1 (red), credits shown positive, rounded to whole
  // numbers, and the period's total in the header.
  void FillSingleAccount(Report& r) {
    // The handler hangs on the group header although the chart sits in the detail band. The header
    // comes first, so one call per account can set both the header's total and the points the
    // chart draws afterwards. It captures the report by reference, and the report must therefore
    // outlive it.
    r.SetBeforeGenerate("grpHeader", [this, &r](const Band&) {
      Chart& chart = *FindChart(r.GetTemplate(), "ppTchart");
      TDataSet& ds = *trend_.Source.DataSet();
      std::string cat = Trim(ds.FieldByName("fincategory")->AsString());
      // The underscores make this a match on a whole code: IN is looked up as _IN_ and found,
      // giving -1, while EX is not found and gives 1. An empty category searches for two
      // underscores in a row, which do not occur, and also gives 1.
      double sign = std::string("_OI_IN_AD_CL_SF_").find("_" + cat + "_") != std::string::npos ? -1 : 1;
      // The chart object is shared by all groups. Without this the second account would be drawn
      // with 24 points, the first account's twelve ahead of its own.
      chart.At(1).Clear();
      // Both period bounds are included, so 1 to 12 reads c1 to c12. A first period above the last
      // adds no points.
      for (int m = ds.FieldByName("fiscal1")->AsInteger(); m <= ds.FieldByName("fiscal2")->AsInteger(); ++m)
        chart.At(1).Add(sign * std::nearbyint(ds.FieldByName("c" + std::to_string(m))->AsFloat()),
                        kMonths[m - 1]);
      chart.At(1).Color = RgbFromWindowsColor(0x0000FF);
      // The template leaves varTotals empty, and setting it before the header is generated puts
      // the total on the same page as its account. It takes the same sign as the points, so the
      // negative cbalance of account 4000 prints as a positive amount.
      r.SetElementText("varTotals",
                       "Total For Period: " + FormatFloat("#,0.00", sign * ds.FieldByName("cbalance")->AsFloat(),
                                                          r.FormatSettings));
    });
  }

  TTestTempDir dir_;
  MemTable trend_, repctrl_;
  PipelineRegistry pipes_;
};

// Runs the whole path to a PDF file, then checks the result twice: the file through external PDF
// tools, and the page model for positions, colours and point counts that extracted text cannot
// show.
TEST_F(TrendReport, OneChartPerAccountWithItsHeaderTextsAxisTitlesAndRedSeries) {
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kTrend));
  FillSingleAccount(r);
  r.SetDevice(DeviceKind::PDFFile);
  std::string pdf = dir_ / "trend.pdf";
  r.SetOutputFile(pdf);
  ASSERT_TRUE(r.Print());
  testing::KeepFirstPage(pdf, "trend");
  // One page per account, from newpage=yes on a group with three different keys.
  EXPECT_EQ(testing::PdfInfo(pdf, "Pages"), "3");
  EXPECT_EQ(testing::PdfInfo(pdf, "Page size"), "841.89 x 595.276 pts (A4)");
  std::string text = testing::RunTool("pdftotext -layout " + testing::Quote(pdf) + " -");
  for (const char* expected :
       {"Syarikat Contoh Sdn Bhd", "Trend Analysis Report", "Date:", "Page:", "4000", "Sales - Local",
        "Purchases", "Salaries and wages", "Fiscal Periods", "Amounts", "Jan-24", "Dec-24",
        "Total For Period: "})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // Margins: the header starts 12.7 mm down and 6.35 mm in.
  const TextRun* co = testing::FindText(r.Pages(), 0, "Syarikat Contoh Sdn Bhd");
  ASSERT_TRUE(co);
  // Millimetres become points at 72 / 25.4, so 6.35 mm is 18 points across and 12.7 mm is 36
  // points down.
  EXPECT_NEAR(co->X, 6.35 * 72 / 25.4, 0.01);
  EXPECT_NEAR(co->Y, 12.7 * 72 / 25.4, 0.01);
  for (int p = 0; p < 3; ++p) {
    int red = 0;
    for (const auto& item : r.Pages().Pages[static_cast<size_t>(p)].Items)
      if (const auto* path = std::get_if<PathRun>(&item)) {
        EXPECT_EQ(path->Color, 0xFF0000u);
        // Two numbers per point, x and y, for twelve months.
        EXPECT_EQ(path->Points.size(), 24u) << "12 months";
        ++red;
      }
    // Series 2 to 10 hold no values and must add no path of their own.
    EXPECT_EQ(red, 1) << "page " << p;
  }
  // A credit account's amounts show positive: every point of page 1 lies above the axis' zero,
  // whose label is the lowest.
  auto texts = testing::PageTexts(r.Pages(), 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "0"), texts.end());
  // rfind with position 0 tests just the start of the text, so a negative axis label would be
  // caught while the hyphen inside Jan-24 is not.
  EXPECT_EQ(std::find_if(texts.begin(), texts.end(), [](const std::string& t) { return t.rfind("-", 0) == 0; }),
            texts.end());
}

// Fills the chart directly, before generating and without a handler. The values stay in the
// template's chart, and the first page is enough to check them.
TEST_F(TrendReport, SeveralAccountsInOneChartUseTheirSeriesAndSwitchTheRestOff) {
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kTrend));
  Chart* chart = FindChart(r.GetTemplate(), "PPTCHART");
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->Series.size(), 10u);
  // Red is in the lowest byte here, so 0x000080 must come out as 0x800000 and 0x00FFFF as
  // 0xFFFF00. The middle one reads the same in both orders and cannot reveal a swap; the other two
  // can.
  const uint32_t windowsColours[] = {0x000080, 0x00FF00, 0x00FFFF};
  const char* names[] = {"Sales - Local", "Purchases", "Salaries and wages"};
  for (int s = 1; s <= 10; ++s) {
    ChartSeries& series = chart->At(s);
    series.Clear();
    series.Active = s <= 3;
    if (s > 3) continue;
    // Series 2, for example, runs from 2000 to 3100 in steps of 100.
    for (int m = 0; m < 12; ++m) series.Add(1000.0 * s + m * 50 * s, kMonths[m]);
    series.Title = names[s - 1];
    series.Color = RgbFromWindowsColor(windowsColours[s - 1]);
  }
  EXPECT_EQ(FindChart(r.GetTemplate(), "dbtGlcode"), nullptr) << "a text is not a chart";
  EXPECT_EQ(FindChart(r.GetTemplate(), "nosuch"), nullptr);
  r.SetMainPipeline("pDbtrend");
  ASSERT_TRUE(r.Generate());
  // A set, because the check is which colours occur and not how many paths carry them. A path in a
  // further colour would break the equality.
  std::set<Rgb> colours;
  for (const auto& item : r.Pages().Pages[0].Items)
    if (const auto* path = std::get_if<PathRun>(&item)) colours.insert(path->Color);
  EXPECT_EQ(colours, (std::set<Rgb>{0x800000, 0x00FF00, 0xFFFF00})) << "maroon, lime, yellow";
  for (const char* name : names) EXPECT_TRUE(testing::FindText(r.Pages(), 0, name)) << "legend: " << name;
}

constexpr const char* kBars = R"(#tallobremo-report 1
report main=pDbtrend
band summary height=80
  chart name=bars x=0 w=60 h=60 style=bar series=2 colors='#112233 #445566' titles='This year|Last year' legend=no
end
)";

// Gives one series rising values and the other falling ones, so that bars lie on both sides of
// zero, with far more categories than the 60 mm box can label.
TEST_F(TrendReport, BarsStandSideBySideAndCrowdedLabelsAreThinned) {
  Report r;
  r.SetPipelines(&pipes_);
  r.SetTemplate(Template::FromText(kBars));
  Chart& chart = *FindChart(r.GetTemplate(), "bars");
  EXPECT_EQ(chart.Style, ChartStyle::Bar);
  for (int m = 0; m < 36; ++m) {
    chart.At(1).Add(m * 10.0, "Month " + std::to_string(m + 1));
    chart.At(2).Add(-m * 5.0, "Month " + std::to_string(m + 1));
  }
  ASSERT_TRUE(r.Generate());
  int bars1 = 0, bars2 = 0;
  for (const auto& item : r.Pages().Pages[0].Items)
    if (const auto* rect = std::get_if<RectRun>(&item); rect && rect->Filled) {
      bars1 += rect->Fill == 0x112233;
      bars2 += rect->Fill == 0x445566;
    }
  // Month 1 is zero in both series, so the count of 36 also requires a filled rectangle for a zero
  // value.
  EXPECT_EQ(bars1, 36);
  EXPECT_EQ(bars2, 36);
  int labels = 0;
  for (const auto& t : testing::PageTexts(r.Pages(), 0)) labels += t.rfind("Month ", 0) == 0;
  EXPECT_GT(labels, 1);
  // Keeping every third label would leave 12 and fail; every fourth leaves 9 and passes.
  EXPECT_LT(labels, 12) << "36 labels do not fit across 60 mm";
  EXPECT_FALSE(testing::FindText(r.Pages(), 0, "This year")) << "legend=no";
}

// For 0 to 97 in at most 8 steps, a step of 10 would need ten, so 20 is taken and the axis ends at
// 100. For 0 to 22 in at most 10, a step of 2 would need eleven, so 2.5 is taken and the end is
// 22.5. The case 3 to 7 shows that the axis is not stretched to zero, and 0 to 0 that an empty
// range still gets a usable one.
TEST(ChartAxis, NiceNumbersCoverTheValuesInFewSteps) {
  struct Case {
    double Lo, Hi;
    int Ticks;
    NiceAxis Want;
  } cases[] = {{0, 97, 8, {0, 100, 20}},        {-1234, 5678, 8, {-2000, 6000, 1000}},
               {0, 0, 8, {0, 1, 0.2}},          {3, 7, 4, {3, 7, 1}},
               {0, 0.9, 5, {0, 1, 0.2}},        {0, 22, 10, {0, 22.5, 2.5}}};
  for (const auto& c : cases) {
    NiceAxis a = MakeNiceAxis(c.Lo, c.Hi, c.Ticks);
    // EXPECT_DOUBLE_EQ allows a few units in the last place, needed because steps such as 0.2 have
    // no exact binary form.
    EXPECT_DOUBLE_EQ(a.Min, c.Want.Min) << c.Lo << ".." << c.Hi;
    EXPECT_DOUBLE_EQ(a.Max, c.Want.Max) << c.Lo << ".." << c.Hi;
    EXPECT_DOUBLE_EQ(a.Step, c.Want.Step) << c.Lo << ".." << c.Hi;
  }
}

// Each text carries one fault: a series count on either side of 1 to 25, an unknown style, more
// colours than series, a colour not written #RRGGBB, and a legend value that is not understood.
TEST(ChartTemplate, FaultsAreReportedWithTheLine) {
  for (const char* attrs : {"series=26", "series=0", "style=pie", "series=1 colors='#FF0000 #00FF00'",
                            "colors=red", "legend=maybe"}) {
    std::string text = std::string("#tallobremo-report 1\nband detail height=5\n  chart w=50 h=40 ") +
                       attrs + "\nend\n";
    try {
      Template::FromText(text);
      // Reached when the template was accepted. The failure is recorded and the loop goes on to
      // the remaining texts.
      ADD_FAILURE() << attrs;
    } catch (const ETemplateError& e) {
      // The chart element stands on the third line of the text built above, after the signature
      // and the band.
      EXPECT_EQ(e.Line(), 3) << attrs;
    }
  }
}

}  // namespace
}  // namespace tb::report
