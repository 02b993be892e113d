/*
 * Checks the conversion rules from two sides: a table of single conversions run through
 * ConvertFieldValue on raw bytes, and separate tests that pass expression nodes through
 * AssignConvertedValue. Small builders turn C++ values into typed byte strings, which serve both
 * as sources and as expected results. Buffers and target nodes are filled with stale bytes
 * beforehand, so a result that was not fully written shows up. The last test covers the value
 * readers and the two normalising helpers.
 */
#include "engine/expr/expconvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/numhelp.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

// A value in the engine's value form: its type and bytes.
struct TValue {
  // The size of Bytes doubles as the value's field size, so a builder must produce exactly the
  // width the engine uses for the type.
  uint8_t Type = 0;
  std::vector<uint8_t> Bytes;
};

template <class T>
TValue Raw(uint8_t type, T v) {
  // The bytes are copied in the machine's own order. Rows that spell out bytes, such as 4, 3, 2, 1
  // for 0x01020304, therefore expect a little-endian machine.
  TValue value{type, std::vector<uint8_t>(sizeof v)};
  std::memcpy(value.Bytes.data(), &v, sizeof v);
  return value;
}

TValue Str(const std::string& s) {
  TValue v{FLD_STRING, std::vector<uint8_t>(s.begin(), s.end())};
  // The zero byte is part of the value: "abc" has 4 bytes, and 4 is what is passed as its source
  // size.
  v.Bytes.push_back(0);
  return v;
}
TValue ByteVal(uint8_t type, std::vector<uint8_t> bytes) { return TValue{type, std::move(bytes)}; }
// The parameter type fixes the width of the stored value; a wider parameter would make Raw produce
// too many bytes for the field type.
TValue Small(int16_t v) { return Raw(FLD_SMALLINT, v); }
TValue Word(uint16_t v) { return Raw(FLD_WORD, v); }
TValue Int(int32_t v) { return Raw(FLD_INTEGER, v); }
TValue Large(int64_t v) { return Raw(FLD_LARGEINT, v); }
TValue Flt(double v) { return Raw(FLD_FLOAT, v); }
// Takes 16 bits instead of a bool so that a row can tell the two forms of true apart, 1 and
// 0xFFFF.
TValue Bool(uint16_t v) { return Raw(FLD_BOOLEAN, v); }
TValue Day(int32_t day) { return Raw(FLD_DATE, day); }
TValue Tim(int32_t ms) { return Raw(FLD_TIME, ms); }
TValue Stamp(double ms) { return Raw(FLD_TIMESTAMP, ms); }
// A BCD of `raw` ten-thousandths written at `scale` decimals.
TValue Bcd(int64_t raw, uint8_t scale) {
  // Raw 123456 stands for 12.3456. Expected values are built by the same CurrencyToBcd call the
  // conversion uses, so the rows check the amount and the scale handed over, not the layout of the
  // BCD digits.
  TBcd bcd;
  CurrencyToBcd(scale, bcd, Currency::FromRaw(raw));
  return Raw(FLD_BCD, bcd);
}
// The failure value of a BCD target, a value-initialised TBcd.
TValue ZeroBcd() { return Raw(FLD_BCD, TBcd{}); }

// Goes through the runtime's calendar, so expected days use the same day count as the stored
// dates.
int32_t DayOf(int y, int m, int d) { return DateTimeToTimeStamp(EncodeDate(y, m, d)).Date; }
// A double, so that a day number times this constant is computed in floating point, the form a
// timestamp is stored in, and cannot overflow an int.
constexpr double kDayMs = 86400000.0;

// The natural size of a fixed type's value, or the value's own size.
uint16_t SizeOf(const TValue& v) { return uint16_t(v.Bytes.size()); }

// A row describes one call and its outcome. The type inside Expected is not compared, so its
// builder is chosen for the bytes it yields.
struct TConversionCase {
  // Put into the failure trace, the quickest way from a failed comparison back to its row.
  const char* Name;
  TValue Source;
  uint8_t TargetType;
  uint16_t TargetSize;  // 0: the expected value's size
  uint8_t TargetScale;
  // The expected return value. False rows still name bytes in Expected, because the failure value
  // is part of the contract.
  bool Converts;
  TValue Expected;      // compared over its bytes (a String up to and with its zero)
};

