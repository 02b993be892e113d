// A dynamically typed value as the text the reports and forms show for it.
#pragma once

#include <string>

#include "platform/rtl/variant.h"

namespace tb {

// 16- and 32-bit integers as decimal text; double and currency values in the general float
// format (15 significant digits, "1E20"); a date as "dd/mm/yyyy"; a Boolean as "T" or "F"; a
// text as it is; anything else (64-bit integers, Empty, Null, arrays) an empty text.
std::string VariantToText(const Variant& value);

}  // namespace tb
