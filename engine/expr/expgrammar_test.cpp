/*
 * Checks that expression text parses into the right tree, or fails with the right message and
 * position. Most tests hand a table of inputs to CheckShapes, which compares the string that Parse
 * returns with an expected shape: operators print as (op left right), functions as
 * code[arguments], literals with a type prefix such as i: or f:. Input left over prints after
 * "...rest:", and an error as "ERR code|message|line|column". Tests that need node fields drive a
 * TExpressionParser themselves, in the order SetUpParser, SetText, NextToken, ParseExpression. The
 * sub-query tests plug a fake statement link into the parser, and the custom function test fills
 * the engine's shared function table, which it has to empty again.
 */
#include <gtest/gtest.h>

#include "engine/expr/expparser.h"
#include "engine/expr/testing/exptest_util.h"
#include "engine/expr/exptree.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

using exptest::Parse;

// One row of a table: the input, the constructs allowed in it, and the exact string Parse must
// return, be it a tree, a tree with leftover input or an error.
struct TShapeCase {
  const char* Text;
  uint8_t Options;
  const char* Shape;
};

// Under P alone, aggregates, stars, parameters and qualified names are refused, so a row that
// needs one of them has to add its flag: "SUM(x)" with P is an error at column 1.
constexpr uint8_t P = AllowPredicates;
constexpr uint8_t ALL = AllowAggregates | AllowStar | AllowPredicates | AllowParameters |
                        AllowSubQueries | AllowQualifiedNames;

// Uses EXPECT, so one bad row does not hide those after it, and prints the row's text because the
// loop index alone would not identify it. With sql true, errors carry code 11949 and "in SQL
// statement" in place of 10051 and "in filter expression".
void CheckShapes(const TShapeCase* cases, size_t count, bool sql = false) {
  for (size_t i = 0; i < count; ++i)
    EXPECT_EQ(Parse(cases[i].Text, cases[i].Options, sql), cases[i].Shape) << cases[i].Text;
}

// From loosest to tightest the rows show OR, AND, NOT, comparison, additive, multiplicative and
// sign. Equal levels group to the left, so "a - b - c" is (a - b) - c. NOT sits above comparison:
// "NOT a = 1 AND b" negates the whole of a = 1 but not b.
TEST(ExpressionGrammar, PrecedenceBindsTighterLevelsFirst) {
  // Comparisons do not chain: "a = b = c" yields (= a b) and stops with the second = as the
  // current token. "||" gives the same node as "+" on the same level. A two-character comparison
  // may be split by blanks or a comment, and >< means <>. In "12-3" and "x <-1" the minus is a
  // token of its own, not part of the number.
  const TShapeCase cases[] = {
      {"a OR b AND c", P, "(OR a (AND b c))"},
      {"a AND b OR c AND d", P, "(OR (AND a b) (AND c d))"},
      {"a OR b OR c", P, "(OR (OR a b) c)"},
      {"NOT a = 1 AND b", P, "(AND (NOT (= a i:1)) b)"},
      {"a + b * c", P, "(+ a (* b c))"},
      {"a - b - c", P, "(- (- a b) c)"},
      {"a * b / c MOD d", P, "(MOD (/ (* a b) c) d)"},
      {"-a * b", P, "(* (neg a) b)"},
      {"+a", P, "(pos a)"},
      {"-(-a)", P, "(neg (neg a))"},
      {"(a + b) * c", P, "(* (+ a b) c)"},
      {"a || b + c", P, "(+ (+ a b) c)"},
      {"a = b = c", P, "(= a b) ...rest:="},
      {"a = 1 + 2 * 3", P, "(= a (+ i:1 (* i:2 i:3)))"},
      {"x < 1", P, "(< x i:1)"},
      {"x <= 1", P, "(<= x i:1)"},
      {"x > 1", P, "(> x i:1)"},
      {"x >= 1", P, "(>= x i:1)"},
      {"x <> 1", P, "(<> x i:1)"},
      {"x >< 1", P, "(<> x i:1)"},
      {"x < /* c */ > 1", P, "(<> x i:1)"},
      {"x > = 1", P, "(>= x i:1)"},
      {"x <-1", P, "(< x (neg i:1))"},
      {"12-3", P, "(- i:12 i:3)"},
  };
  CheckShapes(cases, std::size(cases));
}

TEST(ExpressionGrammar, OperatorNodesCarryTheirTextPositionAndType) {
  // The constructor argument becomes the parser's current query, which is null here because no
  // statement surrounds the expression.
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("Amount < \n >0 AND -Qty = .5");
  // Loads the first token. ParseExpression starts from the current token, so each new text needs
  // this call after SetText.
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  // An ASSERT, because the lines below follow Left and Right pointers that exist only if the tree
  // has this form.
  ASSERT_EQ(exptest::Shape(tree.get()), "(AND (<> Amount i:0) (= (neg Qty) f:0.5))");
  // A binary node keeps just its operator as Text and takes the operator's position, not that of
  // its left operand. Lines and columns count from 1 and the column restarts after a line feed: in
  // the second line " >0 AND", the A is character 5.
  EXPECT_EQ(tree->Text, "AND");
  EXPECT_EQ(tree->DataType, 4);
  EXPECT_EQ(tree->Line, 2u);
  EXPECT_EQ(tree->Column, 5u);
  const TExpToken* ne = tree->Left;
  EXPECT_EQ(ne->Text, "< \n >");
  EXPECT_EQ(ne->Line, 1u);
  EXPECT_EQ(ne->Column, 8u);
  EXPECT_EQ(ne->DataType, 4);
  const TExpToken* neg = tree->Right->Left;
  // Unlike a binary node, a sign node's Text includes its operand.
  EXPECT_EQ(neg->Text, "-Qty");
  EXPECT_EQ(neg->Column, 9u);
  EXPECT_EQ(tree->Right->Right->Text, ".5");
}