// Built on each call instead of held as a constant table, because the expected days are computed
// at run time.
std::vector<TConversionCase> MatrixCases() {
  const int32_t leapDay = DayOf(2024, 2, 29);
  // 825 minutes times 60,000 gives 49,500,000 milliseconds for 13:45.
  const int32_t ms1345 = (13 * 60 + 45) * 60000;
  // Limits are tried from both sides: "65535" reads as a Word and "-1" does not. Scaled values can
  // be followed by hand: 0.00016 is 1.6 ten-thousandths and rounds to 2, while INT64_MAX
  // ten-thousandths cut to whole units give 922337203685477. A failed date expects DateDelta when
  // it came from text and day 0 when it came from a timestamp. Rows for sources without rules
  // expect true with the source bytes unchanged.
  return {
      // String sources.
      {"StringToDate", Str("2024-02-29"), FLD_DATE, 4, 0, true, Day(leapDay)},
      {"StringToDateImpossibleDay", Str("2023-02-29"), FLD_DATE, 4, 0, false, Day(DateDelta)},
      {"StringToTime", Str("13:45"), FLD_TIME, 4, 0, true, Tim(ms1345)},
      {"StringToTimeNotATime", Str("noon"), FLD_TIME, 4, 0, false, Tim(0)},
      {"StringToTimestamp", Str("2024-02-29 13:45"), FLD_TIMESTAMP, 8, 0, true,
       Stamp(leapDay * kDayMs + ms1345)},
      {"StringToTimestampBad", Str("2024-13-01 10:00"), FLD_TIMESTAMP, 8, 0, false,
       Stamp(DateDelta * kDayMs)},
      {"StringTrueAnyCaseToBoolean", Str("true"), FLD_BOOLEAN, 2, 0, true, Bool(1)},
      {"StringFalseToBoolean", Str("FALSE"), FLD_BOOLEAN, 2, 0, true, Bool(0)},
      {"StringYesIsNoBoolean", Str("yes"), FLD_BOOLEAN, 2, 0, false, Bool(0)},
      {"StringToSmallInt", Str("-32768"), FLD_SMALLINT, 2, 0, true, Small(-32768)},
      {"StringBeyondSmallIntFails", Str("70000"), FLD_SMALLINT, 2, 0, false, Small(0)},
      {"StringToWord", Str("65535"), FLD_WORD, 2, 0, true, Word(65535)},
      {"StringNegativeToWordFails", Str("-1"), FLD_WORD, 2, 0, false, Word(0)},
      {"StringToInteger", Str("-2147483648"), FLD_INTEGER, 4, 0, true, Int(INT32_MIN)},
      {"StringNotANumberToInteger", Str("abc"), FLD_INTEGER, 4, 0, false, Int(0)},
      {"StringBeyondIntegerFails", Str("2147483648"), FLD_INTEGER, 4, 0, false, Int(0)},
      {"StringToLargeInt", Str("9223372036854775807"), FLD_LARGEINT, 8, 0, true, Large(INT64_MAX)},
      {"StringBeyondLargeIntFails", Str("9223372036854775808"), FLD_LARGEINT, 8, 0, false,
       Large(0)},
      {"StringToFloat", Str("0.5"), FLD_FLOAT, 8, 0, true, Flt(0.5)},
      {"StringBeyondDoubleFails", Str("1e400"), FLD_FLOAT, 8, 0, false, Flt(0.0)},
      {"StringToBcdAtTargetScale", Str("12.3456"), FLD_BCD, 34, 2, true, Bcd(123456, 2)},
      {"StringNotANumberToBcd", Str("12,5x"), FLD_BCD, 34, 2, false, ZeroBcd()},
      {"StringToLongerBytesIsZeroPadded", Str("ab"), FLD_BYTES, 5, 0, true,
       ByteVal(FLD_BYTES, {'a', 'b', 0, 0, 0})},
      {"StringToShorterBytesKeepsWhatFits", Str("abcdef"), FLD_VARBYTES, 4, 0, true,
       ByteVal(FLD_VARBYTES, {'a', 'b', 'c', 'd'})},
      {"StringToBlobHasNoRule", Str("abc"), FLD_BLOB, 8, 0, false,
       ByteVal(FLD_BLOB, std::vector<uint8_t>(8, 0))},
      // Dates, times and timestamps.
      {"DateToString", Day(leapDay), FLD_STRING, 11, 0, true, Str("2024-02-29")},
      {"DateToTimestampIsMidnight", Day(leapDay), FLD_TIMESTAMP, 8, 0, true,
       Stamp(leapDay * kDayMs)},
      {"DateBeyondTheCalendarToStringFails", Day(0), FLD_STRING, 11, 0, false,
       ByteVal(FLD_STRING, std::vector<uint8_t>(11, 0))},
      {"DateToIntegerHasNoRule", Day(leapDay), FLD_INTEGER, 4, 0, false, Int(0)},
      {"TimeToString", Tim(ms1345), FLD_STRING, 20, 0, true, Str("13:45")},
      {"TimeWithMillisecondsToString", Tim(ms1345 + 10005), FLD_STRING, 20, 0, true,
       Str("13:45:10.005")},
      {"TimestampToString", Stamp(leapDay * kDayMs + ms1345), FLD_STRING, 30, 0, true,
       Str("2024-02-29 13:45")},
      {"TimestampToDate", Stamp(leapDay * kDayMs + ms1345), FLD_DATE, 4, 0, true, Day(leapDay)},
      {"TimestampToTime", Stamp(leapDay * kDayMs + ms1345), FLD_TIME, 4, 0, true, Tim(ms1345)},
      {"TimestampMillisecondsRoundHalfToEven", Stamp(leapDay * kDayMs + 2.5), FLD_TIME, 4, 0,
       true, Tim(2)},
      {"NegativeTimestampToDateFails", Stamp(-5000.0), FLD_DATE, 4, 0, false, Day(0)},
      // Booleans.
      {"BooleanToString", Bool(1), FLD_STRING, 6, 0, true, Str("True")},
      {"BooleanFalseToString", Bool(0), FLD_STRING, 6, 0, true, Str("False")},
      {"BooleanToSmallInt", Bool(1), FLD_SMALLINT, 2, 0, true, Small(1)},
      {"BooleanToInteger", Bool(0xFFFF), FLD_INTEGER, 4, 0, true, Int(1)},
      {"BooleanToWord", Bool(1), FLD_WORD, 2, 0, true, Word(1)},
      {"BooleanToLargeInt", Bool(1), FLD_LARGEINT, 8, 0, true, Large(1)},
      {"BooleanToFloat", Bool(1), FLD_FLOAT, 8, 0, true, Flt(1.0)},
      {"BooleanToBcd", Bool(1), FLD_BCD, 34, 2, true, Bcd(10000, 2)},
      // Integers.
      {"SmallIntToString", Small(-5), FLD_STRING, 10, 0, true, Str("-5")},
      {"WordToString", Word(65535), FLD_STRING, 10, 0, true, Str("65535")},
      {"LargeIntToString", Large(INT64_MIN), FLD_STRING, 30, 0, true, Str("-9223372036854775808")},
      {"IntegerToBooleanSetsAllBits", Int(5), FLD_BOOLEAN, 2, 0, true, Bool(0xFFFF)},
      {"IntegerZeroToBoolean", Int(0), FLD_BOOLEAN, 2, 0, true, Bool(0)},
      {"FloatToBoolean", Flt(0.1), FLD_BOOLEAN, 2, 0, true, Bool(0xFFFF)},
      {"BcdZeroToBoolean", Bcd(0, 2), FLD_BOOLEAN, 2, 0, true, Bool(0)},
      {"SmallIntToIntegerSignExtends", Small(-5), FLD_INTEGER, 4, 0, true, Int(-5)},
      {"SmallIntToLargeInt", Small(-5), FLD_LARGEINT, 8, 0, true, Large(-5)},
      {"SmallIntToWord", Small(5), FLD_WORD, 2, 0, true, Word(5)},
      {"NegativeSmallIntToWordFails", Small(-1), FLD_WORD, 2, 0, false, Word(0)},
      {"WordToSmallInt", Word(100), FLD_SMALLINT, 2, 0, true, Small(100)},
      {"WordBeyondSmallIntFails", Word(40000), FLD_SMALLINT, 2, 0, false, Small(0)},
      {"WordToIntegerZeroExtends", Word(65535), FLD_INTEGER, 4, 0, true, Int(65535)},
      {"WordToLargeInt", Word(65535), FLD_LARGEINT, 8, 0, true, Large(65535)},
      {"IntegerToSmallInt", Int(-300), FLD_SMALLINT, 2, 0, true, Small(-300)},
      {"IntegerBeyondSmallIntFails", Int(70000), FLD_SMALLINT, 2, 0, false, Small(0)},
      {"IntegerToWord", Int(65535), FLD_WORD, 2, 0, true, Word(65535)},
      {"IntegerToLargeInt", Int(-1), FLD_LARGEINT, 8, 0, true, Large(-1)},
      {"LargeIntToWordFails", Large(65536), FLD_WORD, 2, 0, false, Word(0)},
      {"LargeIntToInteger", Large(-5), FLD_INTEGER, 4, 0, true, Int(-5)},
      {"LargeIntBeyondIntegerFails", Large(int64_t(1) << 31), FLD_INTEGER, 4, 0, false, Int(0)},
      {"IntegerToFloat", Int(-7), FLD_FLOAT, 8, 0, true, Flt(-7.0)},
      {"LargeIntToFloat", Large(int64_t(1) << 53), FLD_FLOAT, 8, 0, true, Flt(9007199254740992.0)},
      {"IntegerToBcd", Int(7), FLD_BCD, 34, 2, true, Bcd(70000, 2)},
      {"LargeIntBeyondBcdRangeFails", Large(int64_t(1) << 62), FLD_BCD, 34, 2, false, ZeroBcd()},
      // Floats.
      {"FloatToString", Flt(0.5), FLD_STRING, 30, 0, true, Str("0.5")},
      {"FloatTruncatesToInteger", Flt(2.9), FLD_INTEGER, 4, 0, true, Int(2)},
      {"NegativeFloatTruncatesTowardZero", Flt(-2.9), FLD_INTEGER, 4, 0, true, Int(-2)},
      {"FloatBeyondIntegerFails", Flt(1e30), FLD_INTEGER, 4, 0, false, Int(0)},
      {"FloatBeyondSmallIntFails", Flt(40000.0), FLD_SMALLINT, 2, 0, false, Small(0)},
      {"FloatToWord", Flt(65535.7), FLD_WORD, 2, 0, true, Word(65535)},
      {"FloatToLargeInt", Flt(-1e15), FLD_LARGEINT, 8, 0, true, Large(-1000000000000000)},
      {"NaNToLargeIntFails", Flt(std::numeric_limits<double>::quiet_NaN()), FLD_LARGEINT, 8, 0,
       false, Large(0)},
      {"FloatToBcdRoundsToTenThousandths", Flt(0.00016), FLD_BCD, 34, 4, true, Bcd(2, 4)},
      {"FloatToBcdAtSmallerScale", Flt(-1.23454), FLD_BCD, 34, 2, true, Bcd(-12345, 2)},
      {"FloatBeyondBcdFails", Flt(1e300), FLD_BCD, 34, 4, false, ZeroBcd()},
      // BCD.
      {"BcdToString", Bcd(123456, 4), FLD_STRING, 30, 0, true, Str("12.3456")},
      {"BcdToInteger", Bcd(123456, 4), FLD_INTEGER, 4, 0, true, Int(12)},
      {"NegativeBcdTruncatesTowardZero", Bcd(-129000, 1), FLD_SMALLINT, 2, 0, true, Small(-12)},
      {"BcdBeyondSmallIntFails", Bcd(700000000, 0), FLD_SMALLINT, 2, 0, false, Small(0)},
      {"BcdToLargeInt", Bcd(INT64_MAX, 4), FLD_LARGEINT, 8, 0, true, Large(922337203685477)},
      {"BcdToFloat", Bcd(125000, 1), FLD_FLOAT, 8, 0, true, Flt(12.5)},
      {"MalformedBcdToFloatFails", ByteVal(FLD_BCD, std::vector<uint8_t>(34, 0xFF)), FLD_FLOAT, 8,
       0, false, Flt(0.0)},
      // Raw bytes of values.
      {"IntegerToShorterBytes", Int(1), FLD_BYTES, 2, 0, true, ByteVal(FLD_BYTES, {1, 0})},
      {"DateToLongerVarBytesIsZeroPadded", Day(0x01020304), FLD_VARBYTES, 6, 0, true,
       ByteVal(FLD_VARBYTES, {4, 3, 2, 1, 0, 0})},
      {"BooleanToBytes", Bool(1), FLD_BYTES, 2, 0, true, ByteVal(FLD_BYTES, {1, 0})},
      // Bytes sources: bytes as they are, cut with a zero only for a String.
      {"BytesToIntegerKeepsEveryByte", ByteVal(FLD_BYTES, {1, 2, 3, 4, 5}), FLD_INTEGER, 4, 0,
       true, Int(0x04030201)},
      {"ShortBytesToIntegerZeroExtends", ByteVal(FLD_VARBYTES, {1, 2}), FLD_INTEGER, 4, 0, true,
       Int(0x0201)},
      {"BytesToShorterVarBytesKeepsLastByte", ByteVal(FLD_BYTES, {1, 2, 3, 4, 5}), FLD_VARBYTES,
       3, 0, true, ByteVal(FLD_VARBYTES, {1, 2, 3})},
      {"BytesToShorterStringIsTerminated", ByteVal(FLD_BYTES, {'a', 'b', 'c', 'd', 'e', 'f'}),
       FLD_STRING, 4, 0, true, Str("abc")},
      {"BytesToBlobFails", ByteVal(FLD_BYTES, {1, 2, 3}), FLD_BLOB, 8, 0, false,
       ByteVal(FLD_BLOB, std::vector<uint8_t>(8, 0))},
      // Same type, and sources without rules.
      {"StringCutToSmallerSize", Str("abcdef"), FLD_STRING, 4, 0, true, Str("abc")},
      {"BcdKeepsItsScale", Bcd(123456, 4), FLD_BCD, 34, 2, true, Bcd(123456, 4)},
      {"BlobSourceIsLeftAsItIs", ByteVal(FLD_BLOB, {9, 8, 7}), FLD_INTEGER, 4, 0, true,
       ByteVal(FLD_BLOB, {9, 8, 7})},
      {"UntypedSourceIsLeftAsItIs", ByteVal(FLD_UNKNOWN, {6, 6}), FLD_STRING, 4, 0, true,
       ByteVal(FLD_UNKNOWN, {6, 6})},
  };
}

