#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"

namespace tb {
namespace {

using cursortest::FIELD_NAME;
using cursortest::INDEX_BY_GRP;
using cursortest::INDEX_BY_NAME;
using cursortest::ItemRecord;
using cursortest::NameOf;
using cursortest::TCursorTest;
using cursortest::TItem;
using cursortest::TItemsOptions;

class CursorPosTest : public TCursorTest {
protected:
  // The active index's key of an item (record ID 0: below every record of equal fields).
  static std::vector<uint8_t> Key(TDataCursor& c, const TItem& item) {
    std::vector<uint8_t> record = ItemRecord(c, item);
    std::vector<uint8_t> key(size_t(c.KeyDesc().GetKeySize()));
    c.BuildKey(record.data(), key.data());
    return key;
  }
  // The Id of the record the position names (read into the current record buffer).
  static int32_t StandingId(TDataCursor& c) {
    c.ReadCurrentRecord(0);
    c.ReadUnlock();
    return CurrentId(c);
  }
  bool Nearest(TDataCursor& c, const TItem& item, bool nearest) {
    const bool found = c.FindNearestKey(Key(c, item).data(), nearest, false);
    c.ReadUnlock();
    return found;
  }
};

// Ids 10, 20, 30, 40 on the primary index.
TEST_F(CursorPosTest, NearestSearchLandsOnTheNextKeyAndExactSearchLeavesAMissAlone) {
  for (int32_t id : {10, 20, 30, 40}) Add(id, id / 10);
  TDataCursor& c = Open(0);
  struct Case {
    int32_t target;
    bool nearest;
    bool found;
    int32_t standing;  // Id after the search (0: as before, which is 40 here)
    int32_t recNo;
    bool eof;
  } cases[] = {
      {20, false, true, 20, 2, false},  {20, true, true, 20, 2, false},
      {25, true, false, 30, 3, false},  {5, true, false, 10, 1, false},
      {99, true, false, 40, 4, true},   {25, false, false, 40, 4, false},
  };
  for (const Case& k : cases) {
    ASSERT_TRUE(c.SetToRecNo(4));
    EXPECT_EQ(Nearest(c, {k.target, 0, {}}, k.nearest), k.found) << k.target;
    EXPECT_EQ(StandingId(c), k.standing) << k.target;
    EXPECT_EQ(c.GetRecNo(), k.recNo) << k.target;
    EXPECT_EQ(c.EOF_, k.eof) << k.target;
    EXPECT_FALSE(c.BOF) << k.target;
  }
  // PositionOnKey: only an equal key moves the cursor.
  bool restart = false;
  EXPECT_FALSE(c.PositionOnKey(Key(c, {15, 0, {}}).data(), restart));
  EXPECT_FALSE(restart);
  EXPECT_EQ(StandingId(c), 40);
  EXPECT_TRUE(c.PositionOnKey(Key(c, {30, 0, {}}).data(), restart));
  EXPECT_EQ(c.GetRecNo(), 3);
  EXPECT_EQ(StandingId(c), 30);
}

TEST_F(CursorPosTest, ExactSearchOnANonUniqueIndexIgnoresTheRecordId) {
  Add(1, 7);
  Add(2, 5);
  Add(3, 7);
  TDataCursor& c = Open(INDEX_BY_GRP);
  EXPECT_TRUE(c.FindExactKey(Key(c, {0, 7, {}}).data()));
  c.ReadUnlock();
  const int32_t id = StandingId(c);
  EXPECT_TRUE(id == 1 || id == 3) << id;
  EXPECT_FALSE(c.FindExactKey(Key(c, {0, 6, {}}).data()));
  c.ReadUnlock();
  EXPECT_EQ(StandingId(c), id);
  // The nearest search compares the suffix: ID 0 sorts before every record of group 7.
  EXPECT_FALSE(Nearest(c, {0, 7, {}}, true));
  EXPECT_EQ(StandingId(c), 1);
  EXPECT_EQ(c.GetRecNo(), 2);
}

TEST_F(CursorPosTest, OrdinalsNameTheSameRecordsAsAWalk) {
  for (int32_t id = 1; id <= 9; ++id) Add(id * 10, id % 3);  // groups 1,2,0,1,2,0,...
  for (int32_t index : {0, int32_t(INDEX_BY_GRP)}) {
    TDataCursor& c = Open(index);
    c.SetToBegin();
    const std::vector<int32_t> walk = NextIds(c);
    ASSERT_EQ(walk.size(), 9u);
    for (int32_t n = 1; n <= 9; ++n) {
      EXPECT_TRUE(c.SetToRecNo(n)) << index << " " << n;
      EXPECT_EQ(CurrentId(c), walk[size_t(n - 1)]) << index << " " << n;
      EXPECT_EQ(c.GetRecNo(), n);
      EXPECT_FALSE(c.BOF || c.EOF_);
    }
    // Outside 1..count: the first with BOF, the last with EOF; next and prior go on from there.
    EXPECT_FALSE(c.SetToRecNo(0));
    EXPECT_TRUE(c.BOF);
    EXPECT_EQ(NextIds(c).front(), walk.front());
    EXPECT_FALSE(c.SetToRecNo(10));
    EXPECT_TRUE(c.EOF_);
    EXPECT_EQ(PriorIds(c).front(), walk.back());
  }
}

TEST_F(CursorPosTest, RangeWhoseStartIsAboveItsEndShowsNothing) {
  for (int32_t id : {10, 20, 30}) Add(id, 1);
  TDataCursor& c = Open(0);
  std::vector<uint8_t> low = ItemRecord(c, {25, 0, {}}), high = ItemRecord(c, {15, 0, {}});
  c.SetRange(false, low.data(), 0, high.data(), 0);
  EXPECT_EQ(c.RangeFirst, 0);
  EXPECT_EQ(c.RangeLast, 0);
  EXPECT_EQ(c.GetRecordCount(), 0);
  c.SetToBegin();
  EXPECT_TRUE(c.BOF && c.EOF_);
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()), 0xAB);
  EXPECT_EQ(c.GetNextRecord(buffer.data()), 8706);
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; }));
  // A range between two keys holds nothing either: last one below first.
  low = ItemRecord(c, {21, 0, {}});
  high = ItemRecord(c, {29, 0, {}});
  c.SetRange(false, low.data(), 0, high.data(), 0);
  EXPECT_EQ(c.GetRecordCount(), 0);
  c.ResetRange();
  EXPECT_EQ(c.GetRecordCount(), 3);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30}));
}

