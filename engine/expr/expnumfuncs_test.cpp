/*
 * Evaluates numeric function expressions and compares each outcome with a short string. The
 * string's prefix gives the result type, a BCD adds its scale after a slash, and NULL or ERR with
 * an exception name marks a function that gave no number. A case therefore fixes type and value
 * together: a changed result type breaks it even when the number is right. Random results and the
 * last bits of PI cannot be pinned by such strings, so those tests read the value buffer or check
 * bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/expr/testing/expscalar_testutil.h"

namespace tb {
namespace {

using scalartest::Eval;
using scalartest::ExpectCases;

TEST(NumFuncsTest, AbsKeepsTheArgumentsType) {
  ExpectCases({
      {"ABS(-5)", "i:5"},
      {"ABS(5)", "i:5"},
      {"ABS(Big)", "L:6000000000"},
      {"ABS(-Big)", "L:6000000000"},
      {"ABS(Amount)", "f:2.5"},
      {"ABS(Total)", "bcd:12.34/2"},
      {"ABS(Flags)", "w:65535"},
      {"ABS(CAST(-7 AS SMALLINT))", "si:7"},
      {"ABS(NoUnits)", "NULL"},
  });
}

// The expression -2147483647 - 1 reaches the smallest 32-bit integer through two literals that
// fit. Its magnitude, 2147483648, is one more than an Integer can hold, and Huge is the same case
// in 64 bits.
TEST(NumFuncsTest, AbsOfTheMostNegativeIntegerRaisesInsteadOfWrapping) {
  ExpectCases({
      {"ABS(Qty)", "ERR EIntOverflow"},
      {"ABS(-2147483647 - 1)", "ERR EIntOverflow"},
      {"ABS(Huge)", "ERR EIntOverflow"},
  });
}

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. A BCD keeps its scale whatever the
// digit count: Cost, 1.2345 at scale 4, rounds to 1.23 and is still scale 4. Whole numbers pass
// through unchanged.
TEST(NumFuncsTest, RoundAndTruncate) {
  ExpectCases({
      {"ROUND(2.5)", "f:3"},
      {"ROUND(-2.5)", "f:-3"},
      {"ROUND(Amount)", "f:-3"},
      {"ROUND(1.2345 TO 2)", "f:1.23"},
      {"ROUND(1.2355, 3)", "f:1.236"},
      {"ROUND(Units)", "i:7"},
      {"ROUND(Big TO 2)", "L:6000000000"},
      {"ROUND(Flags)", "w:65535"},
      {"ROUND(Cost TO 2)", "bcd:1.23/4"},
      {"ROUND(Cost TO 3)", "bcd:1.235/4"},
      {"ROUND(Total TO 1)", "bcd:-12.3/2"},
      {"ROUND(Total)", "bcd:-12/2"},
      {"ROUND(NoUnits)", "NULL"},
      {"ROUND(2.5 TO NoUnits)", "NULL"},
      {"TRUNCATE(-1.99)", "f:-1"},
      {"TRUNC(1.99 TO 1)", "f:1.9"},
      {"TRUNCATE(Cost TO 3)", "bcd:1.234/4"},
      {"TRUNCATE(Total)", "bcd:-12/2"},
      {"TRUNCATE(Units TO 1)", "i:7"},
      {"TRUNCATE(1E20)", "ERR EInvalidOp"},
  });
}

// The remainder takes the sign of the dividend, and a zero divisor gives NULL instead of an error.
// For Big, 7 * 857142857 is 5999999999, which leaves 1.
TEST(NumFuncsTest, ModFunction) {
  ExpectCases({
      {"MOD(7, 3)", "i:1"},
      {"MOD(-7, 3)", "i:-1"},
      {"MOD(7, 0)", "NULL"},
      {"MOD(Big, 7)", "L:1"},
      {"MOD(NoUnits, 2)", "NULL"},
  });
}

// The result is a LargeInt even for a small Integer argument. Whole arguments must not pass
// through a double on the way: 9007199254740993 is 2^53 + 1 and would come back as
// 9007199254740992.
TEST(NumFuncsTest, CeilingAndFloorKeepAll64Bits) {
  ExpectCases({
      {"CEILING(1.2)", "L:2"},
      {"CEILING(-1.2)", "L:-1"},
      {"FLOOR(-1.2)", "L:-2"},
      {"FLOOR(1.2)", "L:1"},
      {"CEIL(4.0)", "L:4"},
      {"CEILING(5)", "L:5"},
      {"CEILING(Big)", "L:6000000000"},
      {"FLOOR(6000000000.5)", "L:6000000000"},
      {"CEILING(6000000000.5)", "L:6000000001"},
      {"CEILING(-6000000000.5)", "L:-6000000000"},
      {"FLOOR(-6000000000.5)", "L:-6000000001"},
      {"CEILING(9007199254740993)", "L:9007199254740993"},  // beyond a double's 53 bits
      {"FLOOR(9223372036854775807)", "L:9223372036854775807"},
      {"FLOOR(Huge)", "L:-9223372036854775808"},
      {"CEILING(Total)", "L:-12"},
      {"FLOOR(Total)", "L:-13"},
      {"CEILING(Cost)", "L:2"},
      {"FLOOR(Cost)", "L:1"},
      {"FLOOR(NoUnits)", "NULL"},
  });
}

TEST(NumFuncsTest, CeilingAndFloorBeyond64BitsRaise) {
  ExpectCases({
      {"CEILING(1E19)", "ERR EIntOverflow"},
      {"FLOOR(-1E19)", "ERR EIntOverflow"},
      {"CEILING(9223372036854775807.0)", "ERR EIntOverflow"},  // the double is 2^63
  });
}

TEST(NumFuncsTest, LogarithmsAndGuardedFunctionsGiveNullOnFailure) {
  ExpectCases({
      {"LOG(0)", "NULL"},
      {"LOG(-1)", "NULL"},
      {"LOG10(0)", "NULL"},
      {"ACOS(2)", "NULL"},
      {"ASIN(-1.5)", "NULL"},
      {"EXP(100000)", "NULL"},
      {"EXP(1000)", "NULL"},  // finite in extended precision, beyond a double
      {"COT(0)", "NULL"},
      {"LOG(1)", "f:0"},
      {"LOG(EXP(2))", "f:2"},
      {"LOG10(1000)", "f:3"},
      {"EXP(0)", "f:1"},
      {"ACOS(1)", "f:0"},
      {"ASIN(1) * 2", "f:3.14159265358979"},
      {"COT(1)", "f:0.642092615934331"},
      {"LOG(NoUnits)", "NULL"},
  });
}

// Unlike the logarithms, these raise on a bad argument. A negative base needs a whole exponent, so
// -2 to the 3 is -8 while -8 to the 0.5 raises. An exponent of -2147483648 cannot be negated in 32
// bits, and its result underflows to 0.
TEST(NumFuncsTest, SqrtPowerAndUnguardedErrors) {
  ExpectCases({
      {"SQRT(16)", "f:4"},
      {"SQRT(2)", "f:1.4142135623731"},
      {"SQRT(Units)", "f:2.64575131106459"},
      {"SQRT(-1)", "ERR EInvalidOp"},
      {"SQRT(NoUnits)", "NULL"},
      {"POWER(2 TO 10)", "f:1024"},
      {"POWER(2 TO -1)", "f:0.5"},
      {"POWER(0 TO 0)", "f:1"},
      {"POWER(0, 2)", "f:0"},
      {"POWER(-2 TO 3)", "f:-8"},
      {"POWER(-2 TO 2)", "f:4"},
      {"POWER(4 TO 0.5)", "f:2"},
      {"POWER(Cost, 2)", "f:1.52399025"},
      {"POWER(2 TO -2147483647 - 1)", "f:0"},
      {"POWER(0 TO -1)", "ERR EZeroDivide"},
      {"POWER(0 TO -0.5)", "ERR EZeroDivide"},
      {"POWER(-8 TO 0.5)", "ERR EInvalidOp"},
      {"POWER(10 TO 400)", "ERR EOverflow"},
      {"POWER(2 TO 2147483647)", "ERR EOverflow"},
      {"POWER(NoUnits TO 2)", "NULL"},
      {"POWER(2 TO NoUnits)", "NULL"},
  });
}

TEST(NumFuncsTest, TrigonometryAndPi) {
  ExpectCases({
      {"PI", "f:3.14159265358979"},
      {"PI()", "f:3.14159265358979"},
      {"ATAN2(1, 0)", "f:1.5707963267949"},
      {"ATAN2(0, -1)", "f:3.14159265358979"},
      {"ATAN2(-1, -1)", "f:-2.35619449019234"},
      {"ATAN(1) * 4", "f:3.14159265358979"},
      {"COS(0)", "f:1"},
      {"SIN(0)", "f:0"},
      {"TAN(0)", "f:0"},
      {"COS(PI)", "f:-1"},
      {"DEGREES(PI)", "f:180"},
      {"RADIANS(180)", "f:3.14159265358979"},
      {"RADIANS(Total)", "f:-0.2153736296961"},
      {"DEGREES(1E307)", "ERR EOverflow"},
      {"SIN(NoUnits)", "NULL"},
  });
  // The text form shows too few digits to prove the constant exact, so the stored double is
  // compared with M_PI itself.
  const auto pi = scalartest::Evaluate("PI");
  ASSERT_TRUE(pi.Tree);
  double value;
  std::memcpy(&value, pi.Tree->ValueData(), 8);
  EXPECT_EQ(value, M_PI);
}

TEST(NumFuncsTest, Sign) {
  ExpectCases({
      {"SIGN(-5)", "i:-1"},
      {"SIGN(0)", "i:0"},
      {"SIGN(2.5)", "i:1"},
      {"SIGN(Total)", "i:-1"},
      {"SIGN(Huge)", "i:-1"},
      {"SIGN(Flags)", "i:1"},
      {"SIGN(NoUnits)", "NULL"},
  });
}

// The draws are random, so bounds are checked over many rounds. A NULL argument still yields a
// fraction, not NULL.
TEST(NumFuncsTest, RandRangesAndFractions) {
  for (int i = 0; i < 200; ++i) {
    const std::string ranged = Eval("RAND(RANGE 10)");
    ASSERT_EQ(ranged.substr(0, 2), "f:") << ranged;
    const double v = std::stod(ranged.substr(2));
    EXPECT_GE(v, 0);
    EXPECT_LE(v, 9);
    EXPECT_EQ(v, std::floor(v));

    for (const char* text : {"RAND", "RAND()", "RAND(NoUnits)"}) {
      const auto run = scalartest::Evaluate(text);
      ASSERT_TRUE(run.Tree) << text;
      ASSERT_FALSE(run.Tree->IsNull) << text;
      double f;
      std::memcpy(&f, run.Tree->ValueData(), 8);
      EXPECT_GE(f, 0.0) << text;
      EXPECT_LT(f, 1.0) << text;
    }
  }
  // With a range of 1 the only whole number below the limit is 0, so the result can be compared
  // exactly.
  EXPECT_EQ(Eval("RAND(0)"), "f:0");
  EXPECT_EQ(Eval("RAND(RANGE 1)"), "f:0");
}

}  // namespace
}  // namespace tb
