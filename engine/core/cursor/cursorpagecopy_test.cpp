// A cursor steps within its leaf on its own copy of the page while nothing has written the index
// since the copy was taken. The walk must stay the one through the cached page: the cursors here
// run the same script side by side, one of them made to fetch the page on every step (a caller
// handed the page copy makes the cursor forget it), and must agree on every record, flag,
// sequence number and bookmark, while records come and go under them (through this session, or
// another process), indexes are switched, filters and ranges set, and bookmarks restored.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"

namespace tb {
namespace {

using cursortest::INDEX_BY_NAME;
using cursortest::ItemId;
using cursortest::NameOf;
using cursortest::TCursorTest;
using cursortest::TItemsOptions;

// What one cursor answered to one step of the script.
struct TStepAnswer {
  int32_t code = 0;
  int32_t id = 0;
  bool bof = false;
  bool eof = false;
  int32_t recNo = 0;
  std::vector<uint8_t> bookmark;
  bool operator==(const TStepAnswer&) const = default;
};

std::string Describe(const TStepAnswer& a) {
  return "code " + std::to_string(a.code) + " id " + std::to_string(a.id) + " bof " +
         std::to_string(a.bof) + " eof " + std::to_string(a.eof) + " recno " +
         std::to_string(a.recNo);
}

enum class TWriters {
  ThisSession,  // the fixture's writer cursor, on the same table object
  Unrefreshed,  // the same, read by cursors that do not refresh their view after it
  OtherProcess  // a child process writes the even ids
};

// The deep tree (a few names a leaf on the name index, many ids a leaf on the primary), written
// as the parameter says between the steps.
class CursorPageCopyTest : public TCursorTest, public ::testing::WithParamInterface<TWriters> {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
  bool WithChild() const override { return GetParam() == TWriters::OtherProcess; }

  void AddItem(int32_t id, int32_t version) {
    const int32_t grp = id % 3 == 0 ? 1 : 0;
    // The name decides the place in the name index: a new version moves the record.
    const std::string name = NameOf((id * 37 + version * 11) % 500);
    AddShared(id, grp, name);
    live_.insert(id);
  }
  void RemoveItem(int32_t id) {
    RemoveShared(id);
    live_.erase(id);
  }

  static TStepAnswer Answer(TDataCursor& c, int32_t code, const std::vector<uint8_t>& buffer) {
    TStepAnswer a;
    a.code = code;
    a.id = code == 0 ? ItemId(c, buffer.data()) : 0;
    a.bof = c.BOF;
    a.eof = c.EOF_;
    if (!c.BOF && !c.EOF_) {
      a.recNo = c.GetRecNo();
      a.bookmark.resize(size_t(c.GetBookmarkSize()));
      c.GetBookmark(a.bookmark.data());
    }
    return a;
  }