TEST_F(CursorPosTest, RangesCoverTheirBoundsWithOpenEndsAndSearchesStayInside) {
  for (int32_t id = 10; id <= 60; id += 10) Add(id, 1);
  TDataCursor& c = Open(0);
  std::vector<uint8_t> low = ItemRecord(c, {20, 0, {}}), high = ItemRecord(c, {45, 0, {}});
  c.SetRange(false, low.data(), 0, high.data(), 0);
  EXPECT_EQ(c.GetRecordCount(), 3);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{20, 30, 40}));
  EXPECT_EQ(PriorIds(c), (std::vector<int32_t>{40, 30, 20}));
  ASSERT_TRUE(c.SetToRecNo(1));
  EXPECT_EQ(CurrentId(c), 20);
  // A nearest search below the range ends on its first record; above it, on its last.
  EXPECT_FALSE(Nearest(c, {5, 0, {}}, true));
  EXPECT_EQ(StandingId(c), 20);
  EXPECT_FALSE(Nearest(c, {55, 0, {}}, true));
  EXPECT_EQ(StandingId(c), 40);
  EXPECT_FALSE(Nearest(c, {35, 0, {}}, true));
  EXPECT_EQ(StandingId(c), 40);
  // Open ends reach the ends of the index.
  c.SetRange(false, low.data(), 0, nullptr, 0);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{20, 30, 40, 50, 60}));
  c.SetRange(false, nullptr, 0, high.data(), 0);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30, 40}));
}

TEST_F(CursorPosTest, RangeOnANonUniqueIndexCoversEveryRecordIdOfItsBounds) {
  int32_t id = 0;
  for (int32_t grp : {3, 1, 2, 3, 2, 1, 2, 4, 2}) Add(++id, grp);
  TDataCursor& c = Open(INDEX_BY_GRP);
  // The records given as bounds carry record IDs unlike any stored one.
  std::vector<uint8_t> two = ItemRecord(c, {0, 2, {}});
  TDataCursor::SetBufferRecordID(two.data(), 5);
  c.SetRange(false, two.data(), 0, two.data(), 0);
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{3, 5, 7, 9}));
  std::vector<uint8_t> three = ItemRecord(c, {0, 3, {}});
  c.SetRange(false, two.data(), 0, three.data(), 0);
  EXPECT_EQ(c.GetRecordCount(), 6);
  EXPECT_EQ(c.RangeFirst, 3);
  EXPECT_EQ(c.RangeLast, 8);
}

class CursorPartialRangeTest : public CursorPosTest {
protected:
  TItemsOptions Options() const override {
    TItemsOptions options;
    options.GrpNameIndex = true;
    return options;
  }
};

TEST_F(CursorPartialRangeTest, PartialKeyCountsTakeInEveryValueOfTheFieldsLeftOut) {
  int32_t id = 0;
  for (const char* name : {"b", "a", "c"})
    for (int32_t grp : {1, 2, 3}) Add(++id, grp, name);
  TDataCursor& c = Open(cursortest::GrpNameIndexSlot(Options()));
  std::vector<uint8_t> start = ItemRecord(c, {0, 2, "zzz"}), end = ItemRecord(c, {0, 2, "a"});
  // Counting only the first field: the names do not matter.
  c.SetRange(false, start.data(), 1, end.data(), 1);
  EXPECT_EQ(c.GetRecordCount(), 3);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{5, 2, 8}));  // group 2: a, b, c
  // Both fields: from (2, "b") to (3, "a").
  start = ItemRecord(c, {0, 2, "b"});
  end = ItemRecord(c, {0, 3, "a"});
  c.SetRange(false, start.data(), 2, end.data(), 2);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{2, 8, 6}));
}

