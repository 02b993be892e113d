/*
 * Pins the results of the text helpers with literal inputs, one group of tests for each kind of
 * helper. The cases lean towards the edges: empty texts, widths and counts at or below zero,
 * counts beyond the length, and unclosed tags. The character tests share one table, so each text
 * is run through all five of them.
 */
#include "app/helpers/texthelp.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(PaddingAndCutting, CasesOfEachHelper) {
  EXPECT_EQ(PadLeft("7", 3, "0"), "007");
  // Two characters are missing, so the two-character pad goes in twice and the result is five
  // long.
  EXPECT_EQ(PadLeft("7", 3, "ab"), "abab7");
  EXPECT_EQ(PadLeft("1234", 3, "0"), "1234");
  EXPECT_EQ(PadLeft("7", 3, ""), "7");  // an empty pad cannot fill anything
  EXPECT_EQ(PadRight("7", 3, "0"), "700");
  EXPECT_EQ(PadRight("7", 3, "ab"), "7abab");
  EXPECT_EQ(PadRight("7", -1, "x"), "7");
  EXPECT_EQ(ZeroPad(42, 5), "00042");
  EXPECT_EQ(ZeroPad(123456, 3), "123456");
  EXPECT_EQ(RepeatText("ab", 3), "ababab");
  EXPECT_EQ(RepeatText("ab", 0), "");
  EXPECT_EQ(Spaces(3), "   ");
  EXPECT_EQ(Spaces(-2), "");
  EXPECT_EQ(RightText("abcdef", 2), "ef");
  EXPECT_EQ(RightText("abc", 9), "abc");
  EXPECT_EQ(RightText("abc", 0), "");
  EXPECT_EQ(TailText("abcdef", 2), "ef");
  // With n equal to the length the whole text is returned by the fallback branch.
  EXPECT_EQ(TailText("abc", 3), "abc");
  EXPECT_EQ(TailText("abc", 5), "abc");
}

TEST(NameAndListHelpers, Cases) {
  EXPECT_EQ(RemoveFileExt("c:\\data\\nc12.tmp"), "C:\\DATA\\NC12");
  // The extension is ".RTM"; both places in "REP.RTM.BAK.RTM" go and ".BAK" stays.
  EXPECT_EQ(RemoveFileExt("rep.rtm.bak.RTM"), "REP.BAK");  // every occurrence of ".rtm"
  // The dot belongs to the directory, so there is no extension and the name is only upper-cased.
  EXPECT_EQ(RemoveFileExt("dir.x\\noext"), "DIR.X\\NOEXT");
  EXPECT_TRUE(SameTextNoCase("Abc", "aBC"));
  EXPECT_FALSE(SameTextNoCase("Abc", "aBd"));
  EXPECT_EQ(CountChar("a,b,,c", ','), 3);
  EXPECT_EQ(CountOfText(",", "a,b,,c"), 3);
  // Two characters are not a single character to count, even though ",," occurs in the text.
  EXPECT_EQ(CountOfText(",,", "a,b,,c"), 0);
  EXPECT_EQ(CountOfText("", "abc"), 0);
  EXPECT_EQ(RemoveChars("a-b.c/d,e f", {"-", "."}), "abc/de f");  // "," always goes
  EXPECT_EQ(RemoveChars("abc", {}), "abc");
}

TEST(ProperCaseNameCases, WordsCapitalisedAndFixedAbbreviations) {
  // "Bcn" ends the text without a blank behind it and so keeps its small letters; in the next case
  // it stands mid-text and becomes "BCN".
  EXPECT_EQ(ProperCaseName("gl account bcn"), "GL Account Bcn");
  EXPECT_EQ(ProperCaseName("ABC bcn sdn bhd"), "Abc BCN Sdn Bhd");
  // Runs of blanks are kept as they are.
  EXPECT_EQ(ProperCaseName("  two  blanks"), "  Two  Blanks");
  EXPECT_EQ(ProperCaseName(""), "");
  EXPECT_EQ(ProperCaseName("x"), "X");
}

TEST(SmallCleanUps, SpaceOutUndoubleStripTags) {
  EXPECT_EQ(SpaceOutText("123", 1), "1 2 3");
  EXPECT_EQ(SpaceOutText("12", 2), "1  2");
  EXPECT_EQ(SpaceOutText("", 2), "");
  EXPECT_EQ(UndoubleAmpersand("A&&B&&C"), "A&B&&C");
  EXPECT_EQ(StripTags("<b>bold</b> text"), "bold text");
  EXPECT_EQ(StripTags("a<br/>b<i>c</i>"), "abc");
  EXPECT_EQ(StripTags("no tags > here"), "no tags > here");
}

// An unclosed "<" once made the removal loop forever; the text now ends there.
TEST(SmallCleanUps, StripTagsEndsOnUnclosedTag) {
  // The closed tags are removed first, then the lone "<" cuts off " 7". The blank before it stays,
  // because the result is not trimmed.
  EXPECT_EQ(StripTags("price <b>5</b> < 7"), "price 5 ");
  EXPECT_EQ(StripTags("a>b<c"), "a>b");
  EXPECT_EQ(StripTags("<"), "");
  EXPECT_EQ(StripTags("<<a>b"), "b");
}

TEST(CharacterTests, TablesOfTexts) {
  // Each row holds a text and the answer expected from each test, in the order of the checks in
  // the loop below. The last row is a letter in Windows-1252 but lies outside A-Z and a-z.
  const struct {
    const char* Text;
    bool Alnum, Alpha, Digit, Number, DigitsThenLetters;
  } cases[] = {
      {"", false, false, false, false, false},     {"abc", true, true, false, false, false},
      {"123", true, false, true, true, true},      {"123AB", true, false, false, false, true},
      {"12A3", true, false, false, false, false},  {"A123", true, false, false, false, false},
      {"-1.5", false, false, false, true, false},  {"1-5", false, false, false, false, false},
      {"-", false, false, false, false, false},    {"1..2", false, false, false, true, false},
      {".", false, false, false, true, false},     {"a b", false, false, false, false, false},
      {"\xe9", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure message, as the checks are the same for every row.
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsAlnumText(c.Text), c.Alnum);
    EXPECT_EQ(IsAlphaText(c.Text), c.Alpha);
    EXPECT_EQ(IsDigitText(c.Text), c.Digit);
    EXPECT_EQ(IsNumberText(c.Text), c.Number);
    EXPECT_EQ(IsDigitsThenLetters(c.Text), c.DigitsThenLetters);
  }
}

}  // namespace
}  // namespace tb
