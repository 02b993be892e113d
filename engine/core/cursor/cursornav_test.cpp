#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using cursortest::INDEX_BY_GRP;
using cursortest::INDEX_BY_NAME;
using cursortest::ItemId;
using cursortest::NameOf;
using cursortest::TCursorTest;
using cursortest::TItemsOptions;
using TIds = std::vector<int32_t>;

bool AllZero(const std::vector<uint8_t>& buffer) {
  return std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0; });
}

// The three ways a cursor walks: the primary index, a non-unique secondary index, physical
// order (which walks the filter bitmap).
class CursorNavTest : public TCursorTest, public ::testing::WithParamInterface<int32_t> {
protected:
  int32_t Index() const { return GetParam(); }
  bool Physical() const { return GetParam() == PHYSICAL_ORDER_SLOT; }
  // Four records whose order is 10, 20, 30, 40 in each of the three walks.
  void AddFour() {
    for (int32_t id : {10, 20, 30, 40}) Add(id, id);
  }
};

INSTANTIATE_TEST_SUITE_P(Orders, CursorNavTest,
                         ::testing::Values(0, int32_t(INDEX_BY_GRP), PHYSICAL_ORDER_SLOT),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Primary")
                                  : info.param == INDEX_BY_GRP ? std::string("Secondary")
                                                               : std::string("Physical");
                         });

TEST_P(CursorNavTest, EmptyTableAnswersBothEndsAsCodesWithAZeroedBuffer) {
  TDataCursor& c = Open(Index());
  c.SetToBegin();
  EXPECT_TRUE(c.BOF && c.EOF_);
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()), 0xAB);
  EXPECT_EQ(c.GetNextRecord(buffer.data()), 8706);
  EXPECT_TRUE(AllZero(buffer));
  std::fill(buffer.begin(), buffer.end(), 0xAB);
  EXPECT_EQ(c.GetPriorRecord(buffer.data()), 8705);
  EXPECT_TRUE(AllZero(buffer));
  c.SetToEnd();
  EXPECT_TRUE(c.BOF && c.EOF_);
  EXPECT_EQ(c.GetNextRecord(nullptr), 8706);
  EXPECT_EQ(c.GetRecNo(), 0);
  EXPECT_EQ(c.GetRecordCount(), 0);
  // CheckError raises what the codes name.
  EXPECT_EQ(RaisedCode([&] { c.CheckError(8706); }), 8706);
  EXPECT_EQ(RaisedCode([&] { c.CheckError(0); }), 0);
}

TEST_P(CursorNavTest, NextAfterSetToBeginIsTheFirstRecordAndPriorAfterSetToEndTheLast) {
  AddFour();
  TDataCursor& c = Open(Index());
  c.SetToBegin();
  EXPECT_TRUE(c.BOF);
  EXPECT_FALSE(c.EOF_);
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30, 40}));
  EXPECT_TRUE(c.EOF_);
  EXPECT_EQ(c.GetNextRecord(nullptr), 8706);
  c.SetToEnd();
  EXPECT_TRUE(c.EOF_);
  EXPECT_EQ(PriorIds(c), (std::vector<int32_t>{40, 30, 20, 10}));
  EXPECT_TRUE(c.BOF);
  // Turning round at an end returns the record the cursor stands on.
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(ItemId(c, buffer.data()), 10);
}

TEST_P(CursorNavTest, MoveByAcrossTheEndsStopsOnTheLastVisibleRecordWithTheFlag) {
  AddFour();
  TDataCursor& c = Open(Index());
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  c.SetToBegin();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(ItemId(c, buffer.data()), 30);
  c.MoveBy(5);
  c.ReadCurrentRecord(0);
  c.ReadUnlock();
  EXPECT_TRUE(c.EOF_);
  EXPECT_FALSE(c.BOF);
  // An index walk steps as far as it can; physical order does not move at all when it cannot
  // move the whole way.
  EXPECT_EQ(CurrentId(c), Physical() ? 30 : 40);
  c.MoveBy(-2);  // a successful move
  c.ReadCurrentRecord(0);
  c.ReadUnlock();
  EXPECT_EQ(CurrentId(c), Physical() ? 10 : 20);
  EXPECT_EQ(c.EOF_, Physical());  // physical order keeps the flags of a successful move
  c.MoveBy(-7);
  c.ReadCurrentRecord(0);
  c.ReadUnlock();
  EXPECT_TRUE(c.BOF);
  EXPECT_EQ(CurrentId(c), 10);
}

