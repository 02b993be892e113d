#include "platform/ui/worker.h"

#include <condition_variable>

#include "platform/ui/application.h"
#include "platform/ui/form.h"

namespace tb {

namespace {
constexpr const char* kStopped = "The worker was stopped while waiting for the user interface";
}  // namespace

// One Synchronize call: the job waits on cv until done (the call ran) or abandoned (the worker
// is being destroyed and the call will never run).
struct TWorkerThread::TSyncCall {
  std::mutex m;  // guards the three fields below
  std::condition_variable cv;
  bool done = false;
  bool abandoned = false;
  std::exception_ptr error;
};

TWorkerThread::TWorkerThread(TForm* owner, std::string name)
    : TUiComponent(std::move(name)),
      owner_(owner),
      alive_(std::make_shared<std::atomic<bool>>(true)) {
  updateTimer_.SetEnabled(false);
  updateTimer_.SetInterval(100);
  updateTimer_.OnTimer = [this](TUiComponent&) {
    if (running_ && UpdateEnabled() && OnUpdate) OnUpdate(*this);
  };
  if (owner_) owner_->AddWorker(this);
}

TWorkerThread::~TWorkerThread() {
  alive_->store(false);
  terminated_.store(true);
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    stopping_ = true;
    if (pending_) {
      std::lock_guard<std::mutex> callLock(pending_->m);
      pending_->abandoned = true;
      pending_->cv.notify_all();
    }
  }
  if (thread_.joinable()) thread_.join();
  if (owner_) owner_->RemoveWorker(this);
}

void TWorkerThread::Start() {
  if (running_) return;
  if (thread_.joinable()) thread_.join();
  terminated_.store(false);
  error_ = nullptr;
  running_ = true;
  try {
    if (OnStart) OnStart(*this);
  } catch (...) {
    running_ = false;
    throw;
  }
  updateTimer_.SetEnabled(true);
  std::shared_ptr<std::atomic<bool>> alive = alive_;
  thread_ = std::thread([this, alive] {
    std::exception_ptr error;
    try {
      if (OnExecute) OnExecute(*this);
    } catch (...) {
      error = std::current_exception();
    }
    // The failure moves to the user-interface thread; the job keeps no reference to it.
    Application().QueueCall([this, alive, error = std::move(error)]() mutable {
      if (!alive->load()) return;
      error_ = std::move(error);
      Finish();
    });
  });
}

void TWorkerThread::Finish() {
  updateTimer_.SetEnabled(false);
  if (thread_.joinable()) thread_.join();
  running_ = false;
  if (OnFinish) OnFinish(*this);
}

void TWorkerThread::WaitFor() {
  while (running_) {
    if (!Application().ProcessQueuedCalls()) {
      Application().WaitForQueuedCall(std::chrono::milliseconds(100));
    }
  }
}

void TWorkerThread::Synchronize(const std::function<void()>& fn) {
  if (Application().IsUiThread()) {
    fn();
    return;
  }
  auto call = std::make_shared<TSyncCall>();
  {
    std::lock_guard<std::mutex> lock(syncMutex_);
    if (stopping_) throw EUiError(kStopped);
    pending_ = call;
  }
  Application().QueueCall([call, fn] {
    {
      std::lock_guard<std::mutex> lock(call->m);
      if (call->abandoned) return;
    }
    std::exception_ptr error;
    try {
      fn();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(call->m);
    call->error = std::move(error);  // the job alone owns it from here
    call->done = true;
    call->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(call->m);
  call->cv.wait(lock, [&] { return call->done || call->abandoned; });
  const bool abandoned = !call->done;
  // Moved out under the lock: the exception then belongs to this thread alone.
  std::exception_ptr error = std::move(call->error);
  lock.unlock();
  {
    std::lock_guard<std::mutex> pendingLock(syncMutex_);
    if (pending_ == call) pending_.reset();
  }
  if (abandoned) throw EUiError(kStopped);
  if (error) std::rethrow_exception(error);
}

}  // namespace tb
