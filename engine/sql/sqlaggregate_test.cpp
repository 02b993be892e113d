// Aggregate arithmetic on value bytes: widening, exact BCD sums, MIN/MAX by type and locale,
// integer averages, the sample deviation and sums that must not wrap.
#include "engine/sql/sqlaggregate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// Zeroed and larger than the widest value used, the 34-byte BCD, so Fold can copy 34 bytes out of
// a value of any type without reading past the end or picking up unset bytes.
struct TValue {
  uint8_t Bytes[64] = {};
};

// The parameter's type decides how many bytes these helpers write at the front of the buffer; the
// rest stay zero.
TValue Int16(int16_t v) { TValue t; StoreUnaligned(t.Bytes, v); return t; }
TValue Word(uint16_t v) { TValue t; StoreUnaligned(t.Bytes, v); return t; }
TValue Int32(int32_t v) { TValue t; StoreUnaligned(t.Bytes, v); return t; }
TValue Int64(int64_t v) { TValue t; StoreUnaligned(t.Bytes, v); return t; }
TValue Float(double v) { TValue t; StoreUnaligned(t.Bytes, v); return t; }
// Copying at most 63 characters leaves the last byte zero, so the text is always terminated.
TValue Text(const char* s) { TValue t; std::strncpy(reinterpret_cast<char*>(t.Bytes), s, 63); return t; }
// `raw` counts ten-thousandths: Bcd(1000, 2) is 0.10 at two decimals.
TValue Bcd(int64_t raw, uint8_t scale) {
  TValue t;
  TBcd bcd;
  CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
  std::memcpy(t.Bytes, &bcd, sizeof bcd);
  return t;
}
// Returns ten-thousandths again, so the tests compare BCD results as exact integers.
int64_t RawOfBcd(const TValue& t) {
  TBcd bcd;
  std::memcpy(&bcd, t.Bytes, sizeof bcd);
  return BcdToCurrency(bcd).Value;
}

// Folds the values of one group as the grouping does: the first contribution is stored, every
// later one combined.
TValue Fold(TAggregateKind kind, uint8_t sourceType, uint8_t resultType,
            const std::vector<TValue>& values, uint8_t scale = 0, uint32_t locale = 0) {
  // The zeroed bytes are not a starting value: `storedNull` makes the first contribution replace
  // them. An empty list returns them unchanged.
  TValue stored;
  bool storedNull = true;
  for (const TValue& v : values) {
    TValue contribution, sum;
    // The size 34 is passed for every type, which covers a whole BCD and merely carries zeros
    // along for shorter values. `sum` receives the plain value for STDDEV and is dropped here, so
    // the deviation test keeps its own sums.
    PrepareAggregateValue(kind, sourceType, 34, v.Bytes, contribution.Bytes, sum.Bytes);
    CombineAggregate(kind, resultType, 0, storedNull, stored.Bytes, contribution.Bytes, 34,
                     scale, locale);
    storedNull = false;
  }
  return stored;
}

TEST(AggregateArithmetic, SumsWidenSmallAndPlainIntegers) {
  // The running sum reaches 65534 after two values, beyond an int16, before -2 brings it to 65532.
  EXPECT_EQ(LoadUnaligned<int32_t>(Fold(TAggregateKind::Sum, FLD_SMALLINT, FLD_INTEGER,
                                        {Int16(32767), Int16(32767), Int16(-2)}).Bytes),
            65532);
  // 65536 is one more than a WORD can hold.
  EXPECT_EQ(LoadUnaligned<int32_t>(
                Fold(TAggregateKind::Sum, FLD_WORD, FLD_INTEGER, {Word(65535), Word(1)}).Bytes),
            65536);
  // The sum, 4294967294, fits only in the LARGEINT result.
  EXPECT_EQ(LoadUnaligned<int64_t>(Fold(TAggregateKind::Sum, FLD_INTEGER, FLD_LARGEINT,
                                        {Int32(INT32_MAX), Int32(INT32_MAX)}).Bytes),
            int64_t(INT32_MAX) * 2);
  EXPECT_EQ(AggregateValueSize(TAggregateKind::Sum, FLD_INTEGER), 8);
  EXPECT_EQ(AggregateValueSize(TAggregateKind::Avg, FLD_SMALLINT), 4);
  EXPECT_EQ(AggregateValueSize(TAggregateKind::StdDev, FLD_BCD), 8);
  // MAX does no arithmetic, so it keeps the full BCD size, unlike STDDEV just above, which turns a
  // BCD into an 8-byte double.
  EXPECT_EQ(AggregateValueSize(TAggregateKind::Max, FLD_BCD), 34);
}

