/*
 * Checks the conversions between field text and stored values in both directions. The parsers run
 * over tables of format and text, where a special row value marks text that must fail with an
 * exact message. The buffer functions work on a ValueBuffer: a test puts in a text or a raw value,
 * converts in place and reads the same bytes back in the other form, so an input must be set again
 * after a conversion. Expected stored values mostly come from DayNumber and Msecs, and the float
 * tests run under both point and comma settings to show that only the given separator counts.
 */
#include "engine/storage/convert/fieldconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// The tests count on a decimal point and a two-digit-year window of 50 in these defaults.
const TFormatSettings kPoint = DefaultFormatSettings();

// Makes the comma the decimal separator and the point the thousand separator, so a conversion that
// took the settings' separator for the caller's would fail.
TFormatSettings CommaSettings() {
  TFormatSettings fs;
  fs.DecimalSeparator = ',';
  fs.ThousandSeparator = '.';
  return fs;
}

// A caller's value buffer holding a text.
struct ValueBuffer {
  uint8_t bytes[FIELD_TEXT_BUFFER_SIZE];
  explicit ValueBuffer(const std::string& text = "") {
    // The fill leaves no zero after the text, so a result without its closing zero would show in
    // Text(). The copy is not bounded: `text` may have at most 255 characters.
    std::memset(bytes, 0xCC, sizeof bytes);
    std::memcpy(bytes, text.c_str(), text.size() + 1);
  }
  std::string Text() const { return reinterpret_cast<const char*>(bytes); }
  template <class T>
  T Value() const {
    T v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }
  template <class T>
  void Set(T v) {
    std::memcpy(bytes, &v, sizeof v);
  }
};

// Uses the same time stamp step as StoreDateTime, so it cannot reveal a wrong day origin; the
// fixed value 1 for 0001-01-01 further down pins that.
int32_t DayNumber(int y, int m, int d) { return DateTimeToTimeStamp(EncodeDate(y, m, d)).Date; }
// 10:30:15.250 gives ((10 * 60 + 30) * 60 + 15) * 1000 + 250 = 37,815,250.
int32_t Msecs(int h, int n, int s, int z) { return ((h * 60 + n) * 60 + s) * 1000 + z; }

// Returns a text instead of failing when nothing is raised, so the comparison shows it. Exceptions
// of other types pass through and fail the test.
std::string ConvertMessage(auto&& call) {
  try {
    call();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "(no error)";
}

// --- Dates under a format ------------------------------------------------------------------------

struct DateCase {
  const char* format;
  const char* text;
  int year, month, day;  // year 0: the text does not convert
};

class DateFormatTable : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateFormatTable, ReadsTheThreePartsInTheFormatsOrder) {
  const DateCase& c = GetParam();
  if (c.year == 0) {
    // The failing rows compare the full message, so the text must be quoted whole, not just the
    // part that did not read.
    EXPECT_EQ(ConvertMessage([&] { ParseDateByFormat(c.text, c.format, kPoint); }),
              std::string("'") + c.text + "' is not a valid date");
    return;
  }
  EXPECT_EQ(ParseDateByFormat(c.text, c.format, kPoint), EncodeDate(c.year, c.month, c.day))
      << c.format << " " << c.text;
}

