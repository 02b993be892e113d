#include "engine/storage/base/lockwait.h"

#include <utility>

namespace tb {

namespace {

thread_local TLockWaitWatch* currentWatch = nullptr;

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

}  // namespace tb
