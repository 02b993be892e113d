#include "engine/sql/tablemaint.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/cursor/blobbuffer.h"
#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/remotelink.h"
#include "engine/core/table/tableswap.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/files/datafile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

std::atomic<bool> g_openScratchAsCreated{true};

TErrorItems Where(const TDataCursor& cursor) {
  return {.Database = cursor.GetDatabaseName(), .Table = cursor.GetDisplayTableName()};
}

// The full-text settings the definition asks for: the defaults the new table was given, with
// the list replaced when one was given and each character set when it is not empty.
void StoreTextIndexParams(TDataCursor& cursor, const TTableDefinition& definition) {
  if (!definition.StopWordsGiven && definition.SpaceChars.none() &&
      definition.IncludeChars.none())
    return;
  cursor.GetTextIndexParams();
  std::vector<std::string> words = definition.StopWordsGiven
                                       ? definition.StopWords
                                       : cursor.GetTextIndexStopWords().Items();
  const TCharSet spaces =
      definition.SpaceChars.any() ? definition.SpaceChars : cursor.GetTextIndexSpaceChars();
  const TCharSet includes =
      definition.IncludeChars.any() ? definition.IncludeChars : cursor.GetTextIndexIncludeChars();
  cursor.SetTextIndexParams(&words, spaces, includes);
}

// Closes the cursor however the body ends.
template <class F>
void ThenClose(TDataCursor& cursor, F&& body) {
  auto close = ScopeExit([&] { cursor.Close(); });
  body();
}

struct TWalkOptions {
  bool SkipDeleted = false;       // record images whose status byte is 1 are left out
  bool CalculateFields = false;   // the source's computed columns are computed first
};

// Every record the source shows, in its order, appended to the open destination with its
// RecordID and RecordHash. Returns the number copied.
int32_t CopyRecords(TDataCursor& source, TDataCursor& dest, const std::vector<int32_t>& positions,
                    const TWalkOptions& options) {
  TPercentProgress progress(source.GetRecordCount(), source.GetProgressStep(),
                            [&source](int32_t percent) { source.DoProgress(percent); });
  std::vector<uint8_t> from(static_cast<size_t>(source.GetRecordSize()));
  std::vector<uint8_t> to(static_cast<size_t>(dest.GetRecordSize()));
  int32_t copied = 0;
  int32_t position = 0;
  source.PositionBeforeFirst();
  while (source.GetNextRecord(from.data()) == TABRA_NONE) {
    ++position;
    if (!(options.SkipDeleted && TDataCursor::GetBufferRecordStatus(from.data()) == RECORD_FREE)) {
      if (options.CalculateFields && source.HasComputedFields) source.CalculateFields(from.data());
      dest.InitRecord(to.data());
      {
        auto freeBlobs = ScopeExit([&] {
          source.FreeAllBlobs(true, true);
          dest.FreeAllBlobs(true, true);
        });
        CopyRecordValues(source, from.data(), dest, to.data(), positions);
        TDataCursor::SetBufferRecordID(to.data(), TDataCursor::GetBufferRecordID(from.data()));
        TDataCursor::SetBufferRecordHash(to.data(), TDataCursor::GetBufferRecordHash(from.data()));
        dest.AppendRecord(to.data(), {.KeepAutoIncValues = true});
      }
      PassJournalCrashPoint();  // a kill while the work table fills leaves the source as it was
      ++copied;
    }
    progress.At(position);
  }
  progress.Finish();
  return copied;
}

// A database the maintenance opens for its work and closes again in every case.
class TWorkDatabase {
public:
  TWorkDatabase(TDataSession& session, const std::string& name, const std::string& directory)
      : session_(session), db_(session.OpenDatabase(name, directory, false, true, false)) {}
  ~TWorkDatabase() { session_.CloseDatabase(db_); }
  TWorkDatabase(const TWorkDatabase&) = delete;
  TWorkDatabase& operator=(const TWorkDatabase&) = delete;
  TDataDirectory& Get() const { return *db_; }

private:
  TDataSession& session_;
  TDataDirectory* db_;
};

