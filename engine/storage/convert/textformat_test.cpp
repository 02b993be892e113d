/*
 * Checks the fixed text forms in both directions, mostly with tables of texts and values. Expected
 * values come from the runtime's encode functions rather than from the readers under test. Failing
 * inputs go through ConvertMessage, so the tests pin the exact wording of each error as well as
 * the fact that one is raised. Most loops stream the current text or number into the assertion,
 * which names the failing row.
 */
#include "engine/storage/convert/textformat.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// Dates are day counts and times are fractions of a day, so the tests add or subtract Clock from
// Day to form a timestamp.
TDateTime Day(int y, int m, int d) { return EncodeDate(y, m, d); }
TDateTime Clock(int h, int n, int s = 0, int z = 0) { return EncodeTime(h, n, s, z); }

// The message of the EConvertError a conversion raised; "" when it raised nothing.
template <class F>
std::string ConvertMessage(F convert) {
  // Only EConvertError is turned into text; an exception of another type escapes and fails the
  // test.
  try {
    convert();
  } catch (const EConvertError& e) {
    return e.what();
  }
  return "";
}

TEST(DateTextIsPaddedAndReadWithoutPadding, Table) {
  EXPECT_EQ(DateToEngineText(Day(2004, 6, 30)), "2004-06-30");
  EXPECT_EQ(DateToEngineText(Day(99, 1, 2) - 0.5), "0099-01-02");  // noon, by magnitude
  // 1899-12-29 is day -1, so this value is -1.75, which is 18:00 on that same day. Rounding down
  // to -2 would wrongly give the 28th.
  EXPECT_EQ(DateToEngineText(Day(1899, 12, 29) - 0.75), "1899-12-29");
  const std::pair<const char*, TDateTime> reads[] = {{"2004-6-3", Day(2004, 6, 3)},
                                                     {"2004-06-30", Day(2004, 6, 30)},
                                                     {"1-1-1", Day(1, 1, 1)},
                                                     {"9999-12-31", Day(9999, 12, 31)},
                                                     {"2004-02-29", Day(2004, 2, 29)}};
  for (auto [text, value] : reads) EXPECT_EQ(EngineTextToDate(text), value) << text;
}

TEST(InvalidDateTextsRaiseTheDateMessageWithTheWholeText, Table) {
  // The rows fail at different stages: some lack a separator, some hold a part that is no integer,
  // and others, such as February 29 of 2003 or year 10000, split well but name no encodable date.
  for (const char* text : {"2004/06/03", "2003-02-29", "2004-13-01", "10000-01-01", "0-1-1",
                           "2004-06", "", "2004-06-x", "-2004-06-03", "2004-06-03 12:00"})
    EXPECT_EQ(ConvertMessage([&] { EngineTextToDate(text); }),
              "'" + std::string(text) + "' is not a valid date");
}

TEST(TimeTextKeepsMillisecondsEvenOnAWholeMinute, Table) {
  // The last row carries a date as well, showing that only the time of day is written.
  const std::pair<TDateTime, const char*> writes[] = {
      {Clock(12, 30), "12:30"},
      {Clock(12, 30, 15), "12:30:15"},
      {Clock(12, 30, 0, 250), "12:30:00.250"},
      {Clock(12, 30, 15, 5), "12:30:15.005"},
      {Clock(0, 0), "00:00"},
      {Clock(23, 59, 59, 999), "23:59:59.999"},
      {Day(2004, 6, 30) + Clock(7, 5), "07:05"},
  };
  for (auto [value, text] : writes) EXPECT_EQ(TimeToEngineText(value), text);
}

TEST(TimeTextReadsTwelveHourClockAndPlainMilliseconds, Table) {
  // The rows put the marker before or after the time, with and without a blank, and cover both
  // special cases of hour 12.
  const std::pair<const char*, TDateTime> reads[] = {
      {"12:00 AM", Clock(0, 0)},
      {"12:00 PM", Clock(12, 0)},
      {"1:05PM", Clock(13, 5)},
      {"1:05 am", Clock(1, 5)},
      {"AM 9:15", Clock(9, 15)},
      {"12:30:15.5", Clock(12, 30, 15, 5)},  // old texts: milliseconds as a plain integer
      {"12:30:15.005", Clock(12, 30, 15, 5)},
      {"12:30:00.250", Clock(12, 30, 0, 250)},
      {" 7:5:3 ", Clock(7, 5, 3)},
      {"23:59:59.999", Clock(23, 59, 59, 999)},
  };
  for (auto [text, value] : reads) EXPECT_EQ(EngineTextToTime(text), value) << text;
}

TEST(InvalidTimeTextsRaiseTheTimeMessage, Table) {
  // "12:30:15.1000" is one past the millisecond limit, "1230" has no colon, and "12:30:" has an
  // empty seconds part, which does not count as zero.
  for (const char* text : {"25:00", "24:00", "12:60", "12:30:60", "12:30:15.1000", "1230", "",
                           "13:00 PM", "-1:00", "12:x", "12:30:"})
    EXPECT_EQ(ConvertMessage([&] { EngineTextToTime(text); }),
              "'" + std::string(text) + "' is not a valid time");
}

