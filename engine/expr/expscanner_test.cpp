/*
 * Runs the expression parser's scanner over short literal texts and checks token kinds, raw text,
 * positions and error messages. Tokens() turns a whole scan into one string, so most cases are a
 * pair of input and expected string. The remaining tests drive a parser by hand: SetText first,
 * then NextToken, because the calls under test look at the current token. Engine errors are
 * compared in the flat form that ErrorParts gives, which ends in line and column.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/expr/expparser.h"
#include "engine/expr/testing/exptest_util.h"

namespace tb {
namespace {

// Every token of a text as "kind:raw@line:column", separated by blanks.
std::string Tokens(const std::string& text, uint32_t firstLine = 1, uint32_t firstColumn = 1) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  std::string out;
  // Tokens read before an error stay in `out`, so a failing text still shows how far the scan got.
  // When the first token already fails, `out` is empty and the result starts with the blank of "
  // ERR".
  try {
    parser.SetText(text, firstLine, firstColumn);
    while (parser.NextToken() != TK_END) {
      if (!out.empty()) out += " ";
      out += std::to_string(parser.TokenKind) + ":" + parser.GetTokenText() + "@" +
             std::to_string(parser.TokenLine()) + ":" + std::to_string(parser.TokenColumn());
    }
  } catch (const ETabraEngineError& e) {
    out += " ERR " + exptest::ErrorParts(e);
  }
  return out;
}

TEST(ExpressionScanner, TokenKindsAndPositions) {
  const char* const cases[][2] = {
      {"abc", "1:abc@1:1"},
      {"_a1!$@ x", "1:_a1!$@@1:1 1:x@1:8"},
      {"\xE9t\xE9", "1:\xE9t\xE9@1:1"},
      {"\xFF", "255:\xFF@1:1"},
      {"[my col]", "2:[my col]@1:1"},
      {"'it''s'", "3:'it''s'@1:1"},
      {"\"a\"\"b\"", "4:\"a\"\"b\"@1:1"},
      {"#65 #", "5:#65@1:1 5:#@1:5"},
      {"12", "6:12@1:1"},
      {"12abc", "6:12@1:1 1:abc@1:3"},
      {"1.5 2e10 1.5E-3 1e", "7:1.5@1:1 7:2e10@1:5 7:1.5E-3@1:10 7:1e@1:17"},
      {"1.2.3", "7:1.2.3@1:1"},
      {"12-3", "6:12@1:1 45:-@1:3 6:3@1:4"},
      {".5e+2.7", "7:.5e+2@1:1 7:.7@1:6"},
      {". 5", "46:.@1:1 6:5@1:3"},
      {"<>=*?|", "60:<@1:1 62:>@1:2 61:=@1:3 42:*@1:4 63:?@1:5 124:|@1:6"},
      {"a\nb\r\nc\rd", "1:a@1:1 1:b@2:1 1:c@3:1 1:d@4:1"},
      {"a -- note\nb", "1:a@1:1 1:b@2:1"},
      {"a /* x\r\n y */ b", "1:a@1:1 1:b@2:7"},
      {"/**/a", "1:a@1:5"},
      {"a/*/ b */c", "1:a@1:1 1:c@1:10"},
      {"a / * b", "1:a@1:1 47:/@1:3 42:*@1:5 1:b@1:7"},
      {"a - - b", "1:a@1:1 45:-@1:3 45:-@1:5 1:b@1:7"},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c[0]), c[1]) << c[0];
}

TEST(ExpressionScanner, FirstLineStartsAtTheGivenColumn) {
  // The given column shifts the first line only. After the break, columns count from 1 again, so c
  // behind one blank is at 8:2.
  EXPECT_EQ(Tokens("a b\n c", 7, 20), "1:a@7:20 1:b@7:22 1:c@8:2");
}

TEST(ExpressionScanner, EmbeddedZeroEndsTheText) {
  // The explicit length 3 keeps the zero byte and the b in the string; built from the bare
  // literal, it would end at the zero and test nothing.
  EXPECT_EQ(Tokens(std::string("a\0b", 3)), "1:a@1:1");
}