// The type 6 comes from the literal 1 on the left, since an integer literal has that type as soon
// as it is parsed. The + node has it before anything is evaluated.
TEST(ExpressionGrammar, ArithmeticPresetsTheLeftOperandsType) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("1 + x");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  EXPECT_EQ(tree->DataType, 6);
  EXPECT_EQ(tree->Text, "+");
}

// The negated forms have codes of their own, 35, 34 and 36 beside 28, 33 and 29, while a leading
// NOT wraps the plain form: "NOT Name IN (...)" is (NOT 29[...]). IS NULL and IS NOT NULL turn
// into = and <> against a NULL constant. The bounds of BETWEEN are parsed below the level of AND,
// so in "BETWEEN 1 + 1 AND 5 AND b" the first AND separates the bounds and the second joins b.
TEST(ExpressionGrammar, EveryPredicateForm) {
  const TShapeCase cases[] = {
      {"Name LIKE 'A%'", P, "28[Name s'A%']"},
      {"Name NOT LIKE 'A%'", P, "35[Name s'A%']"},
      {"Name LIKE 'A!%' ESCAPE '!'", P, "28[Name s'A!%' s'!']"},
      {"Qty BETWEEN 1 AND 5", P, "33[Qty i:1 i:5]"},
      {"Qty NOT BETWEEN 1 + 1 AND 5 AND b", P, "(AND 34[Qty (+ i:1 i:1) i:5] b)"},
      {"Qty IN (1, 2, 3)", P, "29[Qty i:1 i:2 i:3]"},
      {"Qty NOT IN (1)", P, "36[Qty i:1]"},
      {"Name IS NULL", P, "(= Name NULL)"},
      {"Name IS NOT NULL", P, "(<> Name NULL)"},
      {"Qty > 1 AND Name LIKE 'A%'", P, "(AND (> Qty i:1) 28[Name s'A%'])"},
      {"NOT Name IN ('a','b')", P, "(NOT 29[Name s'a' s'b'])"},
  };
  CheckShapes(cases, std::size(cases));
}

// A predicate's Text runs from its first word to its last with the source's case and blanks, so
// "not  like" keeps both spaces. For BETWEEN and IN it ends before the operands. Each input starts
// with "a ", which puts every predicate at column 3.
TEST(ExpressionGrammar, PredicateNodesTextSpansTheirWords) {
  const char* const texts[][2] = {
      {"a not  like 'x'", "not  like"},
      {"a IS NOT NULL", "IS NOT NULL"},
      {"a is null", "is null"},
      {"a NOT BETWEEN 1 AND 2", "NOT BETWEEN"},
      {"a IN (1)", "IN"},
  };
  for (const auto& c : texts) {
    TExpressionParser parser(nullptr);
    exptest::SetUpParser(parser, false);
    parser.SetText(c[0]);
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
    EXPECT_EQ(tree->Text, c[1]) << c[0];
    EXPECT_EQ(tree->DataType, 4) << c[0];
    EXPECT_EQ(tree->Column, 3u) << c[0];
    // Holds for the two IS rows, which become ordinary comparisons with a Right operand; the other
    // rows produce argument lists instead.
    if (tree->Kind == EXP_BINARY) {
      EXPECT_EQ(tree->Right->Text, "") << c[0];
    }
  }
}

// A whole number takes the smallest type that holds it: up to 2147483647 it is i:, one more makes
// it L:, and past 9223372036854775807 it falls back to a float with the loss of digits that
// brings. A # constant gives the character with that code, leading zeros allowed. An empty quoted
// string is a NULL that still has the string type.
TEST(ExpressionGrammar, LiteralsBySize) {
  const TShapeCase cases[] = {
      {"2147483647", P, "i:2147483647"},
      {"2147483648", P, "L:2147483648"},
      {"9223372036854775807", P, "L:9223372036854775807"},
      {"9223372036854775808", P, "f:9.22337203685478E18"},
      {"1.5", P, "f:1.5"},
      {".25", P, "f:0.25"},
      {"2e3", P, "f:2000"},
      {"1.5E-3", P, "f:0.0015"},
      {"'O''Brien'", P, "s'O'Brien'"},
      {"''", P, "NULLs"},
      {"#65", P, "s'A'"},
      {"#065", P, "s'A'"},
      {"TRUE", P, "b:1"},
      {"false", P, "b:0"},
      {"NULL", P, "NULL"},
  };
  CheckShapes(cases, std::size(cases));
}

// OR groups to the left, so the tree is ((Name OR x) OR y) OR z. The first comparison is therefore
// three Lefts down, and the last one is the root's Right.
TEST(ExpressionGrammar, ConstantValuesAndSizes) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("Name = 'O''Brien' OR x = '' OR y = #0 OR z = 12");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  const TExpToken* obrien = tree->Left->Left->Left->Right;
  // The value is O'Brien, 7 characters after the doubled quote is folded, plus one byte. Text
  // still holds the literal as written, with both quotes.
  EXPECT_EQ(obrien->ValueSize, 8);
  EXPECT_EQ(obrien->DataType, 1);
  EXPECT_EQ(obrien->Text, "'O''Brien'");
  EXPECT_EQ(obrien->IsNull, 0);
  const TExpToken* empty = tree->Left->Left->Right->Right;
  EXPECT_EQ(empty->IsNull, 1);
  EXPECT_EQ(empty->DataType, 1);
  // #0 must not be confused with an empty string: it is a one-character string whose character is
  // zero, so it is not NULL and its size is 1 + 1 = 2.
  const TExpToken* nul = tree->Left->Right->Right;
  EXPECT_EQ(nul->IsNull, 0);
  EXPECT_EQ(nul->ValueSize, 2);
  EXPECT_EQ(nul->ValueData()[0], 0);
  const TExpToken* twelve = tree->Right->Right;
  EXPECT_EQ(twelve->ValueSize, 4);
  EXPECT_EQ(twelve->DataType, 6);
}

