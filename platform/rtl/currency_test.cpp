/*
 * Pins down how Currency rounds, where it refuses to give a result, and how it is written and read
 * as text. Many expected values are raw counts of ten-thousandths, so an error of one step shows
 * directly. Failures are checked by exception type or, for the Try functions, by a false return.
 * The tests share one constant settings object and copy it when they need a different decimal
 * separator.
 */
#include "platform/rtl/currency.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

const TFormatSettings kFs = DefaultFormatSettings();

// 0.03125 and 0.09375 are exact in binary, so they give true ties: 312.5 goes to 312 and 937.5 to
// 938, the even neighbours. The negative cases show that the rule is symmetric about zero.
TEST(CurrencyFromFloat, RoundsHalfToEvenLikeTheUnit) {
  struct Case {
    Extended x;
    int64_t raw;
  } cases[] = {
      {0.03125L, 312},   {0.09375L, 938},   {-0.03125L, -312}, {-0.09375L, -938},
      {0.00005L, 0},     {0.00015L, 2},     {0.00025L, 2},     {-0.00015L, -2},
      {1.5L, 15000},     {0, 0},            {-0.0L, 0},
      // The double 0.00015 lies below the half: 1.4999... ten-thousandths.
      {static_cast<Extended>(0.00015), 1},
      {922337203685477.5807L, INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(Currency::FromExtended(c.x).Value, c.raw) << static_cast<double>(c.x);
  EXPECT_EQ(RoundHalfEven(2.5L), 2);
  EXPECT_EQ(RoundHalfEven(3.5L), 4);
  EXPECT_EQ(RoundHalfEven(-2.5L), -2);
}

TEST(CurrencyOverflow, RaisedNeverWrapped) {
  EXPECT_THROW(MaxCurrency + Currency::FromRaw(1), EOverflow);
  EXPECT_THROW(MinCurrency - Currency::FromRaw(1), EOverflow);
  // INT64_MIN lies one step further from zero than INT64_MAX, so the negated value has no 64-bit
  // form.
  EXPECT_THROW(-MinCurrency, EOverflow);
  EXPECT_THROW(MaxCurrency * int64_t(2), EOverflow);
  // The product would be 10^15 units, above the limit of about 9.22 x 10^14.
  EXPECT_THROW(Currency::FromInt(1000000) * Currency::FromInt(1000000000), EOverflow);
  EXPECT_THROW(Currency::FromExtended(1e15L), EOverflow);
  EXPECT_THROW(Currency::FromExtended(-1e15L), EOverflow);
  EXPECT_THROW(Currency::FromExtended(INFINITY), EOverflow);
  EXPECT_THROW(Currency::FromExtended(NAN), EInvalidOp);
  EXPECT_THROW(Currency::FromInt(922337203685478), EOverflow);
  // The largest whole number of units: scaled by 10,000 it ends 5,807 below INT64_MAX, so one more
  // unit does not fit.
  EXPECT_EQ(Currency::FromInt(922337203685477).Value, 9223372036854770000);
  EXPECT_THROW(Currency::FromInt(1) / Currency{}, EZeroDivide);
  EXPECT_THROW(Currency::FromInt(1) / int64_t(0), EZeroDivide);
  Currency c;
  EXPECT_FALSE(TryFloatToCurr(1e300L, c));
  EXPECT_FALSE(TryFloatToCurr(NAN, c));
  EXPECT_TRUE(TryFloatToCurr(-922337203685477.5808L, c));
  EXPECT_EQ(c, MinCurrency);
  try {
    (void)(MaxCurrency + MaxCurrency);
    FAIL();
  } catch (const EMathError& e) {
    EXPECT_STREQ(e.what(), "Floating point overflow");
  }
}

TEST(CurrencyArithmetic, ProductsAndQuotientsRoundHalfEven) {
  auto C = [](Extended x) { return Currency::FromExtended(x); };
  EXPECT_EQ(C(1.5L) * C(1.5L), C(2.25L));
  EXPECT_EQ((Currency::FromRaw(1) * C(0.5L)).Value, 0);  // 0.5 ten-thousandths
  EXPECT_EQ((Currency::FromRaw(3) * C(0.5L)).Value, 2);  // 1.5
  EXPECT_EQ((C(1) / C(3)).Value, 3333);
  // 20,000 / 30,000 x 10,000 is 6,666.67, which goes to 6,667.
  EXPECT_EQ((C(2) / C(3)).Value, 6667);
  EXPECT_EQ((C(-2) / C(3)).Value, -6667);
  // 5 / 2 is 2.5 and goes down to 2, while 7 / 2 below is 3.5 and goes up to 4.
  EXPECT_EQ((Currency::FromRaw(5) / int64_t(2)).Value, 2);
  EXPECT_EQ((Currency::FromRaw(7) / int64_t(2)).Value, 4);
  EXPECT_EQ(C(1.25L) + C(2.5L), C(3.75L));
  EXPECT_EQ(C(1.25L) - C(2.5L), C(-1.25L));
  EXPECT_EQ(C(1.25L) * int64_t(4), C(5));
  EXPECT_EQ(C(12.3456L).ToExtended(), 12.3456L);
  EXPECT_EQ(C(12.3456L).ToDouble(), 12.3456);
  EXPECT_LT(C(-1), C(1));
  Currency a = C(1);
  a += C(2);
  a -= C(0.5L);
  EXPECT_EQ(a, C(2.5L));
}

TEST(CurrencyText, GeneralForm) {
  struct Case {
    int64_t raw;
    const char* text;
  } cases[] = {{15000, "1.5"},        {-1, "-0.0001"},   {0, "0"},          {10000, "1"},
               {123450, "12.345"},    {-123456789, "-12345.6789"},
               {INT64_MAX, "922337203685477.5807"},     {INT64_MIN, "-922337203685477.5808"}};
  for (const auto& c : cases) EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw), kFs), c.text);
  TFormatSettings comma = kFs;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(CurrToStr(Currency::FromRaw(15000), comma), "1,5");
}

