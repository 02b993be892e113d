// Copying one file to a new name with the source's last-write time and read-only attribute,
// as company set-up and template updates need (a copied table or report keeps its date).
#pragma once

#include <cstdint>
#include <string>

namespace tb {

// Result codes of CopyFileKeepDate.
enum : int32_t {
  COPY_OK = 0,
  COPY_SOURCE_MISSING = 1,      // the source's attributes cannot be read or it cannot be opened
  COPY_TARGET_NOT_CREATED = 2,  // the target cannot be created (missing folder, read-only, in use)
  COPY_READ_FAILED = 3,
  COPY_WRITE_FAILED = 4,     // a write failed or was short, or the date or attribute could
                             // not be given to the target
  COPY_DATE_UNREADABLE = 5,  // the source's last-write time cannot be read
};

// Copies source to target (an existing target is overwritten) in 4096-byte blocks, then gives
// the target the source's last-write time (to the nanosecond) and read-only attribute. On any
// failure after the target was created, the partial target is deleted: nothing is left behind.
// Names are engine names (OSPath rules). Never throws for a file-system failure.
int32_t CopyFileKeepDate(const std::string& source, const std::string& target);

}  // namespace tb
