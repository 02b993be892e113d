// Warranty data, warranty claims and the payroll mapping on a real company: dates, limit checks,
// claim numbering and unit costs, period rules and the saves.
#include "claims/wdetrules.h"

#include <gtest/gtest.h>

#include "app/services/testing/sqltest.h"
#include "claims/paymaprules.h"
#include "claims/testing/billworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The start carries noon (the added 0.5) and comes back as plain 15/03/2026, so the time of day is
// dropped. A year on is 15/03/2027, and one day less gives 14/03/2027.
TEST(WarrantyRules, ANewWarrantyRunsOneYearLessADay) {
  const TWarrantyDates d = NewWarrantyDates(D(2026, 3, 15) + 0.5);
  EXPECT_EQ(d.Purchase, D(2026, 3, 15));
  EXPECT_EQ(d.End, D(2027, 3, 14));
}

// First, item 1 stands twice with both dates in range, so only the duplicate can be refused. Then
// item 2 ends on 01/01/2027, one day after the warranty, and just that row is marked. The row with
// item 0 has no end date either, yet passes, as rows without an item are not stored.
TEST(WarrantyRules, LimitsAreOnePerItemWithinTheWarranty) {
  const TDateTime from = D(2026, 1, 1), to = D(2026, 12, 31);
  std::vector<TWarrantyLimitRow> rows = {{.Item = 1, .EndDate = D(2026, 6, 30)}, {.Item = 1, .EndDate = to}};
  EXPECT_EQ(CheckWarrantyLimits(rows, from, to),
            "One or more duplicate stock code errors encountered in warranty limits");
  rows = {{.Item = 1, .EndDate = D(2026, 6, 30)}, {.Item = 2, .EndDate = D(2027, 1, 1)}, {.Item = 0}};
  EXPECT_EQ(CheckWarrantyLimits(rows, from, to),
            "One or more out-of-range date errors encountered in warranty limits");
  EXPECT_FALSE(rows[0].Error);
  EXPECT_TRUE(rows[1].Error);
  // The row still carries Error from the call before; once its date is the warranty's last day the
  // check passes, so an old mark must not decide the result.
  rows[1].EndDate = to;
  EXPECT_EQ(CheckWarrantyLimits(rows, from, to), "");
}

// Times are fractions of a day: 10.0 / 24 is 10:00 and 11.5 / 24 is 11:30, which makes 90 minutes.
// A claim on the warranty's last day is still in force; one day later it has expired.
TEST(WarrantyRules, ClaimsByTimeAndTheWarrantyInForce) {
  EXPECT_EQ(MinutesQuantity(D(2026, 3, 1) + 10.0 / 24, D(2026, 3, 1) + 11.5 / 24), Currency::FromInt(90));
  EXPECT_EQ(WarrantyInForceMessage(D(2027, 1, 1), D(2026, 12, 31), false),
            "Warranty has already expired on 31/12/2026");
  EXPECT_EQ(WarrantyInForceMessage(D(2026, 12, 31), D(2026, 12, 31), true), "Warranty has already been locked");
  EXPECT_EQ(WarrantyInForceMessage(D(2026, 12, 31), D(2026, 12, 31), false), "");
}

// Two months from 31/01/2024 end on 29/02/2024: the start month counts as the first, and the day
// is cut to the length of February.
TEST(PayrollMapping, PeriodsEndTotalAndOverlap) {
  EXPECT_EQ(PeriodEndDate(D(2024, 1, 31), 2), D(2024, 2, 29));
  EXPECT_EQ(PeriodTotal(Cents(10000), 12, Cents(5000)), Cents(115000));
  EXPECT_EQ(PeriodsMessage({}), SNoProcessingDates);
  const TPayPeriod a{.Start = D(2024, 1, 1), .Months = 12};
  EXPECT_EQ(PeriodsMessage({a, {.Start = D(2025, 1, 1)}}),
            "Processing date 01/01/2025 is entered twice or is within other processing date ranges");
  // The twelve months from 01/01/2024 still refuse 01/01/2025, so 02/01/2025 is the first start
  // that is free.
  EXPECT_EQ(PeriodsMessage({a, {.Start = D(2025, 1, 2)}}), "");
  EXPECT_EQ(PeriodsMessage({a, a}),
            "Processing date 01/01/2024 is entered twice or is within other processing date ranges");
}