// "30/06/2004/x" converts because reading ends with the third part, while "30/06" leaves the year
// empty and fails. "0074" has four characters and so escapes the window. Blanks in a format are
// skipped and do not become the separator. In the last row the whole text goes to the year and the
// month is left empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateFormatTable,
    ::testing::Values(DateCase{"dd/mm/yyyy", "30/06/2004", 2004, 6, 30},
                      DateCase{"dd/mm/yyyy", "3/6/2004", 2004, 6, 3},
                      DateCase{"dd/mm/yyyy", "30-06-2004", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "30/06/2004/x", 2004, 6, 30},
                      DateCase{"dd/mm/yyyy", "01/01/0074", 74, 1, 1},
                      DateCase{"dd/mm/yyyy", "31/06/2004", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "29/02/2004", 2004, 2, 29},
                      DateCase{"dd/mm/yyyy", "29/02/2003", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "30/06", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "aa/06/2004", 0, 0, 0},
                      DateCase{"dd/mm/yyyy", "30/06/10000", 0, 0, 0},
                      DateCase{"yyyy-mm-dd", "2004-06-30", 2004, 6, 30},
                      DateCase{"mm/dd/yyyy", "06/30/2004", 2004, 6, 30},
                      DateCase{"DD.MM.YYYY", "30.06.2004", 2004, 6, 30},
                      DateCase{" dd / mm / yyyy", "30/06/2004", 2004, 6, 30},
                      // No separator character: every date fails.
                      DateCase{"yyyymmdd", "20040630", 0, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TwoDigitYears, WindowOfFiftyInTwentyTwentyFour) {
  // The pivot is 2024 - 50 = 1974. Year 5 first becomes 1905, lies below it and moves on to 2005;
  // 74 meets the pivot exactly and stays 1974.
  EXPECT_EQ(PlaceTwoDigitYear(74, 2024, 50), 1974);
  EXPECT_EQ(PlaceTwoDigitYear(73, 2024, 50), 2073);
  EXPECT_EQ(PlaceTwoDigitYear(5, 2024, 50), 2005);
  EXPECT_EQ(PlaceTwoDigitYear(0, 2024, 50), 2000);
  EXPECT_EQ(PlaceTwoDigitYear(99, 2024, 50), 1999);
  // Window 0: the pivot's century as written.
  EXPECT_EQ(PlaceTwoDigitYear(74, 2024, 0), 2074);
  // The pivot is 2024 here, but a window of 0 adds no century, even though 2005 lies below it.
  EXPECT_EQ(PlaceTwoDigitYear(5, 2024, 0), 2005);
}

TEST(TwoDigitYears, ShortYearPartsUseTheWindowOfTheGivenSettings) {
  // The parser reads today's year by itself, so the expected years are worked out from it and are
  // not tied to one fixed year.
  const int now = CurrentCalendarYear();
  EXPECT_EQ(ParseDateByFormat("01/02/74", "dd/mm/yy", kPoint),
            EncodeDate(PlaceTwoDigitYear(74, now, 50), 2, 1));
  EXPECT_EQ(ParseDateByFormat("3.6.5", "d.m.yy", kPoint),
            EncodeDate(PlaceTwoDigitYear(5, now, 50), 6, 3));
  TFormatSettings fs;
  fs.TwoDigitYearCenturyWindow = 0;
  EXPECT_EQ(ParseDateByFormat("01/02/99", "dd/mm/yy", fs), EncodeDate(now / 100 * 100 + 99, 2, 1));
  // A year written with three or more characters is taken as written.
  EXPECT_EQ(ParseDateByFormat("01/02/074", "dd/mm/yy", kPoint), EncodeDate(74, 2, 1));
}

// --- Times under a format ------------------------------------------------------------------------

struct TimeCase {
  const char* format;
  const char* text;
  int hour, minute, second, msec;  // hour -1: the text does not convert
};

class TimeFormatTable : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeFormatTable, ReadsThePositionsTheFormatNames) {
  const TimeCase& c = GetParam();
  if (c.hour < 0) {
    EXPECT_EQ(ConvertMessage([&] { ParseTimeByFormat(c.text, c.format); }),
              std::string("'") + c.text + "' is not a valid time");
    return;
  }
  EXPECT_EQ(ParseTimeByFormat(c.text, c.format), EncodeTime(c.hour, c.minute, c.second, c.msec))
      << c.format << " " << c.text;
}

