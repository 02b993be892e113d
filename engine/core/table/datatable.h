// The table object: the one shared object of an open table within one database object (and so
// within one session).
//
// Every cursor of a session on a table uses the same TDataTable, and through it the same three
// buffered files (data, index, BLOB), the same caches and the same record, table and semaphore
// locks. The database object finds or creates it by name, opens and releases it; cursors call it
// for everything that concerns the table as a whole. Two sessions (or two processes) that open
// the same table have two table objects; they learn of each other's changes through the lock
// file (tablelocks.h) and the update counter of the data-file header: whenever a read or write
// lock of the table's slot is taken, the table lock is taken, a transaction starts, a record
// lock is taken or a block must be read from disk, the data header is read again, and when its
// counter moved the three caches are dropped and the headers re-read (CheckForChanges). The
// data counter stands for the whole table because every flush that writes the index or BLOB
// header also writes the data header.
//
// Files: the database's directory + the table name with the engine's data, index and BLOB
// extensions (the temporary ones for a temporary table). Files this object creates get
// lower-case names; existing files are found whatever the case of their names. The BLOB file is
// used only when the table has BLOB fields. A missing or unreadable index file is created anew
// at open and IndexFileRecreated() tells the first cursor to rebuild the default indexes
// (indexrecovery.h).
//
// Locks (byte ranges on the data file, beyond its end; layout in lockfile.h):
//   record n      held in LockedRecords; inside a transaction an unlock only moves it to the
//                 retained set, and the byte stays locked until the transaction ends
//   table         every record byte at once; likewise retained inside a transaction
//   semaphore n   1..MaxSemaphores, independent of records and transactions
// Waits: a refused record, table or semaphore lock is tried again after the session's
// LockWaitTime, LockRetryCount times; then 10258, 10241, or False for a semaphore.
//
// Transactions: while the table takes part in one, nothing is written to its files: a flush
// only marks the headers changed, the caches keep every change (growing beyond their limits),
// and unlocked records and the table lock are retained. Commit writes everything; rollback
// drops the caches and re-reads the headers. For a commit through the database's journal the
// two halves of Commit are offered separately: WriteChanges and FinishCommit.
//
// A remote session's table object opens no files and takes no locks (the server does): it holds
// the headers and definitions the server described (TDataFile::AdoptRemoteHeader,
// TIndexFile::AdoptRemoteHeader), and every operation on files, locks or caches does nothing
// for it.
//
// Ownership: the database owns its table objects and outlives them; a table object owns its
// three files, its password copy (whose cipher context belongs to the session) and its bitmaps.
// Destroying it closes it (discarding, never writing, changes of a transaction still running).
//
// Threading: a table object belongs to one session and is used by one thread at a time (the
// session's); it takes no lock of its own. The shared file objects below take their own I/O
// guards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/table/datasession.h"
#include "engine/core/table/tabledatabase.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/recbitmap.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/blobfile.h"
#include "engine/storage/files/buffertable.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexfile.h"

namespace tb {

class TDataTableLocks;

// Everything a new table is created with (CreateTable).
struct TTableCreateSettings {
  // In field-number order, stored sizes and offsets already set (AssignFieldOffsets).
  std::span<const TFieldDefinition> Fields;
  // The primary index first (the default primary index when empty), then the secondary ones.
  std::span<const TIndexDefinition> Indexes;
  // Slot 31; EmptyTextIndexDefinition() when the table has no full-text fields.
  TIndexDefinition TextIndex = EmptyTextIndexDefinition();
  // The defaults are those of CREATE TABLE; sizes are checked before they come here.
  uint32_t LocaleID = 0;
  uint16_t UserMajorVersion = 1;
  uint16_t UserMinorVersion = 0;
  int32_t LastAutoInc = -1;  // -1 is stored as 0
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  std::string Description;
  bool Encrypted = false;
  std::string Password;  // added to the session when Encrypted
  // A scratch table of this process (a query result): its files' creation is not synced to
  // the directory, as nothing of it must survive a crash.
  bool NoSync = false;
  // A canned query result: its files keep their bytes in memory until they grow large
  // (TDataEngine::TFileOptions::MemoryFirst); nothing of it exists on disk before that.
  bool MemoryFirst = false;
};

// What a flush of the table's caches does beyond writing the changed blocks, by name:
// `table.FlushBuffers({.ForceIndexHeader = true})`.
struct TTableFlushOptions {
  bool Shrink = false;            // the caches give their unused blocks back
  bool ForceDataHeader = false;   // each header is written when forced or changed
  bool ForceDiskFlush = false;    // the written files reach the disk (ForceBufferFlush: always)
  bool ForceBlobHeader = false;
  bool ForceIndexHeader = false;
};

// Which of a table's file headers, by name: `MarkHeadersChanged({.Data = true})`.
struct TTableHeaders {
  bool Data = false;
  bool Index = false;
  bool Blob = false;
};

// What DiscardBuffers does beyond forgetting the cached blocks, by name.
struct TDiscardOptions {
  bool Shrink = false;                  // the caches give their unused blocks back
  bool ReReadHeaders = false;           // the headers come from the files again
  bool ReReadIndexDefinitions = false;  // and the index definitions too
};

// The three headers' soundness, as the table's verify and repair reports it.
struct TTableHeadersSound {
  bool Data = true;
  bool Index = true;
  bool Blob = true;
};

class TDataTable final : public TBufferedTable {
public:
  // A closed table object of `database`. The name is the table's name without path (it may
  // carry the data extension); the display name, when not empty, replaces it in messages.
  TDataTable(TTableDatabase& database, std::string name, std::string displayName = {});
  // Closes the table whatever its references; the changes of a running transaction are
  // dropped, those of an exclusive table written.
  ~TDataTable();
  TDataTable(const TDataTable&) = delete;
  TDataTable& operator=(const TDataTable&) = delete;

