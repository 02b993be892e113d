// The numeric functions of the expression language: ABS, ROUND, TRUNCATE, MOD, the trigonometric
// and logarithmic functions, PI, POWER, RAND, SIGN, SQRT, CEILING and FLOOR.
//
// A NULL argument makes the result NULL (RAND's range excepted). Numbers are read with
// FloatValueOf and computed in extended precision; Float results are stored as doubles, a result
// beyond the double range raising EOverflow and an undefined one (NaN) EInvalidOp. ACOS, ASIN,
// COT, EXP, LOG and LOG10 turn every failure of their computation into NULL instead. Integer
// results never wrap: a value outside the result type's range raises EIntOverflow, as the
// operators do.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "engine/expr/expconvert.h"
#include "engine/expr/expoperators.h"
#include "engine/expr/expscalarimpl.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/random.h"
#include "platform/rtl/rtlerror.h"

namespace tb::scalar {

namespace {

constexpr Extended kPi = 3.141592653589793238462643383279502884L;
// The limits of a 64-bit integer as extended numbers (both exact).
constexpr Extended kInt64Low = -9223372036854775808.0L;
constexpr Extended kInt64End = 9223372036854775808.0L;

Extended NumberOf(const TExpToken& node) { return FloatValueOf(node.DataType, node.ValueData()); }

Currency ScaledOf(const TExpToken& node) { return BcdToCurrency(ReadValue<TBcd>(node)); }

void WriteBcd(TExpToken& node, Currency c, uint8_t scale) {
  TBcd bcd;
  CurrencyToBcd(scale, bcd, c);
  WriteValue<TBcd>(node, bcd);
}

// A Float result: NaN is an invalid operation, a value beyond the double range an overflow.
void WriteFloat(TExpToken& node, Extended x) {
  if (std::isnan(x)) throw EInvalidOp();
  const double d = double(x);
  if (std::isinf(d)) throw EOverflow();
  WriteValue<double>(node, d);
}

// The arguments evaluated in order; false, with the node NULL, when one of them is NULL.
bool EvaluateOperands(TExpToken& node, const TEvalContext& eval, size_t count) {
  bool anyNull = false;
  for (size_t i = 0; i < count; ++i) anyNull |= EvaluatedArgument(node, i, eval).IsNull != 0;
  if (anyNull) WriteNull(node);
  return !anyNull;
}

void Abs(TExpToken& node, const TEvalContext& eval) {
  if (!EvaluateOperands(node, eval, 1)) return;
  const TExpToken& x = ArgumentOf(node, 0);
  switch (x.DataType) {
    case FLD_SMALLINT: {
      const int16_t v = ReadValue<int16_t>(x);
      if (v == INT16_MIN) throw EIntOverflow();
      return WriteValue<int16_t>(node, v < 0 ? int16_t(-v) : v);
    }
    case FLD_INTEGER: {
      const int32_t v = ReadValue<int32_t>(x);
      if (v == INT32_MIN) throw EIntOverflow();
      return WriteValue<int32_t>(node, v < 0 ? -v : v);
    }
    case FLD_LARGEINT: {
      const int64_t v = ReadValue<int64_t>(x);
      if (v == INT64_MIN) throw EIntOverflow();
      return WriteValue<int64_t>(node, v < 0 ? -v : v);
    }
    case FLD_WORD:
      return WriteValue<uint16_t>(node, ReadValue<uint16_t>(x));
    case FLD_FLOAT:
      return WriteValue<double>(node, std::fabs(ReadValue<double>(x)));
    case FLD_BCD: {
      const Currency c = ScaledOf(x);
      return WriteBcd(node, c.Value < 0 ? -c : c, x.Scale);
    }
    default:
      return;
  }
}

// ROUND and TRUNCATE: integers unchanged, a Float to d decimals (at most 20), a BCD to d decimals
// (at most 4). d is argument 1's low 8 bits, 0 without it.
void RoundOrTruncate(TExpToken& node, const TEvalContext& eval, bool round) {
  const size_t count = node.GetArgument(1) != nullptr ? 2 : 1;
  if (!EvaluateOperands(node, eval, count)) return;
  const TExpToken& x = ArgumentOf(node, 0);
  uint8_t decimals = 0;
  if (count == 2) {
    const TExpToken& d = ArgumentOf(node, 1);
    decimals = uint8_t(IntegerValueOf(d.DataType, d.ValueData()));
  }
  switch (x.DataType) {
    case FLD_SMALLINT: case FLD_WORD:
      return WriteValue<uint16_t>(node, ReadValue<uint16_t>(x));
    case FLD_INTEGER:
      return WriteValue<int32_t>(node, ReadValue<int32_t>(x));
    case FLD_LARGEINT:
      return WriteValue<int64_t>(node, ReadValue<int64_t>(x));
    case FLD_FLOAT: {
      const Extended v = ReadValue<double>(x);
      return WriteFloat(node, round ? RoundFloat(decimals, v) : TruncateFloat(decimals, v));
    }
    case FLD_BCD: {
      const Currency c = ScaledOf(x);
      if (round) return WriteBcd(node, RoundCurrency(decimals, c), node.Scale);
      return WriteBcd(node, TruncateCurrency(decimals, c), x.Scale);
    }
    default:
      return;
  }
}

// CEILING (up) and FLOOR over the whole 64-bit range: integers exactly, a BCD exactly from its
// scaled value, anything else in extended precision.
int64_t WholeBound(const TExpToken& x, bool up) {
  switch (x.DataType) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: case FLD_LARGEINT:
      return LargeIntValueOf(x.DataType, x.ValueData());
    case FLD_BCD: {
      const int64_t scaled = ScaledOf(x).Value;
      const int64_t whole = scaled / Currency::Scale;
      const int64_t rest = scaled % Currency::Scale;
      return whole + (up && rest > 0 ? 1 : 0) - (!up && rest < 0 ? 1 : 0);
    }
    default: {
      const Extended v = NumberOf(x);
      if (std::isnan(v)) throw EInvalidOp();
      Extended whole = std::trunc(v);
      if (up && v > whole) whole += 1;
      if (!up && v < whole) whole -= 1;
      if (!(whole >= kInt64Low && whole < kInt64End)) throw EIntOverflow();
      return int64_t(whole);
    }
  }
}

// x to the power y. A whole y of at most 32 bits multiplies by repeated squaring; any other y
// goes through the logarithm, which a negative x does not have.
Extended Power(Extended x, Extended y) {
  if (y == 0) return 1;
  if (x == 0) {
    if (y > 0) return 0;
    throw EZeroDivide();
  }
  if (y == std::trunc(y) && std::fabs(y) <= 2147483647.0L) {
    uint64_t n = uint64_t(std::fabs(y));
    Extended result = 1;
    Extended factor = x;
    for (; n != 0; n >>= 1) {
      if (n & 1) result *= factor;
      if (n > 1) factor *= factor;
    }
    return y < 0 ? 1 / result : result;
  }
  if (x < 0) throw EInvalidOp();
  return std::exp(y * std::log(x));
}

// The program's generator, seeded from the clock before RAND first draws from it.
void SeedRandomOnce() {
  static std::once_flag seeded;
  std::call_once(seeded, Randomize);
}

// RAND: a double in [0, 1), or with a range n a whole number from 0 to n - 1 (0 for n <= 0).
void Rand(TExpToken& node, const TEvalContext& eval) {
  SeedRandomOnce();
  if (node.GetArgument(0) != nullptr) {
    const TExpToken& range = EvaluatedArgument(node, 0, eval);
    if (!range.IsNull)
      return WriteValue<double>(node,
                                double(Random(IntegerValueOf(range.DataType, range.ValueData()))));
  }
  WriteValue<double>(node, double(Random(INT32_MAX)) / double(INT32_MAX));
}

int32_t SignOf(const TExpToken& x) {
  switch (x.DataType) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: case FLD_LARGEINT: {
      const int64_t v = LargeIntValueOf(x.DataType, x.ValueData());
      return (v > 0) - (v < 0);
    }
    case FLD_BCD: {
      const int64_t v = ScaledOf(x).Value;
      return (v > 0) - (v < 0);
    }
    default: {
      const Extended v = NumberOf(x);
      return (v > 0) - (v < 0);
    }
  }
}

