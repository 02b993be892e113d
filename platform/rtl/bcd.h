// TBcd: the 34-byte binary-coded decimal value stored in BCD fields.
//
// OFFSET SIZE DESCRIPTION
//      0    1 Precision: number of digits held in Fraction (1..32; 0 only in the all-zero record)
//      1    1 SignSpecialPlaces: bit 7 sign (1 = negative), bit 6 special, bits 0-5 Places, the
//             number of digits after the decimal point (more than Precision reads as leading
//             zeros after the point)
//      2   32 Fraction: digits packed two per byte, high nibble first; digit i (0-based, most
//             significant first) is in byte i / 2; nibbles after the last digit are 0
//
// Canonical form written by CurrToBCD: Precision and Places exactly as asked, the digits right-
// aligned (leading zeros fill the integer part), sign set only for a non-zero value. A record
// whose digits are all zero is zero whatever its sign bit ("negative zero" reads as 0).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

struct TBcd {
  uint8_t Precision = 0;
  uint8_t SignSpecialPlaces = 0;
  uint8_t Fraction[32] = {};
};
static_assert(sizeof(TBcd) == 34, "TBcd is stored as 34 bytes");

inline bool BcdIsNegative(const TBcd& b) { return (b.SignSpecialPlaces & 0x80) != 0; }
inline int BcdPlaces(const TBcd& b) { return b.SignSpecialPlaces & 0x3F; }
// Digit i (0-based from the most significant) of the Fraction.
inline int BcdDigit(const TBcd& b, int i) {
  uint8_t byte = b.Fraction[i / 2];
  return (i % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
}

// Writes c in the canonical form with `precision` digits (1..32) of which `decimals` (0..63,
// at most precision) follow the point. Fewer than 4 decimals round c half to even at that
// place (the unit's rounding); more append zeros. False (bcd zeroed) when the integer part needs
// more than precision - decimals digits or the arguments are out of range.
bool CurrToBCD(Currency c, TBcd& bcd, int precision = 32, int decimals = 4);
// The value rounded to ten-thousandths half to even. Precision 0 gives 0. False (result
// untouched) for a malformed record (Precision > 32, a digit nibble above 9) or a value beyond
// the Currency range.
bool BCDToCurr(const TBcd& bcd, Currency& result);

// Plain decimal text: "-" for a non-zero negative value, the integer digits without leading
// zeros ("0" when none), then fs.DecimalSeparator and the decimals without trailing zeros when
// any is non-zero: 12.3400 gives "12.34", 0 gives "0". EConvertError "Invalid BCD value" for a
// malformed record.
std::string BcdToStr(const TBcd& bcd, const TFormatSettings& fs);
// Reads [spaces][+|-]digits[sep digits][spaces] (no exponent, no thousands separators). The
// result keeps every decimal written: Places = the count of decimal digits, Precision =
// integer digits without leading zeros + Places (at least 1). False when that exceeds 32 digits
// or 63 places, or the text is not a number; result untouched then.
bool TryStrToBcd(std::string_view text, TBcd& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid BCD value" when TryStrToBcd fails.
TBcd StrToBcd(std::string_view text, const TFormatSettings& fs);
// -1, 0 or 1 by numeric value (scale and sign of zero do not matter: 1.50 equals 1.5, -0
// equals 0). A malformed record raises EConvertError "Invalid BCD value".
int BcdCompare(const TBcd& a, const TBcd& b);

}  // namespace tb