// Writes two digits and a space for each byte, the last one included, so a literal to compare with
// must end in a space, as in "01 00 ".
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

// The table is run as one test with non-fatal checks, so one wrong row does not hide the rows
// after it.
TEST(ConversionMatrix, EveryRuleConvertsOrFailsWithItsFailureValue) {
  for (const TConversionCase& c : MatrixCases()) {
    SCOPED_TRACE(c.Name);
    // 600 bytes cover the largest row and the room for text that the conversion asks for. The
    // filler is neither zero nor a plausible value, so missing padding or a missing zero byte
    // becomes visible.
    std::vector<uint8_t> buffer(600, 0xAA);  // stale bytes beyond the value
    std::memcpy(buffer.data(), c.Source.Bytes.data(), c.Source.Bytes.size());
    const uint16_t targetSize = c.TargetSize ? c.TargetSize : SizeOf(c.Expected);
    // The source size is the length of the builder's bytes, which for a String counts its zero
    // byte.
    const bool ok = ConvertFieldValue(c.Source.Type, SizeOf(c.Source), buffer.data(),
                                      c.TargetScale, targetSize, c.TargetType);
    EXPECT_EQ(ok, c.Converts);
    // Compares as many bytes as the expected value has: for "True" that is 5, and whatever follows
    // in a field of 6 is left unchecked. Hex text on both sides makes a difference readable in the
    // output.
    EXPECT_EQ(Hex(buffer.data(), c.Expected.Bytes.size()),
              Hex(c.Expected.Bytes.data(), c.Expected.Bytes.size()));
  }
}

