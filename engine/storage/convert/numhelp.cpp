/*
 * Rounds, truncates and converts numbers, tests whether constant texts can be read, and counts or
 * clears runs of bytes. Floating-point rounding scales by a power built in a loop, while Currency
 * rounding works on the raw count of ten-thousandths with integer remainders. The validity tests
 * run a real conversion, discard its value and report only whether it succeeded. The byte counters
 * stop at a fixed limit whatever count they are given.
 */
#include "engine/storage/convert/numhelp.h"

#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "engine/storage/convert/textformat.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr uint8_t kMaxFloatDecimals = 20;
constexpr uint8_t kMaxCurrencyDecimals = 4;

// Trunc of the runtime: toward zero into a 64-bit integer; outside that range (or NaN) the
// conversion is an invalid operation.
int64_t TruncToInt64(Extended x) {
  const Extended t = std::trunc(x);
  // The test is negated so that NaN, which fails both comparisons, also throws. The upper bound is
  // exclusive because 2^63 itself does not fit.
  if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) throw EInvalidOp();
  return static_cast<int64_t>(t);
}

// Ten-thousandths in one unit of the d-th decimal (d 0..4).
int64_t CurrencyStep(uint8_t decimals) {
  static constexpr int64_t steps[] = {10000, 1000, 100, 10, 1};
  // There is no bounds check here: callers cap decimals at 4 first.
  return steps[decimals];
}

}  // namespace

Extended PowerOfFloat(uint8_t n, Extended x) {
  // This comes before the test for zero, so 0 to the power 0 gives 1.
  if (n == 0) return 1.0L;
  if (n == 1 || x == 0.0L) return x;
  Extended result = x;
  for (uint8_t i = 1; i < n; ++i) result *= x;
  return result;
}

Extended FloatIntPart(Extended x) { return std::trunc(x); }

Extended TruncateFloat(uint8_t decimals, Extended x) {
  if (x == 0.0L) return 0.0L;
  if (decimals > kMaxFloatDecimals) decimals = kMaxFloatDecimals;
  if (decimals == 0) return static_cast<Extended>(TruncToInt64(x));
  const Extended scale = PowerOfFloat(decimals, 10.0L);
  // With 2 decimals -1.239 scales to -123.9, is cut to -123 and gives -1.23. The scaled value must
  // fit 64 bits, so at 20 decimals anything from about 0.0923 upward throws.
  return static_cast<Extended>(TruncToInt64(x * scale)) / scale;
}

Extended RoundFloat(uint8_t decimals, Extended x) {
  if (x == 0.0L) return 0.0L;
  if (decimals > kMaxFloatDecimals) decimals = kMaxFloatDecimals;
  const Extended half = x > 0.0L ? 0.5L : -0.5L;
  if (decimals == 0) return std::trunc(x + half);
  const Extended unit = PowerOfFloat(decimals, 0.1L);
  // With 2 decimals -1.236 becomes about -123.6, then -124.1 after the half, and ends as -1.24.
  // The value stays floating-point throughout, so the 64-bit limit of TruncateFloat does not
  // apply.
  return std::trunc(x / unit + half) * unit;
}

Currency TruncateCurrency(uint8_t decimals, Currency c) {
  if (decimals > kMaxCurrencyDecimals) decimals = kMaxCurrencyDecimals;
  const int64_t step = CurrencyStep(decimals);
  // The remainder takes the sign of the value, so subtracting it moves toward zero: with step 100,
  // raw -12399 leaves -99 and becomes -12300.
  return Currency::FromRaw(c.Value - c.Value % step);
}

Currency RoundCurrency(uint8_t decimals, Currency c) {
  if (decimals > kMaxCurrencyDecimals) decimals = kMaxCurrencyDecimals;
  const int64_t step = CurrencyStep(decimals);
  const int64_t rest = c.Value % step;  // same sign as c
  const Currency truncated = Currency::FromRaw(c.Value - rest);
  if (rest == 0) return truncated;
  const int64_t magnitude = rest < 0 ? -rest : rest;
  // Doubling avoids a fractional half and cannot overflow, as magnitude is below 10000. Raw 12350
  // with step 100 leaves 50; 100 is not below 100, so 12300 goes up to 12400.
  if (magnitude * 2 < step) return truncated;
  // Half or more: one step away from zero (checked, the result may leave the range).
  return truncated + Currency::FromRaw(c.Value < 0 ? -step : step);
}

Currency CurrencyIntPart(Currency c) { return TruncateCurrency(0, c); }

Currency PowerOfCurrency(uint8_t n, Currency c) {
  if (n == 0) return Currency::FromInt(1);
  if (n == 1 || c.Value == 0) return c;
  Currency result = c;
  // The order of the products matters, because each one is rounded before the next.
  for (uint8_t i = 1; i < n; ++i) result = result * c;
  return result;
}

