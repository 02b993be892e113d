/*
 * Checks the date and time conversions against known day numbers, every calendar day from year 1
 * to 9999, and edge cases of sign, rounding and range. Many cases compare doubles exactly, which
 * works because whole days and quarters of a day are exact in a double. Calendar fields are often
 * packed into one decimal number so that a single comparison covers them. The clock test reads the
 * real local clock, so its bounds allow for time passing between calls.
 */
#include "platform/rtl/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// value is both the expected encoding of the date and the input for decoding it.
struct DateCase {
  int y, m, d;
  double value;
};

TEST(DateTimeEncode, KnownDatesHaveTheirDayNumbers) {
  const DateCase cases[] = {{1899, 12, 30, 0},      {1899, 12, 31, 1},       {1900, 1, 1, 2},
                            {1899, 12, 29, -1},     {2000, 1, 1, 36526},     {2004, 6, 30, 38168},
                            {2024, 2, 29, 45351},   {1, 1, 1, -693593},      {9999, 12, 31, 2958465}};
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.value) << c.y << "-" << c.m << "-" << c.d;
    int y, m, d;
    DecodeDate(c.value, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.value;
  }
}

TEST(DateTimeEncode, EveryDayOfTheCalendarRoundTrips) {
  // Starts at the day number of 0001-01-01 and grows by one per date, so a gap or a repeat in the
  // encoding fails.
  int32_t expected = -693593;
  for (int y = 1; y <= 9999; ++y)
    for (int m = 1; m <= 12; ++m)
      for (int d = 1; d <= DaysInMonth(y, m); ++d) {
        TDateTime v;
        ASSERT_TRUE(TryEncodeDate(y, m, d, v));
        ASSERT_EQ(v, expected);
        // Decoding is tried on the days around month ends, which includes 28 February in leap and
        // common years alike.
        if (d == 1 || d == 28 || d == DaysInMonth(y, m)) {
          int yy, mm, dd;
          DecodeDate(v >= 0 ? v + 0.75 : v - 0.75, yy, mm, dd);  // time by magnitude
          ASSERT_EQ(yy * 10000 + mm * 100 + dd, y * 10000 + m * 100 + d);
        }
        ++expected;
      }
}

TEST(DateTimeEncode, InvalidDatesAndTimesAreRefused) {
  const int bad[][3] = {{0, 1, 1}, {10000, 1, 1}, {2023, 2, 29}, {1900, 2, 29}, {2024, 4, 31},
                        {2024, 0, 1}, {2024, 13, 1}, {2024, 1, 0}};
  for (const auto& b : bad) {
    // The marker value shows that a refused date leaves the result as it was.
    TDateTime v = 123;
    EXPECT_FALSE(TryEncodeDate(b[0], b[1], b[2], v));
    EXPECT_EQ(v, 123);
  }
  // The try block lets the message text be compared; FAIL ends the test if nothing is thrown.
  try {
    EncodeDate(2023, 2, 29);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "Invalid argument to date encode");
  }
  TDateTime v;
  EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, v));
  EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, v));
  EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTimeLeapYears, GregorianRule) {
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
  EXPECT_FALSE(IsLeapYear(2100));
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(2023, 2), 28);
  EXPECT_EQ(DaysInMonth(2023, 4), 30);
  EXPECT_EQ(DaysInMonth(2023, 13), 0);
  EXPECT_EQ(MonthDays[1][1], 29);
}

TEST(DateTimeNegative, FractionIsTakenByMagnitude) {
  int y, m, d, h, n, s, ms;
  DecodeDate(-1.25, y, m, d);
  DecodeTime(-1.25, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
  EXPECT_EQ(h, 6);
  EXPECT_EQ(n, 0);
  TTimeStamp ts = DateTimeToTimeStamp(-1.25);
  // The total is -108,000,000 milliseconds: one whole day, negated, and 21,600,000 left over.
  EXPECT_EQ(ts.Date, DateDelta - 1);
  EXPECT_EQ(ts.Time, 6 * 3600000);
  EXPECT_EQ(TimeStampToDateTime(ts), -1.25);
  // -0.5 is still day 0 (1899-12-30), at noon.
  DecodeDate(-0.5, y, m, d);
  DecodeTime(-0.5, h, n, s, ms);
  EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
  EXPECT_EQ(h, 12);
}

TEST(DateTimeRounding, MillisecondsRoundToNearest) {
  TDateTime noon = EncodeTime(12, 0, 0, 0);
  int h, n, s, ms;
  DecodeTime(noon + 0.4 / MSecsPerDay, h, n, s, ms);
  EXPECT_EQ(ms, 0);
  DecodeTime(noon + 0.6 / MSecsPerDay, h, n, s, ms);
  EXPECT_EQ(ms, 1);
  // Just below the next midnight rounds up into the next day.
  TTimeStamp ts = DateTimeToTimeStamp(0.99999999999);
  // The value is about 86,399,999.999 milliseconds and rounds to 86,400,000, a full day.
  EXPECT_EQ(ts.Date, DateDelta + 1);
  EXPECT_EQ(ts.Time, 0);
  DecodeTime(EncodeTime(23, 59, 59, 999), h, n, s, ms);
  EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);
}

