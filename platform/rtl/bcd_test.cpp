/*
 * Checks the packed record at three levels: the exact bytes and nibbles, the conversions to and
 * from Currency with their rounding and range limits, and the text and comparison functions. Many
 * cases build a record with one function and read it back with another, so a failure may lie on
 * either side. Outputs are often preset to a marker value to show whether a failed call left them
 * alone.
 */
#include "platform/rtl/bcd.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// The texts below are written with a point and depend on this separator; the comma case changes a
// copy.
const TFormatSettings kFs = DefaultFormatSettings();

// Spells out the stored digits including padding zeros, which BcdToStr would strip.
std::string Digits(const TBcd& b) {
  std::string s;
  for (int i = 0; i < b.Precision; ++i) s += static_cast<char>('0' + BcdDigit(b, i));
  return s;
}

TEST(BcdLayout, CanonicalFormIsRightAlignedNibbles) {
  TBcd b;
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(123400), b));  // 12.34
  EXPECT_EQ(b.Precision, 32);
  EXPECT_EQ(b.SignSpecialPlaces, 4);
  EXPECT_EQ(Digits(b), "00000000000000000000000000123400");
  // The last six of 32 digits are 26 to 31, so "123400" fills bytes 13 to 15.
  EXPECT_EQ(b.Fraction[13], 0x12);
  EXPECT_EQ(b.Fraction[14], 0x34);
  EXPECT_EQ(b.Fraction[15], 0x00);
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(-15000), b, 10, 2));  // -1.5 at scale 2
  EXPECT_EQ(b.Precision, 10);
  // The sign bit 0x80 together with 2 places.
  EXPECT_EQ(b.SignSpecialPlaces, 0x82);
  EXPECT_EQ(Digits(b), "0000000150");
  // Ten digits take bytes 0 to 4. Since b held a 32-digit record before, this also shows that old
  // nibbles are cleared.
  for (int i = 5; i < 32; ++i) EXPECT_EQ(b.Fraction[i], 0) << i;
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(15000), b, 32, 6));
  EXPECT_EQ(Digits(b).substr(24), "01500000");
  EXPECT_EQ(BcdToStr(b, kFs), "1.5");
}

// The extremes of int64_t have 19 digits, so precision 19 is the tightest that holds all these
// values at 4 decimals.
TEST(BcdCurrency, RoundTripsEveryCurrencyShape) {
  const int64_t raws[] = {0, 1, -1, 9999, 10000, -10000, 123456789, -987654321012,
                          INT64_MAX, INT64_MIN, INT64_MAX - 1, 5000};
  for (int64_t raw : raws) {
    TBcd b;
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(raw), b)) << raw;
    Currency back;
    ASSERT_TRUE(BCDToCurr(b, back)) << raw;
    EXPECT_EQ(back.Value, raw);
    TBcd b19;
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(raw), b19, 19, 4)) << raw;
    ASSERT_TRUE(BCDToCurr(b19, back));
    EXPECT_EQ(back.Value, raw);
  }
}

// The raw values are ten-thousandths: 10050 is 1.005, a tie that stays at the even 1.00, while
// 10150 goes up to 1.02. 10051 is past the tie and rounds up to 1.01.
TEST(BcdCurrency, FewerDecimalsRoundHalfToEven) {
  struct Case {
    int64_t raw;
    int decimals;
    int64_t back;
  } cases[] = {{10050, 2, 10000}, {10150, 2, 10200}, {-10150, 2, -10200}, {10051, 2, 10100},
               {25000, 0, 20000}, {35000, 0, 40000}, {-1, 2, 0},          {4999, 0, 0}};
  for (const auto& c : cases) {
    TBcd b;
    ASSERT_TRUE(CurrToBCD(Currency::FromRaw(c.raw), b, 32, c.decimals));
    Currency back;
    ASSERT_TRUE(BCDToCurr(b, back));
    EXPECT_EQ(back.Value, c.back) << c.raw << " at " << c.decimals;
    if (c.back == 0) {
      EXPECT_FALSE(BcdIsNegative(b)) << "a zero result carries no sign";
    }
  }
}

TEST(BcdCurrency, PrecisionTooSmallOrBadArgumentsFail) {
  TBcd b;
  EXPECT_FALSE(CurrToBCD(Currency::FromRaw(1234500), b, 4, 2));  // 123.45 needs 5 digits
  // The refused call has zeroed the record instead of leaving it half written.
  EXPECT_EQ(b.Precision, 0);
  EXPECT_TRUE(CurrToBCD(Currency::FromRaw(1234500), b, 5, 2));
  EXPECT_FALSE(CurrToBCD(Currency::FromRaw(1), b, 0, 0));
  EXPECT_FALSE(CurrToBCD(Currency::FromRaw(1), b, 33, 4));
  // More decimals than digits is refused, whatever the value.
  EXPECT_FALSE(CurrToBCD(Currency::FromRaw(1), b, 3, 4));
  EXPECT_FALSE(CurrToBCD(MaxCurrency, b, 18, 4));
}

