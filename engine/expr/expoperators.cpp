/*
 * Applies the unary and binary operators of an expression to operand nodes and writes the outcome
 * into a result node's buffer. The two Apply functions settle Boolean operators and NULLs first,
 * then hand over to one routine per operator, which picks its rule from the families of both
 * operands. Operands are widened to 64-bit, extended or scaled Currency values, and the Write
 * functions check the range on the way back. A pair without a rule leaves the result as it was.
 * DataType is not set here and IsNull is only raised, so both must be prepared beforehand.
 */
#include "engine/expr/expoperators.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "engine/expr/expcompare.h"
#include "engine/expr/expconvert.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/extended.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

// Kept in extended precision so that a float operand times 10,000 is not rounded to a double
// before it meets a scaled BCD value.
constexpr Extended kScale = Currency::Scale;

// Operand families: the pair of families selects each rule.
enum class TFamily : uint8_t {
  None, Int, Large, Float, Bcd, Date, Time, Timestamp, Text, Bool, Bytes
};

// The three types of 32 bits or fewer share one family because their values all fit an Integer
// result; LargeInt stays apart since its presence makes a whole result 64 bits wide.
TFamily FamilyOf(uint8_t dataType) {
  switch (dataType) {
    case FLD_SMALLINT: case FLD_WORD: case FLD_INTEGER: return TFamily::Int;
    case FLD_LARGEINT: return TFamily::Large;
    case FLD_FLOAT: return TFamily::Float;
    case FLD_BCD: return TFamily::Bcd;
    case FLD_DATE: return TFamily::Date;
    case FLD_TIME: return TFamily::Time;
    case FLD_TIMESTAMP: return TFamily::Timestamp;
    case FLD_STRING: case FLD_BLOB: return TFamily::Text;
    case FLD_BOOLEAN: return TFamily::Bool;
    case FLD_BYTES: case FLD_VARBYTES: return TFamily::Bytes;
    default: return TFamily::None;
  }
}

bool IsWhole(TFamily f) { return f == TFamily::Int || f == TFamily::Large; }
bool IsNumber(TFamily f) { return IsWhole(f) || f == TFamily::Float || f == TFamily::Bcd; }
// A Float with a whole number or another Float: the result is a double.
bool IsFloatPair(TFamily a, TFamily b) {
  // A BCD on either side fails this test, because such pairs are calculated through the scaled
  // value instead.
  return (a == TFamily::Float && (IsWhole(b) || b == TFamily::Float)) ||
         (IsWhole(a) && b == TFamily::Float);
}
// Both range tests depend on the numeric order of the operator codes, with the orderings forming
// the upper part of the comparisons.
bool IsComparison(uint8_t op) { return op >= OP_EQUAL && op <= OP_LESS_EQUAL; }
bool IsOrdering(uint8_t op) { return op >= OP_GREATER && op <= OP_LESS_EQUAL; }

// --- Reading operands ---------------------------------------------------------------------------

template <class T>
T Read(const TExpToken& node) {
  // A node without a buffer, or with one smaller than T, reads as zero. The bytes are copied
  // because the buffer need not be aligned for T.
  T v{};
  if (node.ValueData() && node.ValueCapacity >= sizeof v)
    std::memcpy(&v, node.ValueData(), sizeof v);
  return v;
}

int64_t WholeOf(const TExpToken& node) { return LargeIntValueOf(node.DataType, node.ValueData()); }
Extended FloatOf(const TExpToken& node) { return Read<double>(node); }
// Yields the value as a 64-bit count of ten-thousandths: 1.2345 has the Value 12345.
Currency ScaledOf(const TExpToken& node) { return BcdToCurrency(Read<TBcd>(node)); }
uint16_t WordOf(const TExpToken& node) { return Read<uint16_t>(node); }

// A whole or float operand as an extended number (never a BCD).
Extended NumberOf(const TExpToken& node) {
  return FamilyOf(node.DataType) == TFamily::Float ? FloatOf(node) : Extended(WholeOf(node));
}

