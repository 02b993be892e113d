// Expense claims on a real company: a claim line checked against the employee's limit (amount,
// date, account) as a table of cases, the claim-number draw that skips the employee's own
// numbers, and the save that keeps its lines' records with their approvals.
#include "claims/excrules.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "claims/exlimitrules.h"
#include "claims/testing/claimworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Supplies unsaved claims and lines with fixed dates and texts, so that a test states just the
// employee, account and amount it is about. The company, employees and accounts come from the base
// class.
class ExcRulesTest : public testing::TClaimWorldTest {
 protected:
  // With tranno left empty, StoreClaim draws the claim number itself and writes it back to the
  // claim; the tests that pass "C1" skip the draw.
  TClaim NewClaim(int32_t emprecno, std::string tranno = {}) {
    TClaim c;
    c.Emprecno = emprecno;
    c.Tranno = std::move(tranno);
    c.Trandate = Day("2026-03-01");
    c.Sdesc = "Trip to Penang";
    c.Payglrecno = bank_;
    return c;
  }
  // Leaves the line's own record unset, which is how StoreClaim meets a line that has not been
  // saved before.
  TClaimLine Line(int32_t glrecno, Currency amt) {
    TClaimLine l;
    l.Glrecno = glrecno;
    l.Trandate = Day("2026-03-01");
    l.Desc = "Taxi";
    l.Amount = amt;
    return l;
  }
};

// The rows pin down one rule: used - before + amount must not pass the limit, where before is what
// this line already contributed to used. All four figures are in sen, so 5000 is 50.00. An amount
// of zero or less is refused first, even when it would fit the limit.
TEST(ExcChecks, TheAmountAgainstTheLimit) {
  struct Case {
    int64_t amount, used, before, limit;
    const char* message;
  };
  const Case cases[] = {
      {5000, 45000, 0, 50000, ""},             // 450.00 claimed, 50.00 more reaches the limit
      {5001, 45000, 0, 50000, SOverLimit},     // one sen over
      {15000, 45000, 10000, 50000, ""},        // 450.00 - 100.00 + 150.00 = 500.00
      {15001, 45000, 10000, 50000, SOverLimit},
      {0, 0, 0, 50000, SAmountNotPositive},
      {-100, 0, 0, 50000, SAmountNotPositive},
      {1, 0, 0, 0, SOverLimit},                 // no limit: L is 0
  };
  // The streamed figures name the failing row, since every row reports from the same source line.
  for (const Case& c : cases)
    EXPECT_EQ(LineAmountMessage(Cents(c.amount), Cents(c.used), Cents(c.before), Cents(c.limit)), c.message)
        << c.amount << " " << c.used << " " << c.before;
  // Tax differs from the line amount: zero is accepted and a negative value is refused.
  EXPECT_EQ(TaxAmountMessage(Cents(-1)), STaxAmountNegative);
  EXPECT_EQ(TaxAmountMessage(Currency()), "");
  // The last argument says whether a limit exists for the account. The DL account below is refused
  // although it has one, so the account's kind counts independently of the limit.
  EXPECT_EQ(LineAccountMessage("09100", true, "PL", false), SNoLimitForCode);
  EXPECT_EQ(LineAccountMessage("03300", true, "DL", true), SExpenseCodeKind);
  EXPECT_EQ(LineAccountMessage("", false, "", false), SFieldBlank);
  EXPECT_EQ(PayAccountMessage("03300", true, "DL"), SControlPayCode);
  EXPECT_EQ(PayAccountMessage("03100", true, "BS"), "");
}

