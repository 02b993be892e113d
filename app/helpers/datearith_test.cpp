/*
 * Checks the calendar arithmetic against fixed dates: moves by months and years, month ends,
 * counts between two dates, and time differences. Moves by whole months and the counts run from
 * tables whose rows are traced on failure, while special cases stand as single expectations. Moved
 * dates are compared exactly, since a kept time of day must survive unchanged; the unit
 * conversions allow for floating-point rounding.
 */
#include "app/helpers/datearith.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime DT(int y, int m, int d, int h, int n) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, 0, 0);
}

struct MoveCase {
  TDateTime From;
  double By;
  TDateTime Expected;
};

TEST(AddMonthsClamping, MonthEndsAndYearWraps) {
  const MoveCase cases[] = {
      {D(2024, 1, 31), 1, D(2024, 2, 29)},    {D(2023, 1, 31), 1, D(2023, 2, 28)},
      {D(2024, 5, 31), 1, D(2024, 6, 30)},    {D(2024, 1, 15), -1, D(2023, 12, 15)},
      {D(2024, 1, 15), -13, D(2022, 12, 15)}, {D(2024, 3, 15), 10, D(2025, 1, 15)},
      {D(2024, 1, 15), -12, D(2023, 1, 15)},  {D(2024, 12, 15), 12, D(2025, 12, 15)},
      {D(2024, 12, 15), 13, D(2026, 1, 15)},  {D(2024, 1, 30), 1, D(2024, 2, 29)},
      {D(2024, 3, 31), -1, D(2024, 2, 29)},   {D(2024, 8, 31), 1, D(2024, 9, 30)},
      {D(2024, 2, 29), 0, D(2024, 2, 29)},    {D(2024, 1, 15), -24, D(2022, 1, 15)},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.From << " + " << c.By);
    EXPECT_EQ(AddMonths(c.From, c.By), c.Expected);
    // Each row also runs as a subtraction of the negated count, so both functions must clamp
    // alike: 31 March 2024 gives 29 February either way.
    EXPECT_EQ(SubtractMonths(c.From, -c.By), c.Expected);
  }
}

TEST(AddMonthsClamping, FractionalMonthsCountThirtyDaysAndTimeIsKept) {
  // The whole month moves first and the fraction follows as days: 15 January plus a month is 15
  // February, and 15 days more is 1 March in a leap year.
  EXPECT_EQ(AddMonths(D(2024, 1, 15), 1.5), D(2024, 3, 1));
  EXPECT_EQ(AddMonths(D(2024, 3, 15), -1.5), D(2024, 1, 31));
  EXPECT_EQ(AddMonths(D(2024, 1, 15), 0.5), D(2024, 1, 30));
  EXPECT_EQ(AddMonths(DT(2024, 1, 31, 18, 30), 1), DT(2024, 2, 29, 18, 30));
  EXPECT_THROW(AddMonths(D(9999, 12, 1), 1), EConvertError);
  EXPECT_THROW(AddMonths(D(2024, 1, 1), 1e12), EConvertError);
}

TEST(AddYearsClamping, LeapDayAndFractions) {
  EXPECT_EQ(AddYears(D(2024, 2, 29), 1), D(2025, 2, 28));
  EXPECT_EQ(AddYears(D(2024, 2, 29), 4), D(2028, 2, 29));
  EXPECT_EQ(SubtractYears(D(2024, 2, 29), 1), D(2023, 2, 28));
  // Half of 365.25 days is 182.625, so a fractional year can bring in a time of day: midnight
  // becomes 15:00.
  EXPECT_EQ(AddYears(D(2024, 1, 1), 0.5), D(2024, 1, 1) + 182.625);
  EXPECT_EQ(AddYears(DT(2020, 6, 1, 9, 0), -2), DT(2018, 6, 1, 9, 0));
}

