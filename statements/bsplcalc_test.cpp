/*
 * Checks the statement computation against a small chart of accounts: one table test covers the
 * date windows, and the fixture tests post to or alter that chart, run ComputeStatement and
 * compare columns, buckets and refusals. Pair debits its first account and credits its second, so
 * with amounts held as debit minus credit an income account such as 5000 comes out negative.
 * Several tests give each posting its own amount, so that a row landing in the wrong bucket can be
 * recognised from the figure.
 */
#include "statements/bsplcalc.h"

#include <gtest/gtest.h>

#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

using testing::Money;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The first four fields are the options, the last five the windows expected for them. The table
// fills them by position, so moving a field here can shift the dates.
struct TWindowCase {
  TStatementKind Kind;
  TDateTime MonthEnded;
  int Months, Compare;
  TDateTime F, E, S, T, ReadFrom;
};

TEST(StatementWindows, FollowTheStatementKind) {
  // A day inside the month stands for its last day: 15/03/2024 gives E = 31/03/2024. Three months
  // ended 29/02/2024 start on 01/12/2023, and the same period a year earlier ends on 28/02/2023. A
  // balance sheet compares with the equally long window just before F: 18 months to 31/12/2024
  // start on 01/07/2023, so S..T is 01/01/2022..30/06/2023. Its rows are read from 1980, not from
  // S, because a balance includes everything posted before the windows.
  const TWindowCase cases[] = {
      // two-column P&L, 12 ytd months to 31/03/2024: March, and 01/04/2023..31/03/2024
      {TStatementKind::ProfitLoss, D(2024, 3, 15), 12, 12, D(2024, 3, 1), D(2024, 3, 31), D(2023, 4, 1),
       D(2024, 3, 31), D(2023, 4, 1)},
      // current vs last year, 3 months
      {TStatementKind::ProfitLossCompare, D(2024, 3, 31), 12, 3, D(2024, 1, 1), D(2024, 3, 31), D(2023, 1, 1),
       D(2023, 3, 31), D(2023, 1, 1)},
      {TStatementKind::ProfitLossCompare, D(2024, 2, 29), 12, 3, D(2023, 12, 1), D(2024, 2, 29), D(2022, 12, 1),
       D(2023, 2, 28), D(2022, 12, 1)},
      {TStatementKind::ProfitLoss12, D(2024, 12, 31), 12, 12, D(2024, 1, 1), D(2024, 12, 31), D(2023, 1, 1),
       D(2023, 12, 31), D(2023, 1, 1)},
      {TStatementKind::BalanceSheet, D(2024, 12, 31), 12, 12, D(2024, 1, 1), D(2024, 12, 31), D(2023, 1, 1),
       D(2023, 12, 31), D(1980, 1, 1)},
      {TStatementKind::BalanceSheet, D(2024, 12, 31), 18, 12, D(2023, 7, 1), D(2024, 12, 31), D(2022, 1, 1),
       D(2023, 6, 30), D(1980, 1, 1)},
      {TStatementKind::BalanceSheet12, D(2024, 12, 31), 12, 12, D(2024, 1, 1), D(2024, 12, 31), D(2023, 1, 1),
       D(2023, 12, 31), D(1980, 1, 1)},
  };
  for (const auto& c : cases) {
    TStatementOptions o;
    o.Kind = c.Kind;
    o.MonthEnded = c.MonthEnded;
    o.Months = c.Months;
    o.CompareMonths = c.Compare;
    const TStatementWindows w = StatementWindows(o);
    // Adds the kind's number to a failure message. Rows that share a kind print the same number,
    // so the dates must tell them apart.
    SCOPED_TRACE(static_cast<int>(c.Kind));
    EXPECT_EQ(w.F, c.F);
    EXPECT_EQ(w.E, c.E);
    EXPECT_EQ(w.S, c.S);
    EXPECT_EQ(w.T, c.T);
    EXPECT_EQ(w.ReadFrom, c.ReadFrom);
  }
}

class StatementCalcTest : public testing::TStatementWorldTest {
 protected:
  // Returns a reference into `s`, so the source must outlive it. An unknown code throws, which
  // fails the test instead of comparing an empty account.
  static const TStatementAccount& Of(const TStatementSource& s, const std::string& code) {
    for (const auto& a : s.Accounts)
      if (a.Glcode == code) return a;
    throw std::logic_error("no account " + code);
  }
  static TStatementOptions Options(TStatementKind kind, TDateTime ended, int months = 12) {
    TStatementOptions o;
    o.Kind = kind;
    o.MonthEnded = ended;
    o.Months = months;
    return o;
  }
};

