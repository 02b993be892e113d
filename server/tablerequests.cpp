// Backup, restore, data header and table-maintenance requests of a client connection: each
// reads its parameters in the order of the protocol, checks the handle, then the user's right on
// the handle's database, then reads the rest, runs one engine operation and answers.
//
// Requests that name a table (440, 470 to 500, 520 to 540) work on a closed cursor that takes
// the name; maintenance requests (470 to 540) also make it exclusive and writable. Those that
// need the table alone (a restore for the tables it names, a copy for its target) first have
// sessions that lost their connection let go of it (TDataServer::CloseTableOfLostConnections);
// a data header refused because such a session holds the table exclusively has it let go and
// is read again, as an ordinary open is, and a backup has such holds on its tables let go of
// first. A backup that fails answers its error, not a result of False, and logs which table
// it stopped at. Long operations report to the client through callbacks, each only when the
// request's flag asks for it: stepped progress and log lines (backup, restore, repair,
// upgrade), plain progress (alter, optimize, copy, import, export, load, save, index
// additions), data-lost questions (alter, index additions) and record-error questions (loading
// a stream in mode 2). Every parameter is read before the operation starts: a callback's
// answer replaces the request being read.
//
// File names (backup, backup information, restore, import, export) are confined to one
// directory of the server (clientfiles.h); table names never carry a path (CheckTableName);
// copying a table needs the create right on the target database as well as on the source.
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <system_error>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/altertable.h"
#include "engine/sql/tabledefcheck.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/sql/tablestream.h"
#include "engine/sql/tabletransfer.h"
#include "engine/sql/upgradetable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/charsets.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/db/classes.h"
#include "platform/os/osfile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"
#include "server/clientfiles.h"
#include "server/dataserver.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

namespace {

constexpr int32_t MaxTableList = 4096;
constexpr int32_t MaxStopWords = 65536;
constexpr size_t DataHeaderSize = 512;

[[noreturn]] void RaiseInvalid() { GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST); }

// A raw block of the engine: exactly its size on the wire.
template <class T>
T ReadBlock(TRemoteMessage& request) {
  T value{};
  if (request.ReadParam(&value, sizeof value) != sizeof value) RaiseInvalid();
  return value;
}

std::vector<std::string> ReadTableList(TServerThread& thread) {
  const int32_t count = thread.Request.ReadValue<int32_t>();
  if (count < 0 || count > MaxTableList) RaiseInvalid();
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    names.push_back(thread.Request.ReadText());
    thread.CheckTableName(names.back());
  }
  return names;
}

// Table settings block, then text-index settings block.
void ReadTableSettings(TRemoteMessage& request, TTableDefinition& d) {
  d.LocaleID = request.ReadValue<uint32_t>();
  d.UserMajorVersion = request.ReadValue<uint16_t>();
  d.UserMinorVersion = request.ReadValue<uint16_t>();
  d.Encrypted = request.ReadFlag();
  d.Password = request.ReadText();
  d.Description = request.ReadText();
  d.IndexPageSize = request.ReadValue<int32_t>();
  d.BlobBlockSize = request.ReadValue<int32_t>();
  d.LastAutoInc = request.ReadValue<int32_t>();
}

void ReadTextIndexSettings(TRemoteMessage& request, TTableDefinition& d) {
  const int32_t count = request.ReadValue<int32_t>();
  if (count < -1 || count > MaxStopWords) RaiseInvalid();
  d.StopWordsGiven = true;
  d.StopWords.clear();
  if (count == -1) {
    // The engine's default stop words (an alteration too: not the table's own list).
    TCharSet spaces;
    TCharSet includes;
    GetDataEngine().GetDefaultTextIndexParams(d.StopWords, spaces, includes);
  }
  for (int32_t i = 0; i < count; ++i) d.StopWords.push_back(request.ReadText());
  d.SpaceChars = StringToCharSet(request.ReadText());
  d.IncludeChars = StringToCharSet(request.ReadText());
}

