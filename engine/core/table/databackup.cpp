// Backup and restore of a database's tables (TDataDirectory; file layout in databackup.h).
//
// Backup holds every transaction byte of the database (other processes read but do not write),
// restore holds them and every table's write range too (others neither read nor write). Both
// run on the session's thread and never raise: an error becomes the log line
// "Error during backup|restore of database <name> - <message>" and the result False.
//
// Restore never writes where the backup says: a table's files go into the database's own
// directory under the bare table name the caller asked for, with the engine's extensions. It
// reads the whole backup first (every name, flag, size and every chunk of contents), then for
// each table restores all of its files into temporary files beside the targets, flushes them,
// and only then moves the old files aside, the new ones into place, and deletes the old ones.
// A backup that turns out damaged or cut off therefore changes no table.
#include "engine/core/table/databackup.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/core/lock/tablelocks.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/remotelink.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/filenames.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb {

static_assert(std::endian::native == std::endian::little, "backup files are little-endian");

namespace {

constexpr size_t kMaxStoredString = 255;
constexpr size_t kMaxTableNameLength = 60;

[[noreturn]] void RaiseInvalidBackup(const std::string& backupName) {
  GetDataEngine().RaiseError(TABRA_BADSIGNATURE, {.Table = backupName});
}

// --- Primitive fields ---------------------------------------------------------------------------

template <class T>
void AppendValue(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

void AppendString(std::string& out, const std::string& text) {
  const size_t n = std::min(text.size(), kMaxStoredString);
  out.push_back(static_cast<char>(n));
  out.append(text, 0, n);
}

void WriteBytes(TEngineFile& file, const std::string& bytes) {
  file.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
}

template <class T>
T ReadValue(TEngineFile& file) {
  T value{};
  file.Read(&value, sizeof(T));
  return value;
}

std::string ReadString(TEngineFile& file) {
  const auto n = ReadValue<uint8_t>(file);
  std::string text(n, '\0');
  if (n > 0) file.Read(text.data(), n);
  return text;
}

// The table name of a caller's list entry or of a table: no path, no data extension, trimmed.
std::string BareTableName(const std::string& name) {
  return Trim(ExtractBareFileName(Trim(name), GetDataEngine().TableDataExtension));
}

std::vector<std::string> BareTableNames(const std::vector<std::string>& names) {
  std::vector<std::string> bare;
  for (const std::string& name : names) bare.push_back(BareTableName(name));
  return bare;
}

std::string NowText() { return DateTimeToStr(Now(), DefaultFormatSettings()); }

// The message an error is logged with.
std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "An unknown error occurred";
  }
}

// Holds TransLockAll or WriteLockAll of a manager (nothing for a nil one) until Release, or
// until the guard goes while an error is in flight.
class TAllLocksHold {
public:
  using TUnlock = void (TDataDirectoryLocks::*)();

  TAllLocksHold(TDataDirectoryLocks* locks, void (TDataDirectoryLocks::*lock)(), TUnlock unlock)
      : unlock_(unlock) {
    if (locks != nullptr) (locks->*lock)();
    locks_ = locks;
  }
  ~TAllLocksHold() {
    // The error in flight says more; the locks go with the manager's handle at the latest.
    SwallowError([&] { Release(); });
  }
  // Raises when the release is refused.
  void Release() {
    TDataDirectoryLocks* locks = std::exchange(locks_, nullptr);
    if (locks != nullptr) (locks->*unlock_)();
  }
  TAllLocksHold(const TAllLocksHold&) = delete;
  TAllLocksHold& operator=(const TAllLocksHold&) = delete;

private:
  TDataDirectoryLocks* locks_ = nullptr;
  TUnlock unlock_;
};

// A table object opened for the backup, released in every case.
class TTableHold {
public:
  TTableHold(TDataDirectory& db, const std::string& name)
      : db_(db), table_(db.OpenTable(name, std::string(), {})) {}
  ~TTableHold() {
    // Releasing an object the database holds does not fail; nothing to add to an error.
    SwallowError([&] { db_.ReleaseTable(table_); });
  }
  TTableHold(const TTableHold&) = delete;
  TTableHold& operator=(const TTableHold&) = delete;
  TDataTable& operator*() const { return *table_; }
  TDataTable* operator->() const { return table_; }

private:
  TDataDirectory& db_;
  TDataTable* table_;
};

// --- Backup -------------------------------------------------------------------------------------