  // --- Identity --------------------------------------------------------------------------------
  TTableDatabase& Database() const { return database_; }
  TDataSession& GetSession() const;
  bool IsRemote() const;
  const std::string& Name() const { return name_; }
  const std::string& DisplayName() const { return displayName_; }
  void SetDisplayName(std::string displayName) { displayName_ = std::move(displayName); }
  // The name of the database in messages.
  std::string GetDatabaseName() const override;
  // The display name when not empty, else the name.
  std::string GetDisplayName() const override;

  // --- Flags the database sets before opening or creating ----------------------------------------
  // Used by this database object alone: no lock slot, changes kept in the caches until close,
  // commit or lack of room.
  bool Exclusive = false;
  // Not to be changed; also set by Open when a file could only be opened read-only.
  bool ReadOnly = false;
  // Files with the temporary extensions, deleted when the last handle closes.
  bool Temporary = false;
  // Stored for the database (given by the first cursor that opens the table); not interpreted.
  int32_t TableOption = 0;
  // Cursors counted as sharing the table (the database raises and lowers it).
  uint16_t CursorCount = 0;

  // --- Life cycle --------------------------------------------------------------------------------
  // Unless noReference, one more user. The first open opens the files (recreating a missing or
  // unreadable index file), decides ReadOnly and ReadOnlyMedia, gets the lock slot (9480 when
  // the lock file is full) and reads the headers under the slot's read lock; with check, the
  // headers are checked (8961, 15878). A failed open closes the files again and passes the
  // error on (10498 for an encrypted table whose password the session cannot supply).
  void Open(bool noReference, bool check);
  // Unless keepReference, one user less. Closes the files when no user remains, unless the
  // table is in a transaction or the database keeps tables open (neither keepReference nor
  // Exclusive set). An exclusive table writes its changes first (discards them instead, for a
  // temporary table closed with discardTemporary).
  void Close(bool discardTemporary, bool keepReference);
  // Creates the three files (the BLOB file only with BLOB fields) and leaves them open, one more
  // user. The database has made the table exclusive. On failure the files this call created are
  // deleted again and the table is closed.
  void CreateTable(const TTableCreateSettings& settings);
  bool IsOpened() const { return opened_; }
  uint16_t OpenReferences() const { return openReferences_; }
  // One of the files carries the read-only attribute: no locks and no change detection.
  bool ReadOnlyMedia() const { return readOnlyMedia_; }
  // The index file was missing or unreadable at open and was created anew, without indexes.
  bool IndexFileRecreated() const { return indexFileRecreated_; }
  void ClearIndexFileRecreated() { indexFileRecreated_ = false; }

