// SQL statement requests of client connections: create a statement on a database, prepare it
// with its text, execute it with parameter values, free it. A SELECT's result is a cursor of
// the statement that the client reads with the cursor requests.
//
// Before a statement runs, every table and file it names is held to the user's rights on the
// database it lies in (statementaccess.h): a SELECT needs the read right on what it reads, an
// UPDATE the update right on its table, a CREATE TABLE the create right and so on; transaction
// statements need none. An INSERT, UPDATE or DELETE on a table whose lock the session held when
// its client's connection was lost is refused (10241), as a cursor's write is (serversession.h).
// A statement that needs its table alone (ALTER, EMPTY, OPTIMIZE, VERIFY, REPAIR, UPGRADE, DROP,
// RENAME, CREATE and DROP INDEX, an EXCLUSIVE import or export) first has sessions that lost
// their connection let go of it. A preparation or run refused (11013) because such a session
// holds one of the statement's tables exclusively (or at all, the table a SELECT ... INTO
// replaces) has that session let go of it and is tried once more.
//
// The prepare reply of a SELECT describes the result cursor the statement already holds, so
// that the client can read it by its handle; the execute reply then carries its position only.
// While a statement runs, the callbacks the client asked for report its progress (a data
// statement may be aborted through them), ask about lost data and pass on log lines.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/exptree.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqldirectory.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/rtl/cleanup.h"
#include "server/configuration.h"
#include "server/dataserver.h"
#include "server/serversession.h"
#include "server/statementaccess.h"
#include "server/serverthread.h"

namespace tb {

namespace {

// The most parameters a statement takes from a client.
constexpr int32_t MaxParameters = 1024;

// The directory plain table names of a statement on the database resolve to.
std::string OwnDirectory(const TSessionDatabase& db) {
  return db.Database->IsMemory() ? std::string("Memory")
                                 : StripTrailingBackslashes(db.Database->Path());
}

// The table `table` of the database a statement names ("Memory" or a directory path) as the
// sessions' databases are compared with it; nothing for an in-memory database the session has
// not open, which holds none of its tables.
std::optional<TTableFiles> StatementTableFiles(TSessionStatement& entry,
                                               const std::string& database,
                                               const std::string& table) {
  if (const TDataDirectory* opened = entry.Access->OpenedDatabase(database)) {
    return TTableFiles::Of(*opened, table);
  }
  // A database the session has not open, named by its directory.
  if (IsMemoryDatabase(database)) return std::nullopt;
  TTableFiles files;
  files.Directory = CanonicalDirectory(database);
  files.Table = table;
  if (files.Directory.empty()) return std::nullopt;
  return files;
}

// The database and table name of every table the query, its sub-queries and set operands name.
void CollectNamedTables(const TDataQuery& query,
                        std::vector<std::pair<std::string, std::string>>& tables) {
  for (const auto* list : {&query.SourceTables, &query.IdentityTables}) {
    for (const auto& source : *list) tables.emplace_back(source->DatabaseName, source->TableName);
  }
  for (const auto* list : {&query.SubQueries, &query.SetQueries}) {
    for (const auto& nested : *list) CollectNamedTables(*nested, tables);
  }
}

// The callbacks of a running statement, by its kind, for the flags the client set: data
// statements report progress that may abort them, ALTER TABLE and CREATE INDEX progress and
// lost data, OPTIMIZE, EXPORT and IMPORT progress, VERIFY, REPAIR and UPGRADE stepped progress
// and log lines.
void InstallStatementCallbacks(TServerThread& thread, TQueryStatement& s, bool progress,
                               bool dataLost, bool log) {
  const int kind = int(s.StatementKind);
  auto sendProgress = [&thread](int32_t percent) {
    thread.ServerCallback(
        CALLBACK_PROGRESS, [&](TRemoteMessage& m) { m.WriteValue<int16_t>(int16_t(percent)); },
        false);
  };
  if (kind >= 1 && kind <= 4) {
    if (progress) {
      s.QueryProgressCallback = [&thread](int32_t percent, bool& abort) {
        // A connection being stopped aborts without asking.
        if (thread.Terminated()) {
          abort = true;
          return;
        }
        const bool answered = thread.ServerCallback(
            CALLBACK_ABORTPROGRESS,
            [&](TRemoteMessage& m) {
              m.WriteValue<int16_t>(int16_t(percent));
              m.WriteFlag(abort);
            },
            true);
        if (answered) abort = thread.Request.ReadFlag();
      };
    }
  } else if (kind == 6 || kind == 16) {
    if (progress) s.ProgressCallback = sendProgress;
    if (dataLost) {
      s.DataLostCallback = [&thread](int32_t cause, const std::string& context, bool& continueOn,
                                     bool& stopAsking) {
        thread.AskDataLost(cause, context, continueOn, stopAsking);
      };
    }
  } else if (kind >= 8 && kind <= 10) {
    if (progress) s.ProgressCallback = sendProgress;
  } else if (kind >= 11 && kind <= 13) {
    if (progress) {
      s.MaintenanceProgressCallback = [&thread](const std::string& step, int32_t percent) {
        thread.ServerCallback(
            CALLBACK_STEPPROGRESS,
            [&](TRemoteMessage& m) {
              m.WriteText(step);
              m.WriteValue<int16_t>(int16_t(percent));
            },
            false);
      };
    }
    if (log) {
      s.LogCallback = [&thread](const std::string& text) {
        thread.ServerCallback(CALLBACK_LOG, [&](TRemoteMessage& m) { m.WriteText(text); }, false);
      };
    }
  }
}

void RemoveStatementCallbacks(TQueryStatement& s) {
  s.QueryProgressCallback = nullptr;
  s.ProgressCallback = nullptr;
  s.MaintenanceProgressCallback = nullptr;
  s.DataLostCallback = nullptr;
  s.LogCallback = nullptr;
}

}  // namespace

TSessionStatement* TServerThread::ReadStatementHandle() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  RefuseClosedWhileLost(handle);
  return ServerSession()->FindStatement(handle);
}

