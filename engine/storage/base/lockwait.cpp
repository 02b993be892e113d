#include "engine/storage/base/lockwait.h"

#include <atomic>
#include <utility>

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

TLockWait::TLockWait() : start_(std::chrono::steady_clock::now()) {}

TLockWait::~TLockWait() {
  if (told_ != nullptr) told_->WaitEnded();
}

bool TLockWait::GiveUp() {
  if (LockWaitAbandoned()) return true;
  // The first listener asked is the one told of the end, whatever is installed meanwhile.
  TLockWaitListener* l = told_ != nullptr ? told_ : listener.load();
  if (l == nullptr) return false;
  told_ = l;
  return l->Waiting(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_));
}

}  // namespace tb
