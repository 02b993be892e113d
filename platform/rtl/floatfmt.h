// Floating-point numbers as text: the runtime's general, fixed, number, exponent and money forms,
// format strings, and reading numbers back. No locale: separators come from TFormatSettings.
//
// How the digits are made (matching the runtime): the value, exact as stored in extended
// precision, is first written with 18 significant decimal digits, rounded to nearest with ties to
// even (the unit's 18-digit packed-decimal store); std::to_chars gives exactly that rounding.
// That digit string is then cut to the precision or number of decimals asked for, rounding half
// AWAY from zero on its digits. So 2.5 formats with no decimals as "3", the double 2.675
// (2.67499999999999982...) with two as "2.67", and the extended 1.005 (1.00499999999999999998,
// which is 1.00500000000000000 at 18 digits) as "1.01". A result that rounds to zero carries no
// minus sign. Infinities and NaN write "INF", "-INF" and "NAN".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/extended.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

enum class TFloatFormat : uint8_t { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
using enum TFloatFormat;

// A value as decimal digits: value = 0.Digits x 10^Exponent. Digits holds no leading and no
// trailing zeros; it is empty for zero (Exponent 0). Special: Exponent 32767 for INF (Digits
// "INF") and NAN (Digits "NAN") with Negative telling -INF.
struct TFloatRec {
  int Exponent = 0;
  bool Negative = false;
  std::string Digits;
};

// Digits of value rounded as described at the top: at most precision (1..18) significant digits
// and at most `decimals` digits after the decimal point (decimals >= 9999 = no limit; a negative
// count rounds to tens, hundreds, ...).
TFloatRec FloatToDecimal(Extended value, int precision, int decimals);
// Exact digits of a count of ten-thousandths (value / 10^4), cut the same way with precision up
// to 19.
TFloatRec CurrToDecimal(int64_t tenThousandths, int precision, int decimals);

// FloatToStrF(value, ffGeneral, 15, 0): "0", "1", "-1", "0.1", "0.333333333333333", "100",
// "1E15", "1E20", "1.5E-5", "0.0001", "1.23456789012346E17". Fixed notation when the value has
// at most 15 integer digits and is at least 0.0001 in magnitude, else d.dddE[-]x.
std::string FloatToStr(Extended value, const TFormatSettings& fs);
// The runtime's formats. precision: significant digits (clamped to 1..18; 15 is the usual);
// digits: ffGeneral/ffExponent minimum exponent digits (0..4), ffFixed/ffNumber/ffCurrency
// decimals (0..18).
//  ffGeneral  shortest of fixed / scientific as FloatToStr, trailing zeros removed.
//  ffExponent "-d.ddd...E+ddd": precision digits, exponent with sign and at least `digits` digits.
//  ffFixed    "-ddd.ddd", exactly `digits` decimals; written as ffGeneral instead when the value
//             has more than `precision` integer digits.
//  ffNumber   as ffFixed with fs.ThousandSeparator every three integer digits.
//  ffCurrency as ffNumber with fs.CurrencyString placed by fs.CurrencyFormat (positive) or
//             fs.NegCurrFormat (negative, the 16 classic layouts, e.g. 0 "($1)", 1 "-$1").
std::string FloatToStrF(Extended value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);
// Shared by CurrToStrF: writes an already rounded TFloatRec in the given format.
std::string FloatRecToText(const TFloatRec& rec, TFloatFormat format, int precision, int digits,
                           const TFormatSettings& fs);

// Format strings of up to three sections "positive;negative;zero" ("#,0.00;-#,0.00").
//  0  a digit, or 0 when there is none (leading zeros start at the first 0 before the point)
//  #  a digit if there is one           .  decimal point (first one), writes fs.DecimalSeparator
//  ,  thousands separators anywhere in the section (fs.ThousandSeparator every three digits)
//  E+ E- e+ e-  scientific; the 0s after the sign give the minimum exponent digits
//  'x' "x"  literal text; any other character is copied.
// Decimals are rounded at the count of placeholders after the point, with at most 15
// significant digits (18 in the scientific form, up to the placeholder count); trailing decimal
// zeros are dropped down to the last 0 placeholder. Section: positive values the first, negative
// the second (which then writes no "-" of its own), zero the third; a missing or empty section
// falls back to the first, which writes "-" in front for negatives; a value that rounds to zero
// uses the zero section when there is one. An empty format, or an empty first section, gives
// FloatToStrF(value, ffGeneral, 15, 0).
std::string FormatFloat(std::string_view format, Extended value, const TFormatSettings& fs);

// Reads [spaces][+|-]digits[sep digits][(E|e)[+|-]digits][spaces], sep = fs.DecimalSeparator,
// at least one mantissa digit (".5" and "5." read); no thousands separators, tabs, INF or NAN. The result is the text's exact value rounded
// once to extended precision. False for any other text and for values beyond the extended
// range; result untouched then.
bool TryStrToFloat(std::string_view text, Extended& result, const TFormatSettings& fs);
// As above, the extended result then rounded to double (as storing it did); False also when
// that leaves the double range.
bool TryStrToFloat(std::string_view text, double& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid floating point value" when TryStrToFloat fails.
Extended StrToFloat(std::string_view text, const TFormatSettings& fs);

}  // namespace tb
