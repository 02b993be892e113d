#include "engine/storage/convert/datecalc.h"

namespace tb {

namespace {

constexpr int64_t MSecsPerDay64 = MSecsPerDay;

// Milliseconds of a - b, from the exact time stamps of both.
int64_t DiffMSecs(TDateTime a, TDateTime b) {
  const TTimeStamp ta = DateTimeToTimeStamp(a), tb = DateTimeToTimeStamp(b);
  return (int64_t(ta.Date) - tb.Date) * MSecsPerDay64 + (int64_t(ta.Time) - tb.Time);
}

// Day number (0001-01-01 = 1) of a date-time's date.
int32_t DayNumber(TDateTime value) { return DateTimeToTimeStamp(value).Date; }

// Midnight of a day number (whole days need no rounding).
TDateTime DayToDateTime(int64_t day) { return TDateTime(day - DateDelta); }

// Day number of 1 January of the year; years 0 and 10000 too, which the ISO week rules reach at
// both ends of the valid dates.
int64_t FirstDayOfYear(int year) {
  if (year <= 0) return DayNumber(EncodeDate(1, 1, 1)) - 366;  // year 0 is a leap year
  if (year >= 10000) return DayNumber(EncodeDate(9999, 12, 31)) + 1;
  return DayNumber(EncodeDate(year, 1, 1));
}

// Day number of the Monday that starts ISO week 1 of the year. Day number 1 (0001-01-01) is a
// Monday, so (day - 1) mod 7 is 0 on Mondays.
int64_t Week1StartDay(int year) {
  const int64_t first = FirstDayOfYear(year);
  const int64_t offset = ((1 - first) % 7 + 7) % 7;  // days from 1 January to the first Monday
  const int64_t monday = first + offset;
  return offset <= 3 ? monday : monday - 7;
}

}  // namespace

int64_t DateTimeDiffSeconds(TDateTime a, TDateTime b) { return DiffMSecs(a, b) / 1000; }
int64_t DateTimeDiffHours(TDateTime a, TDateTime b) { return DiffMSecs(a, b) / 3600000; }
int64_t DateTimeDiffDays(TDateTime a, TDateTime b) { return DiffMSecs(a, b) / MSecsPerDay64; }
int64_t DateTimeDiffWeeks(TDateTime a, TDateTime b) {
  return DiffMSecs(a, b) / (7 * MSecsPerDay64);
}

bool MonthHasNthWeekday(int which, int weekday, TDateTime date) {
  int year, month, day, dayOfWeek;
  if (!DecodeDateFully(date, year, month, day, dayOfWeek) || dayOfWeek != weekday) return false;
  if (which >= NthWeekdayFirst && which <= NthWeekdayFourth) {
    const int first = (which - NthWeekdayFirst) * 7 + 1;
    return day >= first && day <= first + 6;
  }
  if (which == NthWeekdayLast) return day + 7 > DaysInMonth(year, month);
  return false;
}

int ISODayOfWeek(TDateTime date) { return (DayOfWeek(date) + 5) % 7 + 1; }

int DayOfYear(TDateTime date) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  return int(DayNumber(date) - FirstDayOfYear(year) + 1);
}

TDateTime ISOWeek1Start(int year) { return DayToDateTime(Week1StartDay(year)); }

int ISOWeekNumber(TDateTime date) {
  int year, month, day;
  DecodeDate(date, year, month, day);
  const int64_t dayNumber = DayNumber(date);
  int64_t start = Week1StartDay(year + 1);
  if (dayNumber < start) {
    start = Week1StartDay(year);
    if (dayNumber < start) start = Week1StartDay(year - 1);
  }
  const int64_t days = dayNumber - start + 1;
  return int((days + 6) / 7);
}

namespace {
constexpr int64_t MSecsPerYear = 365 * MSecsPerDay64;
}

int32_t MsecsToYears(int64_t ms) { return int32_t(ms / MSecsPerYear); }
int32_t MsecsToDays(int64_t ms) { return int32_t(ms % MSecsPerYear / MSecsPerDay64); }
int32_t MsecsToHours(int64_t ms) { return int32_t(ms % MSecsPerDay64 / 3600000); }
int32_t MsecsToMinutes(int64_t ms) { return int32_t(ms % 3600000 / 60000); }
int32_t MsecsToSeconds(int64_t ms) { return int32_t(ms % 60000 / 1000); }
int32_t MsecsToMsecs(int64_t ms) { return int32_t(ms % 1000); }

}  // namespace tb