// Brackets or double quotes turn any words into a column name, even one that is otherwise a
// function such as Count, and blanks just inside the brackets are dropped. A quoted path used as
// the table part is reduced to its bare name, here customer. Only one qualifier is taken, so
// "a.b.c" stops at the second dot.
TEST(ExpressionGrammar, ColumnReferences) {
  constexpr uint8_t Q = AllowPredicates | AllowQualifiedNames;
  const TShapeCase cases[] = {
      {"[Order Date]", P, "Order Date"},
      {"[  padded  ]", P, "padded"},
      {"\"Year\"", P, "Year"},
      {"[Count] > 1", P, "(> Count i:1)"},
      {"c.Name", Q, "c.Name"},
      {"c.[Full Name]", Q, "c.Full Name"},
      {"\"c:\\data\\customer.dat\".Name", Q, "customer.Name"},
      {"c.*", Q | AllowStar, "c.*"},
      {"*", AllowStar, "*"},
      {"a.b.c", Q, "a.b ...rest:."},
  };
  CheckShapes(cases, std::size(cases));
}

// Text covers the source from the table name to the closing bracket, blanks around the dot
// included, while TableName and ColumnName hold the cleaned parts.
TEST(ExpressionGrammar, QualifiedNameTextSpansTheWholeName) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  parser.SetText("t . [c]");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowQualifiedNames);
  EXPECT_EQ(tree->Text, "t . [c]");
  EXPECT_EQ(tree->TableName, "t");
  EXPECT_EQ(tree->ColumnName, "c");
}

// Where a function has a keyword form and a comma form, both must give the same tree, so later
// stages need not know which was written. Synonyms share a code too: CEIL and CEILING are both 77,
// TRUNC and TRUNCATE both 93. A bracketed name such as [LEFT] stays a column.
TEST(ExpressionGrammar, FunctionSyntaxes) {
  constexpr uint8_t A = AllowPredicates | AllowAggregates;
  // Some words select the code instead of becoming arguments. EXTRACT's unit does so: YEAR is 51,
  // DAYOFYEAR 56, MSECOND 60. LEADING, TRAILING and BOTH choose 42, 43 and 44, and LTRIM, RTRIM
  // and ALLTRIM map to those same codes with a blank inserted as first argument. CAST keeps its
  // length and scale as arguments but not its type. The IF row with options 0 shows that IF
  // permits predicates in its condition even where the caller does not.
  const TShapeCase cases[] = {
      {"SUM(x)", A, "21[x]"},
      {"RUNSUM(x)", A, "22[x]"},
      {"AVG(x + 1)", A, "26[(+ x i:1)]"},
      {"STDDEV(x)", A, "27[x]"},
      {"MIN(x)", A, "24[x]"},
      {"max(x)", A, "25[x]"},
      {"COUNT(*)", A, "23[*]"},
      {"UPPER(Name)", P, "31[Name]"},
      {"ucase(Name)", P, "31[Name]"},
      {"LOWER(Name)", P, "32[Name]"},
      {"LCASE(Name)", P, "32[Name]"},
      {"LEFT(Name FOR 3)", P, "46[Name i:3]"},
      {"LEFT(Name, 3)", P, "46[Name i:3]"},
      {"RIGHT(Name, 3)", P, "47[Name i:3]"},
      {"REPEAT('ab' FOR 3)", P, "48[s'ab' i:3]"},
      {"CONCAT(a WITH b)", P, "49[a b]"},
      {"CONCAT(a, b)", P, "49[a b]"},
      {"LENGTH(a)", P, "45[a]"},
      {"SUBSTRING(a FROM 2)", P, "38[a i:2]"},
      {"SUBSTRING(a FROM 2 FOR 3)", P, "38[a i:2 i:3]"},
      {"SUBSTRING(a, 2, 3)", P, "38[a i:2 i:3]"},
      {"REPLACE('a' WITH 'b' IN c)", P, "39[s'a' s'b' c]"},
      {"REPLACE('a', 'b', c)", P, "39[s'a' s'b' c]"},
      {"POSITION('a' IN b)", P, "40[s'a' b]"},
      {"POS('a', b)", P, "40[s'a' b]"},
      {"OCCURS('a' IN b)", P, "41[s'a' b]"},
      {"TRIM(BOTH 'x' FROM Code)", P, "44[s'x' Code]"},
      {"TRIM(LEADING ' ', Code)", P, "42[s' ' Code]"},
      {"TRIM(TRAILING #32 FROM Code)", P, "43[s' ' Code]"},
      {"LTRIM(x)", P, "42[s' ' x]"},
      {"RTRIM(x)", P, "43[s' ' x]"},
      {"ALLTRIM(x)", P, "44[s' ' x]"},
      {"EXTRACT(YEAR FROM d)", P, "51[d]"},
      {"EXTRACT(msecond, d)", P, "60[d]"},
      {"EXTRACT(DAYOFYEAR FROM d)", P, "56[d]"},
      {"YEARSFROMMSECS(x)", P, "61[x]"},
      {"MSECSFROMMSECS(x)", P, "66[x]"},
      {"ABS(x)", P, "70[x]"},
      {"ROUND(x TO 2)", P, "71[x i:2]"},
      {"ROUND(x, 2)", P, "71[x i:2]"},
      {"ROUND(x)", P, "71[x]"},
      {"TRUNC(x, 2)", P, "93[x i:2]"},
      {"TRUNCATE(x)", P, "93[x]"},
      {"MOD(a, b)", P, "72[a b]"},
      {"ACOS(x)", P, "73[x]"},
      {"LOG10(x)", P, "84[x]"},
      {"ATAN2(y, x)", P, "76[y x]"},
      {"POWER(x TO 2)", P, "86[x i:2]"},
      {"CEILING(x)", P, "77[x]"},
      {"CEIL(x)", P, "77[x]"},
      {"FLOOR(x)", P, "82[x]"},
      {"PI", P, "85[]"},
      {"PI()", P, "85[]"},
      {"RAND", P, "88[]"},
      {"RAND()", P, "88[]"},
      {"RAND(100)", P, "88[i:100]"},
      {"RAND(RANGE 100)", P, "88[i:100]"},
      {"SIGN(x)", P, "89[x]"},
      {"IF(a > 1 THEN 'y' ELSE 'n')", P, "67[(> a i:1) s'y' s'n']"},
      {"IF(a LIKE 'x', 1, 2)", 0, "67[28[a s'x'] i:1 i:2]"},
      {"IFNULL(a THEN 0 ELSE a)", P, "69[a i:0 a]"},
      {"NULLIF(a, 0)", P, "105[a i:0]"},
      {"COALESCE(a, b, 0)", P, "68[a b i:0]"},
      {"TEXTSEARCH('w' IN Notes)", P, "94[s'w' Notes]"},
      {"TEXTOCCURS('w', Notes)", P, "95[s'w' Notes]"},
      {"LASTAUTOINC('orders')", P, "96[s'orders']"},
      {"IDENT_CURRENT('orders')", P, "97[s'orders']"},
      {"CURRENT_DATE", P, "99[]"},
      {"CURRENT_DATE()", P, "99[]"},
      {"CURRENT_TIME", P, "100[]"},
      {"CURRENT_TIMESTAMP()", P, "101[]"},
      {"CURRENT_GUID", P, "102[]"},
      {"CAST(x AS INTEGER)", P, "50[x]"},
      {"CAST(x, CHAR(10))", P, "50[x i:10]"},
      {"CAST(x AS DECIMAL(10, 2))", P, "50[x i:10 i:2]"},
      {"CAST(x AS NUMERIC)", P, "50[x]"},
      {"[LEFT] = 1", P, "(= LEFT i:1)"},
  };
  CheckShapes(cases, std::size(cases));
}

