// The batch screens' rules that need no window: the field checks of the batch form, the default
// batch of an add, the modules the batch manager offers, the list code of a module and the
// status questions and refusals. Pure functions, tested as tables (batchrules_test.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* SBatchInUse = "Batch ID cannot be deleted because it is being used";
inline constexpr const char* SBatchDeleteQuestion = "Are you sure you want to delete this batch ID?";
inline constexpr const char* SBatchNotDeleted = "This batch cannot be deleted at this time. Please try again later.";
inline constexpr const char* SBatchLockNotChanged =
    "This batch's locked status cannot be changed at this time. Please try again later.";
inline constexpr const char* SBatchHideNotChanged =
    "This batch's hidden status cannot be changed at this time. Please try again later.";
inline constexpr const char* SBatchNotSaved = SDataNotSaved;
inline constexpr const char* SBatchListNotAllowed =
    "Only the user in-charge of this batch or a user with override permission can print the list for this batch";
inline constexpr const char* SBatchSummaryNotAllowed = "Only a user with override permission can print the summary list";
inline constexpr const char* SBatchDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

// The entries of the module box, by the modules switched on ("GT - General Ledger Transactions"
// first, "SA - Stock Adjustments" last).
std::vector<std::string> BatchModuleEntries(bool debtorsOn, bool consignmentOn, bool creditorsOn);
// The report code of a module's batch list (stock adjustments' for a module without one).
int32_t BatchListCode(const std::string& module);
// "Are you sure you want to LOCK this batch?" / "... UNLOCK ..."; "... HIDE ..." / "... UNHIDE ...".
std::string BatchLockQuestion(bool locked);
std::string BatchHideQuestion(bool hidden);
// The grid style of a batch row: locked YellowOnBlack, hidden BlackOnRed, both BlackOnOrange.
std::string BatchRowStyle(bool locked, bool hidden);

// --- The batch form's checks ("" when right)
// duplicate: another row of the module has the ID (any row when adding).
std::string BatchIdMessage(const std::string& batchId, bool duplicate);
std::string DescriptionMessage(const std::string& description);
std::string OwnerMessage(const std::string& owner);
// entryMessage: the entry-date check's message for the date ("" when within the range).
std::string StartDateMessage(bool blank, TDateTime start, bool endBlank, TDateTime end, const std::string& entryMessage);
std::string EndDateMessage(bool blank, TDateTime end, bool startBlank, TDateTime start, const std::string& entryMessage);

// The default of a new batch: the month of the program date.
struct TBatchDefaults {
  std::string Description = "*Change Me*";
  TDateTime Start = 0;
  TDateTime End = 0;
};
TBatchDefaults DefaultBatch(TDateTime programDate);

}  // namespace tb::documents
