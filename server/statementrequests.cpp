// SQL statement requests of client connections: create a statement on a database, prepare it
// with its text, execute it with parameter values, free it. A SELECT's result is a cursor of
// the statement that the client reads with the cursor requests.
//
// Before a statement runs, every table and file it names is held to the user's rights on the
// database it lies in (statementaccess.h): a SELECT needs the read right on what it reads, an
// UPDATE the update right on its table, a CREATE TABLE the create right and so on; transaction
// statements need none.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/remote/remotesession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqldirectory.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "server/configuration.h"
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

}  // namespace

TSessionStatement* TServerThread::ReadStatementHandle() {
  return ServerSession()->FindStatement(Request.ReadValue<uint32_t>());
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
    entry->Access->CheckText(*entry->Files, entry->Text, line, column, OwnDirectory(*db));
    s.Prepare(entry->Text, line, column);
  } catch (...) {
    SetErrorReply(std::current_exception(), entry->Text);
    return;
  }
  Reply.WriteValue<uint8_t>(uint8_t(s.StatementKind));
  Reply.WriteFlag(s.ResultLive);
  Reply.WriteFlag(s.ResultIsSourceCursor);
  Reply.WriteFlag(s.SelectStar);
  if (ClientVersion > 40300) Reply.WriteValue<int32_t>(s.ParameterCount);
  // The target table: clients read it for statements other than SELECT.
  Reply.WriteText(s.StatementKind == TStatementKind::Select ? std::string() : s.TableName);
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
  // The progress, data-lost and log flags: this server runs statements without callbacks.
  for (int i = 0; i < 3 && !Request.AtEnd(); ++i) (void)Request.ReadFlag();
  TQueryStatement& s = *entry->Statement;
  TSessionDatabase* db = ServerSession()->FindDatabase(entry->DatabaseHandle);
  if (db == nullptr) return InvalidRequest();
  // Every table and file the statement names, in whichever database, before anything opens.
  entry->Access->CheckStatement(s, OwnDirectory(*db));
  s.GeneratePlan = plan;
  TDataCursor* result = s.Execute(params);
  Reply.WriteValue<double>(s.ExecutionSeconds);
  Reply.WriteValue<int32_t>(s.RowsAffected);
  if (plan) {
    std::string text;
    for (const std::string& l : s.PlanLines) text += l + "\r\n";
    Reply.WriteValue<int32_t>(int32_t(text.size()));
    Reply.WriteParam(text);
  }
  if (s.StatementKind == TStatementKind::Select && result != nullptr) {
    // The result cursor, described in full: the client learns its handle here.
    Reply.WriteValue<uint32_t>(result->Handle());
    Reply.WriteText(result->TableName());
    Reply.WriteFlag(result->Exclusive);
    Reply.WriteFlag(result->TemporaryTable);
    Reply.WriteFlag(result->ResultCursor);
    Reply.WriteFlag(!s.ResultLive);
    WriteTableDescription(*result);
    WritePosition(*result);
    Reply.WriteValue<int32_t>(result->ActiveIndex());
  }
  if (s.StatementKind == TStatementKind::StartTransaction && ClientVersion >= 40600) {
    // The tables the transaction names (count 0 for none).
    const auto* tables = s.Query ? s.Query->TransactionTables.get() : nullptr;
    Reply.WriteValue<int32_t>(tables != nullptr ? int32_t(tables->size()) : 0);
    if (tables != nullptr) {
      for (const std::string& name : *tables) Reply.WriteText(name);
    }
  }
}

void TServerThread::DoFreeStatement() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  if (ServerSession()->FindStatement(handle) == nullptr) return InvalidRequest();
  ServerSession()->FreeStatement(handle);
}

}  // namespace tb