void CurrencyToBcd(uint8_t decimals, TBcd& bcd, Currency c) {
  if (!CurrToBCD(c, bcd, 32, decimals))
    throw EConvertError(MessageWithText(SInvalidBcd, CurrToStr(c, DefaultFormatSettings())));
}

Currency BcdToCurrency(const TBcd& bcd) {
  if (bcd.Precision == 0) return Currency{};
  Currency result;
  if (BCDToCurr(bcd, result)) return result;
  // Either malformed (BcdToStr says so with its own conversion error) or beyond the range.
  BcdToStr(bcd, DefaultFormatSettings());
  throw EOverflow();
}

// Works on the digits as text, so the sign comes off without negating the number, which would
// overflow for the lowest 64-bit value. For 52 the last digit gives 2 places, the remaining 5 is
// padded to 05, and the text reads 0.05 when the separator is a point.
Currency LegacyDecimalToCurrency(int64_t v, const TFormatSettings& fs) {
  std::string digits = IntToStr(v);
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  const size_t places = static_cast<size_t>(digits.back() - '0');
  digits.pop_back();
  if (digits.size() < places) digits.insert(0, places - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  // No digits are left for the whole part when they are all decimals, or when v is a single digit
  // such as 0.
  if (whole.empty()) whole = "0";
  std::string text = negative ? "-" : "";
  text += whole;
  if (places > 0) {
    text += fs.DecimalSeparator;
    text += digits.substr(digits.size() - places);
  }
  return StrToCurr(text, fs);
}

// --- Validity tests ----------------------------------------------------------------------------

namespace {

// A decimal integer as the runtime reads one, without its hexadecimal forms.
bool TryDecimalToInt64(std::string_view text, int64_t& value) {
  if (text.find_first_of("$xX") != std::string_view::npos) return false;
  return TryStrToInt64(text, value);
}

// Reads into 64 bits before testing the range, so 65536 is rejected as a word instead of wrapping
// to 0.
bool DecimalInRange(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  return TryDecimalToInt64(text, value) && value >= low && value <= high;
}

// Turns a converter that throws on bad text into a yes or no. Only exceptions derived from
// std::exception count as a no; others pass through to the caller.
template <class F>
bool Converts(F&& convert) {
  try {
    convert();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool IsValidWordText(std::string_view text) { return DecimalInRange(text, 0, 65535); }
bool IsValidSmallIntText(std::string_view text) { return DecimalInRange(text, -32768, 32767); }
bool IsValidIntegerText(std::string_view text) {
  return DecimalInRange(text, INT32_MIN, INT32_MAX);
}
bool IsValidLargeIntText(std::string_view text) {
  int64_t value = 0;
  return TryDecimalToInt64(text, value);
}

bool IsValidEngineBooleanText(std::string_view text) {
  return Converts([&] { EngineTextToBool(text); });
}
bool IsValidEngineFloatText(std::string_view text) {
  return Converts([&] { EngineTextToFloat(text); });
}
bool IsValidEngineBcdText(std::string_view text) {
  // Goes through the Currency converter, so what that accepts decides the answer.
  return Converts([&] { EngineTextToCurrency(text); });
}
bool IsValidEngineDateText(std::string_view text) {
  return Converts([&] { EngineTextToDate(text); });
}
bool IsValidEngineTimeText(std::string_view text) {
  return Converts([&] { EngineTextToTime(text); });
}
bool IsValidEngineTimeStampText(std::string_view text) {
  return Converts([&] { EngineTextToDateTime(text); });
}

bool IsValidDateText(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  return TryStrToDate(text, value, fs);
}
bool IsValidDateTimeText(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  return TryStrToDateTime(text, value, fs);
}
bool IsValidTimeText(std::string_view text, const TFormatSettings& fs) {
  TDateTime value;
  return TryStrToTime(text, value, fs);
}

// --- Byte strings ------------------------------------------------------------------------------

namespace {
constexpr int32_t kMaxByteRun = 254;
}

// A count of zero or less gives 0 without reading either pointer. The limit is tested before the
// bytes, so nothing beyond count is read.
int32_t CommonPrefixLength(const void* a, const void* b, int32_t count) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  const int32_t limit = count < kMaxByteRun ? count : kMaxByteRun;
  int32_t n = 0;
  while (n < limit && pa[n] == pb[n]) ++n;
  return n;
}

// Takes the address of the final byte, not one past it, and steps down from there: for the bytes
// 7, 0, 0 and count 3 the result is 2.
int32_t TrailingZeroCount(const void* last, int32_t count) {
  const auto* p = static_cast<const unsigned char*>(last);
  const int32_t limit = count < kMaxByteRun ? count : kMaxByteRun;
  int32_t n = 0;
  while (n < limit && *(p - n) == 0) ++n;
  return n;
}

void ZeroBytes(void* p, int32_t count) {
  // A negative count would turn into a huge size in the cast, so it is treated as nothing to
  // clear.
  if (count > 0) std::memset(p, 0, static_cast<size_t>(count));
}

}  // namespace tb
