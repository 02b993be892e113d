/*
 * Places ledger items on two scales, by age in days and by calendar month. For the day scale,
 * DayLimits supplies the upper ages that DayBucket compares with the result of ItemAge. For the
 * month scale, MonthKeys and MonthLabel count back through MonthBack, so column titles and keys
 * agree. No state is kept between calls.
 */
#include "reports/ledgerage.h"

#include <cmath>
#include <cstdio>

#include "app/helpers/amtwords.h"
#include "app/helpers/datearith.h"

namespace tb {

namespace {

TDateTime MidMonth(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  return EncodeDate(y, m, 15);
}

int Days(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  return DaysInMonth(y, m);
}

std::string YearMonth(TDateTime d) {
  int y, m, day;
  DecodeDate(d, y, m, day);
  char text[8];
  std::snprintf(text, sizeof text, "%04d%02d", y, m);
  return text;
}

TDateTime MonthBack(TDateTime endDate, int k) { return AddMonths(MidMonth(endDate), -k); }

}  // namespace

TDayLimits DayLimits(TDateTime endDate, bool followMonth, const TDayLimits& preferred) {
  if (!followMonth) return preferred;
  TDayLimits t{};
  TDateTime m = MidMonth(endDate);
  t[0] = Days(m);
  for (size_t k = 1; k < t.size(); ++k) {
    // Starting from the 15th, four steps of 30 days drift too little to skip a month: 15 March
    // 2023 gives 13 February, 14 January, 15 December and 15 November.
    m = m - 30;
    t[k] = t[k - 1] + Days(m);
  }
  return t;
}

int ItemAge(TDateTime itemDate, TDateTime endDate) {
  return static_cast<int>(std::floor(static_cast<double>(endDate)) -
                          std::floor(static_cast<double>(itemDate))) +
         1;
}

// Takes the first limit that fits, so the limits must ascend; an item dated after the ending date
// lands in bucket 1.
int DayBucket(const TDayLimits& limits, int age) {
  for (size_t i = 0; i < limits.size(); ++i)
    if (age <= limits[i]) return static_cast<int>(i) + 1;
  return 6;
}

TMonthKeys MonthKeys(TDateTime endDate) {
  TMonthKeys keys;
  for (int k = 0; k < 14; ++k) keys[k] = YearMonth(MonthBack(endDate, k));
  return keys;
}

std::string MonthLabel(TDateTime endDate, int k) {
  int y, m, day;
  DecodeDate(MonthBack(endDate, k), y, m, day);
  return MonthName(m, "eng").substr(0, 3) + " " + std::to_string(y);
}

int MonthBucket(const TMonthKeys& keys, TDateTime date) {
  const std::string key = YearMonth(date);
  for (size_t i = 0; i < keys.size(); ++i)
    if (keys[i] == key) return static_cast<int>(i) + 1;
  return 14;
}

int64_t TAgedBalance::Total() const {
  int64_t sum = 0;
  for (int64_t d : Days) sum += d;
  return sum;
}

}  // namespace tb
