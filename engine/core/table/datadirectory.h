// Databases: one open database of a session, and its transactions.
//
// A TDataDirectory is a directory on disk, or the in-memory database "Memory" (its files live in
// the engine's in-memory file table). It keeps one shared table object (TDataTable) per table
// its cursors use, sorted by name; the lists of its cursors and SQL statements; its lock manager
// (TDataDirectoryLocks over the database's lock file); and its transaction.
//
// Transactions cover every table of the database (unrestricted) or a list of named tables
// (restricted). While one is active every change stays in the tables' caches and nothing reaches
// the files; other processes keep reading the files as they were. Other writers are kept out of
// the transaction's tables for its whole duration by the transaction bytes of the lock file.
//
// Commit is atomic across all the tables it writes, also when the process dies in the middle:
// holding the write ranges of every table of the transaction at once, it has each table write its
// changed blocks and headers into the database's journal (journal.h) instead of its files, seals
// and syncs the journal, applies it to the files, syncs them and removes the journal. A journal
// left behind by a process that died is found by whoever next obtains a lock on the database
// (the lock manager calls RecoverJournal right after taking any table or transaction lock, before
// the caller reads): a sealed journal is replayed, an unsealed one dropped, so every table is
// wholly before or wholly after the transaction. Exclusive tables take no locks; opening one runs
// the same check first. The in-memory database dies with its process and keeps no journal.
//
// Ownership: the session owns its databases; a database owns its table objects, its lock manager
// and the statements and cursors still registered when it is destroyed (each unregisters itself
// when freed first).
//
// Threading: a database object belongs to one session and is used by that session's thread; it
// takes no lock of its own. Processes and sessions are kept apart by the lock file only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/table/tabledatabase.h"
#include "engine/storage/base/safeobject.h"
#include "platform/rtl/datetime.h"

namespace tb {

class TDataDirectoryLocks;
class TDataSession;
class TDataTable;
struct TRemoteReports;  // remotelink.h
struct TTableCreateSettings;

// How a cursor opens its table object.
struct TOpenTableArgs {
  bool Exclusive = false;     // the table is to be used by this database object alone
  bool Uncounted = false;     // neither a user nor a cursor of the table object is counted
  bool ResultCursor = false;  // the cursor presents a query result
  bool SourceCursor = false;  // the cursor is the source of a query result
  int32_t TableOption = 0;    // stored with a table object the cursor opens first
  bool OpenFully = true;      // neither a repair open nor a field-number open: headers checked
};

// How a cursor hands its table object back (ReleaseTable), mirroring how it opened it.
struct TReleaseTableArgs {
  bool DiscardTemporary = false;  // a temporary exclusive table's changes are dropped, not written
  bool Uncounted = false;         // the open was not counted: the object goes when unused
  bool SourceCursor = false;      // as the cursor's TOpenTableArgs said
  bool ResultCursor = false;
};

// A cursor as its database sees it. A cursor has one owner, the code that created it; the
// database only keeps a list of the cursors registered with it (borrowed pointers) and never
// frees one. A database destroyed while cursors are still registered tells each: the cursor
// closes and lets go of the database, and can then only be destroyed by its owner.
class TDatabaseClient {
public:
  virtual void DatabaseClosing() noexcept = 0;

protected:
  ~TDatabaseClient() = default;
};

class TDataDirectory;

// Hooks of a database's backup and restore: progress (the file part, e.g. "customer (data)",
// and percent done) and log messages. The database object is passed as the sender.
using TBackupProgressEvent =
    std::function<void(TDataDirectory& sender, const std::string& name, int percent)>;
using TBackupLogEvent = std::function<void(TDataDirectory& sender, const std::string& message)>;

class TDataDirectory : public TSafeObject, public TTableDatabase {
public:
  // Creates the lock manager and opens it (local session), taking over its NoLocks. The name is
  // cut to 60 characters; the path keeps its trailing backslash (empty for the in-memory
  // database opened without directory).
  TDataDirectory(TDataSession& session, std::string path, std::string name);
  // Rolls back an active transaction; frees every registered statement and cursor, every table
  // object and the lock manager.
  ~TDataDirectory() override;

