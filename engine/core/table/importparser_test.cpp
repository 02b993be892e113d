/*
 * Checks the import parser by scanning short texts and comparing kinds, values, lines and columns,
 * then by provoking errors and comparing their full context. Prepare gives a parser its fixed
 * names, and ScanAll drives it to the end of the text in the way an importer would. The two larger
 * tests run over tables of cases, each with a fresh parser, so no state passes from one case to
 * the next.
 */
#include "engine/core/table/importparser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"

namespace tb {
namespace {

// One scanned field with its position. The defaulted comparison lets a whole scan be checked
// against a list in a single expectation.
struct TScanned {
  int Kind;
  std::string Value;
  int32_t Line;
  int32_t Column;
  bool operator==(const TScanned&) const = default;
};

// GoogleTest prints mismatching fields through this operator; without it a failure would show raw
// bytes.
std::ostream& operator<<(std::ostream& os, const TScanned& f) {
  return os << "{" << f.Kind << ", \"" << f.Value << "\", " << f.Line << ", " << f.Column << "}";
}

// DatabaseName is left empty here, which is why the error cases expect an empty database in the
// context.
TImportParser& Prepare(TImportParser& parser, char delimiter) {
  parser.Delimiter = delimiter;
  parser.TableName = "customers";
  parser.ContextText = "import data";
  return parser;
}

// Scans the whole text as the import does: a new line after each LF.
std::vector<TScanned> ScanAll(TImportParser& parser, const std::string& text) {
  // The parser keeps pointing into this string, so it must live until the loop ends.
  parser.SetText(text.c_str());
  std::vector<TScanned> fields;
  for (;;) {
    const int kind = parser.NextField();
    fields.push_back({kind, parser.FieldValue(), parser.LineNumber(), parser.FieldColumn()});
    // The end of the text is stored before leaving, so every expected list closes with a field of
    // kind 0.
    if (kind == fkEndOfText) break;
    if (kind == '\n') parser.NextLine();
  }
  return fields;
}

struct TScanCase {
  const char* Name;
  std::string Text;
  char Delimiter;
  std::vector<TScanned> Expected;
};

// Expected columns count the raw characters, quotes included. In the first case 'It''s' starts at
// column 5 and takes 7 characters, which puts the next delimiter at column 12 although the value
// has only 4.
TEST(ImportParser, FieldsKindsValuesAndPositionsOfEveryLineShape) {
  const std::vector<TScanCase> cases = {
      {"plain, single- and double-quoted field ended by CR LF",
       "abc,'It''s',\"x\"\"y\"\r\n",
       ',',
       {{1, "abc", 1, 1},
        {',', ",", 1, 4},
        {3, "It's", 1, 5},
        {',', ",", 1, 12},
        {4, "x\"y", 1, 13},
        {13, "\r", 1, 19},
        {10, "\n", 1, 20},
        {0, "", 2, 1}}},
      {"two delimiters in a row give no field between them",
       "a,,b\n",
       ',',
       {{1, "a", 1, 1}, {',', ",", 1, 2}, {',', ",", 1, 3}, {1, "b", 1, 4}, {10, "\n", 1, 5},
        {0, "", 2, 1}}},
      {"leading blanks dropped, trailing blanks and a leading tab kept",
       "  ab  ;\tc\n",
       ';',
       {{1, "ab  ", 1, 3}, {';', ";", 1, 7}, {1, "\tc", 1, 8}, {10, "\n", 1, 10},
        {0, "", 2, 1}}},
      {"doubled quotes inside a plain field are reduced",
       "a\"\"b''c",
       ',',
       {{1, "a\"b'c", 1, 1}, {0, "", 1, 8}}},
      {"tab delimiter over two CR LF lines",
       "x\ty\r\nz\t'q'",
       '\t',
       {{1, "x", 1, 1}, {9, "\t", 1, 2}, {1, "y", 1, 3}, {13, "\r", 1, 4}, {10, "\n", 1, 5},
        {1, "z", 2, 1}, {9, "\t", 2, 2}, {3, "q", 2, 3}, {0, "", 2, 6}}},
      {"LF-only lines and empty quoted fields",
       "''\n\"\"\n",
       ',',
       {{3, "", 1, 1}, {10, "\n", 1, 3}, {4, "", 2, 1}, {10, "\n", 2, 3}, {0, "", 3, 1}}},
      {"a quote of the other kind is part of a quoted value",
       "'say \"hi\"',\"it's\"",
       ',',
       {{3, "say \"hi\"", 1, 1}, {',', ",", 1, 11}, {4, "it's", 1, 12}, {0, "", 1, 18}}},
      {"empty text", "", ',', {{0, "", 1, 1}}},
      {"blanks only", "   ", ',', {{0, "", 1, 4}}},
  };
  for (const TScanCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A null owner is enough, as scanning and raising errors do not use the cursor.
    TImportParser parser(nullptr);
    EXPECT_EQ(ScanAll(Prepare(parser, c.Delimiter), c.Text), c.Expected);
  }
}

TEST(ImportParser, RawFieldTextKeepsQuotesAndIsFieldKindMatches) {
  TImportParser parser(nullptr);
  Prepare(parser, ',');
  const std::string text = "  'a''b' ,x";
  parser.SetText(text.c_str());
  EXPECT_EQ(parser.NextField(), fkSingleQuoted);
  EXPECT_TRUE(parser.IsFieldKind(fkSingleQuoted));
  EXPECT_EQ(parser.GetFieldText(), "'a''b'");
  EXPECT_EQ(parser.NextField(), ',');
  // The quoted field covers columns 3 to 8. The blank in column 9 is skipped by the second
  // NextField, so the delimiter is found at column 10.
  EXPECT_EQ(parser.FieldColumn(), 10);
}

// A text, the way its error is provoked, and the message and position that error must carry.
struct TErrorCase {
  const char* Name;
  std::string Text;
  // What the caller raises once scanning stopped without an error: 'e' expected ',', 'v'
  // invalid value, 'r' "Invalid number of fields"; '-' when scanning itself must raise.
  char Raise;
  // Number of NextField calls made before the caller's own error; it has no effect when scanning
  // itself must raise.
  int FieldsBeforeRaise;
  std::string Message;
  int32_t Line;
  int32_t Column;
};

TEST(ImportParser, ImportErrorsCarryExactMessageLineAndColumn) {
  const std::vector<TErrorCase> cases = {
      {"single-quoted field running into CR", "'abc\r\n", '-', 0,
       "Expected ' but instead found 'ab in import data", 1, 1},
      {"double-quoted field running into the end of the text on line 2", "a\n  \"xy", '-', 0,
       "Expected \" but instead found \"x in import data", 2, 3},
      {"quote directly before LF", "1,'\n", '-', 0,
       "Expected ' but instead found  in import data", 1, 3},
      {"caller expects a delimiter at the line end", "a\r\n", 'e', 2,
       "Missing , in import data", 1, 2},
      {"caller expects a delimiter at the end of the text", "a", 'e', 2,
       "Missing , in import data", 1, 2},
      {"caller expects a delimiter but finds a value", "a b'c", 'e', 1,
       "Expected , but instead found a b'c in import data", 1, 1},
      {"value that does not convert", "x,12a", 'v', 3,
       "Invalid expression 12a found  in import data", 1, 3},
      {"wrong number of fields on line 2", "1,2\n3", 'r', 5,
       "Invalid number of fields in import data", 2, 1},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TImportParser parser(nullptr);
    Prepare(parser, ',');
    parser.SetText(c.Text.c_str());
    try {
      // With '-' only the exception ends this loop, because NextField keeps returning the end of
      // the text once it is reached. Such a case therefore needs an unterminated quote.
      for (int i = 0; i < c.FieldsBeforeRaise || c.Raise == '-'; ++i) {
        if (parser.NextField() == '\n') parser.NextLine();
      }
      if (c.Raise == 'e') parser.RaiseExpectedChar(',');
      if (c.Raise == 'v') parser.ErrorInvalidValue();
      // Reached for 'r' alone, since the two calls above do not return.
      parser.RaiseError("Invalid number of fields");
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_IMPORTERROR);
      // The error text wraps the parser's message in a sentence naming the table, while the
      // context checked next holds the bare message.
      EXPECT_EQ(e.ErrorText(),
                "An error occurred during the import into the table 'customers' - " + c.Message);
      EXPECT_EQ(e.Context().Items.Message, c.Message);
      EXPECT_EQ(e.Context().Items.Table, "customers");
      EXPECT_EQ(e.Context().Items.Database, "");
      EXPECT_EQ(e.Context().Line, c.Line);
      EXPECT_EQ(e.Context().Column, c.Column);
      // Skips the failure below, which is meant for a try block left without an exception.
      continue;
    }
    ADD_FAILURE() << "no error raised";
  }
}

// A caller that catches the error can still ask for the field's kind and raw text, as both are
// stored before the raise. Scanning stops at the CR and the end is set one character before it,
// which leaves 'ab as the raw text.
TEST(ImportParser, UnterminatedQuoteLeavesKindAndPositionBeforeTheTerminator) {
  TImportParser parser(nullptr);
  Prepare(parser, ',');
  const std::string text = "'abc\r\nnext";
  parser.SetText(text.c_str());
  EXPECT_THROW(parser.NextField(), ETabraEngineError);
  EXPECT_EQ(parser.FieldKind, fkSingleQuoted);
  EXPECT_EQ(parser.GetFieldText(), "'ab");
}

// The 300 characters alone exceed the limit, so the appended context is cut off entirely and 255
// of them remain.
TEST(ImportParser, OverlongMessageIsCutTo255AndOwnErrorCodeIsUsed) {
  TImportParser parser(nullptr);
  Prepare(parser, ',');
  parser.ParseErrorCode = TABRA_LOADSTREAMERROR;
  parser.DatabaseName = "books";
  parser.SetText("");
  try {
    parser.RaiseError(std::string(300, 'x'));
    FAIL() << "no error raised";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_LOADSTREAMERROR);
    EXPECT_EQ(e.Context().Items.Message, std::string(255, 'x'));
    EXPECT_EQ(e.Context().Items.Database, "books");
  }
}

TEST(ImportParser, NewParserHasNoTextAndLineZero) {
  TImportParser parser(nullptr);
  EXPECT_EQ(parser.Owner, nullptr);
  EXPECT_EQ(parser.FieldKind, fkEndOfText);
  EXPECT_EQ(parser.LineNumber(), 0);
  EXPECT_EQ(parser.GetFieldText(), "");
}

}  // namespace
}  // namespace tb
