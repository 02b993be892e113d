/*
 * Pins the behaviour of the string helpers at their edges: clamped and out-of-range positions, the
 * limits of the integer types, overlapping replacements and each way Format can reject a call.
 * Bytes above 127 appear as hex escapes, so the cases do not depend on the source file's encoding.
 * The tests are independent of each other.
 */
#include "platform/rtl/strutils.h"

#include <gtest/gtest.h>

#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

TEST(StrTrim, BlanksAreBytesUpToSpace) {
  EXPECT_EQ(Trim(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft(" \t a b \r\n"), "a b \r\n");
  EXPECT_EQ(TrimRight(" \t a b \r\n"), " \t a b");
  // The explicit length is needed because a plain C string would end at its first zero byte.
  EXPECT_EQ(Trim(std::string("\0x\0", 3)), "x");
  EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is a character here
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim(""), "");
}

TEST(StrCase, AsciiAndWindows1252) {
  // The byte E9 stays as it is here, since UpperCase maps ASCII letters only; the Ansi variant
  // below turns it into C9.
  EXPECT_EQ(UpperCase("abc\xE9z"), "ABC\xE9Z");
  EXPECT_EQ(LowerCase("ABC\xC9Z"), "abc\xC9z");
  EXPECT_EQ(AnsiUpperCase("caf\xE9"), "CAF\xC9");
  EXPECT_EQ(AnsiLowerCase("CAF\xC9"), "caf\xE9");
  EXPECT_TRUE(AnsiSameText("caf\xE9", "CAF\xC9"));
  EXPECT_FALSE(SameText("caf\xE9", "CAF\xC9"));
  EXPECT_FALSE(AnsiSameText("ab", "abc"));
}

