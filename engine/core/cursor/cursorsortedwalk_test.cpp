// A filtered cursor whose few visible records are walked through its sorted key list must show
// what an unfiltered cursor shows when it tests the condition itself: the same records in the
// same order, the same sequence numbers, the same ends, while records enter and leave the set
// (through this session or another process), indexes are switched, keys searched and bookmarks
// restored. A second filtered cursor places every step on the index as it takes it and forgets
// its page copy before every step, so that each of its positionings descends the index; the
// first stands on the listed record by its number and places it on the index only when asked
// for its sequence number (every step, or now and then so that several steps, bookmarks and
// writes come between): the two filtered cursors must agree on everything. Another process's
// writes are seen after a refresh, or, under strict change detection, by the next step itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/cursortest_util.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {
namespace {

using cursortest::INDEX_BY_NAME;
using cursortest::ItemId;
using cursortest::NameOf;
using cursortest::ReadItem;
using cursortest::TCursorTest;
using cursortest::TItemsOptions;

// Grp 1 is the set the filter keeps.
constexpr const char* kCondition = "Grp = 1";

struct TAnswer {
  int32_t code = 0;
  int32_t id = 0;
  int32_t recNo = 0;
  bool operator==(const TAnswer&) const = default;
};

std::string Describe(const TAnswer& a) {
  return "code " + std::to_string(a.code) + " id " + std::to_string(a.id) + " recno " +
         std::to_string(a.recNo);
}

enum class TWriter { ThisSession, OtherProcess };

struct TWalkMode {
  TWriter Writer = TWriter::ThisSession;
  bool RecNoEveryStep = true;  // else every fifth step
  bool Strict = false;         // strict change detection instead of a refresh before each step
  const char* Name = "";
};

void PrintTo(const TWalkMode& mode, std::ostream* out) { *out << mode.Name; }

class CursorSortedWalkTest : public TCursorTest, public ::testing::WithParamInterface<TWalkMode> {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
  bool WithChild() const override { return GetParam().Writer == TWriter::OtherProcess; }

  void SetUp() override {
    TCursorTest::SetUp();
    if (GetParam().Strict) Session().SetStrictChangeDetection(true);
    // Every filtered view keeps its sorted key list, however many records it shows.
    savedThreshold_ = GetDataEngine().TableFilterIndexThreshhold;
    GetDataEngine().TableFilterIndexThreshhold = 100;
  }
  void TearDown() override {
    GetDataEngine().TableFilterIndexThreshhold = savedThreshold_;
    TCursorTest::TearDown();
  }

  // The child writes the even ids when there is one.
  void AddItem(int32_t id, int32_t grp, int32_t version) {
    const std::string name = NameOf((id * 37 + version * 11) % 500);
    AddShared(id, grp, name);
    live_.insert(id);
  }
  void RemoveItem(int32_t id) {
    RemoveShared(id);
    live_.erase(id);
  }

  static bool InSet(const TDataCursor& c, const std::vector<uint8_t>& buffer) {
    return ReadItem(c, buffer.data()).Grp == 1;
  }
  static TAnswer Answer(TDataCursor& c, int32_t code, const std::vector<uint8_t>& buffer,
                        bool recNo) {
    TAnswer a;
    a.code = code;
    if (code == 0) {
      a.id = ItemId(c, buffer.data());
      if (recNo) a.recNo = c.GetRecNo();
    }
    return a;
  }

