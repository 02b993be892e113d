// Budgets without a window: the fill rules of the budget form (a constant, an increment or a
// growth from a start amount; the query window's amounts as shown, incremented or grown), the
// checks and display of its amount fields, the query modes, and the one statement that saves an
// account's 24 months with bound values.
//
// Amounts have two decimals; a growth of P percent turns A into RoundAmount(A x ((P + 100) / 100)).
// Pure functions and constant data; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/datasql.h"
#include "app/helpers/fieldmessages.h"
#include "platform/rtl/variant.h"

namespace tb::ledger {

inline constexpr int kBudgetMonths = 24;
using TBudgetMonths = std::array<double, kBudgetMonths>;

inline constexpr const char* SBudgetNonNumeric = "Field contains non-numeric values";
inline constexpr const char* SBudgetBlank = SFieldBlank;
inline constexpr const char* SBudgetCodeInvalid = "Code is not valid";
inline constexpr const char* SBudgetNotSaved = "Unable to save record";
inline constexpr const char* SBudgetDiscardQuestion =
    "Record appears to have been changed. Do you wish to discard changes?";

// --- Working window fills
TBudgetMonths ConstantFill(double start);
// Month 1 = start; month n+1 = month n + step (no rounding).
TBudgetMonths IncrementFill(double start, double step);
// Month 1 = start; month n+1 = RoundAmount(month n x ((percent + 100) / 100)).
TBudgetMonths GrowthFill(double start, double percent);

// --- Fills from the query window's amounts (as shown: thousands separators ignored)
TBudgetMonths ShownFill(const std::array<std::string, kBudgetMonths>& shown);
TBudgetMonths IncrementFromShown(const std::array<std::string, kBudgetMonths>& shown, double step);
TBudgetMonths GrowthFromShown(const std::array<std::string, kBudgetMonths>& shown, double percent);

// --- Amount fields
// A working amount: digits, "." and one leading "-" ("1,000" and a lone "-" are refused); an
// empty one is 0.00 and right.
std::string WorkingAmountMessage(std::string_view text);
// A working amount as a number (0 when empty).
double WorkingAmountOf(std::string_view text);
// A query amount as shown: a number (thousands separators allowed) in "#,0.00", else "0.00".
std::string QueryAmountText(std::string_view text);
// An amount in the windows' format ("#,0.00").
std::string BudgetAmountText(double amount);

// --- Query modes: "cy" current year, "ly" last year, "bg" budget
enum class TBudgetQueryMode : uint8_t { CurrentYear, LastYear, Budget };
TBudgetQueryMode NextQueryMode(TBudgetQueryMode mode);
const char* QueryModeCaption(TBudgetQueryMode mode);  // "Current Year", "Last Year", "Budget"
// The column of month n (1..24) the mode reads: "glcurr7", "glast7", "glb7".
std::string QueryModeColumn(TBudgetQueryMode mode, int month);

// --- Save
// "update glac set glb1=:nGlb1, ..., glb24=:nGlb24 where record=:nRecord " and its values.
std::string BudgetUpdateSql();
// The columns BudgetUpdateSql writes ("glb1" .. "glb24").
std::vector<std::string> BudgetColumns();
TSqlArgs BudgetUpdateArgs(const TBudgetMonths& months, int32_t record);

// The working page's caption.
std::string BudgetPageCaption(int32_t fiscalMonth, int32_t currentYear);

}  // namespace tb::ledger
