/*
 * Checks the numeric helpers by outcome: rounding and cutting in Extended and in Currency, powers,
 * BCD and old-format conversion, validity of constant texts, byte-string scans and minimum or
 * maximum. Table suites feed one struct per case through a parameterized test, and the rest are
 * plain tests with the edge values written in place. Currency amounts pass through Money, so input
 * and expectation are parsed the same way. Several Extended checks demand exact equality or a
 * relative error near 1e-18, which only holds when Extended carries more bits than double. No test
 * depends on another, so they may run in any order.
 */
#include "engine/storage/convert/numhelp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// The default settings read "." as the decimal separator, so amounts in the tables must be written
// that way.
Currency Money(const char* text) { return StrToCurr(text, DefaultFormatSettings()); }

// --- Floating-point rounding ----------------------------------------------------------------------

struct FloatCase {
  const char* name;
  uint8_t decimals;
  // The suffix of the literal matters: 2.345 is rounded to double before it is widened, while
  // 2.345L keeps the extended value, and the two can round to different results.
  Extended x;
  Extended expected;
};

class RoundFloatTable : public ::testing::TestWithParam<FloatCase> {};

TEST_P(RoundFloatTable, RoundsHalfAwayFromZeroThroughTheScaledValue) {
  const FloatCase& c = GetParam();
  const Extended got = RoundFloat(c.decimals, c.x);
  // The relative part allows about 2.4e-18 at 2.35, a few units in the last place of an 80-bit
  // extended but far below the error of a double. The absolute part keeps the tolerance above zero
  // when the expected value is 0.
  EXPECT_LE(std::fabs(got - c.expected), std::fabs(c.expected) * 1e-18L + 1e-30L)
      << c.name << ": " << static_cast<double>(got);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundFloatTable,
    ::testing::Values(FloatCase{"halfUp", 0, 2.5L, 3.0L},
                      FloatCase{"negativeHalfAway", 0, -2.5L, -3.0L},
                      FloatCase{"belowHalf", 0, 2.49L, 2.0L},
                      FloatCase{"negativeBelowHalf", 0, -2.49L, -2.0L},
                      FloatCase{"zero", 5, 0.0L, 0.0L},
                      FloatCase{"twoDecimalsOfDouble", 2, 2.345, 2.35L},  // double 2.3450000000000002
                      FloatCase{"negativeTwoDecimalsOfDouble", 2, -2.345, -2.35L},
                      // The extended 2.345 lies just below the half: the scaled value decides.
                      FloatCase{"twoDecimalsOfExtended", 2, 2.345L, 2.34L},
                      // 0.01 built as 0.1 x 0.1 is not exact, so 0.125 scales below 12.5.
                      FloatCase{"inexactPowerOfTen", 2, 0.125L, 0.12L},
                      FloatCase{"oneDecimal", 1, 0.25L, 0.3L},
                      FloatCase{"capAt20", 25, 1.5L, 1.5L}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundFloat, DecimalsAboveTwentyBehaveAsTwenty) {
  // Equality is exact because both calls should work with the same unit; one built from 25 factors
  // would scale the value differently.
  for (Extended x : {1.23456789L, -0.5L, 1e-19L, 12345.6789L})
    EXPECT_EQ(RoundFloat(25, x), RoundFloat(20, x));
}

TEST(RoundFloat, UsesPowersBuiltByRepeatedMultiplication) {
  // Int(x / 0.1^d + 0.5) * 0.1^d with 0.1^d as the product of d factors of 0.1.
  Extended unit = 0.1L;
  // Starts at 1 because unit already holds one factor, so the loop ends with the three factors
  // that three decimals need.
  for (int i = 1; i < 3; ++i) unit *= 0.1L;
  const Extended x = 7.0005L;
  // 7.0005 scales to about 7000.5, right at the half, so the last bits of unit decide between
  // 7.000 and 7.001. Writing the unit as 0.001L could therefore change the result.
  EXPECT_EQ(RoundFloat(3, x), std::trunc(x / unit + 0.5L) * unit);
}

TEST(TruncateFloat, CutsTowardZero) {
  // 2.999 scales to about 299.9 and is cut to 299. The unit 0.01 is not exact in binary, so the
  // product is compared with a tolerance, unlike the cases without decimals below.
  EXPECT_NEAR(double(TruncateFloat(2, 2.999L)), 2.99, 1e-15);
  EXPECT_NEAR(double(TruncateFloat(2, -2.999L)), -2.99, 1e-15);
  EXPECT_EQ(TruncateFloat(0, -2.7L), -2.0L);
  EXPECT_EQ(TruncateFloat(0, 2.7L), 2.0L);
  EXPECT_EQ(TruncateFloat(3, 0.0L), 0.0L);
  EXPECT_EQ(TruncateFloat(25, 1.25e-10L), TruncateFloat(20, 1.25e-10L));
}

TEST(TruncateFloat, ScaledValueBeyondSixtyFourBitsRaisesInsteadOfWrapping) {
  // The limit applies to the scaled value, not to the argument: 1e18 fits in 64 bits, but two
  // decimals make it 1e20, beyond 2^63 - 1 (about 9.22e18).
  EXPECT_THROW(TruncateFloat(2, 1e18L), EInvalidOp);
  EXPECT_THROW(TruncateFloat(0, 1e19L), EInvalidOp);
  EXPECT_THROW(TruncateFloat(0, -1e19L), EInvalidOp);
  EXPECT_THROW(TruncateFloat(20, 1.0L), EInvalidOp);  // 1e20 does not fit
  // A NaN has no integer value at all, so it must raise just as a value out of range does.
  EXPECT_THROW(TruncateFloat(1, std::nanl("")), EInvalidOp);
  EXPECT_EQ(TruncateFloat(0, 9.2e18L), 9.2e18L);
}

TEST(PowerOfFloat, SpecialCasesAndRepeatedProduct) {
  // The exponent is the first argument. Swapping the two still compiles, and PowerOfFloat(3, 2.0L)
  // is 8, not 9.
  EXPECT_EQ(PowerOfFloat(0, 7.0L), 1.0L);
  // The exponent 0 takes precedence over the base 0, so this gives 1 and not 0.
  EXPECT_EQ(PowerOfFloat(0, 0.0L), 1.0L);
  EXPECT_EQ(PowerOfFloat(1, 7.5L), 7.5L);
  EXPECT_EQ(PowerOfFloat(9, 0.0L), 0.0L);
  EXPECT_EQ(PowerOfFloat(3, 2.0L), 8.0L);
  EXPECT_EQ(PowerOfFloat(3, -2.0L), -8.0L);
  // Exact equality pins the plain left-to-right product; a library power function could differ in
  // the last bit.
  EXPECT_EQ(PowerOfFloat(3, 0.1L), 0.1L * 0.1L * 0.1L);
  EXPECT_EQ(FloatIntPart(-3.9L), -3.0L);
}

// --- Currency rounding ----------------------------------------------------------------------------

struct CurrencyCase {
  const char* name;
  uint8_t decimals;
  // Both amounts are compared as Currency values, so trailing zeros do not matter: "1" also stands
  // for 1.00.
  const char* value;
  const char* expected;
};

class RoundCurrencyTable : public ::testing::TestWithParam<CurrencyCase> {};
TEST_P(RoundCurrencyTable, RoundsHalfAwayFromZeroExactly) {
  const CurrencyCase& c = GetParam();
  EXPECT_EQ(RoundCurrency(c.decimals, Money(c.value)), Money(c.expected)) << c.name;
}
// Currency counts ten-thousandths, so the halves here are exact. 1.005 is 10050, and at two
// decimals the remainder 50 of 100 is a half that goes up to 10100, or 1.01. 1.0049 leaves 49 and
// falls to 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RoundCurrencyTable,
    ::testing::Values(CurrencyCase{"halfUp", 0, "2.5", "3"},
                      CurrencyCase{"negativeHalf", 0, "-2.5", "-3"},
                      CurrencyCase{"belowHalf", 0, "2.4999", "2"},
                      CurrencyCase{"twoDecimalsHalf", 2, "1.005", "1.01"},
                      CurrencyCase{"twoDecimalsNegativeHalf", 2, "-1.005", "-1.01"},
                      CurrencyCase{"twoDecimalsBelow", 2, "1.0049", "1"},
                      CurrencyCase{"threeDecimals", 3, "0.0005", "0.001"},
                      CurrencyCase{"fourIsIdentity", 4, "1.2345", "1.2345"},
                      CurrencyCase{"capAtFour", 9, "1.2345", "1.2345"},
                      CurrencyCase{"zero", 2, "0", "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares CurrencyCase with the rounding table but needs a fixture type of its own, because cases
// are instantiated per fixture.
class TruncateCurrencyTable : public ::testing::TestWithParam<CurrencyCase> {};
TEST_P(TruncateCurrencyTable, CutsTowardZeroExactly) {
  const CurrencyCase& c = GetParam();
  EXPECT_EQ(TruncateCurrency(c.decimals, Money(c.value)), Money(c.expected)) << c.name;
}
// The largest amount can be cut to whole units without leaving the range, whereas rounding it
// would go up to 922337203685478 and overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateCurrencyTable,
    ::testing::Values(CurrencyCase{"negativeOneDecimal", 1, "-2.99", "-2.9"},
                      CurrencyCase{"positiveOneDecimal", 1, "2.99", "2.9"},
                      CurrencyCase{"wholeUnits", 0, "2.99", "2"},
                      CurrencyCase{"negativeWholeUnits", 0, "-2.99", "-2"},
                      CurrencyCase{"capAtFour", 7, "-0.0001", "-0.0001"},
                      CurrencyCase{"largest", 0, "922337203685477.5807", "922337203685477"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundCurrency, RoundingAwayBeyondTheRangeRaises) {
  // The fraction of MaxCurrency is .5807, so rounding goes to 922337203685478, which Currency
  // cannot hold. The last check has the same whole part with .4, rounds down and stays in range.
  EXPECT_THROW(RoundCurrency(0, MaxCurrency), EOverflow);
  EXPECT_THROW(RoundCurrency(0, MinCurrency), EOverflow);
  EXPECT_EQ(RoundCurrency(0, Money("922337203685477.4")), Money("922337203685477"));
}

TEST(CurrencyIntPart, WholeUnitsTowardZero) {
  EXPECT_EQ(CurrencyIntPart(Money("-7.9999")), Money("-7"));
  EXPECT_EQ(CurrencyIntPart(Money("7.9999")), Money("7"));
}

TEST(PowerOfCurrency, ProductsRoundedToFourDecimalsEachStep) {
  EXPECT_EQ(PowerOfCurrency(0, Money("5")), Money("1"));
  EXPECT_EQ(PowerOfCurrency(1, Money("5.5")), Money("5.5"));
  EXPECT_EQ(PowerOfCurrency(7, Money("0")), Money("0"));
  // 1.5 x 1.5 = 2.25 and 2.25 x 1.5 = 3.375 both fit in four decimals, so no step loses anything
  // here.
  EXPECT_EQ(PowerOfCurrency(3, Money("1.5")), Money("3.375"));
  // 0.0001 squared is below half a ten-thousandth.
  EXPECT_EQ(PowerOfCurrency(2, Money("0.0001")), Money("0"));
  // 1.0001^2 = 1.00020001 -> 1.0002; x 1.0001 = 1.00030002 -> 1.0003.
  EXPECT_EQ(PowerOfCurrency(3, Money("1.0001")), Money("1.0003"));
  // The square is 1e16, while Currency ends near 9.22e14.
  EXPECT_THROW(PowerOfCurrency(2, Money("100000000")), EOverflow);
}

// --- Currency and BCD --------------------------------------------------------------------------------

TEST(CurrencyToBcd, PrecisionThirtyTwoWithTheGivenPlaces) {
  TBcd bcd;
  CurrencyToBcd(2, bcd, Money("12.34"));
  // The precision is 32 although 12.34 has only four digits; two of the 32 are decimals, which
  // leaves 30 for the whole part.
  EXPECT_EQ(bcd.Precision, 32);
  EXPECT_EQ(BcdPlaces(bcd), 2);
  EXPECT_FALSE(BcdIsNegative(bcd));
  EXPECT_EQ(BcdToCurrency(bcd), Money("12.34"));

  // The record still holds 12.34 from the call above, so the conversion must replace its digits,
  // places and sign rather than rely on a fresh record.
  CurrencyToBcd(4, bcd, Money("-0.0007"));
  EXPECT_TRUE(BcdIsNegative(bcd));
  EXPECT_EQ(BcdToCurrency(bcd), Money("-0.0007"));

  CurrencyToBcd(0, bcd, Money("922337203685477"));
  EXPECT_EQ(BcdToCurrency(bcd), Money("922337203685477"));
}

TEST(CurrencyToBcd, PlacesThatLeaveNoRoomForTheDigitsRaise) {
  TBcd bcd;
  // Forty decimals are more than the 32 digits of the record, so not even the digit 1 has a place.
  EXPECT_THROW(CurrencyToBcd(40, bcd, Money("1")), EConvertError);
}

TEST(BcdToCurrency, PrecisionZeroIsZeroWhateverTheDigits) {
  TBcd bcd;
  bcd.Precision = 0;
  // These digits would read as 99 if they were looked at; the zero precision has to be tested
  // before them.
  bcd.Fraction[0] = 0x99;
  EXPECT_EQ(BcdToCurrency(bcd), Currency{});
}

TEST(BcdToCurrency, MalformedRecordRaisesInsteadOfGivingZero) {
  TBcd bcd;
  bcd.Precision = 4;
  bcd.SignSpecialPlaces = 2;
  // Each byte packs two decimal digits, the high nibble first, so the second digit here is not a
  // decimal one.
  bcd.Fraction[0] = 0x1A;  // nibble 10
  EXPECT_THROW(BcdToCurrency(bcd), EConvertError);

  TBcd huge;
  huge.Precision = 20;  // 20 integer digits, beyond the Currency range
  // Ten bytes of two digits each fill exactly the twenty digits announced by the precision.
  for (int i = 0; i < 10; ++i) huge.Fraction[i] = 0x99;
  EXPECT_THROW(BcdToCurrency(huge), EOverflow);
}

// --- Old-format decimals ----------------------------------------------------------------------------

struct LegacyCase {
  // The last decimal digit of v is the number of decimals and the digits before it are the amount:
  // 123452 is 12345 with 2 decimals, 123.45, and -73 is -7 with 3 decimals, -0.007.
  int64_t v;
  const char* expected;
};

class LegacyDecimalTable : public ::testing::TestWithParam<LegacyCase> {};
TEST_P(LegacyDecimalTable, LastDigitCountsTheDecimals) {
  const LegacyCase& c = GetParam();
  EXPECT_EQ(LegacyDecimalToCurrency(c.v, DefaultFormatSettings()), Money(c.expected)) << c.v;
  // The separators are swapped against the default, and the result must stay the same. The
  // expected amount is still parsed by Money with the default settings.
  TFormatSettings comma;
  comma.DecimalSeparator = ',';
  comma.ThousandSeparator = '.';
  EXPECT_EQ(LegacyDecimalToCurrency(c.v, comma), Money(c.expected)) << c.v << " with comma";
}
// 1230 is 123 with no decimals. 9 has nothing before its count digit, so the amount is 0.
// 123456788 is 12345678 with 8 decimals, 0.12345678, which four decimals turn into 0.1235.
INSTANTIATE_TEST_SUITE_P(Cases, LegacyDecimalTable,
                         ::testing::Values(LegacyCase{123452, "123.45"}, LegacyCase{52, "0.05"},
                                           LegacyCase{-73, "-0.007"}, LegacyCase{1230, "123"},
                                           LegacyCase{0, "0"}, LegacyCase{10, "1"},
                                           LegacyCase{-1500, "-150"}, LegacyCase{9, "0"},
                                           // Eight decimals round half to even at the fourth.
                                           LegacyCase{123456788, "0.1235"}),
                         [](const auto& info) {
                           const int64_t v = info.param.v;
                           // Test names cannot hold a minus sign, so it is spelled out. INT64_MIN
                           // must not be added to the table, since -v would overflow for it.
                           return (v < 0 ? "minus" : "v") + std::to_string(v < 0 ? -v : v);
                         });

// --- Validity of constant texts -------------------------------------------------------------------------

TEST(ConstantTexts, IntegerRangesOfEachType) {
  EXPECT_FALSE(IsValidWordText("65536"));
  EXPECT_FALSE(IsValidWordText("-1"));
  EXPECT_TRUE(IsValidWordText("65535"));
  EXPECT_TRUE(IsValidWordText("0"));
  EXPECT_TRUE(IsValidSmallIntText("-32768"));
  EXPECT_FALSE(IsValidSmallIntText("-32769"));
  EXPECT_FALSE(IsValidSmallIntText("32768"));
  EXPECT_TRUE(IsValidIntegerText("-2147483648"));
  EXPECT_FALSE(IsValidIntegerText("2147483648"));
  // The lowest value has a magnitude one above the highest, so reading the digits as a positive
  // number and negating it afterwards would reject this text.
  EXPECT_TRUE(IsValidLargeIntText("-9223372036854775808"));
  EXPECT_FALSE(IsValidLargeIntText("9223372036854775808"));
}

TEST(ConstantTexts, OnlyDecimalIntegersCount) {
  // "$FF" and "0x10" are hexadecimal forms that Pascal-style integer conversion accepts, and "1.0"
  // and "1e3" have whole values, yet all four must be refused as constants.
  for (const char* text : {"", " ", "12a", "1.0", "$FF", "0x10", "1e3", "--1"}) {
    EXPECT_FALSE(IsValidIntegerText(text)) << text;
    EXPECT_FALSE(IsValidLargeIntText(text)) << text;
  }
  EXPECT_TRUE(IsValidIntegerText("+17"));
}

TEST(ConstantTexts, EngineFormsAreLocaleFree) {
  EXPECT_TRUE(IsValidEngineFloatText("1.5"));
  EXPECT_TRUE(IsValidEngineFloatText("-1.5E-3"));
  EXPECT_FALSE(IsValidEngineFloatText("1,5"));
  EXPECT_TRUE(IsValidEngineBcdText("12.3456"));
  EXPECT_FALSE(IsValidEngineBcdText("12,3456"));
  EXPECT_TRUE(IsValidEngineBooleanText("tRuE"));
  EXPECT_FALSE(IsValidEngineBooleanText("1"));
  // Month and day may have a single digit, but the separator must be "-".
  EXPECT_TRUE(IsValidEngineDateText("2004-6-3"));
  EXPECT_FALSE(IsValidEngineDateText("2004/06/03"));
  EXPECT_TRUE(IsValidEngineTimeText("12:30:15.5"));
  EXPECT_FALSE(IsValidEngineTimeText("25:00"));
  EXPECT_TRUE(IsValidEngineTimeStampText("2004-06-30 10:30"));
  EXPECT_TRUE(IsValidEngineTimeStampText("2004-06-30 10:30 PM"));
  // A time alone is no timestamp: the date part is required, while the "PM" suffix is optional.
  EXPECT_FALSE(IsValidEngineTimeStampText("10:30 PM"));
}

TEST(ConstantTexts, LocaleDatesFollowTheGivenFormats) {
  const TFormatSettings fs = DefaultFormatSettings();  // dd/mm/yyyy, hh:mm
  EXPECT_TRUE(IsValidDateText("30/06/2004", fs));
  EXPECT_FALSE(IsValidDateText("2004-06-30", fs));
  EXPECT_TRUE(IsValidTimeText("10:30", fs));
  EXPECT_FALSE(IsValidTimeText("10:70", fs));
  EXPECT_TRUE(IsValidDateTimeText("30/06/2004 10:30", fs));
  // The day is checked against the calendar and not just against 31: June has 30 days.
  EXPECT_FALSE(IsValidDateTimeText("31/06/2004 10:30", fs));
}

// --- Byte strings ------------------------------------------------------------------------------------------

TEST(ByteStrings, CommonPrefixStopsAtTheFirstDifferenceCountOr254) {
  std::vector<uint8_t> a(300, 7), b(300, 7);
  // A result of 254 does not tell whether the bytes after it also agree; here 46 more do.
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 254);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 3), 3);
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 0), 0);
  b[5] = 8;
  EXPECT_EQ(CommonPrefixLength(a.data(), b.data(), 300), 5);
}

