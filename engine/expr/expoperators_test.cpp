/*
 * Exercises the operator routines on hand-built expression nodes and compares the bytes they leave
 * in the result node. Small builders turn a C++ value into a TOperand, Make turns that into an
 * operand node, and ResultNode supplies a typed result node whose buffer is filled with 0x55, so a
 * byte that was not written can be told from one that was. Most tests are tables of such operands
 * run in a loop, with SCOPED_TRACE naming the failing row. Nodes are built anew for each row, so
 * rows share no state. Since the routines never clear IsNull, the tests that expect 0 also depend
 * on a new node starting with it at 0.
 */
#include "engine/expr/expoperators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/os/ostext.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// An operand or an expected result: type, scale, value bytes, NULL flag.
struct TOperand {
  uint8_t Type = 0;
  uint8_t Scale = 0;
  // The value exactly as it lies in the node's buffer. Its length becomes the node's ValueSize, so
  // a text counts its zero byte here.
  std::vector<uint8_t> Bytes;
  bool Null = false;
};

// Copies the memory image of `v`, so the parameter's C++ type fixes the width of the stored value:
// the callers below pass int16_t for a two-byte SmallInt and int64_t for an eight-byte LargeInt. T
// must be trivially copyable.
template <class T>
TOperand Raw(uint8_t type, T v, uint8_t scale = 0) {
  TOperand s{type, scale, std::vector<uint8_t>(sizeof v)};
  std::memcpy(s.Bytes.data(), &v, sizeof v);
  return s;
}
TOperand Small(int16_t v) { return Raw(FLD_SMALLINT, v); }
TOperand Word(uint16_t v) { return Raw(FLD_WORD, v); }
TOperand Int(int32_t v) { return Raw(FLD_INTEGER, v); }
TOperand Large(int64_t v) { return Raw(FLD_LARGEINT, v); }
TOperand Flt(double v) { return Raw(FLD_FLOAT, v); }
// Two bytes wide, matching what BoolOf reads back from a result.
TOperand Bool(uint16_t v) { return Raw(FLD_BOOLEAN, v); }
// A date is a 32-bit count of days, while Tim below is a 32-bit count of milliseconds and Stamp a
// double of milliseconds. The tests turn a day into its midnight by multiplying by 86,400,000.
TOperand Day(int32_t v) { return Raw(FLD_DATE, v); }
TOperand Tim(int32_t v) { return Raw(FLD_TIME, v); }
TOperand Stamp(double v) { return Raw(FLD_TIMESTAMP, v); }
// A BCD of `raw` ten-thousandths at `scale` decimals.
TOperand Bcd(int64_t raw, uint8_t scale) {
  TBcd bcd;
  // The raw value carries four implied decimals whatever the scale: Bcd(12500, 2) is 1.25 and
  // Bcd(1, 4) is 0.0001. The scale goes into the encoding and also into the operand's Scale, so
  // the two agree.
  CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
  return Raw(FLD_BCD, bcd, scale);
}
TOperand Text(const std::string& s, uint8_t type = FLD_STRING) {
  TOperand spec{type, 0, std::vector<uint8_t>(s.begin(), s.end())};
  // The terminator belongs to the value: "abc" takes four bytes. The concatenation sizes further
  // down count on this.
  spec.Bytes.push_back(0);
  return spec;
}
// Unlike Text this adds no terminator, so the operand is as long as the list.
TOperand Bytes(std::vector<uint8_t> b) { return TOperand{FLD_BYTES, 0, std::move(b)}; }
// Keeps the type and the length of `s` but clears its bytes, so a NULL Integer is four zero bytes.
// A routine that ignored the flag would therefore read a plain 0, FALSE or empty text.
TOperand Null(TOperand s) {
  std::fill(s.Bytes.begin(), s.Bytes.end(), 0);
  s.Null = true;
  return s;
}
TOperand NullString() { return Null(Text("")); }

std::unique_ptr<TExpToken> Make(const TOperand& s) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = EXP_CONSTANT;
  node->DataType = s.Type;
  node->Scale = s.Scale;
  node->IsNull = s.Null ? 1 : 0;
  // The size is set before the copy so that the buffer can take the bytes.
  node->SetValueSize(int32_t(s.Bytes.size()));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!s.Bytes.empty()) std::memcpy(node->ValueData(), s.Bytes.data(), s.Bytes.size());
  return node;
}

// A result node typed as the verifier types it, its buffer full of stale bytes.
std::unique_ptr<TExpToken> ResultNode(uint8_t type, int32_t size, uint8_t scale = 0) {
  auto node = std::make_unique<TExpToken>();
  node->Kind = EXP_BINARY;
  node->DataType = type;
  node->Scale = scale;
  node->SetValueSize(size);
  // Fills the whole capacity and not just `size` bytes, so what lies behind the value is stale as
  // well. Tests recognise an untouched result by this pattern: 0x5555 as a Boolean, "55 55 55 55 "
  // in hex.
  std::memset(node->ValueData(), 0x55, node->ValueCapacity);
  return node;
}

