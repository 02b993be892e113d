// The databases a statement's execution works on.
#include "engine/sql/sqlexecdb.h"

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/querystmt.h"
#include "engine/storage/convert/pathnames.h"
#include "platform/rtl/strutils.h"

namespace tb {

TDataDirectory& ExecutionDatabase(TQueryStatement& statement) {
  TDataDirectory* database = statement.Database->GetDataDirectory();
  // The raise has to leave by exception, since the line after the check dereferences the pointer.
  if (database == nullptr) statement.RaiseExecutionError("No database to execute on");
  return *database;
}

TDatabaseUse::TDatabaseUse(TDataDirectory& own, const std::string& databaseName)
    : database_(&own) {
  const bool memory = IsMemoryDatabase(databaseName);
  // A memory database matches only another memory one; directories match by path without regard to
  // case or trailing backslashes, so "C:\Data\" equals "c:\data".
  const bool same = memory ? own.IsMemory()
                           : !own.IsMemory() &&
                                 CompareText(StripTrailingBackslashes(own.Path()),
                                             StripTrailingBackslashes(databaseName)) == 0;
  // An empty name also means `own`; session_ stays null, which tells the destructor to close
  // nothing.
  if (same || databaseName.empty()) return;
  session_ = &own.Session();
  // If this open throws, the destructor does not run, so no close is attempted for a use never
  // obtained.
  database_ = session_->OpenDatabase(memory ? "Memory" : databaseName,
                                     memory ? std::string() : databaseName, false, true, false);
}

TDatabaseUse::~TDatabaseUse() {
  if (session_ != nullptr) session_->CloseDatabase(database_);
}

}  // namespace tb