void TServerThread::DoCreateStatement() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  if (ServerSession()->FindDatabase(handle) == nullptr) return InvalidRequest();
  TSessionStatement& entry = ServerSession()->AddStatement(handle);
  Reply.WriteValue<uint32_t>(entry.Statement->Handle());
}

void TServerThread::DoPrepareStatement() {
  TSessionStatement* entry = ReadStatementHandle();
  if (entry == nullptr) return InvalidRequest();
  const int32_t length = Request.ReadValue<int32_t>();
  const std::string_view text = Request.ReadParamView();
  if (length < 0 || size_t(length) != text.size()) {
    GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  }
  // A text that alone would take the session past its memory limit is not even parsed.
  if (!ServerSession()->WithinMemoryLimit(int64_t(text.size()) -
                                          int64_t(entry->Text.capacity()))) {
    ServerSession()->RefuseMemory();
  }
  entry->Text.assign(text);
  const bool live = Request.ReadFlag();
  const int32_t maxRows = Request.ReadValue<int32_t>();
  uint32_t line = 1;
  uint32_t column = 1;
  if (ClientVersion >= 40900) {
    line = uint32_t(std::max(Request.ReadValue<int32_t>(), 1));
    column = uint32_t(std::max(Request.ReadValue<int32_t>(), 1));
  }
  TQueryStatement& s = *entry->Statement;
  s.RequestLive = live;
  s.SetMaxRowCount(maxRows);
  const TSessionDatabase* db = ServerSession()->FindDatabase(entry->DatabaseHandle);
  if (db == nullptr) return InvalidRequest();
  try {
    const std::string own = OwnDirectory(*db);
    entry->Access->CheckText(*entry->Files, entry->Text, line, column, own);
    // A client that is gone must not keep everyone out of a table it opened alone.
    OpenFreeingLostExclusiveHolds(
        [&] { s.Prepare(entry->Text, line, column); },
        [&] { return FreeStatementTablesOfLostExclusiveHolds(*entry, own); });
  } catch (...) {
    SetErrorReply(std::current_exception(), entry->Text);
    return;
  }
  // What the prepared statement holds, beyond the limit: the statement is left unprepared.
  ServerSession()->CheckMemoryAfter([&] {
    s.ForgetPreparedStatement();
    std::string().swap(entry->Text);
  });
  Reply.WriteValue<uint8_t>(uint8_t(s.StatementKind));
  Reply.WriteFlag(s.ResultLive);
  Reply.WriteFlag(s.ResultIsSourceCursor);
  Reply.WriteFlag(s.SelectStar);
  if (ClientVersion > 40300) Reply.WriteValue<int32_t>(s.ParameterCount);
  if (s.StatementKind == TStatementKind::Select) {
    if (TDataCursor* result = s.GetResultCursor()) WriteResultCursor(*entry, *result);
  }
  // The target table: clients read it for statements other than SELECT.
  Reply.WriteText(s.StatementKind == TStatementKind::Select ? std::string() : s.TableName);
}

