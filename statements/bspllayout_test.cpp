/*
 * Posts double entries into a test ledger, computes a statement from them, lays it out and checks
 * the resulting rows as text. A test posts with Pair, whose first account is debited and second
 * credited, then calls Print, which picks the layout from the kind; Row and Cell fetch an amount
 * by caption and column number. Postings stay in the ledger for the rest of a test, so a later
 * Print sees the earlier ones too. The random test checks layouts against sums taken from the
 * ledger and against the balance equation in ExpectBalanced.
 */
#include "statements/bspllayout.h"

#include <gtest/gtest.h>

#include <random>

#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

using testing::Money;

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Captions are indented and amounts padded, so comparisons go through this. Text of blanks alone
// gives an empty string; without that case substr would be called with npos and throw.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  return b == std::string::npos ? "" : s.substr(b, s.find_last_not_of(' ') - b + 1);
}

TEST(AmountText, FormatsAndReadsBack) {
  EXPECT_EQ(AmountText(Money(10000), false), "    10,000.00");
  EXPECT_EQ(AmountText(Money(-500), false), "     (500.00)");
  EXPECT_EQ(AmountText(Currency{}, false), "         0.00");
  EXPECT_EQ(AmountText(Money(1200), true), "      1,200");
  // Raw units are ten-thousandths: 1,234.50 times 10,000 is 12,345,000, negative because of the
  // brackets.
  EXPECT_EQ(AmountOfText("  (1,234.50)"), Currency::FromRaw(-12345000));
  EXPECT_EQ(AmountOfText("-------------"), Currency{});
  EXPECT_EQ(AmountOfText(""), Currency{});
}

class StatementLayoutTest : public testing::TStatementWorldTest {
 protected:
  static TStatementLayout Print(TStatementKind kind, TDateTime ended, TLayoutOptions options = {},
                                int months = 12) {
    TStatementOptions o;
    o.Kind = kind;
    o.MonthEnded = ended;
    o.Months = months;
    const TStatementSource s = ComputeStatement(o);
    return IsBalanceSheet(kind) ? LayoutBalanceSheet(s, options) : LayoutProfitLoss(s, options);
  }
  // Returns the first row whose caption matches without its indentation. The reference points into
  // the layout, which must outlive it. A missing caption throws, so the test fails at once instead
  // of reading a wrong row.
  static const TStatementRow& Row(const TStatementLayout& l, const std::string& caption) {
    for (const auto& r : l.Rows)
      if (Trim(r.Col1) == caption) return r;
    throw std::logic_error("no row " + caption);
  }
  static bool Has(const TStatementLayout& l, const std::string& caption) {
    for (const auto& r : l.Rows)
      if (Trim(r.Col1) == caption) return true;
    return false;
  }
  // Net assets equal the shareholders' funds in every column: the section totals and the last
  // net-assets subtotal.
  static void ExpectBalanced(const TStatementLayout& l, const std::vector<int>& columns) {
    // Section totals are recognised by an empty caption without the required flag, underlines and
    // subtotals by an empty caption with it.
    std::vector<const TStatementRow*> totals;
    const TStatementRow* netAssets = nullptr;
    bool funds = false;
    for (const auto& r : l.Rows) {
      if (r.Col1 == "REPRESENTED BY:-") funds = true;
      if (r.Col1.empty() && !r.Required) totals.push_back(&r);
      const std::string first = Trim(r.Amounts[columns.front()]);
      // Each match replaces the one before, leaving the last subtotal above the funds heading.
      // Underlines are ruled out by their first character; a negative subtotal begins with a
      // bracket and still counts.
      if (!funds && r.Col1.empty() && r.Required && !first.empty() && first[0] != '-' && first[0] != '=')
        netAssets = &r;
    }
    // The indexes 0 to 5 below need exactly six totals. ASSERT leaves only this helper, so the
    // calling test goes on to its next check.
    ASSERT_EQ(totals.size(), 6u);
    ASSERT_NE(netAssets, nullptr);
    for (int c : columns) {
      SCOPED_TRACE("column " + std::to_string(c));
      const auto v = [&](int i) { return AmountOfText(totals[i]->Amounts[c]); };
      // The totals stand in printed order: the first, second and fifth add to net assets, the
      // third and fourth are deducted, and the sixth is the shareholders' funds.
      EXPECT_EQ(v(0) + v(1) - v(2) - v(3) + v(4), v(5));
      EXPECT_EQ(AmountOfText(netAssets->Amounts[c]), v(5));
    }
  }
  // Joins every field of every account row into one string. The order by record makes two images
  // comparable, so a test can show that a run left the account table unchanged.
  static std::string GlacImage() {
    auto q = NewQuery();
    SetQuerySql(*q, "select * from glac order by record");
    q->Open();
    std::string image;
    for (; !q->Eof(); q->Next())
      for (int i = 0; i < q->FieldCount(); ++i) image += q->Fields()[i]->AsString() + "|";
    return image;
  }
  // Takes the number in the column's name, 2 to 13; 14 also works and gives coltotal, as Col(14)
  // is 12, the value of kColTotal.
  static std::string Cell(const TStatementRow& r, int col) { return Trim(r.Amounts[Col(col)]); }
};

