// The opening stock balances without a window: the checks of an opening line, its net amount and
// the messages of the browse and its entry form.
//
// Pure functions and constant data; any thread.
#pragma once

#include <string>
#include <string_view>

#include "app/helpers/fieldmessages.h"
#include "platform/rtl/currency.h"
#include "app/forms/savetx.h"

namespace tb::stock {

inline constexpr const char* SStkobCaption = "Manage Opening Stock Balances";
inline constexpr const char* SStkobNotSaved = SOpeningBalancesNotSaved;
inline constexpr const char* SStkobDeleteQuestion = "Are you sure you want to delete this opening balance?";
inline constexpr const char* SStkobDiscardQuestion =
    "One or more records were updated. Are you sure you want to discard these changes?";
inline constexpr const char* SStkobCodeBlank = "Blank code not allowed";
inline constexpr const char* SStkobCodeInvalid = "Code is not valid";
inline constexpr const char* SStkobNonStock = "Non-stock codes not allowed for opening balances";
inline constexpr const char* SValueZero = "Value cannot be zero";
inline constexpr const char* SStkobValueNegative = "Value cannot be negative";
// What a new line starts as.
inline constexpr const char* kNewObRef = "New Tran";
inline constexpr const char* kNewObDesc = "Opening Balance";

// The item code of a line: blank, unknown and non-stock items are refused.
std::string StkobCodeMessage(std::string_view code, bool found, bool nonstock);
std::string StkobTextMessage(std::string_view text);
std::string StkobQtyMessage(Currency qty);
std::string StkobUnitAmtMessage(Currency unitamt);
// RoundAmount(qty x unitamt).
Currency StkobNetAmount(Currency qty, Currency unitamt);

}  // namespace tb::stock
