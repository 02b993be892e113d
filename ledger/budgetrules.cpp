/*
 * Computes a budget's 24 monthly amounts, turns them to and from the text of the amount fields,
 * and builds the statement that stores them. The growth fills share Grown, and the fills from
 * shown text read it through ShownAmount. Working text should pass WorkingAmountMessage first,
 * since WorkingAmountOf turns refused text into 0 without saying so. BudgetUpdateSql and
 * BudgetUpdateArgs belong together: their parameter names must match.
 */
#include "ledger/budgetrules.h"

#include "app/helpers/rounding.h"
#include "app/helpers/texthelp.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::ledger {

namespace {

// Multiplies in Extended and rounds to cents only at the end: 1331.00 at 10 percent gives 1464.10.
// A percent of -100 gives 0.
double Grown(double amount, double percent) {
  const Extended factor = (static_cast<Extended>(percent) + 100) / 100;
  return RoundAmount(2, false, static_cast<double>(static_cast<Extended>(amount) * factor));
}

// A shown amount: thousands separators dropped, 0 when no number.
double ShownAmount(std::string_view text) { return SafeStrToFloat(text); }

}  // namespace

TBudgetMonths ConstantFill(double start) {
  TBudgetMonths m{};
  m.fill(start);
  return m;
}

TBudgetMonths IncrementFill(double start, double step) {
  TBudgetMonths m{};
  m[0] = start;
  // Extra decimals in step add up unrounded: from 0 with step 0.004, month 3 holds 0.008, which
  // BudgetUpdateArgs saves as 0.01.
  for (int n = 1; n < kBudgetMonths; ++n) m[n] = m[n - 1] + step;
  return m;
}

TBudgetMonths GrowthFill(double start, double percent) {
  TBudgetMonths m{};
  m[0] = start;
  // Grows from the rounded previous month, so 1771.561 is kept as 1771.56 and month 8 starts from
  // that.
  for (int n = 1; n < kBudgetMonths; ++n) m[n] = Grown(m[n - 1], percent);
  return m;
}

TBudgetMonths ShownFill(const std::array<std::string, kBudgetMonths>& shown) {
  TBudgetMonths m{};
  for (int n = 0; n < kBudgetMonths; ++n) m[n] = ShownAmount(shown[n]);
  return m;
}

// The step is added once to each shown month and does not accumulate as in IncrementFill.
TBudgetMonths IncrementFromShown(const std::array<std::string, kBudgetMonths>& shown, double step) {
  TBudgetMonths m{};
  for (int n = 0; n < kBudgetMonths; ++n)
    m[n] = RoundAmount(2, false, static_cast<double>(static_cast<Extended>(ShownAmount(shown[n])) + step));
  return m;
}

TBudgetMonths GrowthFromShown(const std::array<std::string, kBudgetMonths>& shown, double percent) {
  TBudgetMonths m{};
  for (int n = 0; n < kBudgetMonths; ++n) m[n] = Grown(ShownAmount(shown[n]), percent);
  return m;
}

std::string WorkingAmountMessage(std::string_view text) {
  const std::string t = Trim(std::string(text));
  if (t.empty()) return {};
  return IsNumberText(t) ? "" : SBudgetNonNumeric;
}

// The number check comes before the conversion, so "1,000" gives 0 here, not 1000.
double WorkingAmountOf(std::string_view text) {
  const std::string t = Trim(std::string(text));
  return t.empty() || !IsNumberText(t) ? 0 : SafeStrToFloat(t);
}

std::string BudgetAmountText(double amount) {
  return FormatFloat("#,0.00", RoundAmount(2, false, amount), DefaultFormatSettings());
}

std::string QueryAmountText(std::string_view text) {
  // Commas go first because IsNumberText refuses them.
  const std::string bare = StripCommas(Trim(std::string(text)));
  if (bare.empty() || !IsNumberText(bare)) return "0.00";
  return BudgetAmountText(SafeStrToFloat(bare));
}

TBudgetQueryMode NextQueryMode(TBudgetQueryMode mode) {
  switch (mode) {
    case TBudgetQueryMode::CurrentYear: return TBudgetQueryMode::LastYear;
    case TBudgetQueryMode::LastYear: return TBudgetQueryMode::Budget;
    case TBudgetQueryMode::Budget: break;
  }
  // Budget, the last mode, leaves the switch and wraps round to here.
  return TBudgetQueryMode::CurrentYear;
}

const char* QueryModeCaption(TBudgetQueryMode mode) {
  switch (mode) {
    case TBudgetQueryMode::CurrentYear: return "Current Year";
    case TBudgetQueryMode::LastYear: return "Last Year";
    case TBudgetQueryMode::Budget: break;
  }
  return "Budget";
}

std::string QueryModeColumn(TBudgetQueryMode mode, int month) {
  const char* stem = mode == TBudgetQueryMode::CurrentYear ? "glcurr"
                     : mode == TBudgetQueryMode::LastYear  ? "glast"
                                                           : "glb";
  // The month is not range-checked; it counts from 1, while TBudgetMonths counts from 0.
  return stem + std::to_string(month);
}

std::vector<std::string> BudgetColumns() {
  std::vector<std::string> columns;
  for (int n = 1; n <= kBudgetMonths; ++n) columns.push_back("glb" + std::to_string(n));
  return columns;
}

std::string BudgetUpdateSql() {
  std::string sql = "update glac set ";
  for (int n = 1; n <= kBudgetMonths; ++n) {
    if (n > 1) sql += ", ";
    sql += "glb" + std::to_string(n) + "=:nGlb" + std::to_string(n);
  }
  return sql + " where record=:nRecord ";
}

TSqlArgs BudgetUpdateArgs(const TBudgetMonths& months, int32_t record) {
  TSqlArgs args;
  // Element 0 becomes nGlb1. Rounding here means that unrounded fills are also stored in cents.
  for (int n = 0; n < kBudgetMonths; ++n)
    args.emplace_back("nGlb" + std::to_string(n + 1), Variant(RoundAmount(2, false, months[n])));
  args.emplace_back("nRecord", Variant(record));
  return args;
}

std::string BudgetPageCaption(int32_t fiscalMonth, int32_t currentYear) {
  return "First Fiscal: " + std::to_string(fiscalMonth) + ", Current Year: " + std::to_string(currentYear);
}

}  // namespace tb::ledger