// Field count and definitions, secondary-index count and count + 1 index definitions (the
// primary first), then the text-index definition for slot 31.
void ReadStructure(TRemoteMessage& request, TTableDefinition& d) {
  const int32_t fields = request.ReadValue<int16_t>();
  if (fields < 0 || fields > MAX_CURSOR_FIELDS) RaiseInvalid();
  d.Fields.clear();
  for (int32_t i = 0; i < fields; ++i) d.Fields.push_back(ReadBlock<TFieldDefinition>(request));
  const int32_t secondary = request.ReadValue<uint8_t>();
  if (secondary > INDEX_SLOT_COUNT - 2) RaiseInvalid();
  d.Indexes = TTableDefinition::EmptyIndexes();
  d.SecondaryIndexCount = uint8_t(secondary);
  for (int32_t slot = 0; slot <= secondary; ++slot) {
    d.Indexes[size_t(slot)] = ReadBlock<TIndexDefinition>(request);
  }
  d.Indexes[INDEX_SLOT_COUNT - 1] = ReadBlock<TIndexDefinition>(request);
}

// The callbacks of one maintenance request on a cursor, installed for the request's run and
// removed again on every way out.
class TCursorCallbacks {
public:
  TCursorCallbacks(TServerThread& thread, TDataCursor& cursor) : thread_(thread), cursor_(cursor) {}
  ~TCursorCallbacks() {
    cursor_.OnProgress = nullptr;
    cursor_.OnSteppedProgress = nullptr;
    cursor_.OnLog = nullptr;
    cursor_.OnDataLost = nullptr;
    cursor_.SetErrorCallback(nullptr);
  }
  TCursorCallbacks(const TCursorCallbacks&) = delete;
  TCursorCallbacks& operator=(const TCursorCallbacks&) = delete;

  void Progress(bool wanted) {
    if (!wanted) return;
    cursor_.OnProgress = [this](int32_t percent) {
      thread_.ServerCallback(
          CALLBACK_PROGRESS, [&](TRemoteMessage& m) { m.WriteValue<int16_t>(int16_t(percent)); },
          false);
    };
  }
  void SteppedProgress(bool wanted) {
    if (!wanted) return;
    cursor_.OnSteppedProgress = [this](const std::string& step, int32_t percent) {
      SendSteppedProgress(thread_, step, percent);
    };
  }
  void Log(bool wanted) {
    if (!wanted) return;
    cursor_.OnLog = [this](const std::string& text) { SendLog(thread_, text); };
  }
  void DataLost(bool wanted) {
    if (!wanted) return;
    cursor_.OnDataLost = [this](int32_t cause, const std::string& context, bool& stopAsking,
                                bool& doContinue) {
      thread_.AskDataLost(cause, context, doContinue, stopAsking);
    };
  }
  void RecordError(bool wanted) {
    if (!wanted) return;
    cursor_.SetErrorCallback([this](int32_t operation, int32_t recordSize, int32_t& action,
                                    bool flag1, bool flag2, std::exception_ptr error,
                                    uint8_t* otherRecord, uint8_t* record) {
      (void)flag2;
      action = 0;
      if (thread_.Terminated()) return;
      const size_t size = recordSize > 0 ? size_t(recordSize) : 0;
      const std::vector<uint8_t> empty(size);
      const bool answered = thread_.ServerCallback(
          CALLBACK_RECORDERROR,
          [&](TRemoteMessage& m) {
            m.WriteParam(record != nullptr ? record : empty.data(), size);
            m.WriteParam(otherRecord != nullptr ? otherRecord : empty.data(), size);
            m.WriteValue<int32_t>(recordSize);
            m.WriteValue<uint8_t>(uint8_t(operation));
            if (thread_.ClientVersion >= 41900) m.WriteFlag(flag1);
            if (error) {
              WriteErrorParams(m, error, thread_.ClientVersion);
            } else {
              WriteEmptyErrorParams(m, thread_.ClientVersion);
            }
          },
          true);
      if (!answered) return;
      const uint8_t answer = thread_.Request.ReadValue<uint8_t>();
      action = answer <= 2 ? answer : 0;
    });
  }

  static void SendSteppedProgress(TServerThread& thread, const std::string& step,
                                  int32_t percent) {
    thread.ServerCallback(
        CALLBACK_STEPPROGRESS,
        [&](TRemoteMessage& m) {
          m.WriteText(step);
          m.WriteValue<int16_t>(int16_t(percent));
        },
        false);
  }
  static void SendLog(TServerThread& thread, const std::string& text) {
    thread.ServerCallback(CALLBACK_LOG, [&](TRemoteMessage& m) { m.WriteText(text); }, false);
  }

private:
  TServerThread& thread_;
  TDataCursor& cursor_;
};

