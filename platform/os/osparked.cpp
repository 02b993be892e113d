// Kept handles: the sharing lock given back and taken again (osparked.h).
#include "platform/os/osparked.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace tb {

namespace {

TOSFileStamp StampOf(const struct stat& st) {
  TOSFileStamp stamp;
  stamp.Device = static_cast<uint64_t>(st.st_dev);
  stamp.Inode = static_cast<uint64_t>(st.st_ino);
  stamp.Mode = static_cast<uint32_t>(st.st_mode);
  stamp.Size = static_cast<int64_t>(st.st_size);
  stamp.ModifySeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
  stamp.ModifyNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
  stamp.ChangeSeconds = static_cast<int64_t>(st.st_ctim.tv_sec);
  stamp.ChangeNanoseconds = static_cast<int64_t>(st.st_ctim.tv_nsec);
  return stamp;
}

}  // namespace

bool OSFileStampOf(TOSHandle handle, TOSFileStamp& stamp) {
  struct stat st;
  // Asks the handle, not a name, so the stamp describes the open file even after a rename. On
  // failure the caller's stamp is left as it was.
  if (fstat(handle, &st) != 0) {
    SetOSError(ERROR_INVALID_HANDLE);
    return false;
  }
  stamp = StampOf(st);
  return true;
}

namespace {
std::atomic<int64_t> gSettleSeconds{2};
}  // namespace

void OSSetStampSettleSeconds(int64_t seconds) { gSettleSeconds = seconds; }

bool OSStampSettled(const TOSFileStamp& stamp) {
  const int64_t kCoarsestTickSeconds = gSettleSeconds.load(std::memory_order_relaxed);
  struct timespec now;
  // Without a clock the stamp counts as unsettled, the cautious answer.
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return false;
  const auto before = [&](int64_t seconds, int64_t nanoseconds) {
    const int64_t ageSeconds = static_cast<int64_t>(now.tv_sec) - seconds;
    // The age must strictly exceed the limit. With 2 seconds, a time of 100 s 500 ns is unsettled
    // at 102 s 500 ns and settled at 102 s 501 ns. A time in the future has a negative age and
    // stays unsettled.
    return ageSeconds > kCoarsestTickSeconds ||
           (ageSeconds == kCoarsestTickSeconds && static_cast<int64_t>(now.tv_nsec) > nanoseconds);
  };
  return before(stamp.ModifySeconds, stamp.ModifyNanoseconds) &&
         before(stamp.ChangeSeconds, stamp.ChangeNanoseconds);
}

bool OSReleaseShare(TOSHandle handle) { return flock(handle, LOCK_UN) == 0; }

bool OSReclaimShare(TOSHandle handle, const std::string& name, const TOSFileStamp& kept,
                    TOSFileStamp& now) {
  // Comes before the name check; in the other order the file could be replaced between the check
  // and the lock.
  if (flock(handle, LOCK_SH | LOCK_NB) != 0) {
    SetOSError(errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
    return false;
  }
  // Checked under the lock: an exclusive opener that replaces or removes the file after this
  // point is refused until the handle closes or gives the lock back.
  struct stat named;
  if (stat(OSPath(name).c_str(), &named) == 0) {
    // Written before the comparison, so it can change even when the call fails. Size and times are
    // not compared here: on success the caller can hold them against the kept stamp to see whether
    // the contents changed.
    now = StampOf(named);
    if (now.SameFile(kept) && now.Mode == kept.Mode) return true;
  }
  // Reached when the name is gone, names another file or has a changed mode; all three report file
  // not found.
  flock(handle, LOCK_UN);
  SetOSError(ERROR_FILE_NOT_FOUND);
  return false;
}

}  // namespace tb
