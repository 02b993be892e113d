// Table locks of a database: the lock manager over the database's lock file (lockfile.h) and one
// lock slot per table.
//
// Each database object has one TDataDirectoryLocks, which owns its handle on the lock file and
// the slots; two database objects on one directory (two sessions, or two processes) each have
// their own manager and exclude each other through byte-range locks only. A slot
// (TDataTableLocks) records which of its locks this manager holds; the flags change only through
// the operations below, so an unlock never releases what another manager holds.
//
// Waits: a lock that is refused is tried again after the engine's wait time, up to its retry
// count (table read, write and transaction settings; the lock-file range always 3 ms and 32,768
// retries), and then raises the operation's error (10221..10230), setting no flag. A thread
// whose lock-wait watch gives up, or whose wait the process's lock-wait listener ends (both
// lockwait.h), stops retrying at once and fails the same way.
//
// Without locks (NoLocks: the lock file could only be opened read-only, or could neither be
// created nor opened): every lock and unlock succeeds at once and the slot table is never read
// or written; slots are handed out from memory. The database object then treats the database as
// read-only: creating, renaming and deleting tables raise 11013, transactions do nothing, and
// its table objects take no locks.
//
// Threading: a manager and its slots belong to one database object and are used by the
// session's thread only; they take no in-process lock of their own. Reading and rewriting the
// slot table also hold the lock file's file section, which other managers of this process on
// the same file share.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/enginefile.h"

namespace tb {

class TDataDirectoryLocks;

// The lock slot of one table name. Owned by its manager; valid as long as the manager.
class TDataTableLocks {
public:
  // Lock flags: what this manager holds of the slot.
  enum : uint8_t { lfReadLock = 1, lfWriteLock = 2, lfTransLock = 4 };

  TDataTableLocks(TDataDirectoryLocks& owner, int32_t slotNumber, std::string tableName);
  TDataTableLocks(const TDataTableLocks&) = delete;
  TDataTableLocks& operator=(const TDataTableLocks&) = delete;

  // One random byte of the table range (read wait and retries). Does nothing and returns False
  // when the slot already holds any lock (read, write or transaction); True when it locked.
  // 10225 when the byte cannot be had.
  bool ReadLock();
  // One attempt at the read byte, without waiting: True when this call locked it, False when
  // the slot already holds any lock or the byte was refused (nothing raised for a refusal).
  // For a caller that takes several tables' read locks all or nothing and must not wait while
  // it holds some of them.
  bool TryReadLock();
  // Releases the read byte when held; 10226 (flag kept) when the release is refused.
  void ReadUnlock();
  // Returns False at once when the write lock is held. Otherwise, when withTransLock and the
  // transaction byte is not held, first takes the transaction byte; then the whole table range
  // (both with write wait and retries). True only when this call took the transaction byte.
  // 10227 for either step; a transaction byte taken by this call is released again first.
  bool WriteLock(bool withTransLock);
  // When the write lock is held: releases the table range, then, when withTransLock and held,
  // the transaction byte. 10228 for either step (flag kept; a failed range release leaves the
  // transaction byte alone).
  void WriteUnlock(bool withTransLock);
  // The slot's transaction byte (transaction wait and retries). False at once when held; 10229.
  bool TransLock();
  // Releases the transaction byte when held; 10230 (flag kept).
  void TransUnlock();

  // Marks the transaction byte as held for a slot appended after the database took every
  // transaction byte at once (TDataDirectoryLocks::TransLockAll); it is no lock of its own.
  void SetTransLockFlag(bool held);

  int32_t SlotNumber() const { return slotNumber_; }
  const std::string& TableName() const { return tableName_; }
  uint8_t LockFlags() const { return flags_; }
  bool HasReadLock() const { return (flags_ & lfReadLock) != 0; }
  bool HasWriteLock() const { return (flags_ & lfWriteLock) != 0; }
  bool HasTransLock() const { return (flags_ & lfTransLock) != 0; }
  bool HasAnyLock() const { return flags_ != 0; }
  TDataDirectoryLocks& Owner() const { return owner_; }

private:
  friend class TDataDirectoryLocks;

  [[noreturn]] void Raise(uint16_t code) const;

  TDataDirectoryLocks& owner_;
  int32_t slotNumber_;      // 1-based position in the slot list and in the file
  std::string tableName_;   // at most 255 characters
  uint8_t flags_ = 0;       // lfReadLock | lfWriteLock | lfTransLock held by this manager
  uint16_t readLockByte_ = 0;  // r (1..65,534) of the held read lock, to release that byte
};

// The lock manager of one database object.
class TDataDirectoryLocks {
public:
  // The database's table names in its own order; asked only when this manager creates the
  // lock file (slot N is the N-th name).
  using TTableNameLister = std::function<void(std::vector<std::string>& names)>;

  // path: the database directory ("\" or "/" added when missing; empty for the in-memory
  // database without directory). inMemory: the lock file is an in-memory engine file, whose
  // range locks the engine's memory-file layer keeps. databaseName: the database in messages
  // (the path without its trailing separator for a local database).
  TDataDirectoryLocks(std::string path, bool inMemory, std::string databaseName,
                      TTableNameLister listTables);
  // Releases every lock this manager still holds, then closes the lock file. Never deletes it.
  ~TDataDirectoryLocks();
  TDataDirectoryLocks(const TDataDirectoryLocks&) = delete;
  TDataDirectoryLocks& operator=(const TDataDirectoryLocks&) = delete;

