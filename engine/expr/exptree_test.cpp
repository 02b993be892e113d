/*
 * Tests the tree operations on trees that the parser builds from SQL text, parsed only (ParseText)
 * or verified as well (ParseVerified). Expected results are mostly stated through the text form
 * and through structural comparison, so the ExpressionToText and SameExpressionTree tests support
 * the others. The transport tests write a tree to a byte buffer, rebuild it and compare the two,
 * then feed in cut or overly deep streams and expect an engine error with the caller's variable
 * still nil.
 */
#include "engine/expr/exptree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/testing/expeval_testutil.h"
#include "engine/expr/expparser.h"
#include "engine/expr/testing/exptest_util.h"
#include "engine/storage/base/engerror.h"

namespace tb {
namespace {

using evaltest::ParseVerified;

// Parses without verifying (no columns need resolving).
TExpTreePtr ParseText(const std::string& text) {
  TExpressionParser parser(nullptr);
  exptest::SetUpParser(parser, true);
  parser.SetText(text);
  parser.NextToken();
  TExpTreePtr tree = parser.ParseExpression(evaltest::kSqlOptions);
  // Parsing may stop before the end of the text; without this check a case would pass while
  // covering only its first part.
  EXPECT_EQ(parser.TokenKind, TK_END) << text;
  return tree;
}

// The text follows the tree and not the source: "(a + b) * 2" gives "a + b * 2", the same text as
// a tree that multiplies first. Equal texts therefore do not prove equal trees. The trailing blank
// in "a IS NULL " and the two blanks in "RTRIM(TRAILING  ,s)" are expected output.
TEST(ExpressionToText, SpacingIsPartOfTheFormat) {
  const std::pair<const char*, const char*> cases[] = {
      {"x BETWEEN 1 AND 5", "x BETWEEN 1 AND 5"},
      {"x NOT BETWEEN 1 AND 5", "x NOT BETWEEN 1 AND 5"},
      {"x IN (1, 2)", "x IN (1 , 2)"},
      {"x NOT IN (1,2)", "x NOT IN (1 , 2)"},
      {"x IN (7)", "x IN (7)"},
      {"EXTRACT(YEAR FROM d)", "EXTRACT(YEAR,d)"},
      {"EXTRACT(dayofweek FROM d)", "EXTRACT(DAYOFWEEK,d)"},
      {"TRIM(BOTH ' ' FROM s)", "TRIM(BOTH ' ',s)"},
      {"TRIM(LEADING 'x' FROM s)", "TRIM(LEADING 'x',s)"},
      {"RTRIM(s)", "RTRIM(TRAILING  ,s)"},
      {"UPPER(a)='X'", "UPPER(a) = 'X'"},
      {"CAST(a AS INTEGER)", "CAST(a,INTEGER)"},
      {"a LIKE 'b%' ESCAPE '\\'", "a LIKE 'b%' '\\'"},
      {"a NOT LIKE 'b%'", "a NOT LIKE 'b%'"},
      {"a IS NULL", "a IS NULL "},
      {"NOT a = 1", "NOT a = 1"},
      {"-a", "-a"},
      {"a + b * 2", "a + b * 2"},
      {"(a + b) * 2", "a + b * 2"},
      {"SUBSTRING(a FROM 1 FOR 2)", "SUBSTRING(a,1,2)"},
      {"COUNT(*)", "COUNT(*)"},
      {"t.a || 'x'", "t.a || 'x'"},
      {"CURRENT_DATE", "CURRENT_DATE()"},
      {"COALESCE(a, b, 1)", "COALESCE(a,b,1)"},
      {"[my col] = \"other\"", "[my col] = \"other\""},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ExpressionToText(ParseText(text).get()), expected) << text;
  EXPECT_EQ(ExpressionToText(nullptr), "");
}

// NULLIF's scratch argument, added by verification, is not part of the text: an expression
// column is named the same before and after verification.
TEST(ExpressionToText, NullIfReadsTheSameAfterVerification) {
  EXPECT_EQ(ExpressionToText(ParseText("NULLIF(Age, 5)").get()), "NULLIF(Age,5)");
  TExpTreePtr verified = ParseVerified("NULLIF(Age, 5)", false);
  // Confirms that verification really added the third argument; otherwise the comparison below
  // would prove nothing.
  ASSERT_EQ(verified->Arguments.size(), 3u);
  EXPECT_EQ(ExpressionToText(verified.get()), "NULLIF(Age,5)");
}

TEST(SameExpressionTree, ComparesStructure) {
  EXPECT_TRUE(SameExpressionTree(nullptr, nullptr));
  TExpTreePtr sum = ParseText("a + b");
  EXPECT_FALSE(SameExpressionTree(nullptr, sum.get()));
  EXPECT_FALSE(SameExpressionTree(sum.get(), nullptr));
  EXPECT_TRUE(SameExpressionTree(sum.get(), ParseText("a + b").get()));
  EXPECT_TRUE(SameExpressionTree(sum.get(), ParseText("A+B").get()));  // names ignore case
  // Operand order counts: a sum with its operands swapped is a different tree, although its value
  // would be the same.
  EXPECT_FALSE(SameExpressionTree(sum.get(), ParseText("b + a").get()));
  EXPECT_FALSE(SameExpressionTree(sum.get(), ParseText("a - b").get()));
  EXPECT_FALSE(SameExpressionTree(ParseText("x IN (1, 2)").get(), ParseText("x IN (1, 3)").get()));
  EXPECT_FALSE(SameExpressionTree(ParseText("x IN (1, 2)").get(), ParseText("x IN (1)").get()));
  EXPECT_FALSE(SameExpressionTree(ParseText("'a'").get(), ParseText("'b'").get()));
}

TEST(CopyExpressionTree, CopiesEveryNode) {
  TExpTreePtr tree = ParseVerified("Age IN (1, 2) AND NULLIF(Name, 'x') = 'y' OR -Small > 2");
  TExpTreePtr copy = CopyExpressionTree(tree.get());
  EXPECT_TRUE(SameExpressionTree(tree.get(), copy.get()));
  EXPECT_NE(copy->Left, tree->Left);
  // The copy's Parent links still lead into the source tree, so they dangle once the source is
  // freed. After the reset below, the copy may only be walked downwards.
  EXPECT_EQ(copy->Left->Parent, tree->Left->Parent);  // links into the source stay
  EXPECT_EQ(copy->Line, 0u);
  // Freeing the source first shows that the copy shares no node with it: the text below is read
  // from the copy's own nodes.
  tree.reset();
  EXPECT_EQ(ExpressionToText(copy.get()), "Age IN (1 , 2) AND NULLIF(Name,'x') = 'y' OR -Small > 2");
  EXPECT_EQ(CopyExpressionTree(nullptr), nullptr);
}

TEST(FindColumnReference, ReturnsTheFirstInOperandOrder) {
  // The left operand is a constant and yields nothing, so the search goes on into the right
  // operand and there into the function's argument.
  TExpTreePtr tree = ParseText("1 + UPPER(x)");
  TExpToken* found = FindColumnReference(tree.get());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ColumnName, "x");
  // The root is the comparison; its left operand is the product, so "a" is reached before "b".
  TExpTreePtr two = ParseText("a * 2 = b");
  EXPECT_EQ(FindColumnReference(two.get())->ColumnName, "a");
  TExpTreePtr in = ParseText("1 IN (2, c)");
  EXPECT_EQ(FindColumnReference(in.get())->ColumnName, "c");
  EXPECT_EQ(FindColumnReference(ParseText("1 + 2").get()), nullptr);
  EXPECT_EQ(FindColumnReference(nullptr), nullptr);
}

TEST(FreeExpressionTree, NilDoesNothing) {
  TExpToken* tree = nullptr;
  FreeExpressionTree(tree);
  EXPECT_EQ(tree, nullptr);
}

// --- Transport form ---------------------------------------------------------------------------

TEST(StreamExpressionTree, RoundTripRestoresTheTree) {
  const char* texts[] = {
      "Age = 1 AND (Name LIKE 'a%' OR Small IN (1, 2, 3))",
      "CASE WHEN Age > 1 THEN 'x' ELSE 'y' END = 'x'",
      "NOT (Amt BETWEEN 1.5 AND 2) OR D = '2024-02-29'",
      "NULLIF(Age, 5) = COALESCE(Small, 2)",
  };
  for (const char* text : texts) {
    TExpTreePtr tree = ParseVerified(text);
    std::vector<uint8_t> buffer;
    const uint32_t written = StreamExpressionTree(tree.get(), buffer);
    EXPECT_EQ(written, buffer.size()) << text;
    TExpToken* back = nullptr;
    EXPECT_EQ(UnstreamExpressionTree(buffer.data(), buffer.size(), back), written) << text;
    // Takes ownership at once, so the rebuilt tree is freed even when one of the expectations
    // below fails.
    TExpTreePtr owned(back);
    EXPECT_TRUE(SameExpressionTree(tree.get(), back)) << text;
    EXPECT_EQ(ExpressionToText(back), ExpressionToText(tree.get())) << text;
  }
}

TEST(StreamExpressionTree, WireKindsTravelAndComeBack) {
  TExpTreePtr tree = ParseVerified("Age IN (1, 2) AND UPPER(Name) = 'X' AND -Small < 3");
  // The renumbering below changes the tree in place, so an untouched copy is kept to compare with.
  TExpTreePtr original = CopyExpressionTree(tree.get());
  ExpressionKindsToWire(tree.get());
  EXPECT_EQ(tree->Kind, EXP_BINARY);
  // AND groups to the left: the root joins (IN AND UPPER(Name) = 'X') with the last comparison.
  // Left->Left is thus the IN predicate, and Left->Right->Left is the UPPER call.
  EXPECT_EQ(tree->Left->Left->Kind, 12);                 // predicate
  EXPECT_EQ(tree->Left->Left->Arguments[0]->Kind, 4);    // column
  EXPECT_EQ(tree->Left->Left->Arguments[1]->Kind, 5);    // constant
  EXPECT_EQ(tree->Left->Right->Left->Kind, 10);          // function
  EXPECT_EQ(tree->Right->Left->Kind, EXP_UNARY);
  std::vector<uint8_t> buffer;
  StreamExpressionTree(tree.get(), buffer);
  TExpToken* back = nullptr;
  UnstreamExpressionTree(buffer.data(), buffer.size(), back);
  TExpTreePtr owned(back);
  ExpressionKindsFromWire(back);
  EXPECT_TRUE(SameExpressionTree(original.get(), back));
  // The sender's tree still carries wire numbers after streaming and has to be turned back before
  // it is used again.
  ExpressionKindsFromWire(tree.get());
  EXPECT_TRUE(SameExpressionTree(original.get(), tree.get()));
  ExpressionKindsToWire(nullptr);
}

TEST(StreamExpressionTree, OffsetsMarkWhereSubtreesBegin) {
  TExpTreePtr single = ParseText("'abc'");
  // Starts with three stale bytes to show that writing begins at offset 0 and that the buffer ends
  // up exactly as long as the record.
  std::vector<uint8_t> buffer{1, 2, 3};
  EXPECT_EQ(StreamExpressionTree(single.get(), buffer), single->StreamSize());
  EXPECT_EQ(buffer.size(), single->StreamSize());
  EXPECT_EQ(single->LeftOffset, 0u);
  EXPECT_EQ(single->RightOffset, 0u);
  EXPECT_EQ(single->ArgumentsOffset, 0u);

  TExpTreePtr sum = ParseText("a + UPPER(b)");
  StreamExpressionTree(sum.get(), buffer);
  // The records lie in the order sum, a, UPPER, b. The left subtree begins right behind the sum's
  // record, the right one behind the record of "a", and the argument "b" behind the record of
  // UPPER.
  EXPECT_EQ(sum->LeftOffset, sum->StreamSize());
  EXPECT_EQ(sum->RightOffset, sum->StreamSize() + sum->Left->StreamSize());
  EXPECT_EQ(sum->ArgumentsOffset, 0u);
  EXPECT_EQ(sum->Right->ArgumentsOffset, sum->RightOffset + sum->Right->StreamSize());
}

TEST(StreamExpressionTree, NilTreesAndBuffersChangeNothing) {
  std::vector<uint8_t> buffer{9};
  EXPECT_EQ(StreamExpressionTree(nullptr, buffer), 0u);
  EXPECT_EQ(buffer, std::vector<uint8_t>{9});
  TExpToken* tree = nullptr;
  // The nil buffer decides the outcome: the claimed size of 10 is not acted on.
  EXPECT_EQ(UnstreamExpressionTree(nullptr, 10, tree), 0u);
  EXPECT_EQ(tree, nullptr);
}

// A received stream is not trusted: every cut of a valid stream, and a stream nesting deeper
// than any tree the grammar builds, is refused with the load-stream error and leaks nothing.
TEST(UnstreamExpressionTree, CorruptStreamsAreRefused) {
  TExpTreePtr tree = ParseVerified("Age = 1 AND Name IN ('a', 'b')");
  std::vector<uint8_t> buffer;
  StreamExpressionTree(tree.get(), buffer);
  // Tries the lengths 0, 7, 14 and so on below the full size, so the cuts fall at varying places
  // within the records.
  for (size_t cut = 0; cut < buffer.size(); cut += 7) {
    TExpToken* back = nullptr;
    try {
      UnstreamExpressionTree(buffer.data(), cut, back);
      ADD_FAILURE() << "cut at " << cut << " accepted";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_LOADSTREAMERROR);
    }
    // Also checked after the throw: a failed read must not hand a half-built tree to the caller.
    EXPECT_EQ(back, nullptr);
  }

