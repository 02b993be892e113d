/*
 * Evaluates string function calls written as expression texts and compares the outcome in printed
 * form: s'...' for a text, i:n for an integer, NULL, or ERR with the error. ExpectCases covers
 * plain results, while tests that need the size or bytes of a value call Evaluate and inspect the
 * root node in Tree. Columns such as Name, Code, Notes and NoName come from the shared test
 * helper; NoName stands for the NULL case. An empty text and NULL print differently, so the cases
 * also pin down which of them a function returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/testing/expscalar_testutil.h"

namespace tb {
namespace {

using scalartest::Eval;
using scalartest::Evaluate;
using scalartest::ExpectCases;

TEST(StrFuncsTest, SubstringFromZeroOrPastTheEnd) {
  // A start below 1 is raised to 1 without shortening the count, so FROM -5 FOR 2 still gives two
  // bytes. FROM 5 FOR 100 is cut to the 6 - 5 + 1 = 2 bytes left, and a count of zero or less
  // gives NULL.
  ExpectCases({
      {"SUBSTRING('abcdef' FROM 0 FOR 2)", "s'ab'"},
      {"SUBSTRING('abcdef' FROM -5 FOR 2)", "s'ab'"},
      {"SUBSTRING('abc' FROM 4)", "NULL"},
      {"SUBSTRING('abc' FROM 3)", "s'c'"},
      {"SUBSTRING('abcdef' FROM 3)", "s'cdef'"},
      {"SUBSTRING('abcdef', 2, 3)", "s'bcd'"},
      {"SUBSTRING('abcdef' FROM 5 FOR 100)", "s'ef'"},
      {"SUBSTRING('abc' FROM 2 FOR -1)", "NULL"},
      {"SUBSTRING('abc' FROM 2 FOR 0)", "NULL"},
      {"SUBSTRING('abc' FROM 2147483647)", "NULL"},
      {"SUBSTRING(NoName FROM 1)", "NULL"},
      {"SUBSTRING(Notes FROM 6)", "s'text'"},
  });
}

TEST(StrFuncsTest, ResultSizeIsTheTextAndItsZeroByte) {
  // A later operator reads ValueSize bytes: a size beyond the text would carry stale bytes.
  struct {
    const char* Text;
    int32_t Size;
  } cases[] = {
      {"SUBSTRING('abcdef' FROM 2 FOR 3)", 4}, {"SUBSTRING('abc' FROM 9)", 1},
      {"LEFT('abc' FOR 5)", 4},               {"RIGHT('abcdef' FOR 2)", 3},
      {"REPLACE('a' WITH 'xx' IN 'banana')", 10}, {"REPEAT('ab' FOR 3)", 7},
      {"REPEAT(Code FOR 3)", 31},              {"CURRENT_GUID", 39},
  };
  // The REPLACE case needs 6 + 3 * (2 - 1) = 9 bytes plus the zero byte, so 10. REPEAT(Code FOR 3)
  // is sized by the column's declared width of 10, not by its two-letter text: 3 * 10 + 1 = 31.
  for (const auto& c : cases) {
    const auto run = Evaluate(c.Text);
    // The next line dereferences Tree, so the test has to stop here if evaluation left none.
    ASSERT_TRUE(run.Tree) << c.Text;
    EXPECT_EQ(run.Tree->ValueSize, c.Size) << c.Text;
  }
}

TEST(StrFuncsTest, LeftRightRepeat) {
  // Negative counts act as 0. REPEAT packs the copies by text length, so Code gives 'abab' with no
  // gap, although its result is reserved at the declared width.
  ExpectCases({
      {"LEFT('abc' FOR 5)", "s'abc'"},
      {"LEFT('abc', 2)", "s'ab'"},
      {"LEFT('abc' FOR 0)", "NULL"},
      {"LEFT('abc' FOR -3)", "NULL"},
      {"RIGHT('abc' FOR 2)", "s'bc'"},
      {"RIGHT('abc' FOR 5)", "s'abc'"},
      {"RIGHT('abc' FOR 0)", "NULL"},
      {"LEFT(Name FOR 2000000000)", "s'abc'"},  // sized by the text, not by the count
      {"REPEAT('ab' FOR 3)", "s'ababab'"},
      {"REPEAT('ab' FOR 0)", "NULL"},
      {"REPEAT('ab' FOR -2)", "NULL"},
      {"REPEAT(Code FOR 2)", "s'abab'"},
      {"REPEAT(NoName FOR 4)", "NULL"},
  });
}

TEST(StrFuncsTest, RepeatBeyondTheValueSizeRangeRaisesInsteadOfWrapping) {
  // Big's low 32 bits are 1,705,032,704 copies: beyond 2 GB for three bytes or more.
  EXPECT_EQ(Eval("REPEAT(Name FOR Big)"), "ERR EIntOverflow");
  // Cut to 32 bits, 3 * 1,705,032,704 = 5,115,098,112 would become 820,130,816, a believable size
  // that is far too small for the copies. The product therefore has to be checked in 64 bits.
  EXPECT_EQ(Eval("REPEAT('abc' FOR Big)"), "ERR EIntOverflow");
}

TEST(StrFuncsTest, ReplaceNonOverlappingLeftToRight) {
  // The search resumes behind each match. In 'aaaaa' the pair 'aa' matches at offsets 0 and 2 and
  // leaves one a, giving 'bba'; in 'banana' the 'ana' at offset 3 overlaps the first match and
  // stays.
  ExpectCases({
      {"REPLACE('a' WITH 'xx' IN 'banana')", "s'bxxnxxnxx'"},
      {"REPLACE('' WITH 'x' IN 'abc')", "s'abc'"},
      {"REPLACE('aa' WITH 'b' IN 'aaaaa')", "s'bba'"},
      {"REPLACE('q' WITH 'x' IN 'abc')", "s'abc'"},
      {"REPLACE('b' WITH 'b' IN 'abc')", "s'abc'"},
      {"REPLACE('a' WITH '' IN 'aaa')", "NULL"},
      {"REPLACE('ana', 'A', 'banana')", "s'bAna'"},
      {"REPLACE('c' WITH 'C' IN NoName)", "NULL"},
      {"REPLACE('a' WITH 'A' IN 'Aa')", "s'AA'"},  // exact bytes: 'A' is not 'a'
  });
}

TEST(StrFuncsTest, PositionOccursLength) {
  // Positions count from 1, so 0 is free to mean "not found". A NULL argument also yields 0 rather
  // than NULL, and LENGTH counts the text up to its zero byte, not the declared width.
  ExpectCases({
      {"POSITION('c' IN 'abcabc')", "i:3"},
      {"POS('bc', 'abcabc')", "i:2"},
      {"POSITION('' IN 'abc')", "i:0"},
      {"POSITION('z' IN 'abc')", "i:0"},
      {"POSITION('a' IN NoName)", "i:0"},
      {"POSITION(NoName IN 'abc')", "i:0"},
      {"OCCURS('aa' IN 'aaaa')", "i:2"},
      {"OCCURS('aa' IN 'aaaaa')", "i:2"},
      {"OCCURS('b' IN 'abcabcb')", "i:3"},
      {"OCCURS('' IN 'abc')", "i:0"},
      {"OCCURS('a' IN NoName)", "i:0"},
      {"LENGTH('abcd')", "i:4"},
      {"LENGTH('')", "i:0"},
      {"LENGTH(NoName)", "i:0"},
      {"LENGTH(Code)", "i:2"},
      {"LENGTH(Notes)", "i:9"},
  });
}

TEST(StrFuncsTest, TrimFamily) {
  // Only the ends are trimmed, so the star between a and b survives. A text trimmed down to
  // nothing becomes NULL.
  ExpectCases({
      {"TRIM(BOTH '*' FROM '**a*b**')", "s'a*b'"},
      {"TRIM(LEADING '*' FROM '**a*b**')", "s'a*b**'"},
      {"TRIM(TRAILING '*' FROM '**a*b**')", "s'**a*b'"},
      {"TRIM(BOTH 'xy' FROM 'xxaxx')", "s'a'"},  // only the first byte of the character counts
      {"ALLTRIM('   ')", "NULL"},
      {"ALLTRIM('  a b  ')", "s'a b'"},
      {"LTRIM('  a  ')", "s'a  '"},
      {"RTRIM('  a  ')", "s'  a'"},
      {"RTRIM(NoName)", "NULL"},
      {"TRIM(BOTH Star FROM '**x**')", "s'x'"},  // a column as the character is read
      {"LTRIM(Name)", "s'abc'"},
  });
}

TEST(StrFuncsTest, TrimLeavesNoRemovedBytesBehindTheText) {
  const auto run = Evaluate("LTRIM('  ab')");
  ASSERT_TRUE(run.Tree);
  EXPECT_EQ(run.Text, "s'ab'");
  const uint8_t* v = run.Tree->ValueData();
  // Moving "ab" to the front leaves its old copy at offsets 2 and 3; the loop starts right behind
  // the new text and expects those bytes to be cleared.
  for (int32_t i = 2; i < run.Tree->ValueSize; ++i) EXPECT_EQ(v[i], 0) << i;
}

TEST(StrFuncsTest, CaseConversionAndConcat) {
  // The mapped text goes back into the argument's own bytes, so case conversion keeps the length.
  // In CONCAT a NULL argument counts as an empty text.
  ExpectCases({
      {"UPPER('abc')", "s'ABC'"},
      {"UCASE('a\xe9z')", "s'A\xc9Z'"},  // Windows-1252 e-acute
      {"LOWER('ABC')", "s'abc'"},
      {"LCASE(Name)", "s'abc'"},
      {"UPPER(NoName)", "NULL"},
      {"UPPER(Notes)", "s'MEMO TEXT'"},
      {"CONCAT('ab' WITH 'cd')", "s'abcd'"},
      {"CONCAT(Name, Code)", "s'abcab'"},
      {"CONCAT(NoName, 'x')", "s'x'"},
      {"CONCAT(NoName, NoName)", "s''"},  // concatenation is never NULL
  });
}

TEST(StrFuncsTest, UpperUnderALocaleUsesItsCaseMap) {
  // German (Germany): the locale's own map, which agrees on these letters.
  const auto run = scalartest::Evaluate("UPPER('stra\xdf" "e \xe4')", 0x0407);
  // The sharp s has to stay a single byte, since the result cannot grow to "SS". The literals are
  // split after \xdf because a hex escape swallows every hex digit that follows, and e is one.
  EXPECT_EQ(run.Text, "s'STRA\xdf" "E \xc4'");
}

TEST(StrFuncsTest, CurrentGuidShape) {
  for (int i = 0; i < 3; ++i) {
    const std::string text = Eval("CURRENT_GUID");
    // The printed form adds s and two quotes to the 38 characters, hence the 3 here and the start
    // at offset 2 below.
    ASSERT_EQ(text.size(), 38u + 3) << text;
    const std::string guid = text.substr(2, 38);
    EXPECT_EQ(guid.front(), '{');
    EXPECT_EQ(guid.back(), '}');
    for (size_t k = 1; k < 37; ++k) {
      // Groups of 8, 4, 4, 4 and 12 digits after the opening brace put the hyphens at offsets 9,
      // 14, 19 and 24.
      if (k == 9 || k == 14 || k == 19 || k == 24)
        EXPECT_EQ(guid[k], '-') << guid;
      else
        EXPECT_TRUE((guid[k] >= '0' && guid[k] <= '9') || (guid[k] >= 'A' && guid[k] <= 'F'))
            << guid;
    }
  }
  // Each evaluation has to produce a new value; one that was computed once and reused would fail
  // here.
  EXPECT_NE(Eval("CURRENT_GUID()"), Eval("CURRENT_GUID()"));
}

TEST(StrFuncsTest, FullTextFunctionsOfATableColumnAreRefusedUntilFullTextSearchExists) {
  ExpectCases({
      {"TEXTSEARCH('abc' IN Name)", "ERR 11949|Function TEXTSEARCH is not available|0|0"},
      {"TEXTOCCURS('abc' IN Name)", "ERR 11949|Function TEXTOCCURS is not available|0|0"},
  });
}

}  // namespace
}  // namespace tb
