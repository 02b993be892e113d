// The runtime's "extended" floating-point type.
//
// Arithmetic the original program did in the x87 unit's 80-bit format is done in long double,
// which on x86-64 Linux is that same format (64-bit mantissa). Results therefore round exactly as
// they did there, provided the rounding mode is the default round-to-nearest-even.
#pragma once

#include <cstdint>
#include <limits>

namespace tb {

using Extended = long double;

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "long double must be the x87 80-bit extended format");

// x rounded to the nearest integer, ties to even (rint under FE_TONEAREST, whatever rounding
// mode the thread is in). NaN and infinities come back unchanged.
Extended RoundHalfEven(Extended x);
// RoundHalfEven(x) as a 64-bit integer, as the unit's integer store gave it; False for NaN,
// infinities and results outside the signed 64-bit range (result untouched then).
bool TryRoundToInt64(Extended x, int64_t& result);

}  // namespace tb
