// The GL transaction manager's rules that need no window: which commands a loaded batch allows,
// the refusals of each status command in their fixed order, the questions and the closing
// message of the validation. Pure functions over the list row's facts and the company's rules of
// the moment (TChangeContext of docchange.h), tested as tables (gltranbrules_test.cpp).
#pragma once

#include <cstdint>
#include <string>

#include "app/checks/docchange.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

// A GL transaction as its list row shows it.
struct TGlFacts {
  TDateTime Date = 0;
  bool Locked = false;
  bool Cancelled = false;
  bool Printed = false;
};

// The commands enabled after a reload of the list.
struct TGlManagerCommands {
  bool Add = false, Change = false, Cancel = false, Delete = false, Lock = false, Transfer = false,
       Display = false, Validate = false, List = false, Print = false;
  bool operator==(const TGlManagerCommands&) const = default;
};
// Add, Change, Cancel, Delete, Lock and Transfer only while the batch is not locked; with batches
// in use every command but Search also needs an accessible batch (record > 0).
TGlManagerCommands GlCommandsForBatch(bool batchesOn, int32_t batchRecord, bool batchLocked);

// The first refusal of each command, "" when it may go on.
std::string GlChangeRefusal(const TGlFacts& tran, const TChangeContext& ctx);
std::string GlCancelRefusal(const TGlFacts& tran, const TChangeContext& ctx);
std::string GlDeleteRefusal(const TGlFacts& tran, const TChangeContext& ctx);
std::string GlLockRefusal(const TGlFacts& tran, const TChangeContext& ctx);
std::string GlTransferRefusal(const TGlFacts& tran, const TChangeContext& ctx);

// "This transaction is currently LOCKED. Are you sure you want to change the status to UNLOCKED?"
std::string GlLockQuestion(bool locked);
// "This transaction cannot be locked at this time. Please try again later."
std::string GlLockFailure(bool locked);

}  // namespace tb::ledger