TEST(AggregateArithmetic, BcdSumsAreExactAtTheColumnScale) {
  // 0.1 + 0.2 + 0.3 kept exact where a float sum would not be.
  const TValue sum = Fold(TAggregateKind::Sum, FLD_BCD, FLD_BCD,
                          {Bcd(1000, 2), Bcd(2000, 2), Bcd(3000, 2)}, 2);
  EXPECT_EQ(RawOfBcd(sum), 6000);
  std::vector<TValue> cents(1000, Bcd(100, 2));  // 1,000 x 0.01
  // The total passes through BCD and Currency at every one of the additions, so any loss per step
  // would pile up. The expected 100000 is 10.00.
  EXPECT_EQ(RawOfBcd(Fold(TAggregateKind::Sum, FLD_BCD, FLD_BCD, cents, 2)), 100000);
}

// The all-negative MAX also shows that the NULL flag is honoured: if the zeroed stored bytes took
// part, the answer would be 0 and not -3.
TEST(AggregateArithmetic, MinAndMaxByType) {
  // Integers and floats: MAX of negatives keeps the largest negative.
  EXPECT_EQ(LoadUnaligned<int32_t>(Fold(TAggregateKind::Max, FLD_INTEGER, FLD_INTEGER,
                                        {Int32(-7), Int32(-3), Int32(-9)}).Bytes),
            -3);
  EXPECT_EQ(LoadUnaligned<int16_t>(Fold(TAggregateKind::Min, FLD_SMALLINT, FLD_SMALLINT,
                                        {Int16(5), Int16(-4), Int16(2)}).Bytes),
            -4);
  // WORD is unsigned: 65535 is the largest.
  EXPECT_EQ(LoadUnaligned<uint16_t>(Fold(TAggregateKind::Max, FLD_WORD, FLD_WORD,
                                         {Word(1), Word(65535), Word(300)}).Bytes),
            65535);
  EXPECT_EQ(LoadUnaligned<double>(Fold(TAggregateKind::Min, FLD_FLOAT, FLD_FLOAT,
                                       {Float(2.5), Float(-0.5), Float(1)}).Bytes),
            -0.5);
  // The values are 1.23, -9.99 and 1.24, so 1.24 must win.
  EXPECT_EQ(RawOfBcd(Fold(TAggregateKind::Max, FLD_BCD, FLD_BCD,
                          {Bcd(12300, 2), Bcd(-99900, 2), Bcd(12400, 2)}, 2)),
            12400);
  // Strings, case-sensitive under locale 0 (byte order): "B" < "a".
  EXPECT_STREQ(reinterpret_cast<const char*>(
                   Fold(TAggregateKind::Min, FLD_STRING, FLD_STRING,
                        {Text("b"), Text("a"), Text("B")}).Bytes),
               "B");
  // "abd" beats "abc" at the third character, and "ab", a prefix of both, sorts below them.
  EXPECT_STREQ(reinterpret_cast<const char*>(
                   Fold(TAggregateKind::Max, FLD_STRING, FLD_STRING,
                        {Text("abc"), Text("abd"), Text("ab")}).Bytes),
               "abd");
}

TEST(AggregateArithmetic, MinOfAShorterStringLeavesNoTailOfTheLongerOne) {
  TValue stored = Text("zzzzzz");
  const TValue shorter = Text("a");
  // `storedIsNull` is false, so the copy happens only because "a" compares below "zzzzzz". The
  // capacity is 8 bytes.
  CombineAggregate(TAggregateKind::Min, FLD_STRING, 0, false, stored.Bytes, shorter.Bytes, 8, 0,
                   0);
  // Compares all 8 bytes, because a C string comparison would stop at the first zero and miss a
  // leftover "z".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stored.Bytes), 8),
            std::string("a\0\0\0\0\0\0\0", 8));
}