TEST(ExpressionScanner, UnterminatedTokensRaiseAtTheLineEnd) {
  // The position is that of the last character before the line end, here the b in column 5, not
  // that of the opening quote.
  EXPECT_EQ(Tokens("x 'ab\ncd'"),
            "1:x@1:1 ERR 11949|Expected ' but instead found 'ab in SQL statement|1|5");
  EXPECT_EQ(Tokens("'"), " ERR 11949|Expected ' but instead found ' in SQL statement|1|1");
  EXPECT_EQ(Tokens("[a\r]"), " ERR 11949|Expected ] but instead found [a in SQL statement|1|2");
  EXPECT_EQ(Tokens("\"a"), " ERR 11949|Expected \" but instead found \"a in SQL statement|1|2");
  // For an open comment the message quotes from the preceding token to the end of the text. With
  // no token before it, as in the next case, the "Missing" form is used.
  EXPECT_EQ(Tokens("a /* b"), "1:a@1:1 ERR 11949|Expected / but instead found a /* b in SQL "
                              "statement|1|1");
  EXPECT_EQ(Tokens("/* a *"), " ERR 11949|Missing / in SQL statement|1|1");
}

TEST(ExpressionScanner, TokenValueRemovesQuotesAndReducesPairs) {
  // Single-quoted strings reduce only their own doubled quote and keep "" as it is. Bracketed and
  // double-quoted names reduce both kinds of pair.
  const char* const cases[][2] = {
      {"'O''Brien'", "O'Brien"},
      {"'say \"\"hi\"\"'", "say \"\"hi\"\""},
      {"[a''b\"\"c]", "a'b\"c"},
      {"\"a\"\"b''c\"", "a\"b'c"},
      {"[]", ""},
      {"abc", "abc"},
  };
  for (const auto& c : cases) {
    TExpressionParser parser(nullptr);
    parser.SetText(c[0]);
    parser.NextToken();
    EXPECT_EQ(parser.TokenValue(), c[1]) << c[0];
  }
}

TEST(ExpressionScanner, KeywordsIgnoreCaseAndAreOnlyIdentifiers) {
  TExpressionParser parser(nullptr);
  // The same word in three spellings: all are names, but only the bare one counts as a keyword, so
  // quoting lets a keyword serve as a name.
  parser.SetText("select [select] \"select\"");
  parser.NextToken();
  EXPECT_TRUE(parser.IsKeyword("SELECT"));
  EXPECT_TRUE(parser.IsNameToken());
  parser.NextToken();
  EXPECT_FALSE(parser.IsKeyword("SELECT"));
  EXPECT_TRUE(parser.IsNameToken());
  parser.NextToken();
  EXPECT_FALSE(parser.IsKeyword("SELECT"));
  EXPECT_TRUE(parser.IsNameToken());
}

TEST(ExpressionScanner, StatementAndMarkedTexts) {
  TExpressionParser parser(nullptr);
  parser.SetText("  SELECT a,\r\n b FROM t  ;");
  parser.NextToken();
  // Both marks are set while SELECT is the current token, so the leading blanks fall outside. The
  // texts end before the blanks in front of the semicolon, and only the marked text turns the line
  // break and its following blank into one blank.
  parser.MarkStatementStart();
  parser.MarkTextStart();
  while (parser.TokenKind != ';') parser.NextToken();
  EXPECT_EQ(parser.GetStatementText(), "SELECT a,\r\n b FROM t");
  EXPECT_EQ(parser.GetMarkedText(), "SELECT a, b FROM t");
  EXPECT_EQ(parser.GetText(), "  SELECT a,\r\n b FROM t  ;");
}

TEST(ExpressionScanner, AcceptExpectAndCheck) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  parser.SetText("( x");
  parser.NextToken();
  // A refused token stays current, which is why the next call can still accept the parenthesis.
  // Accepting it moves on to x, the token both errors below name.
  EXPECT_FALSE(parser.AcceptToken(')'));
  EXPECT_TRUE(parser.AcceptToken('('));
  try {
    parser.ExpectToken(')');
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(exptest::ErrorParts(e), "11949|Expected ) but instead found x in SQL statement|1|3");
  }
  try {
    parser.CheckKeyword("FROM");
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(exptest::ErrorParts(e),
              "11949|Expected FROM but instead found x in SQL statement|1|3");
  }
  // Past x there is no token left to quote, so the message changes to "Missing" and points to
  // column 4, one behind the text.
  parser.NextToken();
  try {
    parser.CheckKeyword("FROM");
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(exptest::ErrorParts(e), "11949|Missing FROM in SQL statement|1|4");
  }
}

TEST(ExpressionScanner, NoTextIsTheEndOfText) {
  TExpressionParser parser(nullptr);
  // A parser that was never given a text behaves like one with an empty text, and asking again at
  // the end is allowed.
  EXPECT_EQ(parser.NextToken(), TK_END);
  EXPECT_EQ(parser.GetTokenText(), "");
  parser.SetText("");
  EXPECT_EQ(parser.NextToken(), TK_END);
  EXPECT_EQ(parser.NextToken(), TK_END);
}

}  // namespace
}  // namespace tb
