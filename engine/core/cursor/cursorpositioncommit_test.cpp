// Every positioning call, made right after a commit of this cursor's own transaction or of
// another process, must leave the cursor on the record it found: the next read returns that
// record, and the walk goes on from it. The cursor's record buffer still holds the record it
// read before (the last one it appended, or one read before the other process wrote), and the
// change check of the next read must not send it back there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/core/table/datasession.h"

namespace tb {
namespace {

using cursortest::AddItem;
using cursortest::FIELD_GRP;
using cursortest::FIELD_ID;
using cursortest::FIELD_NAME;
using cursortest::INDEX_BY_GRP;
using cursortest::ItemId;
using cursortest::ItemRecord;
using cursortest::NameOf;
using cursortest::TCursorTest;
using cursortest::TItem;
using cursortest::TItemsOptions;

constexpr int32_t kCommitted = 300;  // ids 1..kCommitted come with the commit
constexpr int32_t kWanted = 150;     // the record every call looks for
constexpr int32_t kEarlier = 1000;   // ids kEarlier.. are there before it

// The items of the test: Grp and Name follow the Id (as the other process makes them).
TItem Item(int32_t id) { return {id, id, NameOf(id)}; }

enum class TCommitBy { None, Own, Other };

struct TPositionCase {
  const char* Name;
  // Positions the cursor on the wanted record; answers whether the call says it found it.
  std::function<bool(TDataCursor&, const std::function<TDataCursor&()>&)> Position;
  // The record then sits before the cursor (a range puts the cursor before its first record).
  bool ReadNext = false;
  // A building block of the other operations, which makes no change check of its own. Under
  // strict detection it runs inside a read operation, as its callers run it: only that holds
  // the table's read lock while it walks. Under lazy detection it is called bare too.
  bool InsideReadOperation = false;
};

struct TCommitParam {
  TCommitBy By;
  bool Strict;
  const char* Name;
};

const std::vector<TPositionCase>& Cases();

class CursorPositionCommitTest
    : public TCursorTest,
      public ::testing::WithParamInterface<std::tuple<TCommitParam, size_t>> {
 protected:
  TItemsOptions Options() const override {
    TItemsOptions options;
    options.IndexPageSize = 1024;  // a tree of a few levels from a few hundred keys
    return options;
  }
  void SetUp() override {
    // Forked before any file is opened here.
    if (std::get<0>(GetParam()).By == TCommitBy::Other)
      other_ = std::make_unique<cursortest::TItemsProcess>(dir_.Path());
    TCursorTest::SetUp();
    if (other_) ASSERT_EQ(other_->Do("open"), 0);
    Session().SetStrictChangeDetection(std::get<0>(GetParam()).Strict);
  }
  void TearDown() override {
    TCursorTest::TearDown();
    other_.reset();
  }

  // The table with ids kEarlier.. and the records of the commit, and the cursor under test,
  // whose record buffer holds another record than the one looked for.
  TDataCursor& Prepare() {
    for (int32_t id = kEarlier; id < kEarlier + 5; ++id) AddItem(Writer(), Item(id));
    if (std::get<0>(GetParam()).By == TCommitBy::None)
      for (int32_t id = 1; id <= kCommitted; ++id) AddItem(Writer(), Item(id));
    TDataCursor& c = Open(0);
    std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
    c.SetToEnd();
    EXPECT_EQ(c.GetPriorRecord(buffer.data()), 0);
    switch (std::get<0>(GetParam()).By) {
      case TCommitBy::None:
        break;
      case TCommitBy::Own:
        Db().StartTransaction(false);
        for (int32_t id = 1; id <= kCommitted; ++id) {
          std::vector<uint8_t> record = ItemRecord(c, Item(id));
          c.AppendRecord(record.data());
        }
        Db().Commit({.End = true});
        break;
      case TCommitBy::Other:
        EXPECT_EQ(other_->Do("commit 1 " + std::to_string(kCommitted)), 0);
        // The pages this process holds are gone from its cache, as they go from a busy one:
        // the positioning's walk misses, finds the table changed on disk and starts again on
        // the committed state, and the cursor's view is then behind the table's.
        c.ReloadTableBuffers();
        break;
    }
    return c;
  }

  std::unique_ptr<cursortest::TItemsProcess> other_;
};

std::vector<uint8_t> KeyOf(TDataCursor& c, int32_t id) {
  std::vector<uint8_t> record = ItemRecord(c, Item(id));
  std::vector<uint8_t> key(size_t(c.KeyDesc().GetKeySize()));
  c.BuildKey(record.data(), key.data());
  return key;
}

std::vector<uint16_t> Fields(std::initializer_list<uint16_t> fields) {
  std::vector<uint16_t> list(128, 0);
  std::copy(fields.begin(), fields.end(), list.begin());
  return list;
}

const std::vector<TPositionCase>& Cases() {
  static const std::vector<TPositionCase> cases = {
      {"FindKeyExact",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.FindKey(false, record.data(), nullptr, 0, false, 0);
       }},
      {"FindKeyNearest",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.FindKey(false, record.data(), nullptr, 0, true, 0);
       }},
      {"FindKeyOnSecondaryIndex",
       [](TDataCursor& c, const auto&) {
         c.SelectIndex(INDEX_BY_GRP);
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.FindKey(false, record.data(), nullptr, 0, false, 0);
       }},
      {"FindExactKey",
       [](TDataCursor& c, const auto&) { return c.FindExactKey(KeyOf(c, kWanted).data()); }, false,
       true},
      {"FindNearestKey",
       [](TDataCursor& c, const auto&) {
         return c.FindNearestKey(KeyOf(c, kWanted).data(), false, false);
       },
       false, true},
      {"FindRecordKey",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         std::vector<uint8_t> out(size_t(c.GetRecordSize()));
         return c.FindRecordKey(record.data(), out.data());
       },
       false, true},
      {"GotoRecordKey",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.GotoRecordKey(record.data(), 0);
       },
       false, true},
      {"LocateOnTheActiveIndex",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.Locate(1, Fields({FIELD_ID}).data(), nullptr, 0, false, record.data());
       }},
      {"LocateOnAnotherIndex",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.Locate(1, Fields({FIELD_GRP}).data(), nullptr, 0, false, record.data());
       }},
      {"LocateByScan",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> record = ItemRecord(c, Item(kWanted));
         return c.Locate(1, Fields({FIELD_NAME}).data(), nullptr, 0, false, record.data());
       }},
      {"SetRange",
       [](TDataCursor& c, const auto&) {
         std::vector<uint8_t> start = ItemRecord(c, Item(kWanted));
         std::vector<uint8_t> end = ItemRecord(c, Item(kWanted + 10));
         c.SetRange(false, start.data(), 0, end.data(), 0);
         c.SetToBegin();
         return true;
       },
       true},
      {"SetToBookmark",
       [](TDataCursor& c, const auto&) {
         return c.SetToBookmark(KeyOf(c, kWanted).data(), false, false);
       }},
      {"SetToBookmarkWithoutChangeCheck",
       [](TDataCursor& c, const auto&) {
         return c.SetToBookmark(KeyOf(c, kWanted).data(), false, true);
       },
       false, true},
      {"SetToRecNo", [](TDataCursor& c, const auto&) { return c.SetToRecNo(kWanted); }},
      {"SetToCursor",
       [](TDataCursor& c, const auto& openOther) {
         TDataCursor& other = openOther();
         std::vector<uint8_t> record = ItemRecord(other, Item(kWanted));
         if (!other.FindKey(false, record.data(), nullptr, 0, false, 0)) return false;
         c.SetToCursor(other);
         return true;
       }},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(
    Commits, CursorPositionCommitTest,
    ::testing::Combine(::testing::Values(TCommitParam{TCommitBy::None, false, "NoCommit"},
                                         TCommitParam{TCommitBy::Own, false, "OwnCommit"},
                                         TCommitParam{TCommitBy::Other, false, "OtherCommit"},
                                         TCommitParam{TCommitBy::None, true, "NoCommitStrict"},
                                         TCommitParam{TCommitBy::Own, true, "OwnCommitStrict"},
                                         TCommitParam{TCommitBy::Other, true, "OtherCommitStrict"}),
                       ::testing::Range(size_t(0), Cases().size())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).Name) + "_" +
             Cases()[std::get<1>(info.param)].Name;
    });