// The parser already sets a function's result type and size where its name fixes them. ABS has 0
// for both because its result follows the type of its argument.
TEST(ExpressionGrammar, FunctionNodesCarryNameParseTypeAndPosition) {
  struct TCase {
    const char* Text;
    uint8_t Type;
    int32_t Size;
  };
  const TCase cases[] = {
      {"upper(x)", 1, 0},      {"length(x)", 6, 4},    {"sqrt(x)", 7, 8},
      {"floor(x)", 18, 8},     {"pi", 7, 8},           {"sign(x)", 6, 4},
      {"textsearch('a' in x)", 4, 0}, {"textoccurs('a' in x)", 12, 0},
      {"current_date", 2, 4},  {"current_time", 10, 4}, {"current_timestamp", 11, 8},
      {"current_guid", 1, 39}, {"extract(hour from x)", 6, 4}, {"abs(x)", 0, 0},
  };
  for (const TCase& c : cases) {
    TExpressionParser parser(nullptr);
    exptest::SetUpParser(parser, false);
    parser.SetText(std::string("  ") + c.Text, 3, 5);
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
    EXPECT_EQ(tree->Kind, EXP_FUNCTION) << c.Text;
    EXPECT_EQ(tree->DataType, c.Type) << c.Text;
    EXPECT_EQ(tree->ValueSize, c.Size) << c.Text;
    EXPECT_EQ(tree->Line, 3u) << c.Text;
    EXPECT_EQ(tree->Column, 7u) << c.Text;
    // Text may be shorter than the input, which goes on with parentheses and arguments, so the
    // input is cut to Text's length first. The comparison ignores case.
    EXPECT_EQ(AnsiSameText(tree->Text, std::string(c.Text).substr(0, tree->Text.size())), true);
  }
}

// SubType separates types that share a DataType: VARCHAR, CHAR and WIDECHAR are all 1, with
// subtypes 0, 31 and 32. INTEGER IDENTITY ends up the same as AUTOINC, 6 with 29.
TEST(ExpressionGrammar, CastTargetTypes) {
  struct TCase {
    const char* Text;
    uint8_t Type;
    uint8_t SubType;
    // Counts the operand and then any length and scale: CHAR(3) makes 2, DECIMAL(5,2) makes 3, a
    // bare DATE 1.
    size_t Arguments;
  };
  const TCase cases[] = {
      {"CAST(x AS SMALLINT)", 5, 0, 1},        {"CAST(x AS WORD)", 12, 0, 1},
      {"CAST(x AS INT)", 6, 0, 1},             {"CAST(x AS INTEGER IDENTITY)", 6, 29, 1},
      {"CAST(x AS LARGEINT)", 18, 0, 1},       {"CAST(x AS AUTOINC)", 6, 29, 1},
      {"CAST(x AS NUMERIC)", 8, 0, 1},         {"CAST(x AS DECIMAL(5,2))", 8, 0, 3},
      {"CAST(x AS FLOAT)", 7, 0, 1},           {"CAST(x AS MONEY)", 7, 21, 1},
      {"CAST(x AS CHARACTER(3))", 1, 31, 2},   {"CAST(x AS CHAR(3))", 1, 31, 2},
      {"CAST(x AS VARCHAR(3))", 1, 0, 2},      {"CAST(x AS WIDECHAR(3))", 1, 32, 2},
      {"CAST(x AS GUID)", 1, 50, 1},           {"CAST(x AS BYTES(4))", 9, 0, 2},
      {"CAST(x AS BINARY(4))", 9, 0, 2},       {"CAST(x AS VARBYTES(4))", 15, 0, 2},
      {"CAST(x AS VARBINARY(4))", 15, 0, 2},   {"CAST(x AS DATE)", 2, 0, 1},
      {"CAST(x AS TIME)", 10, 0, 1},           {"CAST(x AS TIMESTAMP)", 11, 0, 1},
      {"CAST(x AS BOOLEAN)", 4, 0, 1},         {"CAST(x AS BOOL)", 4, 0, 1},
      {"CAST(x AS BIT)", 4, 0, 1},             {"CAST(x AS BLOB)", 3, 0, 1},
      {"CAST(x AS LONGVARBINARY)", 3, 0, 1},   {"CAST(x AS LONGVARCHAR)", 3, 22, 1},
      {"CAST(x AS MEMO)", 3, 22, 1},           {"CAST(x AS GRAPHIC)", 3, 26, 1},
  };
  for (const TCase& c : cases) {
    TExpressionParser parser(nullptr);
    exptest::SetUpParser(parser, false);
    parser.SetText(c.Text);
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
    EXPECT_EQ(tree->Operator, FN_CAST) << c.Text;
    EXPECT_EQ(tree->DataType, c.Type) << c.Text;
    EXPECT_EQ(tree->SubType, c.SubType) << c.Text;
    EXPECT_EQ(tree->Arguments.size(), c.Arguments) << c.Text;
    // Confirms that the whole type was read; without it, a leftover word such as IDENTITY could go
    // unnoticed.
    EXPECT_EQ(parser.TokenKind, TK_END) << c.Text;
  }
}