// The settings a re-created table keeps from its source.
void CopyHeaderSettings(TDataCursor& source, TTableDefinition& d) {
  TDataFileHeader header;
  std::string password;
  source.GetDataHeader(header, password);
  d.LocaleID = header.LocaleID;
  d.UserMajorVersion = header.UserMajorVersion;
  d.UserMinorVersion = header.UserMinorVersion;
  d.Encrypted = header.Encrypted != 0;
  d.Password = password;
  d.Description = header.Description.Get();
  d.IndexPageSize = source.GetIndexPageSize();
  d.BlobBlockSize = source.GetBlobBlockSize();
  d.LastAutoInc = source.GetLastAutoInc();
  source.GetTextIndexParams();
  d.StopWordsGiven = true;
  d.StopWords = source.GetTextIndexStopWords().Items();
  d.SpaceChars = source.GetTextIndexSpaceChars();
  d.IncludeChars = source.GetTextIndexIncludeChars();
}

// Creates the work table `workName` in `db` from the definition, fills it from the source and
// carries the counters over. The work table's swap removes it again when anything fails. Errors
// of the work table's files name the table it becomes, `shownName`.
int32_t BuildWorkTable(TDataCursor& source, TDataDirectory& db, const std::string& workName,
                       const std::string& shownName, const TTableDefinition& definition,
                       const std::vector<int32_t>& positions, const TWalkOptions& options) {
  TDataCursor work(db);
  work.SetTableName(workName);
  work.SetDisplayTableName(shownName);
  work.Exclusive = true;
  int32_t copied = 0;
  RaisingAsTable(work, [&] {
    CreateTable(work, definition, true);
    work.KeepRecordIDs = true;
    work.NoTriggers = true;
    work.Open();
    ThenClose(work, [&] {
      copied = CopyRecords(source, work, positions, options);
      work.SetLastAutoInc(definition.LastAutoInc);
      work.SetLastRecordID(source.GetLastRecordID());
    });
  });
  return copied;
}

std::vector<int32_t> IdentityPositions(int32_t count) {
  std::vector<int32_t> positions(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) positions[static_cast<size_t>(i)] = i + 1;
  return positions;
}

}  // namespace

TPercentProgress::TPercentProgress(int32_t total, uint16_t step,
                                   std::function<void(int32_t)> report)
    : total_(total), step_(std::max<int32_t>(1, step)), report_(std::move(report)) {}

void TPercentProgress::At(int32_t position) {
  if (total_ <= 0) return;
  const auto percent =
      static_cast<int32_t>(std::lround(static_cast<double>(position) * 100.0 / total_));
  if (percent >= last_ + step_) Report(percent);
}

void TPercentProgress::Finish() {
  if (last_ < 100) Report(100);
}

void TPercentProgress::Report(int32_t percent) {
  last_ = percent;
  report_(percent);
}

// One source record into the destination's record buffer: nulls stay null, BLOBs are copied
// whole through open BLOBs (written by the append), other values copied. `positions` maps each
// destination position (index + 1) to its source position.
void CopyRecordValues(TDataCursor& source, uint8_t* from, TDataCursor& dest, uint8_t* to,
                      const std::vector<int32_t>& positions) {
  std::vector<uint8_t> value;
  for (size_t i = 0; i < positions.size(); ++i) {
    const int32_t p = positions[i];
    const auto q = static_cast<int32_t>(i + 1);
    const TFieldDefinition& def = *source.GetFieldDef(p);
    value.assign(static_cast<size_t>(def.PhysicalSize) + 8, 0);
    bool isNull = true;
    source.GetField(p, from, isNull, value.data());
    if (isNull) {
      dest.SetField(q, to, false, false, nullptr);
    } else if (def.DataType == FLD_BLOB) {
      const int32_t size = source.OpenBlob(p, from, BlobModeRead, false, false, false);
      std::vector<uint8_t> bytes(static_cast<size_t>(std::max(size, 1)));
      const int32_t read = source.GetBlob(p, from, false, 0, size, bytes.data());
      dest.OpenBlob(q, to, BlobModeReadWrite, false, false, false);
      dest.TruncateBlob(q, to, false, 0);
      if (read > 0) dest.PutBlob(q, to, false, 0, read, bytes.data());
    } else {
      dest.SetField(q, to, false, false, value.data());
    }
  }
}

