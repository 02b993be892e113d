#include "platform/ui/application.h"

#include <algorithm>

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

void TApplication::AddTimer(TTimer* timer) { timers_.push_back(timer); }

void TApplication::RemoveTimer(TTimer* timer) {
  timers_.erase(std::remove(timers_.begin(), timers_.end(), timer), timers_.end());
}

void TApplication::SetCursor(TCursor cursor) {
  cursor_.store(cursor);
  if (TFrontEnd* fe = frontEnd_.load()) fe->CursorChanged(cursor);
}

TApplication& Application() {
  static TApplication app;
  return app;
}

TCursorGuard::TCursorGuard(TCursor cursor) : saved_(Application().Cursor()) {
  Application().SetCursor(cursor);
}

TCursorGuard::~TCursorGuard() { Application().SetCursor(saved_); }

TBusyWindowGuard::TBusyWindowGuard(const std::string& message)
    : handle_(Application().FrontEnd().ShowBusyWindow(message)) {}

TBusyWindowGuard::~TBusyWindowGuard() {
  if (Application().HasFrontEnd()) Application().FrontEnd().CloseBusyWindow(handle_);
}

}  // namespace tb
