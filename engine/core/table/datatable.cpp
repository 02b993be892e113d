// The table object: life cycle, files, headers, buffers, flushing, transactions and passwords
// (datatable.h). Locks and change detection are in datatablelock.cpp.
#include "engine/core/table/datatable.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/tableswap.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/engine/scratchtables.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Initial size of the locked and retained record sets; both grow to the record locked.
constexpr uint32_t kInitialLockedRecords = 8192;

}  // namespace

// --- Identity ------------------------------------------------------------------------------------

TDataTable::TDataTable(TTableDatabase& database, std::string name, std::string displayName)
    : database_(database),
      name_(std::move(name)),
      displayName_(std::move(displayName)),
      password_(&database.Session()),
      dataFile_(*this),
      indexFile_(*this),
      blobFile_(*this) {
  lockedRecords_.SetSize(kInitialLockedRecords);
  retainedRecords_.SetSize(kInitialLockedRecords);
}

TDataTable::~TDataTable() {
  // A transaction still running when its table goes is dropped: nothing of it may be written.
  if (inTransaction_) {
    try {
      Rollback();
    } catch (...) {
      inTransaction_ = false;
    }
  }
  if (opened_) CloseQuietly(true, true);
}

TDataSession& TDataTable::GetSession() const { return database_.Session(); }

bool TDataTable::IsRemote() const { return GetSession().IsRemote(); }

std::string TDataTable::GetDatabaseName() const { return database_.GetDatabaseName(); }

std::string TDataTable::GetDisplayName() const {
  return displayName_.empty() ? name_ : displayName_;
}

bool TDataTable::ForceBufferFlush() const { return GetSession().ForceBufferFlush(); }

std::string TDataTable::GetPrivateDirectory() const { return GetSession().GetPrivateDir(); }

bool TDataTable::StrictChangeDetection() const { return GetSession().StrictChangeDetection(); }

void TDataTable::Raise(uint16_t code) const {
  GetDataEngine().RaiseError(code, {.Database = GetDatabaseName(), .Table = GetDisplayName()});
}

// --- Life cycle ----------------------------------------------------------------------------------

void TDataTable::Open(bool noReference, bool check) {
  if (!noReference) ++openReferences_;
  if (opened_) return;
  if (IsRemote()) {
    opened_ = true;
    return;
  }
  indexFileRecreated_ = false;
  opened_ = true;
  try {
    SetFileNames(true);
    OpenFiles(check);
  } catch (...) {
    // Whatever the database's KeepTablesOpen says: a table whose open failed must not stay
    // "opened" with some of its files missing.
    if (!noReference && openReferences_ > 0) --openReferences_;
    CloseQuietly(true, false);
    throw;
  }
}

void TDataTable::OpenFiles(bool check) {
  // A work table that no crash need keep is written and committed without syncs.
  if (IsScratchTable(name_)) dataFile_.NoSync = indexFile_.NoSync = blobFile_.NoSync = true;
  OpenDataFile();
  OpenIndexFile();
  if (HasBlobFields()) {
    blobFile_.SetBlockSize(dataFile_.GetBlobBlockSize());
    blobFile_.Open();
  }
  const bool blob = HasBlobFields();
  ReadOnly = dataFile_.ReadOnly || indexFile_.ReadOnly || (blob && blobFile_.ReadOnly);
  readOnlyMedia_ = dataFile_.ReadOnlyAttribute || indexFile_.ReadOnlyAttribute ||
                   (blob && blobFile_.ReadOnlyAttribute);
  if (readOnlyMedia_) ReadOnly = true;

  lockSlot_ = nullptr;
  if (!Exclusive && !readOnlyMedia_ && database_.Locks() != nullptr) {
    const std::string slotName =
        ExtractBareFileName(name_, Temporary ? GetDataEngine().TableDataTempExtension
                                             : GetDataEngine().TableDataExtension);
    lockSlot_ = database_.Locks()->GetTableLocks(slotName);
  }

  const uint64_t replays = JournalReplayCount();
  const bool tookReadLock = lockSlot_ != nullptr && lockSlot_->ReadLock();
  auto unlock = ScopeExit([&] {
    if (tookReadLock) lockSlot_->ReadUnlock();
  });
  // Taking the lock may replay a dead writer's journal over the files just opened: what the
  // open read of them before (the field and index definitions above all) is stale then, and
  // the files are opened again as the replay left them.
  if (JournalReplayCount() != replays) ReopenFilesAfterReplay();
  ReadHeaders();
  if (check) CheckHeaders();
  TakeImagesOfLastOpen();
}

