// Lock waits that their thread's owner may give up, and the process's listener of lock waits.
//
// A lock that is refused is tried again after a pause, up to a retry count (about 100 seconds
// with the table-lock defaults). A thread that serves someone who may go away meanwhile (the
// database server's connection thread: the client's process dies, the server stops) sets a
// watch for the time it works. Every lock loop (RetryLocking) asks after each pause, before it
// tries again, and once the watch says the work is no longer wanted the loop fails as if its
// retries had run out. The first attempt is always made: only waiting is given up, so a request
// that had to wait never takes the lock once its owner is gone. Cleaning up after the owner (a
// rollback, releasing locks) happens without a watch.
//
// A program may also listen to every lock wait of the process (SetLockWaitListener): it is told,
// on the waiting thread, how long the wait has lasted after each pause, may end the wait the same
// way (a bound of its own, in time rather than in retries), and is told when a wait it heard of
// is over. The engine's settings stay as they are for everyone else (the database server has no
// listener).
//
// Threading: a watch belongs to the thread that set it; watches nest (the inner one holds while
// it lives). The listener is process-wide and called on whichever thread waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tb {

class TLockWaitWatch {
public:
  // `abandoned` is asked on this thread before each retry of a refused lock; it must be cheap.
  explicit TLockWaitWatch(std::function<bool()> abandoned);
  ~TLockWaitWatch();
  TLockWaitWatch(const TLockWaitWatch&) = delete;
  TLockWaitWatch& operator=(const TLockWaitWatch&) = delete;

private:
  friend bool LockWaitAbandoned();
  std::function<bool()> abandoned_;
  TLockWaitWatch* outer_;
};

// Whether this thread's watch says to stop waiting for locks; false without a watch.
bool LockWaitAbandoned();

// Hears every lock wait of the process. Both calls come on the waiting thread, which may be any
// thread, and must be cheap: Waiting comes after every pause of a few milliseconds.
class TLockWaitListener {
public:
  virtual ~TLockWaitListener() = default;
  // After each pause of a refused lock; `waited` since the wait began. True ends the wait: the
  // lock fails as when its retries ran out.
  virtual bool Waiting(std::chrono::milliseconds waited) = 0;
  // Once a wait this listener heard of is over, the lock obtained or not.
  virtual void WaitEnded() noexcept = 0;
};

// Installs the process's listener (null: none). The listener must stay alive until it has been
// replaced and no lock wait that began before is still going on (in practice: installed at
// start-up and removed once the program's work is over). Any thread.
void SetLockWaitListener(TLockWaitListener* listener);

// A lock loop: `attempt` is made, and while it is refused it is made again after a pause of
// `waitTime` ms, up to `retryCount` more times; True once it succeeds. Waiting stops early,
// False as when the retries run out, once the thread's watch or the listener says so (asked
// after each pause, before the next attempt); the listener is told when a wait it heard of ends.
bool RetryLocking(uint32_t retryCount, uint32_t waitTime, const std::function<bool()>& attempt);

}  // namespace tb
