// The outcome of a comparison operator, shared by the expression evaluator and by the filters
// that test conditions on stored record bytes: both must give the same answer for the same sign.
#pragma once

#include <cstdint>

#include "engine/expr/exptoken.h"

namespace tb {

// -1, 0 or 1 as a is below, equal to or above b.
template <class T>
int SignOf(T a, T b) {
  return (a > b) - (a < b);
}

// Whether comparison operator `op` (OP_EQUAL … OP_LESS_EQUAL) holds for a comparison's sign.
inline bool ComparisonHolds(uint8_t op, int sign) {
  switch (op) {
    case OP_EQUAL: return sign == 0;
    case OP_NOT_EQUAL: return sign != 0;
    case OP_GREATER: return sign > 0;
    case OP_LESS: return sign < 0;
    case OP_GREATER_EQUAL: return sign >= 0;
    default: return sign <= 0;
  }
}

}  // namespace tb