// The year to date is 01/04/2023 to 31/03/2024, so April 2023 is position 1 and March 2024
// position 12. Col2 is 300 + 50; the 7 posted one day before the window must not appear.
TEST_F(StatementCalcTest, ProfitAndLossColumnsHoldTheMonthAndTheYearToDate) {
  Pair("2000", "5000", D(2024, 3, 10), Money(300));  // March
  Pair("2000", "5000", D(2023, 4, 1), Money(50));    // first day of the year to date
  Pair("2000", "5000", D(2023, 3, 31), Money(7));    // before it
  const TStatementSource s = ComputeStatement(Options(TStatementKind::ProfitLoss, D(2024, 3, 31)));
  EXPECT_EQ(Of(s, "5000").Col1, Money(-300));
  EXPECT_EQ(Of(s, "5000").Col2, Money(-350));
  EXPECT_EQ(Of(s, "5000").Curr[12], Money(-300));
  EXPECT_EQ(Of(s, "5000").Curr[1], Money(-50));
  EXPECT_EQ(Of(s, "2000").Col1, Currency{});  // not a profit and loss account: not read
}

// For the year 2024 the earlier window is 2023, so February 2023 is Last[2]. Rows older than that
// window collect in Last[1]: 5000 from 2019 and 70 from 2022. Retained earnings has no postings of
// its own: its Col2 is the carry of -70, and its Col1 adds the -9 of 2023 to give -79.
TEST_F(StatementCalcTest, BalanceSheetBucketsCountBackFromTheMonthEnded) {
  Pair("2000", "4000", D(2024, 1, 5), Money(1));
  Pair("2000", "4000", D(2024, 12, 5), Money(12));
  Pair("2000", "4000", D(2023, 2, 5), Money(200));
  Pair("2000", "4000", D(2019, 6, 5), Money(5000));
  Pair("2000", "5000", D(2022, 6, 5), Money(70));  // profit before the comparative window
  Pair("2000", "5000", D(2023, 6, 5), Money(9));   // profit of the comparative window
  const TStatementSource s = ComputeStatement(Options(TStatementKind::BalanceSheet12, D(2024, 12, 31)));
  const auto& bank = Of(s, "2000");
  EXPECT_EQ(bank.Curr[1], Money(1));
  EXPECT_EQ(bank.Curr[12], Money(12));
  EXPECT_EQ(bank.Last[2], Money(200));
  EXPECT_EQ(bank.Last[1], Money(5000 + 70));
  EXPECT_EQ(bank.Last[6], Money(9));
  EXPECT_EQ(bank.CurrTotal, Money(13));
  EXPECT_EQ(bank.LastTotal, Money(5279));
  EXPECT_EQ(s.RetainedCarry, Money(-70));
  EXPECT_EQ(s.ComparativeProfit, Money(-9));
  const auto& re = Of(s, "4100");
  EXPECT_EQ(re.Col1, Money(-79));
  EXPECT_EQ(re.Col2, Money(-70));
}

// Eighteen months to December 2024 start in July 2023, so June 2024 is position 12 and July to
// December 2024 are positions 13 to 18. Their 7 + 8 + 9 + 10 + 11 + 12 = 57 joins the 100 of July
// 2023 in bucket 1, and the buckets still add up to the total.
TEST_F(StatementCalcTest, PositionsBeyondTwelveCountInBucketOne) {
  for (int m = 1; m <= 12; ++m) Pair("2000", "5000", D(2024, m, 10), Money(m));
  for (int m = 7; m <= 12; ++m) Pair("2000", "5000", D(2023, m, 10), Money(100));
  const TStatementSource s = ComputeStatement(Options(TStatementKind::ProfitLoss, D(2024, 12, 31), 18));
  const auto& sales = Of(s, "5000");
  Currency sum;
  for (const auto& v : sales.Curr) sum += v;
  EXPECT_EQ(sum, sales.CurrTotal);
  EXPECT_EQ(sales.CurrTotal, Money(-(78 + 600)));
  EXPECT_EQ(sales.Col2, Money(-(78 + 600)));
  EXPECT_EQ(sales.Curr[12], Money(-6));          // June 2024, position 12
  EXPECT_EQ(sales.Curr[1], Money(-(100 + 57)));  // July 2023, and July to December 2024
}