TEST(ByteStrings, TrailingZerosCountBackwardFromTheLastByte) {
  std::vector<uint8_t> v(300, 0);
  v[0] = 1;
  // The pointer names the last byte and the scan runs toward lower addresses, so the count must
  // not reach before the start of the buffer.
  EXPECT_EQ(TrailingZeroCount(&v[299], 300), 254);
  EXPECT_EQ(TrailingZeroCount(&v[299], 10), 10);
  // v[3], v[2] and v[1] are zero and v[0] is 1, so the scan ends at 3 although four bytes were
  // allowed.
  EXPECT_EQ(TrailingZeroCount(&v[3], 4), 3);
  EXPECT_EQ(TrailingZeroCount(&v[0], 1), 0);
}

TEST(ByteStrings, ZeroBytesAndCopyListItems) {
  uint8_t bytes[5] = {1, 2, 3, 4, 5};
  ZeroBytes(bytes + 1, 3);
  EXPECT_EQ(bytes[0], 1);
  // The bytes are unsigned, so a sum of 0 means that all three are 0; their neighbours on both
  // sides must keep their values.
  EXPECT_EQ(bytes[1] + bytes[2] + bytes[3], 0);
  EXPECT_EQ(bytes[4], 5);
  ZeroBytes(bytes, 0);
  EXPECT_EQ(bytes[0], 1);

  int x = 1, y = 2;
  std::vector<int*> source;
  source.reserve(10);
  source = {&x, &y};
  // Asks for the room again, so the capacity check below does not depend on what the assignment
  // did to it.
  source.reserve(10);
  std::vector<int*> target = {&y, &y, &y};
  CopyListItems(source, target);
  EXPECT_EQ(target, source);
  // The copy is expected to take over the reserved room as well as the items, which plain vector
  // assignment does not promise.
  EXPECT_GE(target.capacity(), 10u);
}