// Kept out of the table because the expected day comes from the clock and not from a constant.
TEST(ConversionMatrix, TimeToTimestampTakesTodaysDate) {
  const int32_t ms = (13 * 60 + 45) * 60000;
  // The day is read before and after the conversion, so a run that crosses midnight can match
  // either one.
  const int32_t before = DateTimeToTimeStamp(Date()).Date;
  // 64 bytes is the smallest buffer the conversion accepts for values this short.
  std::vector<uint8_t> buffer(64, 0);
  std::memcpy(buffer.data(), &ms, 4);
  ASSERT_TRUE(ConvertFieldValue(FLD_TIME, 4, buffer.data(), 0, 8, FLD_TIMESTAMP));
  const int32_t after = DateTimeToTimeStamp(Date()).Date;
  double stamp;
  std::memcpy(&stamp, buffer.data(), 8);
  // Whole days are split off with floor, and the rest must equal the time exactly. That works on
  // doubles because these millisecond counts are whole numbers far below 2^53.
  const double day = std::floor(stamp / kDayMs);
  EXPECT_TRUE(day == before || day == after);
  EXPECT_EQ(stamp - day * kDayMs, ms);
}

// Covers the equal-type path with a target of 20 for a source of 4, where no cut applies and the
// text has to survive.
TEST(ConversionMatrix, StringToStringWritesNothingWhenTheTargetIsLarger) {
  std::vector<uint8_t> buffer = Str("abc").Bytes;
  // Grows the 4-byte value to the buffer size the conversion requires; the added bytes are zero.
  buffer.resize(64, 0);
  EXPECT_TRUE(ConvertFieldValue(FLD_STRING, 4, buffer.data(), 0, 20, FLD_STRING));
  EXPECT_STREQ(reinterpret_cast<const char*>(buffer.data()), "abc");
}

