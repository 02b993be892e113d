// TApplication: the program-wide user-interface state — the front end in use, the user-interface
// thread, the queue of calls other threads hand to it, the live timers, the screen cursor, the
// keyboard's Insert toggle and the format settings the controls parse and show with.
//
// Threads: QueueCall, Cursor/SetCursor and IsUiThread may be called from any thread; the rest
// belongs to the user-interface thread (the thread that constructed the application object or
// last called SetUiThread). The queue is guarded by its own mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/formatsettings.h"
#include "platform/ui/frontend.h"

namespace tb {

class TTimer;
class TForm;

class TApplication {
 public:
  TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // The front end in use; raises EUiError when none is installed.
  TFrontEnd& FrontEnd() const;
  bool HasFrontEnd() const { return frontEnd_.load() != nullptr; }
  // Installs (or, with null, removes) the front end; does not own it.
  void SetFrontEnd(TFrontEnd* frontEnd);

  // --- Threads
  void SetUiThread();  // the calling thread becomes the user-interface thread
  bool IsUiThread() const;
  // Any thread: run fn on the user-interface thread at its next event processing.
  void QueueCall(std::function<void()> fn);
  // User-interface thread: runs every queued call (also those queued meanwhile); true when any
  // ran. A call that raises is run to its end first; the first exception is rethrown afterwards.
  bool ProcessQueuedCalls();
  // User-interface thread: waits until a call is queued or the time is up; true when one is.
  bool WaitForQueuedCall(std::chrono::milliseconds timeout);
  // Any thread: runs fn on the user-interface thread and waits for it (inline when called there);
  // an exception fn raises is raised in the calling thread.
  void Synchronize(const std::function<void()>& fn);

  // --- Timers (TTimer registers itself)
  void AddTimer(TTimer* timer);
  void RemoveTimer(TTimer* timer);
  const std::vector<TTimer*>& Timers() const { return timers_; }

  // --- Screen cursor (any thread): the hourglass of long operations
  TCursor Cursor() const { return cursor_.load(); }
  void SetCursor(TCursor cursor);

  // --- Keyboard: the Insert key toggles typing between inserting and overwriting.
  bool InsertToggled() const { return insertToggled_; }
  void SetInsertToggled(bool on) { insertToggled_ = on; }

  // Settings the date, number and money controls use.
  TFormatSettings& FormatSettings() { return formatSettings_; }
  const TFormatSettings& FormatSettings() const { return formatSettings_; }

  std::string Title;
  TForm* MainForm = nullptr;
  // An exception that escaped an event handler, handed over by the front end (the silent EAbort
  // excepted) to tell the user; unset, the front end shows its text as an error.
  // User-interface thread.
  std::function<void(const std::exception_ptr&)> OnException;

 private:
  std::atomic<TFrontEnd*> frontEnd_{nullptr};  // read from any thread (cursor, wake-up)
  std::atomic<std::thread::id> uiThread_;
  mutable std::mutex queueMutex_;  // guards queue_
  std::condition_variable queueCv_;
  std::deque<std::function<void()>> queue_;
  std::vector<TTimer*> timers_;
  std::atomic<TCursor> cursor_{TCursor::Default};
  bool insertToggled_ = false;
  TFormatSettings formatSettings_;
};

// The one application object of the program.
TApplication& Application();

// Sets the hourglass (or another cursor) for its scope and puts back the one it found.
class TCursorGuard {
 public:
  explicit TCursorGuard(TCursor cursor = TCursor::HourGlass);
  ~TCursorGuard();
  TCursorGuard(const TCursorGuard&) = delete;
  TCursorGuard& operator=(const TCursorGuard&) = delete;

 private:
  TCursor saved_;
};

// Shows the busy window for its scope.
class TBusyWindowGuard {
 public:
  explicit TBusyWindowGuard(const std::string& message);
  ~TBusyWindowGuard();
  TBusyWindowGuard(const TBusyWindowGuard&) = delete;
  TBusyWindowGuard& operator=(const TBusyWindowGuard&) = delete;

 private:
  int handle_;
};

}  // namespace tb
