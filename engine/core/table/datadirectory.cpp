// Databases and transactions (datadirectory.h).
//
// The commit protocol, in the order it runs:
//
//   1. the write ranges of every table of the transaction (restricted: each table's slot in
//      ascending slot order, the order every process locks in; unrestricted: all ranges at once)
//   2. the write lock of the lock-file range, held while the journal exists: a process that
//      finds a journal takes the same lock before it recovers, so it waits for a live committer
//      and never races another recoverer for the file
//   3. the journal: every table file of the transaction redirected into it, each table writes
//      its modified blocks, headers and definitions, the journal is sealed and synced, applied
//      to the files, the files synced, the journal deleted
//   4. the tables finish their part (transaction left with end), the locks go in reverse order
//
// A process killed anywhere in 3 leaves either an unsealed journal (nothing applied: dropped) or
// a sealed one (replayed by the next process to obtain any lock on the database).
#include "engine/core/table/datadirectory.h"

#include <algorithm>
#include <exception>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/engine/parkedfiles.h"
#include "engine/storage/engine/scratchtables.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

constexpr size_t kMaxTableNameLength = 60;
constexpr size_t kMaxDatabaseNameLength = 60;

// The name a table object is kept under: no path, no data extension, trimmed, at most 60
// characters. "customer" and "Customer.dat" are one table and share one object.
std::string TableObjectName(const std::string& name) {
  std::string bare = Trim(ExtractBareFileName(Trim(name), GetDataEngine().TableDataExtension));
  if (bare.size() > kMaxTableNameLength) bare.resize(kMaxTableNameLength);
  return bare;
}

// Deletes the files of a table no object of `db` holds, under the names and in the order a
// table object gives them (TDataTable::DeleteFiles), without building one for it: a canned
// result's files go this way at the end of every statement, and a table object clears and
// frees some 30 KB of file state only to be thrown away. A file the engine refuses to delete
// raises as the file object's delete does; the BLOB file by the same rule (BlobFileToDelete).
void DeleteUnheldTableFiles(const TDataDirectory& db, const std::string& tableName, bool scratch) {
  TDataEngine& engine = GetDataEngine();
  const bool inMemory = db.IsMemory();
  const auto fileName = [&](const std::string& extension) {
    return db.Path() + ForceFileExt(tableName, engine.TableDataExtension, extension);
  };
  const bool noSync = scratch || IsScratchTable(tableName);
  const auto remove = [&](const std::string& file) {
    const int32_t result = engine.DeleteFile(file, inMemory, noSync);
    if (result < 0) engine.RaiseError(static_cast<uint16_t>(-result), {.Table = file});
  };
  remove(fileName(engine.TableDataExtension));
  remove(fileName(engine.TableIndexExtension));
  const std::string blob = fileName(engine.TableBlobExtension);
  if (BlobFileToDelete(blob, inMemory, scratch)) remove(blob);
}

int32_t SlotNumberOf(const TDataTable* table) {
  return table->LockSlot() != nullptr ? table->LockSlot()->SlotNumber() : 0;
}

// Holds the write lock of the lock-file range (nothing for a nil manager) until Release, or
// until the guard goes while an error is in flight.
class TDirectoryWriteGuard {
public:
  explicit TDirectoryWriteGuard(TDataDirectoryLocks* locks) : locks_(locks) {
    if (locks_ != nullptr) locks_->WriteLockDirectory();
  }
  ~TDirectoryWriteGuard() {
    if (locks_ == nullptr) return;
    // The error in flight says more; the range goes with the manager's handle at the latest.
    SwallowError([&] { locks_->WriteUnlockDirectory(); });
  }
  // Releases the lock, raising when the release is refused.
  void Release() {
    TDataDirectoryLocks* locks = locks_;
    locks_ = nullptr;
    if (locks != nullptr) locks->WriteUnlockDirectory();
  }
  TDirectoryWriteGuard(const TDirectoryWriteGuard&) = delete;
  TDirectoryWriteGuard& operator=(const TDirectoryWriteGuard&) = delete;

private:
  TDataDirectoryLocks* locks_;
};

}  // namespace

