// Execution of OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR and UPGRADE TABLE: each works on a
// cursor of its own on the target's database, set for exclusive use (EXPORT and IMPORT only when
// EXCLUSIVE was written), hands the statement's settings to one table-maintenance operation and
// passes the operation's progress, maintenance progress and log lines to the statement's own
// callbacks. IF EXISTS on a table that does not exist does nothing and succeeds. VERIFY and
// REPAIR of a table that cannot be read afterwards fail with 11950 and the line that says so.
//
// An export or import file named without a directory is taken from the target database's
// directory: the process's current directory never decides where a file goes.
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlexecdb.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/sql/tabletransfer.h"
#include "engine/sql/upgradetable.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

bool IsAbsoluteFileName(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  return name.size() >= 2 && name[1] == ':';  // a drive letter, mapped by the OS layer
}

std::string TransferFileName(const TDataDirectory& database, const std::string& written) {
  if (IsAbsoluteFileName(written) || database.IsMemory()) return written;
  return database.Path() + written;
}

// The statement's callbacks on the cursor, for the duration of one operation.
void AttachCallbacks(TQueryStatement& statement, TDataCursor& cursor) {
  cursor.OnProgress = [&statement](int32_t percent) {
    if (statement.ProgressCallback) statement.ProgressCallback(percent);
  };
  cursor.OnSteppedProgress = [&statement](const std::string& step, int32_t percent) {
    if (statement.MaintenanceProgressCallback) statement.MaintenanceProgressCallback(step, percent);
  };
  cursor.OnLog = [&statement](const std::string& text) {
    if (statement.LogCallback) statement.LogCallback(text);
  };
}

int32_t Transfer(TDataQuery& query, TDataCursor& cursor) {
  cursor.Open();
  auto close = ScopeExit([&] { cursor.Close(); });
  TTransferSettings settings;
  settings.FileName = TransferFileName(cursor.Database(), query.FileName);
  settings.Delimiter = query.Delimiter;
  settings.Headers = query.WithHeaders;
  settings.DateFormat = query.DateFormat;
  settings.TimeFormat = query.TimeFormat;
  settings.DecimalSeparator = query.DecimalSeparator;
  if (query.TransferColumns) {
    for (const std::string& name : *query.TransferColumns)
      settings.Fields.push_back(*cursor.FieldDefByName(name));  // 9985 for an unknown name
  } else {
    for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p)
      settings.Fields.push_back(*cursor.GetFieldDefByPosition(p));
  }
  if (settings.Fields.size() > size_t(MAX_CURSOR_FIELDS)) settings.Fields.resize(MAX_CURSOR_FIELDS);
  return query.StatementKind == TStatementKind::ExportTable ? ExportTable(cursor, settings)
                                                            : ImportTable(cursor, settings);
}

}  // namespace

bool TDataQuery::ExecuteMaintenanceStatement() {
  RowsAffected = 0;
  TTargetTable target(*this, ExecutionDatabase(*Statement));

  const bool transfer = StatementKind == TStatementKind::ExportTable ||
                        StatementKind == TStatementKind::ImportTable;
  TDataCursor& cursor = target.Cursor();
  cursor.Exclusive = !transfer || TransferExclusive;
  if (IfExists && !target.Exists()) return true;
  AttachCallbacks(*Statement, cursor);

  switch (StatementKind) {
    case TStatementKind::OptimizeTable:
      RowsAffected = OptimizeTable(cursor, IndexName, NoBackup);
      break;
    case TStatementKind::ExportTable:
    case TStatementKind::ImportTable:
      RowsAffected = Transfer(*this, cursor);
      break;
    case TStatementKind::VerifyTable:
    case TStatementKind::RepairTable: {
      // The problems found go to the log; a table that cannot be read even so fails the
      // statement, so that a caller who takes no log lines is not told all is well.
      std::string unreadable;
      RepairTable(cursor,
                  {.VerifyOnly = StatementKind == TStatementKind::VerifyTable,
                   .ForceIndexRebuild = StatementKind == TStatementKind::RepairTable &&
                                        ForceIndexRebuild},
                  &unreadable);
      if (!unreadable.empty()) Statement->RaiseExecutionError(unreadable);
      break;
    }
    case TStatementKind::UpgradeTable:
      UpgradeTable(cursor, 0, 0);
      break;
    default:
      Statement->RaiseExecutionError("This statement is not available");
  }
  return true;
}

}  // namespace tb
