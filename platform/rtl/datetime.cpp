/*
 * Converts a count of days held in a double to and from calendar fields, times of day and
 * day-plus-millisecond stamps. Decoding first rounds the value to whole milliseconds and then
 * divides the magnitude by the day length, so date and time come from the same rounded total; a
 * day number is then split through cycles of 400, 100, 4 and 1 years. Encoding checks the fields,
 * counts days from 0001-01-01 and subtracts DateDelta. The clock functions read the system clock
 * once per call and encode that reading.
 */
#include "platform/rtl/datetime.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <string>

#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

// The bool from IsLeapYear picks the row, 0 for a common year and 1 for a leap year; the rows
// differ only in February.
const uint8_t MonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                  {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

namespace {

// Days in 1, 4, 100 and 400 years: 365, 1461, 36524 and 146097. A century drops one leap day and
// the 400-year cycle regains one.
constexpr int32_t kD1 = 365;
constexpr int32_t kD4 = kD1 * 4 + 1;
constexpr int32_t kD100 = kD4 * 25 - 1;
constexpr int32_t kD400 = kD100 * 4 + 1;
// TTimeStamp.Date of 9999-12-31.
constexpr int32_t kMaxDateNumber = 3652059;

// Milliseconds of the moment, as the unit's integer store of value x 86,400,000 gave them.
bool TotalMSecs(TDateTime value, int64_t& total) {
  Extended product = static_cast<Extended>(value) * static_cast<Extended>(MSecsPerDay);
  return TryRoundToInt64(product, total);
}

std::string TimeStampText(int64_t date, int64_t time) {
  return "'" + std::to_string(date) + "." + std::to_string(time) + "' is not a valid timestamp";
}

void ValidateTimeStamp(const TTimeStamp& ts) {
  if (ts.Date < 1 || ts.Time < 0 || ts.Time >= MSecsPerDay) throw EConvertError(TimeStampText(ts.Date, ts.Time));
}

// Day number (0001-01-01 = 1) of a valid date.
int32_t DateNumber(int year, int month, int day) {
  const uint8_t* table = MonthDays[IsLeapYear(year)];
  for (int i = 0; i < month - 1; ++i) day += table[i];
  // Whole years before this one plus their leap days. For 1899-12-30 the sum is 692770 + 474 - 18
  // + 4 + 364 = 693594, which is DateDelta.
  int32_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + day;
}

bool ValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= MonthDays[IsLeapYear(year)][month - 1];
}

// Splits a day number into year, month, day; False (zeros) outside 0001-01-01..9999-12-31.
bool SplitDateNumber(int32_t t, int& year, int& month, int& day) {
  if (t <= 0 || t > kMaxDateNumber) {
    year = month = day = 0;
    return false;
  }
  --t;
  int y = 1;
  while (t >= kD400) {
    t -= kD400;
    y += 400;
  }
  int32_t i = t / kD100;
  int32_t d = t % kD100;
  // The last day of a 400-year cycle gives a fifth century: for 0400-12-31, t is 146096, i is 4
  // and d is 0. Counting it as day 36524 of the fourth century keeps it in year 400.
  if (i == 4) {
    --i;
    d += kD100;
  }
  y += i * 100;
  i = d / kD4;
  d = d % kD4;
  y += i * 4;
  i = d / kD1;
  d = d % kD1;
  // The same happens on the last day of a leap year, where d is 1460 and 1460 / 365 is 4. The
  // 4-year step needs no such test, as d / kD4 is at most 24.
  if (i == 4) {
    --i;
    d += kD1;
  }
  y += i;
  const uint8_t* table = MonthDays[IsLeapYear(y)];
  int m = 1;
  while (d >= table[m - 1]) {
    d -= table[m - 1];
    ++m;
  }
  year = y;
  month = m;
  day = d + 1;
  return true;
}

// Date number of a value, or 0 when the value has none (NaN, far out of range).
int32_t DateNumberOf(TDateTime value) {
  int64_t total;
  if (!TotalMSecs(value, total)) return 0;
  // Negating as unsigned keeps the lowest int64_t value well defined. For -1.25 the magnitude is
  // 108,000,000, so days is 1, then -1, and the date number 693593.
  uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
  int64_t days = static_cast<int64_t>(magnitude / MSecsPerDay);
  if (total < 0) days = -days;
  days += DateDelta;
  if (days <= 0 || days > kMaxDateNumber) return 0;
  return static_cast<int32_t>(days);
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 0;
  return MonthDays[IsLeapYear(year)][month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (!ValidDate(year, month, day)) return false;
  result = static_cast<double>(DateNumber(year, month, day) - DateDelta);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError(SDateEncodeError);
  return result;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      msec < 0 || msec >= 1000)
    return false;
  int32_t ms = hour * 3600000 + minute * 60000 + second * 1000 + msec;
  result = static_cast<double>(static_cast<Extended>(ms) / static_cast<Extended>(MSecsPerDay));
  return true;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result)) throw EConvertError(STimeEncodeError);
  return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  SplitDateNumber(DateNumberOf(value), year, month, day);
}