TEST(BcdCurrency, ExtraDecimalsRoundAndMalformedRecordsFail) {
  TBcd b;
  Currency c;
  // The first dropped digit is 6, so 1.2345 goes up without a tie.
  ASSERT_TRUE(TryStrToBcd("1.234565", b, kFs));
  ASSERT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c.Value, 12346);
  // The trailing zero is stripped on reading, which leaves an exact tie after 1.2345; the odd 5
  // goes up.
  ASSERT_TRUE(TryStrToBcd("1.234550", b, kFs));
  ASSERT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c.Value, 12346);
  // The same tie after an even 4 stays down.
  ASSERT_TRUE(TryStrToBcd("1.23445", b, kFs));
  ASSERT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c.Value, 12344);
  // The 1 after the 5 puts this beyond a tie, so the even 4 goes up as well.
  ASSERT_TRUE(TryStrToBcd("-1.234451", b, kFs));
  ASSERT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c.Value, -12345);
  // This is 2^63 ten-thousandths, one too many for a positive value but exactly the lowest
  // negative one.
  ASSERT_TRUE(TryStrToBcd("922337203685477.5808", b, kFs));
  c = Currency::FromRaw(9);
  EXPECT_FALSE(BCDToCurr(b, c));
  EXPECT_EQ(c.Value, 9);
  ASSERT_TRUE(TryStrToBcd("-922337203685477.5808", b, kFs));
  EXPECT_TRUE(BCDToCurr(b, c));
  EXPECT_EQ(c, MinCurrency);
  TBcd zero{};
  EXPECT_TRUE(BCDToCurr(zero, c));
  EXPECT_EQ(c.Value, 0);
  TBcd bad{};
  bad.Precision = 2;
  // The low nibble is 10, which is no decimal digit.
  bad.Fraction[0] = 0x1A;
  EXPECT_FALSE(BCDToCurr(bad, c));
  EXPECT_THROW(BcdToStr(bad, kFs), EConvertError);
  // The first digits are valid now, so Precision alone makes the record malformed.
  bad.Precision = 33;
  bad.Fraction[0] = 0x11;
  EXPECT_FALSE(BCDToCurr(bad, c));
}

// Sets the sign bit over all-zero digits by hand, since the writers do not produce such a record.
TEST(BcdNegativeZero, ReadsAsPlainZero) {
  TBcd negZero{};
  negZero.Precision = 4;
  negZero.SignSpecialPlaces = 0x82;
  Currency c = Currency::FromRaw(5);
  ASSERT_TRUE(BCDToCurr(negZero, c));
  EXPECT_EQ(c.Value, 0);
  EXPECT_EQ(BcdToStr(negZero, kFs), "0");
  TBcd zero = StrToBcd("0", kFs);
  EXPECT_EQ(BcdCompare(negZero, zero), 0);
  TBcd fromText = StrToBcd("-0.00", kFs);
  EXPECT_FALSE(BcdIsNegative(fromText));
}

TEST(BcdText, ReadingAndWriting) {
  TBcd b = StrToBcd("12.3400", kFs);
  EXPECT_EQ(b.Precision, 6);
  EXPECT_EQ(BcdPlaces(b), 4);
  EXPECT_EQ(BcdToStr(b, kFs), "12.34");
  b = StrToBcd(" -007.5 ", kFs);
  // Both leading zeros are dropped, so only 7 and 5 are stored.
  EXPECT_EQ(b.Precision, 2);
  EXPECT_EQ(b.SignSpecialPlaces, 0x81);
  EXPECT_EQ(BcdToStr(b, kFs), "-7.5");
  b = StrToBcd("0.05", kFs);
  EXPECT_EQ(BcdToStr(b, kFs), "0.05");
  b = StrToBcd("12345678901234567890123456789012", kFs);
  EXPECT_EQ(b.Precision, 32);
  EXPECT_EQ(BcdToStr(b, kFs), "12345678901234567890123456789012");
  TFormatSettings comma = kFs;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(BcdToStr(StrToBcd("1,25", comma), comma), "1,25");
  // The long entry has 33 digits, one more than a record holds; "1,5" has the wrong separator for
  // kFs.
  const char* bad[] = {"", "-", "1e5", "1.2.3", "abc", "123456789012345678901234567890123", "1,5"};
  for (const char* t : bad) {
    TBcd r{};
    r.Precision = 7;
    EXPECT_FALSE(TryStrToBcd(t, r, kFs)) << t;
    EXPECT_EQ(r.Precision, 7);
  }
  try {
    StrToBcd("x", kFs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid BCD value");
  }
}

TEST(BcdCompareTest, ByNumericValue) {
  auto B = [](const char* t) { return StrToBcd(t, kFs); };
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {{"1.50", "1.5", 0},   {"-2", "1", -1},     {"-2", "-3", 1},   {"10", "9.99", 1},
               {"0.001", "0.01", -1}, {"-0.5", "-0.25", -1}, {"100", "100.0001", -1}, {"0", "-0", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(BcdCompare(B(c.a), B(c.b)), c.expected) << c.a << " vs " << c.b;
    // Swapping the operands must flip the sign, which also keeps equal pairs at 0.
    EXPECT_EQ(BcdCompare(B(c.b), B(c.a)), -c.expected) << c.b << " vs " << c.a;
  }
  // Equal values with different layouts: 32 digits with 4 places against 2 digits with 1 place.
  TBcd canonical;
  ASSERT_TRUE(CurrToBCD(Currency::FromRaw(15000), canonical));
  EXPECT_EQ(BcdCompare(canonical, B("1.5")), 0);
}

}  // namespace
}  // namespace tb