TEST_P(CursorNavTest, BookmarksComeBackAndCompareInWalkOrder) {
  AddFour();
  TDataCursor& c = Open(Index());
  const int32_t size = c.GetBookmarkSize();
  EXPECT_EQ(size, Physical() ? 4 : c.KeyDesc().GetKeySize());
  std::vector<std::vector<uint8_t>> marks;
  c.SetToBegin();
  while (c.GetNextRecord(nullptr) == 0) {
    marks.emplace_back(size_t(size));
    c.GetBookmark(marks.back().data());
  }
  ASSERT_EQ(marks.size(), 4u);
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j)
      EXPECT_EQ(c.CompareBookmarks(marks[i].data(), marks[j].data()),
                i < j ? -1 : (i > j ? 1 : 0));
  const int32_t ids[] = {10, 20, 30, 40};
  for (size_t i : {2u, 0u, 3u, 1u}) {
    EXPECT_TRUE(c.SetToBookmark(marks[i].data(), false, false));
    EXPECT_EQ(CurrentId(c), ids[i]);
    EXPECT_FALSE(c.BOF || c.EOF_);
  }
  // From a bookmark the walk goes on in both directions.
  c.SetToBookmark(marks[1].data(), false, false);
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{30, 40}));
  c.SetToBookmark(marks[1].data(), false, false);
  EXPECT_EQ(PriorIds(c), (std::vector<int32_t>{10}));
  std::vector<uint8_t> cleared(size_t(size), 0xCC);
  c.ClearBookmark(cleared.data());
  EXPECT_TRUE(AllZero(cleared));
}

TEST_P(CursorNavTest, BookmarkOfADeletedRecordFindsTheNextOneAndAnswersFalse) {
  AddFour();
  TDataCursor& c = Open(Index());
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  ASSERT_EQ(CurrentId(c), 20);
  std::vector<uint8_t> mark(size_t(c.GetBookmarkSize()));
  c.GetBookmark(mark.data());
  ASSERT_TRUE(Remove(20));
  EXPECT_FALSE(c.SetToBookmark(mark.data(), false, false));
  EXPECT_EQ(CurrentId(c), 30);
  EXPECT_FALSE(c.BOF || c.EOF_);
  EXPECT_EQ(c.GetRecordCount(), 3);
  // With keep flags the answer is always true.
  EXPECT_TRUE(c.SetToBookmark(mark.data(), true, false));
  EXPECT_EQ(CurrentId(c), 30);
}

TEST_P(CursorNavTest, CursorWalkingOnFindsItsPlaceAfterAnotherCursorsChanges) {
  for (int32_t id : {10, 20, 30, 40, 50}) Add(id, id);
  TDataCursor& c = Open(Index());
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  ASSERT_EQ(ItemId(c, buffer.data()), 20);
  // The writer removes the record after this one and the one this cursor stands on.
  ASSERT_TRUE(Remove(30));
  ASSERT_TRUE(Remove(20));
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(ItemId(c, buffer.data()), 40);
  EXPECT_EQ(c.GetRecordCount(), 3);
  // A record added behind and one ahead: only the one ahead comes next. (Physical order: both
  // take the freed slots 2 and 3, behind the cursor.)
  Add(45, 45);
  Add(5, 5);
  EXPECT_EQ(NextIds(c), (Physical() ? TIds{50} : TIds{45, 50}));
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (Physical() ? TIds{10, 45, 5, 40, 50} : TIds{5, 10, 40, 45, 50}));
}