  // --- Identity -----------------------------------------------------------------------------
  TDataSession& Session() const override { return session_; }
  const std::string& Name() const { return name_; }
  const std::string& Path() const override { return path_; }
  // The name is "Memory", without regard to case.
  bool IsMemory() const override;
  bool IsRemote() const;
  // The database in error messages: the path without its trailing backslash (the name for a
  // remote database or one serving a remote client).
  std::string GetDatabaseName() const override;
  uint16_t GetProgressStep() const;
  // The database could only be used without locks: read-only for table maintenance, no
  // transactions.
  bool NoLocks() const { return noLocks_; }
  // A remote session's database: the server's handle of it (0 for a local database), and
  // whether the server uses it without locks. Set once, by the session's open.
  uint32_t RemoteHandle() const { return remoteHandle_; }
  void AttachRemote(uint32_t handle, bool noLocks) {
    remoteHandle_ = handle;
    noLocks_ = noLocks;
  }
  TDataDirectoryLocks* Locks() const override { return locks_.get(); }

  // Table objects without users stay open until the database closes.
  bool KeepTablesOpen = false;
  // Whether a table object without users stays open now: KeepTablesOpen, or a work scope.
  bool KeepsTablesOpen() const override {
    return (KeepTablesOpen || workScopes_ > 0) && !closingKept_;
  }
  bool FirstSpillFailureOfTransaction() override {
    return !std::exchange(spillFailureTold_, true);
  }

  // --- Work scopes ------------------------------------------------------------------------------
  // A unit of work that business code opens around one user action (a document's save, a
  // report's data step, a posting run). While at least one scope is open, a table object whose
  // last cursor closes stays open with its files, its lock slot and its shared locks, so that the
  // next statement on it neither opens the files nor looks up the slot again. What another
  // process changes in the meantime is still seen: every read and write takes the slot's lock
  // and compares the data header's update counter (CheckForChanges), which stands for an open.
  // The shared locks keep other workstations' exclusive work (a restructure, an index, a
  // repair, a drop) out of a kept table until the scope ends, as a transaction's locks keep it
  // out of its tables. Scopes nest; the end of the last one closes every table object that no
  // cursor uses and no transaction holds (unless KeepTablesOpen keeps them anyway). Nothing for
  // a remote database, whose tables the server keeps.
  void BeginWorkScope();
  void EndWorkScope();
  int WorkScopes() const { return workScopes_; }
  // OpenDatabase calls not yet closed (kept by the session).
  uint16_t UseCount = 0;
  // Created on demand by the trigger support of the dataset layer; owned.
  std::shared_ptr<void> TriggerDatabase;

  // --- Table names ----------------------------------------------------------------------------
  // Every table of the database: the data files (path + "*" + data extension) without extension.
  void GetTableNames(std::vector<std::string>& list);
  // A table object of that name exists; or, unless onlyOpen, its data file (with the data or,
  // when tempExtension, the temporary data extension) exists.
  bool TableExists(const std::string& name, bool onlyOpen, bool tempExtension);
  // The first of prefix + 0, prefix + 1, ... (prefix: five digits of the thread id) for which no
  // temporary table exists, with the data extension. `memoryFirst`: for a scratch table whose
  // files start in memory (TTableCreateSettings::MemoryFirst), which never get a name on disk
  // (spilled, they go to nameless files): this process's tables and files are looked at, and
  // the disk only for a file of exactly that spelling.
  std::string GetTempTableName(bool memoryFirst = false);