TEST(CurrencyText, FormattedForms) {
  auto R = Currency::FromRaw;
  EXPECT_EQ(CurrToStrF(R(10050), ffFixed, 2, kFs), "1.01");  // half away from zero on digits
  EXPECT_EQ(CurrToStrF(R(-10050), ffFixed, 2, kFs), "-1.01");
  EXPECT_EQ(CurrToStrF(R(12345678910), ffNumber, 2, kFs), "1,234,567.89");
  EXPECT_EQ(CurrToStrF(R(15000), ffCurrency, 2, kFs), "$1.50");
  EXPECT_EQ(CurrToStrF(R(-15000), ffCurrency, 2, kFs), "($1.50)");
  EXPECT_EQ(CurrToStrF(R(15000), ffFixed, 0, kFs), "2");
  // -0.0004 rounds to zero at two decimals, and the minus sign must go with it.
  EXPECT_EQ(CurrToStrF(R(-4), ffFixed, 2, kFs), "0.00");
  // A digits argument of 0 does not cut the general form: the decimal stays.
  EXPECT_EQ(CurrToStrF(R(15000), ffGeneral, 0, kFs), "1.5");
  EXPECT_EQ(CurrToStrF(R(INT64_MAX), ffGeneral, 0, kFs), "922337203685477.5807");
}

// Digits past the tie count: 0.00005 is exactly half a step and goes to 0, but 0.000050001 is just
// above it and goes to 1. Range is judged after rounding, so 922337203685477.58074 still fits.
TEST(CurrencyText, ReadingRoundsExactlyHalfToEven) {
  struct Case {
    const char* text;
    int64_t raw;
  } cases[] = {{" 12.345 ", 123450},  {"0.00005", 0},     {"0.00015", 2},        {"0.00025", 2},
               {"-0.00015", -2},      {"0.000050001", 1}, {"1e2", 1000000},      {"+1.5E-4", 2},
               {"-0", 0},             {".5", 5000},       {"5.", 50000},
               {"922337203685477.5807", INT64_MAX},        {"-922337203685477.5808", INT64_MIN},
               {"922337203685477.58074", INT64_MAX},       {"0.00000000000000000000000001", 0},
               {"00000000000000000000000000001", 10000}};
  for (const auto& c : cases) {
    Currency v;
    ASSERT_TRUE(TryStrToCurr(c.text, v, kFs)) << c.text;
    EXPECT_EQ(v.Value, c.raw) << c.text;
  }
  const char* bad[] = {"", " ", "-", "abc", "1,5", "1.2.3", "922337203685477.5808",
                       "-922337203685477.5809", "1e20", "1e", "$5", "1 000"};
  for (const char* b : bad) {
    // 77 is a marker: a failed read must leave the caller's value as it was.
    Currency v = Currency::FromRaw(77);
    EXPECT_FALSE(TryStrToCurr(b, v, kFs)) << b;
    EXPECT_EQ(v.Value, 77);
  }
  try {
    StrToCurr("x1", kFs);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'x1' is not a valid floating point value");
  }
  // Setting a comma replaces the point and does not add a second accepted form, so 1.5 fails
  // below.
  TFormatSettings comma = kFs;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(StrToCurr("1,5", comma).Value, 15000);
  Currency v;
  EXPECT_FALSE(TryStrToCurr("1.5", v, comma));
}

}  // namespace
}  // namespace tb