// A walk tests each record it reads against the view itself (the filter's set may lag behind
// the records): those that fail are stepped over and dropped from the set by their own record
// number, and no other record goes with them, also when several in a row fail.
TEST_P(CursorNavTest, RecordsTheLaggingFilterSetHoldsAreTestedAndDroppedByTheirNumber) {
  if (Physical()) GTEST_SKIP() << "physical order walks the set itself, untested";
  // Slots 1..8; 30, 40 and 60 (slots 3, 4, 6) fail the filter.
  for (int32_t id = 10; id <= 80; id += 10) Add(id, id == 30 || id == 40 || id == 60 ? 500 : id);
  TDataCursor& c = Open(Index());
  TFilter* filter = c.AddFilter("Grp < 100", {.EstimateCosts = true}, nullptr, nullptr);
  c.ActivateFilter(filter);
  ASSERT_EQ(c.GetRecordCount(), 5);
  // The set as it stood before records left it.
  auto lag = [&](std::initializer_list<uint32_t> slots) {
    for (uint32_t slot : slots) filter->RecordBitmap.SetBit(slot);
    c.CombineFilterSets();
    c.BuildSortedKeys();
  };
  lag({3, 4, 6});
  ASSERT_EQ(c.GetRecordCount(), 8);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (TIds{10, 20, 50, 70, 80}));
  EXPECT_EQ(c.GetRecordCount(), 5);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (TIds{10, 20, 50, 70, 80}));
  // Backwards, with the failing records also before the first record that passes.
  Add(5, 700);  // slot 9
  Add(1, 800);  // slot 10
  c.SetToBegin();  // the cursor sees the writer's records first
  lag({3, 4, 6, 9, 10});
  ASSERT_EQ(c.GetRecordCount(), 10);
  c.SetToEnd();
  EXPECT_EQ(PriorIds(c), (TIds{80, 70, 50, 20, 10}));
  EXPECT_EQ(c.GetRecordCount(), 5);
  c.SetToEnd();
  EXPECT_EQ(PriorIds(c), (TIds{80, 70, 50, 20, 10}));
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (TIds{10, 20, 50, 70, 80}));
}

TEST_P(CursorNavTest, CursorBeforeTheFirstRecordStaysThereWhenRecordsComeBeforeIt) {
  for (int32_t id : {20, 30}) Add(id, id);
  TDataCursor& c = Open(Index());
  c.SetToBegin();
  Add(10, 10);
  EXPECT_EQ(NextIds(c), (Physical() ? TIds{20, 30, 10} : TIds{10, 20, 30}));
  // The same for an empty table that gets its first records.
  TDataCursor& empty = Open(Index());
  ASSERT_TRUE(Remove(10) && Remove(20) && Remove(30));
  empty.SetToBegin();
  EXPECT_TRUE(empty.BOF && empty.EOF_);
  Add(7, 7);
  Add(8, 8);  // physical order: the freed slots 2 and 1
  EXPECT_EQ(NextIds(empty), (Physical() ? TIds{8, 7} : TIds{7, 8}));
}

TEST_P(CursorNavTest, SetToCursorFindsTheOtherCursorsRecordOr8710) {
  AddFour();
  TDataCursor& a = Open(0);
  TDataCursor& b = Open(Index());
  ASSERT_TRUE(a.SetToRecNo(3));
  b.SetToCursor(a);
  EXPECT_EQ(CurrentId(b), 30);
  EXPECT_FALSE(b.BOF || b.EOF_);
  EXPECT_EQ(NextIds(b), (std::vector<int32_t>{40}));
  // A record this cursor does not see.
  TFilter* filter = b.AddFilter("Id <> 30", {.EstimateCosts = true}, nullptr, nullptr);
  b.ActivateFilter(filter);
  EXPECT_EQ(RaisedCode([&] { b.SetToCursor(a); }), 8710);
}

TEST_F(TCursorTest, SourceCursorOpensInPhysicalOrderOthersOnThePrimaryIndexBeforeTheFirst) {
  Add(2, 1);
  Add(1, 1);
  TDataCursor& c = Open(0);
  EXPECT_EQ(c.ActiveIndex(), 0);
  EXPECT_TRUE(c.BOF);
  EXPECT_FALSE(c.Filtered);
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{1, 2}));
  TDataCursor source(Db());
  source.SetTableName("items");
  source.SourceCursor = true;
  source.Open();
  EXPECT_TRUE(source.IsPhysicalOrder());
  EXPECT_TRUE(source.Filtered);
  EXPECT_TRUE(source.BOF);
  EXPECT_EQ(NextIds(source), (std::vector<int32_t>{2, 1}));
  source.Close();
  // A statement's write cursor goes to records by number: it reads none at the open, not even
  // past the deleted slots before the first live one.
  ASSERT_TRUE(Remove(2));
  TDataCursor writer(Db());
  writer.SetTableName("items");
  writer.PhysicalUnread = true;
  writer.Open();
  EXPECT_TRUE(writer.IsPhysicalOrder());
  EXPECT_TRUE(writer.PositionPending());
  EXPECT_TRUE(writer.BOF && !writer.EOF_);
  EXPECT_EQ(writer.GetRecordNumber(), 0);
  EXPECT_EQ(NextIds(writer), (std::vector<int32_t>{1}));
  writer.Close();
  TDataCursor repair(Db());
  repair.SetTableName("items");
  repair.RepairOpen = true;
  repair.Open();
  EXPECT_TRUE(repair.IsPhysicalOrder());  // no index chosen, no position
  EXPECT_FALSE(repair.BOF || repair.EOF_);
}