// The text of a String or BLOB operand, zero-terminated: the bytes up to the first zero within
// ValueSize. The node's own buffer is used when the zero is there; a value that fills its buffer
// is copied into `holder`.
const char* TextOf(const TExpToken& node, std::string& holder) {
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  if (!p || node.ValueSize <= 0) return "";
  // ValueSize may be larger than the buffer, so the scan is limited by both.
  const size_t limit = std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity);
  const size_t length = strnlen(p, limit);
  // The zero may lie just past ValueSize: "abc" with size 3 in a 4-byte buffer ending in zero is
  // used in place, while in a 3-byte buffer it has to be copied. The returned pointer is valid
  // only as long as both the node's buffer and the holder are left alone.
  if (length < node.ValueCapacity && p[length] == '\0') return p;
  holder.assign(p, length);
  return holder.c_str();
}

// Uses the same limits as TextOf but needs no terminator, so Concatenate can copy straight from
// the operand's buffer without a holder.
size_t TextLength(const TExpToken& node) {
  const char* p = reinterpret_cast<const char*>(node.ValueData());
  if (!p || node.ValueSize <= 0) return 0;
  return strnlen(p, std::min<size_t>(size_t(node.ValueSize), node.ValueCapacity));
}

// --- Writing results ----------------------------------------------------------------------------

uint8_t* Room(TExpToken& result, size_t size) {
  // The pointer is fetched after the reservation, since before it there may be no buffer at all.
  if (!result.ValueData() || result.ValueCapacity < size) result.ReserveValue(int32_t(size));
  return result.ValueData();
}

template <class T>
void Write(TExpToken& result, T v) {
  std::memcpy(Room(result, sizeof v), &v, sizeof v);
}

// Takes 64 bits so that the exact result arrives here before the check: 2147483647 + 1 comes in as
// 2147483648 and raises instead of wrapping.
void WriteInt32(TExpToken& result, int64_t v) {
  if (v < INT32_MIN || v > INT32_MAX) throw EIntOverflow();
  Write<int32_t>(result, int32_t(v));
}

void WriteInt64(TExpToken& result, int64_t v) { Write<int64_t>(result, v); }

// The builtin reports overflow without performing an undefined signed operation; r is used only
// when the true result fits.
int64_t CheckedAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedSub(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}
int64_t CheckedMul(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_mul_overflow(a, b, &r)) throw EIntOverflow();
  return r;
}

// An extended result stored as a double: beyond the double range it is an overflow.
void WriteDouble(TExpToken& result, Extended x) {
  // NaN needs its own test, as it would pass the infinity test below and be stored.
  if (std::isnan(x)) throw EInvalidOp();
  const double d = double(x);
  // A finite extended value such as 1e400 becomes infinite only in the conversion, so the check is
  // made on the double.
  if (std::isinf(d)) throw EOverflow();
  Write<double>(result, d);
}

void WriteBcd(TExpToken& result, Currency c, uint8_t scale) {
  TBcd bcd;
  CurrencyToBcd(scale, bcd, c);
  Write<TBcd>(result, bcd);
}

// The scale of a BCD result: the larger scale of the BCD operands, so that neither operand's
// decimals are rounded away (a product is the same whichever side it is written on).
uint8_t BcdScale(const TExpToken& a, const TExpToken& b) {
  uint8_t scale = 0;
  if (a.DataType == FLD_BCD) scale = a.Scale;
  if (b.DataType == FLD_BCD) scale = std::max(scale, b.Scale);
  return scale;
}

// Clears the bytes as well as raising the flag, so code that reads the buffer without looking at
// IsNull finds zeros. With a ValueSize of 0 or less the buffer is not touched.
void WriteNull(TExpToken& result) {
  result.IsNull = 1;
  const size_t size = size_t(std::max(result.ValueSize, 0));
  if (size > 0) std::memset(Room(result, size), 0, size);
}

// Stores the full 16-bit true pattern; TBooleanResult turns it into 1 afterwards, but only when
// the result node is typed Boolean.
void WriteBool(TExpToken& result, bool flag) { Write<uint16_t>(result, flag ? 0xFFFF : 0); }

// Normalises a Boolean result to 0 or 1 however the routine ends.
struct TBooleanResult {
  TExpToken& Result;
  // Runs after the returned write has finished, and also when an exception passes or no rule wrote
  // anything. In the last case the word already in the buffer is normalised.
  ~TBooleanResult() {
    if (Result.DataType != FLD_BOOLEAN || !Result.ValueData() || Result.ValueCapacity < 2) return;
    uint16_t v;
    std::memcpy(&v, Result.ValueData(), 2);
    v = NormalizeBool(v);
    std::memcpy(Result.ValueData(), &v, 2);
  }
};

