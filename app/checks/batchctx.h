// The batch context every transaction manager shares: the batches of a module, the batch the
// user works in (the six settings slots CurrentBatchId, CurrentBatchRecord, CurrentBatchDesc,
// CurrentBatchLocked, CurrentBatchStart, CurrentBatchEnd), the access rule and the check of a
// transfer or merge target. The GL transaction manager and the document managers use the same
// routines, so a batch refused to a user in one is refused in every other.
//
// Access rule: a user may work in a batch that the user owns, or with the override right, or when
// "_" + the user's record + "_" occurs in the batch's `allowedusers`.
//
// Reads run on the company database "MyData" with bound parameters (a batch ID is what the
// user typed). User-interface thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/forms/batchpick.h"  // SBatchMustBeSelected
#include "platform/rtl/datetime.h"

namespace tb {

// The current batch while no batch the user may use is chosen.
inline constexpr int32_t kNoBatchRecord = -999;

inline constexpr const char* SNoBatchAvailable =
    "You must have at least one batch number available. Please add it in Manage Batches.";
inline constexpr const char* SBatchNotAuthorised =
    "This batch can only be accessed by authorised users or a user with override status";

// One row of `batch`.
struct TBatchRow {
  int32_t Record = 0;
  std::string BatchId;
  std::string Module;
  std::string Description;
  int32_t Owner = 0;  // userrecno
  TDateTime Start = 0;
  TDateTime End = 0;
  bool Locked = false;
  bool Recurring = false;
  bool Hide = false;
  std::string AllowedUsers;
};

// --- Rules without the database

// The access rule, with the owner test (owner or override right) already answered.
bool BatchAccessAllowed(bool ownerOrOverride, const std::string& allowedUsers, int32_t user);
// The text beside the batch box: the description, " (LOCKED)" appended for a locked batch.
std::string BatchDescriptionText(const TBatchRow& batch);
// The check of a transfer or merge target: "" when the target may receive; blank, the source
// itself, unknown (found is empty) or locked give their messages in that order.
std::string TransferTargetMessage(const std::string& target, const std::string& source,
                                  const std::optional<TBatchRow>& found);

// One entry of a batch's allowed-users list.
struct TAllowedUser {
  int32_t Record = 0;
  std::string Name;  // realname
  bool Checked = false;
};
// Whether an entry starts ticked: listed in allowedusers, or the owner's own entry.
bool AllowedUserTicked(const std::string& allowedUsers, const TAllowedUser& entry,
                       const std::string& ownerName);
// The `allowedusers` text to store: "_" followed by record + "_" of every ticked entry and of the
// owner's entry (found by name), in list order, each once.
std::string AllowedUsersText(const std::vector<TAllowedUser>& entries, const std::string& ownerName);

// --- The database and the settings slots

// The batch of a module with that ID (any module when module is empty); none when there is none.
std::optional<TBatchRow> FindBatch(const std::string& module, const std::string& batchId);
// The batch of a record; none when there is none.
std::optional<TBatchRow> FindBatchByRecord(int32_t record);
// The batch IDs a user may pick for a module, in order: neither temporary ("!!") nor hidden.
std::vector<std::string> SelectableBatchIds(const std::string& module);
// The module's first batch in batch ID order, of every batch (temporary and hidden included).
std::optional<TBatchRow> FirstBatchOfModule(const std::string& module);

// The access rule for the logged-in user (CanOverrideOwner for the owner test).
bool MayUseBatch(const TBatchRow& batch);

// Puts the batch into the six slots of the current batch.
void SetCurrentBatch(const TBatchRow& batch);
// The batch ID and description stay as typed; the record becomes kNoBatchRecord.
void ClearCurrentBatchRecord();

}  // namespace tb