class CursorDeepNavTest : public TCursorTest {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
};

TEST_F(CursorDeepNavTest, WalksCrossEveryLeafOfATreeOfSeveralLevelsInKeyOrder) {
  std::vector<int32_t> expected;
  for (int32_t i = 0; i < 70; ++i) {
    const int32_t rank = (i * 23) % 70;
    Add(rank + 1, 0, NameOf(rank));
  }
  for (int32_t i = 1; i <= 70; ++i) expected.push_back(i);
  TDataCursor& c = Open(INDEX_BY_NAME);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), expected);
  EXPECT_GE(c.PathDepth, 3);
  std::reverse(expected.begin(), expected.end());
  c.SetToEnd();
  EXPECT_EQ(PriorIds(c), expected);
  // Moves of many records at once land where single steps would.
  c.SetToBegin();
  c.MoveBy(1);
  for (int32_t n : {17, 30, -45, 20, -30}) {
    const int32_t before = c.GetRecNo();
    c.MoveBy(n);
    EXPECT_EQ(c.GetRecNo(), std::clamp(before + n, 1, 70)) << n;
  }
  c.ReadCurrentRecord(0);
  c.ReadUnlock();
  EXPECT_EQ(CurrentId(c), c.GetRecNo());
}

TEST_F(CursorDeepNavTest, FewVisibleRecordsAreWalkedThroughTheSortedKeyList) {
  struct TThreshold {
    uint8_t saved = GetDataEngine().TableFilterIndexThreshhold;
    TThreshold() { GetDataEngine().TableFilterIndexThreshhold = 20; }  // percent of the slots
    ~TThreshold() { GetDataEngine().TableFilterIndexThreshhold = saved; }
  } threshold;
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t rank = (i * 17) % 40;
    Add(rank + 1, rank % 8 == 3 ? 1 : 0, NameOf(rank));  // Ids 4, 12, 20, 28, 36 in group 1
  }
  TDataCursor& c = Open(INDEX_BY_NAME);
  c.ActivateFilter(c.AddFilter("Grp = 1", {.EstimateCosts = true}, nullptr, nullptr));
  ASSERT_TRUE(c.SortedKeysInUse());
  ASSERT_EQ(c.SortedKeys.size(), 5u);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (TIds{4, 12, 20, 28, 36}));
  EXPECT_EQ(PriorIds(c), (TIds{36, 28, 20, 12, 4}));
  // Sequence numbers are the records' places in the whole index.
  EXPECT_TRUE(c.SetToRecNo(20));
  EXPECT_EQ(CurrentId(c), 20);
  EXPECT_EQ(c.SortedPosition, 2);
  EXPECT_FALSE(c.SetToRecNo(21));  // not visible: the next visible one
  EXPECT_EQ(CurrentId(c), 28);
  c.MoveBy(-2);
  EXPECT_EQ(c.GetRecNo(), 12);
  c.MoveBy(9);
  EXPECT_TRUE(c.EOF_);
  EXPECT_EQ(c.GetRecNo(), 36);
  // A visible record removed by another cursor: the list is rebuilt and the walk goes on.
  ASSERT_TRUE(c.SetToRecNo(12));
  ASSERT_TRUE(Remove(20));
  EXPECT_EQ(NextIds(c), (TIds{28, 36}));
  EXPECT_EQ(c.SortedKeys.size(), 4u);
}

