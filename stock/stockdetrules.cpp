/*
 * Judges the values of the stock item form and derives its mark, proposed code and caption, with
 * no access to the tables: callers do the look-ups and pass in what they found. StockCodeMessage
 * serves the save as well as the field check, and IsNonStockCode decides both the price rule here
 * and the stored `nonstock` column, so the two cannot disagree.
 */
#include "stock/stockdetrules.h"

#include <algorithm>

#include "app/helpers/texthelp.h"
#include "platform/rtl/strutils.h"

namespace tb::stock {

// Looks at the first character as it stands, without trimming: " !A1" is a stock code. The empty
// test comes first because front() needs a character.
bool IsNonStockCode(std::string_view code) { return !code.empty() && code.front() == '!'; }

std::string StockCodeMessage(std::string_view code, bool adding, const std::vector<int32_t>& found,
                             int32_t editedRecord) {
  if (Trim(std::string(code)).empty()) return SStockCodeBlank;
  // Changing record 7, found {7} passes and found {7, 8} clashes.
  const bool clash = adding ? !found.empty()
                            : std::any_of(found.begin(), found.end(),
                                          [&](int32_t r) { return r != editedRecord; });
  return clash ? SStockDuplicateCode : "";
}

std::string StockNameMessage(std::string_view name) {
  return Trim(std::string(name)).empty() ? SStockNameBlank : "";
}

std::string BarcodeMessage(std::string_view barcode, std::string_view barcodeType) {
  const std::string text = Trim(std::string(barcode));
  if (text.empty() || barcodeType != "EAN13") return {};
  // Checks length and digits only; the thirteenth digit is not compared with a computed check
  // digit.
  return text.size() >= 12 && text.size() <= 13 && IsDigitText(text) ? "" : SBarcodeDigits;
}

std::string DefaultPriceMessage(std::string_view code, double price) {
  if (IsNonStockCode(code)) return price < 0 ? SValueNegative : "";
  return price > 0 ? "" : SPriceAboveZero;
}

std::string NonNegativeMessage(double value) { return value < 0 ? SValueNegative : ""; }

std::string TaxCodeMessage(std::string_view code, bool found, std::string_view type, bool sale) {
  if (Trim(std::string(code)).empty()) return {};
  if (!found) return STaxCodeInvalid;
  const char letter = sale ? 'S' : 'P';
  // The order matters: an empty type is refused before front() reads it.
  if (type.empty() || type.front() != letter)
    return std::string("Tax code is not a ") + (sale ? "supply" : "purchase") + " type";
  return {};
}

std::string KnownCodeMessage(std::string_view code, bool found) {
  return Trim(std::string(code)).empty() || found ? "" : SCodeInvalid;
}

std::string ValstkeinvOf(int32_t classifyrecno, int32_t umstyperecno) {
  return classifyrecno > 0 && umstyperecno > 0 ? "Yes" : "Inc";
}

std::string AddFromCode(std::string_view code) { return Trim(std::string(code)) + "-DUP"; }

std::string StockDataCaption(std::string_view modeWord, bool adding, bool addFrom, int count,
                             std::string_view sourceCode) {
  std::string caption = std::string(modeWord) + " Stock Data";
  if (addFrom) return caption + " From Code " + std::string(sourceCode);
  if (adding) caption += " (Count: " + std::to_string(count) + ")";
  return caption;
}

bool DescriptionFollowsName(std::string_view fulldesc) {
  // The whole trimmed text must equal the new-item text; one that merely begins with it counts as
  // edited.
  const std::string text = Trim(std::string(fulldesc));
  return text.empty() || text == kNewStockName;
}

}  // namespace tb::stock