// --- Life cycle and identity -------------------------------------------------------------------

TDataDirectory::TDataDirectory(TDataSession& session, std::string path, std::string name)
    : session_(session), name_(std::move(name)), path_(std::move(path)) {
  if (name_.size() > kMaxDatabaseNameLength) name_.resize(kMaxDatabaseNameLength);
  if (IsRemote()) return;
  locks_ = std::make_unique<TDataDirectoryLocks>(
      path_, IsMemory(), GetDatabaseName(),
      [this](std::vector<std::string>& names) { GetTableNames(names); });
  locks_->OnLockObtained = [this] { RecoverJournal(); };
  locks_->Open();
  noLocks_ = locks_->NoLocks();
}

TDataDirectory::~TDataDirectory() {
  if (!IsRemote() && inTransaction_) {
    // Nothing reached the files; the tables below drop their caches when they close.
    SwallowError([&] { Rollback(true); });
  }
  // Each unregisters itself from its destructor; one that does not is still freed once.
  while (!statements_.empty()) {
    TSafeObject* statement = statements_.back();
    delete statement;
    if (!statements_.empty() && statements_.back() == statement) statements_.pop_back();
  }
  while (!cursors_.empty()) {
    TDatabaseClient* cursor = cursors_.back();
    cursors_.pop_back();
    cursor->DatabaseClosing();
  }
  transactionTables_.clear();
  // Table objects hold slots of the lock manager: they go first.
  while (!tables_.empty()) tables_.pop_back();
  locks_.reset();
  TriggerDatabase.reset();
  // The handles the process kept of this directory's tables close with the database.
  if (!IsRemote() && !IsMemory()) TParkedFiles::Instance().DropUnder(path_);
}

bool TDataDirectory::IsMemory() const { return CompareTextShort(Trim(name_), "Memory") == 0; }

bool TDataDirectory::IsRemote() const { return session_.IsRemote(); }

std::string TDataDirectory::GetDatabaseName() const {
  if (IsRemote() || session_.IsServerClientSession()) return name_;
  return RemoveTrailingBackslash(path_);
}

uint16_t TDataDirectory::GetProgressStep() const { return session_.GetProgressStep(); }

void TDataDirectory::RaiseTableError(uint16_t code, const std::string& table) const {
  session_.Engine().RaiseError(code, {.Database = GetDatabaseName(), .Table = table});
}

// --- Table names -------------------------------------------------------------------------------

void TDataDirectory::GetTableNames(std::vector<std::string>& list) {
  TDataEngine& engine = session_.Engine();
  if (IsRemote()) {
    session_.CheckedRemoteLink().GetTableNames(remoteHandle_, list);
    return;
  }
  engine.GetFileList(IsMemory(), path_ + "*" + engine.TableDataExtension, list, false);
}

bool TDataDirectory::TableExists(const std::string& name, bool onlyOpen, bool tempExtension) {
  TDataEngine& engine = session_.Engine();
  if (FindTableObject(name) != nullptr) return true;
  if (IsRemote()) return !onlyOpen && session_.CheckedRemoteLink().TableExists(remoteHandle_, name);
  if (onlyOpen) return false;
  const std::string& extension =
      tempExtension ? engine.TableDataTempExtension : engine.TableDataExtension;
  const std::string file = ForceFileExt(Trim(name), engine.TableDataExtension, extension);
  return engine.FileExists(path_ + file, IsMemory());
}

