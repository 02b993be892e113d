// When a scheduled event of the server configuration is due, and what its last run becomes
// when a run completes. Pure functions of the event and a local date-time, so that the check
// can be driven by any clock.
//
// Times of day count in milliseconds since midnight and days are whole day numbers of the
// date-time; a window passes when the time of day lies from StartTime to EndTime and the day
// from StartDate to EndDate, all bounds included (a window whose end lies before its start
// never passes). Whole hours, days or weeks since LastRun are truncated toward zero; a LastRun
// of 0 is long ago.
#pragma once

#include <cstdint>

namespace tb {

struct TConfigEvent;

// Run kinds.
enum : uint8_t { rkOnce = 0, rkHourly = 1, rkDaily = 2, rkWeekly = 3, rkMonthly = 4 };

// Whether the event should start at `now` (its Running flag is not looked at).
bool IsEventDue(const TConfigEvent& event, double now);
// What LastRun becomes when a run started at `now` completes: now for an hourly event; for the
// others the day of now (the day before when now is earlier in the day than StartTime) at the
// time of day of StartTime.
double PendingRunOf(const TConfigEvent& event, double now);
// Whole units (3,600,000 ms hours, days, weeks) from `from` to `to`, truncated toward zero.
int64_t WholeUnitsBetween(double from, double to, int64_t unitMs);

}  // namespace tb
