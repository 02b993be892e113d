// Filters answered from indexes: optimisation levels and cost estimates, the reordering of AND
// chains, key ranges and their record sets, NOT as a complement, OR with a side the indexes do
// not serve, and full-text searches.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/testing/filteropt_testutil.h"
#include "engine/core/index/keyencode.h"
#include "engine/expr/exptoken.h"
#include "engine/expr/exptree.h"

namespace tb {
namespace {

using filtertest::AnswerBothWays;
using filtertest::IdsOf;
using filtertest::TPart;

std::vector<int32_t> Range(int32_t first, int32_t last) {
  std::vector<int32_t> ids;
  for (int32_t id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

class FilterOptTest : public filtertest::TPartsTest {
protected:
  // Ids 1..n: Qty = Id % 10 (NULL for every 7th), Name from a small list, Price = Id - 10
  // (NULL for every 5th), Code = Id % 3.
  void FillSimple(int32_t n) {
    static const char* names[] = {"alpha", "Alpha", "alphabet", "beta", "de", "delta", "zeta"};
    std::vector<TPart> parts;
    for (int32_t id = 1; id <= n; ++id) {
      TPart p;
      p.Id = id;
      if (id % 7 != 0) p.Qty = id % 10;
      p.Name = names[id % 7];
      if (id % 5 != 0) p.Price = double(id - 10);
      p.Code = int16_t(id % 3);
      parts.push_back(p);
    }
    Fill(parts);
  }

  // The filter's prepared tree, classified and reordered as AddFilter does it.
  TFilter* Add(TDataCursor& cursor, const std::string& text, bool estimate = true) {
    return cursor.AddFilter(text, {.EstimateCosts = estimate}, {}, nullptr);
  }

  std::vector<int32_t> Expected(const std::vector<TPart>& parts,
                                const std::function<bool(const TPart&)>& pass) {
    std::vector<int32_t> ids;
    for (const TPart& p : parts)
      if (pass(p)) ids.push_back(p.Id);
    return ids;
  }
};

TEST_F(FilterOptTest, AndIsPartlyOptimisedWhenEitherSideIsAndOrOnlyWhenBothAre) {
  struct Case {
    uint8_t A, B, And, Or;
  } cases[] = {{0, 0, 0, 0}, {0, 1, 1, 0}, {0, 2, 1, 0}, {1, 1, 1, 1},
               {1, 2, 1, 1}, {2, 2, 2, 2}, {2, 0, 1, 0}, {2, 1, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(TDataCursor::AndOptimizeLevel(c.A, c.B), c.And) << int(c.A) << "," << int(c.B);
    EXPECT_EQ(TDataCursor::OrOptimizeLevel(c.A, c.B), c.Or) << int(c.A) << "," << int(c.B);
  }
}

TEST_F(FilterOptTest, LevelsFollowTheIndexesAndTheShapeOfTheCondition) {
  FillSimple(40);
  TDataCursor& cursor = Open();
  struct Case {
    const char* Text;
    uint8_t Level;
  } cases[] = {
      {"Qty = 5", 2},
      {"Code = 1", 0},                         // no index on Code
      {"Qty = 5 AND Code = 1", 1},
      {"Qty = 5 OR Code = 1", 0},
      {"Qty = 5 OR Name = 'beta'", 2},
      {"NOT (Qty = 5)", 1},
      {"Qty = 5 OR Name LIKE 'a_p%'", 0},      // LIKE with a wildcard inside
      {"Name = 'al*'", 2},                     // prefix comparison
      {"Name <> 'al*'", 1},                    // complement of a prefix range
      {"Qty IN (1, 2, 3)", 2},
      {"Qty NOT IN (1, 2)", 2},
      {"Qty BETWEEN 1 AND 3", 2},
      {"Qty NOT BETWEEN 1 AND 3", 2},
      {"UPPER(Name) = UPPER('beta')", 2},      // the case-insensitive index
      {"UPPER(Name) = 'BETA'", 0},             // not marked case-insensitive
      {"-Qty = 5", 0},
      {"1 = 1", 2},
      // The constant keeps its own type beside the column: no key of the column's type.
      {"Qty > 2.5", 0},
      // LOWER orders "_" and "[" after the letters, the upper-cased index before them.
      {"LOWER(Name) > LOWER('m')", 0},
      {"LOWER(Name) = LOWER('BETA')", 2},
  };
  for (const Case& c : cases) {
    TFilter* filter = Add(cursor, c.Text, false);
    EXPECT_EQ(filter->OptimizationLevel, c.Level) << c.Text;
    cursor.DropFilter(filter);
  }
}

TEST_F(FilterOptTest, TheSmallerIndexServesAColumnThatStartsTwoIndexes) {
  FillSimple(5);
  TDataCursor& cursor = Open();
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_QTY, false));
  EXPECT_EQ(cursor.ActiveIndex(), filtertest::IX_QTY);  // not ByQtyName
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_NAME, false));
  EXPECT_EQ(cursor.ActiveIndex(), filtertest::IX_NAME);
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_NAME, true));
  EXPECT_EQ(cursor.ActiveIndex(), filtertest::IX_NAME_CI);
  // The case option matters only for strings.
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_QTY, true));
  EXPECT_EQ(cursor.ActiveIndex(), filtertest::IX_QTY);
  EXPECT_FALSE(cursor.SelectIndexForField(filtertest::F_CODE, false));
  EXPECT_FALSE(cursor.SelectIndexForField(filtertest::F_NOTES, false));  // full text only
}