void RaisingAsTable(TDataCursor& work, const std::function<void()>& body) {
  try {
    body();
  } catch (const ETabraEngineError& e) {
    const uint16_t code = e.ErrorCode();
    if (code != TABRA_READERR && code != TABRA_WRITEERR && (code < 11000 || code >= 11100))
      throw;
    // Only the work table's own files are named otherwise: any other file (the source's, a
    // journal, a lock file) is the one the user must hear of.
    if (!SameText(ExtractBareFileName(e.ContextTableName(), {}),
                  ExtractBareFileName(work.TableName(), {})))
      throw;
    GetDataEngine().RaiseRenamed(e, work.GetDatabaseName(), work.GetDisplayTableName());
  }
}

TTableDefinition ReadTableDefinition(TDataCursor& cursor) {
  TTableDefinition d;
  const int32_t count = cursor.GetTableFieldCount();
  d.Fields.reserve(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 1; i <= count; ++i) d.Fields.push_back(*cursor.GetTableFieldDefByPosition(i));
  d.SecondaryIndexCount = static_cast<uint8_t>(cursor.GetIndexCount());
  for (int32_t slot = 0; slot <= d.SecondaryIndexCount; ++slot)
    d.Indexes[static_cast<size_t>(slot)] = cursor.GetIndexDef(slot);
  d.Indexes[TEXT_INDEX_SLOT] = cursor.GetIndexDef(TEXT_INDEX_SLOT);
  CopyHeaderSettings(cursor, d);
  return d;
}

void SetScratchTablesOpenAsCreated(bool enable) { g_openScratchAsCreated = enable; }

namespace {

// The settings a table is created with from its definition (spans on the definition's own
// arrays).
TTableCreateSettings CreateSettingsOf(const TTableDefinition& definition) {
  TTableCreateSettings settings;
  settings.Fields = definition.Fields;
  settings.Indexes = std::span<const TIndexDefinition>(definition.Indexes.data(),
                                                       1 + definition.SecondaryIndexCount);
  settings.TextIndex = definition.Indexes[TEXT_INDEX_SLOT];
  settings.LocaleID = definition.LocaleID;
  settings.UserMajorVersion = definition.UserMajorVersion;
  settings.UserMinorVersion = definition.UserMinorVersion;
  settings.LastAutoInc = definition.LastAutoInc;
  settings.IndexPageSize = definition.IndexPageSize;
  settings.BlobBlockSize = definition.BlobBlockSize;
  settings.Description = definition.Description;
  settings.Encrypted = definition.Encrypted;
  settings.Password = Trim(definition.Password);
  return settings;
}

// The full-text settings the server of a remote database takes with them.
TRemoteTextSettings TextSettingsOf(const TTableDefinition& definition) {
  return {.StopWords = definition.StopWordsGiven ? &definition.StopWords : nullptr,
          .SpaceChars = definition.SpaceChars,
          .IncludeChars = definition.IncludeChars};
}

TSessionRemote& RemoteLinkOf(TDataCursor& cursor) {
  return cursor.Database().Session().CheckedRemoteLink();
}

}  // namespace

void AlterRemoteTable(TDataCursor& cursor, const TTableDefinition& definition, bool noBackup,
                      bool progress, bool dataLost) {
  TRemoteReports reports = cursor.RemoteReports();
  if (!progress) reports.Progress = nullptr;
  if (!dataLost) reports.DataLost = nullptr;
  RemoteLinkOf(cursor).AlterTable(cursor.Database().RemoteHandle(), cursor.TableName(),
                                  CreateSettingsOf(definition), TextSettingsOf(definition),
                                  noBackup, reports);
}