// Returns the two bytes unconverted, so callers can tell the normalised 1 from 0xFFFF (all bits
// set) and from the stale 0x5555.
uint16_t BoolOf(const TExpToken& node) {
  uint16_t v;
  std::memcpy(&v, node.ValueData(), 2);
  return v;
}

bool Compare(uint8_t op, const TOperand& l, const TOperand& r, uint32_t locale = 0) {
  auto left = Make(l), right = Make(r);
  auto result = ResultNode(FLD_BOOLEAN, 2);
  ApplyBinaryOperator(op, *left, *right, locale, *result);
  const uint16_t v = BoolOf(*result);
  // Demands exactly 0 or 1, which holds only because the result node is typed Boolean; with
  // another type a true comparison leaves 0xFFFF.
  EXPECT_TRUE(v == 0 || v == 1) << v;
  EXPECT_EQ(result->IsNull, 0);
  return v == 1;
}

// Byte strings are compared as text so that a failure prints both values. Each byte is followed by
// a blank, the last one too: {0x0A, 0xFF} gives "0A FF ", which is why the expected literals end
// in a blank.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
    s += ' ';
  }
  return s;
}

// --- NULL rules -------------------------------------------------------------------------------

TEST(TwoValuedNullRules, ComparisonsNeverGiveNull) {
  struct TCase {
    uint8_t Op;
    bool LeftNull, RightNull, Expected;
  } cases[] = {
      {OP_EQUAL, true, true, true},          {OP_EQUAL, true, false, false},
      {OP_EQUAL, false, true, false},        {OP_NOT_EQUAL, true, true, false},
      {OP_NOT_EQUAL, false, true, true},     {OP_GREATER, true, false, false},
      {OP_LESS, true, false, false},         {OP_GREATER, true, true, false},
      {OP_LESS, false, true, false},         {OP_GREATER_EQUAL, true, true, true},
      {OP_LESS_EQUAL, true, true, true},     {OP_GREATER_EQUAL, true, false, false},
      {OP_LESS_EQUAL, false, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Op) << " " << c.LeftNull << c.RightNull);
    // The NULL side holds 0 and the other side 5, so the values alone would make NULL < 5 true.
    // The OP_LESS row with a NULL left side expects false and so shows that the flag is looked at
    // before the values.
    const TOperand l = c.LeftNull ? Null(Int(0)) : Int(5);
    const TOperand r = c.RightNull ? Null(Int(0)) : Int(5);
    EXPECT_EQ(Compare(c.Op, l, r), c.Expected);
  }
}

TEST(TwoValuedNullRules, StringOrderingComparesANullStringAsEmpty) {
  EXPECT_TRUE(Compare(OP_LESS, NullString(), Text("a")));
  EXPECT_TRUE(Compare(OP_LESS_EQUAL, NullString(), Text("")));
  // The NULL is on the right here. As the left operand is a string, "a" is still ordered against
  // an empty text, whereas an Integer compared by ">" with a NULL side gives false.
  EXPECT_TRUE(Compare(OP_GREATER, Text("a"), NullString()));
  // Equality keeps the NULL rules: one NULL side is never equal, even to an empty text.
  EXPECT_FALSE(Compare(OP_EQUAL, NullString(), Text("")));
  EXPECT_TRUE(Compare(OP_NOT_EQUAL, NullString(), Text("")));
}

TEST(TwoValuedNullRules, LogicReadsNullBooleansAsFalse) {
  // Compare also checks that the result's IsNull stays 0, so these lines show as well that a NULL
  // operand does not make the logical result NULL.
  EXPECT_FALSE(Compare(OP_AND, Null(Bool(0)), Bool(1)));
  EXPECT_TRUE(Compare(OP_OR, Null(Bool(0)), Bool(1)));
  EXPECT_FALSE(Compare(OP_OR, Bool(0), Null(Bool(0))));
  EXPECT_TRUE(Compare(OP_AND, Bool(1), Bool(1)));

  auto operand = Make(Null(Bool(0)));
  auto result = ResultNode(FLD_BOOLEAN, 2);
  ApplyUnaryOperator(OP_NOT, *operand, *result);
  // The stale 0x5555 would also normalise to 1, so the value here agrees with NOT of a 0 operand,
  // and the IsNull check below shows that the operand's flag was not passed on.
  EXPECT_EQ(BoolOf(*result), 1);
  EXPECT_EQ(result->IsNull, 0);
}

