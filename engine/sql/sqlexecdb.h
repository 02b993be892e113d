// The databases a statement's execution works on: the core database object of the statement's
// own database, and a scoped use of the database a resolved table name belongs to.
//
// Used by the thread of the statement's session.
#pragma once

#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/sql/sqlmodel.h"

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

// The target of a table statement (query.TargetTableName): the name resolved, its database held
// and a cursor on the table, created closed, exclusive and writable. Members are destroyed in
// reverse order, so the cursor goes before the database use it was made on.
class TTargetTable {
public:
  TTargetTable(TDataQuery& query, TDataDirectory& own)
      : target_(&query), use_(own, Resolve(target_, query)), cursor_(use_.Get()) {
    cursor_.SetTableName(target_.TableName);
    cursor_.Exclusive = true;
    cursor_.ReadOnly = false;
  }
  TTargetTable(const TTargetTable&) = delete;
  TTargetTable& operator=(const TTargetTable&) = delete;

  TDataDirectory& Database() const { return use_.Get(); }
  TDataCursor& Cursor() { return cursor_; }
  const std::string& TableName() const { return target_.TableName; }
  bool Exists() const { return use_.Get().TableExists(target_.TableName, false, false); }

private:
  // Names the target and returns the database name the name resolved to.
  static const std::string& Resolve(TSourceTable& target, TDataQuery& query) {
    target.SetTableName(query.TargetTableName);
    return target.DatabaseName;
  }

  TSourceTable target_;
  TDatabaseUse use_;
  TDataCursor cursor_;
};

}  // namespace tb
