/*
 * Moves a modification time between an open descriptor and TOSFileTime with fstat and futimens,
 * passing errno on as the last error.
 */
#include "platform/os/osfiletime.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os/oserrno.h"

namespace tb {

bool OSGetFileTime(TOSHandle handle, TOSFileTime& time) {
  if (handle < 0) {
    SetOSError(ERROR_INVALID_HANDLE);
    return false;
  }
  struct stat st;
  if (fstat(handle, &st) != 0) return SetErrnoError(errno);
  time.Seconds = st.st_mtim.tv_sec;
  time.Nanoseconds = static_cast<int32_t>(st.st_mtim.tv_nsec);
  return true;
}

bool OSSetFileTime(TOSHandle handle, const TOSFileTime& time) {
  if (handle < 0) {
    SetOSError(ERROR_INVALID_HANDLE);
    return false;
  }
  // futimens gives UTIME_NOW and UTIME_OMIT, both outside this range, a special meaning in
  // tv_nsec, so such values must not reach it.
  if (time.Nanoseconds < 0 || time.Nanoseconds > 999'999'999) {
    SetOSError(ERROR_INVALID_PARAMETER);
    return false;
  }
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.Seconds);
  times[1].tv_nsec = time.Nanoseconds;
  if (futimens(handle, times) != 0) return SetErrnoError(errno);
  return true;
}

}  // namespace tb