// "10:30" fails under hh:mm:ss.zzz because each position the format names must be there. In "13:00
// PM" the hour becomes 25 and is refused. "12:15" without a marker counts as AM and gives hour 0.
// AM and PM in the format set the 12-hour clock with or without the slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeFormatTable,
    ::testing::Values(TimeCase{"hh:mm:ss.zzz", "10:30:15.250", 10, 30, 15, 250},
                      TimeCase{"hh:mm:ss.zzz", "10:30", -1, 0, 0, 0},
                      TimeCase{"hh:mm:ss", "23:59:59", 23, 59, 59, 0},
                      TimeCase{"hh:mm", "24:00", -1, 0, 0, 0},
                      TimeCase{"hh:mm", "10:60", -1, 0, 0, 0},
                      TimeCase{"hh:mm", "-1:30", -1, 0, 0, 0},
                      TimeCase{"hh:mm am/pm", "12:15 AM", 0, 15, 0, 0},
                      TimeCase{"hh:mm am/pm", "12:15 PM", 12, 15, 0, 0},
                      TimeCase{"hh:mm am/pm", "1:05 pm", 13, 5, 0, 0},
                      TimeCase{"hh:mm am/pm", "1:05pm", 13, 5, 0, 0},
                      TimeCase{"hh:mm am/pm", "12:15", 0, 15, 0, 0},
                      TimeCase{"hh:mm am/pm", "13:00 PM", -1, 0, 0, 0},
                      TimeCase{"hh:mm AMPM", "11:00 pm", 23, 0, 0, 0},
                      // n is no order letter: the minutes are not read.
                      TimeCase{"hh:nn", "10:30", 10, 0, 0, 0},
                      // Without the separator left the rest splits at ".".
                      TimeCase{"hh:mm:ss:zzz", "10:30:15.5", 10, 30, 15, 5},
                      TimeCase{"hh.mm", "10.30", 10, 30, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- Date and time together --------------------------------------------------------------------------

TEST(DateTimeFormat, DatePartThenTimePart) {
  EXPECT_EQ(ParseDateTimeByFormat("30/06/2004 10:30", "dd/mm/yyyy", "hh:mm", kPoint),
            EncodeDate(2004, 6, 30) + EncodeTime(10, 30, 0, 0));
  EXPECT_EQ(ParseDateTimeByFormat("30/06/2004 1:05 pm", "dd/mm/yyyy", "hh:mm am/pm", kPoint),
            EncodeDate(2004, 6, 30) + EncodeTime(13, 5, 0, 0));
}

TEST(DateTimeFormat, MissingPartOrFormatFailsWithTheDateAndTimeMessage) {
  const char* expected = "'30/06/2004' is not a valid date and time";
  EXPECT_EQ(ConvertMessage([] { ParseDateTimeByFormat("30/06/2004", "dd/mm/yyyy", "hh:mm", kPoint); }),
            expected);
  // The blank is there but nothing follows it, which counts as a missing time.
  EXPECT_EQ(
      ConvertMessage([] { ParseDateTimeByFormat("30/06/2004 ", "dd/mm/yyyy", "hh:mm", kPoint); }),
      "'30/06/2004 ' is not a valid date and time");
  // Formats are tested for being empty before anything is read, so a good text fails as well.
  EXPECT_EQ(ConvertMessage([] { ParseDateTimeByFormat("30/06/2004 10:30", "", "hh:mm", kPoint); }),
            "'30/06/2004 10:30' is not a valid date and time");
  EXPECT_EQ(
      ConvertMessage([] { ParseDateTimeByFormat("30/06/2004 10:30", "dd/mm/yyyy", "", kPoint); }),
      "'30/06/2004 10:30' is not a valid date and time");
}

TEST(DateTimeFormat, FailingPartPassesOnItsOwnMessage) {
  // The part's own error comes through, quoting "31/06/2004" and not the whole text.
  EXPECT_EQ(ConvertMessage([] {
              ParseDateTimeByFormat("31/06/2004 10:30", "dd/mm/yyyy", "hh:mm", kPoint);
            }),
            "'31/06/2004' is not a valid date");
  EXPECT_EQ(ConvertMessage([] {
              ParseDateTimeByFormat("30/06/2004 10:99", "dd/mm/yyyy", "hh:mm", kPoint);
            }),
            "'10:99' is not a valid time");
}

TEST(DateTimeFormat, TimeOnADateBefore1900IsNotSubtractedFromTheDay) {
  // 29 December 1899 06:00 is -1.25 (day -1, a quarter of a day by magnitude); adding the time
  // to -1 would give -0.75, a moment on the next day.
  const TDateTime value = ParseDateTimeByFormat("29/12/1899 06:00", "dd/mm/yyyy", "hh:mm", kPoint);
  EXPECT_EQ(value, -1.25);
  // A date far before 1899-12-30 goes through a negative TDateTime and must still land on day 1 at
  // noon: 86,400,000 + 43,200,000 = 129,600,000.
  ValueBuffer buffer("01/01/0001 12:00");
  ASSERT_TRUE(TextToDateTimeValue(buffer.bytes, FLD_TIMESTAMP, "dd/mm/yyyy", "hh:mm", kPoint));
  EXPECT_EQ(buffer.Value<double>(), 1.0 * MSecsPerDay + Msecs(12, 0, 0, 0));
}

// --- Buffer conversions of dates and times --------------------------------------------------------------

TEST(TextToDateTimeValue, StoresDayNumbersMillisecondsAndTimestamps) {
  ValueBuffer date("30/06/2004");
  ASSERT_TRUE(TextToDateTimeValue(date.bytes, FLD_DATE, "dd/mm/yyyy", "hh:mm", kPoint));
  EXPECT_EQ(date.Value<int32_t>(), DayNumber(2004, 6, 30));

  ValueBuffer time("10:30:15.250");
  ASSERT_TRUE(TextToDateTimeValue(time.bytes, FLD_TIME, "dd/mm/yyyy", "hh:mm:ss.zzz", kPoint));
  EXPECT_EQ(time.Value<int32_t>(), Msecs(10, 30, 15, 250));

  ValueBuffer stamp("30/06/2004 10:30");
  ASSERT_TRUE(TextToDateTimeValue(stamp.bytes, FLD_TIMESTAMP, "dd/mm/yyyy", "hh:mm", kPoint));
  EXPECT_EQ(stamp.Value<double>(),
            double(DayNumber(2004, 6, 30)) * MSecsPerDay + Msecs(10, 30, 0, 0));
}

TEST(TextToDateTimeValue, BadTextGivesFalseNeverAnException) {
  // The text fails in different ways: as a date and as a time it holds no separator of the format
  // and does not read as one integer, and as a timestamp it has no blank and so no time part.
  for (uint8_t type : {FLD_DATE, FLD_TIME, FLD_TIMESTAMP}) {
    ValueBuffer buffer("30-06-2004");
    EXPECT_FALSE(TextToDateTimeValue(buffer.bytes, type, "dd/mm/yyyy", "hh:mm", kPoint));
  }
  ValueBuffer other("anything");
  EXPECT_TRUE(TextToDateTimeValue(other.bytes, FLD_INTEGER, "dd/mm/yyyy", "hh:mm", kPoint));
  EXPECT_EQ(other.Text(), "anything");
}

TEST(EngineTextToStoredValue, FixedFormsBecomeStoredValuesInPlace) {
  ValueBuffer date("2004-6-3");
  ASSERT_TRUE(EngineTextToStoredValue(date.bytes, FLD_DATE));
  EXPECT_EQ(date.Value<int32_t>(), DayNumber(2004, 6, 3));

  // The 5 after the point is a count of milliseconds, not half a second.
  ValueBuffer time("12:30:15.5");
  ASSERT_TRUE(EngineTextToStoredValue(time.bytes, FLD_TIME));
  EXPECT_EQ(time.Value<int32_t>(), Msecs(12, 30, 15, 5));

  ValueBuffer stamp("2004-06-30 10:30");
  ASSERT_TRUE(EngineTextToStoredValue(stamp.bytes, FLD_TIMESTAMP));
  EXPECT_EQ(stamp.Value<double>(),
            double(DayNumber(2004, 6, 30)) * MSecsPerDay + Msecs(10, 30, 0, 0));

  // A time alone falls on day 0 of TDateTime, 1899-12-30, whose day number is DateDelta.
  ValueBuffer timeAlone("10:30PM");
  ASSERT_TRUE(EngineTextToStoredValue(timeAlone.bytes, FLD_TIMESTAMP));
  EXPECT_EQ(timeAlone.Value<double>(), double(DateDelta) * MSecsPerDay + Msecs(22, 30, 0, 0));

  ValueBuffer early("0001-01-01");
  ASSERT_TRUE(EngineTextToStoredValue(early.bytes, FLD_DATE));
  EXPECT_EQ(early.Value<int32_t>(), 1);
}

TEST(EngineTextToStoredValue, TextThatDoesNotConvertGivesFalse) {
  ValueBuffer date("2004/06/03");
  EXPECT_FALSE(EngineTextToStoredValue(date.bytes, FLD_DATE));
  ValueBuffer time("25:00");
  EXPECT_FALSE(EngineTextToStoredValue(time.bytes, FLD_TIME));
  // With the blank the text does not convert, while "10:30PM" does in the test above.
  ValueBuffer stamp("10:30 PM");
  EXPECT_FALSE(EngineTextToStoredValue(stamp.bytes, FLD_TIMESTAMP));
  ValueBuffer other("x");
  EXPECT_TRUE(EngineTextToStoredValue(other.bytes, FLD_STRING));
  EXPECT_EQ(other.Text(), "x");
}

TEST(DateTimeValueToText, WritesStoredValuesWithTheFormats) {
  ValueBuffer date;
  date.Set<int32_t>(DayNumber(2004, 6, 30));
  ASSERT_TRUE(DateTimeValueToText(date.bytes, FLD_DATE, "dd/mm/yyyy", "hh:nn", kPoint));
  EXPECT_EQ(date.Text(), "30/06/2004");

  ValueBuffer time;
  time.Set<int32_t>(Msecs(13, 5, 15, 250));
  ASSERT_TRUE(DateTimeValueToText(time.bytes, FLD_TIME, "", "hh:nn:ss.zzz", kPoint));
  EXPECT_EQ(time.Text(), "13:05:15.250");

  ValueBuffer stamp;
  stamp.Set<double>(double(DayNumber(2004, 6, 30)) * MSecsPerDay + Msecs(10, 30, 0, 0));
  // The mm after hh is written as minutes, although the same letters mean the month in the date
  // format beside it.
  ASSERT_TRUE(DateTimeValueToText(stamp.bytes, FLD_TIMESTAMP, "yyyy-mm-dd", "hh:mm", kPoint));
  EXPECT_EQ(stamp.Text(), "2004-06-30 10:30");
}

TEST(DateTimeValueToText, ExportedTextReadsBackUnderTheSameFormats) {
  const char* dateFormat = "dd/mm/yyyy";
  const char* timeFormat = "hh:mm:ss.zzz am/pm";
  // The hour 23 comes back only through the pm marker, and the 7 milliseconds only if "007 pm"
  // loses its marker before it is read.
  const double stored = double(DayNumber(1999, 12, 31)) * MSecsPerDay + Msecs(23, 59, 58, 7);
  ValueBuffer buffer;
  buffer.Set<double>(stored);
  ASSERT_TRUE(DateTimeValueToText(buffer.bytes, FLD_TIMESTAMP, dateFormat, timeFormat, kPoint));
  EXPECT_EQ(buffer.Text(), "31/12/1999 11:59:58.007 pm");
  ASSERT_TRUE(TextToDateTimeValue(buffer.bytes, FLD_TIMESTAMP, dateFormat, timeFormat, kPoint));
  EXPECT_EQ(buffer.Value<double>(), stored);
}

TEST(DateTimeValueToText, TimestampRoundsToWholeMillisecondsTiesToEven) {
  ValueBuffer buffer;
  // Half a millisecond is exact in a double of this size, so these are true ties: 0.5 goes to 0
  // and 1.5 to 2.
  buffer.Set<double>(double(DayNumber(2004, 6, 30)) * MSecsPerDay + 0.5);
  ASSERT_TRUE(DateTimeValueToText(buffer.bytes, FLD_TIMESTAMP, "dd/mm/yyyy", "hh:nn:ss.zzz", kPoint));
  EXPECT_EQ(buffer.Text(), "30/06/2004 00:00:00.000");
  buffer.Set<double>(double(DayNumber(2004, 6, 30)) * MSecsPerDay + 1.5);
  ASSERT_TRUE(DateTimeValueToText(buffer.bytes, FLD_TIMESTAMP, "dd/mm/yyyy", "hh:nn:ss.zzz", kPoint));
  EXPECT_EQ(buffer.Text(), "30/06/2004 00:00:00.002");
}

TEST(DateTimeValueToText, ValuesOutsideTheCalendarGiveFalse) {
  ValueBuffer buffer;
  // 0 and 3652060 are the direct neighbours of the valid range.
  for (int32_t day : {0, -5, 3652060}) {
    buffer.Set<int32_t>(day);
    EXPECT_FALSE(DateTimeValueToText(buffer.bytes, FLD_DATE, "dd/mm/yyyy", "hh:mm", kPoint)) << day;
  }
  // A full day of milliseconds is already the next midnight, so the largest valid time is one
  // less.
  for (int32_t ms : {-1, MSecsPerDay}) {
    buffer.Set<int32_t>(ms);
    EXPECT_FALSE(DateTimeValueToText(buffer.bytes, FLD_TIME, "dd/mm/yyyy", "hh:mm", kPoint)) << ms;
  }
  // 1000.0 is a whole, non-negative count but gives day number 0; 1e300 and NaN do not fit an
  // int64.
  for (double stamp : {-1.0, 1000.0, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
    buffer.Set<double>(stamp);
    EXPECT_FALSE(DateTimeValueToText(buffer.bytes, FLD_TIMESTAMP, "dd/mm/yyyy", "hh:mm", kPoint))
        << stamp;
  }
  buffer.Set<int32_t>(3652059);  // 9999-12-31, the last day
  EXPECT_TRUE(DateTimeValueToText(buffer.bytes, FLD_DATE, "dd/mm/yyyy", "hh:mm", kPoint));
  EXPECT_EQ(buffer.Text(), "31/12/9999");
}

TEST(DateTimeValueToText, LongOutputIsCutTo255Characters) {
  std::string format;
  // 30 June 2004 is a Wednesday, so the full output would have 51 * 10 = 510 characters.
  for (int i = 0; i < 51; ++i) format += "dddd,";  // "Wednesday," each
  ValueBuffer buffer;
  buffer.Set<int32_t>(DayNumber(2004, 6, 30));
  ASSERT_TRUE(DateTimeValueToText(buffer.bytes, FLD_DATE, format, "hh:mm", kPoint));
  EXPECT_EQ(buffer.Text().size(), 255u);
  EXPECT_EQ(buffer.Text().substr(0, 10), "Wednesday,");
}

// --- Numbers under a separator --------------------------------------------------------------------------

TEST(NumberText, FloatImportUsesTheGivenSeparatorWhateverThePlatforms) {
  for (const TFormatSettings& fs : {kPoint, CommaSettings()}) {
    ValueBuffer buffer("1,5");
    ASSERT_TRUE(TextToNumberValue(buffer.bytes, FLD_FLOAT, 0, ',', fs));
    EXPECT_EQ(buffer.Value<double>(), 1.5);
    // Under kPoint this becomes "1.234.5"; under the comma settings the point is a thousand
    // separator, which the reader does not take.
    ValueBuffer thousands("1.234,5");
    EXPECT_FALSE(TextToNumberValue(thousands.bytes, FLD_FLOAT, 0, ',', fs));
    ValueBuffer point("-2.25E2");
    ASSERT_TRUE(TextToNumberValue(point.bytes, FLD_FLOAT, 0, '.', fs));
    EXPECT_EQ(point.Value<double>(), -225.0);
    ValueBuffer junk("abc");
    EXPECT_FALSE(TextToNumberValue(junk.bytes, FLD_FLOAT, 0, '.', fs));
    ValueBuffer huge("1E400");
    EXPECT_FALSE(TextToNumberValue(huge.bytes, FLD_FLOAT, 0, '.', fs));
  }
}

TEST(NumberText, FloatExportWritesTheGivenSeparator) {
  for (const TFormatSettings& fs : {kPoint, CommaSettings()}) {
    ValueBuffer buffer;
    buffer.Set<double>(1.5);
    ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_FLOAT, ',', fs));
    EXPECT_EQ(buffer.Text(), "1,5");
    buffer.Set<double>(1.5);
    ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_FLOAT, '.', fs));
    EXPECT_EQ(buffer.Text(), "1.5");
    buffer.Set<double>(1e20);
    ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_FLOAT, '.', fs));
    EXPECT_EQ(buffer.Text(), "1E20");
    buffer.Set<double>(1.0 / 3.0);
    ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_FLOAT, ',', fs));
    EXPECT_EQ(buffer.Text(), "0,333333333333333");
  }
}