  // --- Files -------------------------------------------------------------------------------------
  // Sets the three files' names and flags from the table; withTemporary: a temporary table's
  // files are deleted when closed (never set when creating).
  void SetFileNames(bool withTemporary);
  // Deletes the data and index files and, when it exists, the BLOB file (closed table).
  // scratch: a scratch table of this process, whose removal need not survive a crash.
  void DeleteFiles(bool scratch = false);
  // Renames the closed table's files into `target` (this table's database or another) under
  // newName; with backup, to the backup extensions, replacing an existing backup. A file that
  // does not exist is skipped.
  void RenameFiles(TTableDatabase& target, const std::string& newName, bool backup);
  // Truncates every open file after its header and drops the caches.
  void EmptyTable();
  // Truncates the index file after its definitions and drops its cache (before a rebuild).
  void TruncateIndexFile();
  // Writes the caches, then copies the index file whole (exact bytes) to `database`'s
  // directory + the table name with the engine's index backup extension, replacing an older
  // copy. The index builds rely on the copy being complete before they change anything.
  void BackupIndexFile(TTableDatabase& database);
  // Unless rebuilt, the index file gets the backup's bytes back (cut to the backup's length,
  // synced; the index cache dropped and its header and definitions re-read). Then with
  // deleteBackup the backup goes when it exists; without it a backup kept in another
  // database's directory moves to this table's own directory.
  void FinishIndexBackup(TTableDatabase& database, bool rebuilt, bool deleteBackup);
  void ReadHeaders();
  void CheckHeaders();
  // Verify (verifyOnly) or repair the three headers, each finding logged through the cursor.
  TTableHeadersSound CheckFileHeaders(TBufferCursor* cursor, bool verifyOnly);
  // ALTER TABLE: stores the settings in the data header; an encrypted table gets the check of
  // `password` (which the session must supply, else 10498).
  void SetHeaderInfo(uint32_t localeID, uint16_t userMajorVersion, uint16_t userMinorVersion,
                     int32_t lastAutoInc, int32_t blobBlockSize, int32_t indexPageSize,
                     const std::string& description, bool encrypted, const std::string& password);
  // The 512-byte header images (the BLOB one only with BLOB fields: False without).
  void GetDataHeader(void* dest) const;
  void GetIndexHeader(void* dest) const;
  bool GetBlobHeader(void* dest) const;

  // The files themselves, for the one-operation accessors of header fields, definitions, free
  // lists and root pages. The BLOB file is in use only when HasBlobFields().
  TDataFile& DataFile() { return dataFile_; }
  const TDataFile& DataFile() const { return dataFile_; }
  TIndexFile& IndexFile() { return indexFile_; }
  const TIndexFile& IndexFile() const { return indexFile_; }
  TBlobFile& BlobFile() { return blobFile_; }
  const TBlobFile& BlobFile() const { return blobFile_; }
  bool HasBlobFields() const { return dataFile_.GetBlobFieldCount() > 0; }
  // Update counters and block counts of the three files (0 for the BLOB file without BLOB
  // fields), and their ends.
  uint32_t GetDataUpdateCount() const { return dataFile_.GetUpdateCount(); }
  uint32_t GetIndexUpdateCount() const { return indexFile_.GetUpdateCount(); }
  uint32_t GetBlobUpdateCount() const;
  int32_t GetDataBlockCount() const { return dataFile_.GetLastBufferNumber(); }
  int32_t GetIndexBlockCount() const { return indexFile_.GetLastBufferNumber(); }
  int32_t GetBlobBlockCount() const;
  int64_t GetDataFileEnd() const { return dataFile_.GetFileEnd(); }
  int64_t GetIndexFileEnd() const { return indexFile_.GetFileEnd(); }
  int64_t GetBlobFileEnd() const;

  // --- Buffers ------------------------------------------------------------------------------------
  // The cached block, pinned, through the file's cache (TBufferedFile::GetBuffer). False, with
  // out nil, when a miss found the table changed by another process: the caches are dropped
  // and the caller re-positions. Each is released with the matching Release.
  bool GetRecordBuffer(TBufferCursor* cursor, int32_t slot, int direction, bool allowReadAhead,
                       TRecord*& out);
  void ReleaseRecordBuffer(TRecord* record) { dataFile_.ReleaseBuffer(record); }
  bool GetIndexPage(TBufferCursor* cursor, int32_t indexSlot, int32_t page, TPage*& out);
  void ReleaseIndexPage(TPage* page) { indexFile_.ReleaseBuffer(page); }
  bool GetBlobBlock(TBufferCursor* cursor, int32_t block, int direction, bool allowReadAhead,
                    TBlock*& out);
  void ReleaseBlobBlock(TBlock* block) { blobFile_.ReleaseBuffer(block); }
  // Cleared stand-alone buffers of the table's geometry, outside every cache.
  std::unique_ptr<TRecord> NewRecordBuffer();
  std::unique_ptr<TPage> NewPage(int32_t indexSlot);

