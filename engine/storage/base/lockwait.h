// Lock waits that their thread's owner may give up.
//
// A lock that is refused is tried again after a pause, up to a retry count (about 100 seconds
// with the table-lock defaults). A thread that serves someone who may go away meanwhile (the
// database server's connection thread: the client's process dies, the server stops) sets a
// watch for the time it works. Every lock loop asks LockWaitAbandoned after each pause, before
// it tries again, and once the watch says the work is no longer wanted the loop fails as if its
// retries had run out. The first attempt is always made: only waiting is given up, so a request
// that had to wait never takes the lock once its owner is gone. Cleaning up after the owner (a
// rollback, releasing locks) happens without a watch.
//
// Threading: a watch belongs to the thread that set it; watches nest (the inner one holds while
// it lives).
#pragma once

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

}  // namespace tb
