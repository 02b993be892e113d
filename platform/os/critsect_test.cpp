/*
 * Checks that a critical section is re-entrant for its owner alone, and that an event holds its
 * state until cleared and can be signalled from another thread.
 */
#include "platform/os/critsect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tb {
namespace {

TEST(CriticalSectionTest, OwnerMayEnterAgainOthersMayNot) {
  TCriticalSection cs;
  cs.Enter();
  EXPECT_TRUE(cs.TryEnter());  // re-entrant for the owner
  bool otherGotIn = true;
  // Needs a second thread, as the owner's own TryEnter would succeed; the join comes before
  // otherGotIn is read.
  std::thread([&] {
    otherGotIn = cs.TryEnter();
    if (otherGotIn) cs.Leave();
  }).join();
  EXPECT_FALSE(otherGotIn);
  // Two, one for Enter and one for the successful TryEnter.
  cs.Leave();
  cs.Leave();
  std::thread([&] {
    otherGotIn = cs.TryEnter();
    if (otherGotIn) cs.Leave();
  }).join();
  EXPECT_TRUE(otherGotIn);
}

TEST(ManualEventTest, WaitTimesOutUntilSignalledAndStaysSignalled) {
  TManualEvent event;
  EXPECT_EQ(event.Wait(0), wrTimeout);
  EXPECT_EQ(event.Wait(20), wrTimeout);
  event.Signal();
  EXPECT_EQ(event.Wait(0), wrSignaled);
  EXPECT_EQ(event.Wait(20), wrSignaled);  // manual reset: still signalled
  event.Clear();
  EXPECT_EQ(event.Wait(1), wrTimeout);
}

TEST(ManualEventTest, SignalFromAnotherThreadWakesAnEndlessWait) {
  TManualEvent event;
  TManualEvent started;
  std::thread signaller([&] {
    // Holds the signal back until the main thread is about to wait.
    started.Wait(0xFFFFFFFF);
    event.Signal();
  });
  started.Signal();
  EXPECT_EQ(event.Wait(0xFFFFFFFF), wrSignaled);
  signaller.join();
}

}  // namespace
}  // namespace tb