std::string TDataDirectory::GetTempTableName(bool memoryFirst) {
  TDataEngine& engine = session_.Engine();
  const std::string prefix = TDataEngine::ThreadIdDigits(GetThreadIdValue());
  // A table whose files start in memory never creates them on disk by name (spilled, they go
  // to nameless files): the name need only be free among this process's tables and files, and
  // of a file of exactly that spelling on disk, which a later delete by name could reach. The
  // look-up without regard to case scans the directory for every missing candidate.
  const bool nameOnlyInProcess = memoryFirst && GetSpillLimit() > 0 && !IsRemote() && !IsMemory();
  for (uint32_t n = 0; n <= 0xFFFF; ++n) {
    std::string candidate = prefix + std::to_string(n) + engine.TableDataExtension;
    if (!nameOnlyInProcess) {
      if (!TableExists(candidate, false, true)) return candidate;
      continue;
    }
    const std::string file =
        path_ + ForceFileExt(candidate, engine.TableDataExtension, engine.TableDataTempExtension);
    int index = 0;
    if (FindTableObject(candidate) == nullptr && !engine.FindFile(file, false, index) &&
        !OSFileExistsExact(file))
      return candidate;
  }
  // Every name of this thread's range is taken: refused rather than looping for ever.
  engine.RaiseError(TABRA_OSEACCES, {.Database = GetDatabaseName(), .Table = prefix});
}

// --- Table objects -----------------------------------------------------------------------------

bool TDataDirectory::FindTable(const std::string& name, int& index) const {
  const std::string key = TableObjectName(name);
  int low = 0;
  int high = static_cast<int>(tables_.size()) - 1;
  index = 0;
  while (low <= high) {
    const int probe = (low + high) / 2;
    const int c = CompareTextShort(Trim(tables_[static_cast<size_t>(probe)]->Name()), key);
    if (c == 0) {
      index = probe;
      return true;
    }
    if (c < 0) {
      low = probe + 1;
      index = probe + 1;
    } else {
      high = probe - 1;
      index = probe;
    }
  }
  return false;
}

TDataTable* TDataDirectory::FindTableObject(const std::string& name) const {
  int index = 0;
  return FindTable(name, index) ? tables_[static_cast<size_t>(index)].get() : nullptr;
}

TDataTable* TDataDirectory::OpenTable(const std::string& tableName,
                                      const std::string& displayName,
                                      const TOpenTableArgs& args) {
  const bool countsCursor = args.ResultCursor == args.SourceCursor;
  const bool joins = inTransaction_ && !restricted_ && !args.ResultCursor;
  int index = 0;
  if (FindTable(tableName, index)) {
    TDataTable* table = tables_[static_cast<size_t>(index)].get();
    if (args.Uncounted) return table;
    const bool inUse = table->OpenReferences() > 0;
    // An object without users that only a work scope keeps open is opened as a new one would
    // be, its files reused as they are (the change check of the cursor's first lock tells what
    // changed); for an exclusive open they close first and open again exclusively.
    if (!inUse && !table->InTransaction() && !KeepTablesOpen && table->IsOpened() &&
        (table->Exclusive || args.Exclusive))
      CloseKeptTable(*table);
    if (inUse || table->InTransaction() || KeepTablesOpen) {
      if ((table->Exclusive || args.Exclusive) && (inUse || !table->InTransaction())) {
        RaiseTableError(TABRA_OSEACCES,
                        displayName.empty() ? table->GetDisplayName() : displayName);
      }
      table->Open(false, args.OpenFully);
      if (countsCursor) ++table->CursorCount;
      return table;
    }
    table->Exclusive = args.Exclusive;
    table->TableOption = args.TableOption;
    // An exclusive table takes no locks, so nothing else would look for a journal first.
    if (table->Exclusive) RecoverJournal();
    table->Open(false, args.OpenFully);
    if (countsCursor) ++table->CursorCount;
    if (joins) table->StartTransaction(false);
    return table;
  }
  auto table = std::make_unique<TDataTable>(*this, TableObjectName(tableName), displayName);
  table->Exclusive = args.Exclusive;
  table->TableOption = args.TableOption;
  table->ReadOnly = noLocks_;
  if (table->Exclusive) RecoverJournal();
  table->Open(args.Uncounted, args.OpenFully);
  if (!args.Uncounted && countsCursor) ++table->CursorCount;
  if (joins) table->StartTransaction(false);
  tables_.insert(tables_.begin() + index, std::move(table));
  return tables_[static_cast<size_t>(index)].get();
}

