/*
 * Pins the rounding, parsing, division, selection and random helpers to fixed inputs and results.
 * The table-driven tests call a helper for each row and name the failing row through a scoped
 * trace or a streamed input. Amounts are mostly compared for exact equality, so a double one
 * representable step off fails. The runtime's random generator is the only state the tests share,
 * and the check that needs a known seed sets it first.
 */
#include "app/helpers/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/rtl/random.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// One RoundAmount call, its arguments in parameter order, and the double it must return. The
// tables fill it by position, so the member order must match them.
struct RoundCase {
  int32_t Decimals;
  bool Exact;
  double X;
  double Expected;
};

// The double 1.005 lies just below the decimal, but its product 10049.99... becomes the integer
// 10050 first; the remainder 50 then carries it to 10100, which is 1.01. 1.2345 gives 12345,
// remainder 45, and falls to 1.23.
TEST(RoundAmountVectors, TwoDecimalsHalvesAwayFromZeroOnTenThousandths) {
  const RoundCase cases[] = {
      {2, false, 1.005, 1.01},
      {2, false, -1.005, -1.01},
      {2, false, 2.675, 2.68},
      {2, true, 1.005, 1.01},
      {2, false, 1.2345, 1.23},
      {2, false, 1.235, 1.24},
      {2, false, -1.235, -1.24},
      {2, false, 0, 0},
      {2, false, 0.00494, 0.0},
      {2, false, 0.004999, 0.01},  // 49.99 ten-thousandths are 50 first, then a half cent
      {2, false, 0.005, 0.01},
      {2, false, 1234567.895, 1234567.9},
      {2, false, 99.995, 100.0},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Decimals << " " << c.Exact << " " << c.X);
    EXPECT_EQ(RoundAmount(c.Decimals, c.Exact, c.X), c.Expected);
  }
}

// The ten-thousandths are computed in 80-bit precision: 0.01495 is 149.4999... there (the
// double 0.01495 lies below the decimal), while double arithmetic rounds the product up to 149.5
// and would give 0.02.
TEST(RoundAmountVectors, ExtendedProductKeepsValuesJustBelowTheHalfDown) {
  const RoundCase cases[] = {
      {2, false, 0.01495, 0.01}, {2, false, 0.02495, 0.02},   {2, false, 0.05495, 0.05},
      {2, false, 0.08495, 0.08}, {2, false, -0.01495, -0.01},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.X);
    // Proof that plain doubles would round these up.
    EXPECT_EQ(std::fabs(c.X * 10000) - std::trunc(std::fabs(c.X * 10000)), 0.5);
    EXPECT_EQ(RoundAmount(c.Decimals, c.Exact, c.X), c.Expected);
  }
}

// For 2.45 at 0 decimals, f is 0.05: 2.50 times 10 truncates to 25, whose last digit 5 pushes x to
// 2.50, and that rounds to 3. 2.44 gives 24, so there is no push and the result is 2. The exact
// rows round halves to even instead.
TEST(RoundAmountVectors, OtherDecimalCounts) {
  const RoundCase cases[] = {
      {0, false, 2.45, 3},
      {0, false, 2.44, 2},
      {0, true, 2.5, 2},
      {0, true, 3.5, 4},
      {0, false, 2.5, 3},
      {0, false, -2.44, -2},
      {-3, false, 2.45, 3},
      // Half up at one place more first: 0.249 is 0.25 there, then 0.3.
      {1, false, 0.249, 0.3},
      // The double 0.245 lies below the decimal, so the first rounding sees 0.24...
      {1, false, 0.245, 0.2},
      // The push is by +f whatever the sign: -2.45 + 0.05 is -2.40, so no push, and -2.45
      // rounds to -2 (the program only rounds non-negative values to 0 decimals).
      {0, false, -2.45, -2},
      {5, false, 1.234565, 1.23457},
      {5, false, 1.234564, 1.23456},
      {3, true, 1.0005, 1.0},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Decimals << " " << c.Exact << " " << c.X);
    EXPECT_EQ(RoundAmount(c.Decimals, c.Exact, c.X), c.Expected);
  }
}

