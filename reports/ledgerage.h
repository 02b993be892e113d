// The ageing rules of the debtors' and creditors' reports: the day limits of the five day
// buckets (fixed in the preferences or following the calendar months), the fourteen month keys
// counted back from the ending month, the bucket of an item, and the allocation of a debtor's
// credits against its oldest debts on the statement. Pure functions over dates and amounts in
// cents; the data steps (ledgerrep.h) apply them to the ledger rows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/datetime.h"

namespace tb {

// T1..T5: an item of age n (days from its date to the ending date, plus 1) is in day bucket 1
// when n <= T1, ..., 5 when n <= T5, and 6 beyond.
using TDayLimits = std::array<int, 5>;
// yyyymm of the ending month (entry 0) and the thirteen months before it.
using TMonthKeys = std::array<std::string, 14>;

// The limits as the preferences give them (age1..age5) or, with agefollowmonth, the running
// lengths of the ending month and the four months before it.
TDayLimits DayLimits(TDateTime endDate, bool followMonth, const TDayLimits& preferred);
// The whole days from the item's date to the ending date, plus 1.
int ItemAge(TDateTime itemDate, TDateTime endDate);
// 1..6.
int DayBucket(const TDayLimits& limits, int age);
TMonthKeys MonthKeys(TDateTime endDate);
// "Jul 2024": the label of month key k (0-based) over the report's columns.
std::string MonthLabel(TDateTime endDate, int k);
// 1..14: the key equal to the date's month, 14 when none does (older, or after the ending month).
int MonthBucket(const TMonthKeys& keys, TDateTime date);

// A debtor's aged balance: six day buckets and fourteen month buckets, in cents.
struct TAgedBalance {
  std::array<int64_t, 6> Days{};
  std::array<int64_t, 14> Months{};
  // The balance the statement prints as due: the sum of the day buckets.
  int64_t Total() const;
};

// The credits of the buckets (every negative bucket) are set against the debts from the oldest
// bucket to the newest; what no debt takes stays in the newest bucket as a credit. Day and month
// buckets are allocated each on their own.
template <size_t N>
void AllocateCredit(std::array<int64_t, N>& buckets) {
  int64_t credit = 0;
  for (int64_t& b : buckets) {
    if (b < 0) {
      credit -= b;
      b = 0;
    }
  }
  for (size_t i = N; i-- > 0 && credit > 0;) {
    if (buckets[i] <= 0) continue;
    const int64_t used = buckets[i] < credit ? buckets[i] : credit;
    buckets[i] -= used;
    credit -= used;
  }
  buckets[0] -= credit;
}

}  // namespace tb
