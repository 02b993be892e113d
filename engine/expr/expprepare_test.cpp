/*
 * Tests preparation mostly through tables of condition texts. The helper Prepare parses a text,
 * prepares it with an empty row as column reader and fails if folding read a column; Shape then
 * renders the tree as a compact string to compare, or the tree is evaluated for one row and its
 * result checked. Further tests call the folding functions and HasOnlyTrailingWildcard directly,
 * compare the nodes of input and copy, and exercise the functions that rearrange and search
 * conditions.
 */
#include "engine/expr/expprepare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/expr/expconditions.h"
#include "engine/expr/testing/expeval_testutil.h"
#include "engine/expr/exptree.h"
#include "engine/storage/convert/fieldtypes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/rtlerror.h"

namespace tb {
namespace {

using evaltest::ParseVerified;
using evaltest::TRow;
using evaltest::ValueText;
using exptest::OpName;

// Columns by name, constants by value, operators as (op ...), a partial comparison as
// [op left right pl=N ci=C], a comparison ignoring case with "ci", predicates and functions as
// code[arguments].
std::string Shape(const TExpToken* node) {
  // Missing operands show as nil, so a lost child changes the string instead of crashing the test.
  if (node == nullptr) return "nil";
  switch (node->Kind) {
    case EXP_COLUMN: return node->ColumnName;
    case EXP_CONSTANT: return ValueText(*node);
    case EXP_UNARY: return "(" + OpName(node->Operator) + " " + Shape(node->Left) + ")";
    case EXP_BINARY:
      return "(" + OpName(node->Operator) + (node->CaseInsensitive ? " ci " : " ") +
             Shape(node->Left) + " " + Shape(node->Right) + ")";
    case EXP_COMPARE:
      return "[" + OpName(node->Operator) + " " + Shape(node->Left) + " " + Shape(node->Right) +
             " pl=" + IntToStr(node->PartialLength) + " ci=" + IntToStr(node->CaseInsensitive) +
             "]";
    // Functions and extended operators show their numeric operator code: a LIKE gives 28[...], an
    // IN 29[...] and a BETWEEN 33[...].
    default: {
      std::string s = IntToStr(node->Operator) + (node->CaseInsensitive ? "ci[" : "[");
      for (size_t i = 0; i < node->Arguments.size(); ++i)
        s += (i ? " " : "") + Shape(node->Arguments[i]);
      return s + "]";
    }
  }
}

// Keeps the input beside the prepared tree, because some tests look at the input after folding or
// free it first.
struct TPrepared {
  TExpTreePtr Source;
  TExpTreePtr Tree;
};

TPrepared Prepare(const std::string& text, bool noPartialCompare = false,
                  bool caseInsensitive = false, bool condition = true) {
  TPrepared p;
  p.Source = ParseVerified(text, condition);
  // Serves only the folding and ends with this function; tests that evaluate the tree pass a row
  // of their own.
  TRow row;
  p.Tree = PrepareExpressionTree(*p.Source, &row, &TRow::Provide, noPartialCompare,
                                 caseInsensitive, 0);
  // Calls lists the columns the row was asked for. Only column-free operands are evaluated during
  // preparation, so it must stay empty.
  EXPECT_TRUE(row.Calls.empty()) << text << ": folding read a column";
  return p;
}

std::string PreparedShape(const std::string& text, bool noPartialCompare = false,
                          bool caseInsensitive = false) {
  return Shape(Prepare(text, noPartialCompare, caseInsensitive).Tree.get());
}

struct TShapeCase {
  const char* Text;
  bool NoPartialCompare;
  bool CaseInsensitive;
  const char* Expected;
};

TEST(PrepareComparisons, TrailingWildcardsBecomePrefixComparisons) {
  // 'Sm*' is tried with both settings of noPartialCompare: the prefix form has pl=2, the other
  // keeps the asterisk and pl=0. Both are kind 3, shown in brackets; 'smith' becomes kind 3 only
  // through caseInsensitive, and > is never rewritten.
  const TShapeCase cases[] = {
      {"Name = 'Sm*'", false, false, "[= Name 'Sm' pl=2 ci=0]"},
      {"Name = 'Sm**'", false, false, "[= Name 'Sm' pl=2 ci=0]"},
      {"Name = 'Sm*'", true, false, "[= Name 'Sm*' pl=0 ci=0]"},
      {"Name <> 'Sm*'", false, true, "[<> Name 'Sm' pl=2 ci=1]"},
      {"Name = 'smith'", false, true, "[= Name 'smith' pl=0 ci=1]"},
      {"Name = 'smith'", false, false, "(= Name 'smith')"},
      {"Name = 'S*m'", false, false, "(= Name 'S*m')"},
      {"Name = '*m'", false, false, "(= Name '*m')"},
      {"Name > 'Sm*'", false, false, "(> Name 'Sm*')"},
      {"Name = '*'", false, false, "(= TRUE TRUE)"},
      {"Name <> '**'", false, false, "(<> TRUE TRUE)"},
  };
  for (const TShapeCase& c : cases)
    EXPECT_EQ(PreparedShape(c.Text, c.NoPartialCompare, c.CaseInsensitive), c.Expected) << c.Text;
}

TEST(PrepareLike, PatternsWithOnlyTrailingPercentBecomePrefixComparisons) {
  // The second row turns both options on and expects the shape of the first, since LIKE looks at
  // neither. In 'ab\%%' the first % is escaped and the second is the wildcard, which gives the
  // prefix 'ab%' of three characters.
  const TShapeCase cases[] = {
      {"Name LIKE 'ab%'", false, false, "[= Name 'ab' pl=2 ci=0]"},
      {"Name LIKE 'ab%'", true, true, "[= Name 'ab' pl=2 ci=0]"},
      {"Name NOT LIKE 'ab%%'", false, false, "[<> Name 'ab' pl=2 ci=0]"},
      {"Name LIKE 'a_b%'", false, false, "28[Name 'a_b%']"},
      {"Name LIKE '%ab'", false, false, "28[Name '%ab']"},
      {"Name LIKE 'ab'", false, false, "28[Name 'ab']"},
      {"Name LIKE '%'", false, false, "(= TRUE TRUE)"},
      {"Name NOT LIKE '%%'", false, false, "(<> TRUE TRUE)"},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", false, false, "[= Name 'ab%' pl=3 ci=0]"},
      {"Name LIKE 'ab\\%' ESCAPE '\\'", false, false, "28[Name 'ab\\%' '\\']"},
      // An escape inside the literal part is resolved too, not left in the prefix.
      {"Name LIKE 'a\\%b%' ESCAPE '\\'", false, false, "[= Name 'a%b' pl=3 ci=0]"},
      // '\%' alone is the literal text "%", with no wildcard left: it stays LIKE.
      {"Name LIKE '\\%' ESCAPE '\\'", false, false, "28[Name '\\%' '\\']"},
  };
  for (const TShapeCase& c : cases)
    EXPECT_EQ(PreparedShape(c.Text, c.NoPartialCompare, c.CaseInsensitive), c.Expected) << c.Text;
}

// Both sides UPPER (or both LOWER), the tested one of a single column: the comparison may ignore
// case.
TEST(PrepareComparisons, MatchingCaseFunctionsMarkTheComparison) {
  // The number is the CaseInsensitive flag of the root. UPPER with LOWER does not match; IN needs
  // the function on every item; UPPER(Name + 'x') fails because its argument is not a plain
  // column. LOWER(Code) shows that the other side may refer to a column too.
  const std::pair<const char*, int> cases[] = {
      {"UPPER(Name) = UPPER('x')", 1},
      {"UPPER(Name) = LOWER('x')", 0},
      {"LOWER(Name) <> LOWER(Code)", 1},
      {"UPPER(Name) LIKE UPPER('a_b')", 1},
      {"UPPER(Name) IN (UPPER('a'), UPPER('b'))", 1},
      {"UPPER(Name) IN (UPPER('a'), 'b')", 0},
      {"UPPER(Name) BETWEEN UPPER('a') AND UPPER('b')", 1},
      {"UPPER(Name + 'x') = UPPER('x')", 0},
  };
  for (const auto& [text, flag] : cases)
    EXPECT_EQ(Prepare(text).Tree->CaseInsensitive, flag) << text;
}

struct TRowCase {
  const char* Text;
  const char* Name;  // nullptr: NULL
  const char* Expected;
};

// Prepared and unprepared conditions select the same rows, except where the always-TRUE rewrite
// is defined to hold for NULL too.
TEST(PrepareComparisons, PreparedConditionsSelectTheRightRows) {
  // With a NULL name a prefix comparison gives FALSE for = and TRUE for <>. After the rewrite of
  // '*' no column is read, so = gives TRUE and <> FALSE for NULL as for 'x'. The name "S" is
  // shorter than the prefix and must not match.
  const TRowCase cases[] = {
      {"Name = 'Sm*'", "Smith", "TRUE"},
      {"Name = 'Sm*'", "S", "FALSE"},
      {"Name = 'Sm*'", "Sx", "FALSE"},
      {"Name = 'Sm*'", nullptr, "FALSE"},
      {"Name <> 'Sm*'", nullptr, "TRUE"},
      {"Name = '*'", nullptr, "TRUE"},
      {"Name = '*'", "x", "TRUE"},
      {"Name <> '*'", "x", "FALSE"},
      {"Name <> '*'", nullptr, "FALSE"},
      {"Name LIKE 'ab%'", "abc", "TRUE"},
      {"Name LIKE 'ab%'", "a", "FALSE"},
      {"Name NOT LIKE 'ab%'", "abc", "FALSE"},
      {"Name LIKE '%'", nullptr, "TRUE"},
      {"Name LIKE 'a\\%b%' ESCAPE '\\'", "a%bc", "TRUE"},
      {"Name LIKE 'a\\%b%' ESCAPE '\\'", "a\\%bc", "FALSE"},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", "ab%x", "TRUE"},
      {"Name LIKE 'ab\\%%' ESCAPE '\\'", "abx", "FALSE"},
  };
  for (const TRowCase& c : cases) {
    TPrepared p = Prepare(c.Text);
    TRow row;
    if (c.Name) row.SetText("Name", c.Name);
    EvaluateExpression(*p.Tree, nullptr, &row, 0, &TRow::Provide);
    EXPECT_EQ(ValueText(*p.Tree), c.Expected) << c.Text << " with " << (c.Name ? c.Name : "NULL");
  }
}

TEST(PrepareFolding, ColumnFreeOperandsBecomeConstants) {
  // Constants appear in the type of the compared side: 1 becomes f:1 for F, 1.5 becomes 15000
  // ten-thousandths for Amt, a date text a day number for D. In the last row the right side of AND
  // folds to TRUE while the AND itself stays.
  const TShapeCase cases[] = {
      {"NOT (1 = 2)", false, false, "TRUE"},
      {"-5 < Age", false, false, "(< i:-5 Age)"},
      {"Age > 2 + 3", false, false, "(> Age i:5)"},
      {"Age * 2 > 10 - 4", false, false, "(> (* Age i:2) i:6)"},
      {"Age IN (1 + 1, 3)", false, false, "29[Age i:2 i:3]"},
      {"Age BETWEEN 1 AND 2 * 5", false, false, "33[Age i:1 i:10]"},
      {"Small = 100", false, false, "(= Small i:100)"},
      {"F = 1", false, false, "(= F f:1)"},
      {"Amt = 1.5", false, false, "(= Amt bcd:15000)"},
      {"D = '2024-01-01'", false, false, "(= D d:738886)"},
      {"(Age = 1) AND (2 > 1)", false, false, "(AND (= Age i:1) TRUE)"},
  };
  for (const TShapeCase& c : cases)
    EXPECT_EQ(PreparedShape(c.Text, c.NoPartialCompare, c.CaseInsensitive), c.Expected) << c.Text;

  // A folded constant takes the compared column's type and size.
  TPrepared p = Prepare("Small = 100");
  // The shape shows i:100 for any integer type, so type and size are checked directly.
  EXPECT_EQ(p.Tree->Right->DataType, FLD_SMALLINT);
  EXPECT_EQ(p.Tree->Right->ValueSize, 2);
  // Folding evaluated the input's column-free operand in place.
  TPrepared sum = Prepare("Age > 2 + 3");
  EXPECT_EQ(ValueText(*sum.Source->Right), "i:5");
}

// A function without column arguments stays a call (computed at every evaluation); the lists of
// CASE stay lists even when none of their entries refers to a column.
TEST(PrepareFolding, FunctionsAndCaseListsStayCallable) {
  // The call is on the left, which is prepared rather than folded, so it stays a function node
  // without arguments.
  EXPECT_EQ(PreparedShape("CURRENT_DATE = D"), "(= 99[] D)");
  TPrepared p = Prepare("CASE WHEN Age > 1 THEN 'big' ELSE 'small' END = 'big'");
  // 106 is the CASE call, 107 its WHEN list and 108 its THEN list; the ELSE text is the last THEN
  // entry.
  EXPECT_EQ(Shape(p.Tree.get()), "(= 106[107[(> Age i:1)] 108['big' 'small']] 'big')");
  for (int age : {2, 0}) {
    TRow row;
    row.Set<int32_t>("Age", age);
    EvaluateExpression(*p.Tree, nullptr, &row, 0, &TRow::Provide);
    EXPECT_EQ(ValueText(*p.Tree), age > 1 ? "TRUE" : "FALSE");
  }
}

// Converting a compared constant must not change which rows match: a value the column's type
// cannot hold keeps its own type.
TEST(PrepareFolding, OutOfRangeConstantsKeepTheirValue) {
  struct TCase {
    const char* Text;
    const char* Shape;
    const char* Column;
    // Wide enough for the values of all three column types; narrowed to the column's type before
    // it is stored.
    int64_t Value;
    const char* Expected;
  };
  // Except in the last row, the column value sits where a converted constant would give the wrong
  // answer. Clamped, Small < 100000 would test 32767 < 32767 and W > -5 would test 0 > 0; as 16
  // bits W = -1 would match 65535; cut off, Age BETWEEN 1.5 AND 3 would admit 1. The last row
  // loses nothing, so 2.0 does become an Integer.
  const TCase cases[] = {
      {"Small = 100000", "(= Small i:100000)", "Small", 32767, "FALSE"},
      {"Small < 100000", "(< Small i:100000)", "Small", 32767, "TRUE"},
      {"Small >= 100000", "(>= Small i:100000)", "Small", 32767, "FALSE"},
      {"W = -5", "(= W i:-5)", "W", 0, "FALSE"},
      {"W > -5", "(> W i:-5)", "W", 0, "TRUE"},
      {"W = -1", "(= W i:-1)", "W", 65535, "FALSE"},
      {"Age = 2.5", "(= Age f:2.5)", "Age", 2, "FALSE"},
      {"Age < 2.5", "(< Age f:2.5)", "Age", 2, "TRUE"},
      {"Age IN (2.5, 7)", "29[Age f:2.5 i:7]", "Age", 2, "FALSE"},
      {"Age BETWEEN 1.5 AND 3", "33[Age f:1.5 i:3]", "Age", 1, "FALSE"},
      {"Age = 2.0", "(= Age i:2)", "Age", 2, "TRUE"},
  };
  for (const TCase& c : cases) {
    TPrepared p = Prepare(c.Text);
    EXPECT_EQ(Shape(p.Tree.get()), c.Shape) << c.Text;
    TRow row;
    if (std::string(c.Column) == "Small") row.Set<int16_t>("Small", int16_t(c.Value));
    if (std::string(c.Column) == "W") row.Set<uint16_t>("W", uint16_t(c.Value));
    if (std::string(c.Column) == "Age") row.Set<int32_t>("Age", int32_t(c.Value));
    EvaluateExpression(*p.Tree, nullptr, &row, 0, &TRow::Provide);
    EXPECT_EQ(ValueText(*p.Tree), c.Expected) << c.Text;
  }
}

TEST(PrepareFolding, FoldToConstantClampsToTheModelsRange) {
  // AND groups to the left, so the first two comparisons sit under tree->Left and the third is
  // tree->Right.
  TExpTreePtr tree = ParseVerified("Small = 100000 AND W = -5 AND Age = 2.9");
  TExpToken& smallCompare = *tree->Left->Left;
  TExpToken& wordCompare = *tree->Left->Right;
  TExpToken& ageCompare = *tree->Right;
  TExpTreePtr small = FoldToConstant(*smallCompare.Left, *smallCompare.Right, nullptr, 0, nullptr,
                                     nullptr);
  EXPECT_EQ(ValueText(*small), "i:32767");
  EXPECT_EQ(small->DataType, FLD_SMALLINT);
  EXPECT_EQ(small->Kind, EXP_CONSTANT);
  TExpTreePtr word = FoldToConstant(*wordCompare.Left, *wordCompare.Right, nullptr, 0, nullptr,
                                    nullptr);
  // -5 lies below the range of a Word and is clamped to 0; only a SmallInt source would keep its
  // 16 bits.
  EXPECT_EQ(ValueText(*word), "i:0");
  EXPECT_EQ(word->DataType, FLD_WORD);
  TExpTreePtr age = FoldToConstant(*ageCompare.Left, *ageCompare.Right, nullptr, 0, nullptr,
                                   nullptr);
  EXPECT_EQ(ValueText(*age), "i:2");
  // The same operands as in the Age call before: only keepExact differs, so the Float survives
  // instead of the cut 2.
  TExpTreePtr exact = FoldToComparand(*ageCompare.Left, *ageCompare.Right, nullptr, 0, nullptr,
                                      nullptr);
  EXPECT_EQ(ValueText(*exact), "f:2.9");
  // NULL takes the model's type and stays NULL.
  TExpTreePtr isNull = ParseVerified("Age IS NULL");
  TExpTreePtr null = FoldToConstant(*isNull->Left, *isNull->Right, nullptr, 0, nullptr, nullptr);
  EXPECT_EQ(null->DataType, FLD_INTEGER);
  EXPECT_EQ(null->IsNull, 1);
}

template <class T>
std::vector<uint8_t> Bytes(T v) {
  std::vector<uint8_t> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

TEST(FoldConvertValue, SaturatesAndTruncates) {
  struct TCase {
    uint8_t Source;
    std::vector<uint8_t> Value;
    uint8_t Target;
    std::vector<uint8_t> Expected;
    bool Clamped;
  };
  // The last column is about clamping alone: 2.9 cut to 2 and a time of day dropped from a
  // Timestamp report false. The SmallInt -1 passes to a Word as 65535 without a clamp, whereas the
  // Integer -5 is clamped to 0. A Boolean stored as 0xFFFF counts as 1.
  const TCase cases[] = {
      {FLD_INTEGER, Bytes<int32_t>(100000), FLD_SMALLINT, Bytes<int16_t>(32767), true},
      {FLD_INTEGER, Bytes<int32_t>(-100000), FLD_SMALLINT, Bytes<int16_t>(-32768), true},
      {FLD_LARGEINT, Bytes<int64_t>(int64_t(1) << 40), FLD_INTEGER, Bytes<int32_t>(INT32_MAX), true},
      {FLD_WORD, Bytes<uint16_t>(40000), FLD_SMALLINT, Bytes<int16_t>(32767), true},
      {FLD_SMALLINT, Bytes<int16_t>(-1), FLD_WORD, Bytes<uint16_t>(65535), false},
      {FLD_INTEGER, Bytes<int32_t>(-5), FLD_WORD, Bytes<uint16_t>(0), true},
      {FLD_FLOAT, Bytes<double>(2.9), FLD_INTEGER, Bytes<int32_t>(2), false},
      {FLD_FLOAT, Bytes<double>(-2.9), FLD_INTEGER, Bytes<int32_t>(-2), false},
      {FLD_FLOAT, Bytes<double>(-1e10), FLD_INTEGER, Bytes<int32_t>(INT32_MIN), true},
      {FLD_FLOAT, Bytes<double>(1e10), FLD_WORD, Bytes<uint16_t>(65535), true},
      {FLD_FLOAT, Bytes<double>(-3.7), FLD_LARGEINT, Bytes<int64_t>(-3), false},
      {FLD_SMALLINT, Bytes<int16_t>(-7), FLD_LARGEINT, Bytes<int64_t>(-7), false},
      {FLD_WORD, Bytes<uint16_t>(65535), FLD_INTEGER, Bytes<int32_t>(65535), false},
      {FLD_INTEGER, Bytes<int32_t>(5), FLD_BOOLEAN, Bytes<uint16_t>(1), false},
      {FLD_LARGEINT, Bytes<int64_t>(0), FLD_BOOLEAN, Bytes<uint16_t>(0), false},
      {FLD_BOOLEAN, Bytes<uint16_t>(1), FLD_SMALLINT, Bytes<int16_t>(1), false},
      {FLD_BOOLEAN, Bytes<uint16_t>(0xFFFF), FLD_LARGEINT, Bytes<int64_t>(1), false},
      {FLD_INTEGER, Bytes<int32_t>(-3), FLD_FLOAT, Bytes<double>(-3.0), false},
      {FLD_DATE, Bytes<int32_t>(2), FLD_TIMESTAMP, Bytes<double>(2.0 * MSecsPerDay), false},
      {FLD_TIMESTAMP, Bytes<double>(3.0 * MSecsPerDay + 5000), FLD_DATE, Bytes<int32_t>(3), false},
  };
  for (const TCase& c : cases) {
    uint8_t target[64] = {};
    // Starts as the opposite of the expected flag, so the check fails if the function never writes
    // it.
    bool clamped = !c.Clamped;
    ASSERT_TRUE(FoldConvertValue(c.Source, c.Value.data(), c.Target, 0, clamped, target))
        << int(c.Source) << "->" << int(c.Target);
    EXPECT_EQ(std::vector<uint8_t>(target, target + c.Expected.size()), c.Expected)
        << int(c.Source) << "->" << int(c.Target);
    EXPECT_EQ(clamped, c.Clamped) << int(c.Source) << "->" << int(c.Target);
  }
}

TEST(FoldConvertValue, BcdReadsAndWritesScaledValues) {
  uint8_t target[64] = {};
  bool clamped = false;
  TBcd bcd;
  CurrencyToBcd(4, bcd, Currency::FromRaw(123456));  // 12.3456
  ASSERT_TRUE(FoldConvertValue(FLD_BCD, &bcd, FLD_INTEGER, 0, clamped, target));
  // 123456 / 10,000 is 12; the fraction is cut, not rounded.
  EXPECT_EQ(Bytes<int32_t>(12), std::vector<uint8_t>(target, target + 4));
  ASSERT_TRUE(FoldConvertValue(FLD_BCD, &bcd, FLD_FLOAT, 0, clamped, target));
  EXPECT_EQ(Bytes<double>(12.3456), std::vector<uint8_t>(target, target + 8));

  const double half = 0.00005;  // ties to even: 0 ten-thousandths
  ASSERT_TRUE(FoldConvertValue(FLD_FLOAT, &half, FLD_BCD, 2, clamped, target));
  TBcd out;
  std::memcpy(&out, target, sizeof out);
  EXPECT_EQ(BcdToCurrency(out).Value, 0);
  const int32_t seven = 7;
  ASSERT_TRUE(FoldConvertValue(FLD_INTEGER, &seven, FLD_BCD, 2, clamped, target));
  std::memcpy(&out, target, sizeof out);
  EXPECT_EQ(BcdToCurrency(out).Value, 70000);
  EXPECT_FALSE(clamped);
}

TEST(FoldConvertValue, FloatsBeyondLargeIntRangeRaiseAndOtherPairsAreRefused) {
  uint8_t target[64] = {};
  bool clamped = false;
  const double huge = 1e30;
  // 1e30 lies far above 2^63, about 9.2e18. The narrower integer targets would clamp it; only
  // LargeInt raises.
  EXPECT_THROW(FoldConvertValue(FLD_FLOAT, &huge, FLD_LARGEINT, 0, clamped, target), EInvalidOp);
  const char text[] = "12";
  EXPECT_FALSE(FoldConvertValue(FLD_STRING, text, FLD_INTEGER, 0, clamped, target));
  const int32_t time = 5;
  // A Date converts only from a Timestamp, so a Time is refused although it is passed as four
  // bytes too.
  EXPECT_FALSE(FoldConvertValue(FLD_TIME, &time, FLD_DATE, 0, clamped, target));
}

TEST(HasOnlyTrailingWildcard, AcceptsOnlyATrailingRun) {
  struct TCase {
    const char* Text;
    char Wildcard;
    char Escape;
    bool Expected;
  };
  // The last two rows use % as its own escape: 'ab%' passes because b stands before it, 'ab%%'
  // fails because its last % counts as escaped. In 'ab%%c%' the doubled % passes at first, then
  // the second one is followed by c without an escape before it.
  const TCase cases[] = {
      {"ab*", '*', 0, true},     {"a**", '*', 0, true},      {"a\\*b*", '*', '\\', true},
      {"a*b", '*', 0, false},    {"*a", '*', 0, false},      {"ab\\*", '*', '\\', false},
      {"", '*', 0, false},       {"*", '*', 0, true},        {"***", '*', 0, true},
      {"ab", '*', 0, false},     {"a*", '*', 0, true},       {"ab%%c%", '%', 0, false},
      {"ab\\%%", '%', '\\', true}, {"a%b%", '%', 0, false},   {"abc%d%", '%', 0, false},
      {"ab%", '%', '%', true},   {"ab%%", '%', '%', false},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(HasOnlyTrailingWildcard(c.Text, c.Wildcard, c.Escape), c.Expected) << c.Text;
}

// The prepared tree is separate: freeing the input leaves it whole, and its parent links stay
// inside it.
TEST(PrepareExpressionTree, SharesNoNodeWithTheInput) {
  // One condition that passes through different ways of building nodes: operands, a rewritten =, a
  // LIKE whose arguments move to Left and Right, and an item list.
  TPrepared p = Prepare("Age > 2 AND (Name = 'Sm*' OR Name LIKE 'x%' OR Age IN (1, 2))");
  std::set<const TExpToken*> input;
  std::vector<const TExpToken*> pending{p.Source.get()};
  while (!pending.empty()) {
    const TExpToken* n = pending.back();
    pending.pop_back();
    input.insert(n);
    for (const TExpToken* c : {n->Left, n->Right}) if (c) pending.push_back(c);
    for (const TExpToken* a : n->Arguments) if (a) pending.push_back(a);
  }
  // The first walk has emptied the stack, so it is reused for the prepared tree.
  pending.push_back(p.Tree.get());
  EXPECT_EQ(p.Tree->Parent, nullptr);
  while (!pending.empty()) {
    const TExpToken* n = pending.back();
    pending.pop_back();
    // A shared node would be freed twice, once with each tree.
    EXPECT_EQ(input.count(n), 0u);
    for (const TExpToken* c : {n->Left, n->Right}) {
      if (!c) continue;
      EXPECT_EQ(c->Parent, n);
      pending.push_back(c);
    }
    for (const TExpToken* a : n->Arguments) {
      if (!a) continue;
      EXPECT_EQ(a->Parent, n);
      pending.push_back(a);
    }
  }
  // The input is gone before the evaluation, so a link left into it would lead to freed memory.
  // Age 3 passes the first test and 'Smith' the prefix 'Sm'.
  p.Source.reset();
  TRow row;
  row.Set<int32_t>("Age", 3);
  row.SetText("Name", "Smith");
  EvaluateExpression(*p.Tree, nullptr, &row, 0, &TRow::Provide);
  EXPECT_EQ(ValueText(*p.Tree), "TRUE");
}

TEST(PrepareExpressionTree, KindsWithoutRulesGiveNoNode) {
  // Preparation returns null at once for these kinds and evaluates nothing, so a null provider is
  // enough.
  for (uint8_t kind : {EXP_NONE, EXP_COMPARE, EXP_KIND7}) {
    TExpToken node;
    node.Kind = kind;
    EXPECT_EQ(PrepareExpressionTree(node, nullptr, nullptr, false, false, 0), nullptr);
  }
}

// --- Rearranging conditions -----------------------------------------------------------------

TEST(ConditionOperations, MirrorSwapExchangeAndJoin) {
  TExpTreePtr tree = ParseVerified("5 <= Age");
  // Swapping the sides must also mirror the operator, or 5 <= Age would turn into Age <= 5.
  SwapOperands(*tree);
  EXPECT_EQ(ExpressionToText(tree.get()), "Age >= 5");
  EXPECT_EQ(tree->Operator, OP_GREATER_EQUAL);
  // Equality reads the same from both sides, and AND is not a comparison; their operator must not
  // change.
  for (uint8_t op : {OP_EQUAL, OP_NOT_EQUAL, OP_AND}) {
    TExpToken node;
    node.Operator = op;
    MirrorComparison(node);
    EXPECT_EQ(node.Operator, op);
  }
  const std::pair<uint8_t, uint8_t> mirrored[] = {{OP_GREATER, OP_LESS},
                                                  {OP_LESS, OP_GREATER},
                                                  {OP_GREATER_EQUAL, OP_LESS_EQUAL},
                                                  {OP_LESS_EQUAL, OP_GREATER_EQUAL}};
  for (auto [from, to] : mirrored) {
    TExpToken node;
    node.Operator = from;
    MirrorComparison(node);
    EXPECT_EQ(node.Operator, to);
  }

  // Siblings trade places; nodes under different parents too.
  TExpTreePtr pair = ParseVerified("Age = 1 AND Small = 2");
  TExpToken* left = pair->Left;
  TExpToken* right = pair->Right;
  ExchangeNodes(*left, *right);
  EXPECT_EQ(pair->Left, right);
  EXPECT_EQ(pair->Right, left);
  TExpTreePtr cousins = ParseVerified("Age = 1 AND Small = 2");
  TExpToken* a = cousins->Left->Right;
  TExpToken* b = cousins->Right->Left;
  ExchangeNodes(*a, *b);
  EXPECT_EQ(cousins->Left->Right, b);
  EXPECT_EQ(cousins->Right->Left, a);
  EXPECT_EQ(a->Parent, cousins->Left);  // links are the caller's to refresh

  TExpToken* joined = nullptr;
  // release() gives up ownership, because the tree in joined takes the nodes over; the final
  // FreeExpressionTree frees them all.
  TExpToken* first = ParseVerified("Age = 1").release();
  // With nothing joined yet, the first condition becomes the result itself, without an AND around
  // it.
  AddAndCondition(joined, first);
  EXPECT_EQ(joined, first);
  AddAndCondition(joined, ParseVerified("Small = 2").release());
  EXPECT_EQ(joined->Kind, EXP_BINARY);
  EXPECT_EQ(joined->Operator, OP_AND);
  EXPECT_EQ(joined->DataType, FLD_BOOLEAN);
  EXPECT_EQ(ExpressionToText(joined), "Age = 1 AND Small = 2");
  FreeExpressionTree(joined);
}

TEST(ConditionPredicates, FindWhatTheyLookFor) {
  struct TCase {
    const char* Text;
    // ColumnOutside asks for a column that is not inside an aggregate: SUM(Age) > 1 has none,
    // SUM(Age) > Small has one.
    bool Column, Constant, Not, TextSearch, Aggregate, ColumnOutside;
  };
  // NOT LIKE is an operator of its own and does not count as NOT. COUNT(*) counts as a column
  // although it names none. A NOT nested in an IF is still found.
  const TCase cases[] = {
      {"Age = 1", true, true, false, false, false, true},
      {"NOT (Age = 1)", true, true, true, false, false, true},
      {"Name NOT LIKE 'a%'", true, true, false, false, false, true},
      {"TEXTSEARCH('a' IN Name)", true, true, false, true, false, true},
      {"SUM(Age) > 1", true, true, false, false, true, false},
      {"SUM(Age) > Small", true, false, false, false, true, true},
      {"COUNT(*)", true, false, false, false, true, false},
      {"-Age", true, false, false, false, false, true},
      {"1 + 2", false, true, false, false, false, false},
      {"IF(NOT (Age = 1) THEN 1 ELSE 2)", true, true, true, false, false, true},
  };
  for (const TCase& c : cases) {
    TExpTreePtr tree = ParseVerified(c.Text, false);
    EXPECT_EQ(ExprHasColumn(tree.get()), c.Column) << c.Text;
    EXPECT_EQ(ExprHasConstant(tree.get()), c.Constant) << c.Text;
    EXPECT_EQ(ExprHasNot(tree.get()), c.Not) << c.Text;
    EXPECT_EQ(ExprHasTextSearch(tree.get()), c.TextSearch) << c.Text;
    EXPECT_EQ(ExprHasAggregate(tree.get()), c.Aggregate) << c.Text;
    EXPECT_EQ(ExprHasColumnOutsideAggregate(tree.get()), c.ColumnOutside) << c.Text;
  }
  EXPECT_FALSE(ExprHasColumn(nullptr));
  // Kind 3 is searched for columns but not for aggregates.
  TPrepared prefix = Prepare("Name = 'a*'");
  ASSERT_EQ(prefix.Tree->Kind, EXP_COMPARE);
  EXPECT_TRUE(ExprHasColumn(prefix.Tree.get()));
  // The node is turned into a SUM by hand to place an aggregate below kind 3.
  prefix.Tree->Left->Kind = EXP_FUNCTION;
  prefix.Tree->Left->Operator = FN_SUM;
  EXPECT_FALSE(ExprHasAggregate(prefix.Tree.get()));
}

}  // namespace
}  // namespace tb
