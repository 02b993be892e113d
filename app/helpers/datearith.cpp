/*
 * Calendar arithmetic on date-times held as a number of days with the time of day as the fraction.
 * Shifts by months or years split the date, move its parts, clamp the day to the target month and
 * rebuild it with the original time. Differences come either as scaled fractions of a day or as
 * counts of calendar months and years.
 */
#include "app/helpers/datearith.h"

#include <cmath>

#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

TYmd SplitDate(TDateTime d) {
  TYmd p;
  DecodeDate(d, p.Year, p.Month, p.Day);
  return p;
}

namespace {

// The date of y-m-d with the time of day of `timeOf`, moved by `extraDays`.
TDateTime Compose(int year, int month, int day, TDateTime timeOf, Extended extraDays) {
  TDateTime result = EncodeDate(year, month, day);
  // EncodeDate gives the date alone, so the original time of day is put back before extra days are
  // added.
  ReplaceTime(result, timeOf);
  return static_cast<double>(static_cast<Extended>(result) + extraDays);
}

// The difference b - a scaled to a unit, 0 within one millisecond.
double Difference(TDateTime a, TDateTime b, Extended unitsPerDay) {
  // Gives a clean 0 when only floating-point residue separates the two; otherwise the result is
  // negative when b is the earlier.
  if (SameInstant(a, b)) return 0;
  return static_cast<double>((static_cast<Extended>(b) - a) * unitsPerDay);
}

}  // namespace

int32_t DayOfMonth(TDateTime d) { return SplitDate(d).Day; }

bool SameInstant(TDateTime a, TDateTime b) {
  return std::fabs(static_cast<Extended>(b) - a) < Extended(1) / MSecsPerDay;
}

double HoursBetween(TDateTime a, TDateTime b) { return Difference(a, b, HoursPerDay); }
double MinutesBetween(TDateTime a, TDateTime b) { return Difference(a, b, MinsPerDay); }
double SecondsBetween(TDateTime a, TDateTime b) { return Difference(a, b, SecsPerDay); }

TDateTime AddMinutes(TDateTime d, double minutes) {
  return static_cast<double>(static_cast<Extended>(d) +
                             static_cast<Extended>(minutes) / MinsPerDay);
}

TDateTime AddMonths(TDateTime d, double months) {
  TYmd p = SplitDate(d);
  const double whole = std::trunc(months);
  // Stops NaN, infinities and huge counts before the cast to int, which could not hold them.
  if (!std::isfinite(whole) || std::fabs(whole) > 120000) throw EConvertError(SDateEncodeError);
  const int k = p.Month + static_cast<int>(whole);
  if (k > 12) {
    // November plus 3 gives k = 14: one year on, month 2. k = 24 must stay December, hence k - 1
    // here and the test for remainder 0 below.
    p.Year += (k - 1) / 12;
    p.Month = k % 12 == 0 ? 12 : k % 12;
  } else if (k <= 0) {
    // k = 0 is December of the year before, and k = -12 December two years back.
    p.Year += k / 12 - 1;
    p.Month = 12 - (-k) % 12;
  } else {
    p.Month = k;
  }
  // Clamp to the month's end; a year outside 1..9999 leaves the day for EncodeDate to refuse.
  if (int last = DaysInMonth(p.Year, p.Month); last > 0 && p.Day > last) p.Day = last;
  // The fractional part counts as a share of 30 days, so 1.5 months is one calendar month and 15
  // days.
  return Compose(p.Year, p.Month, p.Day, d, (static_cast<Extended>(months) - whole) * 30);
}

// Not an exact inverse of AddMonths: 31 March less one month is clamped to February's end, and
// adding it back does not return to the 31st.
TDateTime SubtractMonths(TDateTime d, double months) { return AddMonths(d, -months); }

TDateTime AddYears(TDateTime d, double years) {
  TYmd p = SplitDate(d);
  const double whole = std::trunc(years);
  if (!std::isfinite(whole) || std::fabs(whole) > 10000) throw EConvertError(SDateEncodeError);
  p.Year += static_cast<int>(whole);
  if (p.Month == 2 && p.Day == 29 && !IsLeapYear(p.Year)) p.Day = 28;
  // Half a year adds 182.625 days, which also moves the time of day by 15 hours.
  return Compose(p.Year, p.Month, p.Day, d, (static_cast<Extended>(years) - whole) * 365.25L);
}

TDateTime SubtractYears(TDateTime d, double years) { return AddYears(d, -years); }

TDateTime LastDayOfMonth(TDateTime d) {
  TYmd p = SplitDate(d);
  return Compose(p.Year, p.Month, DaysInMonth(p.Year, p.Month), d, 0);
}

int32_t YearsBetween(TDateTime earlier, TDateTime later) {
  // Compares the time of day too, while the count below uses the dates alone.
  if (later < earlier) return -1;
  TYmd a = SplitDate(earlier), b = SplitDate(later);
  int32_t years = b.Year - a.Year;
  if (b.Month < a.Month || (b.Month == a.Month && b.Day < a.Day)) --years;
  return years;
}

int32_t MonthsBetween(TDateTime a, TDateTime b) {
  TYmd x = SplitDate(a), y = SplitDate(b);
  // Ignores the day, so 31 January to 1 February counts as 1; the result is negative when b lies
  // in an earlier month.
  return (y.Year - x.Year) * 12 + y.Month - x.Month;
}

int32_t FullMonthsBetween(TDateTime earlier, TDateTime later) {
  if (later < earlier) return -1;
  TYmd a = SplitDate(earlier), b = SplitDate(later);
  int32_t months = 0;
  if (a.Year == b.Year) {
    months = b.Month - a.Month;
  } else {
    months = 12 * YearsBetween(earlier, later);
    // YearsBetween has already dropped an unfinished year, so the months beyond it are added here.
    // From 15 November to 10 February of the next year: 0 years, 2 - 11 + 12 = 3, then the day
    // check below makes it 2.
    if (b.Month < a.Month)
      months += b.Month - a.Month + 12;
    else if (b.Month > a.Month)
      months += b.Month - a.Month;
    else if (b.Day < a.Day)
      months += 12;
  }
  if (b.Day < a.Day) --months;
  return months;
}

int32_t MonthsSince(TDateTime d) { return FullMonthsBetween(d, Date()); }

bool IsFirstDayOfMonth(TDateTime d) { return DayOfMonth(d) == 1; }

// Both sides lose their time of day, so any hour of the last day counts.
bool IsLastDayOfMonth(TDateTime d) { return std::trunc(d) == std::trunc(LastDayOfMonth(d)); }

}  // namespace tb
