// Database requests of client connections: open and close a database by its configured name,
// and list its tables.
#include <string>
#include <vector>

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
    // Every client process has an in-memory database of its own, named by its identity.
    directory = session.ClientIdentity;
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

}  // namespace tb