// --- AssignConvertedValue ---------------------------------------------------------------------

void SetValue(TExpToken& node, const TValue& v) {
  // The node's IsNull is not set here; a test that needs a NULL source sets it afterwards.
  node.DataType = v.Type;
  // The size must be set before the copy, which relies on the node having a buffer of that length.
  node.SetValueSize(int32_t(v.Bytes.size()));
  std::memcpy(node.ValueData(), v.Bytes.data(), v.Bytes.size());
}

void SetTarget(TExpToken& node, uint8_t type, int32_t size, uint8_t scale = 0) {
  node.DataType = type;
  node.SetValueSize(size);
  node.Scale = scale;
  // Fills the whole capacity and not just ValueSize, so each zero or terminator a test finds was
  // written by the call under test. As a Boolean the pattern 0x5555 is neither 0 nor 1.
  std::memset(node.ValueData(), 0x55, node.ValueCapacity);  // stale bytes
}

// The source keeps the value 77 beside its NULL mark, so zero bytes in the target show that the
// mark wins over the value.
TEST(AssignConvertedValue, NullSourceMakesTheTargetNullWithZeroBytes) {
  TExpToken source, target;
  SetValue(source, Int(77));
  source.IsNull = 1;
  SetTarget(target, FLD_INTEGER, 4);
  AssignConvertedValue(target, source);
  EXPECT_EQ(target.IsNull, 1);
  EXPECT_EQ(Hex(target.ValueData(), 4), "00 00 00 00 ");

  // Reuses the NULL Integer source. The BLOB shrinks from 40 bytes to 1, while the Integer target
  // above kept its size of 4.
  TExpToken blob;
  SetTarget(blob, FLD_BLOB, 40);
  AssignConvertedValue(blob, source);
  EXPECT_EQ(blob.IsNull, 1);
  EXPECT_EQ(blob.ValueSize, 1);
  EXPECT_EQ(blob.ValueData()[0], 0);
}

