/*
 * Checks the date differences, the weekday and week rules and the millisecond split against tables
 * of fixed expected values. The cases sit where the rules turn: truncation toward zero, year
 * boundaries, leap years and dates before 1899-12-30, whose values are negative. Several dates
 * carry a fraction of a day to show that the time does not change a calendar result. No test
 * shares state with another.
 */
#include "engine/storage/convert/datecalc.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

// A moment; before 1899-12-30 the time of day counts by magnitude.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0) {
  const TDateTime date = EncodeDate(y, m, d), time = EncodeTime(h, n, s, z);
  return date < 0 ? date - time : date + time;
}

TEST(DateTimeDiffTruncatesTowardZeroNotPerPart, Table) {
  struct Case {
    TDateTime a, b;
    int64_t seconds, hours, days, weeks;
  };
  // The first row is 86,399.5 seconds, so 0 days, where day numbers alone would give 1. The fifth
  // compares -1.25 with -2.75: plain subtraction gives 36 hours, the time stamps give the true 12.
  const Case cases[] = {
      {At(2004, 1, 2), At(2004, 1, 1, 0, 0, 0, 500), 86399, 23, 0, 0},
      {At(2004, 1, 1, 0, 0, 0, 500), At(2004, 1, 2), -86399, -23, 0, 0},
      {At(2004, 1, 15, 12), At(2004, 1, 1), 14 * 86400 + 43200, 14 * 24 + 12, 14, 2},
      {At(2004, 1, 1), At(2004, 1, 1), 0, 0, 0, 0},
      // Dates before 1899-12-30 are negative TDateTimes whose time counts by magnitude.
      {At(1899, 12, 29, 6), At(1899, 12, 28, 18), 12 * 3600, 12, 0, 0},
      {At(2000, 1, 1), At(1800, 1, 1), 73048LL * 86400, 73048LL * 24, 73048, 10435},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeDiffSeconds(c.a, c.b), c.seconds);
    EXPECT_EQ(DateTimeDiffHours(c.a, c.b), c.hours);
    EXPECT_EQ(DateTimeDiffDays(c.a, c.b), c.days);
    EXPECT_EQ(DateTimeDiffWeeks(c.a, c.b), c.weeks);
  }
}

TEST(MonthHasNthWeekdayPicksTheRightWeek, October2004Mondays) {
  struct Case {
    int which, weekday, day;
    bool expected;
  };
  // The Mondays are the 4th, 11th, 18th and 25th, so the 25th is both fourth and last. Codes 31
  // and 37 lie just outside the enum.
  const Case cases[] = {
      {NthWeekdaySecond, 2, 11, true},
      {NthWeekdaySecond, 2, 4, false},
      {NthWeekdaySecond, 2, 18, false},
      {NthWeekdayFirst, 2, 4, true},
      {NthWeekdayThird, 2, 18, true},
      {NthWeekdayFourth, 2, 25, true},
      {NthWeekdayLast, 2, 25, true},
      {NthWeekdayLast, 2, 18, false},
      {NthWeekdaySecond, 3, 11, false},  // 11 October 2004 is no Tuesday
      {31, 2, 4, false},
      {37, 2, 25, false},
      {NthWeekdayLast, 1, 31, true},  // a Sunday on the month's last day
  };
  for (const Case& c : cases)
    EXPECT_EQ(MonthHasNthWeekday(c.which, c.weekday, EncodeDate(2004, 10, c.day)), c.expected)
        << c.which << " " << c.weekday << " " << c.day;
}

TEST(ISOWeekNumberAtYearBoundaries, Table) {
  struct Case {
    int y, m, d, week;
  };
  const Case cases[] = {
      {2005, 1, 1, 53},  {2005, 1, 2, 53},   {2005, 1, 3, 1},    {2004, 12, 31, 53},
      {2003, 12, 29, 1}, {2008, 12, 29, 1},  {2009, 12, 31, 53}, {2010, 1, 3, 53},
      {2010, 1, 4, 1},   {2004, 6, 30, 27},  {1, 1, 1, 1},       {9999, 12, 31, 52},
      {1800, 1, 1, 1},   {1899, 12, 30, 52},
  };
  // The 0.75 moves a negative date to 06:00 of the next day; for the two such rows that day is in
  // the same week.
  for (const Case& c : cases)
    EXPECT_EQ(ISOWeekNumber(EncodeDate(c.y, c.m, c.d) + 0.75), c.week)
        << c.y << "-" << c.m << "-" << c.d;
}

TEST(ISOWeek1StartIsTheMondayOnOrBeforeJanuary4, Table) {
  EXPECT_EQ(ISOWeek1Start(2005), EncodeDate(2005, 1, 3));
  // 4 January 2004 is a Sunday, so the Monday before it lies in the old year.
  EXPECT_EQ(ISOWeek1Start(2004), EncodeDate(2003, 12, 29));
  EXPECT_EQ(ISOWeek1Start(2009), EncodeDate(2008, 12, 29));
  EXPECT_EQ(ISOWeek1Start(2010), EncodeDate(2010, 1, 4));
  EXPECT_EQ(ISODayOfWeek(ISOWeek1Start(1)), 1);
}

TEST(DayOfWeekAndDayOfYear, Table) {
  EXPECT_EQ(ISODayOfWeek(EncodeDate(2004, 10, 11)), 1);  // Monday
  EXPECT_EQ(ISODayOfWeek(EncodeDate(2004, 10, 10)), 7);  // Sunday
  EXPECT_EQ(ISODayOfWeek(EncodeDate(1, 1, 1)), 1);
  EXPECT_EQ(DayOfYear(EncodeDate(2004, 1, 1)), 1);
  EXPECT_EQ(DayOfYear(EncodeDate(2004, 12, 31) + 0.5), 366);
  EXPECT_EQ(DayOfYear(EncodeDate(2005, 3, 1)), 60);
  // -1.5 is noon of 29 December 1899, two days before day 365.
  EXPECT_EQ(DayOfYear(EncodeDate(1899, 12, 29) - 0.5), 363);
}

TEST(MsecsSplitTakesLargerPartsAwayFirst, Table) {
  // 367 days are one 365-day year and 2 days.
  const int64_t ms = 367LL * 86400000 + 5;
  EXPECT_EQ(MsecsToYears(ms), 1);
  EXPECT_EQ(MsecsToDays(ms), 2);
  EXPECT_EQ(MsecsToMsecs(ms), 5);
  const int64_t mixed = 3LL * 86400000 + 4 * 3600000 + 5 * 60000 + 6 * 1000 + 7;
  EXPECT_EQ(MsecsToYears(mixed), 0);
  EXPECT_EQ(MsecsToDays(mixed), 3);
  EXPECT_EQ(MsecsToHours(mixed), 4);
  EXPECT_EQ(MsecsToMinutes(mixed), 5);
  EXPECT_EQ(MsecsToSeconds(mixed), 6);
  EXPECT_EQ(MsecsToMsecs(mixed), 7);
  EXPECT_EQ(MsecsToHours(-mixed), -4);
}

}  // namespace
}  // namespace tb