  // --- Locks --------------------------------------------------------------------------------------
  // Locks record n for this table object (and so for every cursor of the session). Returns
  // whether the table was found changed by another process on the way (caches dropped); False
  // at once while this object holds or retains the table lock, which covers every record.
  // 10258 for n = 0, for a record already locked through this object, and when the record's
  // byte stays refused after the retries. Unless the session is strict, the table's read lock
  // taken here stays held for the caller to release (ReadUnlock).
  bool LockRecord(int32_t n);
  // Inside a transaction the record's lock is retained until the transaction ends. Nothing
  // while the table lock is held or retained; 10242 for a record neither locked nor retained,
  // or a refused unlock.
  void UnlockRecord(int32_t n);
  // Every record of the retained set (retainedOnly) or of the locked set, then the retained
  // (retainedOnly) or held table lock, as UnlockRecord and UnlockTable do.
  void UnlockAllRecords(bool retainedOnly);
  bool IsRecordLocked(int32_t n) const;
  bool IsRecordLockRetained(int32_t n) const;
  // The records this object holds locked now (not those only retained for a transaction), in
  // ascending order.
  std::vector<int32_t> LockedRecordNumbers() const;
  // Locks every record at once; returns whether the table was found changed. 10241 while this
  // object holds the table lock or any locked or retained record, or after the retries.
  bool LockTable();
  // Inside a transaction the table lock is retained; 10242 when neither held nor retained, or
  // when the unlock is refused.
  void UnlockTable();
  bool IsTableLocked() const { return tableLocked_; }
  bool IsTableLockRetained() const { return tableLockRetained_; }
  // Semaphore n (1..MaxSemaphores): False for any other n, and when it stays refused after the
  // retries (also when this object holds it already).
  bool LockSemaphore(int32_t n);
  // False for n outside 1..MaxSemaphores, for a semaphore this object does not hold (the file
  // object is the process's, so its lock may be another session's), or a refused unlock.
  bool UnlockSemaphore(int32_t n);
  void UnlockAllSemaphores();
  bool IsSemaphoreLocked(int32_t n) const;
  // The semaphores this object holds, in ascending order.
  std::vector<int32_t> HeldSemaphores() const;

  // The slot's read lock, with the change check when this call took it (False when the slot
  // already held any lock, without a slot, or while the table lock is held). 10225.
  bool ReadLockAndCheck();
  // Releases the slot's read lock (without a slot or under the table lock: nothing; while a
  // hold is in force: nothing either). 10226.
  void ReadUnlock();
  // A read lock held over many read operations (one SQL statement): the first hold takes the
  // slot's read lock with the change check (True when the table was found changed on disk);
  // until the last hold is released every ReadUnlock is void, so that the operations in between
  // neither lock nor check again and another process cannot commit in the middle. A hold on a
  // slot that already held a lock keeps that lock's owner in charge of it.
  bool HoldReadLock();
  void ReleaseReadLockHold();
  // The slot's write lock, with the transaction byte unless in a transaction (so that it waits
  // for another process's transaction on the table), and the change check when taken. 10227.
  bool WriteLockAndCheck();
  // Releases the write lock (and the transaction byte unless in a transaction). 10228.
  void WriteUnlock();
  // Re-reads the data header; when its update counter moved, drops the three caches and
  // re-reads the index and BLOB headers (not the definitions) and returns True.
  bool CheckForChanges();
  // The table's slot in the database's lock file; nil when exclusive, on read-only media, for
  // a remote session, or while closed.
  TDataTableLocks* LockSlot() const { return lockSlot_; }