class CursorDeepTreeTest : public CursorPosTest {
protected:
  // Four keys fit a leaf, four entries a branch: a few dozen records give several levels.
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
};

TEST_F(CursorDeepTreeTest, RangeStartBetweenTwoLeavesStandsOnTheSecondLeafsFirstEntry) {
  for (int32_t i = 0; i < 40; ++i) Add(i + 1, 0, NameOf(i * 2));  // even numbers only
  TDataCursor& c = Open(INDEX_BY_NAME);
  // Find a leaf boundary by walking: the first entry of a later leaf.
  c.SetToBegin();
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  int32_t firstPage = 0, boundaryId = 0;
  while (c.GetNextRecord(buffer.data()) == 0) {
    const int32_t page = c.CurrentPage()->Number();
    if (firstPage == 0) firstPage = page;
    if (page != firstPage && c.Entry == 1 && c.GetRecNo() > 4) {
      boundaryId = cursortest::ItemId(c, buffer.data());
      break;
    }
  }
  ASSERT_GT(boundaryId, 0);
  const int32_t boundaryOrdinal = c.Ordinal;
  // Between the last key of the leaf before and the boundary key.
  const std::string between = NameOf((boundaryId - 1) * 2 - 1);
  std::vector<uint8_t> start = ItemRecord(c, {0, 0, between});
  c.SetRange(false, start.data(), 1, nullptr, 0);
  EXPECT_EQ(c.RangeFirst, boundaryOrdinal);
  EXPECT_EQ(c.GetRecordCount(), 40 - boundaryOrdinal + 1);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(cursortest::ItemId(c, buffer.data()), boundaryId);
  EXPECT_EQ(c.Entry, 1);
  EXPECT_EQ(c.GetRecNo(), 1);
  // The same boundary as the end of a range: the last entry of the leaf before.
  c.SetRange(false, nullptr, 0, start.data(), 1);
  EXPECT_EQ(c.RangeLast, boundaryOrdinal - 1);
  c.SetToEnd();
  ASSERT_EQ(c.GetPriorRecord(buffer.data()), 0);
  EXPECT_EQ(cursortest::ItemId(c, buffer.data()), boundaryId - 1);
}

TEST_F(CursorDeepTreeTest, OrdinalsAndNearestSearchesHoldOnATreeOfSeveralLevels) {
  std::vector<int32_t> order;
  for (int32_t i = 0; i < 60; ++i) order.push_back((i * 37) % 60);  // a shuffled insertion
  for (int32_t i : order) Add(i + 1, 0, NameOf(i * 2));
  TDataCursor& c = Open(INDEX_BY_NAME);
  for (int32_t n = 1; n <= 60; ++n) {
    ASSERT_TRUE(c.SetToRecNo(n)) << n;
    EXPECT_EQ(CurrentId(c), n) << n;  // Id i + 1 has the i-th name
  }
  EXPECT_GE(c.PathDepth, 3);  // root, branches, leaf
  for (int32_t i = 0; i < 60; ++i) {
    EXPECT_FALSE(Nearest(c, {0, 0, NameOf(i * 2 - 1)}, true)) << i;
    EXPECT_EQ(c.GetRecNo(), i + 1) << i;
  }
  EXPECT_FALSE(Nearest(c, {0, 0, NameOf(200)}, true));
  EXPECT_TRUE(c.EOF_);
  EXPECT_EQ(StandingId(c), 60);
}

TEST_F(CursorPosTest, FilteredCursorCountsSequenceNumbersInTheWholeIndex) {
  for (int32_t id = 10; id <= 50; id += 10) Add(id, id == 30 || id == 50 ? 1 : 0);
  TDataCursor& c = Open(0);
  TFilter* filter = c.AddFilter("Grp = 1", {.EstimateCosts = true}, nullptr, nullptr);
  c.ActivateFilter(filter);
  EXPECT_EQ(c.GetRecordCount(), 2);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{30, 50}));
  EXPECT_TRUE(Nearest(c, {50, 0, {}}, false));
  EXPECT_EQ(c.GetRecNo(), 5);
  EXPECT_FALSE(Nearest(c, {40, 0, {}}, false));  // there, but filtered out
  EXPECT_FALSE(Nearest(c, {35, 0, {}}, true));
  EXPECT_EQ(StandingId(c), 50);
}

}  // namespace
}  // namespace tb
