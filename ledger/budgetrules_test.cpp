// The budget fill rules and amount fields as tables.
#include "ledger/budgetrules.h"

#include <gtest/gtest.h>

namespace tb::ledger {
namespace {

TEST(BudgetRules, GrowthCompoundsRoundedToCents) {
  const TBudgetMonths m = GrowthFill(1000.00, 10);
  // The first six products are exact in cents; the seventh is the first to need rounding, 1610.51
  // x 1.1 = 1771.561.
  const double expected[] = {1000.00, 1100.00, 1210.00, 1331.00, 1464.10, 1610.51, 1771.56};
  for (int n = 0; n < 7; ++n) EXPECT_DOUBLE_EQ(m[n], expected[n]) << "month " << n + 1;
}

TEST(BudgetRules, IncrementAndConstant) {
  const TBudgetMonths incr = IncrementFill(500, 25);
  EXPECT_DOUBLE_EQ(incr[0], 500);
  EXPECT_DOUBLE_EQ(incr[1], 525);
  // Month 24 lies 23 steps after month 1: 500 + 23 x 25 = 1075.
  EXPECT_DOUBLE_EQ(incr[23], 1075);
  for (double v : ConstantFill(42.50)) EXPECT_DOUBLE_EQ(v, 42.50);
}

TEST(BudgetRules, FillsFromTheQueryWindowReadTheAmountsAsShown) {
  std::array<std::string, kBudgetMonths> shown;
  // The months not set below stay at zero, which the last check of this test relies on.
  shown.fill("0.00");
  shown[0] = "12,345.67";
  shown[1] = "1,000.00";
  EXPECT_DOUBLE_EQ(ShownFill(shown)[0], 12345.67);
  // 1,000.00 is read as 1000, and 1000.335 rounds up to 1000.34.
  EXPECT_DOUBLE_EQ(IncrementFromShown(shown, 0.335)[1], 1000.34);
  EXPECT_DOUBLE_EQ(GrowthFromShown(shown, 10)[1], 1100.00);
  // Growth multiplies, so a month shown as 0.00 stays 0 whatever the percent.
  EXPECT_DOUBLE_EQ(GrowthFromShown(shown, 10)[23], 0);
}

TEST(BudgetRules, AmountFields) {
  struct Case {
    const char* Text;
    // An empty message means accepted. A minus sign is refused when it stands alone or after a
    // digit.
    const char* Message;
  } working[] = {{"", ""}, {"1000", ""}, {"-12.5", ""}, {"1,000", SBudgetNonNumeric}, {"-", SBudgetNonNumeric},
                 {"12a", SBudgetNonNumeric}, {"1-2", SBudgetNonNumeric}};
  for (const Case& c : working) EXPECT_EQ(WorkingAmountMessage(c.Text), c.Message) << "'" << c.Text << "'";
  // A query field has no message: text that is no number simply shows as 0.00, and a third decimal
  // is rounded away.
  struct Shown {
    const char* Text;
    const char* Shown;
  } query[] = {{"12,345.67", "12,345.67"}, {"12345.671", "12,345.67"}, {"", "0.00"}, {"abc", "0.00"},
               {"-1000", "-1,000.00"}};
  for (const Shown& c : query) EXPECT_EQ(QueryAmountText(c.Text), c.Shown) << "'" << c.Text << "'";
}

TEST(BudgetRules, QueryModesCycle) {
  TBudgetQueryMode m = TBudgetQueryMode::CurrentYear;
  EXPECT_STREQ(QueryModeCaption(m), "Current Year");
  EXPECT_EQ(QueryModeColumn(m, 7), "glcurr7");
  m = NextQueryMode(m);
  EXPECT_STREQ(QueryModeCaption(m), "Last Year");
  EXPECT_EQ(QueryModeColumn(m, 24), "glast24");
  m = NextQueryMode(m);
  EXPECT_STREQ(QueryModeCaption(m), "Budget");
  EXPECT_EQ(QueryModeColumn(m, 1), "glb1");
  // The third step closes the circle.
  EXPECT_EQ(NextQueryMode(m), TBudgetQueryMode::CurrentYear);
}

TEST(BudgetRules, TheSaveIsOneStatementOfBoundValues) {
  const std::string sql = BudgetUpdateSql();
  // Searching backwards from position 0 can match only at the very start, so this tests the
  // prefix.
  EXPECT_EQ(sql.rfind("update glac set glb1=:nGlb1, glb2=:nGlb2, ", 0), 0u);
  EXPECT_NE(sql.find("glb24=:nGlb24 where record=:nRecord"), std::string::npos);
  // 1.005 has a third decimal, so the 1.01 below shows that the values are rounded as they are
  // bound. The 25 arguments are 24 months and, last at index 24, the record.
  const auto args = BudgetUpdateArgs(ConstantFill(1.005), 9);
  ASSERT_EQ(args.size(), 25u);
  EXPECT_EQ(args[0].first, "nGlb1");
  EXPECT_DOUBLE_EQ(args[0].second.AsDouble(), 1.01);
  EXPECT_EQ(args[24].second.AsInteger(), 9);
}

}  // namespace
}  // namespace tb::ledger