TEST_F(FilterOptTest, EstimatesCountTheKeysOfTheRangeAndCostTheirBytes) {
  FillSimple(100);  // Qty: 0..9 ten times, NULL for the 14 multiples of 7
  TDataCursor& cursor = Open();
  const int64_t recordSize = cursor.GetRecordSize();
  // Qty = 3: ids 3, 13, ..., 93 less 63: 9 keys of 9 bytes, uncompressed pages (+40 %).
  TFilter* equal = Add(cursor, "Qty = 3");
  EXPECT_EQ(equal->ExpressionTree->EstimatedRows, 9);
  EXPECT_EQ(equal->ExpressionTree->EstimatedCost, 9 * 9 + 9 * 9 * 4 / 10);
  // A condition without columns reads every record.
  TFilter* constant = Add(cursor, "1 = 1");
  EXPECT_EQ(constant->ExpressionTree->EstimatedRows, 100);
  EXPECT_EQ(constant->ExpressionTree->EstimatedCost, 100 * recordSize);
  // NOT keeps its operand's rows and adds reading them.
  TFilter* negation = Add(cursor, "NOT (Qty = 3)");
  EXPECT_EQ(negation->ExpressionTree->EstimatedRows, 9);
  EXPECT_EQ(negation->ExpressionTree->EstimatedCost, 9 * 9 + 9 * 9 * 4 / 10 + 9 * recordSize);
  // "<>" counts below and above the value, NULLs included.
  TFilter* unequal = Add(cursor, "Qty <> 3");
  EXPECT_EQ(unequal->ExpressionTree->EstimatedRows, 100 - 9);
  TFilter* above = Add(cursor, "Qty > 7");
  EXPECT_EQ(above->ExpressionTree->EstimatedRows, 17);  // 8s and 9s without 49, 98
  TFilter* greaterNull = Add(cursor, "Qty > NULL");
  EXPECT_EQ(greaterNull->ExpressionTree->EstimatedRows, 0);
  TFilter* atLeastNull = Add(cursor, "Qty >= NULL");
  EXPECT_EQ(atLeastNull->ExpressionTree->EstimatedRows, 14);
  // Per Qty value r the ids r, r + 10, ... less the multiples of 7.
  TFilter* list = Add(cursor, "Qty IN (1, 2)");
  EXPECT_EQ(list->ExpressionTree->EstimatedRows, 8 + 9);
  // BETWEEN: the smaller of "<= 4" (43) and ">= 2" (69).
  TFilter* between = Add(cursor, "Qty BETWEEN 2 AND 4");
  EXPECT_EQ(between->ExpressionTree->EstimatedRows, 43);
  // OR adds both sides.
  TFilter* either = Add(cursor, "Qty = 3 OR Qty = 4");
  EXPECT_EQ(either->ExpressionTree->EstimatedRows, 9 + 8);
  cursor.DropFilter(nullptr);
}