// The backup hooks of a database for one backup or restore request.
class TBackupCallbacks {
public:
  TBackupCallbacks(TServerThread& thread, TDataDirectory& database, bool progress, bool log)
      : database_(database) {
    if (progress) {
      database.SetOnBackupProgress([&thread](TDataDirectory&, const std::string& name,
                                             int percent) {
        TCursorCallbacks::SendSteppedProgress(thread, name, percent);
      });
    }
    if (log) {
      database.SetOnBackupLog([&thread](TDataDirectory&, const std::string& message) {
        TCursorCallbacks::SendLog(thread, message);
      });
    }
  }
  ~TBackupCallbacks() {
    database_.SetOnBackupProgress(nullptr);
    database_.SetOnBackupLog(nullptr);
  }
  TBackupCallbacks(const TBackupCallbacks&) = delete;
  TBackupCallbacks& operator=(const TBackupCallbacks&) = delete;

private:
  TDataDirectory& database_;
};

// 11288 unless the user holds the right (bit 0..10) on the database.
void CheckDatabaseRight(const TServerThread& thread, const TSessionDatabase& entry, int right) {
  if ((entry.Rights >> right & 1u) != 0) return;
  GetDataEngine().RaiseError(TABRA_REMOTENOTAUTH, {.User = thread.Session->UserName,
                                                   .Database = entry.Database->Name()});
}

// The database's own directory, or none for the in-memory database.
std::string DatabaseDirectory(const TDataDirectory& database) {
  return database.IsMemory() ? std::string() : database.Path();
}

// Where backup files live: the server's BackupDirectory (a relative one in the configuration
// file's directory), else the database's own directory.
std::string BackupDirectory(const TDataServer& server, const TDataDirectory& database) {
  const std::string setting = Trim(server.Settings().BackupDirectory);
  if (setting.empty()) return DatabaseDirectory(database);
  std::filesystem::path path(OSPath(setting));
  if (path.is_relative()) {
    path = std::filesystem::absolute(
               std::filesystem::path(OSPath(server.Settings().ConfigFileName)).parent_path()) /
           path;
  }
  return path.lexically_normal().string();
}

}  // namespace

// --- Backup and restore --------------------------------------------------------------------------

void TServerThread::DoBackup() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  CheckDatabaseRight(*this, *entry, RightBackup);
  const std::string name = Request.ReadText();
  const std::string description = Request.ReadText();
  const int level = Request.ReadValue<uint8_t>();
  const std::vector<std::string> tables = ReadTableList(*this);
  const bool progress = Request.ReadFlag();
  const bool log = Request.ReadFlag();
  if (level > 9) RaiseInvalid();
  const std::string file = ConfinedFileName(BackupDirectory(Server(), *entry->Database), name);
  TDataDirectory& database = *entry->Database;
  // The backup opens its tables as an ordinary open does, which a client that is gone and held
  // one exclusively would refuse: such holds are let go of first.
  for (const std::string& table : tables) FreeLostExclusiveHolds(database, table);
  TBackupCallbacks callbacks(*this, database, progress, log);
  TDataDirectory::TBackupFailure failure;
  if (!database.Backup(file, description, tables, level, &failure)) {
    // Whoever asked for it learns which table could not be copied and why, and so does the
    // server's log: a nightly backup must not go undone unnoticed.
    std::string text = "Backup of database [" + database.Name() + "] into [" + name + "] failed";
    if (!failure.Table.empty()) text += " at table [" + failure.Table + "]";
    Log(lcError, leRequestError, text + ": " + failure.Message);
    return ReplyError(failure.Error);
  }
  Reply.WriteFlag(true);
}

void TServerThread::DoBackupInfo() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  CheckDatabaseRight(*this, *entry, RightRestore);
  const std::string name = Request.ReadText();
  const std::string file = ConfinedFileName(BackupDirectory(Server(), *entry->Database), name);
  std::string description;
  TDateTime when = 0;
  std::vector<std::string> tables;
  const bool found = entry->Database->GetBackupInfo(file, description, when, tables);
  Reply.WriteFlag(found);
  Reply.WriteText(description);
  Reply.WriteValue<double>(when);
  Reply.WriteValue<int32_t>(int32_t(tables.size()));
  for (const std::string& t : tables) Reply.WriteText(t);
}

