// Tables that no crash need keep: a workstation's own work tables (a report's), which only it
// uses and which every use fills anew before it reads them. The engine creates, replaces, fills
// and drops such a table without syncing anything of it to the disk: no directory syncs of its
// creation, no commit journal for its rows, no swap journal when a copy replaces it, no sync of
// the lock file when it gets its slot. The bytes written, and what other processes and
// workstations see while this one runs, are those of any other table.
//
// Marked by bare table name (no directory; ".dat" or no extension; letter case ignored), for
// every database of this process.
#pragma once

#include <string>

namespace tb {

void SetScratchTable(const std::string& tableName, bool scratch);
bool IsScratchTable(const std::string& tableName);

}  // namespace tb