  // --- Transactions -------------------------------------------------------------------------------
  // Joins a transaction of the database (nothing when read-only or already in one). An
  // exclusive table first writes its pending changes. restricted: the transaction names its
  // tables, and this table takes its slot's transaction byte itself (10229); otherwise the
  // database took every byte and the slot is marked as holding it. Then the change check.
  void StartTransaction(bool restricted);
  // Writes the transaction's changes (force flush: synced to disk whatever the session's
  // ForceBufferFlush), under the slot's write lock in a restricted transaction; with end the
  // transaction ends (the transaction byte of a restricted one released, the retained locks
  // too), without it continues. Nothing when read-only or not in a transaction. A failure leaves
  // the table in its transaction, its changes still cached, for the caller to roll back.
  void Commit(const TCommitOptions& options);
  // Drops the transaction's changes (caches dropped, headers re-read), releases the retained
  // locks and, in a restricted transaction, the transaction byte.
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  bool InRestrictedTransaction() const { return inTransaction_ && restricted_; }
  // A record write outside any transaction of the database: the table joins a transaction of
  // its own, so that the write's changes stay in the caches until the writer commits them
  // through the journal (TDataDirectory::CommitTableWrite) or rolls them back (Rollback). The
  // writer holds the table's write lock (its slot's transaction byte and range) from before
  // this call to after the end, so nothing is locked here and neither the end nor a rollback
  // releases a table lock; record locks unlocked meanwhile are released at the end, as in any
  // transaction. Nothing when read-only or already in a transaction.
  void StartWriteTransaction();

  // The two halves of Commit, for the database's journalled commit. WriteChanges writes every
  // modified block, header and definition area of the three files, whatever the transaction
  // state and taking no lock (the caller holds the table's write range); the data header is
  // written whenever anything else was, so other processes notice. With forceDiskFlush (or the
  // session's ForceBufferFlush) each file written is flushed to disk; with shrink the caches
  // return to their limits. Returns whether anything was written. FinishCommit then ends the
  // table's part: with end it leaves the transaction, releases the transaction byte of a
  // restricted one and the retained locks; without end nothing changes (the transaction goes
  // on with its locks). Nothing for a read-only table or one not in a transaction.
  bool WriteChanges(bool shrink, bool forceDiskFlush);
  void FinishCommit(bool end);

  // --- Flushing -----------------------------------------------------------------------------------
  // Writes the caches and the headers (each header when forced or changed). Nothing when
  // read-only; inside a transaction only the forced headers are marked changed.
  void FlushBuffers(const TTableFlushOptions& options = {});
  // Counts a change of each flagged header without writing it.
  void MarkHeadersChanged(const TTableHeaders& headers);
  // Forgets every cached block without writing; with reReadHeaders the headers come from the
  // files again, with reReadIndexDefinitions the index definitions too.
  void DiscardBuffers(const TDiscardOptions& options = {});
  // Flushes the open files to disk (nothing when read-only or under ForceBufferFlush, which
  // flushed every write already).
  void FlushFiles();
  // A file of the table was written or had its header marked changed since it was opened.
  bool IsWritten() const override { return written_; }
  void SetWritten() override { written_ = true; }

  // --- Passwords and encryption -------------------------------------------------------------------
  // Opening an encrypted table: the session's password whose check is `passwordCheck` becomes
  // the table's, the session's password hook asked while none fits. False when the hook gives
  // up (the data file then raises 10498).
  bool FindPassword(const TDigest& passwordCheck) override;
  // The check of the session's password `text` (asked of the hook while the session lacks it;
  // 10498 when it gives up), which becomes the table's password.
  TDigest GetPasswordCheck(const std::string& text);
  // Whole 8-byte blocks with the table's password (10498 when the table holds none).
  void EncryptBuffer(void* buffer, int64_t length);
  void DecryptBuffer(void* buffer, int64_t length);
  // The table's password text; empty when none.
  const std::string& GetPassword() const { return password_.Text(); }