TEST(TwoValuedNullRules, ArithmeticWithANullOperandIsNull) {
  const TOperand null = Null(Int(0));
  for (uint8_t op : {OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE, OP_MOD}) {
    for (bool nullLeft : {true, false}) {
      SCOPED_TRACE(testing::Message() << int(op) << " left " << nullLeft);
      auto l = Make(nullLeft ? null : Int(2)), r = Make(nullLeft ? Int(2) : null);
      auto result = ResultNode(FLD_INTEGER, 4);
      ApplyBinaryOperator(op, *l, *r, 0, *result);
      EXPECT_EQ(result->IsNull, 1);
      // With the NULL on the right, "/" and MOD get a divisor whose bytes are 0. Division by zero
      // would keep the 0x55 bytes, so zero bytes here show that the NULL rule is applied before
      // the divisor is tested.
      EXPECT_EQ(Hex(result->ValueData(), 4), "00 00 00 00 ");
    }
  }
  auto operand = Make(Null(Flt(0)));
  auto negated = ResultNode(FLD_FLOAT, 8);
  ApplyUnaryOperator(OP_NEGATE, *operand, *negated);
  EXPECT_EQ(negated->IsNull, 1);
}

TEST(TwoValuedNullRules, StringsConcatenateWhateverTheirNullFlag) {
  auto l = Make(Text("ab")), r = Make(NullString());
  // Three bytes for "ab" plus one for the empty text, less one of the two terminators, make 3. The
  // second join below needs 3 + 3 - 1 = 5 for "abcd" and its zero byte.
  auto result = ResultNode(FLD_STRING, 3);
  ApplyBinaryOperator(OP_ADD, *l, *r, 0, *result);
  EXPECT_EQ(result->IsNull, 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(result->ValueData()), "ab");

  auto memo = Make(Text("cd", FLD_BLOB));
  auto joined = ResultNode(FLD_BLOB, 5);
  ApplyBinaryOperator(OP_ADD, *l, *memo, 0, *joined);
  EXPECT_STREQ(reinterpret_cast<const char*>(joined->ValueData()), "abcd");
}

// --- Comparisons of every type pair ----------------------------------------------------------

TEST(Comparisons, EveryTypePairComparesByItsRule) {
  const int32_t day = 739000;
  // 739000 days are 63,849,600,000,000 milliseconds, far below 2^53, so the double is exact and
  // adding a single millisecond gives a different value. The rows comparing a date with a
  // timestamp rely on both.
  const double midnight = double(day) * 86400000.0;
  struct TCase {
    const char* Name;
    // Some rows pick values that a narrower computation would get wrong. 9007199254740993 is 2^53
    // + 1, which as a double would round to 2^53 and compare equal. INT64_MAX / 1000 times 10,000
    // does not fit 64 bits, so a LargeInt of that size cannot simply be scaled to meet a BCD.
    // Against a Boolean, an integer counts as TRUE when it is not 0, so TRUE equals 5.
    TOperand Left;
    uint8_t Op;
    TOperand Right;
    bool Expected;
  } cases[] = {
      {"CaseCounts", Text("abc"), OP_EQUAL, Text("ABC"), false},
      {"TrailingBlanksCount", Text("abc "), OP_EQUAL, Text("abc"), false},
      {"TextOrder", Text("b"), OP_GREATER, Text("a"), true},
      {"TextEqual", Text("abc"), OP_EQUAL, Text("abc"), true},
      {"MemoAgainstText", Text("memo", FLD_BLOB), OP_EQUAL, Text("memo"), true},
      {"SmallIntBelowWord", Small(-1), OP_LESS, Word(65535), true},
      {"WordAboveNegativeInteger", Word(65535), OP_GREATER, Int(-1), true},
      {"IntegerEqualsLargeInt", Int(-1), OP_EQUAL, Large(-1), true},
      {"LargeIntBeyond32Bits", Large(int64_t(1) << 40), OP_GREATER, Int(INT32_MAX), true},
      {"LargeIntsExactly", Large(INT64_MAX), OP_GREATER, Large(INT64_MAX - 1), true},
      {"IntegerBelowFloat", Int(1), OP_LESS, Flt(1.5), true},
      {"FloatEqualsLargeInt", Flt(2.0), OP_EQUAL, Large(2), true},
      {"LargeIntAgainstFloatInExtended", Large(9007199254740993), OP_GREATER,
       Flt(9007199254740992.0), true},
      {"BcdEqualsFloat", Bcd(12500, 2), OP_EQUAL, Flt(1.25), true},
      {"FloatAboveBcd", Flt(1.2501), OP_GREATER, Bcd(12500, 2), true},
      {"BcdAboveInteger", Bcd(12500, 2), OP_GREATER, Int(1), true},
      {"IntegerAboveBcd", Int(2), OP_GREATER_EQUAL, Bcd(19999, 4), true},
      {"BcdScalesDoNotMatter", Bcd(15000, 1), OP_EQUAL, Bcd(15000, 2), true},
      {"BcdBelowHugeLargeInt", Bcd(INT64_MAX, 4), OP_LESS, Large(INT64_MAX / 1000), true},
      {"HugeNegativeLargeIntBelowBcd", Large(INT64_MIN / 1000), OP_LESS, Bcd(INT64_MIN, 4), true},
      {"Dates", Day(day), OP_LESS, Day(day + 1), true},
      {"DateEqualsItsMidnight", Day(day), OP_EQUAL, Stamp(midnight), true},
      {"DateBeforeLaterTimestamp", Day(day), OP_LESS, Stamp(midnight + 1), true},
      {"TimestampAfterDate", Stamp(midnight + 1), OP_GREATER, Day(day), true},
      {"Timestamps", Stamp(midnight), OP_LESS_EQUAL, Stamp(midnight), true},
      {"Times", Tim(1000), OP_GREATER, Tim(999), true},
      {"TrueEqualsFive", Bool(1), OP_EQUAL, Int(5), true},
      {"TrueDiffersFromZero", Bool(1), OP_NOT_EQUAL, Int(0), true},
      {"ZeroEqualsFalse", Large(0), OP_EQUAL, Bool(0), true},
      {"Booleans", Bool(0), OP_EQUAL, Bool(0), true},
      {"BytesEqual", Bytes({1, 2, 3}), OP_EQUAL, Bytes({1, 2, 3}), true},
      {"BytesDiffer", Bytes({1, 2, 3}), OP_NOT_EQUAL, Bytes({1, 2, 4}), true},
      {"BytesOrderUnsigned", Bytes({1, 0x80}), OP_GREATER, Bytes({1, 0x7F}), true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Compare(c.Op, c.Left, c.Right), c.Expected);
    // The same pair under every other operator agrees with the sign the first one saw.
    if (c.Op == OP_EQUAL) {
      // Neither side is NULL in these rows and both results are two-valued, so "<>" must give the
      // exact opposite of "=".
      EXPECT_EQ(Compare(OP_NOT_EQUAL, c.Left, c.Right), !c.Expected);
    }
  }
}