// With its last argument true, ParseDataType answers false for a word that is no type, leaving
// that word as the current token and the node's type at 0, so the caller can go on to try it as
// something else. In CAST the same situation is an error.
TEST(ExpressionGrammar, DataTypeNamesAreOptionalForTheStatementLayer) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  parser.SetText("PRIMARY KEY");
  parser.NextToken();
  TExpToken node;
  EXPECT_FALSE(parser.ParseDataType(node, 0, true));
  EXPECT_EQ(parser.GetTokenText(), "PRIMARY");
  EXPECT_EQ(node.DataType, 0);
}

// A simple CASE is rewritten into the searched form: the operand is repeated in front of each WHEN
// value and joined to it by an = node that the parser makes itself.
TEST(ExpressionGrammar, SimpleCaseComparesACopyOfTheOperandWithEachWhen) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("CASE x + 1 WHEN 1 THEN 'a' WHEN 2 THEN 'b' END");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  // Node 107 holds the conditions and 108 the results, paired by index. The extra last result is
  // the ELSE value: two WHENs give two conditions and three results, the third being NULL because
  // the text has no ELSE.
  EXPECT_EQ(exptest::Shape(tree.get()),
            "106[107[(= (+ x i:1) i:1) (= (+ x i:1) i:2)] 108[s'a' s'b' NULL]]");
  const TExpToken* whens = tree->Arguments[0];
  EXPECT_NE(whens->Arguments[0]->Left, whens->Arguments[1]->Left);  // separate copies
  EXPECT_EQ(whens->Arguments[0]->Text, "=");
  EXPECT_EQ(whens->Text, "CASE");
  EXPECT_EQ(tree->Arguments[1]->Text, "CASE");
  EXPECT_EQ(tree->Arguments[1]->Arguments[2]->Text, "NULL");
}

// The searched form keeps its conditions as written. A finished CASE is an operand like any other,
// so "END + 1" adds 1 to its result.
TEST(ExpressionGrammar, CaseForms) {
  const TShapeCase cases[] = {
      {"CASE WHEN a > 1 THEN 'x' ELSE 'y' END", P, "106[107[(> a i:1)] 108[s'x' s'y']]"},
      {"CASE a WHEN 1 THEN 2 END", P, "106[107[(= a i:1)] 108[i:2 NULL]]"},
      {"CASE a WHEN 1 THEN 2 ELSE 3 END + 1", P, "(+ 106[107[(= a i:1)] 108[i:2 i:3]] i:1)"},
  };
  CheckShapes(cases, std::size(cases));
}

TEST(ExpressionGrammar, CommentsAndBlanksAreSkipped) {
  const TShapeCase cases[] = {
      {"a -- the rest\r\n= 1", P, "(= a i:1)"},
      {"/* lead */ a = /* mid */ 1 /* end */", P, "(= a i:1)"},
      {"a = /* /* nested */ 1", P, "(= a i:1)"},
      {"a = /* x */ */ 1", P, "ERR 10051|Invalid expression * found  in filter expression|1|13"},
      {"a --", P, "a"},
  };
  CheckShapes(cases, std::size(cases));
}