void TServerThread::WriteCursorDescription(const TSessionStatement& entry, TDataCursor& result) {
  Reply.WriteValue<uint32_t>(result.Handle());
  Reply.WriteText(result.TableName());
  Reply.WriteFlag(result.Exclusive);
  Reply.WriteFlag(result.TemporaryTable);
  Reply.WriteFlag(result.ResultCursor);
  Reply.WriteFlag(!entry.Statement->ResultLive);
}

void TServerThread::WriteResultFieldDefinitions(const TSessionStatement& entry,
                                                TDataCursor& result) {
  const TQueryStatement& s = *entry.Statement;
  const int32_t count = result.GetFieldCount();
  Reply.WriteValue<int16_t>(int16_t(count));
  for (int32_t position = 1; position <= count; ++position) {
    const TFieldDefinition& def = *result.GetFieldDefByPosition(position);
    Reply.WriteParam(&def, sizeof def);
    if (def.Calculated == 0) continue;
    // The column's expression in the wire form, from a copy: the statement keeps its own tree.
    std::vector<uint8_t> stream;
    const size_t index = size_t(position - 1);
    if (s.Query && index < s.Query->ResultFields.size() && s.Query->ResultFields[index]->Expression) {
      TExpTreePtr tree = CopyExpressionTree(s.Query->ResultFields[index]->Expression.get());
      ExpressionKindsToWire(tree.get());
      StreamExpressionTree(tree.get(), stream);
    }
    Reply.WriteValue<int32_t>(int32_t(stream.size()));
    Reply.WriteParam(stream.data(), stream.size());
  }
}

void TServerThread::WriteResultCursor(TSessionStatement& entry, TDataCursor& result) {
  const TQueryStatement& s = *entry.Statement;
  if (s.ResultLive) {
    Reply.WriteText(result.Database().Name());
    if (ClientVersion >= 42400) Reply.WriteValue<uint32_t>(result.Database().Handle());
    WriteCursorDescription(entry, result);
    if (ServerSession()->FirstOnTable(result)) WriteTableDescription(result);
    WritePosition(result);
    Reply.WriteValue<int32_t>(result.ActiveIndex());
    if (!s.SelectStar) WriteResultFieldDefinitions(entry, result);
    return;
  }
  WriteCursorDescription(entry, result);
  WriteTableDescription(result);
  WritePosition(result);
  Reply.WriteValue<int32_t>(result.ActiveIndex());
}

