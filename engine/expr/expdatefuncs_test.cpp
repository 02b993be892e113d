/*
 * Checks the date and time functions by evaluating expression text. Most cases pair an expression
 * with the expected result written as text, where NULL and a raised error have forms of their own.
 * The clock functions have no fixed answer, so their test evaluates them one by one, reads the raw
 * value buffers and holds them between two clock readings.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/testing/expscalar_testutil.h"

namespace tb {
namespace {

using scalartest::Eval;
using scalartest::ExpectCases;

// A part the value lacks is 0, not NULL, because Extract starts its result at 0 and fills it only
// when the value has that part. Day of year is 31 + 29 = 60.
TEST(DateFuncsTest, ExtractEveryPartOfADate) {
  // Due is 2024-02-29, a Thursday.
  ExpectCases({
      {"EXTRACT(YEAR FROM Due)", "i:2024"},
      {"EXTRACT(MONTH FROM Due)", "i:2"},
      {"EXTRACT(DAY FROM Due)", "i:29"},
      {"EXTRACT(WEEK FROM Due)", "i:9"},
      {"EXTRACT(DAYOFWEEK FROM Due)", "i:4"},
      {"EXTRACT(DAYOFYEAR FROM Due)", "i:60"},
      {"EXTRACT(HOUR FROM Due)", "i:0"},
      {"EXTRACT(MINUTE FROM Due)", "i:0"},
      {"EXTRACT(SECOND FROM Due)", "i:0"},
      {"EXTRACT(MSECOND FROM Due)", "i:0"},
  });
}

// The time is 45296789 ms: / 3600000 gives hour 12, / 60000 gives 754 and % 60 leaves minute 34.
TEST(DateFuncsTest, ExtractEveryPartOfATime) {
  // At is 12:34:56.789; a time has no date parts.
  ExpectCases({
      {"EXTRACT(HOUR FROM At)", "i:12"},
      {"EXTRACT(MINUTE FROM At)", "i:34"},
      {"EXTRACT(SECOND FROM At)", "i:56"},
      {"EXTRACT(MSECOND FROM At)", "i:789"},
      {"EXTRACT(YEAR FROM At)", "i:0"},
      {"EXTRACT(MONTH FROM At)", "i:0"},
      {"EXTRACT(DAY FROM At)", "i:0"},
      {"EXTRACT(WEEK FROM At)", "i:0"},
      {"EXTRACT(DAYOFWEEK FROM At)", "i:0"},
      {"EXTRACT(DAYOFYEAR FROM At)", "i:0"},
  });
}

// Extract rounds before it splits off the day, so 86399999.6 ms becomes 86400000, which is hour 0
// of January 2 and not hour 24 of January 1.
TEST(DateFuncsTest, ExtractFromATimestampRoundsToWholeMilliseconds) {
  // Stamp is 2021-01-01 23:59:59.9996 ms: the rounding carries into the next day.
  ExpectCases({
      {"EXTRACT(YEAR FROM Stamp)", "i:2021"},
      {"EXTRACT(MONTH FROM Stamp)", "i:1"},
      {"EXTRACT(DAY FROM Stamp)", "i:2"},
      {"EXTRACT(HOUR FROM Stamp)", "i:0"},
      {"EXTRACT(MSECOND FROM Stamp)", "i:0"},
      {"EXTRACT(DAYOFYEAR FROM Stamp)", "i:2"},
      {"EXTRACT(DAYOFWEEK FROM Stamp)", "i:6"},
      {"EXTRACT(WEEK FROM Stamp)", "i:53"},
      {"EXTRACT(HOUR FROM CAST('2023-06-15 17:45:30.250' AS TIMESTAMP))", "i:17"},
      {"EXTRACT(MINUTE FROM CAST('2023-06-15 17:45:30.250' AS TIMESTAMP))", "i:45"},
      {"EXTRACT(SECOND FROM CAST('2023-06-15 17:45:30.250' AS TIMESTAMP))", "i:30"},
      {"EXTRACT(MSECOND FROM CAST('2023-06-15 17:45:30.250' AS TIMESTAMP))", "i:250"},
      {"EXTRACT(DAY FROM CAST('2023-06-15 17:45:30.250' AS TIMESTAMP))", "i:15"},
  });
}

// An ISO week belongs to the year of its Thursday: 2021-01-01 is a Friday whose Thursday is
// 2020-12-31, hence week 53. The last two cases are the inclusive limits of DatePart, beyond which
// it returns 0.
TEST(DateFuncsTest, IsoWeeksAndWeekdaysAtYearEnds) {
  ExpectCases({
      {"EXTRACT(WEEK FROM '2021-01-01')", "i:53"},
      {"EXTRACT(WEEK FROM '2024-12-30')", "i:1"},
      {"EXTRACT(WEEK FROM '2024-12-29')", "i:52"},
      {"EXTRACT(WEEK FROM '2026-01-01')", "i:1"},
      {"EXTRACT(WEEK FROM '2020-12-31')", "i:53"},
      {"EXTRACT(WEEK FROM '2023-01-01')", "i:52"},
      {"EXTRACT(WEEK FROM '2023-01-02')", "i:1"},
      {"EXTRACT(DAYOFWEEK FROM '2024-03-03')", "i:7"},  // a Sunday
      {"EXTRACT(DAYOFWEEK FROM '2024-03-04')", "i:1"},  // a Monday
      {"EXTRACT(DAYOFYEAR FROM '2023-12-31')", "i:365"},
      {"EXTRACT(DAYOFYEAR FROM '2024-12-31')", "i:366"},
      {"EXTRACT(WEEK FROM '0001-01-01')", "i:1"},
      {"EXTRACT(WEEK FROM '9999-12-31')", "i:52"},
  });
}

// The null test comes before the choice of part, so even HOUR of a NULL date is NULL, while HOUR
// of a real date is 0.
TEST(DateFuncsTest, ExtractOfNullIsNull) {
  ExpectCases({
      {"EXTRACT(YEAR FROM NoDue)", "NULL"},
      {"EXTRACT(HOUR FROM NoDue)", "NULL"},
      {"EXTRACT(DAY FROM NULL)", "NULL"},
  });
}

// Each split is what remains below the next larger unit, with years of 365 days: 3723004 is 1 h, 2
// min, 3 s and 4 ms. Negative counts keep their sign, and 1E30 raises because it exceeds the
// 64-bit range.
TEST(DateFuncsTest, MillisecondSplits) {
  ExpectCases({
      {"YEARSFROMMSECS(31536000000)", "i:1"},
      {"YEARSFROMMSECS(31535999999)", "i:0"},
      {"DAYSFROMMSECS(31622400000)", "i:1"},  // 366 days: one year and one day
      {"HOURSFROMMSECS(90000000)", "i:1"},     // one day and one hour
      {"MINSFROMMSECS(3723004)", "i:2"},
      {"SECSFROMMSECS(3723004)", "i:3"},
      {"MSECSFROMMSECS(3723004)", "i:4"},
      {"MSECSFROMMSECS(1500.9)", "i:500"},     // truncated toward zero first
      {"HOURSFROMMSECS(-7200000)", "i:-2"},
      {"MSECSFROMMSECS(-1001)", "i:-1"},
      {"SECSFROMMSECS(-1001)", "i:-1"},
      {"YEARSFROMMSECS(9223372036854775807)", "i:292471208"},
      {"DAYSFROMMSECS(Units)", "i:0"},
      {"MSECSFROMMSECS(Total)", "i:-12"},      // BCD -12.34 as a number
      {"YEARSFROMMSECS(NoUnits)", "NULL"},
      {"YEARSFROMMSECS(1E30)", "ERR EInvalidOp"},
  });
}

TEST(DateFuncsTest, CurrentDateTimeTimestampShapes) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const TDateTime before = Now();
    const auto date = scalartest::Evaluate("CURRENT_DATE");
    const auto time = scalartest::Evaluate("CURRENT_TIME()");
    const auto stamp = scalartest::Evaluate("CURRENT_TIMESTAMP");
    const TDateTime after = Now();
    // Stops the test here if an evaluation left no tree, since the checks below dereference all
    // three.
    ASSERT_TRUE(date.Tree && time.Tree && stamp.Tree);
    const TTimeStamp b = DateTimeToTimeStamp(before), a = DateTimeToTimeStamp(after);
    if (a.Date != b.Date) continue;  // midnight passed between the readings: read again

    EXPECT_EQ(date.Tree->DataType, FLD_DATE);
    EXPECT_EQ(date.Tree->ValueSize, 4);
    EXPECT_EQ(scalartest::ReadInt32(*date.Tree), b.Date);

    EXPECT_EQ(time.Tree->DataType, FLD_TIME);
    EXPECT_EQ(time.Tree->ValueSize, 4);
    const int32_t ms = scalartest::ReadInt32(*time.Tree);
    // The bounds are inclusive because all readings may fall in the same millisecond.
    EXPECT_GE(ms, b.Time);
    EXPECT_LE(ms, a.Time);

    EXPECT_EQ(stamp.Tree->DataType, FLD_TIMESTAMP);
    EXPECT_EQ(stamp.Tree->ValueSize, 8);
    double total;
    std::memcpy(&total, stamp.Tree->ValueData(), 8);
    EXPECT_GE(total, double(TimeStampToMSecs(b)));
    EXPECT_LE(total, double(TimeStampToMSecs(a)));
    EXPECT_EQ(total, double(int64_t(total)));  // whole milliseconds
    EXPECT_EQ(Eval("EXTRACT(YEAR FROM CURRENT_DATE) = EXTRACT(YEAR FROM CURRENT_TIMESTAMP)"),
              "b:1");
    // One attempt within a single day is enough, so the loop runs out only if every attempt was
    // skipped.
    return;
  }
  FAIL() << "the date changed during every attempt";
}

}  // namespace
}  // namespace tb
