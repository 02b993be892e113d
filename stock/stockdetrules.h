// The stock item form without a window: the checks of its fields, the non-stock rule, the
// e-invoice readiness mark, the add-from code and the caption.
//
// A check takes values (what the user typed, what a look-up found) and returns its message, ""
// when the value is right. Uniqueness is judged on the records a look-up found: adding, any
// record is a conflict; changing, only a record other than the item being edited.
//
// Pure functions and constant data; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/forms/savetx.h"

namespace tb::stock {

inline constexpr const char* SStockCodeBlank = "Code cannot be blank";
inline constexpr const char* SStockDuplicateCode = "Duplicate code found";
inline constexpr const char* SStockNameBlank = "Name cannot be blank";
inline constexpr const char* SBarcodeDigits =
    "Field can only contain 12 digits (or 13, if a check digit is included)";
inline constexpr const char* SPriceAboveZero = "Value must be more than 0.00";
inline constexpr const char* SValueNegative = "Value cannot be negative";
inline constexpr const char* STaxCodeInvalid = "Tax code is not valid";
inline constexpr const char* SCodeInvalid = "Code is not valid";
inline constexpr const char* SStockNotSaved = SRecordNotSaved;
inline constexpr const char* SStockDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";
// What a new item's name and full description start as.
inline constexpr const char* kNewStockName = "*New Name";
inline constexpr const char* kNewStockCode = "NEW CODE";

// A code beginning with "!" marks a non-stock item.
bool IsNonStockCode(std::string_view code);

std::string StockCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                             int32_t editedRecord);
std::string StockNameMessage(std::string_view name);
// barcodeType: settings slot BarcodeType; under "EAN13" a barcode has 12 or 13 digits.
std::string BarcodeMessage(std::string_view barcode, std::string_view barcodeType);
// The default price: above 0, or 0 and above for a non-stock code.
std::string DefaultPriceMessage(std::string_view code, double price);
// Level prices, quantity levels, MSRP and standard cost.
std::string NonNegativeMessage(double value);
// A tax code typed into the sale (supply, "S") or purchase ("P") field: blank is right; else it
// must be found and of a type beginning with the letter.
std::string TaxCodeMessage(std::string_view code, bool found, std::string_view type, bool sale);
// A supplier or GL code: blank is right; else it must be found.
std::string KnownCodeMessage(std::string_view code, bool found);

// "Yes" when the item carries both a classification and a unit type, else "Inc".
std::string ValstkeinvOf(int32_t classifyrecno, int32_t umstyperecno);
// The code proposed when adding from an item.
std::string AddFromCode(std::string_view code);
// "Adding Stock Data (Count: n)", "Adding Stock Data From Code X", "Changing Stock Data" ...
std::string StockDataCaption(std::string_view modeWord, bool adding, bool addFrom, int count,
                             std::string_view sourceCode);
// The full description follows the name until edited: true when it is empty or still the
// new-item text.
bool DescriptionFollowsName(std::string_view fulldesc);

}  // namespace tb::stock