// Both ends of the range belong to it: 1 January and 30 June pass, 1 July does not.
TEST_F(ExcRulesTest, TheDateMustLieInTheLimitsRange) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  const auto limit = FindExpenseLimit(emp1_, travel_);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(LineDateMessage(Day("2026-06-30"), "", limit), "");
  EXPECT_EQ(LineDateMessage(Day("2026-01-01"), "", limit), "");
  EXPECT_EQ(LineDateMessage(Day("2026-07-01"), "", limit), SDateOutsideLimit);
  // No limit was set up for meals, and a missing limit gives the same message as a date outside
  // the range.
  EXPECT_EQ(LineDateMessage(Day("2026-03-01"), "", FindExpenseLimit(emp1_, meals_)), SDateOutsideLimit);
  EXPECT_EQ(LineDateMessage(0, "", limit), SDateBlank);
}

// Claims are totalled per employee and account without regard to the limit's dates, unlike
// LimitUsedAmount, which stops at the range. Here 350.00 + 100.00 = 450.00, and the 999.00 of the
// second employee stays out although it carries the same claim number.
TEST_F(ExcRulesTest, UsedCountsEverySavedLineOfTheEmployeeOnTheAccount) {
  Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(50000));
  Claim(emp1_, "EX1", travel_, "2026-02-01", Cents(35000));
  Claim(emp1_, "EX2", travel_, "2027-02-01", Cents(10000));  // outside the range: still counted
  Claim(emp2_, "EX1", travel_, "2026-02-01", Cents(99900));
  const Currency used = ClaimedOnAccount(emp1_, travel_);
  EXPECT_EQ(used, Cents(45000));
  const Currency limit = FindExpenseLimit(emp1_, travel_)->Amount;
  // With 450.00 used, 50.00 reaches the limit of 500.00 exactly and passes; one sen more is
  // refused.
  EXPECT_EQ(LineAmountMessage(Cents(5000), used, Currency(), limit), "");
  EXPECT_EQ(LineAmountMessage(Cents(5001), used, Currency(), limit), SOverLimit);
}

// A claim number has to be unique within one employee, not across the company. The first employee
// already holds EX001 and gets EX002, while the second may still take EX001.
TEST_F(ExcRulesTest, ANumberUsedByTheSameEmployeeIsSkipped) {
  // Prefix EX, next number 1 and a width of 3 make EX001 the first number tried, which is the one
  // saved on the next line.
  Company().Exec("update prefer set exprefix='EX', nextexno=1, exlpad=3");
  Claim(emp1_, "EX001", travel_, "2026-02-01", Cents(100));
  TClaim mine = NewClaim(emp1_);
  mine.Lines.push_back(Line(travel_, Cents(1000)));
  StoreClaim(mine, "Adding Expense Claims (Count: 1)", "E001");
  EXPECT_EQ(mine.Tranno, "EX002");
  // Winds the counter back so that the second employee's draw starts from the same number;
  // otherwise EX001 would not be tried again.
  Company().Exec("update prefer set nextexno=1");
  TClaim theirs = NewClaim(emp2_);
  theirs.Lines.push_back(Line(travel_, Cents(1000)));
  StoreClaim(theirs, "Adding Expense Claims (Count: 1)", "E002");
  EXPECT_EQ(theirs.Tranno, "EX001");
  // Filtering on E002 picks the second save's log row, and its text shows that the drawn number,
  // not the empty one passed in, was logged.
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='ADD' and remarks like 'E002%'"), "E002, EX001");
}