// The functions that give NULL where their computation fails: outside the domain (a NaN), at a
// pole (an infinity), beyond the double range, or an unreadable argument.
void GuardedFunction(TExpToken& node, const TEvalContext& eval) {
  if (!EvaluateOperands(node, eval, 1)) return;
  try {
    const Extended x = NumberOf(ArgumentOf(node, 0));
    Extended r = 0;
    switch (node.Operator) {
      case FN_ACOS: r = std::acos(x); break;
      case FN_ASIN: r = std::asin(x); break;
      case FN_COT: r = 1 / std::tan(x); break;
      case FN_EXP: r = std::exp(x); break;
      case FN_LOG: r = x > 0 ? std::log(x) : NAN; break;
      default: r = x > 0 ? std::log10(x) : NAN; break;
    }
    if (!std::isfinite(double(r))) return WriteNull(node);
    WriteValue<double>(node, double(r));
  } catch (const EMathError&) {
    WriteNull(node);
  } catch (const EConvertError&) {
    WriteNull(node);
  }
}

Extended UnguardedFunction(uint8_t code, Extended x) {
  switch (code) {
    case FN_ATAN: return std::atan(x);
    case FN_COS: return std::cos(x);
    case FN_SIN: return std::sin(x);
    case FN_TAN: return std::tan(x);
    case FN_DEGREES: return x * (180 / kPi);
    case FN_RADIANS: return x * (kPi / 180);
    default: return std::sqrt(x);  // NaN for a negative x: the invalid operation
  }
}

}  // namespace

