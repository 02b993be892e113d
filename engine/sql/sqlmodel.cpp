// The statement model's records: construction defaults, ownership and table-name resolution.
#include "engine/sql/sqlmodel.h"

#include <exception>
#include <memory>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/convert/pathnames.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/ostext.h"

namespace tb {

// --- TSourceTable --------------------------------------------------------------------------

TSourceTable::~TSourceTable() {
  CloseCursor();
  RecordCondition.reset();
  // A join's filter lives on the other table's cursor; joins go before the buffer.
  Joins.clear();
  FreeRecordBuffer();
}

void TSourceTable::SetTableName(std::string_view name) {
  if (Cursor != nullptr) return;
  const std::string written = SlashesToBackslashes(name);
  if (written == TableName) return;
  TableName = ShortText(ExtractBareFileName(written, GetDataEngine().TableDataExtension));
  if (IsPathName(written)) {
    const size_t cut = written.find_last_of("\\:");
    // The directory part keeps a drive's colon ("c:" of "c:glac").
    std::string directory = written.substr(0, written[cut] == ':' ? cut + 1 : cut);
    if (IsMemoryDatabase(directory))
      DatabaseName = "Memory";
    else
      DatabaseName = StripTrailingBackslashes(directory);
  } else {
    const TStatementDatabase* database =
        Query != nullptr && Query->Statement != nullptr ? Query->Statement->Database : nullptr;
    if (database == nullptr)
      DatabaseName.clear();
    else if (database->IsMemory())
      DatabaseName = "Memory";
    else
      DatabaseName = database->GetDirectory();
  }
  if (CorrelationName.empty()) CorrelationName = TableName;
}

void TSourceTable::SetCorrelationName(std::string_view name) {
  if (Cursor != nullptr || name == CorrelationName) return;
  CorrelationName = ShortText(name);
}

void TSourceTable::AllocRecordBuffer(uint16_t size) {
  FreeRecordBuffer();
  RecordBuffer.assign(size, 0);
  RecordSize = size;
}

void TSourceTable::FreeRecordBuffer() {
  RecordBuffer.clear();
  RecordBuffer.shrink_to_fit();
  RecordSize = 0;
}

// --- TResultField --------------------------------------------------------------------------

void TResultField::SetColumnName(std::string_view name) {
  if (name != ColumnName) ColumnName = ShortText(name);
  if (ResultName.empty() && name != "*") ResultName = ShortText(name);
}

// --- TDataQuery ----------------------------------------------------------------------------

TDataQuery::TDataQuery(TQueryStatement* statement) : Statement(statement) {}

TDataQuery::~TDataQuery() {
  // The order matters once cursors and joins exist: joins drop filters on other tables'
  // cursors, so every source table drops its joins before any table is freed. A canned result
  // cursor goes before the database that holds its table.
  ResultCursor = nullptr;
  if (std::unique_ptr<TDataCursor> result = std::move(CannedResult)) {
    // A canned result's table is this query's alone: its files go with it, or every later
    // statement would find its name taken and the private directory would fill up. They go by
    // name, without reading the header first: an encrypted result's password was only lent to
    // its creation, and a header check would refuse to delete it.
    if (result->TemporaryTable) {
      try {
        // Blocks of a result that goes with this query are not written to its files first,
        // unless another cursor still shows the table (its files then stay for that one).
        if (TDataTable* table = result->Table();
            table != nullptr && table->OpenReferences() == 1 && !table->InTransaction())
          table->DiscardBuffers();
        result->Close();
        result->Database().DeleteTable(result->TableName(), true);
      } catch (const std::exception&) {
        // A file that cannot be removed now stays in the private directory, which goes with
        // the session; the query is being freed and has nobody to report to. The cursor's
        // own destructor closes what is still open.
        result.reset();
      }
    }
  }
  ResultCursor = nullptr;
  TransferColumns.reset();
  TransactionTables.reset();
  TextStopWords.clear();
  for (auto& table : SourceTables) table->Joins.clear();
  SourceTables.clear();
  IdentityTables.clear();
  TriedDrivers.clear();
  JoinExpressions.clear();
  ResultFields.clear();
  HiddenResultFields.clear();
  UpdateFields.clear();
  UpdateValues.clear();
  CreateFields.clear();
  CreateIndexes.clear();
  TextIndex.reset();
  NewFieldDefs.clear();
  OrderByFields.clear();
  GroupByFields.clear();
  WhereExpression.reset();
  HavingExpression.reset();
  ScanCondition.reset();
  PostJoinCondition.reset();
  SubQueries.clear();
  SetQueries.clear();
  if (TargetDatabase != nullptr) TargetDatabase->Session().CloseDatabase(TargetDatabase);
  TargetDatabase = nullptr;
}

TDataQuery* TDataQuery::AddSubQuery(std::unique_ptr<TDataQuery> query) {
  query->ParentQuery = this;
  SubQueries.push_back(std::move(query));
  return SubQueries.back().get();
}

TDataQuery* TDataQuery::AddSetQuery(std::unique_ptr<TDataQuery> query) {
  query->ParentQuery = this;
  SetQueries.push_back(std::move(query));
  return SetQueries.back().get();
}

TSourceTable* TParsedStatement::FindSourceTable(std::string_view name) const {
  for (const auto& table : SourceTables)
    if (CompareTextShort(table->CorrelationName, name) == 0) return table.get();
  return nullptr;
}

}  // namespace tb
