// Currency: a fixed-point money value, a signed 64-bit count of ten-thousandths.
//
// Arithmetic is exact where the result is representable and raises EOverflow where it is not
// (never wraps). Products and quotients, and conversions from floating point, are computed as the
// floating-point unit did: in extended precision, then stored to the 64-bit integer rounding to
// nearest with ties to even (llrint under FE_TONEAREST). So 0.00005 becomes 0 ten-thousandths and
// 0.00015 becomes 2. NaN converts with EInvalidOp, a value out of range with EOverflow.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/extended.h"
#include "platform/rtl/floatfmt.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

struct Currency {
  int64_t Value = 0;  // the amount times 10,000

  static constexpr int64_t Scale = 10000;
  // The raw count of ten-thousandths (no scaling).
  static constexpr Currency FromRaw(int64_t raw) { return Currency{raw}; }
  // A whole number of units; EOverflow beyond +/-922,337,203,685,477.
  static Currency FromInt(int64_t units);
  // x x 10,000 in extended precision, rounded half to even; EOverflow / EInvalidOp as above.
  static Currency FromExtended(Extended x);
  // A count of ten-thousandths computed in extended precision, rounded half to even;
  // EOverflow / EInvalidOp as above.
  static Currency FromScaled(Extended scaled);
  // Value / 10,000 in extended precision (exact for every value of up to 19 digits).
  Extended ToExtended() const;
  // Value / 10,000 rounded to double.
  double ToDouble() const { return static_cast<double>(ToExtended()); }

  friend constexpr bool operator==(Currency a, Currency b) = default;
  friend constexpr std::strong_ordering operator<=>(Currency a, Currency b) = default;
};

inline constexpr Currency MaxCurrency = Currency::FromRaw(INT64_MAX);
inline constexpr Currency MinCurrency = Currency::FromRaw(INT64_MIN);

// Exact; EOverflow when the result leaves the 64-bit range.
Currency operator+(Currency a, Currency b);
Currency operator-(Currency a, Currency b);
Currency operator-(Currency a);
// (a.Value x b.Value) / 10,000 in extended precision, rounded half to even; EOverflow.
Currency operator*(Currency a, Currency b);
// a.Value x n, exact; EOverflow.
Currency operator*(Currency a, int64_t n);
// (a.Value / b.Value) x 10,000 in extended precision, rounded half to even; EZeroDivide for b 0.
Currency operator/(Currency a, Currency b);
// a.Value / n in extended precision, rounded half to even; EZeroDivide for n 0.
Currency operator/(Currency a, int64_t n);
inline Currency& operator+=(Currency& a, Currency b) { return a = a + b; }
inline Currency& operator-=(Currency& a, Currency b) { return a = a - b; }

// Extended to Currency: False (result untouched) for NaN, infinity or out of range.
bool TryFloatToCurr(Extended x, Currency& result);
// Currency::FromExtended.
Currency FloatToCurr(Extended x);

// General form: up to 4 decimals without trailing zeros and without thousands separators,
// fs.DecimalSeparator, "-" for negatives: 1.5, -0.0001, 922337203685477.5807, 0.
std::string CurrToStr(Currency c, const TFormatSettings& fs);
// FloatToStrF's formats (floatfmt.h) applied to the exact decimal digits of c; digits = decimals
// (0..4 meaningful, more pad with zeros) and, for ffGeneral and ffExponent, precision 19.
std::string CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs);
// Reads as StrToFloat does (spaces around, sign, fs.DecimalSeparator, exponent) but exactly in
// decimal, then rounds to ten-thousandths half to even. False for any other text or a value
// beyond the Currency range.
bool TryStrToCurr(std::string_view text, Currency& result, const TFormatSettings& fs);
// EConvertError "'%s' is not a valid floating point value" when TryStrToCurr fails.
Currency StrToCurr(std::string_view text, const TFormatSettings& fs);

}  // namespace tb