// Every syntax error of the grammar, with its message, line and column.
TEST(ExpressionGrammar, ErrorMessagesAndPositions) {
  // With Q the parser gets past the dot, so the error falls on what follows it: "c.'x'" fails at
  // column 3, whereas "c.Name" under P already fails at the dot in column 2.
  constexpr uint8_t Q = AllowPredicates | AllowQualifiedNames;
  // At the end of the text the message says Missing and points one past the last character: "x =
  // (1" has 6 characters, so column 7. A wrong token gives "Expected ... but instead found" at
  // that token. An unclosed quote or bracket is reported at the last character read, but a comment
  // left open after a token at that token, as with the 1 in column 5. "c.1" is no error because
  // ".1" is read as a number. The double blank in "found  in" belongs to the message and has to
  // stay in the expected strings.
  const TShapeCase cases[] = {
      {"x = (1", P, "ERR 10051|Missing ) in filter expression|1|7"},
      {"x = (1 2", P, "ERR 10051|Expected ) but instead found 2 in filter expression|1|8"},
      {"a NOT b", P, "ERR 10051|Expected expression but instead found b in filter expression|1|7"},
      {"a IS b", P, "ERR 10051|Expected NULL or NOT but instead found b in filter expression|1|6"},
      {"a IS NOT b", P, "ERR 10051|Expected NULL but instead found b in filter expression|1|10"},
      {"a IS", P, "ERR 10051|Missing NULL or NOT in filter expression|1|5"},
      {"a BETWEEN 1 OR 2", P,
       "ERR 10051|Expected AND but instead found OR in filter expression|1|13"},
      {"- -a", P, "ERR 10051|Expected expression but instead found - in filter expression|1|3"},
      {"a = ", P, "ERR 10051|Missing expression in filter expression|1|5"},
      {"a = )", P, "ERR 10051|Expected expression but instead found ) in filter expression|1|5"},
      {"a | b", P, "ERR 10051|Expected | but instead found b in filter expression|1|5"},
      {"#256", P,
       "ERR 10051|Expected character constant but instead found #256 in filter expression|1|1"},
      {"x = #", P,
       "ERR 10051|Expected character constant but instead found # in filter expression|1|5"},
      {"1.2.3", P,
       "ERR 10051|Expected numeric expression but instead found 1.2.3 in filter expression|1|1"},
      {"1e", P, "ERR 10051|Expected numeric expression but instead found 1e in filter expression|1|1"},
      {"1e999", P,
       "ERR 10051|Expected numeric expression but instead found 1e999 in filter expression|1|1"},
      {"Name = 'abc\nx'", P,
       "ERR 10051|Expected ' but instead found 'abc in filter expression|1|11"},
      {"x = 1 AND\n Name = \"ab", P,
       "ERR 10051|Expected \" but instead found \"ab in filter expression|2|11"},
      {"[abc", P, "ERR 10051|Expected ] but instead found [abc in filter expression|1|4"},
      {"/* never closed", P, "ERR 10051|Missing / in filter expression|1|1"},
      {"x = 1 /* never\n closed", P,
       "ERR 10051|Expected / but instead found 1 /* never\n closed in filter expression|1|5"},
      {"Name LIKE 'A%'", 0, "ERR 10051|Invalid expression LIKE found  in filter expression|1|6"},
      {"Name NOT  LIKE 'A%'", 0,
       "ERR 10051|Invalid expression NOT  LIKE found  in filter expression|1|6"},
      {"Name IS NULL", 0, "ERR 10051|Invalid expression IS NULL found  in filter expression|1|6"},
      {"x IN (1", P, "ERR 10051|Missing ) in filter expression|1|8"},
      {"x IN 1", P, "ERR 10051|Expected ( but instead found 1 in filter expression|1|6"},
      {"x IN (SELECT a FROM t)", P,
       "ERR 10051|Invalid expression SELECT found  in filter expression|1|7"},
      {"*", P, "ERR 10051|Invalid expression * found  in filter expression|1|1"},
      {"* + 1", AllowStar, "ERR 10051|Invalid expression * + found  in filter expression|1|1"},
      {"?", P, "ERR 10051|Invalid expression ? found  in filter expression|1|1"},
      {"c.Name", P, "ERR 10051|Invalid expression . found  in filter expression|1|2"},
      {"c.'x'", Q, "ERR 10051|Expected identifier but instead found 'x' in filter expression|1|3"},
      {"c.1", Q, "c ...rest:.1"},
      {"c.*", Q, "ERR 10051|Invalid expression * found  in filter expression|1|3"},
      {"SUM(x)", P, "ERR 10051|Invalid expression SUM found  in filter expression|1|1"},
      {"Count(*)", P, "ERR 10051|Invalid expression Count found  in filter expression|1|1"},
      {"LEFT(Name 3)", P, "ERR 10051|Expected FOR or , but instead found 3 in filter expression|1|11"},
      {"CONCAT(a b)", P, "ERR 10051|Expected WITH or , but instead found b in filter expression|1|10"},
      {"SUBSTRING(a 1)", P,
       "ERR 10051|Expected FROM or , but instead found 1 in filter expression|1|13"},
      {"REPLACE(a WITH b c)", P,
       "ERR 10051|Expected IN or , but instead found c in filter expression|1|18"},
      {"POSITION(a b)", P, "ERR 10051|Expected IN or , but instead found b in filter expression|1|12"},
      {"CAST(a INTEGER)", P,
       "ERR 10051|Expected AS or , but instead found INTEGER in filter expression|1|8"},
      {"CAST(a AS TEXT)", P,
       "ERR 10051|Expected SQL data type but instead found TEXT in filter expression|1|11"},
      {"CAST(x AS CHAR)", P, "ERR 10051|Expected ( but instead found ) in filter expression|1|15"},
      {"TRIM(Code)", P,
       "ERR 10051|Expected LEADING, TRAILING, or BOTH but instead found Code in filter "
       "expression|1|6"},
      {"TRIM(BOTH 'x' Code)", P,
       "ERR 10051|Expected FROM or , but instead found Code in filter expression|1|15"},
      {"EXTRACT(QUARTER FROM d)", P,
       "ERR 10051|Expected YEAR, MONTH, WEEK, DAY, DAYOFWEEK, DAYOFYEAR, HOUR, MINUTE, SECOND, or "
       "MSECOND but instead found QUARTER in filter expression|1|9"},
      {"EXTRACT(YEAR d)", P, "ERR 10051|Expected FROM or , but instead found d in filter expression|1|14"},
      {"MOD(a TO b)", P, "ERR 10051|Expected , but instead found TO in filter expression|1|7"},
      {"POWER(a b)", P, "ERR 10051|Expected TO or , but instead found b in filter expression|1|9"},
      {"IF(a b)", P, "ERR 10051|Expected THEN or , but instead found b in filter expression|1|6"},
      {"IF(a, b c)", P, "ERR 10051|Expected ELSE or , but instead found c in filter expression|1|9"},
      {"IFNULL(a THEN b c)", P,
       "ERR 10051|Expected ELSE or , but instead found c in filter expression|1|17"},
      {"NULLIF(a b)", P, "ERR 10051|Expected , but instead found b in filter expression|1|10"},
      {"TEXTSEARCH(a b)", P, "ERR 10051|Expected IN or , but instead found b in filter expression|1|14"},
      {"UPPER x", P, "ERR 10051|Expected ( but instead found x in filter expression|1|7"},
      {"CASE a 1 THEN 2 END", P, "ERR 10051|Expected WHEN but instead found 1 in filter expression|1|8"},
      {"CASE WHEN a 2 END", P, "ERR 10051|Expected THEN but instead found 2 in filter expression|1|13"},
      {"CASE WHEN a THEN 2", P, "ERR 10051|Missing END in filter expression|1|19"},
      {"a = 1\n  AND (b", P, "ERR 10051|Missing ) in filter expression|2|9"},
  };
  CheckShapes(cases, std::size(cases));
}