// --- Comparisons --------------------------------------------------------------------------------

// Two numbers by value: integers exactly, a BCD's scaled value against the other side times
// 10,000 (exactly for integers), floats in extended precision.
int CompareNumbers(const TExpToken& l, TFamily fl, const TExpToken& r, TFamily fr) {
  // Whole numbers are compared as 64-bit integers because large neighbours could become equal as
  // floats.
  if (IsWhole(fl) && IsWhole(fr)) return SignOf(WholeOf(l), WholeOf(r));
  if (fl == TFamily::Bcd && fr == TFamily::Bcd) return SignOf(ScaledOf(l).Value, ScaledOf(r).Value);
  if (fl == TFamily::Bcd || fr == TFamily::Bcd) {
    const bool bcdLeft = fl == TFamily::Bcd;
    const TExpToken& bcd = bcdLeft ? l : r;
    const TExpToken& other = bcdLeft ? r : l;
    const int64_t scaled = ScaledOf(bcd).Value;
    int sign;
    // The whole number is brought to the BCD's scale: 1.2345 against 1 compares 12345 with 10000
    // and gives 1.
    if (IsWhole(FamilyOf(other.DataType))) {
      const int64_t whole = WholeOf(other);
      int64_t otherScaled;
      // Beyond the 64-bit range the other side's magnitude exceeds every scaled value.
      if (__builtin_mul_overflow(whole, Currency::Scale, &otherScaled))
        sign = whole > 0 ? -1 : 1;
      else
        sign = SignOf(scaled, otherScaled);
    } else
      sign = SignOf<Extended>(Extended(scaled), FloatOf(other) * kScale);
    // The sign was worked out with the BCD first, so it is turned round when the BCD is the right
    // operand.
    return bcdLeft ? sign : -sign;
  }
  return SignOf(NumberOf(l), NumberOf(r));
}

// Bytes over the left operand's ValueSize; the right operand's bytes beyond its own ValueSize
// count as zeros.
int CompareByteValues(const TExpToken& l, const TExpToken& r) {
  // The left operand sets the length, so the order of operands matters: 01 02 against 01 02 03
  // gives 0, while 01 02 03 against 01 02 meets a zero in the third place and gives 1.
  const size_t count =
      l.ValueData() ? std::min<size_t>(std::max(l.ValueSize, 0), l.ValueCapacity) : 0;
  const size_t rightCount =
      r.ValueData() ? std::min<size_t>(std::max(r.ValueSize, 0), r.ValueCapacity) : 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t a = l.ValueData()[i];
    const uint8_t b = i < rightCount ? r.ValueData()[i] : 0;
    if (a != b) return a < b ? -1 : 1;
  }
  return 0;
}

// Turns a day number into the milliseconds a Timestamp counts. The product leaves 32 bits after 24
// days, hence the extended type.
Extended DayMSecs(int32_t day) { return Extended(day) * MSecsPerDay; }

// The sign of comparing two non-NULL operands, or nothing for a pair without a rule.
std::optional<int> CompareValues(uint8_t op, const TExpToken& l, const TExpToken& r,
                                 uint32_t locale) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  const bool equality = op == OP_EQUAL || op == OP_NOT_EQUAL;
  // An untyped right operand (a NULL literal) of a text ordering holds no text.
  if (fl == TFamily::Text && (fr == TFamily::Text || (fr == TFamily::None && !equality))) {
    // The holders must outlive the comparison, as either pointer may lead into them.
    std::string leftHolder, rightHolder;
    return IntegerSign(LocaleCompareStr(locale, TextOf(l, leftHolder), TextOf(r, rightHolder),
                                        false, 0));
  }
  if (IsNumber(fl) && IsNumber(fr)) return CompareNumbers(l, fl, r, fr);
  if (fl == TFamily::Date && fr == TFamily::Date) return SignOf(Read<int32_t>(l), Read<int32_t>(r));
  // A Date counts as midnight of its day, so it is less than a Timestamp at noon on the same day.
  if (fl == TFamily::Date && fr == TFamily::Timestamp)
    return SignOf<Extended>(DayMSecs(Read<int32_t>(l)), Read<double>(r));
  if (fl == TFamily::Timestamp && fr == TFamily::Date)
    return SignOf<Extended>(Read<double>(l), DayMSecs(Read<int32_t>(r)));
  if (fl == TFamily::Timestamp && fr == TFamily::Timestamp)
    return SignOf(Read<double>(l), Read<double>(r));
  if (fl == TFamily::Time && fr == TFamily::Time) return SignOf(Read<int32_t>(l), Read<int32_t>(r));
  if (equality && ((fl == TFamily::Bool && (fr == TFamily::Bool || IsWhole(fr))) ||
                   (IsWhole(fl) && fr == TFamily::Bool))) {
    // Only truth is compared, so a true Boolean equals 5 as well as 1. The result 1 means just
    // "different", which is why orderings are kept out of this branch.
    const bool a = fl == TFamily::Bool ? WordOf(l) != 0 : WholeOf(l) != 0;
    const bool b = fr == TFamily::Bool ? WordOf(r) != 0 : WholeOf(r) != 0;
    return a == b ? 0 : 1;
  }
  if (fl == TFamily::Bytes && fr == TFamily::Bytes) return CompareByteValues(l, r);
  return std::nullopt;
}

