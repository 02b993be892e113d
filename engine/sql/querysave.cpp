// Saving a statement's result as a table: the rows its result cursor sees (range and filters
// included) are copied into a table of another (or the same) database.
#include <functional>
#include <string>
#include <utility>

#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/tablemaint.h"
#include "platform/rtl/cleanup.h"

namespace tb {

bool TQueryStatement::SaveResultOnServer(const std::string& database,
                                         const std::string& tableName) {
  if (remote_ == nullptr) return false;
  if (StatementKind != TStatementKind::Select || remoteResult_ == nullptr) {
    RaiseExecutionError("the statement has no result to save");
  }
  remote_->SaveResult(database, tableName);
  return true;
}

void TQueryStatement::SaveToTable(TDataDirectory& database, const std::string& tableName,
                                  bool reportProgress) {
  TDataCursor* cursor = GetResultCursor();
  if (StatementKind != TStatementKind::Select || cursor == nullptr) {
    RaiseExecutionError("the statement has no result to save");
  }
  // The copy reports through the cursor; the cursor's own listener is put back afterwards.
  std::function<TProgressProc> saved = std::move(cursor->OnProgress);
  auto restore = ScopeExit([&] { cursor->OnProgress = std::move(saved); });
  cursor->OnProgress = nullptr;
  if (reportProgress && ProgressCallback) {
    cursor->OnProgress = [this](int32_t percent) { ProgressCallback(percent); };
  }
  CopyTable(*cursor, database, tableName, true);
}

}  // namespace tb
