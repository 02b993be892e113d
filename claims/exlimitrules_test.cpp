// Expense limits on a real company: the field checks as a table of cases, the used amount
// counting only lines within the range, the in-use refusal, and the saves (one limit, the
// global change) each with their user-log row.
#include "claims/exlimitrules.h"

#include <gtest/gtest.h>

#include "claims/testing/claimworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

// The company, the employees emp1_ and emp2_ and the accounts travel_ and meals_ come from the
// base fixture. The field checks use a plain TEST instead, because they take values and need no
// company.
class ExlimitRulesTest : public testing::TClaimWorldTest {};

TEST(ExlimitChecks, CodesDatesAndAmounts) {
  struct Case {
    std::string code;
    bool found;
    std::string type;
    std::string message;
  };
  // The first row is both blank and unknown, so it fixes that the blank message wins over the
  // unknown one. The last row stands for an employee code, which is found and passes an empty
  // type.
  const Case codes[] = {{"", false, "", SFieldBlank},          {"X", false, "", SCodeNotValid},
                        {"03100", true, "AL", SExpenseCodeKind}, {"03300", true, "DL", SExpenseCodeKind},
                        {"03400", true, "CL", SExpenseCodeKind}, {"09100", true, "PL", ""},
                        {"E001", true, "", ""}};
  for (const Case& c : codes) EXPECT_EQ(LimitCodeMessage(c.code, c.found, c.type), c.message) << c.code;
  // In add mode a found record is a duplicate by itself. In change mode record 5 may find itself
  // (5, 5) but not another limit (5, 6), and a found record of 0 means the pair is free.
  EXPECT_EQ(DuplicateLimitMessage(true, 5, 0), SDuplicateLimit);
  EXPECT_EQ(DuplicateLimitMessage(false, 5, 5), "");
  EXPECT_EQ(DuplicateLimitMessage(false, 5, 6), SDuplicateLimit);
  EXPECT_EQ(DuplicateLimitMessage(true, 0, 0), "");
  const TDateTime d1 = EncodeDate(2026, 1, 1), d2 = EncodeDate(2026, 12, 31);
  EXPECT_EQ(RangeDateMessage(0, "", 0, d2, true), SDateBlank);
  // The same reversed range gives a different message on each side: the date the user left is the
  // one called wrong.
  EXPECT_EQ(RangeDateMessage(d2, "", d2, d1, true), SStartAfterEnd);
  EXPECT_EQ(RangeDateMessage(d1, "", d2, d1, false), SEndBeforeStart);
  // The range d1 to d2 is in order here, so the entry-date message has to come through by itself.
  EXPECT_EQ(RangeDateMessage(d1, "refused", d1, d2, true), "refused");
  // A range of a single day is valid, since start and end may be equal.
  EXPECT_EQ(RangeDateMessage(d1, "", d1, d1, true), "");
  // A default Currency is zero and is refused; one cent is the smallest amount that passes.
  EXPECT_EQ(LimitAmountMessage(Currency()), SAmountNotPositive);
  EXPECT_EQ(LimitAmountMessage(Cents(1)), "");
  EXPECT_EQ(RecordsUpdatedText(1), "1 record updated");
  EXPECT_EQ(RecordsUpdatedText(0), "0 records updated");
}

TEST_F(ExlimitRulesTest, UsedAmountCountsOnlyLinesWithinTheRange) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(10000));
  Claim(emp1_, "EX1", travel_, "2026-03-01", Cents(7000));
  // Dated on the last day of the range, so it counts: 70.00 + 50.00 = 120.00.
  Claim(emp1_, "EX2", travel_, "2026-06-30", Cents(5000));
  Claim(emp1_, "EX3", travel_, "2026-07-01", Cents(9900));  // the day after the range
  Claim(emp2_, "EX1", travel_, "2026-03-01", Cents(4400));  // another employee
  Claim(emp1_, "EX4", meals_, "2026-03-01", Cents(3300));   // another account
  const Currency used = LimitUsedAmount(emp1_, travel_, Day("2026-01-01"), Day("2026-06-30"));
  EXPECT_EQ(used, Cents(12000));
  // The used amount is not capped at the limit: 100.00 less 120.00 leaves -20.00.
  EXPECT_EQ(Cents(10000) - used, Cents(-2000));
}

