/*
 * Judges the fields of one opening line, with an empty string meaning accepted, and works out its
 * net amount.
 */
#include "stock/stkobrules.h"

#include "app/helpers/rounding.h"
#include "platform/rtl/strutils.h"

namespace tb::stock {

std::string StkobCodeMessage(std::string_view code, bool found, bool nonstock) {
  if (Trim(std::string(code)).empty()) return SStkobCodeBlank;
  if (!found) return SStkobCodeInvalid;
  return nonstock ? SStkobNonStock : "";
}

std::string StkobTextMessage(std::string_view text) {
  return Trim(std::string(text)).empty() ? SFieldBlank : "";
}

// Just zero is refused; a negative quantity passes.
std::string StkobQtyMessage(Currency qty) { return qty == Currency{} ? SValueZero : ""; }

std::string StkobUnitAmtMessage(Currency unitamt) { return unitamt < Currency{} ? SStkobValueNegative : ""; }

// The quantity's sign carries over: -4 at 2.00 gives -8.00.
Currency StkobNetAmount(Currency qty, Currency unitamt) {
  return Currency::FromExtended(RoundAmount(2, false, static_cast<double>(qty.ToExtended() * unitamt.ToExtended())));
}

}  // namespace tb::stock
