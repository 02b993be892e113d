// Database requests of client connections: open and close a database by its configured name,
// list its tables, run transactions, and ask whether a table exists and how big it is.
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "server/dataserver.h"
#include "server/serversession.h"
#include "server/serverthread.h"

namespace tb {

void TServerThread::DoOpenDatabase() {
  const std::string name = Request.ReadText();
  const bool keepTablesOpen = ClientVersion >= 41700 && !Request.AtEnd() && Request.ReadFlag();
  TServerSession& session = *ServerSession();
  TConfiguration& config = Server().Configuration();
  std::string directory;
  uint32_t rights = 0;
  if (IsMemoryDatabase(name)) {
    // Every client process has an in-memory database of its own, named by its identity within
    // its user's.
    directory = session.MemoryDirectory();
    rights = AllDatabaseRights;
  } else {
    if (!config.GetDatabaseDirectory(session.UserName, name, directory)) {
      GetDataEngine().RaiseError(TABRA_REMOTENODB, {.Database = name});
    }
    rights = config.GetDatabaseRights(session.UserName, name);
  }
  TDataDirectory* database =
      session.EngineSession().OpenDatabase(name, directory, true, true, keepTablesOpen);
  session.AddDatabase(*database, rights);
  Reply.WriteValue<uint32_t>(database->Handle());
  Reply.WriteFlag(database->NoLocks());
}

void TServerThread::DoCloseDatabase() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  if (ServerSession()->FindDatabase(handle) == nullptr) {
    InvalidRequest();
    return;
  }
  ServerSession()->CloseDatabase(handle);
}

void TServerThread::DoGetTableNames() {
  const uint32_t handle = Request.ReadValue<uint32_t>();
  TSessionDatabase* entry = ServerSession()->FindDatabase(handle);
  if (entry == nullptr) {
    InvalidRequest();
    return;
  }
  std::vector<std::string> names;
  entry->Database->GetTableNames(names);
  Reply.WriteValue<int32_t>(int32_t(names.size()));
  for (const std::string& n : names) Reply.WriteText(n);
}

TSessionDatabase* TServerThread::ReadDatabaseHandle() {
  return ServerSession()->FindDatabase(Request.ReadValue<uint32_t>());
}

void TServerThread::CheckTableName(const std::string& name) {
  // A table name names a table of the database, never a path to somewhere else.
  if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos) {
    GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
  }
}

void TServerThread::DoStartTransaction() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  std::vector<std::string> tables;
  if (ClientVersion >= 40600) {
    const int32_t count = Request.ReadValue<int32_t>();
    if (count < 0 || count > 4096) GetDataEngine().RaiseError(TABRA_REMOTEINVREQUEST);
    for (int32_t i = 0; i < count; ++i) {
      tables.push_back(Request.ReadText());
      CheckTableName(tables.back());
    }
  }
  // The client starts afresh: a transaction lost with an earlier connection is over for it.
  entry->TransactionLost = false;
  entry->Database->StartTransaction(false, tables);
}

void TServerThread::DoCommitTransaction() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  // The end flag is read and not used: a commit from a client always ends the transaction.
  (void)Request.ReadFlag();
  const bool flush = Request.ReadFlag();
  // The transaction the client commits was rolled back when its connection was lost: it hears
  // so, rather than the success of committing nothing.
  if (entry->TransactionLost) {
    entry->TransactionLost = false;
    RaiseLostTransaction(*entry);
  }
  entry->Database->Commit({.ForceFlush = flush, .End = true});
}

void TServerThread::DoRollbackTransaction() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  // A transaction lost with the connection is already rolled back: what the client asks for.
  entry->TransactionLost = false;
  entry->Database->Rollback();
}

void TServerThread::DoTableExists() {
  TSessionDatabase* entry = ReadDatabaseHandle();
  if (entry == nullptr) return InvalidRequest();
  const std::string name = Request.ReadText();
  CheckTableName(name);
  Reply.WriteFlag(entry->Database->TableExists(name, false, false));
}

void TServerThread::DoTableSize() {
  TDataCursor* cursor = ReadCursorHandle();
  if (cursor == nullptr) return InvalidRequest();
  Reply.WriteValue<int64_t>(cursor->GetTableSize());
}

}  // namespace tb