void ApplyComparison(uint8_t op, const TExpToken& l, const TExpToken& r, uint32_t locale,
                     TExpToken& result) {
  // A text ordering skips the NULL rules below and compares whatever text the buffers hold.
  const bool textOrdering = IsOrdering(op) && FamilyOf(l.DataType) == TFamily::Text;
  if (!textOrdering && (l.IsNull || r.IsNull)) {
    const bool both = l.IsNull && r.IsNull;
    // NULL counts as equal to NULL and as unordered against a value. The default covers the
    // orderings that include equality: NULL <= NULL is true, NULL <= 5 is false.
    switch (op) {
      case OP_EQUAL: WriteBool(result, both); break;
      case OP_NOT_EQUAL: WriteBool(result, !both); break;
      case OP_GREATER: case OP_LESS: WriteBool(result, false); break;
      default: WriteBool(result, both); break;
    }
    return;
  }
  if (const std::optional<int> sign = CompareValues(op, l, r, locale))
    WriteBool(result, ComparisonHolds(op, *sign));
}

// --- Arithmetic ---------------------------------------------------------------------------------

void Concatenate(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const size_t leftLength = TextLength(l);
  const size_t rightLength = TextLength(r);
  // Room for both texts and a terminator, but at least the declared ValueSize. Joining "ab" and
  // "cd" into a size of 10 writes 4 characters and 6 zeros, so no old bytes remain behind the
  // text.
  const size_t size = std::max<size_t>(leftLength + rightLength + 1, std::max(result.ValueSize, 0));
  uint8_t* out = Room(result, size);
  if (leftLength) std::memcpy(out, l.ValueData(), leftLength);
  if (rightLength) std::memcpy(out + leftLength, r.ValueData(), rightLength);
  std::memset(out + leftLength + rightLength, 0, size - leftLength - rightLength);
}

// "+": numbers, and dates, times and timestamps moved by an integer.
void Add(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  // Both values fit 32 bits, so the 64-bit sum is exact and only the final store needs a check.
  if (fl == TFamily::Int && fr == TFamily::Int) return WriteInt32(result, WholeOf(l) + WholeOf(r));
  if (IsWhole(fl) && IsWhole(fr)) return WriteInt64(result, CheckedAdd(WholeOf(l), WholeOf(r)));
  if (IsFloatPair(fl, fr))
    return WriteDouble(result, NumberOf(l) + NumberOf(r));
  if (fl == TFamily::Bcd && fr == TFamily::Bcd)
    return WriteBcd(result, ScaledOf(l) + ScaledOf(r), BcdScale(l, r));
  if ((fl == TFamily::Bcd && IsWhole(fr)) || (IsWhole(fl) && fr == TFamily::Bcd)) {
    const TExpToken& bcd = fl == TFamily::Bcd ? l : r;
    const TExpToken& other = fl == TFamily::Bcd ? r : l;
    return WriteBcd(result, ScaledOf(bcd) + Currency::FromInt(WholeOf(other)), bcd.Scale);
  }
  if ((fl == TFamily::Float && fr == TFamily::Bcd) ||
      (fl == TFamily::Bcd && fr == TFamily::Float)) {
    const TExpToken& bcd = fl == TFamily::Bcd ? l : r;
    const TExpToken& other = fl == TFamily::Bcd ? r : l;
    // The sum is formed in ten-thousandths so that the BCD enters as an exact integer: 1.2345 +
    // 0.5 is (12345 + 5000) / 10000 = 1.7345.
    return WriteDouble(result, (Extended(ScaledOf(bcd).Value) + FloatOf(other) * kScale) / kScale);
  }
  // What remains can only be a moment and a count, in either order; if neither side is whole,
  // nothing is written.
  const bool movedLeft = IsWhole(fr);
  const TExpToken& moment = movedLeft ? l : r;
  const TExpToken& count = movedLeft ? r : l;
  if (!IsWhole(FamilyOf(count.DataType))) return;
  // The count is in the moment's own unit: adding 1 moves a Date by a day but a Timestamp by a
  // millisecond.
  switch (FamilyOf(moment.DataType)) {
    case TFamily::Date: case TFamily::Time:
      return WriteInt32(result, CheckedAdd(Read<int32_t>(moment), WholeOf(count)));
    case TFamily::Timestamp:
      return WriteDouble(result, Extended(Read<double>(moment)) + Extended(WholeOf(count)));
    default:
      return;
  }
}