TEST(NumberText, BcdImportRoundsToCurrencyThenToTheFieldsDecimals) {
  // 12.345 fits Currency as it is; the tie appears only on the way to two decimals, and the even 4
  // wins.
  ValueBuffer buffer("12,345");
  ASSERT_TRUE(TextToNumberValue(buffer.bytes, FLD_BCD, 2, ',', kPoint));
  const TBcd bcd = buffer.Value<TBcd>();
  EXPECT_EQ(bcd.Precision, 32);
  EXPECT_EQ(BcdPlaces(bcd), 2);
  EXPECT_EQ(BcdToCurrency(bcd), StrToCurr("12.34", kPoint));  // half to even

  // Half a ten-thousandth is rounded in the Currency reader already, to the even 0.
  ValueBuffer fine("0.00005");
  ASSERT_TRUE(TextToNumberValue(fine.bytes, FLD_BCD, 4, '.', kPoint));
  EXPECT_EQ(BcdToCurrency(fine.Value<TBcd>()), Currency{});

  ValueBuffer bad("12.3.4");
  EXPECT_FALSE(TextToNumberValue(bad.bytes, FLD_BCD, 2, '.', kPoint));
  // 1E20 reads as a number but lies outside the Currency range, which ends near 9.2E14.
  ValueBuffer tooBig("1E20");
  EXPECT_FALSE(TextToNumberValue(tooBig.bytes, FLD_BCD, 2, '.', kPoint));
  // Here the decimals are at fault, not the number: 40 places do not fit a BCD value of 32 digits.
  ValueBuffer noRoom("1");
  EXPECT_FALSE(TextToNumberValue(noRoom.bytes, FLD_BCD, 40, '.', kPoint));
}