void TDataTable::ReopenFilesAfterReplay() {
  if (blobFile_.IsOpen()) blobFile_.Close();
  indexFile_.Close();
  dataFile_.Close();
  dataFile_.Open();
  OpenIndexFile();
  if (HasBlobFields()) {
    blobFile_.SetBlockSize(dataFile_.GetBlobBlockSize());
    blobFile_.Open();
  }
}

void TDataTable::OpenDataFile() {
  // A table whose files are being swapped (tableswap.h) is not opened: its restructure is
  // either running (11013) or was left by a dead process and is finished here. The journal is
  // looked for once the data file is open, before the index file is (a swap that began before
  // would otherwise pair this data file with the other index file); in the common case that is
  // the only look. One found then, or an open that failed beside one, is finished or rolled back
  // and the open tried again, twice at most.
  // A scratch table whose files this process keeps (in memory, or spilled without a name) has
  // no name on disk that another process could restructure it under.
  const bool swappable = !Temporary && !database_.IsMemory() &&
                         !GetDataEngine().FileKeptInProcess(dataFile_.FileName);
  if (!swappable) {
    dataFile_.Open();
    return;
  }
  const std::string& path = database_.Path();
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0) RecoverTableSwap(path, name_);
    bool opened = false;
    try {
      dataFile_.Open();
      opened = true;
    } catch (const ETabraEngineError& e) {
      if (!OSFileExistsExact(TableSwapJournalName(path, name_))) {
        // A swap can end between the open that missed the data file and the look for its
        // journal: the journal is gone and the file is back. Open again rather than call the
        // table missing.
        if (e.ErrorCode() != TABRA_OSENOENT || attempt == 2 ||
            !OSFileExistsExact(dataFile_.FileName))
          throw;
        continue;
      }
    }
    if (opened && !OSFileExistsExact(TableSwapJournalName(path, name_))) return;
    if (opened) dataFile_.Close();
    if (attempt == 2) Raise(TABRA_OSEACCES);
  }
}

void TDataTable::OpenIndexFile() {
  try {
    indexFile_.Open();
    return;
  } catch (const ETabraEngineError& e) {
    if (e.ErrorCode() != TABRA_OSENOENT && e.ErrorCode() != TABRA_READERR) throw;
  }
  // Missing or too short to be read: a new, empty index file; the first cursor rebuilds the
  // default indexes from the records (indexrecovery.h). Every secondary index is lost.
  indexFileRecreated_ = true;
  indexFile_.Close();
  indexFile_.FileName = FileNameFor(database_, name_,
                                    Temporary ? GetDataEngine().TableIndexTempExtension
                                              : GetDataEngine().TableIndexExtension,
                                    true);
  indexFile_.CreateFile();
  indexFile_.WriteHeader(true);
  indexFile_.WriteDefinitions(true);
  indexFile_.Close();
  indexFile_.Open();
}

void TDataTable::Close(bool discardTemporary, bool keepReference) {
  if (!opened_) return;
  if (!keepReference && openReferences_ > 0) --openReferences_;
  if (inTransaction_) return;
  if (database_.KeepsTablesOpen() && !keepReference && !Exclusive) return;
  if (openReferences_ > 0) return;
  try {
    CloseFiles(discardTemporary, true);
  } catch (...) {
    // Changes that could not be written (a full disk) do not keep the files open: the table
    // closes without them, and the error passes on.
    CloseQuietly(discardTemporary, false);
    throw;
  }
}

