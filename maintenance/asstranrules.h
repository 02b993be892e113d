// The rules of the asset transaction manager (asstranb.h) that need no window: the list of GL
// transactions carrying assets, the refusals of Change and Delete, and the delete.
//
// User-interface thread (they read and write the company database).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/sqlrun.h"
#include "platform/rtl/datetime.h"

namespace tb::maintenance {

inline constexpr const char* SAllTypes = "!ALL";
inline constexpr const char* SAsstranCaption = "Manage Asset Transactions";
inline constexpr const char* SAsstranMissing = "Unable to find record in the GL transaction table";
inline constexpr const char* SDeleteAsstranQuestion = "Are you sure you want to DELETE this transaction?";
inline constexpr const char* SAsstranNotDeleted =
    "This transaction could not be deleted at this time. Please try again later.";
inline constexpr const char* SAssetCodeInvalid = "Code is not valid";

// The list: the GL transactions with a line naming an asset and an asset transaction type (the
// asset and the type on that same line when given, 0: any; the asset -1 lists nothing), oldest
// first.
struct TAsstranFilter {
  int32_t Asset = 0;
  int32_t Type = 0;
};
std::string AsstranListSql(const TAsstranFilter& filter);
TSqlArgs AsstranListArgs(const TAsstranFilter& filter);

// A transaction as the rules see it.
struct TAsstranFacts {
  TDateTime Date = 0;
  bool Locked = false, Cancelled = false, Printed = false;
};
// The company's rules of the moment.
struct TAsstranContext {
  TDateTime EntryFrom = 0, EntryTo = 0;
  bool ChangeAfterPrint = false;
  bool GstLockOn = false;
  TDateTime GstLockDate = 0;
  static TAsstranContext Current();
};
// The first refusal of a Change, "" when it may go on.
std::string AsstranChangeRefusal(const TAsstranFacts& tx, const TAsstranContext& ctx);
// The first refusal of a Delete, "" when it may go on.
std::string AsstranDeleteRefusal(const TAsstranFacts& tx, const TAsstranContext& ctx);

// The facts of a GL transaction; false when there is none.
bool AsstranFacts(int32_t record, TAsstranFacts& facts);

// The tables a delete writes.
const std::vector<std::string>& AsstranDeleteTables();

// Removes a GL transaction with everything it posted (its GL rows, lines, invoice applications,
// its GLTRAN rows of the debtors', creditors' and asset ledgers, the assets registered while it
// was entered) and its header, inside the caller's transaction.
void RemoveGlTransactionRows(int32_t record);

// Removes the transaction inside the caller's transaction: its GL rows, lines, invoice
// applications, its rows in the debtors', creditors' and asset ledgers, the assets registered
// while it was entered and its header; the assets it carried are recomputed from the asset
// ledger left, so the register agrees with the ledgers at once. logRemarks: the user-log row's.
void DeleteAssetTransaction(int32_t record, const std::string& logRemarks);

}  // namespace tb::maintenance
