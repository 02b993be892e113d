/*
 * Checks the date limit, the period labels and the log remark with fixed dates, without a form or
 * a company. Leap years, an empty date and both sides of the 24-month limit are covered.
 */
#include "statements/bsplrules.h"

#include <gtest/gtest.h>

namespace tb::statements {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST(StatementRules, MonthEndedIsTheMonthsLastDayWithinTwentyFourFiscalMonths) {
  EXPECT_EQ(MonthEndedOf(D(2024, 3, 15), D(2026, 5, 15)), D(2024, 3, 31));
  EXPECT_EQ(MonthEndedOf(0, D(2024, 2, 10)), D(2024, 2, 29));
  const TDateTime first = FirstFiscalDate(1, 2024);
  EXPECT_EQ(MonthEndedHint(D(2025, 12, 31), first), "");
  EXPECT_EQ(MonthEndedHint(D(2026, 1, 31), first), "Date cannot be later than 31/12/2025");
  // The limit moves with the fiscal year: a start in April 2024 allows March 2026, which a January
  // start refuses.
  EXPECT_EQ(MonthEndedHint(D(2026, 3, 31), FirstFiscalDate(4, 2024)), "");
}

TEST(StatementRules, PeriodLabelsAndRemarks) {
  // Twelve and three months, both counting March 2024, start in April 2023 and January 2024.
  const TPeriodLabels l = PeriodLabels(D(2024, 3, 31), 12, 3);
  EXPECT_EQ(l.YtdFrom, "01/04/2023");
  EXPECT_EQ(l.TwelveFrom, "From 01/04/2023");
  EXPECT_EQ(l.CompareFrom, "From 01/01/2024");
  EXPECT_EQ(StatementRemarks(D(2024, 3, 31), {OutputKind::Screen, ""}), "Month Ended: 31/03/2024, SCR");
  EXPECT_EQ(StatementRemarks(D(2024, 3, 31), {OutputKind::Printer, ""}), "Month Ended: 31/03/2024, PRINTER");
  EXPECT_EQ(StatementRemarks(D(2024, 3, 31), {OutputKind::File, "C:\\X\\PL.XLS"}),
            "Month Ended: 31/03/2024, FILE: C:\\X\\PL.XLS");
}

}  // namespace
}  // namespace tb::statements
