// Internal to platform/os: turning errno values into the thread's last system error.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

// Classic system error number for an errno value (see osfile.h for the table).
uint32_t ErrnoToOSError(int err);

// Sets the last error from errno `err`. A missing name whose directory is missing too is
// "path not found" rather than "file not found", so `path` (a Linux path) is looked at for
// ENOENT. Returns false, for use as the failing result.
bool SetErrnoError(int err, const std::string& path = std::string());

}  // namespace tb