void TDataDirectory::RemoveTable(TDataTable* table) {
  auto it = std::find_if(tables_.begin(), tables_.end(),
                         [table](const auto& t) { return t.get() == table; });
  if (it == tables_.end()) return;
  std::unique_ptr<TDataTable> doomed = std::move(*it);
  tables_.erase(it);
  doomed.reset();
}

void TDataDirectory::ReleaseTable(TDataTable* table, const TReleaseTableArgs& args) {
  auto it = std::find_if(tables_.begin(), tables_.end(),
                         [table](const auto& t) { return t.get() == table; });
  if (it == tables_.end()) {
    RaiseTableError(TABRA_OSENOENT, table != nullptr ? table->GetDisplayName() : std::string());
  }
  if (args.Uncounted) {
    table->Close(args.DiscardTemporary, true);
    if (table->OpenReferences() == 0 && !table->InTransaction()) RemoveTable(table);
    return;
  }
  if (table->OpenReferences() > 0) table->Close(args.DiscardTemporary, false);
  if (table->OpenReferences() == 0 && !table->InTransaction() &&
      (!KeepsTablesOpen() || table->Exclusive)) {
    RemoveTable(table);
  } else if (args.ResultCursor == args.SourceCursor && table->CursorCount > 0) {
    --table->CursorCount;
  }
}

void TDataDirectory::ReleaseUnusedTables() {
  // Only objects nobody holds: a cursor that is not counted (a result cursor over another
  // table) still holds a reference, which a release here would take from it.
  for (size_t i = tables_.size(); i-- > 0;) {
    if (i >= tables_.size()) continue;
    TDataTable* table = tables_[i].get();
    if (table->CursorCount == 0 && table->OpenReferences() == 0)
      ReleaseTable(table);
  }
}

void TDataDirectory::CheckWritable(const std::string& tableName) const {
  if (noLocks_) RaiseTableError(TABRA_OSEACCES, tableName);
}

void TDataDirectory::CloseKeptTable(TDataTable& table) {
  if (!table.IsOpened()) return;
  TValueRestore keep(KeepTablesOpen, false);
  TValueRestore closing(closingKept_, true);
  table.Close(false, true);
}

void TDataDirectory::BeginWorkScope() { ++workScopes_; }

void TDataDirectory::EndWorkScope() {
  if (workScopes_ == 0) return;
  if (--workScopes_ > 0) return;
  // Objects that a cursor still uses or a transaction holds close when those let go of them.
  if (!KeepTablesOpen) ReleaseUnusedTables();
}

TDataTable* TDataDirectory::CreateTable(const std::string& name, const std::string& displayName,
                                        const TTableCreateSettings& settings) {
  CheckWritable(name);
  if (IsRemote()) session_.Engine().RaiseError(TABRA_REMOTECONNECT, {.Database = name_});
  int index = 0;
  if (FindTable(name, index)) {
    TDataTable* table = tables_[static_cast<size_t>(index)].get();
    if (table->OpenReferences() > 0 || table->InTransaction())
      RaiseTableError(TABRA_OSEACCES, displayName.empty() ? table->GetDisplayName() : displayName);
    CloseKeptTable(*table);
    table->Exclusive = true;
    table->CreateTable(settings);
    return table;
  }
  auto table = std::make_unique<TDataTable>(*this, TableObjectName(name), displayName);
  table->Exclusive = true;
  table->CreateTable(settings);
  tables_.insert(tables_.begin() + index, std::move(table));
  return tables_[static_cast<size_t>(index)].get();
}

