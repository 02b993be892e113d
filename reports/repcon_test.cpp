/*
 * Checks how FillTrendChart turns trend rows into chart series, and that a report container built
 * on the query modules binds its pipelines to them. The chart tests work on plain values: ten
 * empty series, hand-made rows and a `prepared` flag carried from call to call. The pipeline test
 * runs on the company fixture, because it needs the query modules.
 */
#include "reports/repcon.h"

#include <gtest/gtest.h>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/testing/companyfixture.h"

namespace tb {
namespace {

report::Chart TenSeries() {
  report::Chart chart;
  chart.Series.resize(10);
  return chart;
}

std::string Label(int m) { return "M" + std::to_string(m); }

// The lowest and highest month of the map become the fiscal range, so `months` must hold at least
// one entry. Both keys are read before the map is moved away.
TrendRow Row(const char* name, const char* cat, const char* kind, std::map<int, double> months,
             double balance = 0) {
  TrendRow r;
  r.Glname = name;
  r.Fincategory = cat;
  r.Ttype = kind;
  r.Fiscal1 = months.begin()->first;
  r.Fiscal2 = months.rbegin()->first;
  r.Months = std::move(months);
  r.Cbalance = balance;
  return r;
}

TEST(TrendChart, CreditCategoryAmountsShowPositiveRoundedHalvesToEven) {
  auto chart = TenSeries();
  bool prepared = false;
  const TrendRow sales = Row("SALES", " IN ", "", {{1, -100.5}, {2, -101.5}, {3, -2.4}}, -1234.5);
  const TrendOutcome out = FillTrendChart(chart, sales, {}, Label, prepared);
  EXPECT_TRUE(prepared);
  // The sign is turned and halves go to the even neighbour: -100.5 gives 100, -101.5 gives 102,
  // while -2.4 is simply nearest to 2.
  EXPECT_EQ(chart.At(1).Values, (std::vector<double>{100, 102, 2}));
  EXPECT_EQ(chart.At(1).Labels, (std::vector<std::string>{"M1", "M2", "M3"}));
  EXPECT_EQ(chart.At(1).Color, report::RgbFromWindowsColor(0x0000FF));
  EXPECT_EQ(out.Totals, "Total For Period: 1,234.50");
  EXPECT_FALSE(out.HideAccountTexts);

  const TrendRow expense = Row("RENT", "EX", "", {{4, 50}}, 50);
  FillTrendChart(chart, expense, {}, Label, prepared);
  EXPECT_EQ(chart.At(1).Values, (std::vector<double>{50}));  // cleared first
}

TEST(TrendChart, ThreeAccountsUseSeriesOneToThreeAndSwitchOffTheRest) {
  auto chart = TenSeries();
  bool prepared = false;
  std::vector<TrendRow> rows = {Row("CASH", "CA", "MC", {{1, 10}, {2, 20}}),
                                Row("SALES", "IN", "MC", {{1, -30}, {2, -40}}),
                                Row("RENT", "EX", "MC", {{1, 5}, {2, 6}})};
  // With a group of rows passed in, the series follow the rows in order; the current account, here
  // rows[0], does not choose what is plotted.
  TrendOutcome out = FillTrendChart(chart, rows[0], rows, Label, prepared);
  EXPECT_TRUE(out.HideAccountTexts);
  EXPECT_TRUE(out.MoveChart);
  for (int s = 1; s <= 3; ++s) EXPECT_TRUE(chart.At(s).Active) << s;
  for (int s = 4; s <= 10; ++s) EXPECT_FALSE(chart.At(s).Active) << s;
  EXPECT_EQ(chart.At(2).Values, (std::vector<double>{30, 40}));
  EXPECT_EQ(chart.At(2).Title, "SALES");
  EXPECT_EQ(chart.At(1).Color, report::RgbFromWindowsColor(0x000080));
  EXPECT_EQ(chart.At(3).Color, report::RgbFromWindowsColor(0x00FFFF));
  out = FillTrendChart(chart, rows[1], rows, Label, prepared);
  EXPECT_FALSE(out.MoveChart);  // the chart is moved once
  EXPECT_EQ(chart.At(1).Values, (std::vector<double>{10, 20}));
}

class RepconTest : public TCompanyTest {};

TEST_F(RepconTest, EveryPipelineFindsItsQuery) {
  // Creates the module when the global is null; otherwise own3 stays null and the delete below
  // does nothing.
  TdtaQry3* own3 = dtaQry3 ? nullptr : new TdtaQry3();
  {
    // The inner block ends the container before the query module its pipelines point into is
    // deleted.
    TfrmRepcon repcon(nullptr, dtaQry, dtaQry3);
    EXPECT_EQ(repcon.Pipelines().Count(), 91);
    EXPECT_EQ(repcon.Unbound(), std::vector<std::string>{});
    // The three spellings of the names show that the look-up ignores case.
    ASSERT_NE(repcon.Pipelines().Find("PDBSANALY"), nullptr);
    EXPECT_EQ(repcon.Pipelines().Find("pDbSanaly")->DataSource(),
              &dtaQry->Source("qrySanaly"));
    EXPECT_EQ(repcon.Pipelines().Find("pDbOPR")->DataSource(), &dtaQry->Source("qrySales"));
    EXPECT_EQ(repcon.Pipelines().Find("pDbrepctrl")->DataSource(),
              &dtaQry3->Source("qryRepctrl"));
    EXPECT_EQ(frmRepcon, &repcon);
  }
  delete own3;
}

}  // namespace
}  // namespace tb
