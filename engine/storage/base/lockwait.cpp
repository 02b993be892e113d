#include "engine/storage/base/lockwait.h"

#include <atomic>
#include <utility>

#include "platform/os/osinfo.h"

namespace tb {

namespace {

thread_local TLockWaitWatch* currentWatch = nullptr;
std::atomic<TLockWaitListener*> listener{nullptr};

}  // namespace

TLockWaitWatch::TLockWaitWatch(std::function<bool()> abandoned)
    : abandoned_(std::move(abandoned)), outer_(currentWatch) {
  currentWatch = this;
}

TLockWaitWatch::~TLockWaitWatch() { currentWatch = outer_; }

bool LockWaitAbandoned() {
  const TLockWaitWatch* watch = currentWatch;
  return watch != nullptr && watch->abandoned_ && watch->abandoned_();
}

void SetLockWaitListener(TLockWaitListener* l) { listener.store(l); }

namespace {

// One wait for a refused lock: made before the first attempt, asked after each pause whether to
// stop (the thread's watch, or the listener). Ending it tells the listener.
class TLockWait {
public:
  TLockWait() : start_(std::chrono::steady_clock::now()) {}
  ~TLockWait() {
    if (told_ != nullptr) told_->WaitEnded();
  }
  TLockWait(const TLockWait&) = delete;
  TLockWait& operator=(const TLockWait&) = delete;

  // True when waiting is to stop now.
  bool GiveUp() {
    if (LockWaitAbandoned()) return true;
    // The first listener asked is the one told of the end, whatever is installed meanwhile.
    TLockWaitListener* l = told_ != nullptr ? told_ : listener.load();
    if (l == nullptr) return false;
    told_ = l;
    return l->Waiting(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start_));
  }

private:
  std::chrono::steady_clock::time_point start_;
  TLockWaitListener* told_ = nullptr;  // the listener that heard of this wait, told of its end
};

}  // namespace

bool RetryLocking(uint32_t retryCount, uint32_t waitTime, const std::function<bool()>& attempt) {
  TLockWait wait;
  for (uint32_t failures = 0;;) {
    if (attempt()) return true;
    if (++failures > retryCount) return false;
    SleepMilliseconds(waitTime);
    if (wait.GiveUp()) return false;
  }
}

}  // namespace tb
