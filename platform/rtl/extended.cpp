/*
 * Rounds an Extended to a whole number under round-to-nearest, whatever the thread's mode, and
 * converts it to int64_t when it fits.
 */
#include "platform/rtl/extended.h"

#include <cfenv>
#include <cmath>

namespace tb {

Extended RoundHalfEven(Extended x) {
  int mode = std::fegetround();
  if (mode == FE_TONEAREST) return std::rintl(x);
  std::fesetround(FE_TONEAREST);
  Extended r = std::rintl(x);
  // Restores the caller's mode, which the whole thread shares.
  std::fesetround(mode);
  return r;
}

bool TryRoundToInt64(Extended x, int64_t& result) {
  if (!std::isfinite(x)) return false;
  Extended r = RoundHalfEven(x);
  // -2^63 is representable; 2^63 is the first value beyond the range.
  if (!(r >= -9223372036854775808.0L && r < 9223372036854775808.0L)) return false;
  result = static_cast<int64_t>(r);
  return true;
}

}  // namespace tb
