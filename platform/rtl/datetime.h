// TDateTime and TTimeStamp: the runtime's date and time values and their exact conversions.
//
// TDateTime is a double of days since 1899-12-30 00:00; the fraction is the time of day. For a
// negative value the fraction is taken by magnitude: -1.25 is 1899-12-29 06:00 (day -1, a
// quarter of a day). Conversions to day and millisecond go through the total number of
// milliseconds, value x 86,400,000 computed in extended precision and rounded to the nearest
// integer, ties to even, as the floating-point unit's integer store did; so 0.999999999999 days
// is the next midnight, not 23:59:59.999.
//
// TTimeStamp splits a moment into Date, days with 0001-01-01 = 1, and Time, milliseconds of the
// day. Valid dates are 0001-01-01 to 9999-12-31 (proleptic Gregorian calendar).
#pragma once

#include <cstdint>

namespace tb {

using TDateTime = double;

inline constexpr int32_t HoursPerDay = 24;
inline constexpr int32_t MinsPerDay = 24 * 60;
inline constexpr int32_t SecsPerDay = 24 * 60 * 60;
inline constexpr int32_t MSecsPerDay = 24 * 60 * 60 * 1000;
// Days from 0001-01-01 (TTimeStamp.Date 1) to 1899-12-30 (TDateTime 0), plus one.
inline constexpr int32_t DateDelta = 693594;
// TDateTime of 0001-01-01 and of 9999-12-31.
inline constexpr double MinDateTime = -693593.0;
inline constexpr double MaxDateTime = 2958465.99999999;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight, 0..86,399,999
  int32_t Date = 0;  // days, 0001-01-01 = 1
  bool operator==(const TTimeStamp&) const = default;
};

// Gregorian rule: divisible by 4 and not by 100, or divisible by 400.
bool IsLeapYear(int year);
// Days of the month (1..12) in that year; 0 for a month outside 1..12.
int DaysInMonth(int year, int month);
// MonthDays[IsLeapYear(year)][month - 1].
extern const uint8_t MonthDays[2][12];

// True with the date at midnight when year 1..9999, month 1..12 and the day exists; else False
// and result untouched.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
// As TryEncodeDate; EConvertError "Invalid argument to date encode" when invalid.
TDateTime EncodeDate(int year, int month, int day);
// Hour < 24, minute and second < 60, msec < 1000: (ms of day) / 86,400,000 in extended
// precision, rounded to double.
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// As TryEncodeTime; EConvertError "Invalid argument to time encode" when invalid.
TDateTime EncodeTime(int hour, int minute, int second, int msec);
// Year, month, day of the date part (see rounding above). A value outside the valid dates
// (or NaN) gives year 0, month 0, day 0.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
// DecodeDate plus the day of the week (1 = Sunday); returns IsLeapYear(year). Outside the valid
// dates every output is 0 and the result False.
bool DecodeDateFully(TDateTime value, int& year, int& month, int& day, int& dayOfWeek);
// Hour, minute, second, millisecond of the time of day (of the magnitude for negative values).
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// The date moved by whole months keeping the time of day; a day beyond the new month's last day
// becomes that last day (31 Jan + 1 = 28 or 29 Feb). EConvertError "Invalid argument to date
// encode" when the result leaves years 1..9999.
TDateTime IncMonth(TDateTime value, int numberOfMonths = 1);
// The date part of dateTime with the time of day of newTime: trunc(dateTime) +/- |frac(newTime)|,
// the sign following the date part (so negative dates keep the magnitude rule).
void ReplaceTime(TDateTime& dateTime, TDateTime newTime);
// The time of day of dateTime put on the date of newDate.
void ReplaceDate(TDateTime& dateTime, TDateTime newDate);

// Local clock. Date: today at midnight; Time: now's time of day (day 0); Now: both, with
// milliseconds.
TDateTime Date();
TDateTime Time();
TDateTime Now();
// The year of today's local date.
int CurrentYear();

// Total milliseconds = round-half-even(value x 86,400,000) in extended precision; Date =
// total div 86,400,000 + DateDelta and Time = total mod 86,400,000, both taken on the magnitude
// with the day negated for negative values. EInvalidOp for NaN, infinity or a value beyond the
// 32-bit day range.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// (Date - DateDelta) x 86,400,000 +/- Time (the sign of the day part; day 0 counts positive),
// divided by 86,400,000 in extended precision and rounded to double. EConvertError
// "'%d.%d' is not a valid timestamp" (Date.Time) when Date < 1 or Time outside 0..86,399,999.
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
// Date x 86,400,000 + Time; the same validation as TimeStampToDateTime.
int64_t TimeStampToMSecs(const TTimeStamp& ts);
// Date = msecs div 86,400,000, Time = msecs mod 86,400,000, dividing toward zero (a negative
// count gives a negative Time, which no valid timestamp has; callers check). EConvertError when
// the day does not fit 32 bits.
TTimeStamp MSecsToTimeStamp(int64_t msecs);

}  // namespace tb