TEST(Comparisons, PairsWithoutARuleLeaveTheResultAlone) {
  const struct {
    TOperand Left;
    uint8_t Op;
    TOperand Right;
  } cases[] = {
      {Day(5), OP_EQUAL, Tim(5)},
      {Bool(1), OP_GREATER, Int(0)},
      {Tim(5), OP_LESS, Stamp(5.0)},
  };
  for (const auto& c : cases) {
    auto l = Make(c.Left), r = Make(c.Right);
    // Typed Integer on purpose: a Boolean result would have its stale 0x5555 normalised to 1, and
    // it could no longer be seen that nothing was written.
    auto result = ResultNode(FLD_INTEGER, 4);
    ApplyBinaryOperator(c.Op, *l, *r, 0, *result);
    EXPECT_EQ(Hex(result->ValueData(), 4), "55 55 55 55 ");
  }
}

TEST(Comparisons, MemoFillingItsWholeBufferIsReadWithinIt) {
  const std::string text(2000, 'x');
  // Built without Text, which would append a zero byte. The comparison has to take the length from
  // the node, as no terminator stops it.
  auto l = Make(TOperand{FLD_BLOB, 0, std::vector<uint8_t>(text.begin(), text.end())});
  auto r = Make(TOperand{FLD_BLOB, 0, std::vector<uint8_t>(text.begin(), text.end())});
  // If the node reserved more than the value needs, stale or zero bytes could follow the text and
  // the test would prove nothing, so it stops here in that case.
  ASSERT_EQ(l->ValueCapacity, 2000u);  // no zero byte anywhere in the buffer
  auto result = ResultNode(FLD_BOOLEAN, 2);
  ApplyBinaryOperator(OP_EQUAL, *l, *r, 0, *result);
  EXPECT_EQ(BoolOf(*result), 1);
  // The texts now differ in their last byte alone, so "<" holds only if all 2000 bytes are
  // compared.
  r->ValueData()[1999] = 'y';
  ApplyBinaryOperator(OP_LESS, *l, *r, 0, *result);
  EXPECT_EQ(BoolOf(*result), 1);
}

TEST(Comparisons, TextsCompareUnderTheTablesLocale) {
  const uint32_t german = 0x0407;
  // The collation comes from the platform, so where it lacks this locale the test is skipped
  // instead of failing.
  if (!IsLocaleInstalled(german)) GTEST_SKIP() << "no collator for locale 0x0407";
  EXPECT_FALSE(Compare(OP_LESS, Text("a"), Text("B"), 0));  // bytewise: 'a' after 'B'
  EXPECT_TRUE(Compare(OP_LESS, Text("a"), Text("B"), german));
  EXPECT_FALSE(Compare(OP_EQUAL, Text("abc"), Text("ABC"), german));  // case-sensitive
}

TEST(Comparisons, BooleanResultOfAnotherTypeKeepsAllBitsSet) {
  auto l = Make(Int(1)), r = Make(Int(1));
  auto result = ResultNode(FLD_INTEGER, 4);
  ApplyBinaryOperator(OP_EQUAL, *l, *r, 0, *result);
  // Reads the first two of the result's four bytes. 0xFFFF differs from both the stale 0x5555 and
  // a normalised 1, so it shows that the comparison wrote its value and that the Boolean clean-up
  // was not applied to an Integer node.
  EXPECT_EQ(BoolOf(*result), 0xFFFF);
}