bool EvaluateNumericFunction(TExpToken& node, const TEvalContext& eval) {
  switch (node.Operator) {
    case FN_ABS: Abs(node, eval); break;
    case FN_ROUND: RoundOrTruncate(node, eval, true); break;
    case FN_TRUNCATE: RoundOrTruncate(node, eval, false); break;
    case OP_MOD: {
      const TExpToken& a = EvaluatedArgument(node, 0, eval);
      const TExpToken& b = EvaluatedArgument(node, 1, eval);
      ApplyBinaryOperator(OP_MOD, a, b, eval.Locale, node);
      break;
    }
    case FN_ACOS: case FN_ASIN: case FN_COT: case FN_EXP: case FN_LOG: case FN_LOG10:
      GuardedFunction(node, eval);
      break;
    case FN_ATAN: case FN_COS: case FN_SIN: case FN_TAN: case FN_DEGREES: case FN_RADIANS:
    case FN_SQRT:
      if (EvaluateOperands(node, eval, 1))
        WriteFloat(node, UnguardedFunction(node.Operator, NumberOf(ArgumentOf(node, 0))));
      break;
    case FN_ATAN2:
      if (EvaluateOperands(node, eval, 2))
        WriteFloat(node, std::atan2(NumberOf(ArgumentOf(node, 0)), NumberOf(ArgumentOf(node, 1))));
      break;
    case FN_POWER:
      if (EvaluateOperands(node, eval, 2))
        WriteFloat(node, Power(NumberOf(ArgumentOf(node, 0)), NumberOf(ArgumentOf(node, 1))));
      break;
    case FN_CEILING: case FN_FLOOR:
      if (EvaluateOperands(node, eval, 1))
        WriteValue<int64_t>(node, WholeBound(ArgumentOf(node, 0), node.Operator == FN_CEILING));
      break;
    case FN_PI:
      WriteValue<double>(node, double(kPi));
      break;
    case FN_RAND: Rand(node, eval); break;
    case FN_SIGN:
      if (EvaluateOperands(node, eval, 1)) WriteInteger(node, SignOf(ArgumentOf(node, 0)));
      break;
    default:
      return false;
  }
  return true;
}

}  // namespace tb::scalar