void TDataTable::CloseFiles(bool discardTemporary, bool writeChanges) {
  if (IsRemote()) {
    UnlockAllRecords(false);
    opened_ = false;
    return;
  }
  // An exclusive table keeps its changes in the caches until it is closed, committed or the
  // cache needs room; a shared one was flushed after every change by its cursors.
  if (writeChanges && Exclusive && !ReadOnly) {
    if (discardTemporary && Temporary) {
      DiscardBuffers({.Shrink = true});
    } else {
      FlushBuffers({.Shrink = true});
    }
  }
  if (writeChanges) KeepImagesForNextOpen();
  TFirstError errors;
  errors.Run([&] { UnlockAllRecords(false); });
  errors.Run([&] { UnlockAllSemaphores(); });
  errors.Run([&] { ReadUnlock(); });
  errors.Run([&] { WriteUnlock(); });
  errors.Run([&] { indexFile_.Close(); });
  errors.Run([&] { blobFile_.Close(); });
  errors.Run([&] { dataFile_.Close(); });
  // Closing the file let go of every byte it held.
  recordsAbsorbed_ = false;
  indexFileRecreated_ = false;
  written_ = false;
  opened_ = false;
  lockSlot_ = nullptr;
  errors.Rethrow();
}

void TDataTable::CloseQuietly(bool discardTemporary, bool writeChanges) noexcept {
  bool closed = false;
  SwallowError([&] {
    CloseFiles(discardTemporary, writeChanges);
    closed = true;
  });
  if (closed || !opened_) return;
  // The orderly close failed before it closed anything (its writes were refused): close
  // without writing. Record locks are released on the way, so that the other table objects of
  // this process are not refused them for as long as the file stays open elsewhere.
  SwallowError([&] { CloseFiles(discardTemporary, false); });
  tableLocked_ = tableLockRetained_ = recordsAbsorbed_ = false;
  lockedRecords_.ClearAll();
  retainedRecords_.ClearAll();
  semaphores_.ClearAll();
  opened_ = false;
  lockSlot_ = nullptr;
}

void TDataTable::CreateTable(const TTableCreateSettings& settings) {
  ++openReferences_;
  opened_ = true;
  if (IsRemote()) return;
  AssignFileNames(false, true);
  const bool scratch = settings.NoSync || IsScratchTable(name_);
  dataFile_.NoSync = indexFile_.NoSync = blobFile_.NoSync = scratch;
  // A durable table's files get their names only once their headers are on disk, the data
  // file (whose name makes the table exist) last; then the directory is synced once. A crash
  // at any point leaves no table, or one whose every header is whole.
  const bool durable = !scratch && !database_.IsMemory();
  dataFile_.Unnamed = indexFile_.Unnamed = blobFile_.Unnamed = durable;
  dataFile_.MemoryFirst = indexFile_.MemoryFirst = blobFile_.MemoryFirst = settings.MemoryFirst;
  auto named = ScopeExit([&] {
    dataFile_.Unnamed = indexFile_.Unnamed = blobFile_.Unnamed = false;
    dataFile_.MemoryFirst = indexFile_.MemoryFirst = blobFile_.MemoryFirst = false;
  });
  bool createdData = false, createdIndex = false, createdBlob = false;
  try {
    dataFile_.CreateFile();
    createdData = true;
    TDigest check{};
    if (settings.Encrypted) {
      GetSession().AddPassword(settings.Password);
      check = GetPasswordCheck(settings.Password);
    }
    dataFile_.SetHeaderInfo(settings.LocaleID, settings.UserMajorVersion,
                            settings.UserMinorVersion, settings.Encrypted, check,
                            settings.Description, settings.IndexPageSize, settings.BlobBlockSize,
                            settings.LastAutoInc == -1 ? 0 : settings.LastAutoInc);
    dataFile_.SetFieldDefinitions(settings.Fields);
    dataFile_.WriteHeader(true);
    dataFile_.WriteFieldDefinitions();

    indexFile_.CreateFile();
    createdIndex = true;
    indexFile_.AddPrimaryIndexDef(settings.Indexes.empty() ? DefaultPrimaryIndexDefinition()
                                                           : settings.Indexes.front());
    for (size_t i = 1; i < settings.Indexes.size(); ++i)
      indexFile_.AddSecondaryIndexDef(settings.Indexes[i]);
    indexFile_.SetIndexDef(TEXT_INDEX_SLOT, settings.TextIndex);
    indexFile_.WriteHeader(true);
    indexFile_.WriteDefinitions(true);

    if (HasBlobFields()) {
      blobFile_.SetBlockSize(dataFile_.GetBlobBlockSize());
      blobFile_.CreateFile();
      createdBlob = true;
      blobFile_.WriteHeader(true);
    }
    if (durable) {
      if (createdBlob) blobFile_.Publish();
      indexFile_.Publish();
      dataFile_.Publish();
      if (!OSFlushDirectory(dataFile_.FileName))
        GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = dataFile_.FileName});
    }
  } catch (...) {
    // Only what this call created goes: a file that existed before (and that the create could
    // not replace) belongs to someone else.
    const auto remove = [](TBufferedFile& file, bool created) {
      if (!created) return;
      SwallowError([&] {
        file.Close();
        file.DeleteFile();
      });
    };
    remove(blobFile_, createdBlob);
    remove(indexFile_, createdIndex);
    remove(dataFile_, createdData);
    SwallowError([&] {
      dataFile_.Close();
      indexFile_.Close();
      blobFile_.Close();
    });
    if (openReferences_ > 0) --openReferences_;
    opened_ = false;
    written_ = false;
    throw;
  }
}

