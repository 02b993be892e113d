// The statement computation behind the profit and loss account and the balance sheet: one pass
// over the general ledger, in account and date order, that gives every account of the chart its
// work values for the run: two column amounts, 25 monthly buckets of the current window and 25 of
// the earlier window, with their totals. The balance sheet also checks the accumulated-
// depreciation links and the retained-earnings account first and carries earlier profit into
// retained earnings; grouping, when asked for, moves each member's amounts into its group.
//
// The work values live in the run's own copy of the chart (TStatementSource), never in `glac`:
// `glac.glast` and `glast0`..`glast24` are the stored last year's balances other screens edit
// and read, and two workstations printing at once must not see each other's figures. A run
// reads `glac` and `gledger` and writes nothing.
//
// Amounts are debit minus credit. User-interface thread (or a worker), session "Default".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::statements {

enum class TStatementKind {
  ProfitLoss,         // two columns: the month and the year to date
  ProfitLossCompare,  // current vs last year: a period and the same period a year earlier
  ProfitLoss12,       // 12 months
  BalanceSheet,       // two columns: at the month ended and at the end of the comparison
  BalanceSheet12,     // opening balance and 12 months
};

bool IsBalanceSheet(TStatementKind kind);
bool IsTwelveMonths(TStatementKind kind);

struct TStatementOptions {
  TStatementKind Kind = TStatementKind::ProfitLoss;
  TDateTime MonthEnded = 0;  // any day of the month; the run uses its last day
  int Months = 12;           // year-to-date months N of the two-column statements, 12 to 18
  int CompareMonths = 12;    // comparison months M of current vs last year, 1 to 12
  bool Grouping = false;
};

// The run's dates (whole days): the current window F..E, the comparative window S..T, and the
// ledger rows read, ReadFrom..E.
struct TStatementWindows {
  TDateTime F = 0, E = 0, S = 0, T = 0, ReadFrom = 0;
  int N = 12;  // month count of the key lists
};
TStatementWindows StatementWindows(const TStatementOptions& options);

inline constexpr int kBuckets = 25;
using TBuckets = std::array<Currency, kBuckets>;

// One account of the statement source with the work values under the names of the chart's work
// columns: Curr = glcurr0..24, CurrTotal = glcurr, Last = glast0..24, LastTotal = glast,
// Col1 = bsplcol1, Col2 = bsplcol2. Budget = glb1..glb24 (index 0 = glb1).
struct TStatementAccount {
  int32_t Record = 0;
  std::string Glcode, Glname, Gltype, Fincategory, Grpcode;
  int32_t Finorder = 0, Grprecno = 0, Fadepnrecno = 0;
  TBuckets Curr{}, Last{};
  Currency CurrTotal, LastTotal, Col1, Col2;
  std::array<Currency, 24> Budget{};
};

// The computed chart, ordered by financial category, then `finorder` (then record).
struct TStatementSource {
  TStatementOptions Options;
  TStatementWindows Windows;
  std::vector<TStatementAccount> Accounts;
  Currency RetainedCarry;      // R: profit and loss rows before the comparative window
  Currency ComparativeProfit;  // P: profit and loss rows of the comparative window
  // Index of the account of that record, -1 when none.
  int IndexOf(int32_t record) const;
  // Index of the first account of the category, -1 when none.
  int FirstOf(const std::string& category) const;
};


inline constexpr const char* SNoRetainedEarnings = "There is no RE type GL code available";
inline constexpr const char* SOneRetainedEarnings =
    "There can only be one RE account type in the GL codes table";
inline constexpr const char* SDepreciationNotLinked =
    "One or more accumulated depreciation codes are not linked to fixed assets";
inline constexpr const char* SDepreciationLinkedTwice =
    "Two or more accumulated depreciation codes are linked to the same fixed asset";

// Progress of the ledger read, 0..100, and status texts.
using TStatementProgress = std::function<void(int percent, const std::string& status)>;

// Runs the computation. ERefusal (an error or a warning) for a balance sheet without exactly one RE account or
// with a broken depreciation link; engine errors pass on. `passed` is called once the refusal
// checks have passed, before the ledger is read (a refused run never reaches it).
TStatementSource ComputeStatement(const TStatementOptions& options,
                                  const TStatementProgress& progress = {},
                                  const std::function<void()>& passed = {});

// The pure part of the pass, for tests and the benchmark: the chart (work values zero) and the
// ledger rows (account record, date, amount) in account and date order.
struct TLedgerRow {
  int32_t Account = 0;
  TDateTime Date = 0;
  Currency Amount;
};
void AccumulateLedger(TStatementSource& source, const std::vector<TLedgerRow>& rows);
void ApplyGrouping(TStatementSource& source);

// Whether a category has amounts (see the layouts): the category's accounts' current buckets
// from the first (1 for the 12-month profit and loss account, else 0) to lastBucket, earlier
// buckets as the flag and statement say; an empty "SF" looks at "IN", "SM", "CG", "OI".
bool CategoryHasAmounts(const TStatementSource& source, const std::string& category,
                        int lastBucket = 12, bool earlier = false);

// The month key of a date: year x 100 + month.
int MonthKey(TDateTime d);

}  // namespace tb::statements
