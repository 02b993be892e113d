#include "app/helpers/stalelock.h"

#include <cstdint>

#include "platform/os/osfile.h"
#include "platform/rtl/datetime.h"

namespace tb {

namespace {

// Today's date packed as the high half of a file stamp (GetFileAgeDos): bits 15..9 the year
// since 1980, 8..5 the month, 4..0 the day.
uint16_t TodayDosDate() {
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

}  // namespace

bool ResetStaleLockFile(const std::string& lockFileName,
                        const std::function<void()>& dropConnections) {
  if (!OSFileExists(lockFileName)) return false;
  const int32_t stamp = GetFileAgeDos(lockFileName);
  if (stamp != -1 && static_cast<uint16_t>(static_cast<uint32_t>(stamp) >> 16) == TodayDosDate()) {
    return false;
  }
  if (dropConnections) dropConnections();
  // The exclusive open succeeds only while no other handle of any process is open, and keeps
  // every new one out until the name is gone.
  const TOSHandle handle = OSOpenFile(lockFileName, false, true, false, false);
  if (handle == INVALID_OS_HANDLE) return false;
  const bool deleted = OSDeleteOpenFile(handle, lockFileName);
  OSCloseFile(handle);
  return deleted;
}

}  // namespace tb
