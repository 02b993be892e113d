// The texts of a validation or rebuild run that need no window: the closing summary and its
// duration, the amounts in the whole-ledger messages, the log suffixes, and the one statement
// that clears the earlier validation results.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace tb::maintenance {

// The run's length from its whole minutes: "less than 1 minute", "1 minute", "1 hour " (an hour
// alone keeps its trailing blank), "1 hour  1 minute", "2 hours  5 minutes".
std::string DurationText(int64_t minutes);

// "Validation process completed without errors in 3 minutes." and the like; after a validation
// that found errors without a rebuild, a line break (CR LF) and the advice to rebuild follow.
std::string SummaryText(bool rebuilt, bool errors, const std::string& duration);
inline constexpr const char* SRebuildAdvised =
    "Rebuild advised (or transaction change followed by rebuild if rebuild alone does not work).";

// An amount of a whole-ledger message: thousands separators and two decimals ("1,000.00").
std::string AmountText(long double value);
inline std::string AmountText(Currency value) { return AmountText(value.ToExtended()); }

// The suffix a finished step adds after "Done": "" without errors, else " (Errors encountered)".
std::string ErrorSuffix(int32_t errors);
// " (1 error encountered)", " (3 errors encountered)"; "" for none.
std::string CountedErrorSuffix(int32_t errors);

// The statement that empties the table of validation errors and every document's verdict; the
// debtors' consignment tables only when that module is on.
std::string ClearValidationSql(bool consignmentsOn);

}  // namespace tb::maintenance
