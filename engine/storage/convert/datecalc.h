// Date arithmetic and calendar rules of the expression evaluator's date functions and the
// server's event schedule.
//
// Date-time values are TDateTime (days since 1899-12-30, time as the fraction). Differences are
// taken on the time stamps (day number and milliseconds of the day) of both values, so they are
// exact whole units, truncated toward zero.
#pragma once

#include <cstdint>

#include "platform/rtl/datetime.h"

namespace tb {

// Whole seconds, hours, days and weeks of a - b, truncated toward zero.
int64_t DateTimeDiffSeconds(TDateTime a, TDateTime b);
int64_t DateTimeDiffHours(TDateTime a, TDateTime b);
int64_t DateTimeDiffDays(TDateTime a, TDateTime b);
int64_t DateTimeDiffWeeks(TDateTime a, TDateTime b);

// Occurrence codes of MonthHasNthWeekday.
enum : int {
  NthWeekdayFirst = 32,
  NthWeekdaySecond = 33,
  NthWeekdayThird = 34,
  NthWeekdayFourth = 35,
  NthWeekdayLast = 36,
};
// True when `date` falls on `weekday` (1 Sunday .. 7 Saturday) and is its first, second, third,
// fourth (its day lies in 1..7, 8..14, 15..21, 22..28) or last occurrence in its month. Any
// other code gives false.
bool MonthHasNthWeekday(int which, int weekday, TDateTime date);

// Monday 1 .. Sunday 7.
int ISODayOfWeek(TDateTime date);
// 1 for 1 January.
int DayOfYear(TDateTime date);
// The Monday that starts ISO week 1 of the year (on or before 4 January).
TDateTime ISOWeek1Start(int year);
// ISO 8601 week number, 1..53; days before week 1 belong to the previous year's last week.
int ISOWeekNumber(TDateTime date);

// A millisecond count split into 365-day years, days, hours, minutes, seconds and milliseconds;
// each returns its part after the larger ones are taken away (signed division, so negative
// counts give negative parts).
int32_t MsecsToYears(int64_t ms);
int32_t MsecsToDays(int64_t ms);
int32_t MsecsToHours(int64_t ms);
int32_t MsecsToMinutes(int64_t ms);
int32_t MsecsToSeconds(int64_t ms);
int32_t MsecsToMsecs(int64_t ms);

}  // namespace tb