void TServerThread::DoRestore() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  CheckDatabaseRight(*this, *entry, RightRestore);
  const std::string name = Request.ReadText();
  const std::vector<std::string> tables = ReadTableList(*this);
  const bool progress = Request.ReadFlag();
  const bool log = Request.ReadFlag();
  const std::string file = ConfinedFileName(BackupDirectory(Server(), *entry->Database), name);
  // The tables named get their files replaced.
  for (const std::string& table : tables) TakeTableFromLostConnections(*entry->Database, table);
  TBackupCallbacks callbacks(*this, *entry->Database, progress, log);
  Reply.WriteFlag(entry->Database->Restore(file, tables));
}

// --- Requests on a named table -------------------------------------------------------------------

namespace {

// The request's table name on the closed cursor; for maintenance exclusive and writable. The
// name is returned.
std::string NameTable(TServerThread& thread, TDataCursor& cursor, bool maintenance) {
  const std::string name = thread.Request.ReadText();
  thread.CheckTableName(name);
  cursor.SetTableName(name);
  if (maintenance) {
    cursor.Exclusive = true;
    cursor.ReadOnly = false;
  }
  return name;
}

}  // namespace

void TServerThread::DoGetDataHeader() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  const std::string table = NameTable(*this, *cursor, false);
  TDataFileHeader header{};
  std::string password;  // the table's password stays on the server
  // Read as an ordinary open reads: a client that is gone does not keep it out.
  OpenFreeingLostExclusiveHolds([&] { cursor->GetDataHeader(header, password); },
                                [&] { return FreeLostExclusiveHolds(cursor->Database(), table); });
  static_assert(sizeof header == DataHeaderSize);
  Reply.WriteParam(&header, sizeof header);
  Reply.WriteText(header.Description.Get());
}

void TServerThread::DoCreateTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightCreate);
  const std::string table = NameTable(*this, *cursor, true);
  const bool temporary = Request.ReadFlag();
  TTableDefinition definition;
  ReadTableSettings(Request, definition);
  ReadTextIndexSettings(Request, definition);
  const bool replace = Request.ReadFlag();
  ReadStructure(Request, definition);
  // Replacing a table needs it alone.
  if (replace) TakeTableFromLostConnections(cursor->Database(), table);
  cursor->TemporaryTable = temporary;
  CreateTable(*cursor, std::move(definition), replace);
}

void TServerThread::DoAlterTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightAlter);
  const std::string table = NameTable(*this, *cursor, true);
  TTableDefinition definition;
  ReadTableSettings(Request, definition);
  ReadTextIndexSettings(Request, definition);
  const bool noBackup = Request.ReadFlag();
  const bool progress = Request.ReadFlag();
  const bool dataLost = Request.ReadFlag();
  ReadStructure(Request, definition);
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  callbacks.DataLost(dataLost);
  TakeTableFromLostConnections(cursor->Database(), table);
  AlterTable(*cursor, std::move(definition),
             {.NoBackup = noBackup, .ProgressHandled = progress, .DataLostHandled = dataLost});
}

void TServerThread::DoRepairTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightMaintain);
  const std::string table = NameTable(*this, *cursor, true);
  TRepairOptions options;
  options.VerifyOnly = Request.ReadFlag();
  // The two pass-through flags: rebuild every index even when sound, and bring deleted
  // records back.
  options.ForceIndexRebuild = Request.ReadFlag();
  const bool progress = Request.ReadFlag();
  const bool log = Request.ReadFlag();
  options.RecoverDeleted = Request.ReadFlag();
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.SteppedProgress(progress);
  callbacks.Log(log);
  TakeTableFromLostConnections(cursor->Database(), table);
  Reply.WriteFlag(RepairTable(*cursor, options));
}

void TServerThread::DoUpgradeTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightMaintain);
  const std::string table = NameTable(*this, *cursor, true);
  const bool progress = Request.ReadFlag();
  const bool log = Request.ReadFlag();
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.SteppedProgress(progress);
  callbacks.Log(log);
  TakeTableFromLostConnections(cursor->Database(), table);
  UpgradeTable(*cursor, 0, 0);
}

void TServerThread::DoEmptyTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightDelete);
  EmptyTable(*cursor);
  WritePosition(*cursor);
}

void TServerThread::DoDeleteTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightDrop);
  const std::string table = NameTable(*this, *cursor, true);
  TakeTableFromLostConnections(cursor->Database(), table);
  DeleteTable(*cursor);
}

void TServerThread::DoRenameTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightRename);
  const std::string table = NameTable(*this, *cursor, true);
  const std::string newName = Request.ReadText();
  CheckTableName(newName);
  TakeTableFromLostConnections(cursor->Database(), table);
  RenameTable(*cursor, newName);
}