// --- Files ---------------------------------------------------------------------------------------

std::string TDataTable::FileNameFor(const TTableDatabase& database, const std::string& tableName,
                                    const std::string& extension, bool lowerCase) const {
  const TDataEngine& engine = GetDataEngine();
  const std::string& dataExtension =
      Temporary ? engine.TableDataTempExtension : engine.TableDataExtension;
  std::string file = ForceFileExt(tableName, dataExtension, extension);
  if (lowerCase) file = AnsiLowerCase(file);
  return database.Path() + file;
}

void TDataTable::AssignFileNames(bool withTemporary, bool lowerCase) {
  const TDataEngine& engine = GetDataEngine();
  struct TFileExtension {
    TBufferedFile& File;
    const std::string& Extension;
  };
  const TFileExtension files[] = {
      {dataFile_, Temporary ? engine.TableDataTempExtension : engine.TableDataExtension},
      {indexFile_, Temporary ? engine.TableIndexTempExtension : engine.TableIndexExtension},
      {blobFile_, Temporary ? engine.TableBlobTempExtension : engine.TableBlobExtension},
  };
  for (const TFileExtension& f : files) {
    f.File.FileName = FileNameFor(database_, name_, f.Extension, lowerCase);
    f.File.Exclusive = Exclusive;
    f.File.ReadOnly = ReadOnly;
    f.File.InMemory = database_.IsMemory();
    f.File.Temporary = Temporary && withTemporary;
  }
}

void TDataTable::SetFileNames(bool withTemporary) { AssignFileNames(withTemporary, false); }

void TDataTable::DeleteFiles(bool scratch) {
  SetFileNames(true);
  if (scratch || IsScratchTable(name_))
    dataFile_.NoSync = indexFile_.NoSync = blobFile_.NoSync = true;
  dataFile_.DeleteFile();
  indexFile_.DeleteFile();
  if (BlobFileToDelete(blobFile_.FileName, blobFile_.InMemory, scratch)) blobFile_.DeleteFile();
}

bool BlobFileToDelete(const std::string& name, bool inMemory, bool scratch) {
  TDataEngine& engine = GetDataEngine();
  int index = 0;
  return engine.FindFile(name, inMemory, index) ||
         (!(scratch && GetSpillLimit() > 0) && engine.FileExists(name, inMemory));
}