TEST(NumberText, BcdExportDropsTrailingZerosAndDecimalsBeyondTheFourth) {
  TBcd bcd;
  CurrencyToBcd(4, bcd, StrToCurr("12.34", kPoint));
  ValueBuffer buffer;
  buffer.Set<TBcd>(bcd);
  ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_BCD, '.', kPoint));
  EXPECT_EQ(buffer.Text(), "12.34");

  ASSERT_TRUE(TryStrToBcd("-1.234567", bcd, kPoint));
  buffer.Set<TBcd>(bcd);
  ASSERT_TRUE(NumberValueToText(buffer.bytes, FLD_BCD, ',', kPoint));
  EXPECT_EQ(buffer.Text(), "-1,2346");
}

TEST(NumberText, MalformedBcdValueRaisesToTheCaller) {
  TBcd bcd;
  bcd.Precision = 2;
  // Both half bytes are 15, which is no decimal digit, and a precision of 2 makes both count. The
  // load happens before the try block, so the error reaches the caller instead of becoming false.
  bcd.Fraction[0] = 0xFF;
  ValueBuffer buffer;
  buffer.Set<TBcd>(bcd);
  EXPECT_THROW(NumberValueToText(buffer.bytes, FLD_BCD, '.', kPoint), EConvertError);
}