TEST_F(ExlimitRulesTest, ALimitInUseWhateverTheLineDate) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(10000));
  EXPECT_FALSE(LimitInUse(emp1_, travel_));
  // Dated well after the limit's end of 2026-06-30, yet it still makes the limit count as in use.
  Claim(emp1_, "EX1", travel_, "2027-03-01", Cents(100));
  EXPECT_TRUE(LimitInUse(emp1_, travel_));
  EXPECT_FALSE(LimitInUse(emp2_, travel_));
}

TEST_F(ExlimitRulesTest, StoreChangeAndDeleteWriteTheirLogRows) {
  TLimitRow row{0, emp1_, travel_, Day("2026-01-01"), Day("2026-01-31"), Cents(50000)};
  // Record 0 asks for a new row. The returned record is kept in row, so the second StoreLimit
  // changes that same limit instead of adding another.
  row.Record = StoreLimit(row, "Adding Expense Limits (Count: 1)", "E001, 09100");
  ASSERT_GT(row.Record, 0);
  EXPECT_EQ(LimitRecordOf(emp1_, travel_), row.Record);
  row.Amount = Cents(60000);
  EXPECT_EQ(StoreLimit(row, "Changing Expense Limits", "E001, 09100"), row.Record);
  EXPECT_EQ(Company().Scalar("select amt from exlimit"), "600");
  // One row from the add and one from the change. The count is taken before DeleteLimit, which is
  // given the same remarks.
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where remarks='E001, 09100'"), "2");
  DeleteLimit(row.Record, "E001, 09100");
  EXPECT_EQ(Company().RowCount("exlimit"), 0);
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Delete Expense Limit'"), "DELETE");
}

TEST_F(ExlimitRulesTest, GlobalChangeOfAmountsDatesOrBoth) {
  Limit(emp1_, travel_, "2026-01-01", "2026-01-31", Cents(100));
  Limit(emp2_, travel_, "2026-01-01", "2026-01-31", Cents(100));
  Limit(emp1_, meals_, "2026-01-01", "2026-01-31", Cents(100));
  // Account 0 reaches all three limits, on both accounts. The empty code is logged as "ALL", and
  // the logged amount is the typed text "250.00".
  TGlobalLimitChange amount{TLimitChange::AmountOnly, 0, "", 0, 0, Cents(25000), "250.00"};
  EXPECT_EQ(ChangeLimitsGlobally(amount, "Global"), 3);
  EXPECT_EQ(Company().Scalar("select count(*) from exlimit where amt=250"), "3");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='AMTLIMIT'"), "Exp. Code: ALL, Amt.: 250.00");
  // Only the one limit on meals_ changes; the log gives its dates as day/month/year.
  TGlobalLimitChange dates{TLimitChange::DatesOnly, meals_, "09200", Day("2026-04-01"), Day("2027-03-31"), {}, ""};
  EXPECT_EQ(RecordsUpdatedText(ChangeLimitsGlobally(dates, "Global")), "1 record updated");
  EXPECT_EQ(Company().Scalar("select count(*) from exlimit where startdate='2026-04-01'"), "1");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='DATELIMIT'"),
            "Exp. Code: 09200, Dates: 01/04/2026 To 31/03/2027");
  // Both limits on travel_ change, and the 700 cents are stored as 7.
  TGlobalLimitChange both{TLimitChange::Both, travel_, "09100", Day("2026-05-01"), Day("2026-05-31"), Cents(700),
                          "7.00"};
  EXPECT_EQ(ChangeLimitsGlobally(both, "Global"), 2);
  EXPECT_EQ(Company().Scalar("select count(*) from exlimit where amt=7 and enddate='2026-05-31'"), "2");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='BOTHLIMITS'"),
            "Exp. Code: 09100, Dates: 01/05/2026 To 31/05/2026, Amt.: 7.00");
}

}  // namespace
}  // namespace tb::claims
