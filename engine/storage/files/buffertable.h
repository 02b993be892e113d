// What a buffered file asks of the table object that owns it and of the cursor that fetches
// through it.
//
// The table object and the cursor live in the core layer above storage; they implement these
// two interfaces so that the block caches below them can reach them without an upward include.
// Neither interface owns anything: the table object owns its buffered files (and so outlives
// them), and a cursor passed to a fetch must stay alive for the duration of that call only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/base/digest.h"

namespace tb {

class TCipherContext;
struct TFieldDefinition;

// The table object as its three buffered files see it. A table object belongs to one session
// and is used by one thread at a time, so none of these calls needs a lock of its own.
class TBufferedTable {
public:
  // The table takes part in a transaction: nothing may be written to its files before the
  // commit, so the caches keep every change and grow beyond their limits when they must.
  virtual bool IsInTransaction() const = 0;
  // A file of the table was written or had its header marked changed since the table was
  // opened. While it is set (and the table is exclusive or in a transaction) blocks may exist
  // in the caches that never reached the file, so a read that ends early is not an error.
  virtual bool IsWritten() const = 0;
  virtual void SetWritten() = 0;
  // The session's ForceBufferFlush setting: every write is followed by an OS flush.
  virtual bool ForceBufferFlush() const = 0;
  // The session's StrictChangeDetection setting: a cursor read-locks the table at the start of
  // every read, so a cache miss need not check for changes by other processes.
  virtual bool StrictChangeDetection() const = 0;
  // Names used in error messages: the display name (the name when no display name is set) and
  // the name of the database the table belongs to.
  virtual std::string GetDisplayName() const = 0;
  virtual std::string GetDatabaseName() const = 0;
  // The directory of the session's scratch files, where a transaction's changed blocks go
  // when they leave memory; empty: the process's own (GetProcessTempDirectory).
  virtual std::string GetPrivateDirectory() const { return {}; }
  // A transaction's changed blocks could not leave memory: whether this is the first such
  // failure of the transaction, which alone is told (a transaction spans several files and
  // tables, each of which meets the same full folder). True by default: told per file.
  virtual bool FirstSpillFailureOfTransaction() { return true; }
  // Opening an encrypted table: makes the session's password whose check (its MD5 digest
  // enciphered with itself) equals `passwordCheck` the table's password, asking the session
  // when none fits. False when no fitting password was given; the file then refuses to open.
  virtual bool FindPassword(const TDigest& passwordCheck) {
    (void)passwordCheck;
    return false;
  }
  // The cipher state of the table's password, through which an encrypted table's files
  // encipher and decipher their blocks and definition areas (one buffer at a time, chaining
  // restarted for each). Nil while the table holds no password. Owned by the table object.
  virtual TCipherContext* GetCipherContext() { return nullptr; }
  // The table's index page size as the data-file header keeps it: the size of every page of
  // the index file. 0 while unknown; the index file refuses to handle pages of an invalid size.
  virtual int32_t GetIndexPageSize() const { return 0; }
  // The table's fields as the index file checks key fields against them: the number of
  // fields, and the definition of field number n (1 .. count), nil for any other number.
  virtual int32_t GetFieldCount() const { return 0; }
  virtual const TFieldDefinition* GetFieldByNumber(int32_t fieldNo) const {
    (void)fieldNo;
    return nullptr;
  }

protected:
  ~TBufferedTable() = default;  // never deleted through this interface
};

// The cursor as a buffered file sees it during one fetch.
class TBufferCursor {
public:
  // Called on a cache miss when the session's StrictChangeDetection is off: takes the table's
  // read lock (held until the cursor's operation ends) and answers whether another process
  // changed the table. When it answers True the table object has already dropped every cache
  // of the table (pinned buffers are detached, not freed), and the fetch returns no buffer so
  // that the caller re-positions and asks again.
  virtual bool ReadLockOnMiss() = 0;
  // How many blocks in consecutive order the cursor will read next from the current one on,
  // at least 1 and at most `limit`; direction 1 forward, 2 backward.
  virtual int32_t GetReadAheadCount(int32_t limit, int direction) = 0;
  // On a miss of block n that has no consecutive blocks to read with it: blocks elsewhere in
  // the file that the cursor will read next in this direction (an index-order walk), in that
  // order, at most `limit` of them, appended to `blocks`. They are read while the lock the miss
  // took is still held, so they are as current as block n. None by default.
  virtual void GetScatteredReadAhead(int32_t n, int32_t limit, int direction,
                                     std::vector<int32_t>& blocks) {
    (void)n;
    (void)limit;
    (void)direction;
    (void)blocks;
  }
  // Verify and repair of a file header report each finding through the cursor's log. A cursor
  // that keeps no log drops the line; the verify result still tells that something was found.
  virtual void DoLog(const std::string& message) { (void)message; }

protected:
  ~TBufferCursor() = default;  // never deleted through this interface
};

}  // namespace tb
