// Execution of the statements that act on a whole table or index (EMPTY TABLE, DROP TABLE,
// RENAME TABLE, DROP INDEX) and of the transaction statements (START TRANSACTION, ROLLBACK,
// COMMIT), and the dispatch of every other table statement to the unit that executes it.
//
// A table statement works on a cursor of its own, created closed on the target's database and
// set for exclusive use, so that the maintenance operation refuses a table that any other
// cursor, session or process holds open. The cursor and any database opened for a target
// outside the statement's own database are released on every way out.
//
// Transaction statements act on the statement's own database only.
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlexecdb.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/tablemaint.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The bare table name of a name as written (a path keeps only its last part).
std::string BareTableName(TDataQuery& query, const std::string& written) {
  TSourceTable table(&query);
  table.SetTableName(written);
  return table.TableName;
}

// The target cursor, open for the scope of one operation and closed on every way out.
class TOpenScope {
public:
  explicit TOpenScope(TDataCursor& cursor) : cursor_(cursor) { cursor_.Open(); }
  ~TOpenScope() { cursor_.Close(); }
  TOpenScope(const TOpenScope&) = delete;
  TOpenScope& operator=(const TOpenScope&) = delete;

private:
  TDataCursor& cursor_;
};

void DropIndex(TDataQuery& query, TDataCursor& cursor) {
  // DROP INDEX t without ".name" leaves the name empty, and the cursor reads an empty name as
  // the primary index: deleting that would take a statement naming no index for one naming
  // PRIMARY.
  if (Trim(query.IndexName).empty())
    query.Statement->RaiseExecutionError("An index name is required in the DROP INDEX SQL "
                                         "statement for the table " + cursor.TableName());
  TOpenScope open(cursor);
  if (SameText(Trim(query.IndexName), "PRIMARY")) {
    if (!(query.IfExists && cursor.HasDefaultPrimaryIndex())) cursor.DeleteIndex("");
    return;
  }
  if (!(query.IfExists && !cursor.IndexExists(query.IndexName)))
    cursor.DeleteIndex(query.IndexName);
}

}  // namespace

bool TDataQuery::ExecuteTableStatement() {
  switch (StatementKind) {
    case TStatementKind::StartTransaction:
    case TStatementKind::Rollback:
    case TStatementKind::Commit:
      ExecuteTransactionStatement();
      return true;
    case TStatementKind::EmptyTable:
    case TStatementKind::DropTable:
    case TStatementKind::RenameTable:
    case TStatementKind::DropIndex:
      ExecuteTableOperation();
      return true;
    case TStatementKind::CreateTable:
    case TStatementKind::AlterTable:
    case TStatementKind::CreateIndex:
      return ExecuteTableDefinition();
    default:  // OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE
      return ExecuteMaintenanceStatement();  // sqlmaintexec.cpp
  }
}

void TDataQuery::ExecuteTableOperation() {
  RowsAffected = 0;
  TTargetTable target(*this, ExecutionDatabase(*Statement));
  TDataCursor& cursor = target.Cursor();
  if (IfExists && !target.Exists()) return;

  switch (StatementKind) {
    case TStatementKind::EmptyTable: {
      TOpenScope open(cursor);
      const int32_t count = cursor.GetRecordCount();
      EmptyTable(cursor);
      RowsAffected = count;
      break;
    }
    case TStatementKind::DropTable:
      DeleteTable(cursor);
      break;
    case TStatementKind::RenameTable:
      RenameTable(cursor, BareTableName(*this, NewTableName));
      break;
    default:
      DropIndex(*this, cursor);
      break;
  }
}

void TDataQuery::ExecuteTransactionStatement() {
  TDataDirectory& database = ExecutionDatabase(*Statement);
  const std::string noTransaction =
      "No transaction in progress for " + database.GetDatabaseName() + " database";
  switch (StatementKind) {
    case TStatementKind::StartTransaction: {
      if (database.InTransaction())
        Statement->RaiseExecutionError("Transaction already in progress for " +
                                       database.GetDatabaseName() + " database");
      std::vector<std::string> tables;
      if (TransactionTables)
        for (const std::string& name : *TransactionTables)
          tables.push_back(BareTableName(*this, name));
      database.StartTransaction(false, tables);
      break;
    }
    case TStatementKind::Rollback:
      if (!database.InTransaction()) Statement->RaiseExecutionError(noTransaction);
      database.Rollback();
      break;
    default:  // COMMIT
      if (!database.InTransaction()) Statement->RaiseExecutionError(noTransaction);
      database.Commit({.ForceFlush = Flush, .End = true});
      break;
  }
}

}  // namespace tb
