// TWorkerThread: the worker of the long jobs.
//
// Start (ignored while the worker runs) runs OnStart on the user-interface thread, then OnExecute
// on a new std::thread; while it runs, OnUpdate runs on the user-interface thread every
// UpdateInterval ms (about 100) while UpdateEnabled; when OnExecute returns or raises, OnFinish
// runs on the user-interface thread (the failure is kept in Error(), not reported). Running() is
// true from Start until the job has ended and its finish begins (so OnFinish may close the form). Synchronize, called by the job, blocks until the
// user-interface thread ran the call (at once when called on that thread); an exception of the
// call is rethrown in the job. The job checks Terminated() to stop early.
//
// The owning form refuses to close while its worker runs (TForm::CloseQuery).
//
// Threads: Start, Terminate, WaitFor and the events other than OnExecute belong to the
// user-interface thread; Terminated and Synchronize to the job. The worker must not be destroyed
// while running: the destructor sets Terminated, then waits for the job and drops its finish.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/ui/control.h"
#include "platform/ui/timer.h"

namespace tb {

class TForm;

class TWorkerThread : public TUiComponent {
 public:
  // owner: the form that must not close while the worker runs (may be null).
  explicit TWorkerThread(TForm* owner, std::string name = {});
  ~TWorkerThread() override;

  TNotifyEvent OnStart;    // user-interface thread, before the job starts
  TNotifyEvent OnExecute;  // the job, on the worker's own thread
  TNotifyEvent OnUpdate;   // user-interface thread, periodically while UpdateEnabled
  TNotifyEvent OnFinish;   // user-interface thread, after the job returned or raised

  bool UpdateEnabled() const { return updateEnabled_.load(); }
  void SetUpdateEnabled(bool on) { updateEnabled_.store(on); }
  int UpdateInterval() const { return updateTimer_.Interval(); }
  void SetUpdateInterval(int ms) { updateTimer_.SetInterval(ms); }

  void Start();
  bool Running() const { return running_; }
  // Asks the job to stop; the job sees Terminated().
  void Terminate() { terminated_.store(true); }
  bool Terminated() const { return terminated_.load(); }
  // The job's failure of the last run (null when it returned normally).
  std::exception_ptr Error() const { return error_; }
  // User-interface thread: processes queued calls until the run finished (OnFinish has run).
  void WaitFor();
  // From the job: runs fn on the user-interface thread and waits for it.
  void Synchronize(const std::function<void()>& fn);

 private:
  void Finish();
  TForm* owner_;
  TTimer updateTimer_;
  std::thread thread_;
  bool running_ = false;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> updateEnabled_{true};
  std::exception_ptr error_;
  // Shared with the queued finishing call so a destroyed worker drops it safely.
  std::shared_ptr<std::atomic<bool>> alive_;
  // The job's Synchronize call waiting for the user-interface thread (at most one: one job).
  struct TSyncCall;
  std::mutex syncMutex_;  // guards pending_ and stopping_
  std::shared_ptr<TSyncCall> pending_;
  bool stopping_ = false;  // the destructor runs: no new synchronised call may wait
};

}  // namespace tb
