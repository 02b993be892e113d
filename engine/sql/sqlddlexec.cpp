// Execution of CREATE TABLE, ALTER TABLE and CREATE INDEX: the prepared definitions
// (NewFieldDefs, NewIndexDefs and the table options) handed to the table operations, which
// validate them like every other writer.
//
// Each statement works on a cursor of its own on the target's database, set for exclusive use,
// so that the operation refuses a table that any other cursor, session or process holds open;
// the cursor and any database opened for the target are released on every way out. ALTER TABLE
// and CREATE INDEX pass the statement's progress and data-lost callbacks on.
//
// A statement prepared without a table resolver (the definitions of ALTER TABLE and CREATE
// INDEX come from the table) is prepared again here against the target's own files.
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/sql/altertable.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/sqlexecdb.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/tablemaint.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// The statement's progress and data-lost routines as the cursor's callbacks.
void AttachCallbacks(TQueryStatement& statement, TDataCursor& cursor) {
  if (statement.ProgressCallback) cursor.OnProgress = statement.ProgressCallback;
  if (const TDataLostCallback& lost = statement.DataLostCallback)
    cursor.OnDataLost = [lost](int32_t cause, const std::string& context, bool& stopAsking,
                               bool& doContinue) { lost(cause, context, doContinue, stopAsking); };
}

// The table definition the statement's options and prepared definitions describe.
TTableDefinition StatementDefinition(const TDataQuery& query) {
  TTableDefinition d;
  d.Fields = query.NewFieldDefs;
  for (size_t slot = 0; slot < d.Indexes.size(); ++slot) d.Indexes[slot] = query.NewIndexDefs[slot];
  d.SecondaryIndexCount = static_cast<uint8_t>(query.NewIndexDefCount);
  d.LocaleID = query.LocaleId;
  d.UserMajorVersion = static_cast<uint16_t>(query.UserMajorVersion);
  d.UserMinorVersion = query.UserMinorVersion;
  d.Encrypted = query.Encrypted;
  d.Password = query.Password;
  d.Description = query.Description;
  d.IndexPageSize = static_cast<int32_t>(query.IndexPageSize);
  d.BlobBlockSize = static_cast<int32_t>(query.BlobBlockSize);
  d.LastAutoInc = query.LastAutoInc;
  // A list that was not written keeps the defaults (or the table's), whatever else was.
  d.StopWordsGiven = query.StopWordsGiven;
  if (query.StopWordsGiven) d.StopWords = query.TextStopWords;
  if (query.SpaceCharsGiven) d.SpaceChars = query.TextSpaceChars;
  if (query.IncludeCharsGiven) d.IncludeChars = query.TextIncludeChars;
  return d;
}

void CreateTableStatement(TDataQuery& query, TDataCursor& cursor) {
  TDataDirectory& db = cursor.Database();
  if (query.IfNotExists && db.TableExists(cursor.TableName(), false, false)) return;
  TTableDefinition d = StatementDefinition(query);
  if (d.LastAutoInc < 0) d.LastAutoInc = 0;  // a new table has given no value yet
  CreateTable(cursor, d, false);
}

void AlterTableStatement(TDataQuery& query, TDataCursor& cursor) {
  if (query.IfExists && !cursor.Database().TableExists(cursor.TableName(), false, false)) return;
  if (!query.RestructureNeeded) return;
  AttachCallbacks(*query.Statement, cursor);
  AlterTable(cursor, StatementDefinition(query), {.NoBackup = query.NoBackup});
}

void CreateIndexStatement(TDataQuery& query, TDataCursor& cursor) {
  cursor.Exclusive = false;
  cursor.Open();
  const bool present = cursor.IndexExists(Trim(query.NewIndexDefs[0].Name.Get()));
  cursor.Close();
  if (query.IfNotExists && present) return;
  cursor.Exclusive = true;
  AttachCallbacks(*query.Statement, cursor);
  cursor.Open();
  auto close = ScopeExit([&] { cursor.Close(); });
  cursor.AddSecondaryIndex(query.NewIndexDefs[0], false, false, false);
}

}  // namespace

bool TDataQuery::ExecuteTableDefinition() {
  RowsAffected = 0;
  TDataDirectory& own = ExecutionDatabase(*Statement);
  if (StatementKind != TStatementKind::CreateTable && Statement->TableResolver() == nullptr) {
    TDirectoryStatementDatabase files(own);
    Statement->SetTableResolver(&files);
    auto forget = ScopeExit([&] { Statement->SetTableResolver(nullptr); });
    PrepareTableDefinition();
  }
  TTargetTable target(*this, own);
  TDataCursor& cursor = target.Cursor();
  switch (StatementKind) {
    case TStatementKind::CreateTable:
      CreateTableStatement(*this, cursor);
      break;
    case TStatementKind::AlterTable:
      AlterTableStatement(*this, cursor);
      break;
    case TStatementKind::CreateIndex:
      CreateIndexStatement(*this, cursor);
      break;
    default:
      break;
  }
  return true;
}

}  // namespace tb
