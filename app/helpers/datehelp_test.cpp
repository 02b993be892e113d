/*
 * Checks the month bounds, the date parts and the fixed texts for dates, clock times and elapsed
 * times. Expected texts are written out literally, so a change in padding, separators or plural
 * endings fails a test. The two larger groups of time texts run from tables that name the failing
 * input.
 */
#include "app/helpers/datehelp.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

TEST(DateParts, MonthBoundsAndParts) {
  // Each day of a leap February must give the same bounds, and the added 0.75 (18:00) must be
  // dropped from the first of the month.
  for (int day = 1; day <= 29; ++day) {
    EXPECT_EQ(EndOfMonth(D(2024, 2, day)), D(2024, 2, 29));
    EXPECT_EQ(FirstOfMonth(D(2024, 2, day) + 0.75), D(2024, 2, 1));
  }
  EXPECT_EQ(EndOfMonth(D(2023, 2, 3)), D(2023, 2, 28));
  EXPECT_EQ(EndOfMonth(D(2024, 12, 31) + 0.5), D(2024, 12, 31));
  const TDateTime d = D(2024, 3, 5);
  EXPECT_EQ(YearOfDate(d), 2024);
  EXPECT_EQ(MonthOfDate(d), 3);
  EXPECT_EQ(DayOfDate(d), 5);
  EXPECT_EQ(DatePart("year", d), 2024);
  EXPECT_EQ(DatePart("month", d), 3);
  EXPECT_EQ(DatePart("all", d), 20240305);
  EXPECT_EQ(DatePart("day", d), 5);
  EXPECT_EQ(DatePart("", d), 5);
  EXPECT_EQ(MonthSpan(D(2024, 6, 1), D(2024, 1, 31)), 6);
  EXPECT_EQ(MonthSpan(D(2025, 1, 1), D(2024, 12, 1)), -10);  // years ignored
}

TEST(DateTexts, IsoFormsAndReadingBack) {
  EXPECT_EQ(DateToIso(D(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(DateToIso(D(999, 12, 1)), "999-12-01");
  EXPECT_EQ(DateTimeToIso(D(2024, 3, 5) + EncodeTime(9, 7, 3, 0)), "2024-03-05 09:07:03");
  EXPECT_EQ(IsoOrDmyTextToDate("2024-03-05"), D(2024, 3, 5));
  EXPECT_EQ(IsoOrDmyTextToDate("05/03/2024"), D(2024, 3, 5));
  // This text has the right shape but names a day that does not exist; the next one has no date
  // shape at all.
  EXPECT_THROW(IsoOrDmyTextToDate("31/02/2024"), EConvertError);
  EXPECT_THROW(IsoOrDmyTextToDate("garbage"), EConvertError);
}

TEST(TimeTexts, TwelveHourClock) {
  // The rows cover each way through the function: an hour above 12, 12 itself, morning hours,
  // minutes missing or of one digit, and texts that are only lower-cased because they hold "am" or
  // "pm" or no colon.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"13:5", "1:05pm"},     {"12:30", "12:30pm"}, {"9:30", "9:30am"},
               {"0:15", "0:15am"},     {"23:59", "11:59pm"}, {"10:", "10:00am"},
               {"9:30 AM", "9:30 am"}, {"1PM", "1pm"},       {"NOON", "noon"}};
  for (const auto& c : cases) EXPECT_EQ(TimeTo12Hour(c.In), c.Out) << c.In;
  EXPECT_THROW(TimeTo12Hour("x:10"), EConvertError);
}

// Truncating the floating differences read 61 seconds as 60.999... and showed one second less.
TEST(TimeTexts, ElapsedTimeCountsWholeSecondsExactly) {
  const TDateTime start = D(2024, 1, 1) + EncodeTime(8, 0, 0, 0);
  const struct {
    int Seconds;
    const char* Text;
  } cases[] = {{0, "0 Seconds"},
               {1, "1 Second"},
               {59, "59 Seconds"},
               {60, "1 Minute 0 Seconds"},
               {61, "1 Minute 1 Second"},
               {125, "2 Minutes 5 Seconds"},
               {3600, "1 Hour 0 Minutes 0 Seconds"},
               {3725, "1 Hour 2 Minutes 5 Seconds"},
               {7261, "2 Hours 1 Minute 1 Second"}};
  for (const auto& c : cases) {
    // The end is encoded from clock parts instead of adding a fraction to start, so it carries its
    // own rounding as a real time would. For 7261 seconds the parts are 8 + 2 hours, 121 % 60 = 1
    // minute and 1 second, giving 10:01:01.
    const TDateTime end =
        D(2024, 1, 1) + EncodeTime(8 + c.Seconds / 3600, c.Seconds / 60 % 60, c.Seconds % 60, 0);
    EXPECT_EQ(ElapsedTimeText(start, end), c.Text) << c.Seconds;
  }
  // A started second does not count until it is complete: 999 ms is still 0.
  EXPECT_EQ(ElapsedTimeText(start, start + 999.0 / MSecsPerDay), "0 Seconds");
  EXPECT_EQ(ElapsedTimeText(start, start - 5.0 / SecsPerDay), "-5 Seconds");
}

}  // namespace
}  // namespace tb