void TServerThread::DoOptimizeTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightMaintain);
  const std::string table = NameTable(*this, *cursor, true);
  const std::string index = Request.ReadText();
  const bool noBackup = Request.ReadFlag();
  const bool progress = Request.ReadFlag();
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  TakeTableFromLostConnections(cursor->Database(), table);
  OptimizeTable(*cursor, index, noBackup);
}

// --- Requests on an open cursor ------------------------------------------------------------------

void TServerThread::DoCopyTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightCreate);
  const std::string targetName = Request.ReadText();
  const std::string targetTable = Request.ReadText();
  const bool copyIndexes = Request.ReadFlag();
  const bool progress = Request.ReadFlag();
  CheckTableName(targetTable);
  TServerSession& session = *ServerSession();
  TDataEngine& engine = GetDataEngine();
  TDataSession& engineSession = session.EngineSession();
  // The target is a database the user may create tables in, opened by its configured name
  // (or the client's own in-memory database), never a directory the client names.
  TDataDirectory* target = &cursor->Database();
  TDataDirectory* opened = nullptr;
  if (!Trim(targetName).empty()) {
    std::string directory;
    uint32_t rights = AllDatabaseRights;
    if (IsMemoryDatabase(targetName)) {
      directory = session.MemoryDirectory();
    } else {
      TConfiguration& config = Server().Configuration();
      if (!config.GetDatabaseDirectory(session.UserName, targetName, directory)) {
        engine.RaiseError(TABRA_REMOTENODB, {.Database = targetName});
      }
      rights = config.GetDatabaseRights(session.UserName, targetName);
    }
    if ((rights >> RightCreate & 1u) == 0) {
      engine.RaiseError(TABRA_REMOTENOTAUTH, {.User = session.UserName, .Database = targetName});
    }
    opened = engineSession.OpenDatabase(targetName, directory, true, true, false);
    target = opened;
  }
  auto close = ScopeExit([&] {
    if (opened != nullptr) engineSession.CloseDatabase(opened);
  });
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  // The copy replaces the target's files: it needs the target alone.
  TakeTableFromLostConnections(*target, targetTable);
  CopyTable(*cursor, *target, targetTable, copyIndexes);
  WritePosition(*cursor);
}

namespace {

// Import and export: bm; file name; delimiter; field count and definitions; date and time
// formats; the two option flags (first line holds the column names; decimal comma instead of a
// point); progress flag.
TTransferSettings ReadTransfer(TServerThread& thread, TDataCursor& cursor, bool& progress) {
  thread.ReadBookmarkAndRestore(cursor);
  TRemoteMessage& request = thread.Request;
  const std::string name = request.ReadText();
  TTransferSettings settings;
  settings.Delimiter = char(request.ReadValue<uint8_t>());
  const int32_t count = request.ReadValue<int16_t>();
  if (count < 0 || count > MAX_CURSOR_FIELDS) RaiseInvalid();
  for (int32_t i = 0; i < count; ++i) {
    settings.Fields.push_back(ReadBlock<TFieldDefinition>(request));
  }
  settings.DateFormat = request.ReadText();
  settings.TimeFormat = request.ReadText();
  settings.Headers = request.ReadFlag();
  settings.DecimalSeparator = request.ReadFlag() ? ',' : '.';
  progress = request.ReadFlag();
  // No field list: every field of the cursor, in order.
  if (settings.Fields.empty()) {
    for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
      settings.Fields.push_back(*cursor.GetFieldDefByPosition(p));
    }
  }
  settings.FileName = ConfinedFileName(DatabaseDirectory(cursor.Database()), name);
  return settings;
}

}  // namespace

void TServerThread::DoImportTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightInsert);
  bool progress = false;
  const TTransferSettings settings = ReadTransfer(*this, *cursor, progress);
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  ImportTable(*cursor, settings);
  WritePosition(*cursor);
}

void TServerThread::DoExportTable() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  bool progress = false;
  const TTransferSettings settings = ReadTransfer(*this, *cursor, progress);
  // An export needs only the read right: it never replaces a backup file kept beside the
  // tables (11013 naming the file).
  std::string description;
  TDateTime taken = 0;
  std::vector<std::string> tables;
  std::error_code ec;
  if (std::filesystem::exists(settings.FileName, ec) &&
      cursor->Database().GetBackupInfo(settings.FileName, description, taken, tables)) {
    GetDataEngine().RaiseError(TABRA_OSEACCES, {.Table = settings.FileName});
  }
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  ExportTable(*cursor, settings);
  WritePosition(*cursor);
}

