#include "app/helpers/filecopy.h"

#include <array>

#include "platform/os/osfile.h"
#include "platform/os/osfiletime.h"

namespace tb {

namespace {

constexpr int32_t kBlockSize = 4096;

// The transfer itself, both files open; the caller closes them.
int32_t CopyContents(TOSHandle from, TOSHandle to) {
  std::array<char, kBlockSize> buffer;
  int64_t offset = 0;
  for (;;) {
    int32_t got = OSReadAt(from, buffer.data(), kBlockSize, offset);
    if (got < 0) return COPY_READ_FAILED;
    if (got > 0 && OSWriteAt(to, buffer.data(), got, offset) != got) return COPY_WRITE_FAILED;
    offset += got;
    // A short read ends the copy; a length that is a multiple of the block ends on a read of 0.
    if (got < kBlockSize) break;
  }
  TOSFileTime time;
  if (!OSGetFileTime(from, time)) return COPY_DATE_UNREADABLE;
  if (!OSSetFileTime(to, time)) return COPY_WRITE_FAILED;
  return COPY_OK;
}

}  // namespace

int32_t CopyFileKeepDate(const std::string& source, const std::string& target) {
  const int readOnly = GetFileReadOnlyState(source);
  if (readOnly < 0) return COPY_SOURCE_MISSING;
  TOSHandle from = OSOpenFile(source, true, false, false, false);
  if (from == INVALID_OS_HANDLE) return COPY_SOURCE_MISSING;
  TOSHandle to = OSCreateFile(target, false, false);
  if (to == INVALID_OS_HANDLE) {
    OSCloseFile(from);
    return COPY_TARGET_NOT_CREATED;
  }
  int32_t result = CopyContents(from, to);
  OSCloseFile(from);
  // Closing can be where a delayed write error shows.
  if (!OSCloseFile(to) && result == COPY_OK) result = COPY_WRITE_FAILED;
  // The attribute comes last: a read-only target could not be deleted on a failure.
  if (result == COPY_OK && readOnly == 1 && !SetFileReadOnlyState(target, true))
    result = COPY_WRITE_FAILED;
  if (result != COPY_OK) DeleteOSFile(target);
  return result;
}

}  // namespace tb