// ConvertFieldValue gives 0xFFFF for the same pair, as the table expects; the 1 found here comes
// from the normalising step that ends the assignment.
TEST(AssignConvertedValue, IntegerToBooleanNodeIsNormalisedToOne) {
  TExpToken source, target;
  SetValue(source, Int(5));
  SetTarget(target, FLD_BOOLEAN, 2);
  AssignConvertedValue(target, source);
  EXPECT_EQ(target.IsNull, 0);
  EXPECT_EQ(Hex(target.ValueData(), 2), "01 00 ");
}

TEST(AssignConvertedValue, FailedConversionMakesTheTargetNull) {
  TExpToken source, target;
  // 1e30 lies beyond even the 64-bit range, so it is refused before any integer is formed.
  SetValue(source, Flt(1e30));
  SetTarget(target, FLD_INTEGER, 4);
  AssignConvertedValue(target, source);
  EXPECT_EQ(target.IsNull, 1);
  EXPECT_EQ(Hex(target.ValueData(), 4), "00 00 00 00 ");

  // Out of range is a failure too, never the low bits.
  TExpToken text, small;
  // 70000 reads as a 32-bit number and fails later, at the SmallInt range check; its low bits
  // would have been 4464.
  SetValue(text, Str("70000"));
  SetTarget(small, FLD_SMALLINT, 2);
  AssignConvertedValue(small, text);
  EXPECT_EQ(small.IsNull, 1);
}

