/*
 * Keeps the program-wide user-interface state and carries work from other threads to the
 * user-interface thread. Calls wait in a mutex-guarded queue until that thread runs
 * ProcessQueuedCalls; Synchronize builds on the same queue and adds a promise to wait on. Queueing
 * calls and changing the cursor work without a front end, which is told only when one is
 * installed. The guards at the end set a state for a scope and undo it on leaving.
 */
#include "platform/ui/application.h"

#include <algorithm>
#include <future>
#include <memory>

#include "platform/ui/control.h"
#include "platform/ui/timer.h"

namespace tb {

TApplication::TApplication() : uiThread_(std::this_thread::get_id()) {}

TFrontEnd& TApplication::FrontEnd() const {
  TFrontEnd* fe = frontEnd_.load();
  if (!fe) throw EUiError("No user-interface front end is installed");
  return *fe;
}

void TApplication::SetFrontEnd(TFrontEnd* frontEnd) { frontEnd_ = frontEnd; }

void TApplication::SetUiThread() { uiThread_.store(std::this_thread::get_id()); }

bool TApplication::IsUiThread() const { return uiThread_.load() == std::this_thread::get_id(); }

// Wakes the user-interface thread both ways it may be waiting: on the condition variable in
// WaitForQueuedCall, or inside the front end.
void TApplication::QueueCall(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.push_back(std::move(fn));
  }
  queueCv_.notify_all();
  if (TFrontEnd* fe = frontEnd_.load()) fe->WakeUp();
}

bool TApplication::ProcessQueuedCalls() {
  bool ran = false;
  std::exception_ptr first;
  for (;;) {
    std::function<void()> fn;
    {
      // The lock covers only the removal. Holding it while fn runs would deadlock as soon as fn
      // queued another call.
      std::lock_guard<std::mutex> lock(queueMutex_);
      if (queue_.empty()) break;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    ran = true;
    try {
      fn();
    } catch (...) {
      // Later calls still run (a worker waits on each); the first failure is raised after.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  return ran;
}

bool TApplication::WaitForQueuedCall(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(queueMutex_);
  return queueCv_.wait_for(lock, timeout, [this] { return !queue_.empty(); });
}

void TApplication::Synchronize(const std::function<void()>& fn) {
  // Queueing here would block the very thread that has to run the call.
  if (IsUiThread()) {
    fn();
    return;
  }
  // The promise is shared with the queued call so it stays valid whichever side ends first.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  QueueCall([fn, done] {
    try {
      fn();
      done->set_value();
    } catch (...) {
      // Handed over to the waiting thread, which raises it.
      done->set_exception(std::current_exception());
    }
  });
  // Blocks until the user-interface thread processes the queue, so the caller must not hold a lock
  // that thread needs meanwhile.
  finished.get();
}

void TApplication::AddTimer(TTimer* timer) { timers_.push_back(timer); }

void TApplication::RemoveTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::SetCursor(TCursor cursor) {
  cursor_.store(cursor);
  if (TFrontEnd* fe = frontEnd_.load()) fe->CursorChanged(cursor);
}

// Built on first use, which makes the first calling thread the user-interface thread until
// SetUiThread says otherwise.
TApplication& Application() {
  static TApplication app;
  return app;
}

TCursorGuard::TCursorGuard(TCursor cursor) : saved_(Application().Cursor()) {
  Application().SetCursor(cursor);
}

TCursorGuard::~TCursorGuard() { Application().SetCursor(saved_); }

TBusyWindowGuard::TBusyWindowGuard(const std::string& message)
    : handle_(ShowBusyWindow(message)) {}

TBusyWindowGuard::~TBusyWindowGuard() {
  // The front end may have been removed while the window was up; then closing is skipped.
  if (Application().HasFrontEnd()) CloseBusyWindow(handle_);
}

}  // namespace tb