void Subtract(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  switch (fl) {
    case TFamily::Date: case TFamily::Time:
      // Two values of the same type give their distance and a whole number moves the left one
      // back; both results are 32 bits wide. Unlike Add, the order is fixed, so an integer minus a
      // Date has no rule.
      if (fr == fl || IsWhole(fr)) {
        const int64_t right = fr == fl ? Read<int32_t>(r) : WholeOf(r);
        WriteInt32(result, CheckedSub(Read<int32_t>(l), right));
      }
      return;
    case TFamily::Timestamp: {
      // Every right operand is brought to milliseconds first. A Date has to be multiplied up,
      // while a Time or whole number is taken as it stands.
      Extended right;
      switch (fr) {
        case TFamily::Timestamp: right = Read<double>(r); break;
        case TFamily::Date: right = DayMSecs(Read<int32_t>(r)); break;
        case TFamily::Time: right = Read<int32_t>(r); break;
        case TFamily::Int: case TFamily::Large: right = Extended(WholeOf(r)); break;
        default: return;
      }
      return WriteDouble(result, Extended(Read<double>(l)) - right);
    }
    default:
      break;
  }
  if (fl == TFamily::Int && fr == TFamily::Int) return WriteInt32(result, WholeOf(l) - WholeOf(r));
  if (IsWhole(fl) && IsWhole(fr)) return WriteInt64(result, CheckedSub(WholeOf(l), WholeOf(r)));
  if (IsFloatPair(fl, fr))
    return WriteDouble(result, NumberOf(l) - NumberOf(r));
  if (fl == TFamily::Bcd && fr == TFamily::Bcd)
    return WriteBcd(result, ScaledOf(l) - ScaledOf(r), BcdScale(l, r));
  if (fl == TFamily::Bcd && IsWhole(fr))
    return WriteBcd(result, ScaledOf(l) - Currency::FromInt(WholeOf(r)), l.Scale);
  if (IsWhole(fl) && fr == TFamily::Bcd)
    return WriteBcd(result, Currency::FromInt(WholeOf(l)) - ScaledOf(r), r.Scale);
  if (fl == TFamily::Float && fr == TFamily::Bcd)
    return WriteDouble(result, (FloatOf(l) * kScale - Extended(ScaledOf(r).Value)) / kScale);
  if (fl == TFamily::Bcd && fr == TFamily::Float)
    return WriteDouble(result, (Extended(ScaledOf(l).Value) - FloatOf(r) * kScale) / kScale);
}

