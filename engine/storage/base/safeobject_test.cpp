/*
 * Checks the handle registry through live and freed objects of three small kinds. Each test makes
 * objects, takes their handles and asks the static look-ups about them, often again after freeing
 * them. The registry is process-wide, so slots freed by one test can be handed out in another;
 * tests therefore compare handles with each other and never expect a fixed value.
 */
#include "engine/storage/base/safeobject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace tb {
namespace {

// Takes a slot handle through the default constructor; Value lets a test read through the typed
// pointer as well as compare it.
struct TCursorLike : TSafeObject {
  int Value = 7;
};
struct TDatabaseLike : TSafeObject {};
struct TSessionLike : TSafeObject {
  TSessionLike() : TSafeObject(TDrawnHandle{}) {}
};

TEST(SafeObject, LiveObjectIsValidByPointerAndHandle) {
  TCursorLike cursor;
  EXPECT_NE(cursor.Handle(), 0u);
  EXPECT_TRUE(TSafeObject::IsValidObject(&cursor));
  EXPECT_TRUE(TSafeObject::IsValidHandle(cursor.Handle()));
  EXPECT_EQ(TSafeObject::FromHandle(cursor.Handle()), &cursor);
  TCursorLike* typed = TSafeObject::FromHandle<TCursorLike>(cursor.Handle());
  ASSERT_EQ(typed, &cursor);
  EXPECT_EQ(typed->Value, 7);
}

TEST(SafeObject, NilAndMadeUpHandlesAreInvalid) {
  EXPECT_FALSE(TSafeObject::IsValidObject(nullptr));
  EXPECT_FALSE(TSafeObject::IsValidHandle(0));
  EXPECT_EQ(TSafeObject::FromHandle(0), nullptr);
  EXPECT_EQ(TSafeObject::FromHandle(0xFFFFFFFFu), nullptr);
  // Slot 1,048,574 at generation 0: well formed as a slot handle, but no object lives there.
  EXPECT_EQ(TSafeObject::FromHandle(0x000FFFFEu), nullptr);
}

// Under AddressSanitizer a check that read the freed object would be reported here.
TEST(SafeObject, FreedObjectIsInvalidWithoutReadingItsMemory) {
  auto cursor = std::make_unique<TCursorLike>();
  const TSafeObject* stale = cursor.get();
  // Taken before the reset, because calling Handle() afterwards would itself read freed memory.
  const uint32_t handle = cursor->Handle();
  cursor.reset();
  EXPECT_FALSE(TSafeObject::IsValidObject(stale));
  EXPECT_FALSE(TSafeObject::IsValidHandle(handle));
  EXPECT_EQ(TSafeObject::FromHandle(handle), nullptr);
}

TEST(SafeObject, ReusedSlotDoesNotRevivePastHandles) {
  // Free one object, then make objects until its slot is reused: the new occupant gets a new
  // generation, so the old handle stays dead while the new one is live.
  const uint32_t old = std::make_unique<TCursorLike>()->Handle();
  std::vector<std::unique_ptr<TCursorLike>> made;
  const TSafeObject* reuser = nullptr;
  while (reuser == nullptr) {
    // Every new object stays alive in made, so no slot it takes is freed again and the loop must
    // work through the free slots to the old one.
    made.push_back(std::make_unique<TCursorLike>());
    ASSERT_LT(made.size(), 2'000'000u);
    // The low 20 bits are the slot, so 0x00100005 and 0x00200005 both give 5 and differ only in
    // generation.
    if ((made.back()->Handle() & 0xFFFFF) == (old & 0xFFFFF)) reuser = made.back().get();
  }
  EXPECT_NE(reuser->Handle(), old);
  EXPECT_FALSE(TSafeObject::IsValidHandle(old));
  EXPECT_EQ(TSafeObject::FromHandle(reuser->Handle()), reuser);
}

TEST(SafeObject, DrawnHandlesResolveLikeOthersAndDieWithTheirObjects) {
  // Drawn handles among slot handles: each names its own object, of its own kind, and no other.
  std::vector<std::unique_ptr<TSessionLike>> sessions;
  std::vector<std::unique_ptr<TCursorLike>> cursors;
  std::set<uint32_t> handles;
  for (int i = 0; i < 200; ++i) {
    sessions.push_back(std::make_unique<TSessionLike>());
    cursors.push_back(std::make_unique<TCursorLike>());
    handles.insert(sessions.back()->Handle());
    handles.insert(cursors.back()->Handle());
  }
  // The set drops duplicates, so 400 entries mean that all 200 drawn and 200 slot handles differ
  // while their objects are alive.
  EXPECT_EQ(handles.size(), 400u);
  for (const auto& s : sessions) {
    EXPECT_NE(s->Handle(), 0u);
    EXPECT_TRUE(TSafeObject::IsValidObject(s.get()));
    EXPECT_EQ(TSafeObject::FromHandle<TSessionLike>(s->Handle()), s.get());
    EXPECT_EQ(TSafeObject::FromHandle<TCursorLike>(s->Handle()), nullptr);
  }
  // Not slot and generation counting up: handles made one after the other are far apart.
  const size_t high = size_t(std::count_if(sessions.begin(), sessions.end(), [](const auto& s) {
    // A uniform 32-bit draw falls below 2^20 once in 4,096 times, about 0.05 expected among 200,
    // so the bound of 150 leaves a wide margin.
    return s->Handle() >= (1u << 20);
  }));
  EXPECT_GT(high, 150u);
  const TSafeObject* stale = sessions.front().get();
  const uint32_t handle = sessions.front()->Handle();
  sessions.erase(sessions.begin());
  EXPECT_FALSE(TSafeObject::IsValidObject(stale));
  EXPECT_FALSE(TSafeObject::IsValidHandle(handle));
  // The slot handles did not move.
  for (const auto& c : cursors) EXPECT_EQ(TSafeObject::FromHandle<TCursorLike>(c->Handle()), c.get());
}

TEST(SafeObject, HandleOfAnotherKindGivesNoTypedObject) {
  TDatabaseLike database;
  // The handle itself is live; the nullptr comes from the failed dynamic_cast.
  EXPECT_EQ(TSafeObject::FromHandle<TCursorLike>(database.Handle()), nullptr);
  EXPECT_EQ(TSafeObject::FromHandle<TDatabaseLike>(database.Handle()), &database);
}

TEST(SafeObject, ObjectsMadeAndFreedOnManyThreadsKeepDistinctHandles) {
  std::vector<std::thread> threads;
  // One set per thread, sized before any thread starts, so the threads share nothing but the
  // registry and the sets need no lock.
  std::vector<std::set<uint32_t>> seen(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t, &seen] {
      std::vector<std::unique_ptr<TCursorLike>> live;
      for (int i = 0; i < 2000; ++i) {
        live.push_back(std::make_unique<TCursorLike>());
        seen[size_t(t)].insert(live.back()->Handle());
        // Frees the oldest object at i = 0, 3, 6 and so on, 667 of 2,000, so slots are given back
        // while other threads are taking them.
        if (i % 3 == 0) live.erase(live.begin());
      }
      for (const auto& object : live)
        if (!TSafeObject::IsValidHandle(object->Handle())) ADD_FAILURE();
    });
  for (auto& thread : threads) thread.join();
  // The sets also hold handles of objects already freed, so a handle that came back within a
  // thread's run would lower the count.
  for (const auto& handles : seen) EXPECT_EQ(handles.size(), 2000u);
}

}  // namespace
}  // namespace tb
