// The rules of a stock adjustment that need no window: what kind a line is and what it posts,
// its total, the checks of the header fields and of the lines, the captions of the entry form
// (TfrmRctdet) and of its line dialog (TfrmRctdet2), and their messages.
//
// A line is one of three kinds (increase in quantity, decrease in quantity, write-off); the first
// flag set, in that order, decides. Only an increase carries a unit price, a total and an expiry
// date into its stock movement: a decrease or write-off is valued later by the stock-cost refresh.
//
// Pure functions of values; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/fieldmessages.h"
#include "app/posting/adjpost.h"
#include "app/services/entrydate.h"
#include "platform/rtl/datetime.h"
#include "app/forms/savetx.h"

namespace tb::documents {

inline constexpr const char* SAdjustmentNoLines =
    "Stock Adjustment transaction cannot be saved if there are no body items";
inline constexpr const char* SAdjustmentNoAmounts = "There are no item details with amounts";
inline constexpr const char* SAdjustmentNotSaved = STransactionNotSaved;
inline constexpr const char* SAdjustmentNumberAssigned = "Stock Adjustment number successfully assigned";
inline constexpr const char* SAdjustmentDuplicateNumber = "Duplicate stock adjustment number found";
inline constexpr const char* SAdjustmentMaxLines = "The maximum number of body lines is 200";
inline constexpr const char* SAdjustmentLinesFull =
    "The maximum number of 200 body lines has been reached. This addition module will now close.";
inline constexpr const char* SAdjustmentHeaderInvalidAdd =
    "Adjustment details cannot be added if the one or more fields in the header is not valid";
inline constexpr const char* SAdjustmentHeaderInvalidChange =
    "Adjustment details cannot be changed if the one or more fields in the header is not valid";
inline constexpr const char* SAdjustmentHeaderInvalidDelete =
    "Adjustment details cannot be deleted if the one or more fields in the header is not valid";
inline constexpr const char* SAdjustmentDeleteLine = "Are you sure you want to delete this item?";
inline constexpr const char* SAdjustmentDiscard =
    "One or more records were updated. Are you sure you want to discard these changes?";
inline constexpr const char* SUnitPriceZero = "The unit price cannot be zero if the quantity has been increased";
inline constexpr const char* SQuantityNotPositive = "Value must be more than 0";
inline constexpr const char* SStockCodeInvalid = "Stock code is not valid";

// The header of a new adjustment.
inline constexpr const char* kNewAdjustmentNumber = "*Change Me*";  // when numbers are typed
inline constexpr const char* kNewAdjustmentDesc = "Some adjustment";

// The most lines one adjustment holds.
inline constexpr int kMaxAdjustmentLines = 200;

// The line kinds and what each posts: app/posting/adjpost.h (TAdjKind, AdjKindOf, MovementKindOf,
// StoredMovementKinds, MovementAmountsOf), shared with the ledger rebuild.

// A line's total: the unit price times the quantity, rounded to 2 decimals as money.
double LineTotal(double unitamt, double qty);

// The lines check: SAdjustmentNoAmounts when the quantities, each rounded to 2 decimals, sum to
// 0 (no lines included); "" otherwise.
std::string LinesMessage(const std::vector<double>& quantities);
// The number of lines under the list ("1 item", "3 items").
std::string LineCountText(int count);
// Add refused at the limit: SAdjustmentMaxLines, else "".
std::string AddLineRefusal(int lines);

// --- Header fields
// The description: blank is refused only when changing.
std::string AdjustmentDescMessage(const std::string& desc, bool adding);
// The number. Blank: allowed when adding (drawn at save) or when numbers are only assigned;
// otherwise SFieldBlank. A typed number is a duplicate when another adjustment holds it: more
// than one record found, or one that is not the adjustment's own (adding: any). The duplicate
// test runs only when numbers may be typed (autoAssignOnly off).
std::string AdjustmentNumberMessage(const std::string& number, bool adding, bool autoAssignOnly,
                                    const std::vector<int32_t>& found, int32_t own);

// The first rule the date breaks, in order: the entry range, the fiscal year, the batch range,
// the GST lock; "" when none.
std::string AdjustmentDateMessage(TDateTime date, const TEntryDateFacts& facts);

// --- Line fields
std::string QuantityMessage(double qty);
// Save of a line: an increase needs a unit price above 0.
std::string UnitPriceMessage(TAdjKind kind, double unitamt);

// --- Captions
// "Adding Stock Adjustment Data (Count: 1)"; outside add mode, opened from the audit
// (drilldown), " (Batch ID: " + batchId + ")".
std::string AdjustmentCaption(TEntryMode mode, int count, bool drilldown, const std::string& batchId);
// "Adding Stock Adjustment Details (Count: 1)"; the count only in add mode.
std::string AdjustmentLineCaption(TEntryMode mode, int count);

}  // namespace tb::documents