// Each value passed in is the group's finished sum, and FinishAverage overwrites it with the
// average.
TEST(AggregateArithmetic, AveragesByType) {
  TValue i = Int32(3);
  FinishAverage(FLD_INTEGER, i.Bytes, 2, 0);
  EXPECT_EQ(LoadUnaligned<int32_t>(i.Bytes), 1);  // 1 and 2 average to 1
  // -3 / 2 is -1.5. Truncation gives -1, where rounding down would give -2.
  TValue n = Int32(-3);
  FinishAverage(FLD_INTEGER, n.Bytes, 2, 0);
  EXPECT_EQ(LoadUnaligned<int32_t>(n.Bytes), -1);  // toward zero
  TValue l = Int64(7);
  FinishAverage(FLD_LARGEINT, l.Bytes, 2, 0);
  EXPECT_EQ(LoadUnaligned<int64_t>(l.Bytes), 3);
  TValue f = Float(3.0);
  FinishAverage(FLD_FLOAT, f.Bytes, 2, 0);
  EXPECT_EQ(LoadUnaligned<double>(f.Bytes), 1.5);
  TValue b = Bcd(10000, 2);  // 1.00 / 3 = 0.3333 at four places, written at 2 places
  FinishAverage(FLD_BCD, b.Bytes, 3, 2);
  EXPECT_EQ(RawOfBcd(b), 3300);
  // A count of 0 must replace the stored 9 with 0, not leave it or divide by it.
  TValue z = Int32(9);
  FinishAverage(FLD_INTEGER, z.Bytes, 0, 0);
  EXPECT_EQ(LoadUnaligned<int32_t>(z.Bytes), 0);
}

TEST(AggregateArithmetic, SampleStandardDeviation) {
  double q = 0, s = 0;
  int32_t n = 0;
  // Adds up to q = 232 and s = 40 over n = 8, which leaves 32 / 7 under the root.
  for (int v : {2, 4, 4, 4, 5, 5, 7, 9}) {
    TValue square, value;
    const TValue source = Int32(v);
    // Square and plain value go to separate buffers, since FinishStdDev needs the sum of each.
    PrepareAggregateValue(TAggregateKind::StdDev, FLD_INTEGER, 4, source.Bytes, square.Bytes,
                          value.Bytes);
    q += LoadUnaligned<double>(square.Bytes);
    s += LoadUnaligned<double>(value.Bytes);
    ++n;
  }
  EXPECT_NEAR(FinishStdDev(q, s, n), 2.138, 0.0005);
  // A single value of 4: q - s x s / n and n - 1 are both 0, so the early return is what avoids 0
  // / 0.
  EXPECT_EQ(FinishStdDev(16, 4, 1), 0);
  // Three equal values whose squares do not sum exactly: 0, not NaN.
  EXPECT_EQ(FinishStdDev(0.1 * 0.1 * 3, 0.1 * 3, 3), 0);
}

TEST(AggregateArithmetic, CountsAndRunningTotals) {
  // The source is text but the result type is INTEGER, because each value contributes the number 1
  // whatever it holds.
  EXPECT_EQ(LoadUnaligned<int32_t>(Fold(TAggregateKind::Count, FLD_STRING, FLD_INTEGER,
                                        {Text("x"), Text("y"), Text("z")}).Bytes),
            3);
  // The raw amounts are 0.0150 and 0.0250. At two decimals both become 0.02, ties going to the
  // even digit, so the total is 0.04, raw 400.
  TValue total = Bcd(150, 2);
  const TValue add = Bcd(250, 2);
  AddAggregateTotal(FLD_BCD, total.Bytes, add.Bytes, 2);
  EXPECT_EQ(RawOfBcd(total), 400);
  TValue big = Int32(INT32_MAX);
  const TValue one = Int32(1);
  // A running total is already in its result type, so nothing widens it: one more than INT32_MAX
  // must raise, not wrap to a negative number.
  EXPECT_THROW(AddAggregateTotal(FLD_INTEGER, big.Bytes, one.Bytes, 0), EIntOverflow);
}

}  // namespace
}  // namespace tb
