// The thread's last system error and its mapping to engine error codes.
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/osfile.h"
#include "platform/os/oserrno.h"

namespace tb {

namespace {
// Each thread keeps its own, as the engine's sessions fail independently.
thread_local uint32_t tLastOSError = ERROR_SUCCESS;
}  // namespace

uint32_t GetOSError() { return tLastOSError; }

void SetOSError(uint32_t code) { tLastOSError = code; }

int32_t OSErrorToEngineError(uint32_t osError) {
  // No room for a file (a full disk, or no inode left to create one) is a write that failed,
  // whichever call met it: the error tells it as a write does.
  if (IsDiskFullError(osError)) return 9218;
  switch (osError) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return 11010;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 11012;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_ALREADY_EXISTS:
      return 11013;
    case ERROR_INVALID_HANDLE:
      return 11014;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return 11016;
    case ERROR_INVALID_DRIVE:
      return 11023;
    case ERROR_NOT_SAME_DEVICE:
      return 11025;
    default:
      return 11047;
  }
}

bool IsDiskFullError(uint32_t osError) {
  return osError == ERROR_ERRNO_BASE + ENOSPC || osError == ERROR_ERRNO_BASE + EDQUOT ||
         IsFileSizeLimitError(osError);
}

bool IsFileSizeLimitError(uint32_t osError) { return osError == ERROR_ERRNO_BASE + EFBIG; }

bool IsNameTooLongError(uint32_t osError) { return osError == ERROR_ERRNO_BASE + ENAMETOOLONG; }

std::string OSErrorText(uint32_t osError) {
  if (IsFileSizeLimitError(osError)) return "the file reached the size limit this process may write";
  if (IsDiskFullError(osError)) return "the disk is full";
  switch (osError) {
    case ERROR_SUCCESS: return "no system error";
    case ERROR_FILE_NOT_FOUND: return "the file is missing";
    case ERROR_PATH_NOT_FOUND: return "the folder is missing";
    case ERROR_TOO_MANY_OPEN_FILES: return "too many open files";
    case ERROR_ACCESS_DENIED: return "access denied";
    case ERROR_INVALID_HANDLE: return "invalid handle";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return "not enough memory";
    case ERROR_SHARING_VIOLATION: return "the file is in use";
    case ERROR_LOCK_VIOLATION: return "the file is locked";
    case ERROR_ALREADY_EXISTS: return "the file exists";
    case ERROR_INVALID_PARAMETER: return "invalid parameter";
    default: break;
  }
  if (osError > ERROR_ERRNO_BASE)
    return std::strerror(static_cast<int>(osError - ERROR_ERRNO_BASE));
  return "system error " + std::to_string(osError);
}

namespace {

// errno values with a classic number of their own; every other errno is ERROR_ERRNO_BASE plus
// itself. The first row of a classic number is the errno that number stands for.
constexpr struct {
  int Errno;
  uint32_t OSError;
} kClassicErrors[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},      {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {EACCES, ERROR_ACCESS_DENIED},       {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
    {EBADF, ERROR_INVALID_HANDLE},       {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EXDEV, ERROR_NOT_SAME_DEVICE},      {EEXIST, ERROR_ALREADY_EXISTS},
    {EINVAL, ERROR_INVALID_PARAMETER},
};

// Classic numbers this layer sets on its own terms (a refused share or range lock), by the errno
// of the system call that was refused.
constexpr struct {
  uint32_t OSError;
  int Errno;
} kOwnErrors[] = {
    {ERROR_OUTOFMEMORY, ENOMEM},        {ERROR_INVALID_DRIVE, ENODEV},
    {ERROR_SHARING_VIOLATION, EWOULDBLOCK}, {ERROR_LOCK_VIOLATION, EAGAIN},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
};

}  // namespace

uint32_t ErrnoToOSError(int err) {
  if (err == 0) return ERROR_SUCCESS;
  for (const auto& row : kClassicErrors)
    if (row.Errno == err) return row.OSError;
  return ERROR_ERRNO_BASE + static_cast<uint32_t>(err);
}

int OSErrorNumber(uint32_t osError) {
  if (osError > ERROR_ERRNO_BASE) return static_cast<int>(osError - ERROR_ERRNO_BASE);
  for (const auto& row : kClassicErrors)
    if (row.OSError == osError) return row.Errno;
  for (const auto& row : kOwnErrors)
    if (row.OSError == osError) return row.Errno;
  return static_cast<int>(osError);
}

}  // namespace tb
