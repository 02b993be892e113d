/*
 * Exercises expression nodes one at a time and as trees, along with the name and type lookups that
 * go with them. The first cases follow a node's value buffer through its sizes, then come sharing,
 * comparison, hand-over to custom functions and the stream record. Each case builds its own nodes,
 * so the cases share no state and need no order. Single nodes live on the stack, while linked
 * operands are heap nodes, because freeing a tree deletes every node it reaches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/expr/expfunctions.h"
#include "engine/expr/exptoken.h"
#include "engine/expr/exptree.h"
#include "engine/storage/base/engerror.h"

namespace tb {
namespace {

// Stores the characters with their terminating zero, so "abc" gives a ValueSize of 4. It
// overwrites Kind, so a caller that wants another kind has to set it afterwards.
void SetString(TExpToken& node, const std::string& s) {
  node.Kind = EXP_CONSTANT;
  node.DataType = 1;
  node.SetValueSize(int32_t(s.size() + 1));
  std::memcpy(node.ValueData(), s.c_str(), s.size() + 1);
}

TEST(ExpressionNode, FreshNodeHasNoBufferUntilItHoldsAValue) {
  TExpToken node;
  EXPECT_EQ(node.ValueCapacity, 0u);
  EXPECT_EQ(node.ValueData(), nullptr);
  EXPECT_EQ(node.ValueSize, 0);
  EXPECT_EQ(node.Kind, EXP_NONE);
  EXPECT_TRUE(node.Arguments.empty());
  // Four bytes are enough to bring in the full block, and the loop checks all of it for zeros, not
  // just the four bytes asked for.
  node.SetValueSize(4);
  EXPECT_EQ(node.ValueCapacity, 1024u);
  for (uint32_t i = 0; i < node.ValueCapacity; ++i) ASSERT_EQ(node.ValueData()[i], 0);
}

TEST(ExpressionNode, ASizeSetWithoutABufferGetsOneWhenTheValueIsStored) {
  TExpToken node;
  node.ValueSize = 300;  // as a column node is described before it is read
  // The size already equals ValueSize here, so comparing sizes alone would skip the allocation.
  // The missing capacity must trigger it too.
  node.SetValueSize(300);
  ASSERT_NE(node.ValueData(), nullptr);
  EXPECT_GE(node.ValueCapacity, 300u);
}

TEST(ExpressionNode, AFittedValueHoldsItsOwnSizeUntilAnotherIsReserved) {
  TExpToken node;
  node.FitValue(4);
  EXPECT_EQ(node.ValueSize, 4);
  EXPECT_EQ(node.ValueCapacity, EXP_FITTED_VALUE_BLOCK);
  // Same size and enough room, so the small buffer has to survive this call.
  node.SetValueSize(4);
  EXPECT_EQ(node.ValueCapacity, EXP_FITTED_VALUE_BLOCK);
  // 100 is above the minimum of 24, so the capacity follows the size exactly.
  node.FitValue(100);
  EXPECT_EQ(node.ValueCapacity, 100u);
  for (uint32_t i = 0; i < node.ValueCapacity; ++i) ASSERT_EQ(node.ValueData()[i], 0);
  node.ValueData()[3] = 9;
  // 8 differs from 100, so the size is reserved again and the 100-byte buffer gives way to the
  // usual block. The mark in byte 3 shows that the content moves along.
  node.SetValueSize(8);
  EXPECT_EQ(node.ValueCapacity, 1024u);
  EXPECT_EQ(node.ValueData()[3], 9);
}

TEST(ExpressionNode, BufferShrinksBackToOneKilobyteAndGrowsOnly) {
  TExpToken node;
  node.SetValueSize(2000);
  EXPECT_EQ(node.ValueCapacity, 2000u);
  node.ValueData()[5] = 7;
  // 1500 is above 1024 and fits into the 2000 bytes already held, so nothing is reallocated.
  node.SetValueSize(1500);
  EXPECT_EQ(node.ValueCapacity, 2000u);  // sizes above 1024 never shrink it
  // Any size from 1 to 1024 means a block of exactly 1024, so this is the step that shrinks the
  // buffer.
  node.SetValueSize(10);
  EXPECT_EQ(node.ValueCapacity, 1024u);
  EXPECT_EQ(node.ValueData()[5], 7);  // the kept part survives
  node.SetValueSize(3000);
  EXPECT_EQ(node.ValueCapacity, 3000u);
  EXPECT_EQ(node.ValueData()[2999], 0);  // new space is zero
  node.SetValueSize(0);
  EXPECT_EQ(node.ValueCapacity, 0u);
  EXPECT_EQ(node.ValueData(), nullptr);
  node.SetValueSize(10);
  EXPECT_EQ(node.ValueCapacity, 1024u);
}

// A node never frees its arguments, so the one stack node can stand in both lists without being
// destroyed twice.
TEST(ExpressionNode, AssignSharesArgumentsButKeepsItsOwnPosition) {
  TExpToken argument;
  TExpToken source;
  source.Kind = EXP_FUNCTION;
  source.Operator = FN_UPPER;
  source.Text = "UPPER";
  source.Line = 3;
  source.Column = 9;
  source.SetArgument(0, &argument);
  SetString(source, "abc");
  // SetString has just made the node a constant, so the function kind is put back before the copy.
  source.Kind = EXP_FUNCTION;
  TExpToken copy;
  copy.Line = 1;
  copy.Column = 2;
  copy.Assign(source);
  EXPECT_EQ(copy.Line, 1u);
  EXPECT_EQ(copy.Column, 2u);
  EXPECT_EQ(copy.Text, "UPPER");
  EXPECT_EQ(copy.GetArgument(0), &argument);
  // A change made through the original node shows in the copy, because both lists hold the same
  // pointer. The value buffers, in contrast, must be separate.
  argument.Text = "changed";
  EXPECT_EQ(copy.GetArgument(0)->Text, "changed");
  EXPECT_STREQ(reinterpret_cast<const char*>(copy.ValueData()), "abc");
  EXPECT_NE(copy.ValueData(), source.ValueData());
  EXPECT_EQ(copy.GetArgument(1), nullptr);
}

TEST(ExpressionNode, SameNodeComparesValuesBytewiseAndNamesWithoutCase) {
  TExpToken a, b, c;
  SetString(a, "abc");
  SetString(b, "abc");
  SetString(c, "ABC");
  EXPECT_TRUE(a.SameNode(b));
  EXPECT_FALSE(a.SameNode(c));
  TExpToken x, y;
  x.Kind = y.Kind = EXP_COLUMN;
  x.TableName = "a";
  x.ColumnName = "x";
  y.TableName = "A";
  y.ColumnName = "X";
  // Reserving space leaves ValueSize at 0, so the two columns differ only in their buffers.
  y.ReserveValue(1);
  y.ValueData()[0] = 9;  // values of non-constants are not compared
  EXPECT_TRUE(x.SameNode(y));
  y.PartialLength = 2;
  EXPECT_FALSE(x.SameNode(y));
}

TEST(ExpressionNode, SetArgumentGrowsTheListWithNils) {
  TExpToken node, argument;
  node.SetArgument(3, &argument);
  ASSERT_EQ(node.Arguments.size(), 4u);
  EXPECT_EQ(node.GetArgument(0), nullptr);
  EXPECT_EQ(node.GetArgument(3), &argument);
  EXPECT_EQ(node.GetArgument(4), nullptr);
}

TEST(ExpressionNode, LongStringsReachCustomFunctionsAsMemos) {
  TExpToken node;
  // 600 characters make 601 bytes with the terminator. The memo form reports the length without
  // it, hence 600 below.
  SetString(node, std::string(600, 'x'));
  EXPECT_EQ(node.GetParamDataType(), 3);
  EXPECT_EQ(node.GetParamSubType(), 22);
  ASSERT_EQ(node.GetParamSize(), 8);
  uint8_t memo[8];
  node.GetParamValue(memo, 77);
  uint32_t length, handle;
  std::memcpy(&length, memo, 4);
  std::memcpy(&handle, memo + 4, 4);
  EXPECT_EQ(length, 600u);
  EXPECT_EQ(handle, 77u);

  // 512 is the longest string still passed as itself: 513 bytes with the terminator, whose zero is
  // the last byte copied.
  SetString(node, std::string(512, 'y'));
  EXPECT_EQ(node.GetParamDataType(), 1);
  EXPECT_EQ(node.GetParamSize(), 513);
  std::vector<uint8_t> value(513);
  node.GetParamValue(value.data());
  EXPECT_EQ(value[0], 'y');
  EXPECT_EQ(value[512], 0);

  // Four bytes are far below the string limit, which shows that a BLOB takes the memo form
  // whatever its size.
  TExpToken blob;
  blob.DataType = 3;
  blob.SubType = 0;
  blob.SetValueSize(4);
  EXPECT_EQ(blob.GetParamDataType(), 3);
  EXPECT_EQ(blob.GetParamSubType(), 22);
}

TEST(ExpressionNode, StreamRecordRoundTrips) {
  TExpToken node;
  SetString(node, "it's");
  node.Text = "'it''s'";
  node.ColumnName = "Name";
  node.FieldNo = 3;
  node.PartialLength = 2;
  node.CaseInsensitive = 1;
  node.Scale = 2;
  node.LeftOffset = 100;
  // Storing nil at slot 1 still grows the list to two entries. The record carries only their
  // count, so two slots come back.
  node.SetArgument(1, nullptr);
  std::vector<uint8_t> buffer;
  const uint32_t end = node.WriteToStream(buffer, 0);
  EXPECT_EQ(end, node.StreamSize());
  EXPECT_EQ(buffer.size(), end);
  TExpToken back;
  EXPECT_EQ(back.ReadFromStream(buffer.data(), buffer.size(), 0), end);
  EXPECT_TRUE(back.SameNode(node));
  EXPECT_EQ(back.Text, node.Text);
  EXPECT_EQ(back.FieldNo, 3);
  EXPECT_EQ(back.LeftOffset, 100u);
  EXPECT_EQ(back.Arguments.size(), 2u);
}

TEST(ExpressionNode, EmptyRecordStillHoldsEveryItem) {
  TExpToken node;
  std::vector<uint8_t> buffer;
  const uint32_t end = node.WriteToStream(buffer, 0);
  // Nineteen length prefixes take 76 bytes and the fixed-size contents 35, which makes 111. Text,
  // column name and value add nothing beyond their prefixes.
  EXPECT_EQ(end, 19u * 4 + 3 + 2 + 4 + 1 + 4 + 1 + 1 + 1 + 1 + 1 + 4 + 4 + 4 + 4);
  uint32_t first;
  std::memcpy(&first, buffer.data(), 4);
  EXPECT_EQ(first, 0u);  // the text item
}

TEST(ExpressionNode, TruncatedOrForgedRecordsAreRefused) {
  TExpToken node;
  node.Text = "abc";
  std::vector<uint8_t> buffer;
  node.WriteToStream(buffer, 0);
  // The three letters make the record 114 bytes long, so the cuts run from 0 to 113 and fall
  // inside prefixes as well as contents.
  for (size_t cut = 0; cut < buffer.size(); ++cut) {
    TExpToken back;
    EXPECT_THROW(back.ReadFromStream(buffer.data(), cut, 0), ETabraEngineError) << cut;
  }
  std::vector<uint8_t> forged = buffer;
  // Lengths are little-endian, so changing the first byte turns 3 into 255, while only 110 bytes
  // follow the prefix.
  forged[0] = 0xFF;  // text length far beyond the buffer
  TExpToken back;
  EXPECT_THROW(back.ReadFromStream(forged.data(), forged.size(), 0), ETabraEngineError);
}

TEST(ExpressionTree, CopyIsDeepAndFreeTakesEverything) {
  TExpTreePtr root(new TExpToken);
  root->Kind = EXP_BINARY;
  root->Operator = OP_ADD;
  root->Left = new TExpToken;
  root->Right = new TExpToken;
  root->Right->Kind = EXP_FUNCTION;
  // Slot 0 stays nil, so the copy must keep empty slots at their places as well as follow full
  // ones.
  root->Right->SetArgument(1, new TExpToken);
  root->Right->Arguments[1]->Text = "deep";
  root->Line = 4;
  TExpTreePtr copy = CopyExpressionTree(root.get());
  EXPECT_NE(copy->Left, root->Left);
  EXPECT_NE(copy->Right, root->Right);
  EXPECT_EQ(copy->Right->GetArgument(0), nullptr);
  ASSERT_NE(copy->Right->GetArgument(1), nullptr);
  EXPECT_NE(copy->Right->GetArgument(1), root->Right->GetArgument(1));
  EXPECT_EQ(copy->Right->GetArgument(1)->Text, "deep");
  EXPECT_EQ(copy->Line, 0u);
  // Ownership is given up first, since FreeExpressionTree deletes the nodes itself and a pointer
  // still holding the root would free them again.
  TExpToken* raw = copy.release();
  FreeExpressionTree(raw);
  EXPECT_EQ(raw, nullptr);
  FreeExpressionTree(raw);  // nil: nothing
  EXPECT_EQ(CopyExpressionTree(nullptr), nullptr);
}

// The chain is 200001 nodes long. A free that called itself once per level would need as many
// stack frames.
TEST(ExpressionTree, VeryDeepTreeIsFreedWithoutRecursion) {
  TExpToken* root = new TExpToken;
  TExpToken* node = root;
  for (int i = 0; i < 200000; ++i) {
    node->Left = new TExpToken;
    node = node->Left;
  }
  FreeExpressionTree(root);
  EXPECT_EQ(root, nullptr);
}

TEST(ExpressionVocabulary, KindWordsAndSqlTypeTexts) {
  EXPECT_STREQ(ExpKindWord(EXP_EXTENDED), "extended binary operator");
  EXPECT_STREQ(ExpKindWord(EXP_FUNCTION), "function name");
  EXPECT_STREQ(ExpKindWord(7), "");
  struct TCase {
    uint8_t Type, SubType;
    int32_t Size;
    uint8_t Scale;
    const char* Text;
  };
  // Character sizes count the terminator, so 11 bytes print as CHAR(10), while BYTES and VARBYTES
  // print their size unchanged. The last row expects an empty text for type 13.
  const TCase cases[] = {
      {1, 31, 11, 0, "CHAR(10)"}, {1, 32, 11, 0, "WIDECHAR(10)"}, {1, 50, 39, 0, "GUID"},
      {1, 0, 21, 0, "VARCHAR(20)"}, {2, 0, 4, 0, "DATE"},       {3, 22, 8, 0, "MEMO"},
      {3, 26, 8, 0, "GRAPHIC"},     {3, 0, 8, 0, "BLOB"},       {4, 0, 2, 0, "BOOLEAN"},
      {5, 0, 2, 0, "SMALLINT"},     {6, 29, 4, 0, "AUTOINC"},   {6, 0, 4, 0, "INTEGER"},
      {7, 21, 8, 0, "MONEY"},       {7, 0, 8, 0, "FLOAT"},      {8, 0, 34, 2, "DECIMAL(0,2)"},
      {9, 0, 16, 0, "BYTES(16)"},   {10, 0, 4, 0, "TIME"},      {11, 0, 8, 0, "TIMESTAMP"},
      {12, 0, 2, 0, "WORD"},        {15, 0, 5, 0, "VARBYTES(5)"}, {18, 0, 8, 0, "LARGEINT"},
      {13, 0, 0, 0, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(SqlTypeText(c.Type, c.SubType, c.Size, c.Scale), c.Text) << c.Text;
  EXPECT_STREQ(ExtractPartName(FN_EXTRACT_DAYOFWEEK), "DAYOFWEEK");
  EXPECT_EQ(FindExtractPart("msecond"), FN_EXTRACT_MSECOND);
  EXPECT_EQ(FindExtractPart("QUARTER"), 0);
  ASSERT_NE(FindFunction("ident_current"), nullptr);
  EXPECT_EQ(FindFunction("ident_current")->Code, FN_IDENT_CURRENT);
  EXPECT_EQ(FindFunction("Name"), nullptr);
  // Any letter case finds the entry; a name longer or shorter by a character, or with an
  // accented letter in place of its plain one, finds none.
  for (const char* spelling : {"UPPER", "upper", "uPpEr"}) {
    // The pointers are compared, so every spelling must lead to the very same table entry and not
    // merely to an equal code.
    ASSERT_NE(FindFunction(spelling), nullptr) << spelling;
    EXPECT_EQ(FindFunction(spelling), FindFunction("Upper")) << spelling;
  }
  EXPECT_EQ(FindFunction("SUM")->Code, FN_SUM);
  // The M ends the hex escape, so the last name has three characters like SUM and cannot be
  // refused by its length.
  for (const char* other : {"", "UPPE", "UPPERS", "UPPER ", "SUM\xC9", "S\xDAM"})
    EXPECT_EQ(FindFunction(other), nullptr) << other;
}

}  // namespace
}  // namespace tb