void CreateTable(TDataCursor& cursor, TTableDefinition definition, bool replace, bool leaveOpen) {
  CreateTableFrom(cursor, definition, replace, leaveOpen);
}

void CreateTableFrom(TDataCursor& cursor, TTableDefinition& definition, bool replace,
                     bool leaveOpen) {
  cursor.CommitActiveTransaction();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  definition.IndexPageSize = RoundUpTo8(definition.IndexPageSize);
  definition.BlobBlockSize = RoundUpTo8(definition.BlobBlockSize);
  TDataDirectory& db = cursor.Database();
  if (db.IsRemote()) {
    // The server checks the definition and makes the files.
    RemoteLinkOf(cursor).CreateTable(db.RemoteHandle(), cursor.TableName(),
                                     CreateSettingsOf(definition), TextSettingsOf(definition),
                                     cursor.TemporaryTable, replace);
    if (leaveOpen) cursor.Open();
    return;
  }
  CheckTableSettings(definition, Where(cursor));
  if (!replace && db.TableExists(cursor.TableName(), false, cursor.TemporaryTable))
    GetDataEngine().RaiseError(TABRA_TABLEEXISTS, Where(cursor));
  const auto create = [&] {
    TTableCreateSettings settings = CreateSettingsOf(definition);
    settings.NoSync = cursor.TemporaryTable;
    settings.MemoryFirst = cursor.TemporaryTable;
    if (leaveOpen && cursor.TemporaryTable && g_openScratchAsCreated && !db.IsRemote()) {
      // A scratch table this process keeps (a canned result) stays open as created: the cursor
      // takes over the reference the creation holds instead of closing the new files and
      // opening them again. No other process can reach its files, so there is no journal to
      // look for.
      TDataTable* table = db.CreateTable(cursor.TableName(), cursor.GetDisplayTableName(), settings);
      // The definitions in memory without working state, as an open reads them from the file.
      TDataFile& data = table->DataFile();
      for (int32_t i = 1; i <= data.GetFieldCount(); ++i)
        std::memset(reinterpret_cast<uint8_t*>(data.GetFieldByPosition(i)) +
                        FIELD_DEFINITION_WORK_START,
                    0, sizeof(TFieldDefinition) - FIELD_DEFINITION_WORK_START);
      // The cache limits as an open sets them, from the record, page and block sizes the
      // headers hold now (each file's creation set them before its header was filled in).
      data.ResetCache();
      table->IndexFile().ResetCache();
      if (table->BlobFile().IsOpen()) table->BlobFile().ResetCache();
      // An uncounted open takes the table object as it is; the cursor closes counted, giving
      // the creation's reference back.
      cursor.Uncounted = true;
      try {
        cursor.Open();
      } catch (...) {
        cursor.Uncounted = false;
        SwallowError([&] { db.ReleaseTable(table); });
        throw;
      }
      cursor.Uncounted = false;
      StoreTextIndexParams(cursor, definition);
      return;
    }
    db.ReleaseTable(db.CreateTable(cursor.TableName(), cursor.GetDisplayTableName(), settings));
    cursor.Open();
    StoreTextIndexParams(cursor, definition);
  };
  if (!leaveOpen) {
    ThenClose(cursor, create);
    return;
  }
  try {
    create();
  } catch (...) {
    SwallowError([&] { cursor.Close(); });
    throw;
  }
}

void DeleteTable(TDataCursor& cursor) {
  cursor.CommitActiveTransaction();
  cursor.CheckClosed();
  if (cursor.Database().IsRemote())
    return RemoteLinkOf(cursor).DeleteTable(cursor.Database().RemoteHandle(), cursor.TableName());
  TDataFileHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  // A canned result's table was created without directory syncs; it goes the same way.
  cursor.Database().DeleteTable(cursor.TableName(), cursor.TemporaryTable);
}