// Name, (flag,) size and contents of one table file.
void BackUpFile(TDataDirectory& db, TEngineFile& source, TEngineFile& backup,
                const std::string& tableName, const char* part, const int32_t* blobFlag,
                int level) {
  std::string fields;
  AppendString(fields, ExtractFileName(source.FileName));
  if (blobFlag != nullptr) AppendValue<int32_t>(fields, *blobFlag);
  const int64_t size = source.GetFileSize();
  AppendValue<int64_t>(fields, size);
  WriteBytes(backup, fields);
  db.DoBackupLog("Backing up table " + tableName + part + std::to_string(size) + " bytes");
  const std::string fileName = source.FileName;
  source.BackupToFile(
      db.GetProgressStep(),
      [&db, &fileName](void*, const std::string&, int percent) {
        db.DoBackupProgress(fileName, percent);
      },
      nullptr, level, backup);
}

void BackUpTable(TDataDirectory& db, TEngineFile& backup, const std::string& tableName,
                 int level) {
  db.DoBackupLog("Starting backup of table " + tableName);
  TTableHold table(db, tableName);
  const int32_t blobFlag = table->HasBlobFields() ? 1 : 0;
  BackUpFile(db, table->DataFile(), backup, tableName, " (data) ", &blobFlag, level);
  BackUpFile(db, table->IndexFile(), backup, tableName, " (index) ", nullptr, level);
  if (blobFlag != 0)
    BackUpFile(db, table->BlobFile(), backup, tableName, " (BLOBs) ", nullptr, level);
  db.DoBackupLog("Backup of table " + tableName + " completed");
}

// --- Restore ------------------------------------------------------------------------------------

// One table file being restored: its contents go into a temporary file, which replaces the
// target once every file of the table is complete. Temporary and moved-aside files that are
// left when the object goes (after a failure) are deleted; the target is then as it was.
class TRestoredFile {
public:
  TRestoredFile(const TDataDirectory& db, std::string target, const TBackupPart& part)
      : target_(std::move(target)), part_(part), inMemory_(db.IsMemory()) {}
  // A file still aside after a failed undo keeps the old contents: it is never deleted here.
  ~TRestoredFile() {
    if (!temp_.empty()) GetDataEngine().DeleteFile(temp_, inMemory_);
  }
  TRestoredFile(const TRestoredFile&) = delete;
  TRestoredFile& operator=(const TRestoredFile&) = delete;

  const std::string& Target() const { return target_; }
  const TBackupPart& Part() const { return part_; }

  // Reads the contents from the backup into a new temporary file, flushed to disk.
  void Read(TDataDirectory& db, TEngineFile& backup) {
    TDataEngine& engine = GetDataEngine();
    TEngineFile temp;
    temp.FileName = engine.GetUniqueFileName(db.Path(), kRestoreTempExtension, inMemory_);
    temp.InMemory = inMemory_;
    temp.Exclusive = true;
    temp.CreateFile();
    temp_ = temp.FileName;
    backup.Seek(0, part_.ContentOffset);
    const std::string& target = target_;
    temp.RestoreFromFile(
        db.GetProgressStep(),
        [&db, &target](void*, const std::string&, int percent) {
          db.DoBackupProgress(target, percent);
        },
        nullptr, part_.Size, backup);
    temp.FlushFile();
    temp.Close();
  }

  // Moves an existing target aside, under a temporary name.
  void MoveTargetAside(TDataDirectory& db) {
    TDataEngine& engine = GetDataEngine();
    if (!engine.FileExists(target_, inMemory_)) return;
    const std::string aside = engine.GetUniqueFileName(db.Path(), kRestoreTempExtension,
                                                       inMemory_);
    Rename(target_, aside);
    aside_ = aside;
  }
  void PutTargetBack() {
    if (aside_.empty()) return;
    Rename(aside_, target_);
    aside_.clear();
  }
  void MoveTempToTarget() {
    Rename(temp_, target_);
    placed_ = std::exchange(temp_, std::string());
  }
  // Undoes MoveTempToTarget: the restored file becomes a temporary file again.
  void TakeTempBack() {
    if (placed_.empty()) return;
    Rename(target_, placed_);
    temp_ = std::exchange(placed_, std::string());
  }
  void DeleteAside() {
    if (!aside_.empty()) GetDataEngine().DeleteFile(std::exchange(aside_, std::string()),
                                                    inMemory_);
  }

private:
  void Rename(const std::string& from, const std::string& to) {
    const int32_t result = GetDataEngine().RenameFile(from, inMemory_, to);
    if (result < 0)
      GetDataEngine().RaiseError(static_cast<uint16_t>(-result), {.Table = from});
  }