void TDataTable::RenameFiles(TTableDatabase& target, const std::string& newName, bool backup) {
  SetFileNames(true);
  TDataEngine& engine = GetDataEngine();
  const std::string& dataExtension =
      Temporary ? engine.TableDataTempExtension : engine.TableDataExtension;
  const std::string base = AnsiLowerCase(ExtractBareFileName(newName, dataExtension));
  struct TFileExtensions {
    TBufferedFile& File;
    const std::string& Extension;
    const std::string& BackupExtension;
  };
  const TFileExtensions files[] = {
      {dataFile_, dataExtension, engine.TableDataBackupExtension},
      {indexFile_, Temporary ? engine.TableIndexTempExtension : engine.TableIndexExtension,
       engine.TableIndexBackupExtension},
      {blobFile_, Temporary ? engine.TableBlobTempExtension : engine.TableBlobExtension,
       engine.TableBlobBackupExtension},
  };
  for (const TFileExtensions& f : files) {
    const std::string targetName = target.Path() + base + (backup ? f.BackupExtension : f.Extension);
    if (backup && engine.FileExists(targetName, target.IsMemory())) {
      const int32_t result = engine.DeleteFile(targetName, target.IsMemory());
      if (result < 0) engine.RaiseError(static_cast<uint16_t>(-result), {.Table = targetName});
    }
    if (f.File.Exists()) f.File.RenameFile(targetName);
  }
}

void TDataTable::EmptyTable() {
  if (dataFile_.IsOpen()) dataFile_.EmptyFile();
  if (indexFile_.IsOpen()) indexFile_.EmptyFile();
  if (HasBlobFields() && blobFile_.IsOpen()) blobFile_.EmptyFile();
  DiscardBuffers({.Shrink = true});
}

void TDataTable::TruncateIndexFile() {
  indexFile_.EmptyFile();
  indexFile_.DropBuffers();
}

void TDataTable::BackupIndexFile(TTableDatabase& database) {
  if (IsRemote()) return;
  FlushBuffers();
  const std::string backup =
      FileNameFor(database, name_, GetDataEngine().TableIndexBackupExtension, true);
  // A copy cut short (a full disk) is no backup: it goes again.
  auto removePartial = ScopeFail([&] {
    if (GetDataEngine().FileExists(backup, database.IsMemory()))
      GetDataEngine().DeleteFile(backup, database.IsMemory());
  });
  indexFile_.CopyToFile(0, {}, nullptr, 0, backup, database.IsMemory());
}

void TDataTable::FinishIndexBackup(TTableDatabase& database, bool rebuilt, bool deleteBackup) {
  if (IsRemote()) return;
  TDataEngine& engine = GetDataEngine();
  const std::string& extension = engine.TableIndexBackupExtension;
  const std::string backupName = FileNameFor(database, name_, extension, true);
  if (!rebuilt) {
    TEngineFile backup;
    backup.FileName = backupName;
    backup.InMemory = database.IsMemory();
    backup.ReadOnly = true;
    backup.Open();
    const int64_t length = backup.GetFileSize();
    backup.Close();
    // Pages cached for the abandoned state must never reach the restored file.
    indexFile_.DropBuffers();
    indexFile_.CopyFromFile(0, {}, nullptr, backupName, database.IsMemory());
    {
      // A file that grew while it was rebuilt keeps no tail beyond the restored bytes.
      TFileSectionGuard guard(indexFile_);
      indexFile_.Seek(0, length);
      indexFile_.Write(nullptr, 0);
    }
    indexFile_.FlushFile();
    indexFile_.ReadHeader();
    indexFile_.ReadDefinitions();
  }
  if (deleteBackup) {
    if (engine.FileExists(backupName, database.IsMemory())) {
      const int32_t result = engine.DeleteFile(backupName, database.IsMemory());
      if (result < 0) engine.RaiseError(static_cast<uint16_t>(-result), {.Table = backupName});
    }
  } else if (&database != &database_) {
    TEngineFile backup;
    backup.FileName = backupName;
    backup.InMemory = database.IsMemory();
    backup.Open();
    backup.CopyToFile(0, {}, nullptr, 0, FileNameFor(database_, name_, extension, true),
                      database_.IsMemory());
    backup.Close();
    backup.DeleteFile();
  }
}

void TDataTable::ReadHeaders() {
  dataFile_.ReadHeader();
  indexFile_.ReadHeader();
  if (HasBlobFields()) blobFile_.ReadHeader();
}

void TDataTable::CheckHeaders() {
  dataFile_.CheckHeader();
  if (!indexFileRecreated_) indexFile_.CheckHeader();
  if (HasBlobFields()) blobFile_.CheckHeader();
}

