// Internal to platform/os: turning errno values into the thread's last system error, and the
// marks the layer keeps per descriptor.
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

// Forgets what the layer marked on descriptor `fd` (read-only handles), for a caller that
// closes it otherwise than by OSCloseFile.
void ForgetHandleMarks(int fd);

// OSCreateNewFile at the Linux path `path`, taken as it is.
int CreateNewFileAt(const std::string& path, bool syncDirectory);

}  // namespace tb