TEST(Comparisons, BooleanResultIsNormalisedWhenTheComparisonRaises) {
  // Bytes that cannot be converted to a scaled value, so reading the left operand raises before a
  // comparison result exists. The test accepts any exception type.
  TOperand malformed{FLD_BCD, 2, std::vector<uint8_t>(34, 0xFF)};
  auto l = Make(malformed), r = Make(Int(1));
  auto result = ResultNode(FLD_BOOLEAN, 2);
  EXPECT_ANY_THROW(ApplyBinaryOperator(OP_EQUAL, *l, *r, 0, *result));
  EXPECT_EQ(BoolOf(*result), 1);  // the stale 0x5555, normalised
}

// --- Arithmetic ---------------------------------------------------------------------------------

struct TArithmeticCase {
  const char* Name;
  uint8_t Op;
  // Expected also gives the type, size and scale of the result node, standing in for the verifier,
  // which would have set them.
  TOperand Left, Right, Expected;
};

void RunArithmetic(const TArithmeticCase& c) {
  SCOPED_TRACE(c.Name);
  auto l = Make(c.Left), r = Make(c.Right);
  auto result = ResultNode(c.Expected.Type, int32_t(c.Expected.Bytes.size()), c.Expected.Scale);
  ApplyBinaryOperator(c.Op, *l, *r, 0, *result);
  EXPECT_EQ(result->IsNull, 0);
  // Equality is bytewise, so a BCD must match in its encoding as well as its value, and a float in
  // every bit. The float rows therefore use values that binary holds exactly, such as 0.25 and
  // 1.75.
  EXPECT_EQ(Hex(result->ValueData(), c.Expected.Bytes.size()),
            Hex(c.Expected.Bytes.data(), c.Expected.Bytes.size()));
}

TEST(Arithmetic, IntegersFloatsAndBcdGiveTheirResultTypes) {
  // BCD rows can be followed on raw values: 12500 * 20000 / 10,000 = 25000 (1.25 * 2 = 2.5), and
  // 10000 / 3 rounds to 3333. With scales 2 and 4 the sum takes scale 4. The two rows taking the
  // most negative integer MOD -1 expect 0, although C++ leaves that "%" undefined because the
  // matching quotient overflows, so the operator cannot hand this pair straight to "%".
  const TArithmeticCase cases[] = {
      {"IntegerSum", OP_ADD, Int(2147483646), Int(1), Int(2147483647)},
      {"SmallIntsSumAs32Bits", OP_ADD, Small(30000), Small(30000), Int(60000)},
      {"WordPlusInteger", OP_ADD, Word(65535), Int(1), Int(65536)},
      {"LargeIntSum", OP_ADD, Large(int64_t(1) << 40), Int(-1), Large((int64_t(1) << 40) - 1)},
      {"IntegerPlusLargeInt", OP_ADD, Int(5), Large(INT64_MAX - 5), Large(INT64_MAX)},
      {"IntegerPlusFloat", OP_ADD, Int(1), Flt(0.5), Flt(1.5)},
      {"FloatPlusLargeInt", OP_ADD, Flt(0.25), Large(4), Flt(4.25)},
      {"BcdPlusInteger", OP_ADD, Bcd(12500, 2), Int(2), Bcd(32500, 2)},
      {"IntegerPlusBcd", OP_ADD, Int(2), Bcd(12500, 2), Bcd(32500, 2)},
      {"BcdPlusBcd", OP_ADD, Bcd(12500, 2), Bcd(1, 4), Bcd(12501, 4)},
      {"FloatPlusBcd", OP_ADD, Flt(0.5), Bcd(12500, 2), Flt(1.75)},
      {"IntegerDifference", OP_SUBTRACT, Int(5), Int(7), Int(-2)},
      {"LargeIntDifference", OP_SUBTRACT, Small(1), Large(3), Large(-2)},
      {"FloatDifference", OP_SUBTRACT, Flt(1.0), Int(3), Flt(-2.0)},
      {"BcdMinusInteger", OP_SUBTRACT, Bcd(12500, 2), Int(2), Bcd(-7500, 2)},
      {"IntegerMinusBcd", OP_SUBTRACT, Int(2), Bcd(12500, 2), Bcd(7500, 2)},
      {"BcdMinusBcd", OP_SUBTRACT, Bcd(12500, 2), Bcd(2500, 2), Bcd(10000, 2)},
      {"FloatMinusBcd", OP_SUBTRACT, Flt(2.0), Bcd(5000, 1), Flt(1.5)},
      {"BcdMinusFloat", OP_SUBTRACT, Bcd(5000, 1), Flt(2.0), Flt(-1.5)},
      {"IntegerProduct", OP_MULTIPLY, Int(-6), Word(7), Int(-42)},
      {"LargeIntProduct", OP_MULTIPLY, Large(int64_t(1) << 40), Int(4), Large(int64_t(1) << 42)},
      {"FloatProduct", OP_MULTIPLY, Flt(1.5), Int(3), Flt(4.5)},
      {"BcdTimesInteger", OP_MULTIPLY, Bcd(12500, 2), Int(3), Bcd(37500, 2)},
      {"BcdTimesBcd", OP_MULTIPLY, Bcd(12500, 2), Bcd(20000, 0), Bcd(25000, 2)},
      {"BcdProductIsTheSameEitherWay", OP_MULTIPLY, Bcd(20000, 0), Bcd(12500, 2), Bcd(25000, 2)},
      {"BcdTimesFloat", OP_MULTIPLY, Bcd(12500, 2), Flt(2.0), Flt(2.5)},
      {"IntegerQuotientIsAFloat", OP_DIVIDE, Int(7), Int(2), Flt(3.5)},
      {"FloatQuotient", OP_DIVIDE, Flt(1.0), Large(4), Flt(0.25)},
      {"IntegerByBcd", OP_DIVIDE, Int(1), Bcd(40000, 2), Bcd(2500, 2)},
      {"FloatByBcd", OP_DIVIDE, Flt(1.0), Bcd(40000, 2), Flt(0.25)},
      {"BcdByInteger", OP_DIVIDE, Bcd(10000, 4), Int(3), Bcd(3333, 4)},
      {"BcdByBcd", OP_DIVIDE, Bcd(10000, 4), Bcd(30000, 4), Bcd(3333, 4)},
      {"BcdByFloat", OP_DIVIDE, Bcd(10000, 2), Flt(4.0), Flt(0.25)},
      {"Modulo", OP_MOD, Int(7), Int(2), Int(1)},
      {"ModuloTakesTheDividendsSign", OP_MOD, Int(-7), Int(2), Int(-1)},
      {"LargeIntModulo", OP_MOD, Large(-7), Small(-2), Large(-1)},
      {"MostNegativeModMinusOne", OP_MOD, Int(INT32_MIN), Int(-1), Int(0)},
      {"MostNegativeLargeIntModMinusOne", OP_MOD, Large(INT64_MIN), Large(-1), Large(0)},
  };
  for (const TArithmeticCase& c : cases) RunArithmetic(c);
}

