/*
 * Checks number formatting and reading against fixed expected texts, mostly as tables of input and
 * result walked by one loop. The digit-making step is tested by itself first, then the named
 * formats and format strings that show its rounding, then the reader, and last a trip from value
 * to text and back. The tests share one constant set of settings, and those that need another
 * separator or currency symbol change a copy, so they do not depend on the order they run in.
 */
#include "platform/rtl/floatfmt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

// Initialised before main runs. DefaultFormatSettings builds its static on the first call, so
// initialisation order between source files does not matter here.
const TFormatSettings kFs = DefaultFormatSettings();

TEST(FloatToStrVectors, GeneralFormWithFifteenDigits) {
  // Literals without L are rounded to double before they widen to Extended, so 0.1 and 0.1L are
  // two different inputs that must give the same 15-digit text. Keep the suffixes when editing
  // rows.
  struct Case {
    Extended value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0L, "0"},
      {1, "1"},
      {-1, "-1"},
      {0.1, "0.1"},
      {0.1L, "0.1"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {100, "100"},
      {1e14, "100000000000000"},
      {999999999999999.0, "999999999999999"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {1.5e-5, "1.5E-5"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {123456789012345678.0, "1.23456789012346E17"},
      {-1.5e300, "-1.5E300"},
      {1.23456789012345678e-10, "1.23456789012346E-10"},
      {12345.678, "12345.678"},
      {9.9999999999999999e22L, "1E23"},
      {INFINITY, "INF"},
      {-INFINITY, "-INF"},
      {NAN, "NAN"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToStr(c.value, kFs), c.text) << c.text;
  TFormatSettings comma = kFs;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(FloatToStr(1.5, comma), "1,5");
}

TEST(FloatToDecimalDigits, EighteenDigitsThenHalfUp) {
  // The double 2.675 lies below the half; the extended 1.005 is 1.00500000000000000 at 18 digits.
  TFloatRec r = FloatToDecimal(2.675, 15, 2);
  EXPECT_EQ(r.Digits, "267");
  EXPECT_EQ(r.Exponent, 1);
  r = FloatToDecimal(1.005L, 18, 2);
  EXPECT_EQ(r.Digits, "101");
  r = FloatToDecimal(1.005, 15, 2);
  EXPECT_EQ(r.Digits, "1");
  // Cutting to two decimals leaves no digits, and the sign must go with them.
  r = FloatToDecimal(-0.004, 15, 2);
  EXPECT_TRUE(r.Digits.empty());
  EXPECT_FALSE(r.Negative);
  // 0.006 rounds up to 0.01, which is 0.1 x 10^-1, hence one digit and Exponent -1.
  r = FloatToDecimal(0.006, 15, 2);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, -1);
  r = FloatToDecimal(9.995, 15, 2);  // 9.99499999999999957...
  EXPECT_EQ(r.Digits, "999");
  // The carry runs through every digit: 995 with Exponent 2 becomes 100 with Exponent 3, and
  // dropping the trailing zeros leaves "1".
  r = FloatToDecimal(99.5, 15, 0);
  EXPECT_EQ(r.Digits, "1");
  EXPECT_EQ(r.Exponent, 3);
  // 10050 ten-thousandths is exactly 1.005, a true half, so it rounds up to 1.01, while the double
  // 1.005 above lies just below the half and gives 1.
  TFloatRec c = CurrToDecimal(10050, 19, 2);
  EXPECT_EQ(c.Digits, "101");
  EXPECT_EQ(c.Exponent, 1);
}

// Precision and decimals limit the result separately. One third with precision 15 and 18 decimals
// gives fifteen 3s and then three padding zeros. 123456 in general form with precision 4 has too
// many integer digits for fixed notation, so it becomes 1.235E5.
TEST(FloatToStrFFormats, EachFormat) {
  struct Case {
    Extended value;
    TFloatFormat format;
    int precision, digits;
    const char* text;
  } cases[] = {
      {1234567.891, ffNumber, 15, 2, "1,234,567.89"},
      {-1234567.891, ffNumber, 15, 0, "-1,234,568"},
      {123, ffNumber, 15, 2, "123.00"},
      {2.5, ffFixed, 15, 0, "3"},
      {-2.5, ffFixed, 15, 0, "-3"},
      {-0.001, ffFixed, 15, 2, "0.00"},
      {0.006, ffFixed, 15, 2, "0.01"},
      {2.675, ffFixed, 15, 2, "2.67"},
      {1.005L, ffFixed, 18, 2, "1.01"},
      {1.005, ffFixed, 15, 2, "1.00"},
      {1e20, ffFixed, 15, 2, "1E20"},
      {0.5, ffFixed, 15, 3, "0.500"},
      {1.0 / 3, ffFixed, 15, 18, "0.333333333333333000"},
      {1, ffExponent, 15, 3, "1.00000000000000E+000"},
      {-12345.678, ffExponent, 4, 2, "-1.235E+04"},
      {0.00012345, ffExponent, 3, 0, "1.23E-4"},
      {0, ffExponent, 3, 2, "0.00E+00"},
      {1.5, ffCurrency, 15, 2, "$1.50"},
      {-1.5, ffCurrency, 15, 2, "($1.50)"},
      {1234.5, ffCurrency, 15, 0, "$1,235"},
      {1e20, ffGeneral, 15, 0, "1E20"},
      {1e20, ffGeneral, 15, 3, "1E020"},
      {123.456, ffGeneral, 4, 0, "123.5"},
      {123456, ffGeneral, 4, 0, "1.235E5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, c.format, c.precision, c.digits, kFs), c.text) << c.text;
}

TEST(FloatToStrFFormats, CurrencyLayouts) {
  TFormatSettings fs = kFs;
  // A symbol of two characters shows that the whole string is placed, not just its first
  // character.
  fs.CurrencyString = "RM";
  const char* positive[] = {"RM1.50", "1.50RM", "RM 1.50", "1.50 RM"};
  for (int i = 0; i < 4; ++i) {
    fs.CurrencyFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(FloatToStrF(1.5, ffCurrency, 15, 2, fs), positive[i]);
  }
  // The position in this array is the NegCurrFormat value under test, so the order of the entries
  // must not change.
  const char* negative[] = {"(RM1.50)", "-RM1.50", "RM-1.50", "RM1.50-",  "(1.50RM)", "-1.50RM",
                            "1.50-RM",  "1.50RM-", "-1.50 RM", "-RM 1.50", "1.50 RM-", "RM 1.50-",
                            "RM -1.50", "1.50- RM", "(RM 1.50)", "(1.50 RM)"};
  for (int i = 0; i < 16; ++i) {
    fs.NegCurrFormat = static_cast<uint8_t>(i);
    EXPECT_EQ(FloatToStrF(-1.5, ffCurrency, 15, 2, fs), negative[i]) << i;
  }
}

// In the scientific form the integer placeholders set how many digits stand before the point:
// "00.0E+0" writes 1 as 10.0E-1. Literals between digit placeholders keep their place counted from
// the right, so "00-00" splits 1234 into 12-34.
TEST(FormatFloatStrings, SectionsPlaceholdersAndLiterals) {
  struct Case {
    const char* format;
    Extended value;
    const char* text;
  } cases[] = {
      {"#,0.00;-#,0.00", 1234.5, "1,234.50"},
      {"#,0.00;-#,0.00", -1234.5, "-1,234.50"},
      {"#,0.00;-#,0.00", 0, "0.00"},
      {"#,0.00;(#,0.00)", -1234.5, "(1,234.50)"},
      {"0.00;(0.00);'nil'", -0.001, "nil"},
      {"0.00;(0.00);'nil'", 0, "nil"},
      {"0.00;;'zero'", 0, "zero"},
      {"0.00;", -1, "-1.00"},
      {"0.00", -1.5, "-1.50"},
      {"0.00", -0.001, "0.00"},
      {"#.##", 0.5, ".5"},
      {"#.##", 0, ""},
      {"#", 0, ""},
      {"0", 2.5, "3"},
      {"0", -2.5, "-3"},
      {"0", 0.5, "1"},
      {"000", 7, "007"},
      {"0#", 5, "05"},
      {"#0", 5, "5"},
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 123, "123"},
      {"#,##0", 999.5, "1,000"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.00E+00", 0, "0.00E+00"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.0E-0", 12000, "1.2E4"},
      {"00.0E+0", 1, "10.0E-1"},
      {"$#,0.00 'USD'", 1234.5, "$1,234.50 USD"},
      {"\"Total: \"0", 42, "Total: 42"},
      {"0.00", 1e20, "100000000000000000000.00"},
      {"", 1.5, "1.5"},
      {";0", 1.5, "1.5"},
      {"0.###", 1.5, "1.5"},
      {"0.###", 1.23456, "1.235"},
      {"0.0##", 1, "1.0"},
      {"#,0.00", 0.5, "0.50"},
      {"00.00", 1234.5678, "1234.57"},
      {".00", 12.5, "12.50"},
      {"0.00", 2.675, "2.67"},
      {"0.00", 1.005L, "1.01"},
      {"00-00", 1234, "12-34"},
      {"0'%'", 50, "50%"},
      {"0.00", INFINITY, "INF"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.format, c.value, kFs), c.text) << c.format;
  TFormatSettings euro = kFs;
  euro.DecimalSeparator = ',';
  euro.ThousandSeparator = '.';
  EXPECT_EQ(FormatFloat("#,0.00", 1234.5, euro), "1.234,50");
  // A zero character means no separator at all; a NUL byte written into the text would make this
  // comparison fail.
  euro.ThousandSeparator = '\0';
  EXPECT_EQ(FormatFloat("#,0.00", 1234.5, euro), "1234,50");
}

// 1E400 fits only the extended range, so its expected value needs the L suffix. 1e-5000 is too
// small for it and reads as zero rather than failing. The "-0" row does not check the sign, since
// -0 and 0 compare equal.
TEST(StrToFloatReading, AcceptedTexts) {
  struct Case {
    const char* text;
    Extended value;
  } cases[] = {{" 1.5 ", 1.5L},   {"-1.5e3", -1500},   {"+2", 2},          {".5", 0.5L},
               {"5.", 5},         {"1E400", 1e400L},   {"1e-5000", 0},      {"0.1", 0.1L},
               {"-0", 0},         {"00012.50", 12.5L}, {"1.5E+2", 150},
               {"123456789012345678901234567890", 123456789012345678901234567890.0L}};
  for (const auto& c : cases) {
    Extended v;
    ASSERT_TRUE(TryStrToFloat(c.text, v, kFs)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double d;
  ASSERT_TRUE(TryStrToFloat("0.1", d, kFs));
  EXPECT_EQ(d, 0.1);
  // The same size of number is accepted above as Extended; here the final rounding to double
  // overflows.
  EXPECT_FALSE(TryStrToFloat("1e400", d, kFs));
}

TEST(StrToFloatReading, RejectedTexts) {
  const char* bad[] = {"", " ", "-", "+", ".", "1,5", "1.5x", "e5", "1e", "1e+", "0x10",
                       "\t1", "1 000", "1.2.3", "INF", "NAN", "1e5000", "--1"};
  for (const char* b : bad) {
    // The starting value 7 is a marker: finding it afterwards proves that a failed read wrote
    // nothing.
    Extended v = 7;
    EXPECT_FALSE(TryStrToFloat(b, v, kFs)) << b;
    EXPECT_EQ(v, 7) << b;
  }
  try {
    StrToFloat("abc", kFs);
    // Reached only if nothing was thrown. FAIL also returns from the test, so the comma checks
    // below are then skipped.
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid floating point value");
  }
  TFormatSettings comma = kFs;
  comma.DecimalSeparator = ',';
  EXPECT_EQ(StrToFloat("1,5", comma), 1.5L);
  Extended v;
  EXPECT_FALSE(TryStrToFloat("1.5", v, comma));
}

TEST(FloatTextRoundTrip, FifteenDigitTextsReadBack) {
  const double values[] = {0.1, 1.0 / 3, 12345.6789, 1e-10, 6.02214076e23, 2.5e-300, 123456789012345.0};
  for (double x : values) {
    Extended back = StrToFloat(FloatToStr(x, kFs), kFs);
    // Rounding to 15 significant digits moves a value by at most 5 parts in 10^15, within this
    // bound. The bound scales with x because the values run from 1e-300 to 1e23 in size.
    EXPECT_NEAR(static_cast<double>(back), x, std::fabs(x) * 1e-14) << x;
  }
}

}  // namespace
}  // namespace tb