TEST(ExpressionGrammar, SqlErrorsUseTheSqlCodeAndContext) {
  EXPECT_EQ(Parse("a = (1", ALL, true), "ERR 11949|Missing ) in SQL statement|1|7");
  // Removing the sub-query flag refuses SELECT as an invalid expression. The next test leaves the
  // flag on and gets a different message, so the two refusals stay distinct.
  EXPECT_EQ(Parse("a IN (SELECT b FROM t)", ALL & ~AllowSubQueries, true),
            "ERR 11949|Invalid expression SELECT found  in SQL statement|1|7");
}

TEST(ExpressionGrammar, SubQueryWithoutStatementLayerIsRefusedAtSelect) {
  EXPECT_EQ(Parse("a NOT IN (\n  SELECT b FROM t)", ALL, true),
            "ERR 11949|Sub-query not available in SQL statement|2|3");
}

TEST(ExpressionGrammar, FilterErrorNamesTheTableInTheFullMessage) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("x = (1");
  parser.NextToken();
  try {
    parser.ParseExpression(AllowPredicates);
    FAIL();
  } catch (const ETabraEngineError& e) {
    // ErrorText wraps the message with the table name and position. The name customer is not in
    // the parsed text; it comes from SetUpParser.
    EXPECT_EQ(e.ErrorText(),
              "Filter error for the table 'customer' - Missing ) in filter expression at line 1, "
              "column 7");
  }
}

TEST(ExpressionGrammar, OverlongMessageIsCutTo255Characters) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  // Error messages quote the offending token in full, and a literal of 400 digits would by itself
  // take the message past the limit.
  parser.SetText("x = (" + std::string(400, '1') + " z");
  parser.NextToken();
  try {
    parser.ParseExpression(AllowPredicates);
    FAIL();
  } catch (const ETabraEngineError& e) {
    EXPECT_LE(e.Context().Items.Message.size(), 255u);
  }
}

// A statement front end's link: numbers the parameters and stands in for the SQL layer's
// sub-query parsing by skipping to the closing parenthesis.
class TFakeStatement : public TExpressionStatementLink {
public:
  // Borrowed pointers to nodes of the parsed tree. The fake frees none of them, so they are good
  // only while that tree lives.
  std::vector<TExpToken*> Parameters;
  int SubQueries = 0;
  // Records the query passed as parent, so that a test can check that the new sub-query hangs
  // below the one being parsed.
  void* ParentSeen = nullptr;
  // Records which query the parser regards as current while the sub-query is being read.
  void* CurrentDuringParse = nullptr;
  bool FailParse = false;
  // Only its address matters: it serves as the handle of the sub-query, and its value is not read.
  int Statement = 0;

  void AddParameter(TExpToken* parameter) override { Parameters.push_back(parameter); }
  void* CreateSubQuery(void* parent) override {
    ParentSeen = parent;
    ++SubQueries;
    return &Statement;
  }
  // Notes the current query before the chance to fail, then skips tokens up to the closing
  // parenthesis, which it leaves for the parser to consume. It stops at the first one, so a
  // sub-query given to this fake may contain no parentheses of its own. The TK_END test ends the
  // loop when the parenthesis is missing.
  std::string ParseSubQuery(TExpressionParser& parser, void*, void*) override {
    CurrentDuringParse = parser.CurrentQuery;
    if (FailParse) parser.RaiseExpected("FROM");
    // Has to come before the loop, while SELECT is still the current token, for the marked text to
    // include it.
    parser.MarkTextStart();
    while (parser.TokenKind != ')' && parser.TokenKind != TK_END) parser.NextToken();
    return parser.GetMarkedText();
  }
};

// Follows a sub-query through the link: CreateSubQuery gets the outer query as parent and returns
// a handle, the parser makes that handle current for ParseSubQuery, and afterwards puts the outer
// query back.
TEST(ExpressionGrammar, SubQueryGoesThroughTheStatementLink) {
  int outer = 0;
  TFakeStatement statement;
  TExpressionParser parser(&outer);
  exptest::SetUpParser(parser, true);
  parser.StatementLink = &statement;
  parser.SetText("a IN (SELECT b\r\n FROM t) AND c = ?");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(ALL);
  EXPECT_EQ(exptest::Shape(tree.get()), "(AND 30[a ] (= c NULL))");
  // The sub-query becomes the second argument of node 30, a column node that has no column name,
  // hence the blank before the bracket in the shape. It is owned by the sub-query's handle, and
  // its Text comes back with the line break and blank reduced to one blank.
  const TExpToken* sub = tree->Left->Arguments[1];
  EXPECT_EQ(sub->Kind, EXP_COLUMN);
  EXPECT_EQ(sub->Text, "SELECT b FROM t");
  EXPECT_EQ(sub->Owner, &statement.Statement);
  EXPECT_EQ(statement.ParentSeen, &outer);
  EXPECT_EQ(statement.CurrentDuringParse, &statement.Statement);
  EXPECT_EQ(parser.CurrentQuery, &outer);
  ASSERT_EQ(statement.Parameters.size(), 1u);
  // The link receives the very node that sits in the tree, not a copy, so a value it later stores
  // there reaches the expression.
  EXPECT_EQ(statement.Parameters[0], tree->Right->Right);
  EXPECT_EQ(tree->Right->Right->DataType, 0);
  // The ? stands after the sub-query, so it belongs to the outer query again. This would fail if
  // the current query were not put back.
  EXPECT_EQ(tree->Right->Right->Owner, &outer);
}