TEST(LastDayOfMonthRule, KeepsTheTimeOfDay) {
  EXPECT_EQ(LastDayOfMonth(D(2024, 2, 10)), D(2024, 2, 29));
  EXPECT_EQ(LastDayOfMonth(D(2023, 2, 10)), D(2023, 2, 28));
  EXPECT_EQ(LastDayOfMonth(D(2024, 4, 1)), D(2024, 4, 30));
  EXPECT_EQ(LastDayOfMonth(DT(2024, 12, 5, 6, 0)), DT(2024, 12, 31, 6, 0));
  EXPECT_TRUE(IsLastDayOfMonth(DT(2024, 2, 29, 18, 0)));
  EXPECT_FALSE(IsLastDayOfMonth(D(2024, 2, 28)));
  EXPECT_TRUE(IsFirstDayOfMonth(DT(2024, 3, 1, 23, 59)));
  EXPECT_FALSE(IsFirstDayOfMonth(D(2024, 3, 2)));
  EXPECT_EQ(DayOfMonth(DT(2024, 3, 17, 12, 0)), 17);
}

struct CountCase {
  TDateTime A, B;
  int32_t Years, Months, FullMonths;
};

TEST(CountingBetweenDates, AgesAndFullMonths) {
  // In the first row the 9th falls short of the 10th, so 288 calendar months hold only 287 full
  // ones and the age stays 23. The last row shows that a month's end does not stand in for a day
  // it lacks: 31 January to 29 February is 0 full months.
  const CountCase cases[] = {
      {D(2000, 5, 10), D(2024, 5, 9), 23, 288, 287}, {D(2000, 5, 10), D(2024, 5, 10), 24, 288, 288},
      {D(2000, 5, 10), D(1999, 5, 9), -1, -12, -1},  {D(2023, 1, 31), D(2024, 2, 28), 1, 13, 12},
      {D(2024, 3, 15), D(2024, 5, 10), 0, 2, 1},     {D(2023, 3, 15), D(2024, 3, 10), 0, 12, 11},
      {D(2023, 11, 15), D(2024, 2, 20), 0, 3, 3},    {D(2024, 1, 1), D(2024, 1, 1), 0, 0, 0},
      {D(2024, 1, 31), D(2024, 2, 29), 0, 1, 0},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.A << " .. " << c.B);
    EXPECT_EQ(YearsBetween(c.A, c.B), c.Years);
    EXPECT_EQ(MonthsBetween(c.A, c.B), c.Months);
    EXPECT_EQ(FullMonthsBetween(c.A, c.B), c.FullMonths);
  }
  EXPECT_EQ(MonthsSince(Date()), 0);
  // Holds on whatever day the test runs: clamping can only move the start to an earlier day of the
  // month, so today's day is always reached.
  EXPECT_EQ(MonthsSince(AddMonths(Date(), -3)), 3);
}

TEST(TimeDifferences, UnitsAndTheMillisecondTolerance) {
  const TDateTime a = DT(2024, 1, 1, 10, 0);
  const TDateTime b = DT(2024, 1, 1, 11, 30);
  EXPECT_DOUBLE_EQ(HoursBetween(a, b), 1.5);
  EXPECT_DOUBLE_EQ(MinutesBetween(a, b), 90);
  EXPECT_DOUBLE_EQ(SecondsBetween(a, b), 5400);
  EXPECT_DOUBLE_EQ(HoursBetween(b, a), -1.5);
  const TDateTime halfMs = a + 0.5 / MSecsPerDay;
  EXPECT_TRUE(SameInstant(a, halfMs));
  // Exactly 0, not merely close to it, because the two values count as the same instant.
  EXPECT_EQ(MinutesBetween(a, halfMs), 0);
  EXPECT_FALSE(SameInstant(a, a + 2.0 / MSecsPerDay));
  EXPECT_DOUBLE_EQ(AddMinutes(a, 90), b);
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
}

}  // namespace
}  // namespace tb
