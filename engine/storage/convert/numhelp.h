// Numeric helpers shared by the expression language, index-page key compression, field
// constants, the table upgrade and the SQL aggregates: decimal rounding and truncation of
// extended and Currency values, Currency <-> BCD, old-format decimals, validity tests of
// constant texts, byte-string prefix and suffix counts, typed minimum and maximum.
//
// Floating-point work is in Extended (x87 80-bit long double) so that results round as they
// always have; powers of ten are built by repeated multiplication, not exactly. Currency is a
// signed 64-bit count of ten-thousandths; its rounding and truncation here are exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

// --- Rounding and powers ----------------------------------------------------------------------
// x multiplied by itself to n factors: 1 for n = 0, x for n = 1 or x = 0.
Extended PowerOfFloat(uint8_t n, Extended x);
// Int(x): toward zero, keeping the floating-point type.
Extended FloatIntPart(Extended x);
// Trunc(x * 10^d) / 10^d with d capped at 20 (Trunc(x) for d = 0); 0 for x = 0. Trunc yields a
// 64-bit integer: a scaled value outside that range raises EInvalidOp.
Extended TruncateFloat(uint8_t decimals, Extended x);
// Half away from zero at d decimals (d capped at 20): Int(x / 0.1^d +/- 0.5) * 0.1^d, the sign
// of the 0.5 following x; 0 for x = 0.
Extended RoundFloat(uint8_t decimals, Extended x);

// c toward zero to d decimals (d capped at 4); exact.
Currency TruncateCurrency(uint8_t decimals, Currency c);
// c to d decimals (d capped at 4), halves away from zero; exact. EOverflow when rounding away
// from zero leaves the Currency range.
Currency RoundCurrency(uint8_t decimals, Currency c);
// The whole units of c, toward zero.
Currency CurrencyIntPart(Currency c);
// c multiplied by itself to n factors in Currency arithmetic (each product rounded to four
// decimals, ties to even): 1 for n = 0, c for n = 1 or c = 0. EOverflow out of range.
Currency PowerOfCurrency(uint8_t n, Currency c);

// --- Conversions ------------------------------------------------------------------------------
// c as a BCD value of precision 32 with `decimals` places. EConvertError "'%s' is not a valid BCD
// value" (the Currency text) when c does not fit that many places.
void CurrencyToBcd(uint8_t decimals, TBcd& bcd, Currency c);
// 0 when the precision byte is 0; else the value rounded to ten-thousandths. EConvertError for
// a malformed record, EOverflow for a value beyond the Currency range.
Currency BcdToCurrency(const TBcd& bcd);
// A decimal of the oldest table formats: a 64-bit integer whose last decimal digit is the number
// of decimals of the digits before it (123452 is 123.45, 52 is 0.05, -73 is -0.007). The text is
// built and read with fs.DecimalSeparator; more than four decimals round half to even.
Currency LegacyDecimalToCurrency(int64_t v, const TFormatSettings& fs);

// --- Validity of constant texts (never raise) -------------------------------------------------
// Decimal integers ([blanks][+|-]digits) within the range of the type.
bool IsValidWordText(std::string_view text);      // 0 .. 65,535
bool IsValidSmallIntText(std::string_view text);  // -32,768 .. 32,767
bool IsValidIntegerText(std::string_view text);   // signed 32-bit
bool IsValidLargeIntText(std::string_view text);  // signed 64-bit
// The engine's fixed text forms, the same whatever the locale.
bool IsValidEngineBooleanText(std::string_view text);
bool IsValidEngineFloatText(std::string_view text);
bool IsValidEngineBcdText(std::string_view text);
bool IsValidEngineDateText(std::string_view text);
bool IsValidEngineTimeText(std::string_view text);
bool IsValidEngineTimeStampText(std::string_view text);
// Dates and times in a locale's formats (text import).
bool IsValidDateText(std::string_view text, const TFormatSettings& fs);
bool IsValidDateTimeText(std::string_view text, const TFormatSettings& fs);
bool IsValidTimeText(std::string_view text, const TFormatSettings& fs);

// --- Byte strings -----------------------------------------------------------------------------
// Equal leading bytes of a and b, at most count and at most 254.
int32_t CommonPrefixLength(const void* a, const void* b, int32_t count);
// Zero bytes ending at `last` (inclusive) going backward, at most count and at most 254.
int32_t TrailingZeroCount(const void* last, int32_t count);
void ZeroBytes(void* p, int32_t count);
// target := source's items, with at least source's capacity.
template <class T>
void CopyListItems(const std::vector<T>& source, std::vector<T>& target) {
  target.clear();
  target.reserve(source.capacity());
  target.assign(source.begin(), source.end());
}

// --- Minimum and maximum (the floating-point and Currency members return the first argument
// --- when both are equal) ----------------------------------------------------------------------
constexpr int32_t MaxOfIntegers(int32_t a, int32_t b) { return a >= b ? a : b; }
constexpr int32_t MinOfIntegers(int32_t a, int32_t b) { return a <= b ? a : b; }
constexpr int64_t MaxOfLargeInts(int64_t a, int64_t b) { return a >= b ? a : b; }
constexpr int64_t MinOfLargeInts(int64_t a, int64_t b) { return a <= b ? a : b; }
constexpr uint16_t MaxOfWords(uint16_t a, uint16_t b) { return a >= b ? a : b; }
constexpr uint16_t MinOfWords(uint16_t a, uint16_t b) { return a <= b ? a : b; }
constexpr int16_t MaxOfSmallInts(int16_t a, int16_t b) { return a >= b ? a : b; }
constexpr int16_t MinOfSmallInts(int16_t a, int16_t b) { return a <= b ? a : b; }
constexpr Currency MaxOfCurrencies(Currency a, Currency b) { return b > a ? b : a; }
constexpr Currency MinOfCurrencies(Currency a, Currency b) { return b < a ? b : a; }
constexpr Extended MaxOfFloats(Extended a, Extended b) { return b > a ? b : a; }
constexpr Extended MinOfFloats(Extended a, Extended b) { return b < a ? b : a; }

}  // namespace tb