  std::string target_;
  TBackupPart part_;
  bool inMemory_;
  std::string temp_;    // the restored contents while not in place
  std::string placed_;  // the temporary name of contents now in place
  std::string aside_;   // the old target while moved aside
};

// Puts a table's restored files in place of its old ones, all or none: on a failure every
// step done is undone before the error goes on.
void ReplaceTableFiles(TDataDirectory& db, std::vector<std::unique_ptr<TRestoredFile>>& files) {
  size_t aside = 0;
  size_t placed = 0;
  try {
    for (; aside < files.size(); ++aside) files[aside]->MoveTargetAside(db);
    for (; placed < files.size(); ++placed) files[placed]->MoveTempToTarget();
  } catch (...) {
    // The first error is the one to report; files still aside keep their temporary names.
    SwallowError([&] {
      while (placed > 0) files[--placed]->TakeTempBack();
      while (aside > 0) files[--aside]->PutTargetBack();
    });
    throw;
  }
  for (auto& file : files) file->DeleteAside();
}

// The file name a restored table file gets: the database's directory, the table name as the
// engine creates names (lower case), the engine's extension of that part.
std::string TargetName(const TDataDirectory& db, const std::string& tableName,
                       const std::string& extension) {
  return db.Path() + AnsiLowerCase(tableName) + extension;
}

void RestoreTable(TDataDirectory& db, TEngineFile& backup, const TBackupEntry& entry,
                  const std::string& tableName) {
  TDataEngine& engine = GetDataEngine();
  db.CheckWritable(tableName);
  db.DoBackupLog("Starting restore of table " + tableName);
  struct TPartKind {
    const TBackupPart* Part;
    const std::string& Extension;
    const char* Text;
  };
  std::vector<TPartKind> kinds = {{&entry.Data, engine.TableDataExtension, " (data) "},
                                  {&entry.Index, engine.TableIndexExtension, " (indexes) "}};
  if (entry.HasBlob) kinds.push_back({&entry.Blob, engine.TableBlobExtension, " (BLOBs) "});
  std::vector<std::unique_ptr<TRestoredFile>> files;
  for (const TPartKind& kind : kinds) {
    files.push_back(std::make_unique<TRestoredFile>(
        db, TargetName(db, entry.TableName, kind.Extension), *kind.Part));
    db.DoBackupLog("Restoring table " + tableName + kind.Text +
                   std::to_string(kind.Part->Size) + " bytes");
    files.back()->Read(db, backup);
  }
  ReplaceTableFiles(db, files);
  db.DoBackupLog("Restore of table " + tableName + " completed");
}

// The caller's name for the entry's table, or empty when the caller did not ask for it.
std::string RequestedName(const std::vector<std::string>& requested, const TBackupEntry& entry) {
  for (const std::string& name : requested) {
    const std::string bare = BareTableName(name);
    if (AnsiSameText(bare, entry.TableName)) return bare;
  }
  return {};
}

}  // namespace

// --- Format -------------------------------------------------------------------------------------

void WriteBackupHeader(TEngineFile& file, const TBackupHeader& header) {
  const TDigest& digest = GetDataEngine().SignatureDigest;
  std::string bytes(reinterpret_cast<const char*>(digest.data()), BackupDigestSize);
  AppendValue<int64_t>(bytes, header.Version);
  AppendValue<double>(bytes, header.BackupDateTime);
  AppendString(bytes, header.Description);
  AppendValue<int32_t>(bytes, static_cast<int32_t>(header.TableNames.size()));
  for (const std::string& name : header.TableNames) AppendString(bytes, name);
  WriteBytes(file, bytes);
}

void ReadBackupHeader(TEngineFile& file, TBackupHeader& header) {
  const TDataEngine& engine = GetDataEngine();
  file.Seek(0, 0);
  TDigest digest{};
  static_assert(sizeof(digest) == BackupDigestSize);
  file.Read(digest.data(), BackupDigestSize);
  if (digest != engine.SignatureDigest && digest != engine.DefaultSignatureDigest)
    RaiseInvalidBackup(file.FileName);
  header.Version = ReadValue<int64_t>(file);
  header.BackupDateTime = ReadValue<double>(file);
  header.Description = ReadString(file);
  const auto count = ReadValue<int32_t>(file);
  // Each name takes at least its length byte: a larger count cannot be true.
  if (count < 0 || count > file.GetFileSize() - file.Seek(1, 0)) RaiseInvalidBackup(file.FileName);
  header.TableNames.clear();
  for (int32_t i = 0; i < count; ++i) header.TableNames.push_back(ReadString(file));
}