  // --- Table objects ----------------------------------------------------------------------------
  // Binary search of the sorted list: True and the index when found, else the insertion index.
  bool FindTable(const std::string& name, int& index) const;
  size_t TableCount() const { return tables_.size(); }
  TDataTable* Table(size_t index) const { return tables_.at(index).get(); }
  // The shared table object for a cursor's open; 11013 for an exclusive conflict.
  TDataTable* OpenTable(const std::string& tableName, const std::string& displayName,
                        const TOpenTableArgs& args);
  // A cursor's close; 11010 for an object the database does not hold.
  void ReleaseTable(TDataTable* table, const TReleaseTableArgs& args = {});
  // Releases (counted) every table object that no cursor uses, last to first.
  void ReleaseUnusedTables();
  // Makes the table exclusive and has it create its files, which stay open. 11013 without
  // locks, or when its object is in use or in a transaction. A new object joins the list only
  // when the creation succeeded.
  TDataTable* CreateTable(const std::string& name, const std::string& displayName,
                          const TTableCreateSettings& settings);
  // Renames the table's files, into `target` when given (else this database). 11013 without
  // locks or when its object is in use. An object without users is freed (it would name files
  // that are gone); the next open makes a new one.
  void RenameTable(const std::string& name, TDataDirectory* target, const std::string& newName);
  // Deletes the table's files. 11013 without locks or when its object is in use.
  // scratch: a scratch table of this process (a canned result), whose removal need not survive
  // a crash: the directory is not synced.
  void DeleteTable(const std::string& name, bool scratch = false);
  // 11013 naming the table when the database has no locks.
  void CheckWritable(const std::string& tableName) const;

  // --- Cursors and statements (registered by their constructors, removed by their destructors;
  // the database frees the statements still registered when it is destroyed, and closes the
  // cursors, which belong to their creators: TDatabaseClient) ---------------------------------
  void AddCursor(TDatabaseClient* cursor);
  void RemoveCursor(TDatabaseClient* cursor);
  void AddStatement(TSafeObject* statement);
  void RemoveStatement(TSafeObject* statement);
  size_t CursorCount() const { return cursors_.size(); }
  size_t StatementCount() const { return statements_.size(); }

  // --- Transactions -----------------------------------------------------------------------------
  // Nothing without locks or while a transaction is active. With table names: a restricted
  // transaction over those tables (opened uncounted when they have no object yet), locked in slot
  // order; without: every table of the database. 10229 when the locks cannot be had; the
  // transaction is then not started and every lock taken is released.
  void StartTransaction(bool noRequest, const std::vector<std::string>& tableNames = {});
  // Writes every change of the transaction to the files atomically (see above); with forceFlush
  // the files are synced however the session is set (they always are when a journal was used).
  // With end the transaction ends; without, it continues with its locks. A failure before the
  // journal is sealed leaves the files as they were and rolls the transaction back (its changes
  // could not be committed again whole); a failure after it passes on, but the transaction has
  // happened (the journal is replayed by the next process to lock the database).
  void Commit(const TCommitOptions& options, bool noRequest = false);
  // The end of a record write outside a transaction (TDataTable::StartWriteTransaction), by a
  // writer that holds the table's write lock: the table's changes reach its files through the
  // journal as a commit's do, so that a kill or a full disk leaves the row wholly written or
  // not at all. A failure before the journal is sealed rolls the table back (its caches drop
  // the change) and passes on; one after it ends the table's transaction as committed and
  // passes on. Local databases with locks only.
  void CommitTableWrite(TDataTable& table);
  // Drops every change of the transaction and ends it.
  void Rollback(bool noRequest = false);
  // Commit with forced flush and end, when a transaction is active.
  void CommitActiveTransaction();
  bool InTransaction() const { return inTransaction_; }
  bool Restricted() const { return restricted_; }
  // The tables of a restricted transaction in locking order (not owned).
  const std::vector<TDataTable*>& TransactionTables() const { return transactionTables_; }

