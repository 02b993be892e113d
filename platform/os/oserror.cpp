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
         osError == ERROR_ERRNO_BASE + EFBIG;
}

std::string OSErrorText(uint32_t osError) {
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

uint32_t ErrnoToOSError(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ERRNO_BASE + static_cast<uint32_t>(err);
  }
}

}  // namespace tb