std::string BackupStoredTableName(const std::string& fileName, const std::string& extension) {
  if (fileName.size() <= extension.size()) return {};
  const size_t split = fileName.size() - extension.size();
  if (!AnsiSameText(std::string_view(fileName).substr(split), extension)) return {};
  std::string name = fileName.substr(0, split);
  if (name.size() > kMaxTableNameLength || Trim(name) != name) return {};
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?') return {};
  }
  // "." and ".." name directories; a leading dot would hide the file from the table list.
  if (name.front() == '.') return {};
  return name;
}

void ReadBackupEntry(TEngineFile& file, const std::string& backupName, TBackupEntry& entry) {
  const TDataEngine& engine = GetDataEngine();
  // Name and size of one part, its contents passed over (and so checked).
  auto readPart = [&](TBackupPart& part, const std::string& extension, int32_t* blobFlag) {
    part.FileName = ReadString(file);
    const std::string table = BackupStoredTableName(part.FileName, extension);
    if (table.empty()) RaiseInvalidBackup(backupName);
    if (blobFlag != nullptr) {
      entry.TableName = table;
      *blobFlag = ReadValue<int32_t>(file);
      if (*blobFlag != 0 && *blobFlag != 1) RaiseInvalidBackup(backupName);
    } else if (!AnsiSameText(table, entry.TableName)) {
      RaiseInvalidBackup(backupName);
    }
    part.Size = ReadValue<int64_t>(file);
    if (part.Size < 0) RaiseInvalidBackup(backupName);
    part.ContentOffset = file.Seek(1, 0);
    file.SkipInBackupFile(part.Size);
  };
  int32_t blobFlag = 0;
  readPart(entry.Data, engine.TableDataExtension, &blobFlag);
  entry.HasBlob = blobFlag == 1;
  readPart(entry.Index, engine.TableIndexExtension, nullptr);
  entry.Blob = TBackupPart{};
  if (entry.HasBlob) readPart(entry.Blob, engine.TableBlobExtension, nullptr);
}

// --- The database's operations ------------------------------------------------------------------

bool TDataDirectory::Backup(const std::string& backupFileName, const std::string& description,
                            const std::vector<std::string>& tableNames, int compressionLevel,
                            TBackupFailure* failure) {
  TDataEngine& engine = session_.Engine();
  std::string current;  // the table being copied
  try {
    CommitActiveTransaction();
    if (IsRemote()) {
      return session_.CheckedRemoteLink().Backup(remoteHandle_, backupFileName, description,
                                                 BareTableNames(tableNames), compressionLevel,
                                                 BackupReports());
    }
    DoBackupLog("Backup of database " + GetDatabaseName() + " started at " + NowText());
    TAllLocksHold transactions(locks_.get(), &TDataDirectoryLocks::TransLockAll,
                               &TDataDirectoryLocks::TransUnlockAll);
    TEngineFile backup;
    backup.FileName = backupFileName;
    backup.Exclusive = true;
    backup.CreateFile();
    DoBackupLog("Backup file " + backupFileName + " created");
    try {
      TBackupHeader header;
      header.BackupDateTime = Now();
      header.Description = description;
      header.TableNames = BareTableNames(tableNames);
      WriteBackupHeader(backup, header);
      for (const std::string& name : header.TableNames) {
        current = name;
        BackUpTable(*this, backup, name, compressionLevel);
      }
      current.clear();
      backup.FlushFile();
      backup.Close();
    } catch (...) {
      backup.Close();
      // The unfinished file must not pass for a backup; the first error is the one to report.
      engine.DeleteFile(backupFileName, false);
      throw;
    }
    transactions.Release();
    DoBackupLog("Backup of database " + GetDatabaseName() + " completed at " + NowText());
    return true;
  } catch (...) {
    const std::string message = MessageOf(std::current_exception());
    if (failure != nullptr) *failure = {std::current_exception(), message, current};
    // A log hook that fails cannot be told; the result still says the backup failed.
    SwallowError([&] {
      DoBackupLog("Error during backup of database " + GetDatabaseName() + " - " + message);
    });
  }
  return false;
}