// A conversion that succeeds writes the value but leaves the mark to the caller, so code that
// reuses a target node has to clear IsNull itself.
TEST(AssignConvertedValue, SuccessKeepsIsNullAsTheEvaluatorLeftIt) {
  TExpToken source, target;
  SetValue(source, Int(5));
  SetTarget(target, FLD_FLOAT, 8);
  // Set before the call, so that the check below can tell an untouched mark from one that was
  // cleared.
  target.IsNull = 1;
  AssignConvertedValue(target, source);
  EXPECT_EQ(target.IsNull, 1);
  double d;
  std::memcpy(&d, target.ValueData(), 8);
  EXPECT_EQ(d, 5.0);
}

TEST(AssignConvertedValue, StringTargetIsCutAndTerminatedAtItsSize) {
  TExpToken source, target;
  // The source has 7 bytes with its zero. At size 4 the zero lands on index 3 and "abc" remains.
  SetValue(source, Str("abcdef"));
  SetTarget(target, FLD_STRING, 4);
  AssignConvertedValue(target, source);
  EXPECT_STREQ(reinterpret_cast<const char*>(target.ValueData()), "abc");

  TExpToken number, text;
  // The other way to a cut text: the number is first written out as "1234.5", which needs 7 bytes,
  // and is then cut to 4 characters and a zero.
  SetValue(number, Flt(1234.5));
  SetTarget(text, FLD_STRING, 5);
  AssignConvertedValue(text, number);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.ValueData()), "1234");
}

// Long strings leave the local scratch array for the heap: 1002 bytes plus 64 of text room make
// 1066, more than the 1024 of the array.
TEST(AssignConvertedValue, LongStringIsNotCutAtTheScratchSize) {
  TExpToken source, target;
  // The differing last letter, appended below, reveals a text that lost its end, and 1002 is
  // exactly 1000 + 1 + the zero byte.
  const std::string text(1000, 'x');
  SetValue(source, Str(text + "y"));
  SetTarget(target, FLD_STRING, 1002);
  AssignConvertedValue(target, source);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(target.ValueData())), text + "y");
}

