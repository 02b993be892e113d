// The databases a statement's execution works on: the core database object of the statement's
// own database, and a scoped use of the database a resolved table name belongs to.
//
// Used by the thread of the statement's session.
#pragma once

#include <string>

namespace tb {

class TDataDirectory;
class TDataSession;
class TQueryStatement;

// The core database the statement executes on; engine error 11950 when the statement was
// created on a database that cannot execute (prepared for grammar checks only).
TDataDirectory& ExecutionDatabase(TQueryStatement& statement);

// The database of a resolved table name (TSourceTable::DatabaseName: a directory, or "Memory"),
// held for the life of this object: `own` itself when the name is own's, else one more use of
// that database in own's session, closed again by the destructor.
class TDatabaseUse {
public:
  TDatabaseUse(TDataDirectory& own, const std::string& databaseName);
  ~TDatabaseUse();
  TDatabaseUse(const TDatabaseUse&) = delete;
  TDatabaseUse& operator=(const TDatabaseUse&) = delete;

  TDataDirectory& Get() const { return *database_; }

private:
  TDataDirectory* database_;
  TDataSession* session_ = nullptr;  // set when database_ is a use of our own to close
};

}  // namespace tb