bool TDataDirectory::GetBackupInfo(const std::string& backupFileName, std::string& description,
                                   TDateTime& backupDateTime,
                                   std::vector<std::string>& tableNames) {
  // Missing, unreadable, cut off or not a backup: the result says so.
  bool found = false;
  SwallowError([&] {
    if (IsRemote()) {
      found = session_.CheckedRemoteLink().GetBackupInfo(remoteHandle_, backupFileName,
                                                         description, backupDateTime, tableNames);
      return;
    }
    TEngineFile backup;
    backup.FileName = backupFileName;
    backup.Exclusive = true;
    backup.Open();
    TBackupHeader header;
    {
      // What was read before a failure is handed back too.
      auto handBack = ScopeExit([&] {
        description = header.Description;
        backupDateTime = header.BackupDateTime;
        tableNames = header.TableNames;
      });
      ReadBackupHeader(backup, header);
    }
    found = true;
  });
  return found;
}

bool TDataDirectory::Restore(const std::string& backupFileName,
                             const std::vector<std::string>& tableNames) {
  try {
    CommitActiveTransaction();
    if (IsRemote()) {
      return session_.CheckedRemoteLink().Restore(remoteHandle_, backupFileName,
                                                  BareTableNames(tableNames), BackupReports());
    }
    DoBackupLog("Restore of database " + GetDatabaseName() + " started at " + NowText());
    TAllLocksHold transactions(locks_.get(), &TDataDirectoryLocks::TransLockAll,
                               &TDataDirectoryLocks::TransUnlockAll);
    TEngineFile backup;
    backup.FileName = backupFileName;
    backup.Exclusive = true;
    backup.Open();
    DoBackupLog("Backup file " + backupFileName + " read");
    TAllLocksHold writes(locks_.get(), &TDataDirectoryLocks::WriteLockAll,
                         &TDataDirectoryLocks::WriteUnlockAll);
    TBackupHeader header;
    ReadBackupHeader(backup, header);
    // Every entry is read and checked before the first file is written.
    std::vector<TBackupEntry> entries;
    for (size_t i = 0; i < header.TableNames.size(); ++i)
      ReadBackupEntry(backup, backupFileName, entries.emplace_back());
    for (const TBackupEntry& entry : entries) {
      const std::string name = RequestedName(tableNames, entry);
      if (!name.empty()) RestoreTable(*this, backup, entry, name);
    }
    writes.Release();
    backup.Close();
    transactions.Release();
    DoBackupLog("Restore of database " + GetDatabaseName() + " completed at " + NowText());
    return true;
  } catch (...) {
    const std::string message = MessageOf(std::current_exception());
    // A log hook that fails cannot be told; the result still says the restore failed.
    SwallowError([&] {
      DoBackupLog("Error during restore of database " + GetDatabaseName() + " - " + message);
    });
  }
  return false;
}

void TDataDirectory::DoBackupProgress(const std::string& fileName, int percent) {
  if (!onBackupProgress_) return;
  if (IsRemote()) {
    onBackupProgress_(*this, fileName, percent);
    return;
  }
  const TDataEngine& engine = session_.Engine();
  const std::string file = ExtractFileName(fileName);
  const std::string extension = ExtractFileExt(file);
  const std::string table = StripFileExt(file, extension);
  if (AnsiSameText(extension, engine.TableDataExtension)) {
    onBackupProgress_(*this, table + " (data)", percent);
  } else if (AnsiSameText(extension, engine.TableIndexExtension)) {
    onBackupProgress_(*this, table + " (indexes)", percent);
  } else if (AnsiSameText(extension, engine.TableBlobExtension)) {
    onBackupProgress_(*this, table + " (BLOBs)", percent);
  }
}

void TDataDirectory::DoBackupLog(const std::string& message) {
  if (onBackupLog_) onBackupLog_(*this, message);
}

TRemoteReports TDataDirectory::BackupReports() {
  TRemoteReports reports;
  if (onBackupProgress_) {
    reports.SteppedProgress = [this](const std::string& name, int32_t percent) {
      DoBackupProgress(name, percent);
    };
  }
  if (onBackupLog_) reports.Log = [this](const std::string& text) { DoBackupLog(text); };
  return reports;
}

}  // namespace tb