TEST(DateTimeWeekday, SundayIsOne) {
  EXPECT_EQ(DayOfWeek(0), 7);                        // 1899-12-30, a Saturday
  EXPECT_EQ(DayOfWeek(EncodeDate(2004, 10, 11)), 2);  // a Monday
  EXPECT_EQ(DayOfWeek(EncodeDate(2004, 10, 10) + 0.9), 1);
  int y, m, d, dow;
  EXPECT_TRUE(DecodeDateFully(EncodeDate(2024, 2, 29), y, m, d, dow));
  EXPECT_EQ(dow, 5);
  // False here because 2023 is a common year, not because the date failed to decode.
  EXPECT_FALSE(DecodeDateFully(EncodeDate(2023, 3, 1), y, m, d, dow));
}

// ey, em and ed are the expected date after adding months.
struct IncMonthCase {
  int y, m, d, months, ey, em, ed;
};

TEST(DateTimeIncMonth, ClampsToMonthEnd) {
  const IncMonthCase cases[] = {
      {2024, 1, 31, 1, 2024, 2, 29},   {2023, 1, 31, 1, 2023, 2, 28},  {2024, 5, 31, 1, 2024, 6, 30},
      {2024, 3, 31, -1, 2024, 2, 29},  {2024, 1, 15, -1, 2023, 12, 15}, {2024, 1, 15, -13, 2022, 12, 15},
      {2024, 3, 15, 10, 2025, 1, 15},  {2024, 12, 31, 2, 2025, 2, 28},  {2024, 2, 29, 12, 2025, 2, 28},
      {2024, 2, 29, 48, 2028, 2, 29},  {2024, 1, 1, -12, 2023, 1, 1},   {2024, 1, 1, 0, 2024, 1, 1}};
  for (const auto& c : cases) {
    // The added 0.75 checks that 18:00 survives the change of month.
    TDateTime r = IncMonth(EncodeDate(c.y, c.m, c.d) + 0.75, c.months);
    EXPECT_EQ(r, EncodeDate(c.ey, c.em, c.ed) + 0.75) << c.y << "-" << c.m << "-" << c.d << " + " << c.months;
  }
  // A date before 1899-12-30 keeps its time of day by magnitude.
  EXPECT_EQ(IncMonth(-1.25, 1), 30.25);
  // The result would be in year 10000, which EncodeDate refuses.
  EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1), 1), EConvertError);
}

TEST(DateTimeReplace, TimeAndDateParts) {
  TDateTime v = EncodeDate(2004, 6, 30) + 0.5;
  // Only the fraction of 3.25 is used; its whole days are ignored.
  ReplaceTime(v, 3.25);
  EXPECT_EQ(v, EncodeDate(2004, 6, 30) + 0.25);
  TDateTime neg = -3.5;
  ReplaceTime(neg, 0.25);
  EXPECT_EQ(neg, -3.25);
  TDateTime w = 10.75;
  ReplaceDate(w, 20.5);
  EXPECT_EQ(w, 20.75);
}

TEST(DateTimeStamps, ConversionsAndValidation) {
  // TTimeStamp lists Time before Date, so {0, 1} is midnight on day 1.
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(1, 1, 1)), (TTimeStamp{0, 1}));
  EXPECT_EQ(DateTimeToTimeStamp(EncodeDate(2004, 6, 30) + EncodeTime(10, 30, 0, 5)),
            (TTimeStamp{37800005, 38168 + DateDelta}));
  EXPECT_EQ(TimeStampToMSecs({5, 2}), 2LL * MSecsPerDay + 5);
  EXPECT_EQ(MSecsToTimeStamp(2LL * MSecsPerDay + 5), (TTimeStamp{5, 2}));
  // Division toward zero leaves day 0 and the whole -5 in Time.
  EXPECT_EQ(MSecsToTimeStamp(-5).Time, -5);
  EXPECT_EQ(TimeStampToDateTime({MSecsPerDay / 2, DateDelta}), 0.5);
  try {
    TimeStampToDateTime({0, 0});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'0.0' is not a valid timestamp");
  }
  EXPECT_THROW(TimeStampToMSecs({-1, 5}), EConvertError);
  // MSecsPerDay is the first Time past the valid range.
  EXPECT_THROW(TimeStampToMSecs({MSecsPerDay, 5}), EConvertError);
  EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EInvalidOp);
  EXPECT_THROW(DateTimeToTimeStamp(1e300), EInvalidOp);
  // Round trip of a timestamp through TDateTime keeps every millisecond.
  for (int32_t ms = 0; ms < MSecsPerDay; ms += 999) {
    // 700000 lies after DateDelta and 600000 before it, so both signs of the day are covered.
    TTimeStamp ts{ms, 700000};
    ASSERT_EQ(DateTimeToTimeStamp(TimeStampToDateTime(ts)), ts) << ms;
    TTimeStamp early{ms, 600000};
    ASSERT_EQ(DateTimeToTimeStamp(TimeStampToDateTime(early)), early) << ms;
  }
}

TEST(DateTimeClock, NowIsTodayPlusTime) {
  TDateTime today = Date();
  TDateTime now = Now();
  EXPECT_EQ(today, std::floor(today));
  EXPECT_GE(now, today);
  // The two-day bound leaves room for midnight passing between the Date and Now calls.
  EXPECT_LT(now, today + 2);
  int y, m, d;
  DecodeDate(today, y, m, d);
  // The year may likewise change between the two readings.
  EXPECT_TRUE(y == CurrentYear() || y + 1 == CurrentYear());
  EXPECT_GE(Time(), 0);
  EXPECT_LT(Time(), 1);
}

}  // namespace
}  // namespace tb