  // --- Backup and restore (databackup.cpp; file layout in databackup.h) ---------------------
  // Backs the listed tables up into one file (replaced when it exists), compressed at
  // compressionLevel (0 none, 1..9). Other processes can read but not write meanwhile. Never
  // raises: a failure is logged, the unfinished file deleted, and the result is False.
  //
  // A remote session's database has the server do all three, on a file of the server's backup
  // directory; the server's log lines and progress come to this database's hooks, and a
  // refused request (11288 without the right) is logged here like any other failure.
  bool Backup(const std::string& backupFileName, const std::string& description,
              const std::vector<std::string>& tableNames, int compressionLevel);
  // The header of a backup file; False (out arguments filled as far as read) for a file that is
  // missing, unreadable, too short or not a backup. Never raises.
  bool GetBackupInfo(const std::string& backupFileName, std::string& description,
                     TDateTime& backupDateTime, std::vector<std::string>& tableNames);
  // Restores the listed tables that the backup holds; other tables' files are not touched.
  // Other processes can neither read nor write meanwhile. The whole backup is checked before
  // anything is written, and each table's files replace the old ones only once all of them were
  // read completely, so a damaged backup leaves every table as it was; a table that cannot be
  // replaced (in use) keeps its files, and the tables restored before it stay restored. Never
  // raises: a failure is logged and the result is False.
  bool Restore(const std::string& backupFileName, const std::vector<std::string>& tableNames);
  // To the progress hook when set: a local file name becomes "<table> (data)", "(indexes)" or
  // "(BLOBs)" by its extension (other files are not reported); a remote name passes unchanged.
  void DoBackupProgress(const std::string& fileName, int percent);
  // To the log hook when set.
  void DoBackupLog(const std::string& message);
  void SetOnBackupProgress(TBackupProgressEvent event) { onBackupProgress_ = std::move(event); }
  void SetOnBackupLog(TBackupLogEvent event) { onBackupLog_ = std::move(event); }

  // --- Crash safety -----------------------------------------------------------------------------
  // Replays a sealed journal left by a process that died in its commit, or drops an unsealed
  // one; nothing when there is none. Called by the lock manager after any table or transaction
  // lock is obtained, and before an exclusive table is opened. Waits while a live process is
  // still committing through the journal.
  void RecoverJournal();

private:
  // The backup hooks set now, as the reports a server sends during a backup or restore.
  TRemoteReports BackupReports();
  // The tables' changes through the journal, while every table's write range is held.
  // durable: the journal was sealed, so the transaction happens even if something fails later.
  void WriteThroughJournal(bool forceFlush, bool end, const std::vector<TDataTable*>& tables,
                           bool& durable);
  void FinishTransaction();
  // Frees the object and removes it from the list.
  void RemoveTable(TDataTable* table);
  TDataTable* FindTableObject(const std::string& name) const;
  // Closes an object kept open only by KeepTablesOpen or a work scope, before its files are
  // renamed or deleted or it is opened exclusively.
  void CloseKeptTable(TDataTable& table);
  [[noreturn]] void RaiseTableError(uint16_t code, const std::string& table) const;

  TDataSession& session_;
  std::string name_;  // at most 60 characters, as opened
  std::string path_;  // with trailing backslash; empty for "Memory" without directory
  bool noLocks_ = false;
  uint32_t remoteHandle_ = 0;
  std::unique_ptr<TDataDirectoryLocks> locks_;        // local databases only
  std::vector<std::unique_ptr<TDataTable>> tables_;   // sorted by CompareTextShort of the names
  std::vector<TDataTable*> transactionTables_;        // restricted transaction, by lock slot
  std::vector<TDatabaseClient*> cursors_;             // never owned
  std::vector<TSafeObject*> statements_;              // not owned while registered
  bool inTransaction_ = false;
  bool restricted_ = false;
  // A spill failure of the transaction was told; cleared when a transaction starts and by
  // each commit.
  bool spillFailureTold_ = false;
  int workScopes_ = 0;        // work scopes begun and not yet ended
  bool closingKept_ = false;  // CloseKeptTable is closing a kept object: nothing is kept
  // RecoverJournal or a commit's journal is running: locks taken meanwhile by this database
  // object must not look for the journal (it is its own, or being recovered right now).
  bool journalBusy_ = false;
  TBackupProgressEvent onBackupProgress_;  // either hook may be unset
  TBackupLogEvent onBackupLog_;
};

}  // namespace tb
