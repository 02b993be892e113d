// Cursors reading while another process changes the table: what lazy change detection sees and
// misses, what strict detection repositions, and how a walk that finds the table changed under
// it re-finds its place.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/core/table/datasession.h"

namespace tb {
namespace {

using cursortest::INDEX_BY_NAME;
using cursortest::ItemId;
using cursortest::NameOf;
using cursortest::TCursorTest;
using cursortest::TItemsOptions;

class CursorChangeTest : public TCursorTest {
protected:
  bool WithChild() const override { return true; }
  int64_t ChildAdd(int32_t id, int32_t grp, const std::string& name = "x") {
    return Child().Do("add " + std::to_string(id) + " " + std::to_string(grp) + " " + name);
  }
  int64_t ChildRemove(int32_t id) { return Child().Do("remove " + std::to_string(id)); }
  static int32_t Next(TDataCursor& c) {
    std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
    const int32_t code = c.GetNextRecord(buffer.data());
    return code == 0 ? ItemId(c, buffer.data()) : -code;
  }
};

TEST_F(CursorChangeTest, LazyDetectionMissesAnAppendWhilePagesAreCachedAndRefreshSeesIt) {
  for (int32_t id : {10, 20, 30}) Add(id, 0);
  TDataCursor& c = Open(0);
  c.SetToBegin();
  ASSERT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30}));  // every page now cached
  ASSERT_GT(ChildAdd(25, 0), 0);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(c.GetRecordCount(), 3);
  c.Refresh();
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 20, 25, 30}));
}

TEST_F(CursorChangeTest, StrictDetectionRepositionsOnEveryRead) {
  Session().SetStrictChangeDetection(true);
  for (int32_t id : {10, 20, 30, 40, 50, 60}) Add(id, 0);
  TDataCursor& c = Open(0);
  c.SetToBegin();
  ASSERT_EQ(Next(c), 10);
  ASSERT_GT(ChildAdd(15, 0), 0);  // ahead of the cursor
  EXPECT_EQ(Next(c), 15);
  EXPECT_EQ(c.GetRecordCount(), 7);
  ASSERT_EQ(ChildRemove(20), 1);  // the next one
  EXPECT_EQ(Next(c), 30);
  ASSERT_EQ(ChildRemove(30), 1);  // the one the cursor stands on
  EXPECT_EQ(Next(c), 40);
  ASSERT_GT(ChildAdd(5, 0), 0);  // behind the cursor
  EXPECT_EQ(Next(c), 50);
  EXPECT_EQ(c.GetRecordCount(), 6);
  ASSERT_EQ(ChildRemove(60), 1);  // the last one, ahead
  EXPECT_EQ(Next(c), -8706);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{5, 10, 15, 40, 50}));
}

TEST_F(CursorChangeTest, StrictDetectionInPhysicalOrderFollowsTheSlots) {
  Session().SetStrictChangeDetection(true);
  for (int32_t id : {10, 20, 30, 40, 50}) Add(id, 0);  // slots 1..5
  TDataCursor& c = Open(PHYSICAL_ORDER_SLOT);
  c.SetToBegin();
  ASSERT_EQ(Next(c), 10);
  ASSERT_EQ(ChildRemove(20), 1);
  EXPECT_EQ(Next(c), 30);
  ASSERT_EQ(ChildRemove(30), 1);  // the one the cursor stands on
  EXPECT_EQ(Next(c), 40);
  ASSERT_EQ(ChildAdd(15, 0), 3);  // the freed slot 3, behind the cursor
  EXPECT_EQ(Next(c), 50);
  EXPECT_EQ(Next(c), -8706);
  EXPECT_EQ(c.GetRecordCount(), 4);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c), (std::vector<int32_t>{10, 15, 40, 50}));
}

// Four keys to a leaf: walking on crosses to leaves not yet read, and the read of such a leaf is
// where lazy detection notices the other process.
class CursorWalkChangeTest : public CursorChangeTest {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
  // Walks on to the last entry of a leaf that has a next leaf; the Id it stands on.
  static int32_t WalkToLeafEnd(TDataCursor& c) {
    for (;;) {
      const int32_t id = Next(c);
      if (id <= 0) return id;
      if (c.Entry == c.CurrentPage()->GetCount() && c.CurrentPage()->GetNextPage() != 0)
        return id;
    }
  }
};

TEST_F(CursorWalkChangeTest, WalkFindsItsKeyAgainWhenALeafReadFindsTheTableChanged) {
  // Added by the other process, so that none of the pages is in this process's cache.
  for (int32_t i = 1; i <= 40; ++i) ASSERT_GT(ChildAdd(i, 0, NameOf(i * 10)), 0);
  TDataCursor& c = Open(INDEX_BY_NAME);
  c.Refresh();
  c.SetToBegin();
  std::vector<int32_t> seen;

  // The record after the leaf's last one goes.
  int32_t x = WalkToLeafEnd(c);
  ASSERT_GT(x, 0);
  ASSERT_EQ(ChildRemove(x + 1), 1);
  EXPECT_EQ(Next(c), x + 2);

  // A record comes in right after the one the cursor stands on.
  x = WalkToLeafEnd(c);
  ASSERT_GT(x, 0);
  ASSERT_GT(ChildAdd(100, 0, NameOf(x * 10 + 5)), 0);
  EXPECT_EQ(Next(c), 100);
  EXPECT_EQ(Next(c), x + 1);

  // The record the cursor stands on goes: the walk goes on with the one after it.
  x = WalkToLeafEnd(c);
  ASSERT_GT(x, 0);
  ASSERT_EQ(ChildRemove(x), 1);
  EXPECT_EQ(Next(c), x + 1);

  c.Refresh();
  EXPECT_EQ(c.GetRecordCount(), 39);
  c.SetToBegin();
  EXPECT_EQ(NextIds(c).size(), 39u);
}

}  // namespace
}  // namespace tb