void Multiply(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  // A product of two 32-bit values always fits 64 bits, so here it is WriteInt32 that catches the
  // overflow.
  if (fl == TFamily::Int && fr == TFamily::Int)
    return WriteInt32(result, CheckedMul(WholeOf(l), WholeOf(r)));
  if (IsWhole(fl) && IsWhole(fr)) return WriteInt64(result, CheckedMul(WholeOf(l), WholeOf(r)));
  if (IsFloatPair(fl, fr))
    return WriteDouble(result, NumberOf(l) * NumberOf(r));
  if (fl == TFamily::Bcd && fr == TFamily::Bcd)
    return WriteBcd(result, ScaledOf(l) * ScaledOf(r), BcdScale(l, r));
  if (fl != TFamily::Bcd && fr != TFamily::Bcd) return;
  const TExpToken& bcd = fl == TFamily::Bcd ? l : r;
  const TExpToken& other = fl == TFamily::Bcd ? r : l;
  const TFamily fo = FamilyOf(other.DataType);
  // The whole factor stays unscaled, since scaling both would leave 10,000 in the product twice:
  // 1.2345 * 3 is 12345 * 3 = 37035, or 3.7035.
  if (IsWhole(fo)) return WriteBcd(result, ScaledOf(bcd) * WholeOf(other), bcd.Scale);
  if (fo == TFamily::Float)
    return WriteDouble(result, Extended(ScaledOf(bcd).Value) * FloatOf(other) / kScale);
}

bool IsZeroDivisor(const TExpToken& r) {
  switch (FamilyOf(r.DataType)) {
    case TFamily::Int: case TFamily::Large: return WholeOf(r) == 0;
    case TFamily::Float: return Read<double>(r) == 0.0;
    case TFamily::Bcd: return ScaledOf(r).Value == 0;
    default: return false;
  }
}

void Divide(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  if (!IsNumber(fl) || !IsNumber(fr)) return;
  // Tested before any rule divides, so a zero divisor gives NULL for every numeric pair instead of
  // an exception.
  if (IsZeroDivisor(r)) {
    result.IsNull = 1;  // the buffer keeps what it held
    return;
  }
  // Two whole numbers also divide as floats: 7 / 2 is 3.5, not 3.
  if (fl != TFamily::Bcd && fr != TFamily::Bcd)
    return WriteDouble(result, NumberOf(l) / NumberOf(r));
  if (fl == TFamily::Bcd && fr == TFamily::Bcd)
    return WriteBcd(result, ScaledOf(l) / ScaledOf(r), BcdScale(l, r));
  if (fl == TFamily::Bcd && IsWhole(fr))
    return WriteBcd(result, ScaledOf(l) / WholeOf(r), l.Scale);
  if (fl == TFamily::Bcd)  // by a Float
    return WriteDouble(result, Extended(ScaledOf(l).Value) / FloatOf(r) / kScale);
  const Extended scaled = Extended(ScaledOf(r).Value);
  // The factor 1e8 is 10,000 twice: once to cancel the divisor's scale and once to scale the
  // quotient. For 3 / 1.5, 3 / 15000 * 1e8 is 20000, which stands for 2.
  if (IsWhole(fl))
    return WriteBcd(result, Currency::FromScaled(Extended(WholeOf(l)) / scaled * 1e8L), r.Scale);
  WriteDouble(result, FloatOf(l) / scaled * kScale);
}

void Modulo(const TExpToken& l, const TExpToken& r, TExpToken& result) {
  const TFamily fl = FamilyOf(l.DataType);
  const TFamily fr = FamilyOf(r.DataType);
  if (!IsWhole(fl) || !IsWhole(fr)) return;
  const int64_t a = WholeOf(l);
  const int64_t b = WholeOf(r);
  if (b == 0) {
    result.IsNull = 1;  // the buffer keeps what it held
    return;
  }
  // The division is skipped for -1 because the smallest 64-bit value divided by it overflows.
  // Otherwise the remainder follows the dividend's sign, so -7 MOD 3 is -1.
  const int64_t remainder = b == -1 ? 0 : a % b;  // the most negative value MOD -1 is 0
  if (fl == TFamily::Int && fr == TFamily::Int) return WriteInt32(result, remainder);
  WriteInt64(result, remainder);
}

}  // namespace