TEST_F(StatementLayoutTest, ProfitAndLossTwoColumns) {
  Pair("2000", "5000", D(2024, 3, 10), Money(10000));
  Pair("6000", "2000", D(2024, 3, 11), Money(6000));
  const auto l = Print(TStatementKind::ProfitLoss, D(2024, 3, 31));
  EXPECT_EQ(l.Subtitle, "FOR THE MONTH ENDED 31 MARCH 2024");
  EXPECT_EQ(l.Rows.front().Col1, "INCOME");
  EXPECT_EQ(Cell(Row(l, "Sales"), 4), "10,000.00");
  EXPECT_EQ(Cell(Row(l, "GROSS PROFIT/(LOSS)"), 4), "4,000.00");
  EXPECT_EQ(Cell(Row(l, "GROSS PROFIT/(LOSS)"), 5), "4,000.00");

  Pair("7000", "2000", D(2024, 3, 12), Money(4500));
  const auto loss = Print(TStatementKind::ProfitLoss, D(2024, 3, 31));
  EXPECT_EQ(Cell(Row(loss, "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD"), 4), "(500.00)");
  EXPECT_FALSE(Row(loss, "Sales").Required);

  Pair("2000", "8000", D(2024, 3, 13), Money(800));
  const auto oi = Print(TStatementKind::ProfitLoss, D(2024, 3, 31));
  // The 800 of other income enters below the trading result: -500 stays there, and -500 + 800 =
  // 300 is the net profit.
  EXPECT_EQ(Cell(Row(oi, "NET TRADING PROFIT/(LOSS)"), 4), "(500.00)");
  EXPECT_EQ(Cell(Row(oi, "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD"), 4), "300.00");
  EXPECT_EQ(oi.Rows.back().Amounts[Col(4)], std::string(13, '='));
}

