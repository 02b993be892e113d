// The last-write time of an open file, read and set exactly (to the nanosecond the file system
// keeps), so that a copy can carry its source's date.
#pragma once

#include <cstdint>

#include "platform/os/osfile.h"

namespace tb {

// Seconds since 1970-01-01 UTC and the nanoseconds within that second (0..999,999,999).
struct TOSFileTime {
  int64_t Seconds = 0;
  int32_t Nanoseconds = 0;
  bool operator==(const TOSFileTime&) const = default;
};

// False with the last error set when the handle is invalid or the time cannot be read.
bool OSGetFileTime(TOSHandle handle, TOSFileTime& time);
// Sets the last-write time (the last-access time is left as it is); False with the last error
// set when the system refuses (not the file's owner, invalid nanoseconds).
bool OSSetFileTime(TOSHandle handle, const TOSFileTime& time);

}  // namespace tb