TEST(EveryWrittenTimeReadsBackTheSame, Table) {
  for (int ms : {0, 1, 5, 10, 250, 999, 1000, 59999, 60000, 45296789, 86399999}) {
    // Splits a count of milliseconds since midnight into clock parts: 45296789 gives 12:34:56.789,
    // and 86399999 is the last millisecond of the day.
    const TDateTime t = Clock(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    // The comparison is exact, without a tolerance, so a round trip may not shift the value even
    // slightly.
    EXPECT_EQ(EngineTextToTime(TimeToEngineText(t)), t) << ms;
  }
}

TEST(TimestampTextIsDateBlankTime, Table) {
  EXPECT_EQ(DateTimeToEngineText(Day(2004, 6, 30)), "2004-06-30 00:00");
  EXPECT_EQ(DateTimeToEngineText(Day(2004, 6, 30) + Clock(12, 30, 0, 250)),
            "2004-06-30 12:30:00.250");
  // Day -1 minus a quarter of a day is -1.25. The writer must show 06:00, and the last row of the
  // reads below must give the same negative value back.
  EXPECT_EQ(DateTimeToEngineText(Day(1899, 12, 29) - Clock(6, 0)), "1899-12-29 06:00");
  const std::pair<const char*, TDateTime> reads[] = {
      {"2004-06-30 12:30", Day(2004, 6, 30) + Clock(12, 30)},
      {"2004-06-30", Day(2004, 6, 30)},
      {"12:30", Clock(12, 30)},
      {"10:30PM", Clock(22, 30)},
      {"2004-06-30 10:30 PM", Day(2004, 6, 30) + Clock(22, 30)},
      {"1899-12-29 06:00", Day(1899, 12, 29) - Clock(6, 0)},
  };
  for (auto [text, value] : reads) EXPECT_EQ(EngineTextToDateTime(text), value) << text;
  // "10:30 PM" is split at its blank, so "10:30" is tried as a date and fails, while "10:30PM"
  // above has no blank and is read as a time.
  for (const char* text : {"10:30 PM", "2004/06/30", "2004-06-30 ", "2004-06-30 25:00", ""})
    EXPECT_EQ(ConvertMessage([&] { EngineTextToDateTime(text); }),
              "'" + std::string(text) + "' is not a valid date and time");
}

TEST(BooleanTextIgnoresCaseOnRead, Table) {
  EXPECT_EQ(BoolToEngineText(true), "True");
  EXPECT_EQ(BoolToEngineText(false), "False");
  EXPECT_TRUE(EngineTextToBool("tRuE"));
  EXPECT_FALSE(EngineTextToBool("FALSE"));
  // The last row shows that blanks around the word are not trimmed away.
  for (const char* text : {"yes", "1", "", " true"})
    EXPECT_EQ(ConvertMessage([&] { EngineTextToBool(text); }),
              "'" + std::string(text) + "' is not a valid boolean");
}

TEST(FloatTextAlwaysUsesAPoint, Table) {
  const std::pair<Extended, const char*> writes[] = {
      {1.5L, "1.5"}, {0.1, "0.1"}, {-2.0L, "-2"}, {1e20L, "1E20"}, {1.0L / 3, "0.333333333333333"}};
  for (auto [value, text] : writes) EXPECT_EQ(FloatToEngineText(value), text);
  // Reading accepts an exponent as well as a plain decimal number.
  EXPECT_EQ(EngineTextToFloat("1.5"), 1.5L);
  EXPECT_EQ(EngineTextToFloat("-2.5E3"), -2500.0L);
  // The comma is refused both as a decimal separator and as a thousands separator.
  for (const char* text : {"1,5", "1,000.5", "abc", ""})
    EXPECT_EQ(ConvertMessage([&] { EngineTextToFloat(text); }),
              "'" + std::string(text) + "' is not a valid floating point value");
}

TEST(CurrencyTextHasAtMostFourDecimals, Table) {
  // FromRaw takes ten-thousandths, so 15000 is 1.5 and -1 is the smallest negative step.
  EXPECT_EQ(CurrencyToEngineText(Currency::FromRaw(15000)), "1.5");
  EXPECT_EQ(CurrencyToEngineText(Currency::FromRaw(12345)), "1.2345");
  EXPECT_EQ(CurrencyToEngineText(Currency::FromRaw(-1)), "-0.0001");
  // MaxCurrency has 19 significant digits, more than the 15 of the float form, so this row and its
  // read below fail if digits are lost on the way.
  EXPECT_EQ(CurrencyToEngineText(MaxCurrency), "922337203685477.5807");
  EXPECT_EQ(EngineTextToCurrency("1.5"), Currency::FromRaw(15000));
  EXPECT_EQ(EngineTextToCurrency("922337203685477.5807"), MaxCurrency);
  EXPECT_EQ(EngineTextToCurrency("-0.0001"), Currency::FromRaw(-1));
  // A bad Currency text is reported with the floating point message, not one of its own.
  EXPECT_EQ(ConvertMessage([] { EngineTextToCurrency("1,5"); }),
            "'1,5' is not a valid floating point value");
}

TEST(EngineFormatsAreThoseOfLocaleZero, Fixed) {
  const TFormatSettings& fs = EngineFormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, '.');
  EXPECT_EQ(fs.ThousandSeparator, ',');
  EXPECT_EQ(fs.DateSeparator, '-');
  EXPECT_EQ(fs.ShortDateFormat, "yyyy-mm-dd");
  EXPECT_EQ(fs.CurrencyString, "");
}

}  // namespace
}  // namespace tb