TEST_P(CursorPositionCommitTest, ThePositioningCallReadsTheRecordItFound) {
  const TPositionCase& call = Cases()[std::get<1>(GetParam())];
  TDataCursor& c = Prepare();
  auto position = [&] {
    auto openOther = [this]() -> TDataCursor& { return Open(0); };
    if (call.InsideReadOperation && std::get<0>(GetParam()).Strict)
      return c.ReadOperation([&] { return call.Position(c, openOther); });
    return call.Position(c, openOther);
  };
  bool found = position();
  if (!found && std::get<0>(GetParam()).By == TCommitBy::Other && !std::get<0>(GetParam()).Strict) {
    // Lazy detection may not have noticed the other process's commit within the call (a scan
    // of the slots, an ordinal, as the cursor's view counts them); once the view is brought up
    // to date, the call finds the record.
    c.Refresh();
    found = position();
  }
  ASSERT_TRUE(found);
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  if (call.ReadNext) {
    ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  } else {
    ASSERT_EQ(c.GetCurrentRecord(buffer.data(), false), 0);
  }
  EXPECT_EQ(ItemId(c, buffer.data()), kWanted);
  // The walk goes on from there.
  ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
  EXPECT_EQ(ItemId(c, buffer.data()), kWanted + 1);
  ASSERT_EQ(c.GetPriorRecord(buffer.data()), 0);
  EXPECT_EQ(ItemId(c, buffer.data()), kWanted);
}

}  // namespace
}  // namespace tb