TEST(ExpressionGrammar, FailedSubQueryRestoresTheCurrentQuery) {
  int outer = 0;
  TFakeStatement statement;
  statement.FailParse = true;
  TExpressionParser parser(&outer);
  exptest::SetUpParser(parser, true);
  parser.StatementLink = &statement;
  parser.SetText("a NOT IN (SELECT b FROM t)");
  parser.NextToken();
  // The fake throws from inside ParseSubQuery, so the parser must restore the current query on the
  // way out of an exception as well. Otherwise nodes parsed later would be given the sub-query as
  // owner.
  EXPECT_THROW(parser.ParseExpression(ALL), ETabraEngineError);
  EXPECT_EQ(parser.CurrentQuery, &outer);
}

// Names in the engine's table parse as functions with code 98, whatever their letter case, and
// ParamCount decides how many arguments are read. Built-in names are found first, so the
// two-parameter UPPER entry has no effect, and a bracketed name remains a column.
TEST(ExpressionGrammar, CustomFunctionsFromTheEngineTable) {
  TDataEngine& engine = GetDataEngine();
  TCustomFunctionDef doubled;
  doubled.Name = "DoubleIt";
  doubled.ResultType = 6;
  doubled.ParamCount = 1;
  doubled.ParamTypes[0] = 6;
  TCustomFunctionDef nothing;
  nothing.Name = "Nothing";
  nothing.ResultType = 1;
  TCustomFunctionDef upper;  // a built-in name wins
  upper.Name = "UPPER";
  upper.ResultType = 6;
  upper.ParamCount = 2;
  // The engine object is shared by the whole process, so these entries are seen by every parser
  // until they are cleared below.
  engine.CustomFunctions = {doubled, nothing, upper};
  EXPECT_EQ(Parse("doubleit(a + 1) > 2"), "(> 98[(+ a i:1)] i:2)");
  EXPECT_EQ(Parse("NOTHING()"), "98[]");
  EXPECT_EQ(Parse("UPPER(a)"), "31[a]");
  EXPECT_EQ(Parse("[DoubleIt]"), "DoubleIt");
  // After the one declared argument the parser wants a closing parenthesis, so the comma at column
  // 11 is the error. With no argument at all it is the parenthesis at column 10.
  EXPECT_EQ(Parse("DoubleIt(1, 2)"),
            "ERR 10051|Expected ) but instead found , in filter expression|1|11");
  EXPECT_EQ(Parse("DoubleIt()"),
            "ERR 10051|Expected expression but instead found ) in filter expression|1|10");
  // Unlike PI or RAND, a custom function needs its parentheses even when it takes no parameters.
  EXPECT_EQ(Parse("Nothing"), "ERR 10051|Missing ( in filter expression|1|8");
  {
    TExpressionParser parser(nullptr);
    exptest::SetUpParser(parser, false);
    parser.SetText("nothing()");
    parser.NextToken();
    TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
    EXPECT_EQ(tree->Text, "nothing");
    EXPECT_EQ(tree->DataType, 1);
    EXPECT_EQ(tree->ValueSize, 513);
  }
  // Needed so that later tests do not see the entries. Keep the checks above as EXPECTs: a failing
  // ASSERT would return before this line. Once the table is empty, the same name is a plain column
  // and the parenthesis is left over.
  engine.CustomFunctions.clear();
  EXPECT_EQ(Parse("DoubleIt(1)"), "DoubleIt ...rest:(");
}

// Two kinds of depth are limited. 5000 open parentheses nest the parsing itself, while 3000
// additions are flat text that builds a left-leaning tree of that depth. The accepted cases, 1000
// additions and 150 parentheses, keep the limits from being set too low.
TEST(ExpressionGrammar, DeepNestingIsRefusedNotOverflowed) {
  const std::string open(5000, '(');
  // Compares just the first 38 characters, which end in the middle of "filter", so the position
  // does not have to be spelled out.
  EXPECT_EQ(Parse(open + "1").substr(0, 38), "ERR 10051|Expression too complex in fi");
  std::string chain = "a";
  for (int i = 0; i < 3000; ++i) chain += " + a";
  EXPECT_EQ(Parse(chain).substr(0, 38), "ERR 10051|Expression too complex in fi");
  std::string fine = "a";
  for (int i = 0; i < 1000; ++i) fine += " + a";
  EXPECT_EQ(Parse(fine).substr(0, 3), "(+ ");
  // Parentheses leave no node behind, so 150 pairs around 1 still give the bare constant.
  EXPECT_EQ(Parse(std::string(150, '(') + "1" + std::string(150, ')')), "i:1");
}

TEST(ExpressionGrammar, ParserIsReusedForANewText) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, false);
  parser.SetText("a = (");
  parser.NextToken();
  // Breaks off in the middle of an open parenthesis, so the parser is left with unfinished state
  // that the next SetText has to replace.
  EXPECT_THROW(parser.ParseExpression(AllowPredicates), ETabraEngineError);
  parser.SetText("b = 2");
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(AllowPredicates);
  EXPECT_EQ(exptest::Shape(tree.get()), "(= b i:2)");
  // Columns count from the start of the new text: in "b = 2" the = is character 3.
  EXPECT_EQ(tree->Column, 3u);
  EXPECT_EQ(parser.GetText(), "b = 2");
}

}  // namespace
}  // namespace tb
