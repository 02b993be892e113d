/*
 * Works out the figures of a profit and loss account or balance sheet from the chart of accounts
 * and the ledger. The options become date windows, the chart is read and, for a balance sheet,
 * checked; then the ledger rows are added into column totals and monthly slots of their accounts.
 * The steps share one TStatementSource and their order counts: accumulation needs the windows, and
 * grouping has to follow it because it moves sums already made. The refusals here are thrown
 * before the ledger is read. Sorting comes last and sets the order in which callers get the
 * accounts.
 */
#include "statements/bsplcalc.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "app/helpers/datearith.h"
#include "app/services/sqlrun.h"
#include "platform/db/field.h"

namespace tb::statements {

namespace {

// Drops the time of day, so a row stamped in the afternoon of a window's last day still falls
// inside it.
TDateTime Day(TDateTime d) { return std::floor(d); }

// Numbers months in one run across years, so that a difference is a count of months: March 2024 is
// 24290 and December 2023 is 24287, three apart.
int MonthIndex(TDateTime d) {
  const TYmd ymd = SplitDate(d);
  return ymd.Year * 12 + ymd.Month - 1;
}

std::string Trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  // Text of spaces only has no first character to start from; without this return substr would
  // throw.
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

void AddInto(TStatementAccount& to, const TStatementAccount& from) {
  to.CurrTotal += from.CurrTotal;
  to.LastTotal += from.LastTotal;
  to.Col1 += from.Col1;
  to.Col2 += from.Col2;
  // The monthly arrays have thirteen slots, 0 to 12, hence the inclusive bound.
  for (int k = 0; k <= 12; ++k) {
    to.Curr[k] += from.Curr[k];
    to.Last[k] += from.Last[k];
  }
  for (int k = 0; k < 12; ++k) to.Budget[k] += from.Budget[k];
}

// Only amounts are cleared; code, name, category and links stay, so the account remains in the
// list.
void ClearWork(TStatementAccount& a) {
  a.Curr.fill(Currency{});
  a.Last.fill(Currency{});
  a.Budget.fill(Currency{});
  a.CurrTotal = a.LastTotal = a.Col1 = a.Col2 = Currency{};
}

std::vector<TStatementAccount> ReadChart() {
  std::vector<TStatementAccount> chart;
  auto q = NewQuery();
  std::string sql =
      "select a.record, a.glcode, a.glname, a.gltype, a.fincategory, a.finorder, a.grprecno, "
      "a.fadepnrecno, b.glcode as grpcode";
  for (int k = 1; k <= 24; ++k) sql += ", a.glb" + std::to_string(k);
  // The left join keeps accounts that belong to no group. The order by record also settles ties in
  // the final sort, which is stable.
  sql += " from glac a left join glac b on (a.grprecno=b.record) order by a.record";
  SetQuerySql(*q, sql);
  q->Open();
  for (; !q->Eof(); q->Next()) {
    TStatementAccount a;
    a.Record = q->FieldByName("record")->AsInteger();
    a.Glcode = Trimmed(q->FieldByName("glcode")->AsString());
    a.Glname = Trimmed(q->FieldByName("glname")->AsString());
    a.Gltype = q->FieldByName("gltype")->AsString();
    a.Fincategory = q->FieldByName("fincategory")->AsString();
    a.Finorder = q->FieldByName("finorder")->AsInteger();
    a.Grprecno = q->FieldByName("grprecno")->AsInteger();
    a.Fadepnrecno = q->FieldByName("fadepnrecno")->AsInteger();
    a.Grpcode = Trimmed(q->FieldByName("grpcode")->AsString());
    // Columns count from 1 and the array from 0: glb1 goes to Budget[0] and glb24 to Budget[23].
    for (int k = 1; k <= 24; ++k) a.Budget[k - 1] = q->FieldByName("glb" + std::to_string(k))->AsCurrency();
    chart.push_back(std::move(a));
  }
  return chart;
}

// There must be exactly one RE account because AccumulateLedger adds the carried profit to each
// account of that type; a second would receive it again.
void CheckBalanceSheet(const std::vector<TStatementAccount>& chart) {
  int re = 0;
  for (const auto& a : chart)
    if (a.Gltype == "RE") ++re;
  if (re == 0) throw ERefusal(SNoRetainedEarnings, {}, TMsgDlgType::Error);
  if (re > 1) throw ERefusal(SOneRetainedEarnings);
  // A link counts whatever the category of the account that carries it; each AD account must be
  // the target of at least one.
  std::set<int32_t> linked;
  for (const auto& a : chart)
    if (a.Fadepnrecno != 0) linked.insert(a.Fadepnrecno);
  for (const auto& a : chart)
    if (a.Fincategory == "AD" && !linked.contains(a.Record))
      throw ERefusal(SDepreciationNotLinked);
  std::set<int32_t> seen;
  // The insert reports false for a number already in the set, so the second FA account pointing at
  // the same record is refused.
  for (const auto& a : chart)
    if (a.Fincategory == "FA" && a.Fadepnrecno > 0 && !seen.insert(a.Fadepnrecno).second)
      throw ERefusal(SDepreciationLinkedTwice);
}

}  // namespace

bool IsBalanceSheet(TStatementKind kind) {
  return kind == TStatementKind::BalanceSheet || kind == TStatementKind::BalanceSheet12;
}
bool IsTwelveMonths(TStatementKind kind) {
  return kind == TStatementKind::ProfitLoss12 || kind == TStatementKind::BalanceSheet12;
}

// A readable key, 202403 for March 2024. Unlike MonthIndex, its differences are not month counts
// across a year end.
int MonthKey(TDateTime d) {
  const TYmd ymd = SplitDate(d);
  return ymd.Year * 100 + ymd.Month;
}

// F to E is the current window and S to T the other one; ReadFrom is the earliest ledger date
// needed. In the examples below the month ended is 31 March 2024, which makes f0 1 March.
TStatementWindows StatementWindows(const TStatementOptions& o) {
  TStatementWindows w;
  w.E = Day(LastDayOfMonth(o.MonthEnded));
  const TDateTime f0 = w.E - DayOfMonth(w.E) + 1;
  const bool twelve = IsTwelveMonths(o.Kind) || o.Kind == TStatementKind::ProfitLossCompare;
  w.N = twelve ? 12 : o.Months;
  const TDateTime from1980 = EncodeDate(1980, 1, 1);
  switch (o.Kind) {
    // Here the second window contains the first: with 12 months S is 1 April 2023 and T is E
    // itself.
    case TStatementKind::ProfitLoss:
      w.F = f0;
      w.S = SubtractMonths(f0, w.N - 1);
      w.T = w.E;
      w.ReadFrom = w.S;
      break;
    // With 6 months to compare, F is 1 October 2023, and the same months a year earlier run from 1
    // October 2022 to 31 March 2023.
    case TStatementKind::ProfitLossCompare:
      w.F = SubtractMonths(f0, o.CompareMonths - 1);
      w.S = SubtractMonths(w.F, 12);
      w.T = SubtractMonths(w.E, 12);
      w.ReadFrom = w.S;
      break;
    // Twelve months from 1 April 2023, preceded directly by the twelve from 1 April 2022 to 31
    // March 2023.
    case TStatementKind::ProfitLoss12:
      w.F = SubtractMonths(f0, 11);
      w.S = SubtractMonths(w.F, 12);
      w.T = w.F - 1;
      w.ReadFrom = w.S;
      break;
    // Two adjoining windows of N months; with 18, F is 1 October 2022 and S is 1 April 2021.
    // Reading starts in 1980 because balances carry on from before both windows.
    case TStatementKind::BalanceSheet:
      w.F = SubtractMonths(f0, w.N - 1);
      w.S = SubtractMonths(w.F, w.N);
      w.T = w.F - 1;
      w.ReadFrom = from1980;
      break;
    case TStatementKind::BalanceSheet12:
      w.F = SubtractMonths(f0, 11);
      w.S = SubtractMonths(w.F, 12);
      w.T = w.F - 1;
      w.ReadFrom = from1980;
      break;
  }
  return w;
}

// A position found here holds only until the accounts are sorted again. An unknown record gives
// -1.
int TStatementSource::IndexOf(int32_t record) const {
  for (size_t i = 0; i < Accounts.size(); ++i)
    if (Accounts[i].Record == record) return static_cast<int>(i);
  return -1;
}

// Once ComputeStatement has sorted the accounts, this is the one with the lowest Finorder in its
// category.
int TStatementSource::FirstOf(const std::string& category) const {
  for (size_t i = 0; i < Accounts.size(); ++i)
    if (Accounts[i].Fincategory == category) return static_cast<int>(i);
  return -1;
}

void AccumulateLedger(TStatementSource& source, const std::vector<TLedgerRow>& rows) {
  const TStatementWindows& w = source.Windows;
  const TStatementKind kind = source.Options.Kind;
  const bool bs = IsBalanceSheet(kind);
  const bool twelve = IsTwelveMonths(kind);
  const int endIndex = MonthIndex(w.E);
  std::map<int32_t, size_t> byRecord;
  for (size_t i = 0; i < source.Accounts.size(); ++i) byRecord[source.Accounts[i].Record] = i;

  for (const TLedgerRow& row : rows) {
    auto it = byRecord.find(row.Account);
    if (it == byRecord.end()) continue;  // a row of no account reaches none
    TStatementAccount& a = source.Accounts[it->second];
    const bool pl = a.Gltype == "PL";
    const TDateTime d = Day(row.Date);
    const Currency amt = row.Amount;
    // The two windows are tested separately because in the plain profit and loss account they
    // overlap: a row of the last month belongs to both columns.
    if (w.F <= d && d <= w.E) a.Col1 += amt;
    if (w.S <= d && d <= w.T) {
      a.Col2 += amt;
      if (bs && pl) source.ComparativeProfit += amt;
    }
    if (bs && d < w.S) {
      // Profit from before the windows belongs to no account of its own on a balance sheet, so it
      // is pooled here for the RE account.
      if (pl) {
        source.RetainedCarry += amt;
      } else {
        a.Col1 += amt;
        a.Col2 += amt;
      }
    }
    bool earlier = false;
    if (twelve) earlier = d < w.F;
    else if (kind == TStatementKind::BalanceSheet || kind == TStatementKind::ProfitLossCompare)
      earlier = d <= w.T;
    // For a 12 month statement ended March 2024, January 2024 is 2 back and takes slot 10.
    // February 2023 is 13 back, less 12 for the earlier year, so it takes slot 11 of Last.
    const int back = endIndex - MonthIndex(d) - (earlier ? w.N : 0);  // 0 = the last key
    int pos = (back >= 0 && back < w.N) ? w.N - back : 0;
    // Months older than the N covered gather in slot 1, so old balances are not lost; slot 0
    // receives nothing here.
    if (pos < 1 || pos > 12) pos = 1;
    if (earlier) {
      a.Last[pos] += amt;
      a.LastTotal += amt;
    } else {
      a.Curr[pos] += amt;
      a.CurrTotal += amt;
    }
  }
  if (bs && source.RetainedCarry != Currency{})
    for (auto& a : source.Accounts)
      if (a.Gltype == "RE") {
        // The comparative period's profit was already earned when the current one began, so Col1
        // takes both sums and Col2 the older one only: -500 carried and -200 comparative give -700
        // and -500.
        a.Col1 += source.RetainedCarry + source.ComparativeProfit;
        a.Col2 += source.RetainedCarry;
      }
}

void ApplyGrouping(TStatementSource& source) {
  std::map<int32_t, size_t> byRecord;
  for (size_t i = 0; i < source.Accounts.size(); ++i) byRecord[source.Accounts[i].Record] = i;
  // Links to accounts that no longer exist count as none.
  for (auto& a : source.Accounts) {
    if (a.Grprecno > 0 && !byRecord.contains(a.Grprecno)) {
      a.Grprecno = 0;
      a.Grpcode.clear();
    }
    if (a.Fadepnrecno > 0 && !byRecord.contains(a.Fadepnrecno)) a.Fadepnrecno = 0;
  }
  // Each member's own amounts go to its group: a group collects its direct members only.
  const std::vector<TStatementAccount> own = source.Accounts;
  // The lookup relies on the dead links having been cleared above: operator[] would make a missing
  // record point to index 0, and the amounts would land in the first account.
  for (const auto& a : own)
    if (a.Grprecno > 0) AddInto(source.Accounts[byRecord[a.Grprecno]], a);
  // Done after all the adding; members that kept their amounts would be counted once themselves
  // and once in their group.
  for (auto& a : source.Accounts)
    if (a.Grprecno > 0) ClearWork(a);
}

// Counts non-zero slots besides summing them, so a category with 100 in one month and -100 in
// another still has amounts. The last bucket must not exceed 12, the highest slot.
bool CategoryHasAmounts(const TStatementSource& source, const std::string& category,
                        int lastBucket, bool earlier) {
  const TStatementKind kind = source.Options.Kind;
  const int first = kind == TStatementKind::ProfitLoss12 ? 1 : 0;
  const bool twelve = IsTwelveMonths(kind);
  Currency currSum, lastSum;
  int count = 0;
  auto scan = [&](const std::string& cat) {
    for (const auto& a : source.Accounts) {
      if (a.Fincategory != cat) continue;
      // The 12 month balance sheet takes in every earlier slot, regardless of the last bucket and
      // the earlier flag.
      if (kind == TStatementKind::BalanceSheet12)
        for (const Currency& v : a.Last) lastSum += v;
      for (int b = first; b <= lastBucket; ++b) {
        currSum += a.Curr[b];
        if (a.Curr[b] != Currency{}) ++count;
        if (earlier && !twelve) lastSum += a.Last[b];
      }
    }
  };
  scan(category);
  // An SF category with nothing of its own is judged by four others in turn, stopping at the first
  // that has amounts.
  if (currSum == Currency{} && lastSum == Currency{} && count == 0 && category == "SF") {
    for (const char* cat : {"IN", "SM", "CG", "OI"}) {
      scan(cat);
      if (currSum != Currency{} || lastSum != Currency{} || count > 0) break;
    }
  }
  return currSum != Currency{} || lastSum != Currency{} || count > 0;
}

TStatementSource ComputeStatement(const TStatementOptions& options,
                                  const TStatementProgress& progress,
                                  const std::function<void()>& passed) {
  TStatementSource source;
  source.Options = options;
  source.Windows = StatementWindows(options);
  source.Accounts = ReadChart();
  const bool bs = IsBalanceSheet(options.Kind);
  if (bs) CheckBalanceSheet(source.Accounts);
  // Called once the checks are behind and before the ledger is read, so a caller can act on a run
  // that goes ahead, and a refused one never gets here.
  if (passed) passed();

  std::vector<TLedgerRow> rows;
  {
    auto q = NewQuery();
    // Amounts are debit less credit, so a sale of 100 posted as a credit arrives as -100 and
    // profits are negative.
    std::string sql =
        "select a.glrecno, a.trandate, a.debit-a.credit as amt, b.gltype from gledger a left join "
        "glac b on (a.glrecno=b.record) where a.trandate between :dDate1 and :dDate2 ";
    if (!bs) sql += "and b.gltype='PL' ";
    sql += " order by a.glrecno, a.trandate ";
    SetQuerySql(*q, sql,
                {{"dDate1", Variant::FromDate(source.Windows.ReadFrom)},
                 {"dDate2", Variant::FromDate(source.Windows.E)}});
    q->Open();
    // At least 1, so that the percentage below cannot divide by zero.
    const int64_t total = std::max<int64_t>(1, q->RecordCount());
    int64_t read = 0;
    int shown = -1;
    for (; !q->Eof(); q->Next()) {
      TLedgerRow r;
      r.Account = q->Fields()[0]->AsInteger();
      r.Date = q->Fields()[1]->AsDateTime();
      r.Amount = q->Fields()[2]->IsNull() ? Currency{} : q->Fields()[2]->AsCurrency();
      rows.push_back(r);
      ++read;
      const int percent = static_cast<int>(read * 100 / total);
      // Reported only when the whole percentage changes: 1000 rows make 101 calls, from 0 to 100,
      // and not 1000.
      if (progress && percent != shown) {
        shown = percent;
        progress(percent, "");
      }
    }
  }
  AccumulateLedger(source, rows);
  if (options.Grouping) ApplyGrouping(source);
  // Sorts by category and then Finorder; accounts equal in both keep the record order in which
  // ReadChart delivered them.
  std::stable_sort(source.Accounts.begin(), source.Accounts.end(),
                   [](const TStatementAccount& x, const TStatementAccount& y) {
                     if (x.Fincategory != y.Fincategory) return x.Fincategory < y.Fincategory;
                     return x.Finorder < y.Finorder;
                   });
  return source;
}

}  // namespace tb::statements
