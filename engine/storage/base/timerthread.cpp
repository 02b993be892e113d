#include "engine/storage/base/timerthread.h"

#include <thread>

#include "platform/os/critsect.h"

namespace tb {

// One run of a timer. Shared by the timer and the thread itself, so that a thread whose handler
// freed the timer still has its own state to finish with.
struct TTimerThread {
  TThreadTimer* Timer;  // followed only between a time-out and the end of the handler call
  uint32_t Interval;    // copied at start
  TManualEvent Wake;    // signalled once, to stop; never cleared, so a stop cannot be lost
  TManualEvent Started;  // signalled once the timer has stored Thread and holds this run
  std::thread Thread;

  void Execute() {
    // A handler may change its timer, which reads Thread and the timer's own reference to this
    // run: the first call waits until both are in place.
    Started.Wait(0xFFFFFFFFu);
    while (Wake.Wait(Interval) == wrTimeout) Timer->DoTimer();
  }
};

TThreadTimer::~TThreadTimer() {
  enabled_ = false;
  StopThreads(true);
}

void TThreadTimer::SetInterval(uint32_t milliseconds) {
  if (milliseconds == interval_) return;
  StopThreads(false);
  interval_ = milliseconds;
  UpdateTimer();
}

void TThreadTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  StopThreads(false);
  enabled_ = enabled;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(TTimerEvent handler) {
  // The running thread may be reading the handler: it ends before the handler changes.
  StopThreads(false);
  onTimer_ = std::move(handler);
  UpdateTimer();
}

void TThreadTimer::DoTimer() {
  // A copy, because the handler may replace itself while it runs.
  const TTimerEvent handler = onTimer_;
  if (handler) handler(*this);
}

void TThreadTimer::UpdateTimer() {
  StopThreads(false);
  if (interval_ == 0 || !enabled_ || !onTimer_) return;
  auto run = std::make_shared<TTimerThread>();
  run->Timer = this;
  run->Interval = interval_;
  run->Thread = std::thread([run] { run->Execute(); });
  thread_ = run;
  run->Started.Signal();
}

void TThreadTimer::StopThreads(bool destroying) {
  if (thread_) {
    thread_->Wake.Signal();
    retired_.push_back(std::move(thread_));
    thread_ = nullptr;
  }
  const std::thread::id self = std::this_thread::get_id();
  for (auto it = retired_.begin(); it != retired_.end();) {
    TTimerThread& run = **it;
    if (run.Thread.get_id() != self) {
      run.Thread.join();
      it = retired_.erase(it);
    } else if (destroying) {
      // The handler is freeing its own timer: its thread ends by itself once the handler
      // returns, holding its own reference to the state.
      run.Thread.detach();
      it = retired_.erase(it);
    } else {
      ++it;  // the handler changed its own timer: joined by a later stop from another thread
    }
  }
}

}  // namespace tb
