/*
 * Implements money arithmetic and text conversion on a 64-bit count of ten-thousandths. Sums,
 * differences and products with an integer stay in integer arithmetic and raise EOverflow when the
 * result does not fit. The other products, the quotients and conversions from Extended compute a
 * scaled value and pass through a rounding step that checks the range. Text is read digit by digit
 * instead, so no floating-point value comes between the text and the result.
 */
#include "platform/rtl/currency.h"

#include <cmath>

#include "platform/rtl/numscan.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

constexpr Extended kScale = 10000.0L;

// Expects a value already in ten-thousandths. NaN is tested first so that it raises EInvalidOp and
// not EOverflow.
Currency FromRounded(Extended scaled) {
  if (std::isnan(scaled)) throw EInvalidOp();
  int64_t raw;
  if (!TryRoundToInt64(scaled, raw)) throw EOverflow();
  return Currency::FromRaw(raw);
}

}  // namespace

Currency Currency::FromInt(int64_t units) {
  int64_t raw;
  if (__builtin_mul_overflow(units, Scale, &raw)) throw EOverflow();
  return FromRaw(raw);
}

Currency Currency::FromExtended(Extended x) { return FromRounded(x * kScale); }

Currency Currency::FromScaled(Extended scaled) { return FromRounded(scaled); }

Extended Currency::ToExtended() const { return static_cast<Extended>(Value) / kScale; }

Currency operator+(Currency a, Currency b) {
  int64_t raw;
  if (__builtin_add_overflow(a.Value, b.Value, &raw)) throw EOverflow();
  return Currency::FromRaw(raw);
}

Currency operator-(Currency a, Currency b) {
  int64_t raw;
  if (__builtin_sub_overflow(a.Value, b.Value, &raw)) throw EOverflow();
  return Currency::FromRaw(raw);
}

// Subtracting from zero brings the overflow check along: the lowest value has no positive
// counterpart and raises EOverflow.
Currency operator-(Currency a) { return Currency{} - a; }

Currency operator*(Currency a, Currency b) {
  // Both factors carry the scale, so one has to be divided out: 1.5 x 2 is 15000 x 20000 =
  // 300000000, then 30000.
  Extended product = static_cast<Extended>(a.Value) * static_cast<Extended>(b.Value);
  return FromRounded(product / kScale);
}

Currency operator*(Currency a, int64_t n) {
  int64_t raw;
  if (__builtin_mul_overflow(a.Value, n, &raw)) throw EOverflow();
  return Currency::FromRaw(raw);
}

Currency operator/(Currency a, Currency b) {
  if (b.Value == 0) throw EZeroDivide();
  // The scales cancel in the ratio and one is put back: 3 / 2 gives 1.5, then 15000.
  Extended ratio = static_cast<Extended>(a.Value) / static_cast<Extended>(b.Value);
  return FromRounded(ratio * kScale);
}

Currency operator/(Currency a, int64_t n) {
  if (n == 0) throw EZeroDivide();
  // n carries no scale, so the quotient is already in ten-thousandths.
  return FromRounded(static_cast<Extended>(a.Value) / static_cast<Extended>(n));
}

// Reports a value that cannot be converted by returning false, with result untouched, where
// FloatToCurr raises.
bool TryFloatToCurr(Extended x, Currency& result) {
  int64_t raw;
  if (!TryRoundToInt64(x * kScale, raw)) return false;
  result = Currency::FromRaw(raw);
  return true;
}

Currency FloatToCurr(Extended x) { return Currency::FromExtended(x); }

std::string CurrToStr(Currency c, const TFormatSettings& fs) {
  uint64_t magnitude = c.Value < 0 ? 0 - static_cast<uint64_t>(c.Value) : static_cast<uint64_t>(c.Value);
  std::string out = c.Value < 0 ? "-" : "";
  out += std::to_string(magnitude / 10000);
  unsigned frac = static_cast<unsigned>(magnitude % 10000);
  if (frac != 0) {
    // Adding 10000 and cutting the leading 1 keeps the inner zeros: 500 becomes "10500", then
    // "0500", and finally "05" as in 1.05.
    std::string decimals = std::to_string(frac + 10000).substr(1);
    decimals.erase(decimals.find_last_not_of('0') + 1);
    out += fs.DecimalSeparator;
    out += decimals;
  }
  return out;
}

std::string CurrToStrF(Currency c, TFloatFormat format, int digits, const TFormatSettings& fs) {
  bool limitsDecimals = format == ffFixed || format == ffNumber || format == ffCurrency;
  // The fixed formats limit decimals to 0..18; the others pass 9999, far beyond the four decimals
  // a Currency has.
  int decimals = limitsDecimals ? (digits < 0 ? 0 : digits > 18 ? 18 : digits) : 9999;
  return FloatRecToText(CurrToDecimal(c.Value, 19, decimals), format, 19, digits, fs);
}

bool TryStrToCurr(std::string_view text, Currency& result, const TFormatSettings& fs) {
  rtl_detail::NumberText n;
  if (!rtl_detail::ScanNumberText(text, fs.DecimalSeparator, true, n)) return false;
  std::string d;
  int64_t scale = 0;
  n.Normalise(d, scale);
  // For "12.5" the digits are "125" with scale -1, now 3, which gives 125000.
  scale += 4;  // now value in ten-thousandths = d x 10^scale
  // At most 19 digits are kept, so the magnitude stays below 10^19 < 2^64.
  uint64_t magnitude = 0;
  const uint64_t limit = n.Negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  if (!d.empty()) {
    const int64_t len = static_cast<int64_t>(d.size());
    // len + scale is the number of digits before the point once the value is in ten-thousandths.
    if (len + scale > 19) return false;
    // A negative scale drops that many digits. For 0.00015, "15" with scale -1 keeps the 1; the
    // dropped 5 is a tie after an odd digit, giving 2. A negative keep means the value is below a
    // tenth of the last place, so magnitude stays 0.
    int64_t keep = scale >= 0 ? len : len + scale;
    for (int64_t i = 0; i < keep; ++i) magnitude = magnitude * 10 + static_cast<unsigned>(d[static_cast<size_t>(i)] - '0');
    for (int64_t i = 0; i < scale; ++i) magnitude *= 10;
    if (scale < 0 && keep >= 0) {
      // Round the dropped digits half to even; d has no trailing zeros, so digits beyond the
      // first dropped one are non-zero whenever there are any.
      int first = d[static_cast<size_t>(keep)] - '0';
      bool more = len - keep > 1;
      if (first > 5 || (first == 5 && (more || (magnitude & 1) != 0))) magnitude += 1;
    }
    if (magnitude > limit) return false;
  }
  // Negating as unsigned lets a magnitude of 2^63 become INT64_MIN without signed overflow.
  int64_t raw = n.Negative ? static_cast<int64_t>(0 - magnitude)
                           : static_cast<int64_t>(magnitude);
  result = Currency::FromRaw(raw);
  return true;
}

Currency StrToCurr(std::string_view text, const TFormatSettings& fs) {
  Currency c;
  if (!TryStrToCurr(text, c, fs)) throw EConvertError(MessageWithText(SInvalidFloat, std::string(text)));
  return c;
}

}  // namespace tb