class WarrantySaveTest : public testing::TBillWorldTest {};

TEST_F(WarrantySaveTest, AWarrantyAndItsLimitsAreSavedTogether) {
  TWarranty w;
  w.Wno = "W001";
  w.Debtor = debtor1_;
  w.Item = pump_;
  w.Purchase = Day("2026-01-01");
  w.End = Day("2026-12-31");
  const int32_t rec = SaveWarranty(w, {{.Item = pump_, .MaxQty = Currency::FromInt(2), .UnitCost = Cents(5000),
                                        .EndDate = Day("2026-12-31")},
                                       {.Item = 0}});
  EXPECT_EQ(Company().RowCount("wperiod"), 1);
  // With own 0 the saved warranty counts as another one and is refused; with its own record it is
  // left out of the search, so it can be saved again under its number.
  EXPECT_EQ(WarrantyNumberMessage("W001", 0), "Duplicate warranty reference found");
  EXPECT_EQ(WarrantyNumberMessage("W001", rec), "");
  w.Record = rec;
  // The record is set now, so the same warranty is written again instead of a second one, and the
  // empty list removes the stored limit.
  SaveWarranty(w, {});  // the last limit removed
  EXPECT_EQ(Company().RowCount("wperiod"), 0);
  EXPECT_EQ(Company().RowCount("warranty"), 1);
}

// The pump has a limit of 45, the valve has none and falls back to its base price of 12.50. The
// series starts at 1, but WC0001 is already taken, so the save draws twice, writes WC0002 and
// leaves the next number at 3. Qty is left unset: 90 comes from the times, and 90 x 1.00 gives the
// total.
TEST_F(WarrantySaveTest, AClaimWithoutNumberTakesTheNextFreeOne) {
  Company().Exec("update prefer set wcprefix='WC', nextwcno=1, wclpad=4");
  Company().Exec("update stokdat set baseprice=12.5 where record=" + std::to_string(valve_));
  const int32_t w = Warranty("W001", debtor1_);
  Period(w, pump_, "2", "45", "2026-12-31");
  EXPECT_EQ(ClaimUnitCost("W001", "PUMP"), Cents(4500));
  EXPECT_EQ(ClaimUnitCost("W001", "VALVE"), Cents(1250));
  WClaim(w, pump_, "WC0001", "2026-02-01", "10");
  TWarrantyClaim c;
  c.Warranty = w;
  c.Item = pump_;
  c.Date = Day("2026-03-01");
  c.Desc = "Service";
  c.ByTime = true;
  c.Start = Day("2026-03-01") + 10.0 / 24;
  c.End = Day("2026-03-01") + 11.5 / 24;
  c.UnitCost = Cents(100);
  EXPECT_EQ(SaveWarrantyClaim(c), "WC0002");
  EXPECT_EQ(Company().Scalar("select qty from wclaims where tranno='WC0002'"), "90");
  EXPECT_EQ(Company().Scalar("select totalcost from wclaims where tranno='WC0002'"), "90");
  EXPECT_EQ(Company().Scalar("select nextwcno from prefer"), "3");
}

TEST_F(WarrantySaveTest, AMappingIsOnePerEmployeeAndCode) {
  Company().Exec("insert into idcode (code, \"desc\") values ('BASIC', 'Basic Pay')");
  const int32_t basic = std::stoi(Company().Scalar("select record from idcode where code='BASIC'"));
  // Two periods go in and one row is stored: the one whose amount is set to an empty Currency is
  // left out. The end date is derived at the save.
  const int32_t rec = SaveMapping(0, emp1_, basic,
                                  {{.Start = Day("2024-01-31"), .Months = 2}, {.Start = Day("2025-01-01"),
                                                                               .UnitAmt = Currency{}}});
  EXPECT_EQ(Company().RowCount("paymap2"), 1);
  EXPECT_EQ(Company().Scalar("select enddate from paymap2"), "29/02/2024");
  EXPECT_EQ(MappingMessage(emp1_, basic, 0), SDuplicateMapping);
  EXPECT_EQ(MappingMessage(emp1_, basic, rec), "");
  EXPECT_EQ(MappingMessage(emp2_, basic, 0), "");
}

}  // namespace
}  // namespace tb::claims