TEST_F(TCursorTest, ReadAheadCountsConsecutiveRecordsAndReadsThroughShortGaps) {
  for (int32_t id = 1; id <= 20; ++id) Add(id, 0);
  TDataCursor& c = Open(PHYSICAL_ORDER_SLOT);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  ASSERT_EQ(c.RecordNumber, 1);
  const uint32_t calls = c.ReadAheadCalls;
  EXPECT_EQ(c.GetReadAheadCount(16, 1), 16);
  EXPECT_EQ(c.GetReadAheadCount(64, 1), 20);
  EXPECT_EQ(c.GetReadAheadCount(16, 2), 1);  // nothing before record 1
  EXPECT_EQ(c.ReadAheadCalls, calls + 3);
  // Records the view does not show leave gaps. A gap of two is read through with limit 16 (a
  // quarter: 4) and with limit 8 (2 at most); a gap of four stops limit 8 but not 16.
  auto showOnly = [&](const std::string& text) {
    c.DropFilter(nullptr);
    c.ActivateFilter(c.AddFilter(text, {.EstimateCosts = true}, nullptr, nullptr));
    c.SetToBegin();
    EXPECT_EQ(c.GetNextRecord(nullptr), 0);
  };
  showOnly("(Id < 5) OR (Id > 6)");
  EXPECT_EQ(c.GetReadAheadCount(16, 1), 16);
  EXPECT_EQ(c.GetReadAheadCount(8, 1), 8);
  showOnly("(Id < 5) OR (Id > 8)");
  EXPECT_EQ(c.GetReadAheadCount(8, 1), 4);
  EXPECT_EQ(c.GetReadAheadCount(64, 1), 16);  // 1..4 and 9..20, the gap not counted
  // Backward from record 12: 12, 11, 10, 9, then the gap.
  c.SetPhysicalRecord(12);
  EXPECT_EQ(c.GetReadAheadCount(8, 2), 4);
  EXPECT_EQ(c.GetReadAheadCount(16, 2), 8);

  // In index order: consecutive record numbers on the current leaf.
  for (int32_t id = 5; id <= 8; ++id) ASSERT_TRUE(Remove(id));
  TDataCursor& byId = Open(0);
  byId.SetToBegin();
  ASSERT_EQ(byId.GetNextRecord(nullptr), 0);
  EXPECT_EQ(byId.GetReadAheadCount(16, 1), 4);  // records 1..4, then 9
  EXPECT_EQ(byId.GetReadAheadCount(3, 1), 3);
  EXPECT_EQ(byId.GetReadAheadCount(16, 2), 1);
}

// The physical read-ahead rule slot by slot: visible records count up to the limit, and a run
// of invisible records is read through while it is at most a quarter of the limit plus one long.
int32_t ReadAheadBySlots(const std::vector<bool>& visible, int32_t from, int32_t limit,
                         int direction) {
  const int32_t step = direction == 2 ? -1 : 1;
  const auto slots = int32_t(visible.size()) - 1;
  int32_t count = 1, gap = 0;
  for (int32_t r = from + step; r >= 1 && r <= slots && count < limit; r += step) {
    if (visible[size_t(r)]) {
      ++count;
      gap = 0;
    } else if (++gap > limit / 4 + 1) {
      break;
    }
  }
  return count;
}

// A view holding a few records of a large table keeps them as a list, a view of many as bits:
// both must answer the read-ahead as the slot-by-slot rule does, at gaps just within and just
// past the limit, at both ends of the table and in both directions.
TEST_F(TCursorTest, PhysicalReadAheadOfAListedOrABitmapViewFollowsTheSlotRule) {
  constexpr int32_t kSlots = 2000;
  // Few: runs and gaps of 1..7 around the limits' quarters, the first and the last slot.
  const std::vector<int32_t> few = {1, 2, 4, 9, 10, 14, 20, 27, 28, 29, 35, 1990, 1996, 2000};
  std::vector<bool> sparse(kSlots + 1, false), dense(kSlots + 1, false);
  for (int32_t r : few) sparse[size_t(r)] = true;
  // Many: a pattern with gaps of 1..9.
  for (int32_t r = 1, gap = 1; r <= kSlots; r += gap + 1, gap = gap % 9 + 1)
    dense[size_t(r)] = true;
  for (int32_t r = 1; r <= kSlots; ++r)
    Add(r, (sparse[size_t(r)] ? 1 : 0) + (dense[size_t(r)] ? 2 : 0));
  for (const bool listed : {true, false}) {
    SCOPED_TRACE(listed ? "listed" : "bitmap");
    const std::vector<bool>& visible = listed ? sparse : dense;
    TDataCursor& c = Open(PHYSICAL_ORDER_SLOT);
    c.ActivateFilter(c.AddFilter(listed ? "(Grp = 1) OR (Grp = 3)" : "Grp >= 2",
                                 {.EstimateCosts = true}, nullptr, nullptr));
    ASSERT_EQ(c.FilterBitmap.IsDense(), !listed);
    for (int32_t r = 1; r <= kSlots; ++r) {
      if (!visible[size_t(r)]) continue;
      c.SetPhysicalRecord(r);
      for (const int32_t limit : {2, 4, 8, 16, 24, 64})
        for (const int direction : {1, 2})
          ASSERT_EQ(c.GetReadAheadCount(limit, direction),
                    ReadAheadBySlots(visible, r, limit, direction))
              << "record " << r << " limit " << limit << " direction " << direction;
    }
  }
}

