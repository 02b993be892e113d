/*
 * Turns a Variant into display text by switching on its type tag, and keeps no state.
 */
#include "app/services/varianttext.h"

#include "platform/rtl/datefmt.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

std::string VariantToText(const Variant& value) {
  const TFormatSettings& fs = DefaultFormatSettings();
  switch (value.VarType()) {
    case varSmallint:
    case varInteger: return std::to_string(value.AsInteger());
    case varDouble: return FloatToStr(value.AsDouble(), fs);
    // Value counts ten-thousandths, so 12500 gives 1.25; the cast comes before the division
    // because an integer division would drop the decimals.
    case varCurrency: return FloatToStr(static_cast<Extended>(value.AsCurrency().Value) / 10000, fs);
    case varDate: return FormatDateTime("dd/mm/yyyy", value.AsDateTime(), fs);
    case varBoolean: return value.AsBoolean() ? "T" : "F";
    case varString: return value.AsString();
    default: return {};
  }
}

}  // namespace tb
