/*
 * Checks the date and time writer token by token, then the readers for dates, times and the two
 * together. The base settings put the day first, and tests that need other orders, separators or
 * markers change a copy. Expected values are mostly built with the encoding functions, and those
 * that depend on today's date are computed from CurrentYear, so they do not go stale. Rejected
 * texts are listed beside accepted ones, and the last check passes written text back through the
 * reader.
 */
#include "platform/rtl/datefmt.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

const TFormatSettings kFs = DefaultFormatSettings();

// Adding the time is right for dates from 30/12/1899 on. Before that day the value is negative and
// the time would have to be subtracted, so those cases use the literal -1.25.
TDateTime At(int y, int m, int d, int h = 0, int n = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, n, s, ms);
}

// v is 09:05:07.045, whose fields are single digits where possible, so that padded and unpadded
// tokens differ; pm is 13:05, where the 12-hour and 24-hour clocks differ. In "h 'h' h am/pm" the
// first hour finds another h before the marker and prints 13, while the second prints 1. The value
// -1.25 is one day before day 0, at a quarter of a day: 29/12/1899 06:00.
TEST(FormatDateTimeTokens, EachToken) {
  const TDateTime v = At(2004, 6, 3, 9, 5, 7, 45);
  const TDateTime pm = At(2004, 6, 3, 13, 5, 0, 0);
  struct Case {
    const char* format;
    TDateTime value;
    const char* text;
  } cases[] = {
      {"d dd ddd dddd", v, "3 03 Thu Thursday"},
      {"m mm mmm mmmm", v, "6 06 Jun June"},
      {"yy yyyy y yyy", v, "04 2004 04 2004"},
      {"h hh n nn s ss z zzz", v, "9 09 5 05 7 07 45 045"},
      {"hh:mm", v, "09:05"},
      {"hh:mm:ss mm", v, "09:05:07 06"},
      {"hh:nn am/pm", v, "09:05 am"},
      {"hh:nn am/pm", pm, "01:05 pm"},
      {"h:nn AM/PM", pm, "1:05 PM"},
      {"h:nn a/p", pm, "1:05 p"},
      {"h:nn A/P", v, "9:05 A"},
      {"h:nn ampm", pm, "1:05 PM"},
      {"h:nn ampm", v, "9:05 AM"},
      {"h:nn am/pm", At(2004, 6, 3, 0, 30), "12:30 am"},
      {"h:nn am/pm", At(2004, 6, 3, 12, 0), "12:00 pm"},
      {"h 'h' h am/pm", pm, "13 h 1 pm"},
      {"c", v, "03/06/2004 09:05:07"},
      {"c", EncodeDate(2004, 6, 3), "03/06/2004"},
      {"", v, "03/06/2004 09:05:07"},
      {"ddddd", v, "03/06/2004"},
      {"dddddd", v, "Thursday, June 03, 2004"},
      {"t", v, "09:05"},
      {"tt", v, "09:05:07"},
      {"'day' d \"of\" mmmm", v, "day 3 of June"},
      {"'unclosed", v, "unclosed"},
      {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
      {"dd/mm/yyyy", 0, "30/12/1899"},
      {"yyyy", EncodeDate(74, 1, 1), "0074"},
      {"[x] q", v, "[x] q"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDateTime(c.format, c.value, kFs), c.text) << c.format;
  // The slash and colon in a format stand for the configured separators, so these settings change
  // the output although the format keeps its usual characters.
  TFormatSettings dots = kFs;
  dots.DateSeparator = '.';
  dots.TimeSeparator = '-';
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", v, dots), "03.06.2004 09-05");
  EXPECT_EQ(DateToStr(v, kFs), "03/06/2004");
  EXPECT_EQ(TimeToStr(v, kFs), "09:05:07");
  EXPECT_EQ(DateTimeToStr(v, kFs), "03/06/2004 09:05:07");
}

TEST(FormatDateTimeTokens, NestedFormatsExpandOneLevel) {
  TFormatSettings fs = kFs;
  fs.ShortDateFormat = "dd/mm/yyyy c";  // would recurse forever if nesting were unbounded
  // ddddd opens the short date format at the second level, where the c would need a third and
  // writes nothing. The trailing space is the one typed before that c.
  EXPECT_EQ(FormatDateTime("ddddd", At(2004, 6, 3), fs), "03/06/2004 ");
}

// Repeats the reader's window rule, so the expected century moves with the current year. In 2030
// with a window of 50, 79 gives 2079 and 80 gives 1980.
int ExpectedTwoDigitYear(int yy, int window) {
  int pivot = CurrentYear() - window;
  int y = yy + pivot / 100 * 100;
  if (window > 0 && y < pivot) y += 100;
  return y;
}

TEST(StrToDateReading, DayMonthYearOrder) {
  EXPECT_EQ(StrToDate("30/06/2004", kFs), EncodeDate(2004, 6, 30));
  EXPECT_EQ(StrToDate("3/6/2004", kFs), EncodeDate(2004, 6, 3));
  EXPECT_EQ(StrToDate(" 3 / 6 / 2004 ", kFs), EncodeDate(2004, 6, 3));
  EXPECT_EQ(StrToDate("3/6/2004/", kFs), EncodeDate(2004, 6, 3));
  EXPECT_EQ(StrToDate("01/01/0074", kFs), EncodeDate(74, 1, 1));
  EXPECT_EQ(StrToDate("25/12", kFs), EncodeDate(CurrentYear(), 12, 25));
  // Different steps reject these: "12/25" has a month of 25, "29/02/2023" is not in a leap year,
  // "30/06/" lacks the number its second separator calls for, and "30/06/12345" leaves its last
  // digit unread.
  const char* bad[] = {"30-06-2004", "31/06/2004", "29/02/2023", "30/06/2004/x", "", "30",
                       "30/", "30/06/", "12/25", "a/b/c", "30/06/12345", "00/01/2004"};
  for (const char* b : bad) {
    // 5 is a marker that a failed read must leave in place.
    TDateTime v = 5;
    EXPECT_FALSE(TryStrToDate(b, v, kFs)) << b;
    EXPECT_EQ(v, 5);
  }
  try {
    StrToDate("30-06-2004", kFs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'30-06-2004' is not a valid date");
  }
}

TEST(StrToDateReading, OtherOrders) {
  TFormatSettings mdy = kFs;
  mdy.ShortDateFormat = "M/d/yyyy";
  EXPECT_EQ(StrToDate("6/30/2004", mdy), EncodeDate(2004, 6, 30));
  EXPECT_EQ(StrToDate("12/25", mdy), EncodeDate(CurrentYear(), 12, 25));
  TFormatSettings ymd = kFs;
  ymd.ShortDateFormat = "yyyy-mm-dd";
  ymd.DateSeparator = '-';
  EXPECT_EQ(StrToDate("2004-06-30", ymd), EncodeDate(2004, 6, 30));
  EXPECT_EQ(StrToDate("2004-6-3", ymd), EncodeDate(2004, 6, 3));
  // With two numbers the year-first order still reads month then day.
  EXPECT_EQ(StrToDate("12-25", ymd), EncodeDate(CurrentYear(), 12, 25));
  TDateTime v;
  // The separator must match the setting, so slashes fail once it is a hyphen.
  EXPECT_FALSE(TryStrToDate("2004/06/30", v, ymd));
}

TEST(StrToDateReading, TwoDigitYearWindow) {
  // A window of 0 turns the shift by a century off; 10 and 99 place the pivot close to the current
  // year and almost a century back.
  for (int window : {50, 0, 10, 99}) {
    TFormatSettings fs = kFs;
    fs.TwoDigitYearCenturyWindow = window;
    for (int yy : {0, 5, 24, 49, 50, 73, 74, 99}) {
      char text[16];
      std::snprintf(text, sizeof text, "15/03/%02d", yy);
      EXPECT_EQ(StrToDate(text, fs), EncodeDate(ExpectedTwoDigitYear(yy, window), 3, 15))
          << text << " window " << window;
    }
  }
  // One digit counts as two; three digits are taken as written.
  EXPECT_EQ(StrToDate("15/03/5", kFs), EncodeDate(ExpectedTwoDigitYear(5, 50), 3, 15));
  // The number of digits decides, not the value: 005 is the year 5, while 5 alone is placed by the
  // window.
  EXPECT_EQ(StrToDate("15/03/005", kFs), EncodeDate(5, 3, 15));
  // The current year is always inside the window.
  char text[16];
  // The pivot lies 50 years back, so the current year is reached either directly or after the
  // shift: in 2030, 30 first gives 1930, below 1980, and then 2030.
  std::snprintf(text, sizeof text, "01/01/%02d", CurrentYear() % 100);
  EXPECT_EQ(StrToDate(text, kFs), EncodeDate(CurrentYear(), 1, 1));
}

TEST(StrToTimeReading, ClockForms) {
  struct Case {
    const char* text;
    int h, n, s, ms;
  } cases[] = {{"10:30", 10, 30, 0, 0},      {"10:30:15", 10, 30, 15, 0}, {"10:30:15.250", 10, 30, 15, 250},
               {"1:05 PM", 13, 5, 0, 0},     {"1:05pm", 13, 5, 0, 0},     {"12:00 AM", 0, 0, 0, 0},
               {"12:00 PM", 12, 0, 0, 0},    {"PM 1:05", 13, 5, 0, 0},    {"7", 7, 0, 0, 0},
               {" 7 : 05 ", 7, 5, 0, 0},     {"23:59:59.999", 23, 59, 59, 999}};
  for (const auto& c : cases) {
    TDateTime v;
    ASSERT_TRUE(TryStrToTime(c.text, v, kFs)) << c.text;
    EXPECT_EQ(v, EncodeTime(c.h, c.n, c.s, c.ms)) << c.text;
  }
  // With a marker the hour must be 1 to 12, which rules out "0:15 AM" and "13:00 PM". A separator
  // must be followed by a number, so "10:" and "10:30:15." fail, and "10:30 XM" fails because text
  // is left over.
  const char* bad[] = {"0:15 AM", "13:00 PM", "25:00", "10:60", "10:30x", "", ":30", "10:", "10:30:15.",
                       "10:30 XM"};
  for (const char* b : bad) {
    TDateTime v = 5;
    EXPECT_FALSE(TryStrToTime(b, v, kFs)) << b;
    EXPECT_EQ(v, 5);
  }
  try {
    StrToTime("25:00", kFs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'25:00' is not a valid time");
  }
  TFormatSettings fs = kFs;
  // Markers from the settings take part in the same 12-hour conversion: 1:05 with the PM marker is
  // 13:05.
  fs.TimeAMString = "vm";
  fs.TimePMString = "nm";
  EXPECT_EQ(StrToTime("1:05 nm", fs), EncodeTime(13, 5, 0, 0));
}

TEST(StrToDateTimeReading, DateTimeOrEither) {
  EXPECT_EQ(StrToDateTime("30/06/2004 10:30", kFs), At(2004, 6, 30, 10, 30));
  EXPECT_EQ(StrToDateTime("30/06/2004", kFs), EncodeDate(2004, 6, 30));
  EXPECT_EQ(StrToDateTime("10:30", kFs), EncodeTime(10, 30, 0, 0));
  // Day -1 with a quarter of a day taken away, the same value the writer test prints as 1899-12-29
  // 06:00.
  EXPECT_EQ(StrToDateTime("29/12/1899 06:00", kFs), -1.25);
  TDateTime v;
  // The date part is valid here, but the rest is no time, and the second attempt at the whole text
  // as a time fails too.
  EXPECT_FALSE(TryStrToDateTime("30/06/2004 xx", v, kFs));
  EXPECT_FALSE(TryStrToDateTime("30/06/2004 10:30 junk", v, kFs));
  try {
    StrToDateTime("30/06/2004 xx", kFs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'30/06/2004 xx' is not a valid date and time");
  }
  // What FormatDateTime writes, the readers read back.
  TDateTime moment = At(2024, 2, 29, 18, 7, 3);
  // The moment has no milliseconds because the c format stops at seconds; with some, the text
  // could not give back an equal value.
  EXPECT_EQ(StrToDateTime(DateTimeToStr(moment, kFs), kFs), moment);
}

}  // namespace
}  // namespace tb