TEST_F(FilterOptTest, ADearRangeBesideACheapEqualityIsTestedOnlyOnItsRecords) {
  std::vector<TPart> parts;
  for (int32_t id = 1; id <= 2000; ++id) {
    TPart p;
    p.Id = id;
    p.Qty = id <= 3 ? 1 : 2;       // Qty = 1: 3 records
    p.Price = double(id);          // Price > 0: every record
    parts.push_back(p);
  }
  Fill(parts);
  TDataCursor& cursor = Open();
  TFilter* filter = Add(cursor, "Price > 0 AND Qty = 1");
  TExpToken& root = *filter->ExpressionTree;
  EXPECT_TRUE(filter->Reordered);
  // The equality went first; the range is demoted to the record test.
  EXPECT_EQ(ExpressionToText(root.Left), "Qty = 1");
  EXPECT_EQ(root.Left->OptimizeLevel, 2);
  EXPECT_EQ(root.Left->EstimatedRows, 3);
  EXPECT_EQ(root.Right->OptimizeLevel, 0);
  EXPECT_EQ(root.Right->EstimatedRows, 3);
  EXPECT_EQ(root.OptimizeLevel, 1);
  EXPECT_EQ(filter->OptimizationLevel, 1);
  cursor.ActivateFilter(filter);
  EXPECT_EQ(IdsOf(cursor, filter->RecordBitmap), Range(1, 3));
}

TEST_F(FilterOptTest, ReorderingBringsTheBestTermOfAChainToTheFront) {
  FillSimple(50);
  TDataCursor& cursor = Open();
  struct Case {
    const char* Text;
    const char* First;  // the left operand of the root after reordering
  } cases[] = {
      {"Code = 1 AND Qty = 3", "Qty = 3"},
      {"Code = 1 AND (Code = 2 AND Qty = 3)", "Qty = 3"},
      {"(Code = 1 AND Code = 2) AND (Code = 0 AND Qty = 3)", "Qty = 3"},
      {"Qty = 3 AND Code = 1", "Qty = 3"},
  };
  for (const Case& c : cases) {
    for (bool estimate : {false, true}) {
      TFilter* filter = Add(cursor, c.Text, estimate);
      TExpToken* first = filter->ExpressionTree;
      while (first->Kind == EXP_BINARY && first->Operator == OP_AND) first = first->Left;
      EXPECT_EQ(ExpressionToText(first), c.First) << c.Text << " estimate " << estimate;
      cursor.ActivateFilter(filter);
      const std::vector<int32_t> indexed = IdsOf(cursor, filter->RecordBitmap);
      TRecordsBitmap scanned;
      cursor.ScanRecords(scanned, filter->ExpressionTree, nullptr, FILTER_SET_UNRESTRICTED);
      EXPECT_EQ(indexed, IdsOf(cursor, scanned)) << c.Text;
      cursor.DropFilter(filter);
    }
  }
}

TEST_F(FilterOptTest, OptimisingLeavesTheActiveIndexAndPositionAsTheyWere) {
  FillSimple(30);
  TDataCursor& cursor = Open(filtertest::IX_PRICE);
  TDataCursor& twin = Open(filtertest::IX_PRICE);
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
    ASSERT_EQ(twin.GetNextRecord(buffer.data()), 0);
  }
  // Classifying with estimates selects the indexes of Qty, Name and Day in turn.
  TFilter* filter = Add(cursor, "Qty = 3 OR Name = 'beta' OR Day > '2000-01-01'");
  EXPECT_EQ(cursor.ActiveIndex(), filtertest::IX_PRICE);
  ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  const int32_t next = filtertest::PartId(cursor, buffer.data());
  ASSERT_EQ(twin.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(next, filtertest::PartId(twin, buffer.data()));
  cursor.DropFilter(filter);
}

TEST_F(FilterOptTest, TableFactsAnswerOpenAndClosed) {
  FillSimple(10);
  TDataCursor& cursor = Open();
  EXPECT_EQ(cursor.GetPhysicalRecordCount(), 10);
  EXPECT_GT(cursor.GetIndexPageCount(), 0);
  EXPECT_EQ(cursor.GetBlobBlockCount(), 0);  // no BLOB fields
  EXPECT_FALSE(cursor.GetEncrypted());
  EXPECT_EQ(cursor.GetPassword(), "");
  const std::string description = cursor.GetDescription();
  const double updated = cursor.GetLastUpdated();
  EXPECT_GT(updated, 0);
  TDataCursor closed(Db());
  closed.SetTableName("parts");
  EXPECT_EQ(closed.GetPhysicalRecordCount(), 0);
  EXPECT_EQ(closed.GetIndexPageCount(), 0);
  EXPECT_EQ(closed.GetDescription(), description);
  EXPECT_FALSE(closed.GetEncrypted());
  EXPECT_EQ(closed.GetPassword(), "");
  EXPECT_DOUBLE_EQ(closed.GetLastUpdated(), updated);
}