void TDataDirectory::RenameTable(const std::string& name, TDataDirectory* target,
                                 const std::string& newName) {
  CheckWritable(name);
  if (IsRemote()) session_.Engine().RaiseError(TABRA_REMOTECONNECT, {.Database = name_});
  TDataDirectory& destination = target != nullptr ? *target : *this;
  TDataTable* table = FindTableObject(name);
  if (table == nullptr) {
    TDataTable temporary(*this, TableObjectName(name));
    temporary.RenameFiles(destination, newName, false);
    return;
  }
  if (table->OpenReferences() > 0) RaiseTableError(TABRA_OSEACCES, table->GetDisplayName());
  CloseKeptTable(*table);
  table->RenameFiles(destination, newName, false);
  if (!table->InTransaction()) RemoveTable(table);
}

void TDataDirectory::DeleteTable(const std::string& name, bool scratch) {
  CheckWritable(name);
  if (IsRemote()) session_.Engine().RaiseError(TABRA_REMOTECONNECT, {.Database = name_});
  TDataTable* table = FindTableObject(name);
  if (table == nullptr) {
    DeleteUnheldTableFiles(*this, TableObjectName(name), scratch);
    return;
  }
  if (table->OpenReferences() > 0) RaiseTableError(TABRA_OSEACCES, table->GetDisplayName());
  CloseKeptTable(*table);
  table->DeleteFiles(scratch);
  if (!table->InTransaction()) RemoveTable(table);
}

// --- Cursors and statements --------------------------------------------------------------------

void TDataDirectory::AddCursor(TDatabaseClient* cursor) { cursors_.push_back(cursor); }

void TDataDirectory::RemoveCursor(TDatabaseClient* cursor) {
  auto it = std::find(cursors_.begin(), cursors_.end(), cursor);
  if (it != cursors_.end()) cursors_.erase(it);
}

void TDataDirectory::AddStatement(TSafeObject* statement) { statements_.push_back(statement); }

void TDataDirectory::RemoveStatement(TSafeObject* statement) {
  auto it = std::find(statements_.begin(), statements_.end(), statement);
  if (it != statements_.end()) statements_.erase(it);
}

// --- Transactions ------------------------------------------------------------------------------

void TDataDirectory::StartTransaction(bool noRequest, const std::vector<std::string>& tableNames) {
  if (noLocks_ || inTransaction_) return;
  spillFailureTold_ = false;
  if (IsRemote()) {
    // The server locks and keeps the transaction; here only its state.
    if (!noRequest) session_.CheckedRemoteLink().StartTransaction(remoteHandle_, tableNames);
    restricted_ = !tableNames.empty();
    inTransaction_ = true;
    return;
  }
  if (!tableNames.empty()) {
    restricted_ = true;
    std::vector<std::string> names;
    names.reserve(tableNames.size());
    for (const std::string& listed : tableNames) names.push_back(TableObjectName(listed));
    try {
      for (const std::string& n : names) {
        if (FindTableObject(n) == nullptr) OpenTable(n, std::string(), {.Uncounted = true});
      }
      transactionTables_.clear();
      for (const auto& table : tables_) {
        for (const std::string& n : names) {
          if (CompareTextShort(Trim(table->Name()), n) == 0) transactionTables_.push_back(table.get());
        }
      }
      // The same order in every process, so that two transactions never wait for each other's
      // bytes in opposite orders.
      std::stable_sort(transactionTables_.begin(), transactionTables_.end(),
                       [](const TDataTable* a, const TDataTable* b) {
                         return SlotNumberOf(a) < SlotNumberOf(b);
                       });
      for (TDataTable* table : transactionTables_) table->StartTransaction(true);
    } catch (...) {
      for (auto it = transactionTables_.rbegin(); it != transactionTables_.rend(); ++it) {
        SwallowError([&] { (*it)->Rollback(); });
      }
      transactionTables_.clear();
      restricted_ = false;
      inTransaction_ = false;
      ReleaseUnusedTables();
      throw;
    }
  } else {
    restricted_ = false;
    locks_->TransLockAll();
    try {
      for (const auto& table : tables_) table->StartTransaction(false);
    } catch (...) {
      for (const auto& table : tables_) {
        SwallowError([&] { table->Rollback(); });
      }
      SwallowError([&] { locks_->TransUnlockAll(); });
      inTransaction_ = false;
      throw;
    }
  }
  inTransaction_ = true;
}