  int32_t savedThreshold_ = 1;
  std::set<int32_t> live_;
};

INSTANTIATE_TEST_SUITE_P(
    Writers, CursorSortedWalkTest,
    ::testing::Values(TWalkMode{TWriter::ThisSession, true, false, "ThisSession"},
                      TWalkMode{TWriter::ThisSession, false, false, "ThisSessionFewRecNos"},
                      TWalkMode{TWriter::OtherProcess, true, false, "OtherProcess"},
                      TWalkMode{TWriter::OtherProcess, false, false, "OtherProcessFewRecNos"},
                      TWalkMode{TWriter::OtherProcess, false, true, "OtherProcessStrict"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_P(CursorSortedWalkTest, FilteredWalkShowsWhatTheConditionTestedRecordByRecordShows) {
  int32_t version = 0;
  for (int32_t id = 1; id <= 150; ++id) AddItem(id, id % 3 == 0 ? 1 : 0, version);
  TDataCursor& listed = Open(0);
  TDataCursor& fetching = Open(0);
  TDataCursor& plain = Open(0);
  for (TDataCursor* c : {&listed, &fetching}) {
    c->ActivateFilter(c->AddFilter(kCondition, {.EstimateCosts = true}, nullptr, nullptr));
    c->SetToBegin();
  }
  fetching.PlaceEveryListStep = true;
  std::vector<uint8_t> listedBuffer(size_t(listed.GetRecordSize()));
  std::vector<uint8_t> fetchingBuffer(size_t(fetching.GetRecordSize()));
  std::vector<uint8_t> plainBuffer(size_t(plain.GetRecordSize()));
  std::vector<uint8_t> listedMark, fetchingMark, plainMark;
  std::mt19937 random(8);
  int32_t nextId = 151, index = 0, markedId = 0;
  int32_t step = 0, listedSteps = 0;

  // The filtered cursors do the step themselves; the plain one does it and then goes on in the
  // same direction past the records outside the set.
  using TStep = std::function<int32_t(TDataCursor&, std::vector<uint8_t>&)>;
  auto run = [&](const TStep& move, bool forward) -> std::vector<TAnswer> {
    if (WithChild() && !GetParam().Strict)
      for (TDataCursor* c : {&listed, &fetching, &plain}) c->Refresh();
    const int32_t a = move(listed, listedBuffer);
    if (listed.ListedPosition()) ++listedSteps;
    (void)fetching.CurrentPage();
    const int32_t b = move(fetching, fetchingBuffer);
    EXPECT_FALSE(fetching.ListedPosition());
    int32_t p = move(plain, plainBuffer);
    while (p == 0 && !InSet(plain, plainBuffer))
      p = forward ? plain.GetNextRecord(plainBuffer.data())
                  : plain.GetPriorRecord(plainBuffer.data());
    const bool recNo = GetParam().RecNoEveryStep || step % 5 == 0;
    return {Answer(listed, a, listedBuffer, recNo), Answer(fetching, b, fetchingBuffer, recNo),
            Answer(plain, p, plainBuffer, recNo)};
  };
  const TStep next = [](TDataCursor& c, std::vector<uint8_t>& b) {
    return c.GetNextRecord(b.data());
  };
  const TStep prior = [](TDataCursor& c, std::vector<uint8_t>& b) {
    return c.GetPriorRecord(b.data());
  };
  const TStep first = [](TDataCursor& c, std::vector<uint8_t>& b) {
    c.SetToBegin();
    return c.GetNextRecord(b.data());
  };
  const TStep last = [](TDataCursor& c, std::vector<uint8_t>& b) {
    c.SetToEnd();
    return c.GetPriorRecord(b.data());
  };

  for (step = 0; step < 1200; ++step) {
    const uint32_t op = random() % 100;
    std::string what;
    std::vector<TAnswer> answers;
    if (op < 30) {
      what = "next";
      answers = run(next, true);
    } else if (op < 50) {
      what = "prior";
      answers = run(prior, false);
    } else if (op < 54) {
      what = "first";
      answers = run(first, true);
    } else if (op < 58) {
      what = "last";
      answers = run(last, false);
    } else if (op < 72) {
      // A record enters or leaves the set, or a new one comes, away from where the cursors
      // stand (a record taken from under a cursor is the resync's business, tested elsewhere).
      const int32_t current = CurrentId(plain);
      const uint32_t kind = random() % 3;
      if (kind == 0 || live_.size() < 30) {
        what = "add";
        AddItem(nextId++, random() % 2 == 0 ? 1 : 0, ++version);
      } else {
        auto at = live_.begin();
        std::advance(at, random() % live_.size());
        const int32_t id = *at;
        if (id == current || id == CurrentId(listed)) continue;
        if (id == markedId) listedMark.clear();  // its bookmark names a record gone
        RemoveItem(id);
        what = "remove";
        if (kind == 2) {
          what = "move in or out of the set";
          AddItem(id, random() % 2 == 0 ? 1 : 0, ++version);
        }
      }
      answers = run(next, true);
    } else if (op < 78) {
      index = index == 0 ? INDEX_BY_NAME : 0;
      what = "switch index";
      listedMark.clear();  // a bookmark holds the key of the index it was taken on
      for (TDataCursor* c : {&listed, &fetching, &plain}) c->SwitchIndex(index);
      answers = run(first, true);
    } else if (op < 88 && index == 0) {
      // A search for a live record by its key (the primary index's, which names one record):
      // found by the filtered cursors exactly when it is in the set.
      auto at = live_.begin();
      std::advance(at, random() % live_.size());
      const int32_t id = *at;
      what = "search " + std::to_string(id);
      std::vector<bool> found;
      std::vector<int32_t> ids;
      const std::vector<uint8_t> stored = cursortest::ItemRecord(plain, {id, 0, {}});
      for (TDataCursor* c : {&listed, &fetching, &plain}) {
        std::vector<uint8_t>& b = c == &listed ? listedBuffer
                                  : c == &fetching ? fetchingBuffer
                                                   : plainBuffer;
        if (WithChild()) c->Refresh();
        const bool hit = c->FindKey(false, stored.data(), b.data(), 0, false, 0);
        found.push_back(hit && (c != &plain || InSet(plain, b)));
        ids.push_back(hit ? ItemId(*c, b.data()) : 0);
      }
      ASSERT_EQ(found[0], found[1]) << "step " << step << " (" << what << ")";
      ASSERT_EQ(found[0], found[2]) << "step " << step << " (" << what << ")";
      if (!found[0]) {
        answers = run(first, true);  // a miss leaves the position to the search's rules
      } else {
        ASSERT_EQ(ids[0], id);
        ASSERT_EQ(ids[1], id);
        answers = run(next, true);
      }
    } else if (op < 94 || listedMark.empty()) {
      what = "keep bookmark";
      if (CurrentId(listed) != 0 && !listed.BOF && !listed.EOF_ && !plain.BOF && !plain.EOF_ &&
          CurrentId(listed) == CurrentId(plain)) {
        for (auto [c, mark] : {std::pair{&listed, &listedMark}, std::pair{&fetching, &fetchingMark},
                               std::pair{&plain, &plainMark}}) {
          mark->assign(size_t(c->GetBookmarkSize()), 0);
          c->GetBookmark(mark->data());
        }
        markedId = CurrentId(listed);
      }
      answers = run(next, true);
    } else {
      what = "go to bookmark";
      const TStep go = [&](TDataCursor& c, std::vector<uint8_t>& b) {
        const std::vector<uint8_t>& mark = &c == &listed     ? listedMark
                                           : &c == &fetching ? fetchingMark
                                                             : plainMark;
        c.SetToBookmark(mark.data(), false, false);
        return c.GetCurrentRecord(b.data(), false);
      };
      answers = run(go, true);
      listedMark.clear();
    }
    ASSERT_EQ(answers[0], answers[1])
        << "step " << step << " (" << what << "): list walk " << Describe(answers[0])
        << ", descending walk " << Describe(answers[1]);
    ASSERT_EQ(answers[0], answers[2])
        << "step " << step << " (" << what << "): filtered " << Describe(answers[0])
        << ", condition tested " << Describe(answers[2]);
  }
  // The list walk did stand on records by their numbers, except under strict change detection,
  // where every step is placed.
  if (GetParam().Strict) EXPECT_EQ(listedSteps, 0);
  else EXPECT_GT(listedSteps, 300);
}

// A cursor standing on a listed record whose list is then dropped (the view stays) steps on
// from that record through the index, in both directions, and its sequence number and a
// bookmark taken on the listed record are the index's.
class CursorListDroppedTest : public TCursorTest {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
};

TEST_F(CursorListDroppedTest, StepsGoOnFromTheListedRecord) {
  const int32_t saved = GetDataEngine().TableFilterIndexThreshhold;
  GetDataEngine().TableFilterIndexThreshhold = 100;
  for (int32_t id = 1; id <= 150; ++id) Add(id, id % 3 == 0 ? 1 : 0, NameOf(id));
  struct TCase {
    const char* name;
    int32_t stepsIn;
    bool forward;
  };
  const TCase cases[] = {{"first, then next", 1, true},
                         {"third, then next", 3, true},
                         {"third, then prior", 3, false},
                         {"first, then prior", 1, false},
                         {"last, then next", 50, true}};
  for (const TCase& c : cases) {
    TDataCursor& cursor = Open(0);
    cursor.ActivateFilter(cursor.AddFilter(kCondition, {.EstimateCosts = true}, nullptr, nullptr));
    std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
    cursor.SetToBegin();
    for (int32_t i = 0; i < c.stepsIn; ++i) ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
    const int32_t at = ItemId(cursor, buffer.data());
    ASSERT_TRUE(cursor.ListedPosition()) << c.name;
    std::vector<uint8_t> mark(size_t(cursor.GetBookmarkSize()));
    cursor.GetBookmark(mark.data());
    cursor.ClearSortedKeys();
    ASSERT_FALSE(cursor.SortedKeysInUse()) << c.name;
    const int32_t code =
        c.forward ? cursor.GetNextRecord(buffer.data()) : cursor.GetPriorRecord(buffer.data());
    const int32_t expected = c.forward ? at + 3 : at - 3;
    if (expected < 3 || expected > 150) {
      EXPECT_NE(code, 0) << c.name;
    } else {
      ASSERT_EQ(code, 0) << c.name;
      EXPECT_EQ(ItemId(cursor, buffer.data()), expected) << c.name;
      EXPECT_EQ(cursor.GetRecNo(), expected) << c.name;  // the ordinal in the primary index
    }
    EXPECT_TRUE(cursor.SetToBookmark(mark.data(), false, false)) << c.name;
    EXPECT_EQ(CurrentId(cursor), at) << c.name;
    EXPECT_EQ(cursor.GetRecNo(), at) << c.name;
  }
  GetDataEngine().TableFilterIndexThreshhold = saved;
}

// Another process commits between two steps of a list walk and nobody refreshes: with lazy
// change detection the walk notices at its next cache miss (caches of a few records and index
// pages, so within a few steps) and from there shows the committed state; with strict
// detection the very next step does. Either way it never goes back, never shows a record
// twice, and shows the records the commit added, moved and removed far ahead of it as they now
// are; the same for a walk that places every step on the index (the miss is then mostly the
// leaf's).
struct TCommitMode {
  bool Strict = false;
  bool PlaceEveryStep = false;
  const char* Name = "";
};

void PrintTo(const TCommitMode& mode, std::ostream* out) { *out << mode.Name; }

class CursorListedCommitTest : public TCursorTest,
                               public ::testing::WithParamInterface<TCommitMode> {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
  bool WithChild() const override { return true; }
  void SetUp() override {
    savedThreshold_ = GetDataEngine().TableFilterIndexThreshhold;
    savedBuffer_ = GetDataEngine().MaxTableDataBufferSize;
    savedIndexBuffer_ = GetDataEngine().MaxTableIndexBufferSize;
    GetDataEngine().TableFilterIndexThreshhold = 100;
    GetDataEngine().MaxTableDataBufferSize = 2048;   // a few records
    GetDataEngine().MaxTableIndexBufferSize = 8192;  // a few pages
    TCursorTest::SetUp();
    if (GetParam().Strict) Session().SetStrictChangeDetection(true);
  }
  void TearDown() override {
    TCursorTest::TearDown();
    GetDataEngine().TableFilterIndexThreshhold = savedThreshold_;
    GetDataEngine().MaxTableDataBufferSize = savedBuffer_;
    GetDataEngine().MaxTableIndexBufferSize = savedIndexBuffer_;
  }
  int32_t savedThreshold_ = 1, savedBuffer_ = 0, savedIndexBuffer_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Detection, CursorListedCommitTest,
                         ::testing::Values(TCommitMode{false, false, "Lazy"},
                                           TCommitMode{true, false, "Strict"},
                                           TCommitMode{false, true, "LazyPlaced"},
                                           TCommitMode{true, true, "StrictPlaced"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_P(CursorListedCommitTest, TheWalkGoesOnInTheCommittedState) {
  std::set<int32_t> inSet;
  for (int32_t id = 1; id <= 300; ++id) {
    Add(id, id % 3 == 0 ? 1 : 0, NameOf(id));
    if (id % 3 == 0) inSet.insert(id);
  }
  TDataCursor& cursor = Open(0);
  cursor.PlaceEveryListStep = GetParam().PlaceEveryStep;
  cursor.ActivateFilter(cursor.AddFilter(kCondition, {.EstimateCosts = true}, nullptr, nullptr));
  std::vector<uint8_t> buffer(size_t(cursor.GetRecordSize()));
  cursor.SetToBegin();
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(cursor.GetNextRecord(buffer.data()), 0);
  const int32_t at = ItemId(cursor, buffer.data());
  ASSERT_EQ(at, 60);
  EXPECT_EQ(cursor.ListedPosition(), !GetParam().Strict && !GetParam().PlaceEveryStep);
  // The child's commits (even ids): records leave the set, enter it, come and go far ahead.
  for (int32_t id = 150; id <= 290; id += 12) {
    RemoveShared(id);  // 150, 162, ... : in the set, removed
    inSet.erase(id);
  }
  for (int32_t id = 200; id <= 296; id += 8) {
    if (id % 3 == 0) continue;
    RemoveShared(id);
    AddShared(id, 1, NameOf(id));  // moves into the set
    inSet.insert(id);
  }
  for (int32_t id = 302; id <= 330; id += 4) {
    AddShared(id, 1, NameOf(id));  // new, in the set
    inSet.insert(id);
  }
  std::vector<int32_t> seen;
  while (cursor.GetNextRecord(buffer.data()) == 0) seen.push_back(ItemId(cursor, buffer.data()));
  ASSERT_FALSE(seen.empty());
  for (size_t i = 1; i < seen.size(); ++i) ASSERT_LT(seen[i - 1], seen[i]) << "position " << i;
  // Past the first few steps, exactly the committed set.
  const int32_t from = GetParam().Strict ? at : 120;
  std::vector<int32_t> tail, expected;
  for (int32_t id : seen)
    if (id > from) tail.push_back(id);
  for (int32_t id : inSet)
    if (id > from) expected.push_back(id);
  EXPECT_EQ(tail, expected);
  // And back again, in the committed state.
  std::vector<int32_t> back;
  while (cursor.GetPriorRecord(buffer.data()) == 0) back.push_back(ItemId(cursor, buffer.data()));
  EXPECT_EQ(std::vector<int32_t>(inSet.rbegin(), inSet.rend()), back);
}

}  // namespace
}  // namespace tb