TEST(Arithmetic, DatesTimesAndTimestamps) {
  const int32_t day = 739000;
  const double midnight = double(day) * 86400000.0;
  // An integer counts days when added to a date and milliseconds when added to a time or
  // timestamp. A time is not reduced to one day: 1000 + 86,400,000 stays 86,401,000. The expected
  // types matter as much as the values: date minus date is an Integer of days, timestamp minus
  // date a Float of milliseconds, and timestamp minus time is again a timestamp.
  const TArithmeticCase cases[] = {
      {"DatePlusOneIsTheNextDay", OP_ADD, Day(day), Int(1), Day(day + 1)},
      {"IntegerPlusDate", OP_ADD, Small(-1), Day(day), Day(day - 1)},
      {"DatePlusLargeInt", OP_ADD, Day(day), Large(10), Day(day + 10)},
      {"TimeDoesNotWrapAtMidnight", OP_ADD, Tim(1000), Int(86400000), Tim(86401000)},
      {"TimestampPlusASecond", OP_ADD, Stamp(midnight), Int(1000), Stamp(midnight + 1000)},
      {"LargeIntPlusTimestamp", OP_ADD, Large(5), Stamp(midnight), Stamp(midnight + 5)},
      {"DateMinusDateIsDays", OP_SUBTRACT, Day(day), Day(day - 30), Int(30)},
      {"DateMinusInteger", OP_SUBTRACT, Day(day), Word(2), Day(day - 2)},
      {"TimeMinusTimeIsMilliseconds", OP_SUBTRACT, Tim(5000), Tim(7000), Int(-2000)},
      {"TimeMinusLargeInt", OP_SUBTRACT, Tim(5000), Large(1000), Tim(4000)},
      {"TimestampMinusTimestamp", OP_SUBTRACT, Stamp(midnight + 1500), Stamp(midnight),
       Flt(1500.0)},
      {"TimestampMinusDate", OP_SUBTRACT, Stamp(midnight + 1500), Day(day), Flt(1500.0)},
      {"TimestampMinusTime", OP_SUBTRACT, Stamp(midnight + 1500), Tim(500),
       Stamp(midnight + 1000)},
      {"TimestampMinusInteger", OP_SUBTRACT, Stamp(midnight), Int(1), Stamp(midnight - 1)},
  };
  for (const TArithmeticCase& c : cases) RunArithmetic(c);
}