void RenameTable(TDataCursor& cursor, const std::string& newName) {
  cursor.CommitActiveTransaction();
  cursor.CheckClosed();
  if (cursor.Database().IsRemote()) {
    return RemoteLinkOf(cursor).RenameTable(cursor.Database().RemoteHandle(), cursor.TableName(),
                                            newName);
  }
  TDataFileHeader header;
  std::string password;
  cursor.GetDataHeader(header, password);
  cursor.Database().RenameTable(cursor.TableName(), nullptr, newName);
}

void RenameToBackup(TDataCursor& cursor) {
  cursor.CheckClosed();
  TDataDirectory& db = cursor.Database();
  db.CheckWritable(cursor.TableName());
  int index = 0;
  if (db.FindTable(cursor.TableName(), index) && db.Table(size_t(index))->OpenReferences() > 0)
    GetDataEngine().RaiseError(TABRA_OSEACCES, Where(cursor));
  TDataTable files(db, cursor.TableName());
  files.RenameFiles(db, cursor.TableName(), true);
}

void MoveTableFiles(TDataCursor& cursor, TDataDirectory& target, const std::string& name) {
  cursor.CheckClosed();
  cursor.Database().RenameTable(cursor.TableName(), &target, name);
}

void EmptyTable(TDataCursor& cursor) {
  cursor.CommitActiveTransaction();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  if (TCursorRemote* remote = cursor.Remote()) {
    // The server empties its table (keeping the full-text settings) and stands before the
    // first record.
    remote->EmptyTable();
    return;
  }
  // The full-text settings live in the index file, which is truncated: they are kept here and
  // written back at close.
  cursor.GetTextIndexParams();
  std::vector<std::string> words = cursor.GetTextIndexStopWords().Items();
  const TCharSet spaces = cursor.GetTextIndexSpaceChars();
  const TCharSet includes = cursor.GetTextIndexIncludeChars();
  cursor.Table()->EmptyTable();
  cursor.SetTextIndexParams(&words, spaces, includes);
  cursor.BuildAllFilterSets();
  cursor.PositionBeforeFirst();
}

int32_t OptimizeTable(TDataCursor& cursor, const std::string& indexName, bool noBackup) {
  cursor.CommitActiveTransaction();
  cursor.CheckClosed();
  cursor.CheckExclusive();
  cursor.CheckWritable();
  TDataDirectory& db = cursor.Database();
  if (db.IsRemote()) {
    RemoteLinkOf(cursor).OptimizeTable(db.RemoteHandle(), cursor.TableName(), indexName,
                                       noBackup, cursor.RemoteReports());
    return 0;
  }
  cursor.Open();
  auto close = ScopeExit([&] { cursor.Close(); });
  // The table stays held from here until its files are swapped: the swap journal is made while
  // the cursor holds it exclusively, and openers wait for the journal to go.
  TTableSwap swap(db, db.GetTempTableName(), cursor.TableName(), !noBackup);
  cursor.SetIndexName(indexName);
  const TTableDefinition definition = ReadTableDefinition(cursor);
  const int32_t copied =
      BuildWorkTable(cursor, db, swap.WorkName(), cursor.TableName(), definition,
                     IdentityPositions(cursor.GetTableFieldCount()), {});
  swap.Seal();
  cursor.Close();
  swap.Swap();
  return copied;
}