TEST_F(ExcRulesTest, AClaimWithoutLinesIsRefusedAndNothingWritten) {
  TClaim c = NewClaim(emp1_, "C1");
  // EXPECT_THROW looks at the exception's type alone, so the inner try compares the text and then
  // rethrows for the outer check.
  EXPECT_THROW(
      {
        try {
          StoreClaim(c, "x", "E001");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), SClaimWithoutDetails);
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(Company().RowCount("exclaim"), 0);
}

// First saves three lines, of which two survive, then saves again with one line changed, one
// removed and one added. The kept line must be updated in place: deleting and inserting it again
// would lose the approval columns.
TEST_F(ExcRulesTest, SavingAgainKeepsTheLinesRecordsAndApprovals) {
  TClaim c = NewClaim(emp1_, "C1");
  // FromRaw counts ten-thousandths, so 100050 is 10.005. The rounded 10.01 and the 20.00 below
  // give the stored total of 30.01.
  c.Lines.push_back(Line(travel_, Currency::FromRaw(100050)));  // 10.005 rounds to 10.01
  c.Lines.push_back(Line(meals_, Cents(2000)));
  TClaimLine unresolved = Line(0, Cents(999));
  c.Lines.push_back(unresolved);  // dropped: no account
  StoreClaim(c, "Adding Expense Claims (Count: 1)", "E001");
  // Stops the test here if the count is wrong, because c.Lines[0] is read further down. It also
  // shows that StoreClaim drops the unresolved line from the caller's claim.
  ASSERT_EQ(c.Lines.size(), 2u);
  EXPECT_EQ(Company().Scalar("select amt from exclaim"), "30.01");
  // The test gave this line no tax record, and -1 is what the table holds for that.
  EXPECT_EQ(Company().Scalar("select taxrecno from exclaim2 where glrecno=" + std::to_string(meals_)), "-1");
  const int32_t kept = c.Lines[0].Record;
  // Writes the approval straight into the table, behind the claim's back, so the second save has
  // something to preserve that the lines were not given here.
  Company().Exec("update exclaim2 set approvedrecno=7, approveddate='2026-03-02', epvrecno=3 where record=" +
                 std::to_string(kept));
  // Reading the lines back gives them with their record numbers, by which the next save tells a
  // kept line from a new one.
  std::vector<TClaimLine> reread = ClaimLinesOf(c.Record);
  reread.erase(reread.begin() + 1);  // the meals line leaves
  reread[0].Amount = Cents(1500);
  TClaimLine added = Line(meals_, Cents(500));
  reread.push_back(added);
  c.Lines = reread;
  StoreClaim(c, "Changing Expense Claims", "E001");
  // One line kept and one added make two; the removed meals line must be gone from the table.
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2"), "2");
  EXPECT_EQ(Company().Scalar("select approvedrecno from exclaim2 where record=" + std::to_string(kept)), "7");
  EXPECT_EQ(Company().Scalar("select epvrecno from exclaim2 where record=" + std::to_string(kept)), "3");
  // The total is worked out afresh from the remaining lines: 15.00 + 5.00 = 20.00.
  EXPECT_EQ(Company().Scalar("select amt from exclaim"), "20");
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Changing Expense Claims'"), "CHANGE");
}

// Changes the header, adds a line and then points the first line at a record that does not exist.
// The save must fail as a whole, leaving neither the new description nor the extra line behind.
TEST_F(ExcRulesTest, AFailedSaveLeavesTheClaimAsItWas) {
  TClaim c = NewClaim(emp1_, "C1");
  c.Lines.push_back(Line(travel_, Cents(1000)));
  StoreClaim(c, "Adding", "E001");
  // Copied after the first save, so it carries the claim's record and the second StoreClaim is a
  // change, not a new claim.
  TClaim changed = c;
  changed.Sdesc = "after";
  changed.Lines.push_back(Line(meals_, Cents(100)));
  changed.Lines[0].Record = 999999;  // a line no longer in the table
  EXPECT_THROW(StoreClaim(changed, "Changing", "E001"), std::runtime_error);
  EXPECT_EQ(Company().Scalar("select sdesc from exclaim"), "Trip to Penang");
  EXPECT_EQ(Company().Scalar("select count(*) from exclaim2"), "1");
  // Still 10.00; the added 1.00 would have made it 11.00 had part of the save stayed.
  EXPECT_EQ(Company().Scalar("select amt from exclaim"), "10");
  EXPECT_EQ(changed.Lines[0].Record, 999999);  // the caller's copy is left as it was
}

}  // namespace
}  // namespace tb::claims