TTableHeadersSound TDataTable::CheckFileHeaders(TBufferCursor* cursor, bool verifyOnly) {
  TTableHeadersSound sound;
  sound.Data = dataFile_.VerifyHeader(cursor, verifyOnly);
  sound.Index = indexFile_.VerifyHeader(cursor, verifyOnly);
  sound.Blob = !HasBlobFields() || blobFile_.VerifyHeader(cursor, verifyOnly);
  return sound;
}

void TDataTable::SetHeaderInfo(uint32_t localeID, uint16_t userMajorVersion,
                               uint16_t userMinorVersion, int32_t lastAutoInc,
                               int32_t blobBlockSize, int32_t indexPageSize,
                               const std::string& description, bool encrypted,
                               const std::string& password) {
  const TDigest check = encrypted ? GetPasswordCheck(password) : TDigest{};
  dataFile_.SetHeaderInfo(localeID, userMajorVersion, userMinorVersion, encrypted, check,
                          description, indexPageSize, blobBlockSize, lastAutoInc);
}

void TDataTable::GetDataHeader(void* dest) const { dataFile_.GetHeader(dest); }

void TDataTable::GetIndexHeader(void* dest) const { indexFile_.GetHeader(dest); }

bool TDataTable::GetBlobHeader(void* dest) const {
  if (!HasBlobFields()) return false;
  std::array<uint8_t, BlobHeaderSize> image{};
  blobFile_.GetHeader(image);
  std::memcpy(dest, image.data(), image.size());
  return true;
}

uint32_t TDataTable::GetBlobUpdateCount() const {
  return HasBlobFields() ? blobFile_.GetUpdateCount() : 0;
}

int32_t TDataTable::GetBlobBlockCount() const {
  return HasBlobFields() ? std::max(0, blobFile_.GetLastBufferNumber()) : 0;
}

int64_t TDataTable::GetBlobFileEnd() const {
  return HasBlobFields() ? blobFile_.GetFileEnd() : 0;
}

const TFieldDefinition* TDataTable::GetFieldByNumber(int32_t fieldNo) const {
  // The lookup records the definition's position in it, which the file owns; the table stays
  // logically unchanged.
  return const_cast<TDataFile&>(dataFile_).GetFieldByNumber(fieldNo);
}

// --- Buffers -------------------------------------------------------------------------------------

bool TDataTable::GetRecordBuffer(TBufferCursor* cursor, int32_t slot, int direction,
                                 bool allowReadAhead, TRecord*& out) {
  TBuffer* buffer = nullptr;
  const bool valid = dataFile_.GetBuffer(cursor, 0, buffer, direction, allowReadAhead, slot);
  out = static_cast<TRecord*>(buffer);
  return valid;
}

bool TDataTable::GetIndexPage(TBufferCursor* cursor, int32_t indexSlot, int32_t page,
                              TPage*& out) {
  TBuffer* buffer = nullptr;
  const bool valid = indexFile_.GetBuffer(cursor, indexSlot, buffer, 0, false, page);
  out = static_cast<TPage*>(buffer);
  return valid;
}

bool TDataTable::GetBlobBlock(TBufferCursor* cursor, int32_t block, int direction,
                              bool allowReadAhead, TBlock*& out) {
  TBuffer* buffer = nullptr;
  const bool valid = blobFile_.GetBuffer(cursor, 0, buffer, direction, allowReadAhead, block);
  out = static_cast<TBlock*>(buffer);
  return valid;
}

std::unique_ptr<TRecord> TDataTable::NewRecordBuffer() {
  auto record = std::make_unique<TRecord>(dataFile_);
  record->Clear(0);
  return record;
}

std::unique_ptr<TPage> TDataTable::NewPage(int32_t indexSlot) {
  auto page = std::make_unique<TPage>(indexFile_);
  page->Clear(indexSlot);
  return page;
}

// --- Flushing ------------------------------------------------------------------------------------