bool DecodeDateFully(TDateTime value, int& year, int& month, int& day, int& dayOfWeek) {
  int32_t t = DateNumberOf(value);
  if (!SplitDateNumber(t, year, month, day)) {
    dayOfWeek = 0;
    return false;
  }
  dayOfWeek = t % 7 + 1;
  // False also means a valid date in a common year; a year of 0 tells a failed decode apart.
  return IsLeapYear(year);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int64_t total;
  if (!TotalMSecs(value, total)) {
    hour = minute = second = msec = 0;
    return;
  }
  uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
  int32_t ms = static_cast<int32_t>(magnitude % MSecsPerDay);
  hour = ms / 3600000;
  ms %= 3600000;
  minute = ms / 60000;
  ms %= 60000;
  second = ms / 1000;
  msec = ms % 1000;
}

int DayOfWeek(TDateTime value) {
  TTimeStamp ts = DateTimeToTimeStamp(value);
  // The second modulo lifts negative remainders: Date -1 gives -1, then 6, then 7, a Saturday.
  return ((ts.Date % 7) + 7) % 7 + 1;
}

TDateTime IncMonth(TDateTime value, int numberOfMonths) {
  int year, month, day;
  DecodeDate(value, year, month, day);
  if (year == 0) throw EConvertError(SDateEncodeError);
  int sign = numberOfMonths >= 0 ? 1 : -1;
  // Division truncates toward zero, so the month ends up in -10..23 and one correction of 12 is
  // enough. From January 2024, -13 gives 2023 and month 0, then December 2022.
  year += numberOfMonths / 12;
  month += numberOfMonths % 12;
  if (month < 1 || month > 12) {
    year += sign;
    month -= sign * 12;
  }
  if (year >= 1 && year <= 9999) {
    int last = MonthDays[IsLeapYear(year)][month - 1];
    if (day > last) day = last;
  }
  TDateTime result = EncodeDate(year, month, day);
  ReplaceTime(result, value);
  return result;
}

void ReplaceTime(TDateTime& dateTime, TDateTime newTime) {
  Extended datePart = std::trunc(static_cast<Extended>(dateTime));
  Extended t = static_cast<Extended>(newTime);
  Extended frac = std::fabs(t - std::trunc(t));
  // trunc(-0.5) is -0.0, which passes the >= 0 test, so day 0 gets a positive fraction.
  dateTime = static_cast<double>(datePart >= 0 ? datePart + frac : datePart - frac);
}

void ReplaceDate(TDateTime& dateTime, TDateTime newDate) {
  TDateTime temp = newDate;
  ReplaceTime(temp, dateTime);
  dateTime = temp;
}

namespace {

struct LocalClock {
  int year, month, day, hour, minute, second, msec;
};

LocalClock ReadLocalClock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local{};
  localtime_r(&seconds, &local);
  // tm counts years from 1900 and months from 0. A leap second of 60 is held at 59, which
  // TryEncodeTime accepts.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         std::min(local.tm_sec, 59),     int(now.tv_nsec / 1000000)};
}

}  // namespace

TDateTime Date() {
  LocalClock c = ReadLocalClock();
  return EncodeDate(c.year, c.month, c.day);
}

TDateTime Time() {
  LocalClock c = ReadLocalClock();
  return EncodeTime(c.hour, c.minute, c.second, c.msec);
}

TDateTime Now() {
  // One reading serves both parts; separate readings could fall on either side of midnight.
  LocalClock c = ReadLocalClock();
  Extended sum = static_cast<Extended>(EncodeDate(c.year, c.month, c.day)) +
                 static_cast<Extended>(EncodeTime(c.hour, c.minute, c.second, c.msec));
  return static_cast<double>(sum);
}

int CurrentYear() { return ReadLocalClock().year; }

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  int64_t total;
  if (!TotalMSecs(value, total)) throw EInvalidOp();
  uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
  int64_t days = static_cast<int64_t>(magnitude / MSecsPerDay);
  if (total < 0) days = -days;
  days += DateDelta;
  // Only the 32-bit range limits the day here, so Date can be 0, negative or past 9999-12-31.
  if (days < INT32_MIN || days > INT32_MAX) throw EInvalidOp();
  TTimeStamp ts;
  ts.Date = static_cast<int32_t>(days);
  ts.Time = static_cast<int32_t>(magnitude % MSecsPerDay);
  return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts) {
  ValidateTimeStamp(ts);
  int64_t total = static_cast<int64_t>(ts.Date - DateDelta) * MSecsPerDay;
  // Before day 0 the time moves the total further down: Date 693593 with Time 21,600,000 gives
  // -108,000,000, which is -1.25. A stamp made from -0.5 comes back as 0.5.
  total = total < 0 ? total - ts.Time : total + ts.Time;
  return static_cast<double>(static_cast<Extended>(total) / static_cast<Extended>(MSecsPerDay));
}

int64_t TimeStampToMSecs(const TTimeStamp& ts) {
  ValidateTimeStamp(ts);
  return static_cast<int64_t>(ts.Date) * MSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(int64_t msecs) {
  int64_t days = msecs / MSecsPerDay;
  if (days < INT32_MIN || days > INT32_MAX)
    throw EConvertError(TimeStampText(days, msecs % MSecsPerDay));
  TTimeStamp ts;
  ts.Date = static_cast<int32_t>(days);
  ts.Time = static_cast<int32_t>(msecs % MSecsPerDay);
  return ts;
}

}  // namespace tb