  // A chain of unary nodes, each claiming a left operand, deeper than the limit.
  std::vector<uint8_t> deep;
  uint32_t offset = 0;
  // Builds kMaxStreamDepth + 2 nodes, which is 2502 for a limit of 2500.
  for (int i = 0; i <= kMaxStreamDepth + 1; ++i) {
    TExpToken node;
    node.Kind = EXP_UNARY;
    node.Operator = OP_NEGATE;
    // The reader takes an offset only as a presence mark, so any non-zero value announces a left
    // operand; 1 is not a real position.
    node.LeftOffset = 1;
    offset = node.WriteToStream(deep, offset);
  }
  TExpToken* back = nullptr;
  EXPECT_THROW(UnstreamExpressionTree(deep.data(), deep.size(), back), ETabraEngineError);
  EXPECT_EQ(back, nullptr);
}

TEST(StreamExpressionTree, ANilArgumentSlotCannotTravel) {
  TExpTreePtr tree = ParseText("x IN (1, 2)");
  // The item is taken out of the tree and given its own owner; with its slot nil, freeing the tree
  // would no longer reach it.
  TExpToken* item = tree->Arguments[1];
  tree->Arguments[1] = nullptr;
  TExpTreePtr owned(item);
  std::vector<uint8_t> buffer{5};
  try {
    StreamExpressionTree(tree.get(), buffer);
    FAIL() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_SAVESTREAMERROR);
  }
  // The buffer keeps its old content when the tree is refused, so a caller is not left with part
  // of a stream.
  EXPECT_EQ(buffer, std::vector<uint8_t>{5});
}

}  // namespace
}  // namespace tb