// 1e16 fails differently on each path. At two decimals its ten-thousandths, 1e20, exceed int64; at
// 0 decimals the whole number still fits int64 but not Currency, hence EOverflow.
TEST(RoundAmountVectors, NonNumbersAndOverflowRaise) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_THROW(RoundAmount(2, false, nan), EInvalidOp);
  EXPECT_THROW(RoundAmount(2, false, inf), EInvalidOp);
  EXPECT_THROW(RoundAmount(2, false, 1e16), EInvalidOp);
  EXPECT_THROW(RoundAmount(0, false, nan), EInvalidOp);
  EXPECT_THROW(RoundAmount(0, true, inf), EInvalidOp);
  EXPECT_THROW(RoundAmount(0, false, 1e16), EOverflow);
  EXPECT_EQ(RoundAmount(2, false, 900000000000.125), 900000000000.13);
}

// The int64 limits leave remainders 7 and -8, both smaller than 50 in size, so they move towards
// zero without the extra step of 100 that would overflow.
TEST(RoundCentsVectors, HalvesGoAwayFromZero) {
  const struct {
    int64_t V;
    double Expected;
  } cases[] = {{12345, 12300},
               {12349, 12300},
               {12350, 12400},
               {12399, 12400},
               {-12350, -12400},
               {-12349, -12300},
               {0, 0},
               {-49, 0},
               {50, 100},
               {INT64_MAX, 9223372036854775800.0},
               {INT64_MIN, -9223372036854775800.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.V);
    EXPECT_EQ(RoundCents(c.V), c.Expected);
  }
}

TEST(RoundDecimalsVectors, ScalingDoesNotChangeTheTwoDecimalRounding) {
  for (double x : {1.005, 2.675, 0.01495, -1.005, 123.456})
    EXPECT_EQ(RoundDecimals(2, x), RoundAmount(2, false, x)) << x;
  // The count only sets a scale that is divided out again, so 0 decimals still rounds to cents.
  EXPECT_EQ(RoundDecimals(0, 1.005), 1.01);
}

TEST(RoundToFiveSenVectors, EveryLastDigitBothSigns) {
  // Every result is the exact two-decimal value, 8 and 9 included (0.09 gives 0.1, not the double
  // just below it, and 1.2849 gives 1.3 from its text "1.28", not 1.3049).
  const struct {
    double X, Expected;
    bool FromText;
  } cases[] = {
      {1.20, 1.20, true},     {1.21, 1.20, true},
      {1.22, 1.20, true},     {1.23, 1.25, true},
      {1.24, 1.25, true},     {1.25, 1.25, true},
      {1.26, 1.25, true},     {1.27, 1.25, true},
      {1.28, 1.30, true},     {1.29, 1.30, true},
      {0.01, 0.00, true},     {0.09, 0.10, true},
      {9.99, 10.00, true},    {0.0, 0.0, true},
      {1.2849, 1.30, true},
      {1.234, 1.25, true},    {1234567.21, 1234567.2, true},
      {1.2049, 1.2049, true},  // last fixed digit 0: x unchanged, further digits kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.X);
    if (c.FromText) {
      EXPECT_EQ(RoundToFiveSen(c.X), c.Expected);
      // The rounding works on |x| and restores the sign at the end. For -0.01 that gives -0.0,
      // which compares equal to 0.
      EXPECT_EQ(RoundToFiveSen(-c.X), -c.Expected);
    } else {
      EXPECT_DOUBLE_EQ(RoundToFiveSen(c.X), c.Expected);
      EXPECT_DOUBLE_EQ(RoundToFiveSen(-c.X), -c.Expected);
    }
  }
}