TEST(NumberText, OtherTypesAreLeftUntouched) {
  ValueBuffer buffer("1,5");
  EXPECT_TRUE(TextToNumberValue(buffer.bytes, FLD_INTEGER, 0, ',', kPoint));
  EXPECT_TRUE(NumberValueToText(buffer.bytes, FLD_DATE, ',', kPoint));
  EXPECT_EQ(buffer.Text(), "1,5");
}

TEST(NumberText, OnlyTheFirst255CharactersOfAnInputAreRead) {
  std::vector<char> big(400, '1');
  // The zero at 300 lies past the limit, so 255 ones are read, about 1.11E254; reading all 300
  // would give about 1.11E299.
  big[300] = '\0';
  ASSERT_TRUE(TextToNumberValue(big.data(), FLD_FLOAT, 0, '.', kPoint));
  double value;
  std::memcpy(&value, big.data(), sizeof value);
  EXPECT_GT(value, 1.1e254);
  EXPECT_LT(value, 1.2e254);
}

TEST(NumberText, SeparatorHelpersAloneRaiseTheConversionError) {
  EXPECT_EQ(TextToFloatWithSeparator("2;5", ';', kPoint), 2.5);
  // Only ';' is replaced; the comma stays and is no decimal separator under kPoint.
  EXPECT_THROW(TextToFloatWithSeparator("2,5", ';', kPoint), EConvertError);
  // 0.00015 is 1.5 ten-thousandths, a tie that goes to the even 2.
  EXPECT_EQ(TextToCurrencyWithSeparator("0,00015", ',', kPoint), Currency::FromRaw(2));
  EXPECT_THROW(TextToCurrencyWithSeparator("x", ',', kPoint), EConvertError);
  EXPECT_EQ(CurrencyToTextWithSeparator(',', Currency::FromRaw(-15000), kPoint), "-1,5");
  EXPECT_EQ(FloatToTextWithSeparator(';', 0.25, CommaSettings()), "0;25");
}

}  // namespace
}  // namespace tb
