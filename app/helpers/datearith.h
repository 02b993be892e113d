// Date arithmetic for periods, report ranges, depreciation and elapsed times.
//
// Values are TDateTime: days since 1899-12-30 with the time of day as the fraction. Moving by
// months or years clamps the day to the end of the target month (31 January + 1 month is the
// last day of February) and keeps the time of day; a fractional month counts as 30 days and a
// fractional year as 365.25 days. Counting functions compare calendar parts, so a month counts
// only once its day of the month is reached. IsLeapYear is the runtime's (platform/rtl/datetime.h).
// EConvertError "Invalid argument to date encode" when a result leaves the years 1..9999.
#pragma once

#include <cstdint>

#include "platform/rtl/datetime.h"

namespace tb {

// Year, month and day of a date's calendar day.
struct TYmd {
  int Year = 0, Month = 0, Day = 0;
};
TYmd SplitDate(TDateTime d);

// Day of the month, 1..31.
int32_t DayOfMonth(TDateTime d);

// (b - a) in hours, minutes, seconds; 0 when SameInstant(a, b).
double HoursBetween(TDateTime a, TDateTime b);
double MinutesBetween(TDateTime a, TDateTime b);
double SecondsBetween(TDateTime a, TDateTime b);
// |b - a| below one millisecond.
bool SameInstant(TDateTime a, TDateTime b);
// d + minutes / 1440.
TDateTime AddMinutes(TDateTime d, double minutes);

// d moved by Trunc(months) calendar months (day clamped to the month's end), then by
// Frac(months) x 30 days; the time of day is kept.
TDateTime AddMonths(TDateTime d, double months);
TDateTime SubtractMonths(TDateTime d, double months);
// d moved by Trunc(years) years (29 February becomes 28 February outside leap years), then by
// Frac(years) x 365.25 days; the time of day is kept.
TDateTime AddYears(TDateTime d, double years);
TDateTime SubtractYears(TDateTime d, double years);
// The last day of d's month with d's time of day.
TDateTime LastDayOfMonth(TDateTime d);

// Whole years from earlier to later, as an age; -1 when later < earlier.
int32_t YearsBetween(TDateTime earlier, TDateTime later);
// Calendar months from a to b ignoring days; may be negative.
int32_t MonthsBetween(TDateTime a, TDateTime b);
// Whole months from earlier to later, a month counting once its day is reached; -1 when
// later < earlier.
int32_t FullMonthsBetween(TDateTime earlier, TDateTime later);
// FullMonthsBetween(d, today).
int32_t MonthsSince(TDateTime d);

bool IsFirstDayOfMonth(TDateTime d);
// The date part of d is its month's last day (any time of day).
bool IsLastDayOfMonth(TDateTime d);

}  // namespace tb