  // --- What the buffered files ask ----------------------------------------------------------------
  bool IsInTransaction() const override { return inTransaction_; }
  bool ForceBufferFlush() const override;
  std::string GetPrivateDirectory() const override;
  bool FirstSpillFailureOfTransaction() override {
    return database_.FirstSpillFailureOfTransaction();
  }
  bool StrictChangeDetection() const override;
  // The password's cipher while the data header says the table is encrypted, else nil.
  TCipherContext* GetCipherContext() override;
  int32_t GetIndexPageSize() const override { return dataFile_.GetIndexPageSize(); }
  int32_t GetFieldCount() const override { return dataFile_.GetFieldCount(); }
  const TFieldDefinition* GetFieldByNumber(int32_t fieldNo) const override;

private:
  // Opening, after SetFileNames: the three files, the flags, the slot, the headers.
  void OpenFiles(bool check);
  // The index file, created anew when it is missing or unreadable.
  // The data file, once no swap of the table's files is under way.
  void OpenDataFile();
  void OpenIndexFile();
  // Closes the files OpenFiles opened and opens them again (a journal was replayed over them).
  void ReopenFilesAfterReplay();
  // Closes the files and releases every lock this object holds, whatever its references. With
  // writeChanges an exclusive table writes its cached changes first (discards them instead for
  // a temporary table closed with discardTemporary).
  void CloseFiles(bool discardTemporary, bool writeChanges);
  // For the destructor and failed opens: closes in order when it can, else without writing and
  // releasing what it still can. Nothing thrown.
  void CloseQuietly(bool discardTemporary, bool writeChanges) noexcept;
  // The block images of the three files left for the next table object that opens them, and
  // taken from the last one when the data header read under the open's read lock is the one
  // they were left under (keptimages.h; datatablekept.cpp).
  void KeepImagesForNextOpen() noexcept;
  void TakeImagesOfLastOpen();
  // SetFileNames; with lowerCase the file part of every name is lower-cased (files this
  // object creates).
  void AssignFileNames(bool withTemporary, bool lowerCase);
  // The database's directory + the table name (its file part lower-cased when asked) with
  // `extension`.
  std::string FileNameFor(const TTableDatabase& database, const std::string& tableName,
                          const std::string& extension, bool lowerCase) const;
  // Writes the caches and headers of the open files (the flush outside transactions).
  bool WriteAll(const TTableFlushOptions& options);
  // Writes one file's cache and header (and definitions); returns whether its header was
  // written, and ORs into `wroteAny` whether anything was.
  struct TWriteFileOptions {
    bool ForceHeader = false;  // the header is written even when nothing else was
    bool Shrink = false;       // the cache gives its unused blocks back
    bool DiskFlush = false;    // what was written reaches the disk
  };
  bool WriteFile(TBufferedFile& file, const TWriteFileOptions& options, bool& wroteAny);
  // The retry loop of table and semaphore locks: True once `attempt` succeeds, False when it
  // was refused LockRetryCount + 1 times, the session's LockWaitTime apart.
  bool RetryLock(const std::function<bool()>& attempt);
  // Releases one record's byte and forgets it (outside transactions).
  void ReleaseRecord(uint32_t n);
  // Inside a transaction that holds many record bytes: they become one lock of every record
  // (when no other holder has a record), which the OS keeps as one entry instead of thousands.
  void AbsorbRecordLocks();
  // After the transaction: that lock goes, the records still locked keep their own bytes.
  void SplitRecordLocks();
  [[noreturn]] void Raise(uint16_t code) const;

  TTableDatabase& database_;
  std::string name_;
  std::string displayName_;
  uint16_t openReferences_ = 0;  // counted opens not yet closed
  bool opened_ = false;          // the files are open (or the remote table is)
  bool readOnlyMedia_ = false;
  bool indexFileRecreated_ = false;
  bool inTransaction_ = false;
  bool restricted_ = false;  // the transaction names its tables (valid while inTransaction_)
  bool written_ = false;     // set by any write or header change mark; cleared at close
  // Nil when exclusive, on read-only media, remote or closed; owned by the database's lock
  // manager, which outlives this object.
  TDataTableLocks* lockSlot_ = nullptr;
  // Records this object holds a byte lock on; those kept until the transaction ends. A record
  // is in one set or the other, never both.
  TRecordsBitmap lockedRecords_;
  TRecordsBitmap retainedRecords_;
  bool tableLocked_ = false;        // this object holds the table lock
  int32_t readHolds_ = 0;           // HoldReadLock calls not yet released
  bool holdTookReadLock_ = false;   // the first hold took the slot's read lock
  bool tableLockRetained_ = false;  // kept until the transaction ends
  // The transaction's record bytes are held as the lock of every record (AbsorbRecordLocks);
  // other holders are refused every record until the transaction ends, as they would be the
  // records it touched.
  bool recordsAbsorbed_ = false;
  uint32_t recordBytesTaken_ = 0;  // record bytes locked since the transaction started
  TRecordsBitmap semaphores_;       // semaphores held, 1..MaxSemaphores
  // The table's password: a copy of the session's, whose cipher context it borrows.
  TDataPassword password_;
  TDataFile dataFile_;
  TIndexFile indexFile_;
  TBlobFile blobFile_;
};

// Whether a table's BLOB file `name` is there to delete: a file this process lists (in memory
// or its own scratch file), or one the disk has — the disk is not asked for a scratch table that
// starts in memory, whose files never get a name on disk.
bool BlobFileToDelete(const std::string& name, bool inMemory, bool scratch);

}  // namespace tb