// The chain is 7100 in 7200 in 7300. The top group ends with its own 40 plus the 20 of 7200; the
// 10 of 7100 is not passed on through 7200.
TEST_F(StatementCalcTest, GroupingCollectsDirectMembersOnly) {
  AddAccount("7100", "A", "PL", "SM", 2);
  AddAccount("7200", "G", "PL", "SM", 3);
  AddAccount("7300", "H", "PL", "SM", 4);
  Company().Exec("update glac set grprecno=" + std::to_string(Account("7200")) + " where glcode='7100'");
  Company().Exec("update glac set grprecno=" + std::to_string(Account("7300")) + " where glcode='7200'");
  Pair("7100", "2000", D(2024, 3, 2), Money(10));
  Pair("7200", "2000", D(2024, 3, 2), Money(20));
  Pair("7300", "2000", D(2024, 3, 2), Money(40));
  auto o = Options(TStatementKind::ProfitLoss, D(2024, 3, 31));
  o.Grouping = true;
  const TStatementSource s = ComputeStatement(o);
  EXPECT_EQ(Of(s, "7100").Col1, Currency{});
  EXPECT_EQ(Of(s, "7200").Col1, Currency{});
  EXPECT_EQ(Of(s, "7300").Col1, Money(60));
  EXPECT_EQ(Of(s, "7300").Curr[12], Money(60));
  EXPECT_EQ(Of(s, "7300").Grpcode, "");
  EXPECT_EQ(Of(s, "7100").Grpcode, "7200");
}

TEST_F(StatementCalcTest, BalanceSheetRefusals) {
  const auto bs = Options(TStatementKind::BalanceSheet, D(2024, 3, 31));
  const std::string link = "update glac set fadepnrecno=" + std::to_string(Account("1100")) +
                           " where glcode='1000'";
  struct Case {
    std::string Sql, Undo, Message;
    bool Error;
  } cases[] = {
      {"update glac set fadepnrecno=0", link, SDepreciationNotLinked, false},
      {"update glac set gltype='BS' where glcode='4100'", "update glac set gltype='RE' where glcode='4100'",
       SNoRetainedEarnings, true},
      {"update glac set gltype='RE' where glcode='4000'", "update glac set gltype='BS' where glcode='4000'",
       SOneRetainedEarnings, false},
  };
  // Each case breaks one rule, expects the refusal and then undoes the change, so the next case
  // starts from a valid chart again.
  for (const auto& c : cases) {
    Company().Exec(c.Sql);
    try {
      ComputeStatement(bs);
      ADD_FAILURE() << c.Message;
    } catch (const ERefusal& e) {
      EXPECT_EQ(e.what(), c.Message);
      EXPECT_EQ(e.Kind == TMsgDlgType::Error, c.Error);
    }
    // the profit and loss account checks none of it
    EXPECT_NO_THROW(ComputeStatement(Options(TStatementKind::ProfitLoss, D(2024, 3, 31))));
    Company().Exec(c.Undo);
  }
  // Proves that the undo statements restored the chart before a second asset is linked to the same
  // depreciation account.
  EXPECT_NO_THROW(ComputeStatement(bs));
  AddAccount("1200", "Office Equipment", "BS", "FA", 3);
  Company().Exec("update glac set fadepnrecno=" + std::to_string(Account("1100")) + " where glcode='1200'");
  try {
    ComputeStatement(bs);
    ADD_FAILURE();
  } catch (const ERefusal& e) {
    EXPECT_EQ(e.what(), std::string(SDepreciationLinkedTwice));
  }
}

// The only posting falls in the current window and touches no account of the funds category, so
// "SF" can be true only through the income on 5000.
TEST_F(StatementCalcTest, CategoryHasAmountsLooksAtTheProfitForEmptyFunds) {
  Pair("2000", "5000", D(2024, 3, 2), Money(10));
  const TStatementSource s = ComputeStatement(Options(TStatementKind::BalanceSheet, D(2024, 3, 31)));
  EXPECT_TRUE(CategoryHasAmounts(s, "CA", 12, true));
  EXPECT_FALSE(CategoryHasAmounts(s, "LL", 12, true));
  EXPECT_TRUE(CategoryHasAmounts(s, "SF", 12, true));
  EXPECT_FALSE(CategoryHasAmounts(s, "XX", 12, true));
}

}  // namespace
}  // namespace tb::statements