  // Called once by the database object's constructor: creates the lock file when the directory
  // has none (one slot per table, counter 1), opens it shared and reads its slot table; decides
  // NoLocks. Raises nothing: a lock file that cannot be used leaves NoLocks set.
  void Open();

  // The table's slot, appended (and the file rewritten) when the name has none yet; a name
  // this manager already knows is answered from memory. 9480 when
  // 4,096 slots exist; 10223/10224 when the lock-file range cannot be had or released.
  TDataTableLocks* GetTableLocks(const std::string& tableName);
  // Position (0-based) of the first slot whose name equals `name` without regard to case, or -1.
  int IndexOfTable(const std::string& name) const;
  const std::string& GetDatabaseName() const { return databaseName_; }
  bool NoLocks() const { return noLocks_; }
  int SlotCount() const { return static_cast<int>(slots_.size()); }
  // Slot at 0-based position `index` (slot number index + 1).
  TDataTableLocks* Slot(int index) const { return slots_.at(static_cast<size_t>(index)).get(); }
  // The counter last read from or written to the file; 0 before the first.
  int32_t ChangeCounter() const { return changeCounter_; }
  // Full engine name of the lock file.
  const std::string& LockFileName() const { return lockFile_.FileName; }

  // Lock-file range (guards reading and rewriting the slot table); 3 ms, 32,768 retries.
  void ReadLockDirectory();     // a random byte; 10221
  void ReadUnlockDirectory();   // 10222
  void WriteLockDirectory();    // the whole range; 10223
  void WriteUnlockDirectory();  // 10224

  // Database-wide locks of transactions, backup and restore. On success the lock bit of every
  // known slot is set or cleared (a slot appended later does not carry it).
  void TransLockAll();    // all transaction bytes, transaction wait/retries; 10229
  void TransUnlockAll();  // 10230
  void WriteLockAll();    // all table ranges, write wait/retries; 10229
  void WriteUnlockAll();  // 10230

  // Primitives: True on success, and at once with NoLocks. A random-byte lock draws r, locks
  // byte start + r - 1 and, while refused, draws again and sleeps; a range lock sleeps and
  // retries. Each gives up after retryCount + 1 attempts.
  bool LockRandomByte(uint16_t& r, uint32_t retryCount, uint32_t waitTime, int64_t start);
  bool UnlockRandomByte(uint16_t r, int64_t start);
  bool LockRange(uint32_t retryCount, uint32_t waitTime, int64_t start, int64_t length);
  bool UnlockRange(int64_t start, int64_t length);

  // Called right after this manager obtained a table or transaction lock (ReadLock, WriteLock,
  // TransLock, TransLockAll, WriteLockAll), before its caller reads anything: the database
  // repairs what a process that died while committing left behind. When it raises, the lock
  // just obtained is released again and the error passes on. Not called without locks.
  std::function<void()> OnLockObtained;
  // The same for a lock taken outside this manager that lets its holder read a table (the data
  // file's table lock): runs OnLockObtained; when it raises, `undo` releases that lock and the
  // error passes on. Nothing without locks.
  void LockObtainedElsewhere(const std::function<void()>& undo);

  // A run of locks taken one after another with nothing read between them (a commit's write
  // ranges): while a TLockRun lives, the locks this manager obtains skip OnLockObtained, and
  // the caller runs it once for the whole run through LockObtainedElsewhere when the run is
  // complete, before it reads anything. What a dead committer left is there after the last
  // lock as it was after the first, so one look finds it as one per lock would.
  class TLockRun {
  public:
    explicit TLockRun(TDataDirectoryLocks& locks) : locks_(locks) { ++locks_.lockRuns_; }
    ~TLockRun() { --locks_.lockRuns_; }
    TLockRun(const TLockRun&) = delete;
    TLockRun& operator=(const TLockRun&) = delete;

  private:
    TDataDirectoryLocks& locks_;
  };

private:
  friend class TDataTableLocks;
  // Runs OnLockObtained; on failure runs `undo` (releasing the new lock) and rethrows.
  template <class Undo>
  void LockObtained(Undo&& undo);
  // Builds the complete file (the database's tables as slots) under a private name and moves
  // it into place without ever replacing a lock file: the loser of a race uses the winner's
  // file. False when it could not (read-only media, or another process was first); a file made
  // that could not be written (a full disk) leaves its error in `writeFailure`.
  bool CreateLockFile(std::exception_ptr& writeFailure);
  // Reads the slot table when its counter changed; nothing with NoLocks.
  void LoadLockFile();
  // Rewrites the whole file with the counter advanced, and flushes it; nothing with NoLocks.
  void SaveLockFile();
  // Best-effort release of everything held, for the destructor.
  void ReleaseAll() noexcept;
  [[noreturn]] void Raise(uint16_t code) const;

  std::string path_;          // directory with trailing separator, or empty
  bool inMemory_;
  std::string databaseName_;
  TTableNameLister listTables_;
  TEngineFile lockFile_;      // owned handle on the shared lock file object
  int32_t changeCounter_ = 0;
  uint16_t directoryReadLockByte_ = 0;
  std::vector<std::unique_ptr<TDataTableLocks>> slots_;  // slot N at position N - 1
  bool noLocks_ = false;
  bool allTransHeld_ = false;  // TransLockAll's region is held
  bool allWriteHeld_ = false;  // WriteLockAll's region is held
  int lockRuns_ = 0;           // TLockRun objects alive: OnLockObtained waits for their end
};

}  // namespace tb