bool TDataTable::WriteFile(TBufferedFile& file, const TWriteFileOptions& options,
                           bool& wroteAny) {
  const bool wroteBlocks = file.FlushBuffers(false);
  const bool wroteHeader = file.WriteHeader(options.ForceHeader || wroteBlocks);
  bool wroteDefinitions = false;
  if (&file == &dataFile_) wroteDefinitions = dataFile_.WriteFieldDefinitions();
  if (&file == &indexFile_) wroteDefinitions = indexFile_.WriteDefinitions(false);
  const bool wrote = wroteBlocks || wroteHeader || wroteDefinitions;
  if (wrote && options.DiskFlush) file.FlushFile();
  if (options.Shrink) file.ShrinkCache();
  wroteAny = wroteAny || wrote;
  return wroteHeader;
}

bool TDataTable::WriteAll(const TTableFlushOptions& options) {
  const bool diskFlush = options.ForceDiskFlush || ForceBufferFlush();
  const bool shrink = options.Shrink;
  bool wroteAny = false;
  bool dataHeaderWritten = false;
  bool otherHeaderWritten = false;
  if (dataFile_.IsOpen())
    dataHeaderWritten = WriteFile(
        dataFile_, {.ForceHeader = options.ForceDataHeader, .Shrink = shrink, .DiskFlush = diskFlush},
        wroteAny);
  if (indexFile_.IsOpen())
    otherHeaderWritten = WriteFile(
        indexFile_,
        {.ForceHeader = options.ForceIndexHeader, .Shrink = shrink, .DiskFlush = diskFlush},
        wroteAny);
  if (HasBlobFields() && blobFile_.IsOpen())
    otherHeaderWritten =
        WriteFile(blobFile_,
                  {.ForceHeader = options.ForceBlobHeader, .Shrink = shrink, .DiskFlush = diskFlush},
                  wroteAny) ||
        otherHeaderWritten;
  // Other sessions and processes watch only the data header's counter: it must move whenever
  // anything of the table was written.
  if (dataFile_.IsOpen() && !dataHeaderWritten && otherHeaderWritten) {
    dataFile_.WriteHeader(true);
    if (diskFlush) dataFile_.FlushFile();
  }
  return wroteAny;
}

void TDataTable::FlushBuffers(const TTableFlushOptions& options) {
  if (ReadOnly || IsRemote()) return;
  if (inTransaction_) {
    MarkHeadersChanged({.Data = options.ForceDataHeader,
                        .Index = options.ForceIndexHeader,
                        .Blob = options.ForceBlobHeader});
    return;
  }
  WriteAll(options);
}

void TDataTable::MarkHeadersChanged(const TTableHeaders& headers) {
  if (headers.Data && dataFile_.IsOpen()) dataFile_.MarkHeaderChanged();
  if (headers.Index && indexFile_.IsOpen()) indexFile_.MarkHeaderChanged();
  if (headers.Blob && HasBlobFields() && blobFile_.IsOpen()) blobFile_.MarkHeaderChanged();
}

void TDataTable::DiscardBuffers(const TDiscardOptions& options) {
  const auto discard = [&](TBufferedFile& file) {
    if (!file.IsOpen()) return;
    file.DropBuffers();
    if (options.Shrink) file.ShrinkCache();
    if (options.ReReadHeaders) file.ReadHeader();
  };
  discard(dataFile_);
  discard(indexFile_);
  if (options.ReReadIndexDefinitions && indexFile_.IsOpen()) indexFile_.ReadDefinitions();
  if (HasBlobFields()) discard(blobFile_);
}

void TDataTable::FlushFiles() {
  if (ReadOnly || ForceBufferFlush() || IsRemote()) return;
  if (dataFile_.IsOpen()) dataFile_.FlushFile();
  if (indexFile_.IsOpen()) indexFile_.FlushFile();
  if (HasBlobFields() && blobFile_.IsOpen()) blobFile_.FlushFile();
}

// --- Transactions --------------------------------------------------------------------------------