void TDataDirectory::Commit(const TCommitOptions& options, bool noRequest) {
  const bool forceFlush = options.ForceFlush;
  const bool end = options.End;
  if (noLocks_ || !inTransaction_) return;
  if (IsRemote()) {
    // A commit through the server always ends the transaction there, a failed one too (it
    // rolls back).
    auto finish = ScopeExit([&] { FinishTransaction(); });
    if (!noRequest) session_.CheckedRemoteLink().Commit(remoteHandle_, forceFlush);
    return;
  }

  // The commit empties the spills: a failure to spill after it is told again.
  spillFailureTold_ = false;
  // The tables whose changes are written, each once, in locking order.
  std::vector<TDataTable*> tables;
  if (restricted_) {
    for (TDataTable* table : transactionTables_) {
      if (std::find(tables.begin(), tables.end(), table) == tables.end()) tables.push_back(table);
    }
  } else {
    for (const auto& table : tables_) tables.push_back(table.get());
  }
  std::erase_if(tables, [](const TDataTable* t) { return !t->InTransaction() || t->ReadOnly; });

  // 1. The write ranges. Restricted: slot by slot, ascending; unrestricted: all at once.
  std::vector<TDataTableLocks*> taken;
  auto releaseRanges = [&] {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) (*it)->WriteUnlock(false);
    taken.clear();
  };
  {
    auto undo = ScopeFail([&] { releaseRanges(); });
    if (restricted_) {
      {
        // One look for a dead committer's journal once every range is held, not one per range.
        const TDataDirectoryLocks::TLockRun run(*locks_);
        for (TDataTable* table : tables) {
          TDataTableLocks* slot = table->LockSlot();
          if (slot != nullptr && !slot->HasWriteLock()) {
            slot->WriteLock(false);
            taken.push_back(slot);
          }
        }
      }
      if (!taken.empty()) locks_->LockObtainedElsewhere(releaseRanges);
    } else {
      locks_->WriteLockAll();
    }
  }

  // 2 and 3. The writing's failure is the one reported; a failed release only when it wrote.
  TFirstError errors;
  bool durable = false;
  errors.Run([&] { WriteThroughJournal(forceFlush, end, tables, durable); });
  const bool writeFailed = errors.Failed();

  // 4. The ranges go also when the writing failed.
  errors.Run([&] {
    if (restricted_) {
      releaseRanges();
    } else {
      locks_->WriteUnlockAll();
    }
  });
  if (writeFailed && !durable) {
    // The files are as they were, but the changes the tables handed to the journal are no
    // longer marked in their caches: committing again would write the rest alone. The
    // transaction is rolled back and the error passes on.
    SwallowError([&] { Rollback(true); });
    errors.Rethrow();
  }
  if (writeFailed && end) {
    // Sealed: the transaction has happened, whatever failed after; it ends as committed.
    for (TDataTable* table : tables) {
      SwallowError([&] { table->FinishCommit(true); });
    }
    if (!restricted_) SwallowError([&] { locks_->TransUnlockAll(); });
    FinishTransaction();
  }
  errors.Rethrow();

  if (end) {
    if (!restricted_) locks_->TransUnlockAll();
    FinishTransaction();
  }
}

