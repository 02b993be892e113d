// Handles a process keeps after their last user closed them, so that the same file opens again
// without a look-up of its name (osfile.h opens with seven system calls).
//
// A kept handle gives back its shared sharing lock (osfile.h: every open handle holds one), so
// that another process's or this process's exclusive open, create over, delete or rename is not
// refused by it. Taking it back for a new user takes the shared lock again without waiting (an
// exclusive holder refuses it, as it would refuse an open) and then checks that the name still
// names the file the handle has open: while the handle is held the file's identity (device and
// inode) cannot be given to another file, so equal identities mean the same file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os/osfile.h"

namespace tb {

// What the file system says of a file: its identity, its permissions, its size and when its
// bytes (modify) and its status (change) last changed.
struct TOSFileStamp {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Mode = 0;
  int64_t Size = 0;
  int64_t ModifySeconds = 0;
  int64_t ModifyNanoseconds = 0;
  int64_t ChangeSeconds = 0;
  int64_t ChangeNanoseconds = 0;

  bool SameFile(const TOSFileStamp& other) const {
    return Device == other.Device && Inode == other.Inode;
  }
  bool operator==(const TOSFileStamp&) const = default;
};

// Whether the stamp can tell a later change from the last one: the file system stamps times from
// a coarse clock (a few milliseconds here, up to two seconds on some file systems), so a change
// made within the same tick as the one the stamp saw leaves the stamp as it was. A stamp whose
// times lie more than two seconds before the clock now is settled: any later change shows.
bool OSStampSettled(const TOSFileStamp& stamp);
// The age past which a stamp is settled (2 seconds); tests that rewrite a file and read it back at
// once lower it and wait for the clock's next tick themselves.
void OSSetStampSettleSeconds(int64_t seconds);

// The stamp of an open handle's file; False (last error set) when the system cannot tell.
bool OSFileStampOf(TOSHandle handle, TOSFileStamp& stamp);
// Gives back the handle's shared lock; the handle stays open. False when the system refuses.
bool OSReleaseShare(TOSHandle handle);
// Takes the shared lock of a handle given back by OSReleaseShare again, without waiting, and
// checks that `name` still names the same file with the same permissions as `kept` says: True
// with the name's stamp now in `now`; False, with the shared lock given back again, when an
// exclusive holder refused the lock (last error: sharing violation), when the name is gone or
// names another file, or when the file's permissions changed.
bool OSReclaimShare(TOSHandle handle, const std::string& name, const TOSFileStamp& kept,
                    TOSFileStamp& now);

}  // namespace tb