void CopyTable(TDataCursor& cursor, const std::string& destDatabase, const std::string& destTable,
               bool copyIndexes) {
  std::string directory = destDatabase;
  while (!directory.empty() && (directory.back() == '\\' || directory.back() == '/'))
    directory.pop_back();
  if (TCursorRemote* remote = cursor.Remote()) {
    cursor.CommitActiveTransaction();
    remote->CopyTable(directory, destTable, copyIndexes, cursor.RemoteReports());
    return;
  }
  std::unique_ptr<TWorkDatabase> opened;
  TDataDirectory* dest = &cursor.Database();
  if (SameText(directory, "Memory"))
    opened = std::make_unique<TWorkDatabase>(cursor.GetSession(), "Memory", "");
  else if (!directory.empty())
    opened = std::make_unique<TWorkDatabase>(cursor.GetSession(), "", directory);
  if (opened) dest = &opened->Get();
  CopyTable(cursor, *dest, destTable, copyIndexes);
}

namespace {

// A table object of that name which nothing uses but a work scope keeps open (a statement of
// the scope read the table) lets its files go before they are replaced: an exclusive open
// closes such an object first, and the exclusive object goes with its release.
void LetKeptTableGo(TDataDirectory& db, const std::string& name) {
  int index = 0;
  if (!db.KeepsTablesOpen() || !db.FindTable(name, index)) return;
  const TDataTable* table = db.Table(static_cast<size_t>(index));
  if (table->OpenReferences() > 0 || table->InTransaction() || !table->IsOpened()) return;
  db.ReleaseTable(db.OpenTable(name, std::string(), {.Exclusive = true}));
}

}  // namespace

void CopyTable(TDataCursor& cursor, TDataDirectory& destDatabase, const std::string& destTable,
               bool copyIndexes) {
  if (cursor.Remote() != nullptr) {
    // The server knows the session's other databases by their names, and no database of
    // another session or of this computer.
    TDataDirectory& source = cursor.Database();
    if (&destDatabase.Session() != &source.Session())
      GetDataEngine().RaiseError(TABRA_REMOTENODB, {.Database = destDatabase.GetDatabaseName()});
    return CopyTable(cursor, &destDatabase == &source ? std::string() : destDatabase.Name(),
                     destTable, copyIndexes);
  }
  cursor.CommitActiveTransaction();
  cursor.StrictReadLock();
  auto unlock = ScopeExit([&] { cursor.ReadUnlock(); });
  TDataDirectory* dest = &destDatabase;

  TTableDefinition definition;
  std::vector<int32_t> positions;
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
    TFieldDefinition def = *cursor.GetFieldDef(p);
    if (def.Hidden != 0) continue;
    def.Calculated = 0;
    def.Expression = 0;
    definition.Fields.push_back(def);
    positions.push_back(p);
  }
  const TTableDefinition source = ReadTableDefinition(cursor);
  CopyHeaderSettings(cursor, definition);
  if (copyIndexes) {
    const auto fieldCount = static_cast<uint16_t>(cursor.GetTableFieldCount());
    int32_t kept = 0;
    for (int32_t slot = 0; slot <= source.SecondaryIndexCount; ++slot) {
      const TIndexDefinition& index = source.Indexes[static_cast<size_t>(slot)];
      bool fits = true;
      for (int32_t e = 0; e < MAX_INDEX_FIELDS && index.FieldNumbers[e] != 0; ++e) {
        const uint16_t n = index.FieldNumbers[e];
        if (n != INDEX_FIELD_RECORDID && n != INDEX_FIELD_RECORDHASH && n > fieldCount)
          fits = false;
      }
      if (fits) definition.Indexes[static_cast<size_t>(kept++)] = index;
    }
    definition.SecondaryIndexCount = static_cast<uint8_t>(std::max(0, kept - 1));
    definition.Indexes[TEXT_INDEX_SLOT] = source.Indexes[TEXT_INDEX_SLOT];
  }
  // The copy is built under a temporary name and takes the destination name only when whole.
  LetKeptTableGo(*dest, destTable);
  TTableSwap swap(*dest, dest->GetTempTableName(), destTable, false);
  BuildWorkTable(cursor, *dest, swap.WorkName(), destTable, definition, positions,
                 {.SkipDeleted = true, .CalculateFields = true});
  swap.Seal();
  swap.Swap();
}

}  // namespace tb