// The parameter block: count, one field definition per parameter, then each value (a BLOB as
// its 9-byte slot and a parameter with its bytes, any other type its null flag and value).
std::vector<TStatementParam> TServerThread::ReadParameterBlock() {
  const int32_t count = Request.ReadValue<int16_t>();
  if (count < 0 || count > MaxParameters) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  std::vector<TFieldDefinition> defs(static_cast<size_t>(count));
  for (TFieldDefinition& def : defs) {
    std::memset(&def, 0, sizeof def);
    Request.ReadParam(&def, sizeof def);
  }
  std::vector<TStatementParam> params(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const TFieldDefinition& def = defs[size_t(i)];
    TStatementParam& p = params[size_t(i)];
    p.DataType = def.DataType;
    p.SubType = def.SubType;
    p.Scale = def.Scale;
    const std::string value(Request.ReadParamView());
    if (def.DataType == FLD_BLOB) {
      p.IsNull = value.empty() || value[0] == 0;
      p.Value = std::string(Request.ReadParamView());
    } else {
      p.IsNull = value.empty() || value[0] == 0;
      if (!value.empty()) p.Value = value.substr(1);
    }
  }
  return params;
}

void TServerThread::DoExecuteStatement() {
  TSessionStatement* entry = ReadStatementHandle();
  if (entry == nullptr) return InvalidRequest();
  const std::vector<TStatementParam> params = ReadParameterBlock();
  const bool plan = ClientVersion >= 41100 && Request.ReadFlag();
  const bool progress = !Request.AtEnd() && Request.ReadFlag();
  const bool dataLost = !Request.AtEnd() && Request.ReadFlag();
  const bool log = !Request.AtEnd() && Request.ReadFlag();
  TQueryStatement& s = *entry->Statement;
  TSessionDatabase* db = ServerSession()->FindDatabase(entry->DatabaseHandle);
  if (db == nullptr) return InvalidRequest();
  // Every table and file the statement names, in whichever database, before anything opens.
  entry->Access->CheckStatement(s, OwnDirectory(*db));
  RefuseStatementWithoutTableLock(*entry);
  TakeStatementTableFromLostConnections(*entry, OwnDirectory(*db));
  InstallStatementCallbacks(*this, s, progress, dataLost, log);
  auto detach = ScopeExit([&] { RemoveStatementCallbacks(s); });
  s.GeneratePlan = plan;
  TDataCursor* result = nullptr;
  // A result larger than what the session has left under its limit is built on disk, as one
  // past the engine's spill limit is.
  const TSpillRoom room(ServerSession()->ResultRoom(s));
  auto execute = [&] { result = s.Execute(params); };
  if ((s.StatementKind >= TStatementKind::Select && s.StatementKind <= TStatementKind::Delete) ||
      s.StatementKind == TStatementKind::ImportTable ||
      s.StatementKind == TStatementKind::ExportTable) {
    // A SELECT or an export reads and a data change or an import opens its target before it
    // changes anything: a refused open is tried again once the clients that are gone let go of
    // the table.
    OpenFreeingLostExclusiveHolds(execute, [&] {
      return FreeStatementTablesOfLostExclusiveHolds(*entry, OwnDirectory(*db));
    });
  } else {
    execute();
  }
  // A result that still takes the session beyond its limit with every result's rows on disk
  // goes, and with it the preparation: the client prepares again.
  if (result != nullptr) ServerSession()->CheckMemoryAfter([&] { s.ForgetPreparedStatement(); });
  Reply.WriteValue<double>(s.ExecutionSeconds);
  Reply.WriteValue<int32_t>(s.RowsAffected);
  if (plan) {
    std::string text;
    for (const std::string& l : s.PlanLines) text += l + "\r\n";
    Reply.WriteValue<int32_t>(int32_t(text.size()));
    Reply.WriteParam(text);
  }
  // The result cursor was described by the prepare reply: its position follows here.
  if (s.StatementKind == TStatementKind::Select && result != nullptr) WritePosition(*result);
  if (s.StatementKind == TStatementKind::StartTransaction && ClientVersion >= 40600) {
    // The tables the transaction names (count 0 for none).
    const auto* tables = s.Query ? s.Query->TransactionTables.get() : nullptr;
    Reply.WriteValue<int32_t>(tables != nullptr ? int32_t(tables->size()) : 0);
    if (tables != nullptr) {
      for (const std::string& name : *tables) Reply.WriteText(name);
    }
  }
}

