// The generator: formats and the rows they give (over a table of accounts), the column codes
// and stock terms at dates in fiscal periods 1, 12 and 13, the refusal of a date outside the 24
// fiscal months, and a statement of a real company whose totals are its GL balances.
#include "statements/finstmtgen.h"

#include <gtest/gtest.h>

#include <map>

#include "statements/bsplcalc.h"
#include "statements/formedrules.h"
#include "statements/testing/stmtworld.h"

namespace tb::statements {
namespace {

// Accounts with ledger rows, last-year and budget columns and stock values, in memory.
class TTableAmounts : public TAmountSource {
 public:
  // One ledger row in whole currency units, already signed as debit minus credit, so a credit is
  // negative.
  struct Entry {
    std::string Code;
    TDateTime Date;
    int64_t Amount;
  };
  // Only accounts listed here exist for Account(). The ledger rows and column values are looked up
  // without it, so an amount needs no name.
  std::map<std::string, std::string> Names;
  std::vector<Entry> Ledger_;
  std::map<std::string, std::map<std::string, int64_t>> Columns;  // code -> glast3 -> units
  std::map<std::string, int64_t> StockValues;

  // Codes compare as strings and both ends of the code and date ranges count, so they must have
  // equal width to sort in numeric order. 01000 to 01000 over January 2024 gives 50: the row of 20
  // December 2023 lies before d1.
  Currency Ledger(const std::string& from, const std::string& to, TDateTime d1, TDateTime d2) override {
    Currency sum;
    for (const auto& e : Ledger_) {
      if (e.Code >= from && e.Code <= to && e.Date >= d1 && e.Date <= d2) sum += Currency::FromInt(e.Amount);
    }
    return sum;
  }
  // A code without a requested column adds nothing for it, and a column requested twice would be
  // added twice.
  Currency Chart(const std::string& from, const std::string& to, const std::vector<std::string>& columns) override {
    Currency sum;
    for (const auto& [code, values] : Columns) {
      if (code < from || code > to) continue;
      for (const auto& c : columns) {
        const auto it = values.find(c);
        if (it != values.end()) sum += Currency::FromInt(it->second);
      }
    }
    return sum;
  }
  // The name is left untouched when the account is not found.
  bool Account(const std::string& code, std::string& name) override {
    const auto it = Names.find(code);
    if (it == Names.end()) return false;
    name = it->second;
    return true;
  }
  // The lookup uses find, so asking for an unlisted column gives zero and does not add it to the
  // map.
  Currency Stock(const std::string& column) override {
    const auto it = StockValues.find(column);
    return it == StockValues.end() ? Currency{} : Currency::FromInt(it->second);
  }
};

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// Fiscal year from January 2024: periods 1..12 are 2024, 13..24 are 2025.
TStatementDates At(TDateTime date) { return {date, date, 1, 2024}; }

// Every entry from 2024 on has its counter-entry on the same date; the 100 of December 2023 stands
// alone. It separates month from balance: at 31 January 2024 account 01000 has 50 for the month
// and 150 up to the date.
TTableAmounts Ledger() {
  TTableAmounts t;
  t.Names = {{"01000", "Cash"}, {"01050", "Bank"}, {"05000", "Sales"}, {"06000", "Purchases"}};
  t.Ledger_ = {{"01000", D(2023, 12, 20), 100}, {"01000", D(2024, 1, 10), 50}, {"01050", D(2024, 1, 15), 30},
               {"05000", D(2024, 1, 10), -50},  {"05000", D(2024, 1, 15), -30}, {"01000", D(2024, 12, 5), 7},
               {"05000", D(2024, 12, 5), -7},   {"01000", D(2025, 1, 3), 11},   {"05000", D(2025, 1, 3), -11}};
  t.Columns["01000"] = {{"glast1", 5}, {"glast12", 8}, {"glb1", 20}, {"glb12", 3}, {"glb13", 40}};
  t.Columns["01050"] = {{"glast1", 1}, {"glb13", 2}};
  t.StockValues = {{"copenstk", 500}, {"cclosestk1", 510}, {"cclosestk12", 600}, {"cclosestk13", 610},
                   {"lopenstk", 400}, {"lclosestk1", 410}, {"bopenstk", 300}, {"bclosestk1", 320}};
  return t;
}

// Each line ends in CR LF, the last one too.
std::string Text(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\r\n";
  return s;
}

// Each call starts with fresh page groups, so subgroups count from 1 and no pending headings leak
// from one test format into the next. The default date falls in fiscal period 1.
TStatement Generate(const std::string& text, TTableAmounts& source, TDateTime date = D(2024, 1, 31)) {
  TPageGroups pages;
  return GenerateStatement(text, source, At(date), pages);
}

// Periods 1 and 12 are the ends of the first fiscal year and 13 opens the second, where the
// sources change. LCM reads glast1 (5) in period 1 but the ledger of January 2024 (50) in period
// 13. The budget sum CYB is 20 + 3 = 23 in period 12 and starts again at glb13 (40) in period 13.
// CYM takes in the 2023 row in period 12 (100 + 50 + 7 = 157), yet only the 11 of January 2025 in
// period 13.
TEST(StatementColumns, CodesAndStockTermsInPeriods1_12And13) {
  auto t = Ledger();
  struct Case {
    TDateTime date;
    const char* code;
    int64_t cash;   // 01000 to itself
    int64_t stock;  // "+CS"
  } cases[] = {
      {D(2024, 1, 31), "CCM", 50, 510},   {D(2024, 1, 31), "CYM", 150, 510},  {D(2024, 1, 31), "CLM", 100, 0},
      {D(2024, 1, 31), "LCM", 5, 410},    {D(2024, 1, 31), "LYM", 5, 410},    {D(2024, 1, 31), "CCB", 20, 320},
      {D(2024, 1, 31), "CYB", 20, 320},   {D(2024, 12, 31), "CYM", 157, 600}, {D(2024, 12, 31), "LCM", 8, 0},
      {D(2024, 12, 31), "LYM", 13, 0},    {D(2024, 12, 31), "CYB", 23, 0},    {D(2025, 1, 31), "CYM", 11, 610},
      {D(2025, 1, 31), "LCM", 50, 0},     {D(2025, 1, 31), "LYM", 50, 0},     {D(2025, 1, 31), "CCB", 40, 0},
      {D(2025, 1, 31), "CYB", 40, 0},     {D(2025, 1, 31), "CLM", 7, 600},
  };
  for (const auto& c : cases) {
    const auto dates = At(c.date);
    EXPECT_EQ(StatementAmount(t, "01000", "01000", c.code, dates), Currency::FromInt(c.cash))
        << c.code << " " << StatementPeriod(dates);
    EXPECT_EQ(StockAmount(t, "+CS", c.code, dates), Currency::FromInt(c.stock)) << c.code << " " << c.date;
    EXPECT_EQ(StockAmount(t, "-CS", c.code, dates), -Currency::FromInt(c.stock)) << c.code;
  }
  // Opening stock does not follow the month: June, period 6, still reads the single opening
  // column, copenstk for the current year and lopenstk for last year.
  EXPECT_EQ(StockAmount(t, "+OS", "CYM", At(D(2024, 6, 1))), Currency::FromInt(500));
  EXPECT_EQ(StockAmount(t, "-OS", "LYM", At(D(2024, 6, 1))), -Currency::FromInt(400));
}

TEST(StatementColumns, ADateOutsideTheFiscalMonthsIsRefusedBeforeAnything) {
  auto t = Ledger();
  // The day before the first fiscal month and the day after the twenty-fourth, the nearest dates
  // on either side that must be refused.
  for (TDateTime date : {D(2023, 12, 31), D(2026, 1, 1)}) {
    TPageGroups pages;
    try {
      GenerateStatement(Text({"1:CYM", "@contents", "01000"}), t, At(date), pages);
      ADD_FAILURE() << "not refused";
    } catch (const ERefusal& e) {
      EXPECT_EQ(std::string(e.what()), std::string(SStatementDateOutsidePrefix) + "01/01/2024 to 31/12/2025");
    }
  }
  // The last day of the window is still inside it.
  EXPECT_EQ(StatementDateMessage(At(D(2025, 12, 31))), "");
}

TEST(StatementRows, AccountsTotalsRangesAndHeadings) {
  auto t = Ledger();
  // T1 collects 150 + 30 = 180, then takes in T2 (-80) and stands at 100. The Net line sums the
  // range and the extra account, 150 + 30 - 80 = 100, and shows -100 because of @-, while T3
  // receives the unnegated 100 that the next line prints.
  const auto s = Generate(Text({"1:CYM", ".1Year", ".1RM", "@contents", "@headerCURRENT ASSETS", "01000 @desc >*T1",
                           "01050 >*T1", "v", "*T1", "05000 @desc >*T2", "*T2 >*T1", "*T1 @-", "v2",
                           "01000 ^~ 01050 ^+ 05000 \"Net\" >*T3 @-", "*T3 \"Net again\"", "*T9 X"}),
                     t);
  EXPECT_EQ(s.Heading1, "??");
  EXPECT_EQ(s.Heading2, "??");
  // Three heading rows, the section heading and ten lines; "*T9 X", whose total nothing was added
  // to, gives no row.
  ASSERT_EQ(s.Rows.size(), 14u);
  EXPECT_EQ(s.Rows[0].Col[0], "Year");
  EXPECT_EQ(s.Rows[1].Col[0], "RM");
  EXPECT_EQ(s.Rows[0].Cols, 1);
  EXPECT_EQ(s.Rows[3].Linedesc, "CURRENT ASSETS");
  EXPECT_EQ(s.Rows[3].Cols, 8);
  struct Expect {
    const char* desc;
    const char* col1;
  } rows[] = {{"Cash", "150.00"},   {"01050 >*T1", "30.00"}, {"", "------------"}, {"", "180.00"},
              {"Sales", "-80.00"},  {"   ", "-80.00"},     {"  @-", "-100.00"},  {"", "============"},
              {"Net", "-100.00"},   {"Net again", "100.00"}};
  // The expectations start at row 4, after the three heading rows and the section heading.
  // Descriptions are compared trimmed, so padding does not matter.
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = s.Rows[4 + i];
    EXPECT_EQ(Trim(row.Linedesc), Trim(rows[i].desc)) << i;
    EXPECT_EQ(row.Col[0], rows[i].col1) << i;
  }
  // "*T1 @-" shows the total negated; the total itself keeps its sign (row "*T1" above).
  EXPECT_EQ(s.Rows[10].Amt[0], Currency::FromInt(100));
}

TEST(StatementRows, ZeroRowsBracketsPagesAndRightAlignment) {
  auto t = Ledger();
  // A named account without ledger rows: @desc finds its name and its amount is zero.
  t.Names["09999"] = "Dormant";
  // .Z drops a described zero row unless it is last or before an underline.
  auto z = Generate(Text({".Z", "1:CCM", "@contents", "09999 @desc", "01000 @desc", "09999 @desc", "v", "09999 @desc"}), t);
  std::vector<std::string> descs;
  for (size_t i = 3; i < z.Rows.size(); ++i) descs.push_back(z.Rows[i].Linedesc);
  EXPECT_EQ(descs, (std::vector<std::string>{"Cash", "Dormant", "", "Dormant"}));
  // .B: a zero prints "0.00 " and negatives in brackets; such rows stay.
  auto b = Generate(Text({".Z", ".B", "1:CCM", "@contents", "09999 @desc", "05000", "01000"}), t);
  EXPECT_EQ(b.Rows[3].Col[0], "0.00 ");
  EXPECT_EQ(b.Rows[4].Col[0], "(80.00)");
  // .P marks the row; the next row follows the three heading rows with the next subgroup.
  auto p = Generate(Text({"1:CYM", ".1Year", "@contents", "01000", ".P", "01050"}), t);
  // Three headings and 01000, then the three headings again and 01050.
  ASSERT_EQ(p.Rows.size(), 8u);
  EXPECT_EQ(p.Rows[3].Eject, ".P");
  EXPECT_EQ(p.Rows[3].Subgroup, 1);
  EXPECT_EQ(p.Rows[4].Col[0], "Year");
  EXPECT_EQ(p.Rows[4].Subgroup, 2);
  EXPECT_EQ(p.Rows[7].Subgroup, 2);
  // Three columns land in 4 to 6, headings with them.
  auto three = Generate(Text({"1:CCM 2:CYM 3:CLM", ".1Month", "@contents", "01000"}), t);
  EXPECT_EQ(three.Columns, 3);
  EXPECT_EQ(three.Rows[0].Col, (std::array<std::string, 6>{"", "", "", "Month", "", ""}));
  EXPECT_EQ(three.Rows[3].Col, (std::array<std::string, 6>{"", "", "", "50.00", "150.00", "100.00"}));
}

TEST(StatementRows, PercentagesOfTheReferenceAccount) {
  auto t = Ledger();
  // The reference is 05000 in the CYM column, -50 - 30 = -80. So 01000 gives 150 / -80 = -187.5
  // percent and 01050 gives 30 / -80 = -37.5.
  auto s = Generate(Text({"1:CYM 2:CPR", "@REF05000", "@contents", "01000", "01050"}), t);
  EXPECT_EQ(s.Rows[0].Cpramt, -80.0);
  EXPECT_EQ(s.Rows[3].Col[1], "-187.50");
  EXPECT_EQ(s.Rows[4].Col[1], "-37.50");
  // Without a reference account the percentage is printed as zero instead of dividing by zero.
  auto none = Generate(Text({"1:CYM 2:CPR", "@contents", "01000"}), t);
  EXPECT_EQ(none.Rows[3].Col[1], "0.00");
}

TEST(StatementRows, HeadingTokensAndReportVariables) {
  auto t = Ledger();
  // The first two .RH lines fill the two headings; the third leaves both as they were. \MONTHWC
  // gives the month name in capitals.
  auto s = Generate(Text({".RHBalance Sheet", ".RHAs At \\DAY \\MONTHWC \\YEAR", ".RHBad \\WEEK", ".#", "1:CYM", ".1A",
                     ".2B", "@contents"}),
               t, D(2024, 3, 31));
  EXPECT_EQ(s.Heading1, "Balance Sheet");
  EXPECT_EQ(s.Heading2, "As At 31 MARCH 2024");
  EXPECT_TRUE(s.Flag);
  EXPECT_EQ(s.LastHeadingColumn, 2);
}

// A real company: the statement's totals are the GL balances.
class StatementCompany : public testing::TStatementWorldTest {};

TEST_F(StatementCompany, TheStatementTotalsAreTheLedgerBalances) {
  using testing::Money;
  // The first account is debited and the second credited. Account 2000 thus ends at 1000 - 60 =
  // 940, with only the -60 falling in March. The postings come before the amounts object, which
  // copies the ledger once.
  Pair("2000", "4000", D(2024, 1, 5), Money(1000));
  Pair("2100", "5000", D(2024, 2, 10), Money(400));
  Pair("6000", "3000", D(2024, 2, 12), Money(150));
  Pair("7000", "2000", D(2024, 3, 1), Money(60));
  TCompanyAmounts amounts;
  TPageGroups pages;
  // The two ranges cover every account posted to, so their sums cancel in T1: 940 + 400 - 150 =
  // 1190 against -1190.
  const auto s = GenerateStatement(Text({"1:CCM 2:CYM", "@contents", "1000 ^~ 3800 >*T1", "4000 ^~ 8000 >*T1",
                                         "*T1 \"Check\"", "2000 @desc"}),
                                   amounts, At(D(2024, 3, 31)), pages);
  ASSERT_EQ(s.Rows.size(), 7u);
  EXPECT_EQ(s.Rows[5].Linedesc, "Check");
  EXPECT_EQ(s.Rows[5].Amt[1], Currency{});  // a balanced ledger
  EXPECT_EQ(s.Rows[3].Amt[1], testing::MoneyOf("select sum(debit-credit) from gledger a, glac b where "
                                                "a.glrecno=b.record and b.glcode<'4000'"));
  EXPECT_EQ(s.Rows[6].Linedesc, "Bank");
  EXPECT_EQ(s.Rows[6].Amt[1], Money(940));
  EXPECT_EQ(s.Rows[6].Amt[0], Money(-60));
  // Seven rows in one unbroken record range, so last minus first is 6.
  const auto records = WriteStatementRows(7, s);
  EXPECT_EQ(records.Last - records.First, 6);
  EXPECT_EQ(testing::IntOf("select count(*) from finstmt where glformrecno=7"), 7);
  DeleteStatementRows(records);
  // The count has no filter, so it relies on the table holding no other rows when the test starts.
  EXPECT_EQ(testing::IntOf("select count(*) from finstmt"), 0);
}

}  // namespace
}  // namespace tb::statements