void TDataDirectory::WriteThroughJournal(bool forceFlush, bool end,
                                         const std::vector<TDataTable*>& tables, bool& durable) {
  if (tables.empty()) return;
  {
    // The in-memory database keeps no journal: its tables write straight into their files.
    // Nor does a commit of work tables alone that no crash need keep (scratchtables.h): their
    // files are never synced, so a journal would make nothing atomic on the disk.
    TDirectoryWriteGuard directoryLock(IsMemory() ? nullptr : locks_.get());
    TValueRestore busy(journalBusy_, true);
    const bool scratchOnly = std::all_of(tables.begin(), tables.end(), [](TDataTable* table) {
      return IsScratchTable(table->Name());
    });
    {
      TWriteJournal journal(path_, IsMemory() || scratchOnly);
      for (TDataTable* table : tables) {
        journal.Redirect(table->DataFile());
        journal.Redirect(table->IndexFile());
        if (table->HasBlobFields()) journal.Redirect(table->BlobFile());
      }
      const bool forceDisk = forceFlush || session_.ForceBufferFlush();
      for (auto it = tables.rbegin(); it != tables.rend(); ++it)
        (*it)->WriteChanges(end, forceDisk);
      journal.Seal();
      durable = true;
      try {
        journal.Apply();
      } catch (...) {
        // No room for the tables to grow: the journal was taken back before any table was
        // touched, and the commit fails as one that never happened.
        if (journal.Dropped()) {
          durable = false;
          throw;
        }
        // The commit is durable from the seal on, and the journal was let go, kept. It is
        // finished now, the locks still held. Should that fail too (a device error: the room
        // was made before the first write), the failure of applying passes on: the
        // transaction has happened, and the next process to lock the database replays the
        // journal once it can.
        if (IsMemory()) throw;
        const std::exception_ptr applyError = std::current_exception();
        bool finished = false;
        SwallowError([&] {
          tb::RecoverJournal(path_, false);
          finished = true;
        });
        if (!finished) std::rethrow_exception(applyError);
      }
    }
    directoryLock.Release();
  }
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->FinishCommit(end);
}

void TDataDirectory::CommitTableWrite(TDataTable& table) {
  if (!table.InTransaction()) return;
  // The spill of a write of its own is told as a transaction's is, once per write.
  spillFailureTold_ = false;
  bool durable = false;
  try {
    WriteThroughJournal(false, true, {&table}, durable);
  } catch (...) {
    if (durable) {
      SwallowError([&] { table.FinishCommit(true); });
    } else {
      SwallowError([&] { table.Rollback(); });
    }
    throw;
  }
}

void TDataDirectory::Rollback(bool noRequest) {
  if (noLocks_ || !inTransaction_) return;
  if (IsRemote()) {
    auto finish = ScopeExit([&] { FinishTransaction(); });
    if (!noRequest) session_.CheckedRemoteLink().Rollback(remoteHandle_);
    return;
  }
  TFirstError errors;
  if (restricted_) {
    for (auto it = transactionTables_.rbegin(); it != transactionTables_.rend(); ++it)
      errors.Run([&] { (*it)->Rollback(); });
  } else {
    for (const auto& table : tables_) errors.Run([&] { table->Rollback(); });
    errors.Run([&] { locks_->TransUnlockAll(); });
  }
  FinishTransaction();
  errors.Rethrow();
}

void TDataDirectory::CommitActiveTransaction() {
  if (inTransaction_) Commit({.ForceFlush = true, .End = true});
}

void TDataDirectory::FinishTransaction() {
  inTransaction_ = false;
  restricted_ = false;
  transactionTables_.clear();
  ReleaseUnusedTables();
}

// --- Crash safety ------------------------------------------------------------------------------

void TDataDirectory::RecoverJournal() {
  if (journalBusy_ || IsMemory() || IsRemote() || noLocks_ || !locks_) return;
  // The common case costs one existence check and no lock. Every committer writes the journal
  // under this one spelling, so no search for other letter cases is needed.
  if (!OSFileExistsExact(JournalFileName(path_))) return;
  TValueRestore busy(journalBusy_, true);
  // A live committer holds this lock for as long as its journal exists: taking it waits for
  // that commit to end, and no two recoverers ever handle the same journal.
  TDirectoryWriteGuard directoryLock(locks_.get());
  // Held although every committer holds the lock taken here: a writer that does not follow
  // this protocol. Its tables must not be read now.
  if (tb::RecoverJournal(path_, false) == TJournalRecovery::Held)
    session_.Engine().RaiseError(TABRA_TRANSLOCK, {.Database = GetDatabaseName()});
  directoryLock.Release();
}

}  // namespace tb
