// Money rounding and the small number helpers every screen uses.
//
// Every amount the program stores or posts goes through RoundAmount, which rounds on an integer
// count of ten-thousandths computed in extended precision, exactly as the floating-point unit
// did: 0.01495 is 149.4999... ten-thousandths there and rounds to 0.01, where plain doubles would
// see 149.5 and give 0.02. Amounts are doubles; intermediate arithmetic is Extended.
// All functions are free and keep no state (the random helpers use the runtime's generator).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/extended.h"

namespace tb {

// Two decimals (the program's case): x x 10,000 in extended precision, rounded half to even to
// an int64, then RoundCents, then / 10,000; `exact` plays no part. Any other count (negative
// counts as 0), c = 10^decimals:
//   exact:     RoundHalfEven(c x x) / c.
//   not exact: a half-up rounding at decimals + 1 places followed by a half-up rounding at
//              decimals places, the last decided on the 18-digit decimal expansion of c x x
//              (2.45 to 0 decimals gives 3).
// EInvalidOp when x is NaN or infinite or its ten-thousandths leave the int64 range; EOverflow
// when the rounded value of another count leaves the Currency range.
double RoundAmount(int32_t decimals, bool exact, double x);
// v ten-thousandths rounded to whole hundreds, halves away from zero (12350 -> 12400,
// -12350 -> -12400); the result is still in ten-thousandths.
double RoundCents(int64_t v);
// x scaled up and down again by 10^decimals (a no-op in extended precision for the program's 2),
// then RoundAmount(2, False, ...).
double RoundDecimals(int32_t decimals, double x);
// Cash rounding of a document total to 0.05 on the last of two fixed decimals of |x|:
// 1,2 -> 0; 3,4,6,7 -> 5; 8 -> +0.02 and 9 -> +0.01 away from zero; 0 and 5 leave x unchanged.
double RoundToFiveSen(double x);

// Every "," removed.
std::string StripCommas(std::string_view text);
// Typed text to a number: trimmed; "" and "-" read as 0; commas dropped; "." decimals; 0 when
// the text is no number.
double SafeStrToFloat(std::string_view text);
// Trimmed; everything from the first "." dropped; any letter A-Z/a-z gives 0; "" and "-" read
// as 0; commas dropped; the runtime's integer reading; 0 when it fails.
int32_t SafeStrToInt(std::string_view text);
// n / d, and 0 when d is exactly 0 (note the argument order: divisor first).
double SafeDivide(double d, double n);
// n / d when d rounds (two decimals) to non-zero; else 1 when n rounds to non-zero, else 0.
double SafeRatio(double d, double n);

// a when flag is exactly 1, else b.
std::string IfThenStr(uint8_t flag, std::string_view a, std::string_view b);
int32_t IfThenInt(uint8_t flag, int32_t a, int32_t b);
double IfThenFloat(uint8_t flag, double a, double b);
// a when flag is set, else b.
int32_t IfThenBoolInt(bool flag, int32_t a, int32_t b);
double IfThenBoolFloat(bool flag, double a, double b);
// The default when text is empty, else the text.
std::string IfEmpty(std::string_view text, std::string_view defaultText);
// trunc(a / 2) - trunc(b / 2): the offset that centres a size b inside a size a.
int32_t CenterOffset(int32_t a, int32_t b);

// Reseeds the runtime generator from the clock, then reads the decimal texts of four draws of
// 0..19 joined as one integer (3, 17, 0, 9 -> 31709).
int32_t RandomDigits();
// Reseeds, then four draws of 0..19 each followed by "." ("3.17.0.9.").
std::string RandomDottedText();
// n characters drawn uniformly from alphabet, without reseeding; "" when n <= 0 or the
// alphabet is empty.
std::string RandomText(int32_t n, std::string_view alphabet);

}  // namespace tb
