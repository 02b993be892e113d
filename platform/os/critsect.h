// Critical sections and events of the engine.
//
// A critical section is re-entrant for the thread that holds it, as the engine's nested
// guards (engine lists, then a file object's own section) rely on it. Events are manual-reset
// and start not signalled.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tb {

class TCriticalSection {
public:
  TCriticalSection() = default;
  TCriticalSection(const TCriticalSection&) = delete;
  TCriticalSection& operator=(const TCriticalSection&) = delete;

  void Enter() { m_.lock(); }
  void Leave() { m_.unlock(); }
  bool TryEnter() { return m_.try_lock(); }

  // BasicLockable, so std::lock_guard / std::unique_lock work too.
  void lock() { Enter(); }
  void unlock() { Leave(); }

private:
  std::recursive_mutex m_;
};

// Holds a critical section for the lifetime of the guard.
class TCritSectionGuard {
public:
  explicit TCritSectionGuard(TCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~TCritSectionGuard() { cs_.Leave(); }
  TCritSectionGuard(const TCritSectionGuard&) = delete;
  TCritSectionGuard& operator=(const TCritSectionGuard&) = delete;

private:
  TCriticalSection& cs_;
};

// Results of TManualEvent::Wait, as the engine's waiters test them.
enum TWaitResult : int { wrAbandoned = 0, wrSignaled = 1, wrTimeout = 2, wrError = 3 };

// Manual-reset event: stays signalled until cleared.
class TManualEvent {
public:
  TManualEvent() = default;
  TManualEvent(const TManualEvent&) = delete;
  TManualEvent& operator=(const TManualEvent&) = delete;

  void Signal();
  void Clear();
  // Waits up to `milliseconds` (0xFFFFFFFF: forever). wrSignaled or wrTimeout.
  TWaitResult Wait(uint32_t milliseconds);

private:
  std::mutex m_;
  std::condition_variable cv_;
  bool signaled_ = false;
};

}  // namespace tb