TEST(StrCompare, BytewiseAndCaseless) {
  EXPECT_LT(CompareStr("a", "b"), 0);
  EXPECT_GT(CompareStr("ab", "a"), 0);
  EXPECT_EQ(CompareStr("abc", "abc"), 0);
  EXPECT_GT(CompareStr("\xE9", "a"), 0);  // bytes compare unsigned
  // Case-sensitive order follows byte values: 'B' is 66 and 'a' is 97.
  EXPECT_LT(CompareStr("B", "a"), 0);
  EXPECT_EQ(CompareText("ABC", "abc"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_TRUE(SameText("Hello", "hELLO"));
  EXPECT_FALSE(SameText("Hello", "Hell"));
}

TEST(StrCopy, ClassicClamping) {
  // An index of -5 with count 2 still yields two bytes, because the positions before the text do
  // not use up the count. The INT64_MAX case guards against overflow when the end is computed.
  struct Case {
    const char* s;
    int64_t index, count;
    const char* expected;
  } cases[] = {{"abc", 2, 10, "bc"}, {"abc", 4, 1, ""},  {"abc", 0, 2, "ab"}, {"abc", -5, 2, "ab"},
               {"abc", 2, -1, ""},   {"abc", 1, 0, ""},  {"", 1, 1, ""},     {"abc", 3, 1, "c"},
               {"abc", 1, INT64_MAX, "abc"}};
  for (const auto& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << c.s << c.index << c.count;
}

TEST(StrPos, OneBasedZeroWhenAbsent) {
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(Pos("c", "abc"), 3);
  EXPECT_EQ(Pos("x", "abc"), 0);
  EXPECT_EQ(Pos("abcd", "abc"), 0);
  EXPECT_EQ(Pos("a", ""), 0);
  EXPECT_EQ(PosEx("a", "aba", 2), 3);
  EXPECT_EQ(PosEx("a", "aba", 1), 1);
  // Offset 4 lies just past the three bytes of "aba", so there is nowhere to search.
  EXPECT_EQ(PosEx("a", "aba", 4), 0);
  EXPECT_EQ(PosEx("a", "aba", 0), 0);
  EXPECT_EQ(PosEx("", "aba", 1), 0);
}

TEST(StrEdit, DeleteInsertStringOfChar) {
  // One string is edited all the way through, so each expectation builds on the calls before it
  // and their order matters.
  std::string s = "abcdef";
  Delete(s, 2, 2);
  EXPECT_EQ(s, "adef");
  Delete(s, 0, 1);
  EXPECT_EQ(s, "adef");
  // Position 5 is one past the end of "adef": Delete ignores it, whereas Insert would append
  // there.
  Delete(s, 5, 1);
  EXPECT_EQ(s, "adef");
  Delete(s, 3, 100);
  EXPECT_EQ(s, "ad");
  Delete(s, 1, -1);
  EXPECT_EQ(s, "ad");
  Insert("xy", s, 2);
  EXPECT_EQ(s, "axyd");
  Insert("<", s, -3);
  EXPECT_EQ(s, "<axyd");
  Insert(">", s, 100);
  EXPECT_EQ(s, "<axyd>");
  EXPECT_EQ(StringOfChar('x', 3), "xxx");
  EXPECT_EQ(StringOfChar('x', 0), "");
  EXPECT_EQ(StringOfChar('x', -1), "");
}

TEST(StrIntegers, WritingAndReading) {
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  // The int literal picks the 32-bit overload, and the 2 is only a minimum, so all eight digits
  // appear.
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(-1), 1), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t(0xABC), 0), "ABC");
  // Covers both limits of the type, each hex prefix, a sign before hex, and leading zeros, which
  // do not mean octal.
  struct Case {
    const char* text;
    int32_t value;
  } good[] = {{"123", 123},  {" -12", -12}, {"+7", 7},           {"$FF", 255},
              {"0x1f", 31},  {"0X1F", 31},  {"$FFFFFFFF", -1},    {"2147483647", INT32_MAX},
              {"-2147483648", INT32_MIN},   {"007", 7},          {"-$10", -16}};
  for (const auto& c : good) {
    int32_t v;
    ASSERT_TRUE(TryStrToInt(c.text, v)) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  // The first two lie one past each limit. The rest have a trailing blank, no digits, a foreign
  // character, a second sign or too many digits.
  const char* bad[] = {"2147483648", "-2147483649", "12 ", "", " ", "-", "$", "1.0", "abc", "$1FFFFFFFF",
                       "0x", "1e3", "--1", "99999999999999999999"};
  for (const char* b : bad) {
    // The preset 9 shows that a failed conversion leaves the result alone.
    int32_t v = 9;
    EXPECT_FALSE(TryStrToInt(b, v)) << b;
    EXPECT_EQ(v, 9);
  }
  int64_t w;
  EXPECT_TRUE(TryStrToInt64("9223372036854775807", w));
  EXPECT_EQ(w, INT64_MAX);
  EXPECT_TRUE(TryStrToInt64("-9223372036854775808", w));
  EXPECT_EQ(w, INT64_MIN);
  EXPECT_FALSE(TryStrToInt64("9223372036854775808", w));
  EXPECT_TRUE(TryStrToInt64("$FFFFFFFFFFFFFFFF", w));
  EXPECT_EQ(w, -1);
  // Too large for 32 bits, so it shows that the 64-bit reader does not narrow.
  EXPECT_EQ(StrToInt64("5000000000"), 5000000000);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(StrToIntDef("8", 7), 8);
  EXPECT_EQ(StrToInt64Def("", -1), -1);
  // Caught by hand because the message text is checked too; FAIL covers the case where nothing is
  // thrown.
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_THROW(StrToInt64("1.5"), EConvertError);
}

TEST(StrQuoteReplace, QuotedStrAndStringReplace) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(StringReplace("aAbBaA", "a", "x", rfReplaceAll), "xAbBxA");
  EXPECT_EQ(StringReplace("aAbBaA", "a", "x", rfReplaceAll | rfIgnoreCase), "xxbBxx");
  EXPECT_EQ(StringReplace("aAbBaA", "a", "x", rfNone), "xAbBaA");
  EXPECT_EQ(StringReplace("aAbBaA", "", "x", rfReplaceAll), "aAbBaA");
  // The match at 0 uses up two bytes, leaving a single "a" that cannot match again.
  EXPECT_EQ(StringReplace("aaa", "aa", "b", rfReplaceAll), "ba");
  // Under the case map the pattern matches both C9 and E9.
  EXPECT_EQ(StringReplace("\xC9t\xE9", "\xE9", "x", rfReplaceAll | rfIgnoreCase), "xtx");
  EXPECT_EQ(StringReplace("abc", "c", "", rfReplaceAll), "ab");
  // Each "ab" of the input is replaced once; the inserted copies are not searched again.
  EXPECT_EQ(StringReplace("abab", "ab", "abab", rfReplaceAll), "abababab");
}

TEST(StrFormat, Directives) {
  EXPECT_EQ(Format("%s=%d", {"a", 5}), "a=5");
  EXPECT_EQ(Format("%5d|%-5d|", {42, 42}), "   42|42   |");
  // Precision counts digits without the sign, so -5 takes four characters.
  EXPECT_EQ(Format("%.3d %.3d", {7, -5}), "007 -005");
  EXPECT_EQ(Format("%x %.4x", {255, 255}), "FF 00FF");
  // 2.5 with no decimals gives 3: the half goes up, not to the even neighbour 2.
  EXPECT_EQ(Format("%f %.3f %.0f", {1.5, 2.0, 2.5}), "1.50 2.000 3");
  EXPECT_EQ(Format("%g %g", {0.1, 1e20}), "0.1 1E20");
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("%u", {5u}), "5");
  EXPECT_EQ(Format("%d", {INT64_MIN}), "-9223372036854775808");
  // The temporary std::string lives until the full expression ends, so the view held by the
  // argument stays valid during the call.
  EXPECT_EQ(Format("%.2s|%6s", {"abc", std::string("xy")}), "ab|    xy");
  EXPECT_EQ(Format("'%s' is not a valid date", {"x"}), "'x' is not a valid date");
  // The five rejections in turn: text for an integer, an integer for text, too few arguments, an
  // unknown letter and an unfinished directive.
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {5}), EConvertError);
  EXPECT_THROW(Format("%d %d", {5}), EConvertError);
  EXPECT_THROW(Format("%q", {5}), EConvertError);
  EXPECT_THROW(Format("50%", {}), EConvertError);
}

}  // namespace
}  // namespace tb
