// The OS calls of a durable commit beyond those of osfile.h: several syncs issued at once, a
// handle closed off the commit's path, and a file created under its exact name.
//
// Several syncs at once. A sync waits for the device to write and flush its cache; the syncs of
// one step of a commit need no order among themselves, only that all of them are done before the
// next step begins. Issued one after another they cost one device round trip each; issued
// together from worker threads, the device writes them side by side and the kernel merges their
// cache flushes, so that a step costs about one round trip whatever the number of files. Each
// file is still synced by its own fdatasync, on every file system, local or shared: what reaches
// the disk, and when the caller may go on, is exactly what the calls one after another would
// give.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os/osfile.h"

namespace tb {

// One sync of a group: fdatasync of the open file `Handle`, or, when Handle is invalid, fsync
// of the directory that holds `DirectoryOf` (a name, as OSFlushDirectory takes it).
struct TOSSync {
  TOSHandle Handle = INVALID_OS_HANDLE;
  std::string DirectoryOf;
};

// Runs every sync of `syncs` at once (the calling thread takes part) and returns when all are
// done. True when all succeeded; else false with the OS error of the first failed one, in list
// order, set on the calling thread, and its index in `failed`. The Sync and SyncDirectory events
// of the syncs that succeeded are reported on the calling thread, in list order, once all are
// done. A group of one runs on the calling thread alone, as do the groups of a thread that finds
// another thread's group running.
bool OSFlushTogether(const std::vector<TOSSync>& syncs, size_t* failed = nullptr);

// Closes `handle` on a worker thread, soon, and returns at once; for a handle nothing waits on
// any more. The last close of a file that has no name left frees its blocks, and where the file
// system discards freed blocks (ext4 mounted with "discard") that close waits for the device:
// a journal's handle, once the journal is deleted and the deletion synced, is closed this way
// so that the commit does not wait for it. The handle must not be used after the call.
void OSCloseFileLater(TOSHandle handle);

// OSCreateNewFile of a name spelt exactly as the file system is to hold it: no other letter case
// of it is looked for first (which reads the whole directory when the name does not exist), so
// that a file differing only by case does not stop the creation. For names that every user of
// the file spells alike (the journal, whose name is always in lower case).
TOSHandle OSCreateNewFileExact(const std::string& name, bool syncDirectory);

}  // namespace tb