void TDataTable::StartTransaction(bool restricted) {
  if (ReadOnly || inTransaction_) return;
  if (!IsRemote()) {
    if (Exclusive) FlushBuffers();
    if (restricted) {
      if (lockSlot_ != nullptr && lockSlot_->TransLock()) CheckForChanges();
    } else {
      // The database took every transaction byte at once; a slot appended since then does not
      // know it yet.
      if (lockSlot_ != nullptr) lockSlot_->SetTransLockFlag(true);
      CheckForChanges();
    }
  }
  restricted_ = restricted;
  inTransaction_ = true;
  recordBytesTaken_ = 0;
}

void TDataTable::StartWriteTransaction() {
  if (ReadOnly || inTransaction_) return;
  // Not restricted: the transaction byte is the write lock's, released with it.
  restricted_ = false;
  inTransaction_ = true;
  recordBytesTaken_ = 0;
}

bool TDataTable::WriteChanges(bool shrink, bool forceDiskFlush) {
  if (ReadOnly || IsRemote()) return false;
  return WriteAll({.Shrink = shrink, .ForceDiskFlush = forceDiskFlush});
}

void TDataTable::FinishCommit(bool end) {
  if (ReadOnly || !inTransaction_ || !end) return;
  inTransaction_ = false;
  TFirstError errors;
  errors.Run([&] { UnlockAllRecords(true); });
  if (!IsRemote() && restricted_ && lockSlot_ != nullptr)
    errors.Run([&] { lockSlot_->TransUnlock(); });
  errors.Rethrow();
}

void TDataTable::Commit(const TCommitOptions& options) {
  if (ReadOnly || !inTransaction_) return;
  if (!IsRemote()) {
    // A restricted transaction holds only its transaction byte; the database holds the write
    // ranges of an unrestricted one already.
    bool tookWriteLock = false;
    if (restricted_ && lockSlot_ != nullptr && !lockSlot_->HasWriteLock()) {
      lockSlot_->WriteLock(false);
      tookWriteLock = true;
    }
    // On a failure the table stays in its transaction with its changes cached, for the
    // rollback.
    auto unlock = ScopeExit([&] {
      if (tookWriteLock) lockSlot_->WriteUnlock(false);
    });
    WriteChanges(options.End, options.ForceFlush);
  }
  FinishCommit(options.End);
}

void TDataTable::Rollback() {
  if (ReadOnly || !inTransaction_) return;
  inTransaction_ = false;
  TFirstError errors;
  if (!IsRemote()) errors.Run([&] { DiscardBuffers({.Shrink = true, .ReReadHeaders = true}); });
  errors.Run([&] { UnlockAllRecords(true); });
  if (!IsRemote() && restricted_ && lockSlot_ != nullptr)
    errors.Run([&] { lockSlot_->TransUnlock(); });
  errors.Rethrow();
}

// --- Passwords and encryption --------------------------------------------------------------------

bool TDataTable::FindPassword(const TDigest& passwordCheck) {
  TDataSession& session = GetSession();
  TDataPassword* found = nullptr;
  while ((found = session.FindPasswordByDigest(passwordCheck)) == nullptr) {
    if (!session.DoPassword()) return false;
  }
  password_.Assign(*found);
  return true;
}

TDigest TDataTable::GetPasswordCheck(const std::string& text) {
  TDataSession& session = GetSession();
  TDataPassword* found = nullptr;
  while ((found = session.FindPassword(text)) == nullptr) {
    if (!session.DoPassword()) Raise(TABRA_NOTSUFFTABLERIGHTS);
  }
  password_.Assign(*found);
  return found->PasswordCheck();
}

TCipherContext* TDataTable::GetCipherContext() {
  return dataFile_.IsEncrypted() ? password_.CipherContext() : nullptr;
}

void TDataTable::EncryptBuffer(void* buffer, int64_t length) {
  TCipherContext* cipher = password_.CipherContext();
  if (cipher == nullptr) Raise(TABRA_NOTSUFFTABLERIGHTS);
  GetDataEngine().EncryptBuffer(*cipher, buffer, length);
}

void TDataTable::DecryptBuffer(void* buffer, int64_t length) {
  TCipherContext* cipher = password_.CipherContext();
  if (cipher == nullptr) Raise(TABRA_NOTSUFFTABLERIGHTS);
  GetDataEngine().DecryptBuffer(*cipher, buffer, length);
}

}  // namespace tb