TEST(SafeConversions, TypedTextToNumbers) {
  const struct {
    const char* Text;
    double Expected;
  } floats[] = {{"1,234.50", 1234.5}, {"-", 0},   {"", 0},          {"  12.5 ", 12.5},
                {"abc", 0},           {"12a", 0}, {"-3.25", -3.25}, {"1,000,000", 1e6}};
  for (const auto& c : floats) EXPECT_EQ(SafeStrToFloat(c.Text), c.Expected) << c.Text;

  // "1,2.x" is cut at the dot before the letter check, so the x is gone and 12 remains, while
  // "12a" keeps its letter and gives 0. "99999999999" exceeds int32, so the reading fails and
  // gives 0.
  const struct {
    const char* Text;
    int32_t Expected;
  } ints[] = {{"12.9", 12},   {"12a", 0}, {"1,000", 1000},    {"", 0},       {"-", 0},
              {" -45 ", -45}, {".5", 0},  {"99999999999", 0}, {"1,2.x", 12}, {"-7.9", -7}};
  for (const auto& c : ints) EXPECT_EQ(SafeStrToInt(c.Text), c.Expected) << c.Text;

  EXPECT_EQ(StripCommas("1,234,567.00"), "1234567.00");
}

TEST(SafeDivisions, NeverFail) {
  EXPECT_EQ(SafeDivide(0, 5), 0);
  EXPECT_EQ(SafeDivide(4, 10), 2.5);
  EXPECT_EQ(SafeDivide(-0.0, 5), 0);
  // The divisor 0.004 rounds to 0.00 and counts as zero, so the answer is 1, not 1250.
  EXPECT_EQ(SafeRatio(0.004, 5), 1);
  EXPECT_EQ(SafeRatio(0, 0.004), 0);
  EXPECT_EQ(SafeRatio(0, 0), 0);
  EXPECT_EQ(SafeRatio(2, 5), 2.5);
}

TEST(ConditionalValues, FlagMustBeExactlyOne) {
  EXPECT_EQ(IfThenStr(1, "a", "b"), "a");
  EXPECT_EQ(IfThenStr(2, "a", "b"), "b");
  EXPECT_EQ(IfThenStr(0, "a", "b"), "b");
  EXPECT_EQ(IfThenInt(1, 7, 8), 7);
  EXPECT_EQ(IfThenInt(255, 7, 8), 8);
  EXPECT_EQ(IfThenFloat(1, 1.5, 2.5), 1.5);
  EXPECT_EQ(IfThenFloat(3, 1.5, 2.5), 2.5);
  EXPECT_EQ(IfThenBoolInt(true, 7, 8), 7);
  EXPECT_EQ(IfThenBoolFloat(false, 1.5, 2.5), 2.5);
  EXPECT_EQ(IfEmpty("", "dflt"), "dflt");
  EXPECT_EQ(IfEmpty("x", "dflt"), "x");
  EXPECT_EQ(CenterOffset(100, 30), 35);
  EXPECT_EQ(CenterOffset(7, 3), 2);
  // Each half truncates on its own: -3 minus 1 is -4, where halving the difference -10 would give
  // -5.
  EXPECT_EQ(CenterOffset(-7, 3), -4);
}

TEST(RandomHelpers, ShapesOfTheResults) {
  for (int i = 0; i < 50; ++i) {
    int32_t digits = RandomDigits();
    EXPECT_GE(digits, 0);
    // Four draws of 19 join to this largest value, which fits int32. Leading zeros vanish in the
    // integer reading, so the number of digits varies.
    EXPECT_LE(digits, 19191919);
    std::string dotted = RandomDottedText();
    int dots = 0;
    for (char c : dotted) dots += c == '.';
    EXPECT_EQ(dots, 4);
    EXPECT_EQ(dotted.back(), '.');
  }
  // Must follow the loop, whose helpers reseed the generator on each call.
  SetRandSeed(42);
  std::string text = RandomText(32, "AB");
  ASSERT_EQ(text.size(), 32u);
  EXPECT_EQ(text.find_first_not_of("AB"), std::string::npos);
  SetRandSeed(42);
  EXPECT_EQ(RandomText(32, "AB"), text);  // not reseeded: the seed decides
  EXPECT_EQ(RandomText(5, ""), "");
  EXPECT_EQ(RandomText(0, "AB"), "");
}

}  // namespace
}  // namespace tb
