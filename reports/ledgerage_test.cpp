/*
 * Checks the ageing rules with dates worked back from a fixed ending date, mostly 31 March 2024.
 * The first tests call the age, limit and month functions directly; the last sends whole items
 * through AgeStatementItems, where bucketing and the setting of credits against debts act
 * together. Amounts are in cents.
 */
#include "reports/ledgerage.h"

#include <gtest/gtest.h>

#include "reports/ledgerrep.h"

namespace tb {
namespace {

constexpr TDayLimits kLimits = {30, 60, 90, 120, 150};

TEST(LedgerAgeing, AgesAtTheLimitsLandInTheirBuckets) {
  const TDateTime end = EncodeDate(2024, 3, 31);
  const struct {
    int DaysBefore, Age, Bucket;
  } cases[] = {{0, 1, 1}, {29, 30, 1}, {30, 31, 2}, {59, 60, 2}, {89, 90, 3}, {119, 120, 4},
               {149, 150, 5}, {150, 151, 6}, {400, 401, 6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.DaysBefore);
    EXPECT_EQ(ItemAge(end - c.DaysBefore, end), c.Age);
    EXPECT_EQ(DayBucket(kLimits, c.Age), c.Bucket);
  }
}

TEST(LedgerAgeing, LimitsFollowTheCalendarMonthsWhenAsked) {
  // February 2024 has 29 days; adding January 31, December 31, November 30 and October 31 gives
  // 60, 91, 121 and 152.
  EXPECT_EQ(DayLimits(EncodeDate(2024, 2, 29), true, kLimits), (TDayLimits{29, 60, 91, 121, 152}));
  EXPECT_EQ(DayLimits(EncodeDate(2023, 3, 10), true, kLimits), (TDayLimits{31, 59, 90, 121, 151}));
  EXPECT_EQ(DayLimits(EncodeDate(2024, 2, 29), false, kLimits), kLimits);
}

TEST(LedgerAgeing, MonthBucketsCountBackFromTheEndingMonth) {
  const TDateTime end = EncodeDate(2024, 3, 31);
  const TMonthKeys keys = MonthKeys(end);
  EXPECT_EQ(keys[0], "202403");
  EXPECT_EQ(keys[13], "202302");
  EXPECT_EQ(MonthLabel(end, 0), "Mar 2024");
  EXPECT_EQ(MonthLabel(end, 12), "Mar 2023");
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2024, 3, 1)), 1);
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2024, 1, 31)), 3);
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2023, 3, 15)), 13);
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2023, 2, 1)), 14);
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2020, 1, 1)), 14) << "older";
  EXPECT_EQ(MonthBucket(keys, EncodeDate(2024, 4, 1)), 14) << "after the ending month";
}

TEST(LedgerAgeing, StatementCreditsGoAgainstTheOldestDebtsAndTheTotalIsTheBalance) {
  const TDateTime end = EncodeDate(2024, 3, 31);
  const TMonthKeys keys = MonthKeys(end);
  // An invoice of 100.00 at age 46 and an unapplied payment of 30.00 ten days before the end.
  TAgedBalance b = AgeStatementItems({{end - 45, 10000}, {end - 10, -3000}}, end, kLimits, keys);
  // The debt falls in the second day bucket and the payment, at age 11, in the first; 10000 less
  // 3000 leaves 7000 and an empty first bucket.
  EXPECT_EQ(b.Days[1], 7000);
  EXPECT_EQ(b.Days[0], 0);
  EXPECT_EQ(b.Total(), 7000);
  // 45 days before 31 March is 15 February, so the month buckets get the same allocation on their
  // own.
  EXPECT_EQ(b.Months[1], 7000) << "February";
  // With an item older than 150 days the total is the sum of all six buckets.
  b = AgeStatementItems({{end - 200, 2000}, {end - 5, 1000}}, end, kLimits, keys);
  EXPECT_EQ(b.Days[5], 2000);
  EXPECT_EQ(b.Total(), 3000);
  // More credit than debt stays as a credit in the newest bucket.
  b = AgeStatementItems({{end - 70, 1000}, {end - 1, -2500}}, end, kLimits, keys);
  EXPECT_EQ(b.Days[2], 0);
  // The debt at age 71 takes 1000 of the 2500 credit, and the other 1500 stays negative.
  EXPECT_EQ(b.Days[0], -1500);
  EXPECT_EQ(b.Total(), -1500);
}

}  // namespace
}  // namespace tb
