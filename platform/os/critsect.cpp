// Manual-reset events.
#include <chrono>

#include "platform/os/critsect.h"

namespace tb {

void TManualEvent::Signal() {
  {
    std::lock_guard<std::mutex> guard(m_);
    signaled_ = true;
  }
  // Every waiter is woken, since the event stays set for all of them.
  cv_.notify_all();
}

void TManualEvent::Clear() {
  std::lock_guard<std::mutex> guard(m_);
  signaled_ = false;
}

TWaitResult TManualEvent::Wait(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(m_);
  if (milliseconds == 0xFFFFFFFFu) {
    cv_.wait(lock, [this] { return signaled_; });
    return wrSignaled;
  }
  // One fixed deadline, so a spurious wake does not start the time over; with 0 the flag is just
  // tested.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  return cv_.wait_until(lock, deadline, [this] { return signaled_; }) ? wrSignaled : wrTimeout;
}

}  // namespace tb
