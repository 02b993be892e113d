#include "engine/storage/base/timerthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tb {
namespace {

// Counts handler calls and lets a test wait for a number of them. The wait's limit only keeps a
// broken timer from hanging the run; no test depends on how long anything takes.
// A number per thread, never reused (thread ids are, once a thread has ended).
int ThreadSerial() {
  static std::atomic<int> next{0};
  thread_local const int serial = ++next;
  return serial;
}

struct TCalls {
  std::mutex Lock;
  std::condition_variable Changed;
  int Count = 0;
  int LastThread = 0;

  void Add() {
    {
      std::lock_guard<std::mutex> guard(Lock);
      ++Count;
      LastThread = ThreadSerial();
    }
    Changed.notify_all();
  }
  bool WaitFor(int count) {
    std::unique_lock<std::mutex> lock(Lock);
    return Changed.wait_for(lock, std::chrono::minutes(1), [&] { return Count >= count; });
  }
  int Get() {
    std::lock_guard<std::mutex> guard(Lock);
    return Count;
  }
  int Thread() {
    std::lock_guard<std::mutex> guard(Lock);
    return LastThread;
  }
};

TEST(ThreadTimer, StartsDisabledWithASecondInterval) {
  TThreadTimer timer;
  EXPECT_EQ(timer.Interval(), 1000u);
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(timer.Running());
}

TEST(ThreadTimer, EnabledTimerCallsItsHandlerRepeatedlyOnAnotherThread) {
  TCalls calls;
  TThreadTimer timer;
  TThreadTimer* sender = nullptr;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer& t) {
    sender = &t;
    calls.Add();
  });
  EXPECT_FALSE(timer.Running());
  timer.SetEnabled(true);
  EXPECT_TRUE(timer.Running());
  ASSERT_TRUE(calls.WaitFor(3));
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
  EXPECT_EQ(sender, &timer);
  EXPECT_NE(calls.Thread(), ThreadSerial());
}

TEST(ThreadTimer, NotRunnableWithoutIntervalOrHandler) {
  TThreadTimer timer;
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Running());  // no handler
  TCalls calls;
  timer.SetOnTimer([&](TThreadTimer&) { calls.Add(); });
  EXPECT_TRUE(timer.Running());
  timer.SetInterval(0);
  EXPECT_FALSE(timer.Running());
  timer.SetOnTimer(nullptr);
  timer.SetInterval(5);
  EXPECT_FALSE(timer.Running());
}

TEST(ThreadTimer, SettingTheSameIntervalKeepsTheThread) {
  TCalls calls;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer&) { calls.Add(); });
  timer.SetEnabled(true);
  ASSERT_TRUE(calls.WaitFor(1));
  const int first = calls.Thread();
  timer.SetInterval(1);
  timer.SetEnabled(true);
  ASSERT_TRUE(calls.WaitFor(calls.Get() + 2));
  EXPECT_EQ(calls.Thread(), first);
  timer.SetInterval(2);  // a real change restarts on a fresh thread
  const int before = calls.Get();
  ASSERT_TRUE(calls.WaitFor(before + 1));
  EXPECT_NE(calls.Thread(), first);
}

// The handler is held inside its call while the owner stops the timer: the stop must not return
// before the call has finished, and no call may start afterwards.
TEST(ThreadTimer, StopWaitsForTheHandlerInProgressAndNoCallFollows) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destructor" : "SetEnabled(false)");
    std::atomic<bool> inHandler{false}, release{false}, finished{false};
    std::atomic<int> count{0};
    auto timer = std::make_unique<TThreadTimer>();
    timer->SetInterval(1);
    timer->SetOnTimer([&](TThreadTimer&) {
      ++count;
      inHandler = true;
      while (!release) std::this_thread::yield();
      finished = true;
    });
    timer->SetEnabled(true);
    while (!inHandler) std::this_thread::yield();
    std::thread releaser([&] {
      // Lets the handler go only after the owner is inside its stop.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release = true;
    });
    if (destroy)
      timer.reset();
    else
      timer->SetEnabled(false);
    EXPECT_TRUE(finished);  // the stop waited for the call in progress
    const int after = count;
    releaser.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(count, after);  // and no call started after it returned
  }
}

TEST(ThreadTimer, HandlerMayDisableItsOwnTimer) {
  TCalls calls;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer& t) {
    t.SetEnabled(false);
    calls.Add();
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(calls.WaitFor(1));
  timer.SetInterval(3);  // from this thread: waits for the thread that stopped itself
  EXPECT_EQ(calls.Get(), 1);
  EXPECT_FALSE(timer.Running());
}

// Nothing can wait for a thread whose handler freed its timer, so the handler shares the counter
// instead of borrowing it.
TEST(ThreadTimer, HandlerMayFreeItsOwnTimer) {
  auto calls = std::make_shared<TCalls>();
  auto* timer = new TThreadTimer;
  timer->SetInterval(1);
  timer->SetOnTimer([calls](TThreadTimer& t) {
    delete &t;
    calls->Add();
  });
  timer->SetEnabled(true);
  ASSERT_TRUE(calls->WaitFor(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls->Get(), 1);
}

TEST(ThreadTimer, HandlerMayReplaceItself) {
  TCalls first, second;
  TThreadTimer timer;
  timer.SetInterval(1);
  timer.SetOnTimer([&](TThreadTimer& t) {
    first.Add();
    t.SetOnTimer([&](TThreadTimer&) { second.Add(); });
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(second.WaitFor(2));
  timer.SetEnabled(false);
  EXPECT_EQ(first.Get(), 1);
}

}  // namespace
}  // namespace tb