// --- Key ranges ---------------------------------------------------------------------------------

TEST_F(FilterOptTest, ComparisonsWithNullSelectAsTheRecordTestDoes) {
  FillSimple(30);
  TDataCursor& cursor = Open();
  std::vector<TPart> parts;
  struct Case {
    const char* Text;
    std::vector<int32_t> Ids;
  } cases[] = {
      {"Qty > NULL", {}},
      {"Qty < NULL", {}},
      {"Qty >= NULL", {7, 14, 21, 28}},
      {"Qty <= NULL", {7, 14, 21, 28}},
      {"Qty = NULL", {7, 14, 21, 28}},
      {"Price <> NULL", {1, 2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19, 21, 22, 23, 24,
                         26, 27, 28, 29}},
      // Below and above 5, and NULL.
      {"Qty <> 5", {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 18, 19, 20, 21, 22, 23,
                    24, 26, 27, 28, 29, 30}},
      // A descending index still selects the values above.
      {"Price > 15", {26, 27, 28, 29}},
      {"Price <= -7", {1, 2, 3}},
      // Every Name starting "al", and its complement.
      {"Name = 'al*'", {2, 7, 9, 14, 16, 21, 23, 28, 30}},
  };
  for (const Case& c : cases) {
    const filtertest::TFilterAnswer answer = AnswerBothWays(cursor, c.Text);
    EXPECT_GT(answer.Level, 0) << c.Text;
    EXPECT_EQ(answer.Indexed, c.Ids) << c.Text;
    EXPECT_EQ(answer.Scanned, c.Ids) << c.Text;
  }
}