  std::set<int32_t> live_;
};

INSTANTIATE_TEST_SUITE_P(Writers, CursorPageCopyTest,
                         ::testing::Values(TWriters::ThisSession, TWriters::Unrefreshed,
                                           TWriters::OtherProcess),
                         [](const auto& info) {
                           return info.param == TWriters::ThisSession ? std::string("ThisSession")
                                  : info.param == TWriters::Unrefreshed
                                      ? std::string("Unrefreshed")
                                      : std::string("OtherProcess");
                         });

TEST_P(CursorPageCopyTest, StepsOnTheCopiedLeafMatchTheWalkThroughTheCachedPage) {
  for (int32_t id = 1; id <= 90; ++id) AddItem(id, 0);
  TDataCursor& fast = Open(INDEX_BY_NAME);
  TDataCursor& fetching = Open(INDEX_BY_NAME);
  // Without a refresh the position stays on the page it was taken from while that page changes
  // under it: each step must read the page as it is now.
  fast.SuspendRefresh = fetching.SuspendRefresh = GetParam() == TWriters::Unrefreshed;
  std::vector<uint8_t> fastBuffer(size_t(fast.GetRecordSize()));
  std::vector<uint8_t> fetchingBuffer(size_t(fetching.GetRecordSize()));
  std::vector<uint8_t> savedBookmark;
  std::mt19937 random(59);
  int32_t nextId = 91, version = 1, index = INDEX_BY_NAME;
  bool filtered = false, ranged = false;
  for (int32_t step = 0; step < 1500; ++step) {
    const uint32_t op = random() % 100;
    // Applied to both cursors; the second one forgets its page copy before every call.
    auto both = [&](auto&& action) -> std::pair<TStepAnswer, TStepAnswer> {
      // Another process's commit is seen where a cursor looks for it: each cursor looks before
      // each step, so that both see it at the same point of the script.
      if (WithChild()) fast.Refresh();
      const int32_t a = action(fast, fastBuffer);
      (void)fetching.CurrentPage();
      if (WithChild()) fetching.Refresh();
      const int32_t b = action(fetching, fetchingBuffer);
      return {Answer(fast, a, fastBuffer), Answer(fetching, b, fetchingBuffer)};
    };
    std::pair<TStepAnswer, TStepAnswer> answers;
    std::string what;
    if (op < 35) {
      what = "next";
      answers =
          both([](TDataCursor& c, std::vector<uint8_t>& b) { return c.GetNextRecord(b.data()); });
    } else if (op < 55) {
      what = "prior";
      answers =
          both([](TDataCursor& c, std::vector<uint8_t>& b) { return c.GetPriorRecord(b.data()); });
    } else if (op < 65) {
      const int32_t n = int32_t(random() % 13) - 6;
      what = "move by " + std::to_string(n);
      answers = both([n](TDataCursor& c, std::vector<uint8_t>& b) {
        c.ReadOperation([&] { c.MoveBy(n); });
        return c.GetCurrentRecord(b.data(), false);
      });
    } else if (op < 80) {
      // A write between the steps: a new record, a removed one, or a record whose key moves.
      const uint32_t kind = random() % 3;
      if (kind == 0 || live_.size() < 20) {
        what = "add";
        AddItem(nextId++, 0);
      } else {
        auto at = live_.begin();
        std::advance(at, random() % live_.size());
        const int32_t id = *at;
        RemoveItem(id);
        what = "remove";
        if (kind == 2) {
          what = "rename";
          AddItem(id, version++);
        }
      }
      answers =
          both([](TDataCursor& c, std::vector<uint8_t>& b) { return c.GetNextRecord(b.data()); });
    } else if (op < 84) {
      index = index == INDEX_BY_NAME ? 0 : INDEX_BY_NAME;
      what = "switch index";
      savedBookmark.clear();  // a bookmark holds the key of the index it was taken on
      answers = both([index](TDataCursor& c, std::vector<uint8_t>& b) {
        c.SwitchIndex(index);
        return c.GetCurrentRecord(b.data(), false);
      });
    } else if (op < 88) {
      filtered = !filtered;
      what = filtered ? "filter" : "no filter";
      answers = both([filtered](TDataCursor& c, std::vector<uint8_t>& b) {
        if (filtered)
          c.ActivateFilter(c.AddFilter("Grp = 1", {.EstimateCosts = true}, nullptr, nullptr));
        else
          c.DropFilter(nullptr);
        c.SetToBegin();
        return c.GetNextRecord(b.data());
      });
    } else if (op < 92) {
      ranged = !ranged;
      what = ranged ? "range" : "no range";
      const int32_t low = int32_t(random() % 60) + 1;
      answers = both([&, low](TDataCursor& c, std::vector<uint8_t>& b) {
        c.SwitchIndex(0);
        if (ranged) {
          const std::vector<uint8_t> from = cursortest::ItemRecord(c, {low, 0, {}});
          const std::vector<uint8_t> to = cursortest::ItemRecord(c, {low + 40, 0, {}});
          c.SetRange(false, from.data(), 0, to.data(), 0);
        } else {
          c.ResetRange();
        }
        c.SwitchIndex(index);
        c.SetToEnd();
        return c.GetPriorRecord(b.data());
      });
    } else if (op < 96 || savedBookmark.empty()) {
      what = "keep bookmark";
      if (!fast.BOF && !fast.EOF_) {
        savedBookmark.assign(size_t(fast.GetBookmarkSize()), 0);
        fast.GetBookmark(savedBookmark.data());
      }
      answers =
          both([](TDataCursor& c, std::vector<uint8_t>& b) { return c.GetNextRecord(b.data()); });
    } else {
      what = "go to bookmark";
      if (int32_t(savedBookmark.size()) != fast.GetBookmarkSize()) continue;
      answers = both([&](TDataCursor& c, std::vector<uint8_t>& b) {
        c.SetToBookmark(savedBookmark.data(), false, false);
        return c.GetCurrentRecord(b.data(), false);
      });
      savedBookmark.clear();
    }
    ASSERT_EQ(answers.first, answers.second)
        << "step " << step << " (" << what << "): copied page " << Describe(answers.first)
        << ", fetched page " << Describe(answers.second);
  }
}

// The plain walks of both directions over every leaf give the index order, and a write
// through the walking cursor itself between two steps is seen by the next step.
TEST_P(CursorPageCopyTest, WalkSeesTheRecordsItsOwnCursorWritesBetweenSteps) {
  for (int32_t id = 1; id <= 40; ++id) Add(id, 0, NameOf(id * 10));
  TDataCursor& c = Open(INDEX_BY_NAME);
  std::vector<uint8_t> buffer(size_t(c.GetRecordSize()));
  c.SetToBegin();
  for (int32_t id = 1; id <= 20; ++id) {
    ASSERT_EQ(c.GetNextRecord(buffer.data()), 0);
    ASSERT_EQ(ItemId(c, buffer.data()), id);
  }
  // Named to sort right after the record the cursor stands on (id 20, "n0200").
  std::vector<uint8_t> record = cursortest::ItemRecord(c, {100, 0, NameOf(201)});
  c.AppendRecord(record.data(), {});
  std::vector<int32_t> expected = {100};
  for (int32_t id = 21; id <= 40; ++id) expected.push_back(id);
  EXPECT_EQ(NextIds(c), expected);
  std::vector<int32_t> backwards(expected.rbegin(), expected.rend());
  for (int32_t id = 20; id >= 1; --id) backwards.push_back(id);
  EXPECT_EQ(PriorIds(c), backwards);
}

}  // namespace
}  // namespace tb