// Income and cost of sales only, no selling and administrative expenses and no other income:
// every layout still closes with the net profit, the gross profit's figures under its own
// caption, then the double underline.
TEST_F(StatementLayoutTest, WithoutExpensesEveryLayoutClosesWithTheNetProfit) {
  Pair("2000", "5000", D(2024, 3, 10), Money(10000));
  Pair("6000", "2000", D(2024, 3, 11), Money(6000));
  TLayoutOptions yearOnly;
  yearOnly.CurrYearOnly = true;
  const struct {
    const char* Name;
    TStatementKind Kind;
    TLayoutOptions Options;
    const char* Caption;
  } cases[] = {
      {"two columns", TStatementKind::ProfitLoss, {}, "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD"},
      {"current year only", TStatementKind::ProfitLoss, yearOnly, "NET PROFIT/(LOSS) FOR THE PERIOD"},
      {"current vs last year", TStatementKind::ProfitLossCompare, {}, "NET PROFIT/(LOSS)"},
      {"12 months", TStatementKind::ProfitLoss12, {}, "NET PROFIT/(LOSS)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto l = Print(c.Kind, D(2024, 3, 31), c.Options);
    ASSERT_TRUE(Has(l, c.Caption));
    EXPECT_EQ(Row(l, c.Caption).Amounts, Row(l, "GROSS PROFIT/(LOSS)").Amounts);
    EXPECT_TRUE(Row(l, c.Caption).Required);
    const bool twelve = c.Kind == TStatementKind::ProfitLoss12;
    EXPECT_EQ(l.Rows.back().Amounts[twelve ? Col(2) : Col(4)], std::string(13, '='));
    if (twelve) {
      // The window ends in March 2024, so the March profit falls in the last month column, col13.
      // This layout has an accumulated row as well, so the check of the second-last row is left to
      // the others.
      EXPECT_EQ(Cell(Row(l, "ACCUMULATED PROFIT/(LOSS)"), 13), "4,000");
    } else {
      EXPECT_EQ(l.Rows[l.Rows.size() - 2].Col1, c.Caption);
    }
  }
  EXPECT_EQ(Cell(Row(Print(TStatementKind::ProfitLoss, D(2024, 3, 31)), "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD"), 4),
            "4,000.00");
}

TEST_F(StatementLayoutTest, TwelveMonthsAccumulate) {
  for (int m = 1; m <= 12; ++m) Pair("2000", "5000", D(2024, m, 10), Money(300));
  for (int m = 1; m <= 12; ++m) Pair("7000", "2000", D(2024, m, 11), Money(200));
  const auto l = Print(TStatementKind::ProfitLoss12, D(2024, 12, 31));
  EXPECT_EQ(l.Subtitle, "FOR 12 MONTHS FROM 1 JANUARY 2024 TO 31 DECEMBER 2024");
  const auto& acc = Row(l, "ACCUMULATED PROFIT/(LOSS)");
  // Each month earns 300 - 200 = 100, and column c holds month c - 1: col2 shows 100, col7 600,
  // col13 1,200.
  for (int c = 2; c <= 13; ++c) EXPECT_EQ(AmountOfText(Cell(acc, c)), Money(100 * (c - 1)));
  EXPECT_EQ(Cell(acc, 2), "100");
  EXPECT_EQ(Cell(acc, 13), "1,200");
  EXPECT_EQ(acc.Amounts[kColTotal], "");
  EXPECT_TRUE(Has(l, "LESS: SELLING & ADMIN. EXPENSES"));
  EXPECT_EQ(Cell(Row(l, "Sales"), 14), "3,600");
}

TEST_F(StatementLayoutTest, BalanceSheetNetsDepreciationIntoFixedAssets) {
  Pair("1000", "4000", D(2023, 1, 5), Money(10000));
  Pair("7000", "1100", D(2024, 3, 5), Money(4000));
  Pair("3800", "3500", D(2024, 3, 5), Money(900));  // one long-term liability, intangibles present
  const auto l = Print(TStatementKind::BalanceSheet, D(2024, 3, 31));
  EXPECT_EQ(l.Subtitle, "AS AT 31 MARCH 2024");
  EXPECT_TRUE(l.DepreciationColumns);
  const auto& mv = Row(l, "Motor Vehicles");
  EXPECT_EQ(Cell(mv, 2), "10,000.00");
  EXPECT_EQ(Cell(mv, 3), "4,000.00");
  EXPECT_EQ(Cell(mv, 4), "6,000.00");
  // The depreciation is dated March 2024 but col5 still shows the full cost, so that column stands
  // at an earlier date.
  EXPECT_EQ(Cell(mv, 5), "10,000.00");
  EXPECT_EQ(Cell(Row(l, "Net Profit / (Loss) For The Period"), 4), "(4,000.00)");
  // after the one long-term liability no subtotal: its total row is followed by the heading
  size_t i = 0;
  while (l.Rows[i].Col1 != "LONG TERM LIABILITIES") ++i;
  // Three rows lie between the two headings; a subtotal would push the second one to i + 5.
  EXPECT_EQ(l.Rows[i + 4].Col1, "INTANGIBLE ASSETS");
}

// Random balanced ledgers over 26 months: every balance sheet balances and the profit equals
// the ledger's.
TEST_F(StatementLayoutTest, RandomLedgersBalance) {
  const unsigned seed = 20240331;
  SCOPED_TRACE("seed " + std::to_string(seed));
  // The C++ standard fixes the output of mt19937, so the seed yields the same ledger on each run.
  std::mt19937 rng(seed);
  const char* codes[] = {"1000", "1100", "2000", "2100", "3000", "3500", "3800",
                         "4000", "4100", "5000", "6000", "7000", "8000"};
  Pair("1000", "4000", D(2022, 11, 3), Money(5000));
  for (int n = 0; n < 120; ++n) {
    const int m = static_cast<int>(rng() % 26);
    // Month 0 is November 2022: m = 0 gives 10 / 12 = 0 years and month 11, m = 25 gives 35 / 12 =
    // 2 years and month 12, December 2024. Days stop at 28 so that each date exists in February
    // too.
    const TDateTime date = EncodeDate(2022 + (10 + m) / 12, (10 + m) % 12 + 1, 1 + static_cast<int>(rng() % 28));
    const auto a = codes[rng() % 13], b = codes[rng() % 13];
    Pair(a, b, date, Money(static_cast<int64_t>(rng() % 100000)));
  }
  const std::string before = GlacImage();
  for (int months : {12, 15, 18}) {
    const auto l = Print(TStatementKind::BalanceSheet, D(2024, 12, 31), {}, months);
    ExpectBalanced(l, {Col(4), Col(5)});
  }
  for (bool cumulate : {true, false}) {
    TLayoutOptions o;
    o.CumulateAmounts = cumulate;
    const auto l = Print(TStatementKind::BalanceSheet12, D(2024, 12, 31), o);
    std::vector<int> all;
    for (int c = 0; c < kAmountColumns; ++c) all.push_back(c);
    ExpectBalanced(l, all);
  }
  const auto pl = Print(TStatementKind::ProfitLoss, D(2024, 12, 31));
  // Debits less credits, so a profit comes out negative; the comparisons below turn the sign.
  const Currency ytd = testing::MoneyOf(
      "select sum(g.debit)-sum(g.credit) from gledger g join glac a on (g.glrecno=a.record) "
      "where a.gltype='PL' and g.trandate between '2024-01-01' and '2024-12-31'");
  const Currency month = testing::MoneyOf(
      "select sum(g.debit)-sum(g.credit) from gledger g join glac a on (g.glrecno=a.record) "
      "where a.gltype='PL' and g.trandate between '2024-12-01' and '2024-12-31'");
  const auto& net = pl.Rows[pl.Rows.size() - 2];
  EXPECT_EQ(Trim(net.Col1), "NET PROFIT/(LOSS) FOR THE MONTH/PERIOD");
  EXPECT_EQ(AmountOfText(net.Amounts[Col(4)]), -month);
  EXPECT_EQ(AmountOfText(net.Amounts[Col(5)]), -ytd);
  EXPECT_EQ(GlacImage(), before);
}

}  // namespace
}  // namespace tb::statements