TEST(Arithmetic, DivisionAndModuloByZeroAreNullAndKeepTheBuffer) {
  const struct {
    const char* Name;
    uint8_t Op;
    TOperand Left, Right;
  } cases[] = {
      {"IntegerByZero", OP_DIVIDE, Int(5), Int(0)},
      {"ByFloatZero", OP_DIVIDE, Int(5), Flt(0.0)},
      {"ByNegativeFloatZero", OP_DIVIDE, Flt(5), Flt(-0.0)},
      {"ByBcdZero", OP_DIVIDE, Flt(5), Bcd(0, 2)},
      {"BcdByZero", OP_DIVIDE, Bcd(10000, 2), Large(0)},
      {"ModuloZero", OP_MOD, Int(5), Int(0)},
      {"LargeIntModuloZero", OP_MOD, Large(5), Small(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto l = Make(c.Left), r = Make(c.Right);
    auto result = ResultNode(FLD_FLOAT, 8);
    ApplyBinaryOperator(c.Op, *l, *r, 0, *result);
    EXPECT_EQ(result->IsNull, 1);
    // The buffer must stay stale, unlike the NULL-operand case, which clears it. The row with -0.0
    // belongs here because it compares equal to 0.0.
    EXPECT_EQ(Hex(result->ValueData(), 8), "55 55 55 55 55 55 55 55 ");
  }
}

TEST(Arithmetic, OverflowRaisesInsteadOfWrapping) {
  const int32_t maxDay = INT32_MAX;
  const struct {
    const char* Name;
    uint8_t Op;
    TOperand Left, Right;
    // Given separately since these rows have no expected value to take the type from.
    uint8_t ResultType;
    // True for EIntOverflow, false for EOverflow. Dates count as integer results, because they are
    // stored as 32-bit days.
    bool IntegerOverflow;
  } cases[] = {
      {"IntegerSum", OP_ADD, Int(INT32_MAX), Int(1), FLD_INTEGER, true},
      {"IntegerDifference", OP_SUBTRACT, Int(INT32_MIN), Small(1), FLD_INTEGER, true},
      {"IntegerProduct", OP_MULTIPLY, Int(65536), Int(65536), FLD_INTEGER, true},
      {"LargeIntSum", OP_ADD, Large(INT64_MAX), Int(1), FLD_LARGEINT, true},
      {"LargeIntDifference", OP_SUBTRACT, Int(-2), Large(INT64_MAX), FLD_LARGEINT, true},
      {"LargeIntProduct", OP_MULTIPLY, Large(INT64_MIN), Int(-1), FLD_LARGEINT, true},
      {"DatePastTheDayRange", OP_ADD, Day(maxDay), Int(1), FLD_DATE, true},
      {"DatePlusHugeLargeInt", OP_ADD, Day(1), Large(int64_t(1) << 32), FLD_DATE, true},
      {"BcdSum", OP_ADD, Bcd(INT64_MAX, 4), Bcd(1, 4), FLD_BCD, false},
      {"BcdTimesInteger", OP_MULTIPLY, Bcd(INT64_MAX / 2, 4), Int(3), FLD_BCD, false},
      {"IntegerByTinyBcd", OP_DIVIDE, Large(INT64_MAX), Bcd(1, 4), FLD_BCD, false},
      {"FloatProduct", OP_MULTIPLY, Flt(1e308), Int(10), FLD_FLOAT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto l = Make(c.Left), r = Make(c.Right);
    // One size serves every type, as no value is read back after the exception.
    auto result = ResultNode(c.ResultType, 8);
    // EXPECT_THROW needs the exception class at compile time, so the row's flag chooses between
    // two statements.
    if (c.IntegerOverflow)
      EXPECT_THROW(ApplyBinaryOperator(c.Op, *l, *r, 0, *result), EIntOverflow);
    else
      EXPECT_THROW(ApplyBinaryOperator(c.Op, *l, *r, 0, *result), EOverflow);
  }
}

// --- Unary operators --------------------------------------------------------------------------

TEST(UnaryOperators, NegationAndPlusKeepTheOperandsType) {
  const struct {
    const char* Name;
    uint8_t Op;
    TOperand Operand, Expected;
  } cases[] = {
      {"Integer", OP_NEGATE, Int(5), Int(-5)},
      {"SmallInt", OP_NEGATE, Small(-32767), Small(32767)},
      {"WordZero", OP_NEGATE, Word(0), Word(0)},
      {"LargeInt", OP_NEGATE, Large(INT64_MAX), Large(-INT64_MAX)},
      {"Float", OP_NEGATE, Flt(2.5), Flt(-2.5)},
      {"Timestamp", OP_NEGATE, Stamp(10.0), Stamp(-10.0)},
      {"Date", OP_NEGATE, Day(3), Day(-3)},
      {"BcdAtItsScale", OP_NEGATE, Bcd(12300, 1), Bcd(-12300, 1)},
      {"PlusCopies", OP_POSITIVE, Large(-9), Large(-9)},
      {"PlusReencodesBcd", OP_POSITIVE, Bcd(12345, 4), Bcd(12345, 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto operand = Make(c.Operand);
    // No scale is passed, so the node's Scale is 0 while the BCD rows expect encodings at scales 1
    // and 4. The encoding must therefore follow the operand's scale and not the node's.
    auto result = ResultNode(c.Expected.Type, int32_t(c.Expected.Bytes.size()));
    ApplyUnaryOperator(c.Op, *operand, *result);
    EXPECT_EQ(Hex(result->ValueData(), c.Expected.Bytes.size()),
              Hex(c.Expected.Bytes.data(), c.Expected.Bytes.size()));
  }
}

TEST(UnaryOperators, NegationOutsideTheTypesRangeRaises) {
  // Each signed minimum has no positive counterpart in its type: -(-32768) is 32768, one above the
  // SmallInt maximum. An unsigned Word cannot hold -5 at all; 0 is the one Word that can be
  // negated, as the table above shows.
  for (const TOperand& operand : {Int(INT32_MIN), Small(-32768), Word(5), Large(INT64_MIN)}) {
    SCOPED_TRACE(int(operand.Type));
    auto node = Make(operand);
    auto result = ResultNode(operand.Type, 8);
    EXPECT_THROW(ApplyUnaryOperator(OP_NEGATE, *node, *result), EIntOverflow);
  }
}

// --- Partial comparisons ----------------------------------------------------------------------

TEST(PartialComparison, ComparesThePrefixOnly) {
  const struct {
    const char* Name;
    uint8_t Op;
    TOperand Left, Right;
    // Characters to compare, 0 for whole texts. With 2, "abcd" equals "ab", but "a" does not equal
    // "ab"; with 0, "abcd" and "ab" differ.
    int32_t Length;
    uint8_t CaseInsensitive;
    bool Expected;
  } cases[] = {
      {"PrefixMatches", OP_EQUAL, Text("abcd"), Text("ab"), 2, 0, true},
      {"ShorterLeftDoesNotMatch", OP_EQUAL, Text("a"), Text("ab"), 2, 0, false},
      {"ExactLength", OP_EQUAL, Text("ab"), Text("ab"), 2, 0, true},
      {"CaseCounts", OP_EQUAL, Text("ABcd"), Text("ab"), 2, 0, false},
      {"CaseIgnored", OP_EQUAL, Text("ABcd"), Text("ab"), 2, 1, true},
      {"WholeStrings", OP_EQUAL, Text("abcd"), Text("ab"), 0, 0, false},
      {"WholeStringsIgnoringCase", OP_EQUAL, Text("SMITH"), Text("smith"), 0, 1, true},
      {"NotEqualNegates", OP_NOT_EQUAL, Text("abcd"), Text("ab"), 2, 0, false},
      {"NotEqualOfAMismatch", OP_NOT_EQUAL, Text("xbcd"), Text("ab"), 2, 0, true},
      {"MemoLeft", OP_EQUAL, Text("memo text", FLD_BLOB), Text("mem"), 3, 0, true},
      {"NullEqualsNull", OP_EQUAL, NullString(), NullString(), 2, 0, true},
      {"OneNullIsUnequal", OP_EQUAL, NullString(), Text("ab"), 2, 0, false},
      {"OneNullNotEqual", OP_NOT_EQUAL, Text("ab"), NullString(), 2, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto l = Make(c.Left), r = Make(c.Right);
    auto node = ResultNode(FLD_BOOLEAN, 2);
    node->Kind = EXP_COMPARE;
    // The node is both input and output: the prefix length and the case flag are read from it and
    // the Boolean is written into it, so both must be set before the call. The operator is passed
    // separately and is not taken from the node.
    node->PartialLength = c.Length;
    node->CaseInsensitive = c.CaseInsensitive;
    ComparePartialString(c.Op, *node, 0, *l, *r);
    EXPECT_EQ(BoolOf(*node), c.Expected ? 1 : 0);
  }
}

TEST(PartialComparison, BytesAfterEqualTerminatorsAreNotCompared) {
  // A prefix longer than both texts: what lies behind the two zero bytes is not text.
  auto l = Make(Text("ab")), r = Make(Text("ab"));
  // Offsets 0 to 2 hold "ab" and its zero byte, so this writes behind the value, at offsets 3 to
  // 5. It needs a buffer with a capacity of at least six bytes for a three-byte value. The right
  // operand is not given these bytes.
  std::memcpy(l->ValueData() + 3, "xyz", 3);
  auto node = ResultNode(FLD_BOOLEAN, 2);
  // Six characters reach over the terminator to the last byte of "xyz", so a comparison of six raw
  // bytes would take in the differing tails.
  node->PartialLength = 6;
  ComparePartialString(OP_EQUAL, *node, 0, *l, *r);
  EXPECT_EQ(BoolOf(*node), 1);
}

TEST(PartialComparison, OtherOperatorsLeaveTheNodeAlone) {
  auto l = Make(Text("a")), r = Make(Text("a"));
  auto node = ResultNode(FLD_BOOLEAN, 2);
  ComparePartialString(OP_GREATER, *node, 0, *l, *r);
  // The node is typed Boolean and still holds 0x5555, so for an operator other than "=" and "<>"
  // the normalising to 0 or 1 is left out as well.
  EXPECT_EQ(BoolOf(*node), 0x5555);
}

}  // namespace
}  // namespace tb