TEST(AssignConvertedValue, BlobIsCopiedAsBytes) {
  TExpToken blob, text;
  // Nine bytes without a zero byte, so a terminator in the results below must come from the
  // assignment. Size 5 takes "memo " and turns its space into the zero.
  SetValue(blob, ByteVal(FLD_BLOB, {'m', 'e', 'm', 'o', ' ', 't', 'e', 'x', 't'}));
  SetTarget(text, FLD_STRING, 5);
  AssignConvertedValue(text, blob);
  EXPECT_STREQ(reinterpret_cast<const char*>(text.ValueData()), "memo");

  TExpToken wide;
  // With 20 bytes there is room for the whole BLOB, and the zero after it comes from clearing the
  // target before the copy.
  SetTarget(wide, FLD_STRING, 20);
  AssignConvertedValue(wide, blob);
  EXPECT_STREQ(reinterpret_cast<const char*>(wide.ValueData()), "memo text");

  TExpToken source, memo;
  SetValue(source, Str("abc"));
  // The prepared size of 100 is given up: the BLOB takes the source's 4 bytes, the zero byte among
  // them.
  SetTarget(memo, FLD_BLOB, 100);
  AssignConvertedValue(memo, source);
  EXPECT_EQ(memo.ValueSize, 4);
  EXPECT_STREQ(reinterpret_cast<const char*>(memo.ValueData()), "abc");
}

// --- Readers ------------------------------------------------------------------------------------

TEST(ValueReaders, IntegerAndFloatValuesOfEachType) {
  const int16_t s = -2;
  const uint16_t w = 65535;
  // The high half holds 7 and the low half 5, so a reader that cuts to 32 bits returns 5 and one
  // that does not returns the full number.
  const int64_t big = (int64_t(7) << 32) | 5;
  EXPECT_EQ(IntegerValueOf(FLD_SMALLINT, &s), -2);
  EXPECT_EQ(IntegerValueOf(FLD_WORD, &w), 65535);
  EXPECT_EQ(IntegerValueOf(FLD_LARGEINT, &big), 5);
  // A Float is not converted by the integer reader; it answers 0 by type, whatever the bytes hold.
  EXPECT_EQ(IntegerValueOf(FLD_FLOAT, &big), 0);
  // A nil value is answered before the type is looked at, so nothing is read through the pointer.
  EXPECT_EQ(IntegerValueOf(FLD_INTEGER, nullptr), 0);
  EXPECT_EQ(LargeIntValueOf(FLD_LARGEINT, &big), big);
  EXPECT_EQ(LargeIntValueOf(FLD_WORD, &w), 65535);

  const TValue bcd = Bcd(123456, 4);
  // The L suffix keeps the comparison in the wide type. 12.3456 has no exact binary form, so a
  // detour through double would show wherever long double is wider.
  EXPECT_EQ(FloatValueOf(FLD_BCD, bcd.Bytes.data()), 12.3456L);
  const double d = 2.5;
  EXPECT_EQ(FloatValueOf(FLD_FLOAT, &d), 2.5L);
  EXPECT_EQ(FloatValueOf(FLD_SMALLINT, &s), -2.0L);
  // A String has no number for this reader: text is not parsed, and the answer is 0 without an
  // error.
  EXPECT_EQ(FloatValueOf(FLD_STRING, "x"), 0.0L);

  EXPECT_EQ(NormalizeBool(0), 0);
  // 0xFFFF is the form of true that numeric conversions write, so this is the case the Boolean
  // nodes depend on.
  EXPECT_EQ(NormalizeBool(0xFFFF), 1);
  EXPECT_EQ(IntegerSign(-40), -1);
  EXPECT_EQ(IntegerSign(0), 0);
  // The sign is built from two comparisons, so the extreme value needs no negation or subtraction
  // that could overflow.
  EXPECT_EQ(IntegerSign(INT32_MAX), 1);
}

}  // namespace
}  // namespace tb
