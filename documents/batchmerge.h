// The merge of a recurring GL batch: every transaction of a recurring batch (module GT) that has
// lines is written again into another GT batch as a new transaction, dated the merge date,
// numbered afresh from its type's series, owned by the recurring batch's owner, with its lines
// (GST and GST type flags included), their ledger and GST rows and their invoice applications
// (whose invoices are recomputed). The recurring batch keeps its transactions. Each new
// transaction goes through the GL transaction writer (app/posting/glwrite.h), so it posts as a
// save would and leaves the general ledger balanced.
//
// The checks are pure (the manager shows their messages); MergeRecurringBatch runs in one
// transaction on "MyData": a failure rolls everything back (numbers included) and passes on.
// User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/checks/batchctx.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* SMergeNotOwner =
    "Only the user in-charge of this batch or a user with override permission can merge this batch";
inline constexpr const char* SMergeNoRecords = "There are no records in this batch";
inline constexpr const char* SMergeQuestion = "Are you sure you want to merge these recurring transactions?";
inline constexpr const char* SMergeNothingFound = "No records found in recurring batch";
inline constexpr const char* SMergeFailed =
    "The transactions could not be merged at this time. Please try again later.";
inline constexpr const char* SMergeCaution =
    "CAUTION: Debtor/Creditor related transactions merged. Please review transactions to make changes to "
    "relevant fields.";

// "A locked batch ..." or "A normal batch cannot be used for merging recurring into other
// transactions"; "" for a recurring batch that is not locked.
std::string MergeSourceMessage(bool recurring, bool locked);
// The target: blank, the source itself, no GT batch of that ID, locked ("" when right).
std::string MergeTargetMessage(const std::string& target, const std::string& source,
                               const std::optional<TBatchRow>& gtTarget);
// The merge date against the GL entry-date rules: a date at all, the preferences' entry range and
// the GST lock (ValidateEntryDate), the fiscal year's start unless earlier years may be changed,
// then the target batch's range when a target is known ("" when right).
std::string MergeDateMessage(TDateTime date, const std::optional<TBatchRow>& gtTarget);
// n + " transaction(s) merged successfully", with CR LF + SMergeCaution when applications came along.
std::string MergeDoneText(int merged, bool applications);

// The GT batch of an ID (bound, any case as stored); none when there is none.
std::optional<TBatchRow> FindGtBatch(const std::string& batchId);
// The number of transactions of a batch.
int32_t TransactionsInBatch(int32_t batchRecord);

struct TMergeResult {
  int Merged = 0;
  bool Applications = false;  // at least one invoice application came along
  std::vector<int32_t> NewRecords;
};

// Merges the recurring batch into the target as described at the top. ERefusal
// SMergeNothingFound when the source holds no transaction; any other failure rolls back and
// passes on.
TMergeResult MergeRecurringBatch(const TBatchRow& source, const TBatchRow& target, TDateTime date);

}  // namespace tb::documents
