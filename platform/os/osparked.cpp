// Kept handles: the sharing lock given back and taken again (osparked.h).
#include "platform/os/osparked.h"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>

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
  if (fstat(handle, &st) != 0) {
    SetOSError(ERROR_INVALID_HANDLE);
    return false;
  }
  stamp = StampOf(st);
  return true;
}

bool OSReleaseShare(TOSHandle handle) { return flock(handle, LOCK_UN) == 0; }

bool OSReclaimShare(TOSHandle handle, const std::string& name, const TOSFileStamp& kept,
                    TOSFileStamp& now) {
  if (flock(handle, LOCK_SH | LOCK_NB) != 0) {
    SetOSError(errno == EWOULDBLOCK ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
    return false;
  }
  // Checked under the lock: an exclusive opener that replaces or removes the file after this
  // point is refused until the handle closes or gives the lock back.
  struct stat named;
  if (stat(OSPath(name).c_str(), &named) == 0) {
    now = StampOf(named);
    if (now.SameFile(kept) && now.Mode == kept.Mode) return true;
  }
  flock(handle, LOCK_UN);
  SetOSError(ERROR_FILE_NOT_FOUND);
  return false;
}

}  // namespace tb
