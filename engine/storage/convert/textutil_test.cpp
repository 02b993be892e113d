/*
 * Pins the edge behavior of the text helpers with literal inputs and results: counts outside the
 * text, absent or empty search texts, trailing separators and odd runs of quotes. Functions that
 * change their argument are tested on a local string that is examined after each call. Splitting
 * and replacing use tables of cases, and the replacement table checks the predicted length along
 * with the text.
 */
#include "engine/storage/convert/textutil.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

TEST(PiecesStayInsideTheText, Table) {
  EXPECT_EQ(RepeatStr("ab", 3), "ababab");
  EXPECT_EQ(RepeatStr("ab", 0), "");
  EXPECT_EQ(RepeatStr("ab", -2), "");
  EXPECT_EQ(PadLeftChar("7", 3, '0'), "007");
  EXPECT_EQ(PadLeftChar("1234", 3, '0'), "1234");
  EXPECT_EQ(LeftChars("abcdef", 2), "ab");
  EXPECT_EQ(LeftChars("ab", 5), "ab");
  EXPECT_EQ(LeftChars("ab", -1), "");
  EXPECT_EQ(RightChars("abcdef", 2), "ef");
  EXPECT_EQ(RightChars("ab", 5), "ab");
  EXPECT_EQ(MidChars("abcdef", 2, 3), "bcd");
  EXPECT_EQ(MidChars("abcdef", 5, 10), "ef");
  // Start 7 is one past the last character and gives an empty text, while start 0 in the next row
  // is treated as 1.
  EXPECT_EQ(MidChars("abcdef", 7, 1), "");
  EXPECT_EQ(MidChars("abcdef", 0, 2), "ab");
}

TEST(PositionsAreOneBasedAndZeroWhenAbsent, Table) {
  EXPECT_EQ(PosStr("b", "abcb"), 2);
  EXPECT_EQ(LastPos("b", "abcb"), 4);
  EXPECT_EQ(PosStr("x", "abcb"), 0);
  EXPECT_EQ(LastPos("x", "abcb"), 0);
  // An empty search text counts as absent from either end, although the standard library would
  // find it.
  EXPECT_EQ(PosStr("", "abc"), 0);
  EXPECT_EQ(LastPos("", "abc"), 0);
  EXPECT_EQ(PosOfChars("cd", "abcd"), 3);
  EXPECT_EQ(PosOfChars("ce", "abcd"), 0);
}

TEST(CutAtSeparatorLeavesTheRest, Table) {
  std::string text = "a;b;c";
  EXPECT_EQ(CutAtSeparator(text, ";"), "a");
  // The separator itself is gone from the rest, so the next cut would start at "b".
  EXPECT_EQ(text, "b;c");
  text = "abc";
  EXPECT_EQ(CutAtSeparator(text, ";"), "abc");
  EXPECT_EQ(text, "");
  text = "a::b";
  EXPECT_EQ(CutAtSeparator(text, "::"), "a");
  EXPECT_EQ(text, "b");
}

TEST(SplitTextToListDropsOnlyATrailingEmptyItem, Table) {
  struct Case {
    const char* text;
    std::vector<std::string> items;
  };
  // A lone ";" gives one empty item: the cut returns the empty head and leaves nothing, which ends
  // the loop.
  const Case cases[] = {
      {"a;b;", {"a", "b"}}, {"a;;b", {"a", "", "b"}}, {"", {}}, {";", {""}}, {"x", {"x"}}};
  // The old entry shows that earlier content is cleared; the same list then serves all the cases.
  std::vector<std::string> list = {"old"};
  for (const Case& c : cases) {
    SplitTextToList(c.text, ";", list);
    EXPECT_EQ(list, c.items) << c.text;
  }
}

TEST(UnquoteTextReducesPairsFromTheEnd, Table) {
  EXPECT_EQ(UnquoteText('\'', "it''s"), "it's");
  EXPECT_EQ(UnquoteText('\'', "''''"), "''");
  // An odd run keeps its unpaired quote: three become one reduced pair plus one single.
  EXPECT_EQ(UnquoteText('\'', "'''"), "''");
  EXPECT_EQ(UnquoteText('\'', "say \"\"hi\"\""), "say \"\"hi\"\"");
  EXPECT_EQ(UnquoteText('"', "say \"\"hi\"\" it''s"), "say \"hi\" it''s");
  // Quote 0 is neither kind of quote character, so both kinds are reduced.
  EXPECT_EQ(UnquoteText(0, "say \"\"hi\"\" it''s"), "say \"hi\" it's");
  EXPECT_EQ(RemoveLineBreaks("a\r\nb\nc\r"), "abc");
}

TEST(TrimCharFamilyWorksInPlace, Table) {
  std::string s = "xxabxx";
  TrimLeadingChar(s, 'x');
  EXPECT_EQ(s, "abxx");
  TrimTrailingChar(s, 'x');
  EXPECT_EQ(s, "ab");
  // The leading pass already removes everything here, so the trailing pass has to cope with an
  // empty string.
  s = "xxxx";
  TrimChar(s, 'x');
  EXPECT_EQ(s, "");
  s = "  a b  ";
  TrimChar(s, ' ');
  EXPECT_EQ(s, "a b");
}

TEST(EvaluatorBuildingBlocks, Table) {
  EXPECT_EQ(CopyChars("abcdef", 3), "abc");
  EXPECT_EQ(CopyChars("ab", 3), "ab");
  EXPECT_EQ(RightCharsOf("abcdef", 2), "ef");
  EXPECT_EQ(RightCharsOf("ab", 9), "ab");
  EXPECT_EQ(RepeatChars("ab", 3), "ababab");
  // Zero still writes the text once here, whereas RepeatStr gives nothing.
  EXPECT_EQ(RepeatChars("ab", 0), "ab");
  EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
  EXPECT_EQ(CountOccurrences("x", "abc"), 0);
  EXPECT_EQ(CountOccurrences("", "abc"), 0);
}

TEST(ReplaceAllCharsMatchesItsPredictedLength, Table) {
  struct Case {
    const char *oldText, *newText, *s, *expected;
  };
  // The rows cover shrinking, growing, deleting, no match, identical texts and an empty search
  // text. In the last row the new text contains the old one, which must not be replaced again.
  const Case cases[] = {
      {"aa", "b", "aaaaa", "bba"},      {"a", "xyz", "banana", "bxyznxyznxyz"},
      {"na", "", "banana", "ba"},       {"q", "r", "banana", "banana"},
      {"an", "an", "banana", "banana"}, {"", "x", "banana", "banana"},
      {"a", "aa", "aaa", "aaaaaa"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAllChars(c.oldText, c.newText, c.s), c.expected) << c.s;
    // The prediction must agree with the real result, for example 6 - 3 + 9 = 12 when each "a" in
    // "banana" becomes "xyz".
    EXPECT_EQ(ReplacedLength(c.oldText, c.newText, c.s), std::string_view(c.expected).size());
  }
}

}  // namespace
}  // namespace tb