void TServerThread::DoLoadFromStream() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  CheckRight(*cursor, RightInsert);
  ReadBookmarkAndRestore(*cursor);
  const int32_t length = Request.ReadValue<int32_t>();
  const std::string_view view = Request.ReadParamView();
  if (length < 0 || size_t(length) != view.size()) RaiseInvalid();
  const std::vector<uint8_t> stream(view.begin(), view.end());
  const bool current = ClientVersion >= 41700;
  const int32_t mode = current ? Request.ReadValue<uint8_t>() : 0;
  const bool progress = Request.ReadFlag();
  const bool recordErrors = current && Request.ReadFlag();
  if (mode > 2) RaiseInvalid();
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  callbacks.RecordError(mode == 2 && recordErrors);
  try {
    LoadFromStream(*cursor, stream.data(), stream.size(), mode);
  } catch (const EAbort&) {
    // The client answered "abort" to a record error: the load stops there without an error,
    // the records before the failing one stay.
  }
  WritePosition(*cursor);
}

void TServerThread::DoSaveToStream() {
  TDataCursor* cursor = ReadOpenCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  ReadBookmarkAndRestore(*cursor);
  const int32_t mode = ClientVersion >= 41700 ? Request.ReadValue<uint8_t>() : 0;
  const bool progress = Request.ReadFlag();
  if (mode > 2) RaiseInvalid();
  TCursorCallbacks callbacks(*this, *cursor);
  callbacks.Progress(progress);
  const std::vector<uint8_t> stream = SaveToStream(*cursor, mode);
  Reply.WriteValue<int32_t>(int32_t(stream.size()));
  Reply.WriteParam(stream.data(), stream.size());
  WritePosition(*cursor);
}

// --- Indexes -------------------------------------------------------------------------------------

namespace {

void AddIndex(TServerThread& thread, bool primary) {
  TDataCursor* cursor = thread.ReadCursorHandle();
  if (cursor == nullptr) return thread.InvalidRequest();
  thread.CheckRight(*cursor, RightCreate);
  thread.ReadBookmarkAndRestore(*cursor);
  const TIndexDefinition definition = ReadBlock<TIndexDefinition>(thread.Request);
  const bool progress = thread.Request.ReadFlag();
  const bool dataLost = thread.ClientVersion >= 42500 && thread.Request.ReadFlag();
  TCursorCallbacks callbacks(thread, *cursor);
  callbacks.Progress(progress);
  callbacks.DataLost(dataLost);
  if (primary) {
    cursor->AddPrimaryIndex(definition, false, progress, dataLost);
  } else {
    cursor->AddSecondaryIndex(definition, false, progress, dataLost);
  }
  thread.WritePosition(*cursor);
}

}  // namespace

void TServerThread::DoAddPrimaryIndex() { AddIndex(*this, true); }

void TServerThread::DoAddSecondaryIndex() { AddIndex(*this, false); }

namespace {

// Index removals: cursor, bm, then what `remove` reads and does; the position.
void RemoveIndexes(TServerThread& thread, const std::function<void(TDataCursor&)>& remove) {
  TDataCursor* cursor = thread.ReadCursorHandle();
  if (cursor == nullptr) return thread.InvalidRequest();
  thread.CheckRight(*cursor, RightDrop);
  thread.ReadBookmarkAndRestore(*cursor);
  remove(*cursor);
  thread.WritePosition(*cursor);
}

}  // namespace

void TServerThread::DoDeleteIndex() {
  RemoveIndexes(*this, [this](TDataCursor& cursor) { cursor.DeleteIndex(Request.ReadText()); });
}

void TServerThread::DoDeleteAllIndexes() {
  RemoveIndexes(*this, [](TDataCursor& cursor) { cursor.DeleteAllIndexes(); });
}

void TServerThread::DoTextIndexParams() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  cursor->GetTextIndexParams();
  const std::vector<std::string>& words = cursor->GetTextIndexStopWords().Items();
  Reply.WriteValue<int32_t>(int32_t(words.size()));
  for (const std::string& w : words) Reply.WriteText(w);
  Reply.WriteText(CharSetToString(cursor->GetTextIndexSpaceChars()));
  Reply.WriteText(CharSetToString(cursor->GetTextIndexIncludeChars()));
}

}  // namespace tb