void ApplyUnaryOperator(uint8_t op, const TExpToken& operand, TExpToken& result) {
  if (op == OP_NOT) {
    TBooleanResult normalise{result};
    // NOT goes by the stored word alone and does not look at the operand's IsNull.
    WriteBool(result, WordOf(operand) == 0);
    return;
  }
  if (op != OP_NEGATE && op != OP_POSITIVE) return;
  if (operand.IsNull) return WriteNull(result);

  const uint8_t type = operand.DataType;
  if (type == FLD_BCD) {
    const Currency c = ScaledOf(operand);
    return WriteBcd(result, op == OP_NEGATE ? -c : c, operand.Scale);
  }
  if (op == OP_POSITIVE) {
    // Unary plus copies the raw bytes for the types that remain, up to what the operand's buffer
    // really holds.
    const size_t size = std::min<size_t>(std::max(operand.ValueSize, 0), operand.ValueCapacity);
    if (size > 0) std::memcpy(Room(result, size), operand.ValueData(), size);
    return;
  }
  switch (type) {
    case FLD_DATE: case FLD_INTEGER: case FLD_TIME:
      // Widened before the sign changes, so that negating -2147483648 reaches the range check as
      // 2147483648 and raises.
      return WriteInt32(result, -int64_t(Read<int32_t>(operand)));
    case FLD_SMALLINT: {
      // Only the upper bound can fail: -32768 becomes 32768, whereas the lowest possible result is
      // -32767.
      const int32_t v = -int32_t(Read<int16_t>(operand));
      if (v > INT16_MAX) throw EIntOverflow();
      return Write<int16_t>(result, int16_t(v));
    }
    case FLD_WORD:
      // A Word holds no negative number: only 0 negates.
      if (Read<uint16_t>(operand) != 0) throw EIntOverflow();
      return Write<uint16_t>(result, 0);
    case FLD_FLOAT: case FLD_TIMESTAMP:
      return Write<double>(result, -Read<double>(operand));
    case FLD_LARGEINT:
      // Subtracting from zero lets CheckedSub catch the smallest LargeInt, which has no positive
      // counterpart.
      return WriteInt64(result, CheckedSub(0, Read<int64_t>(operand)));
    default:
      return;
  }
}

void ApplyBinaryOperator(uint8_t op, const TExpToken& left, const TExpToken& right,
                         uint32_t locale, TExpToken& result) {
  if (IsComparison(op) || op == OP_AND || op == OP_OR) {
    TBooleanResult normalise{result};
    if (op == OP_AND) return WriteBool(result, WordOf(left) != 0 && WordOf(right) != 0);
    if (op == OP_OR) return WriteBool(result, WordOf(left) != 0 || WordOf(right) != 0);
    return ApplyComparison(op, left, right, locale, result);
  }
  // Relies on the codes from OP_ADD to OP_DIVIDE being consecutive. It also means that the default
  // of the switch below can only be OP_MOD.
  if (op < OP_ADD || (op > OP_DIVIDE && op != OP_MOD)) return;
  // Comes before the NULL test on purpose of order: a NULL text operand adds whatever text its
  // buffer holds instead of making the whole result NULL.
  if (op == OP_ADD && FamilyOf(left.DataType) == TFamily::Text &&
      FamilyOf(right.DataType) == TFamily::Text)
    return Concatenate(left, right, result);
  if (left.IsNull || right.IsNull) return WriteNull(result);
  switch (op) {
    case OP_ADD: return Add(left, right, result);
    case OP_SUBTRACT: return Subtract(left, right, result);
    case OP_MULTIPLY: return Multiply(left, right, result);
    case OP_DIVIDE: return Divide(left, right, result);
    default: return Modulo(left, right, result);
  }
}

// The node plays two parts: it supplies PartialLength and CaseInsensitive, and it receives the
// Boolean result.
void ComparePartialString(uint8_t op, TExpToken& node, uint32_t locale, const TExpToken& left,
                          const TExpToken& right) {
  if (op != OP_EQUAL && op != OP_NOT_EQUAL) return;
  TBooleanResult normalise{node};
  if (left.IsNull || right.IsNull) {
    const bool both = left.IsNull && right.IsNull;
    return WriteBool(node, op == OP_EQUAL ? both : !both);
  }
  std::string leftHolder, rightHolder;
  const char* l = TextOf(left, leftHolder);
  const char* r = TextOf(right, rightHolder);
  // A negative length becomes 0, the value CompareValues passes when no prefix is meant. In a
  // bytewise comparison with "ab", a length of 5 is cut to 3, so "abc" still differs at the
  // terminator; a length of 2 makes them equal.
  size_t length = size_t(std::max(node.PartialLength, 0));
  // Bytewise, the comparison ends at the prefix's own terminator: bytes after two equal
  // terminators are not text.
  if (locale == 0 && length > 0) length = std::min(length, std::strlen(r) + 1);
  const bool equal = LocaleCompareStr(locale, l, r, node.CaseInsensitive == 1, length) == 0;
  WriteBool(node, op == OP_EQUAL ? equal : !equal);
}

}  // namespace tb
