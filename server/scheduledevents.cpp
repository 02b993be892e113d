/*
 * Decides from an event's settings and a local date-time whether the event may start, and which
 * LastRun a completed run leaves. IsEventDue picks the test for the run kind and builds it from
 * the window checks and, for the hourly, daily and weekly kinds, the whole units elapsed since
 * LastRun. PendingRunOf yields the LastRun those counts later start from, so both split a
 * date-time into day and milliseconds with the same helpers.
 */
#include "server/scheduledevents.h"

#include <cmath>

#include "platform/rtl/datetime.h"
#include "server/configuration.h"

namespace tb {

namespace {

constexpr int64_t MsPerDay = 86400000;
constexpr int64_t MsPerHour = 3600000;

int64_t DayOf(double value) { return int64_t(std::floor(value)); }

// Milliseconds since midnight, rounded to the millisecond.
int64_t TimeOfDayMs(double value) {
  const int64_t ms = std::llround((value - std::floor(value)) * double(MsPerDay));
  // A value less than half a millisecond before midnight rounds to 86,400,000; it is held at
  // 86,399,999 because DayOf still counts it to the ending day.
  return ms >= MsPerDay ? MsPerDay - 1 : ms;
}

bool InTimeWindow(const TConfigEvent& e, double now) {
  const int64_t t = TimeOfDayMs(now);
  return t >= TimeOfDayMs(e.StartTime) && t <= TimeOfDayMs(e.EndTime);
}

bool InDateRange(const TConfigEvent& e, double now) {
  const int64_t d = DayOf(now);
  return d >= DayOf(e.StartDate) && d <= DayOf(e.EndDate);
}

bool InWindow(const TConfigEvent& e, double now) {
  return InTimeWindow(e, now) && InDateRange(e, now);
}

bool SinceLastRun(const TConfigEvent& e, double now, int64_t unitMs) {
  if (e.LastRun == 0) return true;
  // A LastRun later than now counts as 0 or negative, so an Interval of 1 or more holds the event
  // back.
  return WholeUnitsBetween(e.LastRun, now, unitMs) >= int64_t(e.Interval);
}

// MonthDay 32..36: the first to fourth, or the last, occurrence of Weekday in the month.
bool IsNthWeekday(const TConfigEvent& e, double now) {
  if (e.Weekday < 1 || e.Weekday > 7 || DayOfWeek(now) != e.Weekday) return false;
  int year = 0, month = 0, day = 0;
  DecodeDate(now, year, month, day);
  const int occurrence = (day - 1) / 7 + 1;  // 1 for days 1-7, 2 for 8-14, ...
  // MonthDay 32 asks for occurrence 1 and 35 for occurrence 4; days 29 to 31 give 5 and match none
  // of these.
  if (e.MonthDay <= 35) return occurrence == e.MonthDay - 31;
  // The last: a week later is another month.
  int y2 = 0, m2 = 0, d2 = 0;
  DecodeDate(now + 7, y2, m2, d2);
  return m2 != month;
}

bool MonthlyDue(const TConfigEvent& e, double now) {
  if (!InDateRange(e, now)) return false;
  int year = 0, month = 0, day = 0;
  DecodeDate(now, year, month, day);
  if (month < 1 || month > 12 || e.Months[size_t(month - 1)] == 0) return false;
  bool dayMatches = false;
  if (e.MonthDay >= 1 && e.MonthDay <= 31) dayMatches = e.MonthDay == day;
  else if (e.MonthDay >= 32 && e.MonthDay <= 36) dayMatches = IsNthWeekday(e, now);
  return dayMatches && InTimeWindow(e, now);
}

}  // namespace

int64_t WholeUnitsBetween(double from, double to, int64_t unitMs) {
  const int64_t ms = (DayOf(to) - DayOf(from)) * MsPerDay + (TimeOfDayMs(to) - TimeOfDayMs(from));
  return ms / unitMs;  // truncates toward zero
}

bool IsEventDue(const TConfigEvent& e, double now) {
  switch (e.RunKind) {
    case rkOnce:
      return e.LastRun == 0 && InWindow(e, now);
    case rkHourly:
      return SinceLastRun(e, now, MsPerHour) && InWindow(e, now);
    case rkDaily:
      return SinceLastRun(e, now, MsPerDay) && InWindow(e, now);
    case rkWeekly: {
      const int weekday = DayOfWeek(now);  // 1 = Sunday
      // Days[0] is Sunday, and the range check has to come before the index.
      return SinceLastRun(e, now, 7 * MsPerDay) && weekday >= 1 && weekday <= 7 &&
             e.Days[size_t(weekday - 1)] != 0 && InWindow(e, now);
    }
    case rkMonthly:
      return MonthlyDue(e, now);
    default:
      return false;
  }
}

// Storing the scheduled start instead of the actual one stops drift: a daily run at 02:00:30 is
// stored as 02:00, so a full day has passed at 02:00 the next day.
double PendingRunOf(const TConfigEvent& e, double now) {
  if (e.RunKind == rkHourly) return now;
  int64_t day = DayOf(now);
  if (TimeOfDayMs(now) < TimeOfDayMs(e.StartTime)) --day;
  return double(day) + double(TimeOfDayMs(e.StartTime)) / double(MsPerDay);
}

}  // namespace tb