TEST_F(FilterOptTest, AConstantAtTheEndOfItsTypeSelectsNothingBeyondIt) {
  std::vector<TPart> parts;
  const int32_t values[] = {INT_MIN, -1, 0, 1, INT_MAX};
  for (int32_t i = 0; i < 5; ++i) {
    TPart p;
    p.Id = i + 1;
    p.Qty = values[i];
    parts.push_back(p);
  }
  parts.push_back(TPart{.Id = 6});  // Qty NULL
  Fill(parts);
  TDataCursor& cursor = Open();
  struct Case {
    const char* Text;
    std::vector<int32_t> Ids;
  } cases[] = {
      {"Qty > 2147483647", {}},
      {"Qty >= 2147483647", {5}},
      {"Qty < -2147483648", {}},
      {"Qty <= -2147483648", {1}},
      {"Qty <> 2147483647", {1, 2, 3, 4, 6}},
      {"Qty <> -2147483648", {2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const filtertest::TFilterAnswer answer = AnswerBothWays(cursor, c.Text);
    EXPECT_EQ(answer.Level, 2) << c.Text;
    EXPECT_EQ(answer.Indexed, c.Ids) << c.Text;
    EXPECT_EQ(answer.Scanned, c.Ids) << c.Text;
  }
}

TEST_F(FilterOptTest, RangeKeysOfAnIntegerCoverTheValuesTheOperatorSelects) {
  FillSimple(20);
  TDataCursor& cursor = Open();
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_QTY, false));
  const int32_t keySize = cursor.KeyDesc().GetKeySize();
  ASSERT_EQ(keySize, 9);  // flag, 4 value bytes, record-ID suffix
  std::vector<uint8_t> low(MAX_KEY_SIZE), high(MAX_KEY_SIZE);
  auto build = [&](uint8_t op, bool keepNulls, int32_t value) {
    std::fill(low.begin(), low.end(), 0);
    low[0] = 1;
    EncodeInt32Key(value, low.data() + 1);
    cursor.BuildRangeKeys(op, FLD_INTEGER, keepNulls, false, high.data(), low.data(), 0, 4);
  };
  // "> 5": from 6 (flag 1) to the highest key.
  build(OP_GREATER, false, 5);
  EXPECT_EQ(std::vector<uint8_t>(low.begin(), low.begin() + 9),
            (std::vector<uint8_t>{1, 0x80, 0, 0, 6, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(high.begin(), high.begin() + 9),
            (std::vector<uint8_t>{1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(cursor.CountKeysInRange(low.data(), high.data()), 7);  // 6, 8, 9 twice; 7 once
  // "< 2" keeping NULL keys: from the lowest key, NULLs included, to 1.
  build(OP_LESS, true, 2);
  EXPECT_EQ(std::vector<uint8_t>(low.begin(), low.begin() + 9), std::vector<uint8_t>(9, 0));
  EXPECT_EQ(std::vector<uint8_t>(high.begin(), high.begin() + 9),
            (std::vector<uint8_t>{1, 0x80, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(cursor.CountKeysInRange(low.data(), high.data()), 2 + 2 + 2);  // NULL, 0, 1
  TRecordsBitmap records;
  records.SetSize(uint32_t(cursor.GetPhysicalRecordCount()));
  cursor.RangeToBitmap(low.data(), high.data(), records);
  EXPECT_EQ(IdsOf(cursor, records), (std::vector<int32_t>{1, 7, 10, 11, 14, 20}));
  // A range whose low key lies above its high key is empty.
  EXPECT_EQ(cursor.CountKeysInRange(high.data(), low.data()), 0);
}

TEST_F(FilterOptTest, NextKeysStepOverTheStringsEqualToTheValue) {
  FillSimple(3);
  TDataCursor& cursor = Open();
  ASSERT_TRUE(cursor.SelectIndexForField(filtertest::F_NAME, false));
  const int32_t width = cursor.KeyDesc().Field(0).Width;  // 21
  std::vector<uint8_t> value(MAX_KEY_SIZE, 0), key(MAX_KEY_SIZE, 0);
  value[0] = 1;
  std::memcpy(value.data() + 1, "ab", 2);
  key = value;
  cursor.NextKeyAbove(key.data(), value.data(), width, FLD_STRING);
  EXPECT_GT(cursor.CompareKeys(key.data(), value.data(), width + 1), 0);
  std::vector<uint8_t> longer = value;
  longer[3] = 1;  // "ab\x01", the smallest text after "ab"
  EXPECT_LE(cursor.CompareKeys(key.data(), longer.data(), width + 1), 0);
  key = value;
  cursor.NextKeyBelow(key.data(), value.data(), width, FLD_STRING);
  EXPECT_LT(cursor.CompareKeys(key.data(), value.data(), width + 1), 0);
  std::vector<uint8_t> shorter(MAX_KEY_SIZE, 0);
  shorter[0] = 1;
  std::memcpy(shorter.data() + 1, "aa", 2);
  std::memset(shorter.data() + 3, 0xFF, size_t(width - 3));  // "aa\xFF\xFF..." is below "ab"
  EXPECT_GE(cursor.CompareKeys(key.data(), shorter.data(), width + 1), 0);
}

// --- NOT and OR ---------------------------------------------------------------------------------

TEST_F(FilterOptTest, NotIsTheComplementWithoutDeletedSlots) {
  FillSimple(20);
  {
    TDataCursor writer(Db());
    writer.SetTableName("parts");
    writer.Open();
    writer.SelectIndex(0);
    writer.SetToBegin();
    std::vector<uint8_t> buffer(size_t(writer.GetRecordSize()));
    ASSERT_EQ(writer.GetNextRecord(buffer.data()), 0);  // Id 1
    ASSERT_EQ(writer.GetNextRecord(buffer.data()), 0);  // Id 2
    writer.DeleteRecord(buffer.data(), false);
  }
  TDataCursor& cursor = Open();
  const filtertest::TFilterAnswer answer = AnswerBothWays(cursor, "NOT (Qty = 3)");
  EXPECT_EQ(answer.Level, 1);
  std::vector<int32_t> expected = Range(1, 20);
  expected.erase(std::remove_if(expected.begin(), expected.end(),
                                [](int32_t id) { return id == 2 || id == 3 || id == 13; }),
                 expected.end());
  EXPECT_EQ(answer.Indexed, expected);
  EXPECT_EQ(answer.Scanned, expected);
}

TEST_F(FilterOptTest, AnOrWithASideNoIndexServesIsScannedWhole) {
  FillSimple(30);
  TDataCursor& cursor = Open();
  const filtertest::TFilterAnswer answer = AnswerBothWays(cursor, "Qty = 3 OR Code = 2");
  EXPECT_EQ(answer.Level, 0);
  std::vector<int32_t> expected;
  for (int32_t id = 1; id <= 30; ++id)
    if ((id % 7 != 0 && id % 10 == 3) || id % 3 == 2) expected.push_back(id);
  EXPECT_EQ(answer.Indexed, expected);
  EXPECT_EQ(answer.Scanned, expected);
  const filtertest::TFilterAnswer both = AnswerBothWays(cursor, "Qty = 3 OR Price < -5");
  EXPECT_EQ(both.Level, 2);
  EXPECT_EQ(both.Indexed, both.Scanned);
  EXPECT_EQ(both.Indexed, (std::vector<int32_t>{1, 2, 3, 4, 13, 23}));
}

// --- Full text ----------------------------------------------------------------------------------

class FullTextFilterTest : public FilterOptTest {
protected:
  void SetUp() override {
    FilterOptTest::SetUp();
    const char* notes[] = {
        "the cat sat on the mat",   // 1
        "a green dog",              // 2
        "Greenery and red CAT",     // 3
        "red green blue",           // 4
        nullptr,                    // 5
        "the",                      // 6
        "catalog of thermal parts", // 7
    };
    std::vector<TPart> parts;
    for (int32_t i = 0; i < 7; ++i) {
      TPart p;
      p.Id = i + 1;
      if (notes[i] != nullptr) p.Notes = notes[i];
      parts.push_back(p);
    }
    Fill(parts);
  }
};

TEST_F(FullTextFilterTest, ASearchGivesTheRecordsHoldingEveryWord) {
  TDataCursor& cursor = Open();
  struct Case {
    const char* Text;
    uint8_t Level;
    std::vector<int32_t> Ids;
  } cases[] = {
      {"TEXTSEARCH('cat' IN Notes)", 2, {1, 3}},
      {"TEXTSEARCH('red cat' IN Notes)", 2, {3}},
      {"TEXTSEARCH('gre*' IN Notes)", 2, {2, 3, 4}},
      {"TEXTSEARCH('gre* blue' IN Notes)", 2, {4}},
      {"TEXTSEARCH('cat*' IN Notes)", 2, {1, 3, 7}},
      {"TEXTSEARCH('purple' IN Notes)", 2, {}},
      // No searchable word: every record, through the index as record by record.
      {"TEXTSEARCH('the an' IN Notes)", 2, {1, 2, 3, 4, 5, 6, 7}},
      // A prefix that also starts a stop word ("the", "this"): the record test finds the stop
      // word in the text, which the index does not hold.
      {"TEXTSEARCH('th*' IN Notes)", 0, {1, 6, 7}},
      // Other comparisons than "= TRUE" are answered record by record.
      {"TEXTSEARCH('cat' IN Notes) = FALSE", 0, {2, 4, 5, 6, 7}},
      {"TEXTSEARCH('cat' IN Notes) <> TRUE", 0, {2, 4, 5, 6, 7}},
      {"NOT TEXTSEARCH('cat' IN Notes)", 1, {2, 4, 5, 6, 7}},
      {"TEXTSEARCH('cat' IN Notes) AND TEXTSEARCH('red' IN Notes)", 2, {3}},
  };
  for (const Case& c : cases) {
    const filtertest::TFilterAnswer answer = AnswerBothWays(cursor, c.Text);
    EXPECT_EQ(answer.Level, c.Level) << c.Text;
    EXPECT_EQ(answer.Indexed, c.Ids) << c.Text;
    EXPECT_EQ(answer.Scanned, c.Ids) << c.Text;
  }
}

TEST_F(FullTextFilterTest, TheFullTextIndexKeepsNoCountsSoItsEstimateIsNone) {
  TDataCursor& cursor = Open();
  TFilter* filter = Add(cursor, "TEXTSEARCH('cat' IN Notes) AND Code = 1");
  // The search is cheapest and goes first.
  EXPECT_EQ(filter->ExpressionTree->Left->Left->Operator, FN_TEXTSEARCH);
  EXPECT_EQ(filter->ExpressionTree->Left->EstimatedRows, 0);
  EXPECT_EQ(filter->ExpressionTree->Left->EstimatedCost, 0);
  cursor.SelectIndex(TEXT_INDEX_SLOT);
  EXPECT_EQ(cursor.EstimateTextSearchCount(filtertest::F_NOTES, "Notes", "cat red"), 2);
  EXPECT_EQ(cursor.EstimateTextSearchCount(filtertest::F_NOTES, "Notes", "gre*"), 3);
  cursor.SelectIndex(0);
  cursor.DropFilter(filter);
}

}  // namespace
}  // namespace tb
