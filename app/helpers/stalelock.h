// The start-up step that clears an engine lock file ("tabra.lck") left over from another day.
//
// A lock file only coordinates the processes that have it open: its slot table is rebuilt by
// the next process when it is missing. A file dated another day is taken to be left over from
// a crash and is deleted, but only when no process holds it: the engine keeps its lock file open
// (shared) for as long as it uses the database, so this step first opens it exclusively, which
// the operating-system layer refuses while any other handle is open. A workstation that has been
// running since yesterday therefore keeps its lock file, and with it the byte-range locks that
// keep the other workstations' transactions apart; deleting that file would let a newcomer
// create a second one and lock against that instead.
#pragma once

#include <functional>
#include <string>

namespace tb {

// When the file exists and its modification date (local time) differs from today's: runs
// dropConnections (closing this process's own connections of the default engine session, which
// would otherwise hold the file), then deletes the file when no process holds it open. True when
// the file was deleted; False when it is missing, dated today, or held by a process.
bool ResetStaleLockFile(const std::string& lockFileName,
                        const std::function<void()>& dropConnections = {});

}  // namespace tb
