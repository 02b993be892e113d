// The texts of a validation or rebuild run that need no window: the closing summary and its
// duration, the amounts in the whole-ledger messages, the log suffixes, and the one statement
// that clears the earlier validation results.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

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

// The tables whose rows carry a validation verdict (column valerror); the debtors' consignment
// tables only when that module is on.
std::vector<std::string> VerdictTables(bool consignmentsOn);
// The statement that empties the table of validation errors and every verdict of those tables.
std::string ClearValidationSql(bool consignmentsOn);

// The condition that picks the documents of a header table whose batch is not one of the module
// bound as :cModule.
std::string OrphanCondition(const std::string& module);

// A cleared bank row saved by the rebuild's removal, and where its mark goes back.
struct TSavedClearedRow {
  std::string Trantype;
  int32_t Tranrecno = 0;
  int32_t Account = 0;
  Currency Debit, Credit;
  TDateTime ClearDate = 0;
};
// 01/01/1900: a clearing date not later is none.
inline constexpr TDateTime kEarliestClearDate = 2.0;
struct TClearCandidate {
  int32_t Record = 0;
  Currency Debit, Credit;
  bool Taken = false;  // already cleared (or given another saved row's mark)
};
// The re-posted row that gets the saved row's mark: the first candidate (same type, source and
// account) with the same debit and credit that is not taken yet; none when there is none, so a
// bank line never cleared stays uncleared.
std::optional<int32_t> MatchClearedRow(const TSavedClearedRow& saved,
                                       const std::vector<TClearCandidate>& candidates);

}  // namespace tb::maintenance