// --- Minimum and maximum ------------------------------------------------------------------------------

TEST(MinMax, EqualFloatsGiveTheFirstArgument) {
  // 0.0 and -0.0 compare equal, so EXPECT_EQ could not tell which argument came back; the sign bit
  // can.
  EXPECT_FALSE(std::signbit(MaxOfFloats(0.0L, -0.0L)));
  EXPECT_TRUE(std::signbit(MaxOfFloats(-0.0L, 0.0L)));
  EXPECT_TRUE(std::signbit(MinOfFloats(-0.0L, 0.0L)));
  EXPECT_FALSE(std::signbit(MinOfFloats(0.0L, -0.0L)));
  EXPECT_EQ(MaxOfFloats(1.5L, 2.5L), 2.5L);
  EXPECT_EQ(MinOfFloats(1.5L, 2.5L), 1.5L);
}

TEST(MinMax, EachWidthOrdersItsOwnRange) {
  EXPECT_EQ(MaxOfIntegers(-5, 3), 3);
  EXPECT_EQ(MinOfIntegers(-5, 3), -5);
  // The distance between these two does not fit in 64 bits, so a comparison by subtraction would
  // overflow and could give the wrong order.
  EXPECT_EQ(MaxOfLargeInts(INT64_MIN, INT64_MAX), INT64_MAX);
  EXPECT_EQ(MinOfLargeInts(INT64_MIN, INT64_MAX), INT64_MIN);
  // Read as a signed 16-bit number 65535 would be -1 and lose to 1, so this pair shows that words
  // compare unsigned.
  EXPECT_EQ(MaxOfWords(65535, 1), 65535);
  EXPECT_EQ(MinOfWords(65535, 1), 1);
  EXPECT_EQ(MaxOfSmallInts(-32768, 32767), 32767);
  EXPECT_EQ(MinOfSmallInts(-32768, 32767), -32768);
  EXPECT_EQ(MaxOfCurrencies(Money("-1"), Money("0.0001")), Money("0.0001"));
  EXPECT_EQ(MinOfCurrencies(Money("-1"), Money("0.0001")), Money("-1"));
}

}  // namespace
}  // namespace tb
