// An interval timer that calls its handler on a thread of its own, with no message loop.
//
// The session's keep-alive ping and the server's periodic jobs use it. While the timer is runnable
// (Enabled, Interval not 0, a handler assigned) one TTimerThread waits Interval milliseconds
// between calls of the handler. Any change of Enabled, Interval or OnTimer stops that thread and,
// when the timer is still runnable, starts a fresh one: the interval restarts at the change.
//
// Stopping waits for the thread to end, so once a setter or the destructor has returned, no call
// of the handler is running or will start: the handler may use its owner until then and never
// after. The one exception is a handler that changes or frees its own timer: its thread cannot
// wait for itself, so that call finishes on its own; the thread touches neither the timer nor the
// owner after the handler returns, and a later change or the destructor, called from another
// thread, waits for it.
//
// The handler runs on the timer thread and takes whatever lock its work needs. Settings are
// changed by the owning thread, or by the handler itself while the owner leaves the timer alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tb {

class TThreadTimer;
struct TTimerThread;

// Handler of a timer, called with the timer as sender.
using TTimerEvent = std::function<void(TThreadTimer& sender)>;

class TThreadTimer {
public:
  // Interval 1,000 ms, disabled, no handler, no thread.
  TThreadTimer() = default;
  // Disables the timer and waits for its thread.
  ~TThreadTimer();
  TThreadTimer(const TThreadTimer&) = delete;
  TThreadTimer& operator=(const TThreadTimer&) = delete;

  uint32_t Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  // Each restarts the timer when the value changes (SetOnTimer always).
  void SetInterval(uint32_t milliseconds);
  void SetEnabled(bool enabled);
  void SetOnTimer(TTimerEvent handler);

  // True while a timer thread runs for this timer.
  bool Running() const { return thread_ != nullptr; }

  // Calls the handler when one is assigned.
  void DoTimer();

private:
  void UpdateTimer();
  // Ends the running thread (if any) and every thread that stopped itself earlier.
  void StopThreads(bool destroying);

  uint32_t interval_ = 1000;  // 0: not running
  bool enabled_ = false;
  TTimerEvent onTimer_;
  std::shared_ptr<TTimerThread> thread_;                // the running thread, or none
  std::vector<std::shared_ptr<TTimerThread>> retired_;  // stopped from their own handler
};

}  // namespace tb