void TServerThread::RefuseStatementWithoutTableLock(TSessionStatement& entry) {
  const TQueryStatement& s = *entry.Statement;
  if (s.Query == nullptr) return;
  if (s.StatementKind != TStatementKind::Insert && s.StatementKind != TStatementKind::Update &&
      s.StatementKind != TStatementKind::Delete) {
    return;
  }
  // The table the statement changes: the first of its FROM (the join order may have moved it).
  const auto& tables = s.Query->SourceTables;
  const auto target = std::find_if(tables.begin(), tables.end(),
                                   [](const auto& table) { return table->TableNumber == 1; });
  if (target == tables.end()) return;
  const TSourceTable& table = **target;
  TDataDirectory* database = entry.Access->OpenedDatabase(table.DatabaseName);
  if (database == nullptr || !ServerSession()->TableLockReleased(*database, table.TableName)) {
    return;
  }
  GetDataEngine().RaiseError(TABRA_LOCKED,
                             {.Database = database->GetDatabaseName(), .Table = table.TableName});
}

void TServerThread::TakeStatementTableFromLostConnections(TSessionStatement& entry,
                                                          const std::string& ownDirectory) {
  const TQueryStatement& s = *entry.Statement;
  if (s.Query == nullptr || s.Query->TargetTableName.empty()) return;
  switch (s.StatementKind) {
    case TStatementKind::AlterTable:
    case TStatementKind::EmptyTable:
    case TStatementKind::OptimizeTable:
    case TStatementKind::VerifyTable:
    case TStatementKind::RepairTable:
    case TStatementKind::UpgradeTable:
    case TStatementKind::DropTable:
    case TStatementKind::RenameTable:
    case TStatementKind::CreateIndex:
    case TStatementKind::DropIndex:
      break;
    case TStatementKind::ImportTable:
    case TStatementKind::ExportTable:
      if (!s.Query->TransferExclusive) return;
      break;
    default:
      return;
  }
  std::string table;
  const std::string database = DatabaseOfTableName(s.Query->TargetTableName, ownDirectory, &table);
  if (const auto files = StatementTableFiles(entry, database, table)) {
    Server().CloseTableOfLostConnections(*files);
  }
}

bool TServerThread::FreeStatementTablesOfLostExclusiveHolds(TSessionStatement& entry,
                                                            const std::string& ownDirectory) {
  const TQueryStatement& s = *entry.Statement;
  if (s.Query == nullptr) return false;
  // Every table the statement reads or writes, and the table a table statement works on (which
  // its preparation reads the description of).
  std::vector<std::pair<std::string, std::string>> named;
  CollectNamedTables(*s.Query, named);
  const size_t read = named.size();
  if (!s.Query->TargetTableName.empty()) {
    std::string table;
    std::string database = DatabaseOfTableName(s.Query->TargetTableName, ownDirectory, &table);
    named.emplace_back(std::move(database), std::move(table));
  }
  bool freed = false;
  for (size_t i = 0; i < named.size(); ++i) {
    // The table a SELECT ... INTO replaces (made as it is prepared) needs it alone.
    const TTableHold hold = i >= read && s.Query->StatementKind == TStatementKind::Select
                                ? TTableHold::Any
                                : TTableHold::Exclusive;
    if (const auto files = StatementTableFiles(entry, named[i].first, named[i].second)) {
      freed = Server().CloseTableOfLostConnections(*files, hold) || freed;
    }
  }
  return freed;
}

void TServerThread::DoFreeStatement() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  if (ServerSession()->FindStatement(handle) == nullptr) return InvalidRequest();
  ServerSession()->FreeStatement(handle);
}

}  // namespace tb