TEST_F(TCursorTest, ScatteredReadAheadNamesTheRecordsOfTheNextVisibleEntriesOnTheLeaf) {
  // Slots 1..5 hold Ids 5, 3, 9, 1, 7: in Id order the slots are 4, 2, 1, 5, 3.
  for (int32_t id : {5, 3, 9, 1, 7}) Add(id, 0);
  TDataCursor& c = Open(0);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  ASSERT_EQ(c.GetRecordNumber(), 4);
  auto named = [&](int32_t n, int32_t limit, int direction) {
    TIds blocks;
    c.GetScatteredReadAhead(n, limit, direction, blocks);
    return blocks;
  };
  EXPECT_EQ(named(4, 16, 1), (TIds{2, 1, 5, 3}));
  EXPECT_EQ(named(4, 2, 1), (TIds{2, 1}));
  EXPECT_EQ(named(4, 16, 2), TIds{});  // nothing before the first entry
  EXPECT_EQ(named(2, 16, 1), TIds{});  // not the current entry's record
  // Backward from Id 9.
  c.SetToEnd();
  ASSERT_EQ(c.GetPriorRecord(nullptr), 0);
  EXPECT_EQ(named(3, 16, 2), (TIds{5, 1, 2, 4}));
  // Entries the filter rejects are passed over; the range ends the list.
  c.ActivateFilter(c.AddFilter("Id <> 5", {.EstimateCosts = true}, nullptr, nullptr));
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  EXPECT_EQ(named(4, 16, 1), (TIds{2, 5, 3}));
  c.DropFilter(nullptr);
  const std::vector<uint8_t> low = cursortest::ItemRecord(c, {1, 0, {}});
  const std::vector<uint8_t> high = cursortest::ItemRecord(c, {6, 0, {}});
  c.SetRange(false, low.data(), 0, high.data(), 0);
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  EXPECT_EQ(named(4, 16, 1), (TIds{2, 1}));
  // In physical order the consecutive read-ahead serves: nothing is named.
  TDataCursor& physical = Open(PHYSICAL_ORDER_SLOT);
  physical.SetToBegin();
  ASSERT_EQ(physical.GetNextRecord(nullptr), 0);
  TIds none;
  physical.GetScatteredReadAhead(1, 16, 1, none);
  EXPECT_TRUE(none.empty());
}

TEST_F(TCursorTest, IndexReadAheadUnderAFilterEndsWithTheLastVisibleRecordOfTheRun) {
  for (int32_t id = 1; id <= 40; ++id) Add(id, 0);
  TDataCursor& c = Open(0);
  c.ActivateFilter(c.AddFilter("(Id < 3) OR (Id = 6) OR (Id = 30)", {.EstimateCosts = true},
                               nullptr, nullptr));
  c.SetToBegin();
  ASSERT_EQ(c.GetNextRecord(nullptr), 0);
  ASSERT_EQ(c.GetRecordNumber(), 1);
  // Records 1..6 (the gap 3..5 within a quarter of 16), not on to 30 (gap of 23).
  EXPECT_EQ(c.GetReadAheadCount(16, 1), 6);
  // With limit 8 a gap of three is too long: records 1 and 2 only.
  EXPECT_EQ(c.GetReadAheadCount(8, 1), 2);
}

TEST_F(TCursorTest, RestoreBookmarkActsOncePerRequest) {
  for (int32_t id : {10, 20, 30}) Add(id, 0);
  TDataCursor& c = Open(0);
  TDataCursor& client = Open(0);
  ASSERT_TRUE(client.SetToRecNo(2));
  std::vector<uint8_t> mark(size_t(client.GetBookmarkSize()));
  client.GetBookmark(mark.data());
  c.SetToBegin();
  c.RestoreBookmark(mark.data(), false, false);
  EXPECT_TRUE(c.PositionRestored);
  EXPECT_EQ(CurrentId(c), 20);
  ASSERT_TRUE(c.SetToRecNo(3));
  c.RestoreBookmark(mark.data(), false, false);  // already restored in this request
  EXPECT_EQ(CurrentId(c), 30);
  c.PositionRestored = false;  // a new request
  c.RestoreBookmark(mark.data(), false, false);
  EXPECT_EQ(CurrentId(c), 20);
  // The client's flags come along: on its first record with BOF.
  ASSERT_TRUE(client.SetToRecNo(1));
  client.GetBookmark(mark.data());
  c.PositionRestored = false;
  c.RestoreBookmark(mark.data(), true, false);
  EXPECT_TRUE(c.BOF);
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30}));
}

}  // namespace
}  // namespace tb
