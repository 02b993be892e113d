// A filtered cursor whose few visible records are walked through its sorted key list must show
// what an unfiltered cursor shows when it tests the condition itself: the same records in the
// same order, the same sequence numbers, the same ends, while records enter and leave the set
// (through this session or another process), indexes are switched, keys searched and bookmarks
// restored. A second filtered cursor forgets its page copy before every step, so that each of
// its positionings descends the index: the two filtered cursors must agree on everything.
#include <gtest/gtest.h>

#include <cstdint>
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

class CursorSortedWalkTest : public TCursorTest, public ::testing::WithParamInterface<TWriter> {
protected:
  TItemsOptions Options() const override { return cursortest::DeepTreeOptions(); }
  bool WithChild() const override { return GetParam() == TWriter::OtherProcess; }

  void SetUp() override {
    TCursorTest::SetUp();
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
  static TAnswer Answer(TDataCursor& c, int32_t code, const std::vector<uint8_t>& buffer) {
    TAnswer a;
    a.code = code;
    if (code == 0) {
      a.id = ItemId(c, buffer.data());
      a.recNo = c.GetRecNo();
    }
    return a;
  }

  int32_t savedThreshold_ = 1;
  std::set<int32_t> live_;
};

INSTANTIATE_TEST_SUITE_P(Writers, CursorSortedWalkTest,
                         ::testing::Values(TWriter::ThisSession, TWriter::OtherProcess),
                         [](const auto& info) {
                           return info.param == TWriter::ThisSession ? std::string("ThisSession")
                                                                     : std::string("OtherProcess");
                         });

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
  std::vector<uint8_t> listedBuffer(size_t(listed.GetRecordSize()));
  std::vector<uint8_t> fetchingBuffer(size_t(fetching.GetRecordSize()));
  std::vector<uint8_t> plainBuffer(size_t(plain.GetRecordSize()));
  std::vector<uint8_t> listedMark, fetchingMark, plainMark;
  std::mt19937 random(8);
  int32_t nextId = 151, index = 0, markedId = 0;

  // The filtered cursors do the step themselves; the plain one does it and then goes on in the
  // same direction past the records outside the set.
  using TStep = std::function<int32_t(TDataCursor&, std::vector<uint8_t>&)>;
  auto run = [&](const TStep& step, bool forward) -> std::vector<TAnswer> {
    if (WithChild())
      for (TDataCursor* c : {&listed, &fetching, &plain}) c->Refresh();
    const int32_t a = step(listed, listedBuffer);
    (void)fetching.CurrentPage();
    const int32_t b = step(fetching, fetchingBuffer);
    int32_t p = step(plain, plainBuffer);
    while (p == 0 && !InSet(plain, plainBuffer))
      p = forward ? plain.GetNextRecord(plainBuffer.data())
                  : plain.GetPriorRecord(plainBuffer.data());
    return {Answer(listed, a, listedBuffer), Answer(fetching, b, fetchingBuffer),
            Answer(plain, p, plainBuffer)};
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

  for (int32_t step = 0; step < 1200; ++step) {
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
}

}  // namespace
}  // namespace tb
