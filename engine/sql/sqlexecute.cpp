// SELECT execution: the entry point every prepared statement runs through (TDataQuery::Execute),
// the SELECT's preparation for execution (cursors, live or canned, the join tree, the result
// table), and its execution: filters, the joined-row loop and the row limits.
//
// A live result is the driver table's own cursor restricted by the WHERE filters; a canned one
// is a result table filled with one record per result row. Each execution starts from scratch:
// filters are dropped and rebuilt, and a canned result table is emptied first, so running a
// prepared SELECT again gives the same rows.
#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expeval.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/engineutil.h"
#include "platform/os/ostext.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

bool ReadBoolean(const TExpToken& node) {
  if (node.IsNull != 0) return false;
  uint16_t word = 0;
  std::memcpy(&word, node.ValueData(), sizeof word);
  return word != 0;
}

}  // namespace

// --- TSourceTable: cursor ----------------------------------------------------------------------

namespace {

constexpr const char* SIllegalIdentityUse =
    "Illegal use of LASTAUTOINC() or IDENT_CURRENT() functions";

// LASTAUTOINC(t) and IDENT_CURRENT(t): the counter of the table the statement opened for them.
int32_t IdentitySourceValue(void* source) {
  auto& table = *static_cast<TSourceTable*>(source);
  if (table.Cursor == nullptr) table.Query->Statement->RaiseExecutionError(SIllegalIdentityUse);
  return table.Cursor->GetLastAutoInc();
}

}  // namespace

void TSourceTable::OpenCursor(TDataSession& session, bool writable) {
  if (Cursor != nullptr) return;
  if (Database == nullptr)
    Database = DatabaseName == "Memory"
                   ? session.OpenDatabase("Memory", std::string(), false, true, false)
                   : session.OpenDatabase(std::string(), DatabaseName, false, true, false);
  auto cursor = std::make_unique<TDataCursor>(*Database);
  cursor->SetTableName(TableName);
  cursor->SourceCursor = true;
  cursor->FieldNumberMode = true;
  cursor->ReadOnly = !writable;
  cursor->Exclusive = Exclusive;
  cursor->Open();
  Cursor = cursor.release();
}

void TSourceTable::CloseCursor() {
  Joins.clear();
  delete Cursor;
  Cursor = nullptr;
  if (Database != nullptr) Database->Session().CloseDatabase(Database);
  Database = nullptr;
}

// --- Entry point -------------------------------------------------------------------------------

bool TDataQuery::Execute(TDataCursor*& result) {
  RegisterSqlSubQueryFilter();
  RegisterIdentitySource(&IdentitySourceValue);
  // The plan shows the statement's header, then the complete plans of the queries run first.
  WritePlanHeader();
  for (const auto& sub : SubQueries) {
    TDataCursor* ignored = nullptr;
    if (!sub->Execute(ignored)) return false;
  }
  for (const auto& operand : SetQueries) {
    TDataCursor* ignored = nullptr;
    if (!operand->Execute(ignored)) return false;
  }
  bool done = true;
  switch (StatementKind) {
    case TStatementKind::Select:
      done = ExecuteSelect();
      result = ResultCursor;
      break;
    case TStatementKind::Insert:
    case TStatementKind::Update:
    case TStatementKind::Delete:
      done = ExecuteDataChange();
      break;
    default:
      done = ExecuteTableStatement();
      break;
  }
  WritePlanFooter();
  return done;
}

// --- Preparation -------------------------------------------------------------------------------

void TDataQuery::OpenSourceTables(bool writable) {
  TDataDirectory* directory = Statement->Database->GetDataDirectory();
  if (directory == nullptr)
    Statement->RaiseExecutionError("The statement has no database to execute on");
  for (const auto& table : SourceTables) table->OpenCursor(directory->Session(), writable);
  OpenIdentityTables();
}

void TDataQuery::OpenIdentityTables() {
  if (IdentityTables.empty()) return;
  TDataDirectory* directory = Statement->Database->GetDataDirectory();
  if (directory == nullptr)
    Statement->RaiseExecutionError("The statement has no database to execute on");
  // Tables named by LASTAUTOINC() and IDENT_CURRENT() are only read for their counter.
  for (const auto& table : IdentityTables) table->OpenCursor(directory->Session(), false);
}

bool TDataQuery::AllowsLiveResult() const {
  if (!RequestLive || !TargetTableName.empty()) return false;
  if (Distinct || HasGroupBy || SingleGroup || HavingWritten || HasHaving) return false;
  if (SourceTables.size() != 1 || !JoinExpressions.empty()) return false;
  if (HasOrderBy && (!OrderByIndexed || OrderByComputed)) return false;
  if (HasComputedBlob || TopCount >= 0) return false;
  if (!SetQueries.empty() || SetOperation != TSetOperation::None || !SubQueries.empty())
    return false;
  switch (SubQueryRole) {
    case TSubQueryRole::None:
      return true;
    case TSubQueryRole::In:
      return !HasComputedColumns;
    case TSubQueryRole::InsertSource: {
      const TSourceTable* target = ParentQuery != nullptr ? ParentQuery->DriverTable() : nullptr;
      const TSourceTable* source = DriverTable();
      return target == nullptr ||
             CompareTextShort(target->DatabaseName, source->DatabaseName) != 0 ||
             CompareTextShort(target->TableName, source->TableName) != 0;
    }
  }
  return false;
}

void TDataQuery::PrepareSelectExecution() {
  if (SelectIdentity) {
    CreateIdentityResultTable();
    return;
  }
  OpenSourceTables(RequestLive);
  if (SingleGroup) FindFastAggregate();
  if (HasOrderBy) FindOrderIndex();
  if (AllowsLiveResult()) {
    ResultLive = true;
    ResultIsSourceCursor = true;
    if (WhereExpression) ExtractJoinConditions();
    TSourceTable& driver = *DriverTable();
    SetLiveFieldDescriptors();
    ResultCursor = driver.Cursor;
    const bool physical = SubQueryRole == TSubQueryRole::In || SetOperation != TSetOperation::None;
    driver.Cursor->SwitchIndex(physical ? PHYSICAL_ORDER_SLOT : OrderByIndex);
    return;
  }
  ResultLive = false;
  ResultIsSourceCursor = false;
  for (const auto& table : SourceTables)
    table->AllocRecordBuffer(uint16_t(table->Cursor->GetRecordSize()));
  if (TopCount >= 0 && HasOrderBy) FindOrderIndex();
  else OrderByIndexed = false;
  BuildJoinTree();
  if (HavingExpression) ResolveHaving();
  OpenResultTarget();
  CreateResultTable();
}

// --- Execution ---------------------------------------------------------------------------------

void TDataQuery::ResetFilters() {
  if (SubQueryFilter != nullptr && ResultCursor != nullptr && !ResultIsSourceCursor)
    ResultCursor->DropFilter(static_cast<TFilter*>(SubQueryFilter));
  SubQueryFilter = nullptr;
  for (const auto& table : SourceTables) {
    for (const auto& join : table->Joins) {
      join->Filter = nullptr;
      join->RecordConditionWritten = false;
      join->ResetKeyRoute();
    }
    if (table->Cursor != nullptr) table->Cursor->DropFilter(nullptr);
  }
  FilterCost = 0;
  FilterCostSet = false;
  PostJoinCondition.reset();
  HasPostJoinCondition = false;
  ScanChecked = false;
  NoRowsQualify = false;
}

void TDataQuery::RefreshSourceTables() {
  for (const auto& table : SourceTables)
    if (table->Cursor != nullptr) table->Cursor->Refresh();
  for (const auto& table : IdentityTables) {
    if (table->Cursor == nullptr) Statement->RaiseExecutionError(SIllegalIdentityUse);
    table->Cursor->Refresh();
  }
}

void TDataQuery::ReverifyConditions() {
  // Parameter values are bound into the marker nodes with their types; the prepared copies
  // made for each execution convert them against the columns they are compared with.
}

void TDataQuery::SelectResultIndex() {
  TDataCursor& result = *ResultCursor;
  if (Distinct) result.SetIndexName("Distinct");
  else if (SingleGroup) result.SwitchIndex(0);
  else if (HasGroupBy) result.SetIndexName("GroupBy");
  else if (SubQueryRole == TSubQueryRole::In || SetOperation != TSetOperation::None)
    result.SwitchIndex(PHYSICAL_ORDER_SLOT);
  else result.SwitchIndex(0);
}

bool TDataQuery::ExecuteSelect() {
  // Prepared without its tables (no table resolver, or no database object): nothing to run.
  if (ResultCursor == nullptr)
    Statement->RaiseExecutionError("The SELECT statement was not prepared for execution");
  const uint32_t started = GetTicks();
  ResetFilters();
  if (Statement->ParameterCount > 0) ReverifyConditions();
  RefreshSourceTables();
  WriteTablesInvolvedPlan();
  WriteResultSetPlan();
  bool completed = true;
  if (ResultLive) {
    if (WhereExpression) {
      WriteWhereHeader();
      ApplyWhere(2);
    }
    ResultCursor->SetToBegin();
  } else {
    ResultCursor->DropFilter(nullptr);
    if (!SelectIdentity) EmptyTable(*ResultCursor);
    SelectResultIndex();
    if (!SelectIdentity) {
      if (WhereExpression) {
        WriteWhereHeader();
        ApplyWhere(1);
      }
      if (HasJoins && SourceTables.size() > 1 && !OrderByIndexed) OrderJoins();
      if (WhereExpression) ApplyWhere(2);
      WriteRowGenerationPlan();
    }
    if (SelectIdentity) completed = GenerateIdentityRow();
    else if (SingleGroup) completed = GenerateSingleGroup();
    else if (HasGroupBy) completed = GenerateGroupedRows();
    else if (Distinct) completed = GenerateDistinctRows();
    else {
      DeferResultIndexes();
      auto build = ScopeExit([&] { BuildDeferredResultIndexes(); });
      completed = GenerateRows();
    }
    MergeSetQueries();
    ResultCursor->RefreshView();
    ResultCursor->SwitchIndex(0);
    ResultCursor->SetToBegin();
  }
  RowsAffected = ResultCursor->GetRecordCount();
  ResultProduced = true;
  const uint32_t finished = GetTicks();
  ExecutionSeconds = finished > started ? double(finished - started) / 1000.0 : 0.0;
  return completed;
}

bool TDataQuery::RowLimitReached(int32_t rowsSoFar) const {
  if (MaxRowCount >= 0 && rowsSoFar >= MaxRowCount) return true;
  return TopCount >= 0 && SetQueries.empty() && SetOperation == TSetOperation::None &&
         !HasHaving && !HavingWritten && !HasGroupBy && !SingleGroup && !Distinct &&
         (!HasOrderBy || OrderByIndexed) && rowsSoFar == TopCount;
}

void TDataQuery::TopInsert(uint8_t* row, uint8_t* spare) {
  TDataCursor& result = *ResultCursor;
  const int32_t previous = result.ActiveIndex();
  result.SwitchIndex(0);
  auto restore = ScopeExit([&] { result.SwitchIndex(previous); });
  // Appends do not move the view's bounds: bring them up to date before counting.
  result.RefreshView();
  if (result.GetRecordCount() < TopCount) {
    result.AppendRecord(row, {.KeepAutoIncValues = true, .ComputeHash = HashesResultRows()});
    KeepResultViewCurrent(result);
    return;
  }
  const int32_t fields = HasOrderBy ? int32_t(OrderByFields.size()) : 0;
  result.GotoRecordKey(row, fields);
  if (result.GetRecNo() > TopCount) return;
  result.AppendRecord(row, {.KeepAutoIncValues = true, .ComputeHash = HashesResultRows()});
  KeepResultViewCurrent(result);
  result.SetToEnd();
  if (result.GetPriorRecord(spare) == 0) result.DeleteRecord(spare, false);
  KeepResultViewCurrent(result);
}

bool TDataQuery::FirstJoinedRow() {
  if (!ScanChecked) {
    ScanChecked = true;
    NoRowsQualify = (ScanCondition && !ExprHasColumn(ScanCondition.get()) &&
                     !EvaluateCondition(*ScanCondition)) ||
                    (PostJoinCondition && !ExprHasColumn(PostJoinCondition.get()) &&
                     !EvaluateCondition(*PostJoinCondition));
  }
  if (NoRowsQualify) return false;
  return DriverTable()->First();
}

bool TDataQuery::NextJoinedRow() { return DriverTable()->Next(); }

bool TDataQuery::RowQualifies() {
  if (ScanCondition && !EvaluateCondition(*ScanCondition)) return false;
  if (PostJoinCondition && !EvaluateCondition(*PostJoinCondition)) return false;
  return true;
}

bool TDataQuery::ReportRowProgress(TRowProgress& progress) {
  const TSourceTable& driver = *DriverTable();
  const int32_t recordNo = TDataCursor::GetBufferRecordNumber(driver.RecordBuffer.data());
  if (recordNo == progress.LastRecordNo) return !progress.Cancelled;
  progress.LastRecordNo = recordNo;
  ++progress.Moves;
  const auto& callback = Statement->QueryProgressCallback;
  if (!callback) return true;
  const int32_t count = std::max(driver.Cursor->GetRecordCount(), 1);
  const int32_t percent = std::min<int32_t>(int32_t(int64_t(progress.Moves) * 100 / count), 100);
  const int32_t step = Statement->Database->GetDataDirectory()->Session().GetProgressStep();
  if (percent >= progress.LastPercent + step) {
    progress.LastPercent = percent;
    bool abort = false;
    callback(percent, abort);
    if (abort) progress.Cancelled = true;
  }
  return !progress.Cancelled;
}

void TDataQuery::FinishRowProgress(TRowProgress& progress) {
  const auto& callback = Statement->QueryProgressCallback;
  if (progress.Cancelled || !callback || progress.LastPercent == 100) return;
  bool abort = false;
  callback(100, abort);
  progress.LastPercent = 100;
}

bool TDataQuery::StartRowGeneration() {
  TDataCursor& result = *ResultCursor;
  RowBuffer.assign(size_t(result.GetRecordSize()), 0);
  SpareBuffer.assign(size_t(result.GetRecordSize()), 0);
  const TIndexDefinition& primary = result.GetIndexDef(0);
  result.KeepRecordIDs =
      SourceTables.size() == 1 && primary.FieldNumbers[0] == INDEX_FIELD_RECORDID;
  if (OrderByIndexed) DriverTable()->Cursor->SwitchIndex(OrderByIndex);
  return TopCount >= 0 && SetQueries.empty() && SetOperation == TSetOperation::None &&
         HasOrderBy && !OrderByIndexed;
}

void TDataQuery::MakeResultRow(uint8_t* row) {
  TDataCursor& result = *ResultCursor;
  result.InitRecord(row);
  FillResultRow(row);
  if (HasComputedColumns) EvaluateResultExpressions(row);
  if (result.KeepRecordIDs)
    TDataCursor::SetBufferRecordID(row,
                                   TDataCursor::GetBufferRecordID(DriverTable()->RecordBuffer.data()));
}

bool TDataQuery::GenerateRows() {
  TDataCursor& result = *ResultCursor;
  const bool topInsert = StartRowGeneration();
  uint8_t* row = RowBuffer.data();
  // Rows that set operands merge into are found again by their digest.
  const bool merging = !SetQueries.empty();
  TRowProgress progress;
  int32_t rows = 0;
  for (bool more = FirstJoinedRow(); more; more = NextJoinedRow()) {
    if (!ReportRowProgress(progress)) break;
    if (!RowQualifies()) continue;
    auto releaseBlobs = ScopeExit([&] { result.FreeAllBlobs(true, true); });
    MakeResultRow(row);
    if (RowLimitReached(rows)) break;
    if (topInsert) TopInsert(row, SpareBuffer.data());
    else
      result.AppendRecord(row, {.KeepAutoIncValues = true,
                                .ComputeHash = merging || HashesResultRows()});
    ++rows;
  }
  FinishRowProgress(progress);
  return !progress.Cancelled;
}

bool TDataQuery::GenerateIdentityRow() {
  TDataCursor& result = *ResultCursor;
  result.DropFilter(nullptr);
  EmptyTable(result);
  RowBuffer.assign(size_t(result.GetRecordSize()), 0);
  result.InitRecord(RowBuffer.data());
  const int32_t identity = Statement->Database->GetDataDirectory()->Session().LastAutoInc;
  result.SetField(1, RowBuffer.data(), false, false, &identity);
  result.AppendRecord(RowBuffer.data());
  return true;
}

// --- Values ------------------------------------------------------------------------------------

void TDataQuery::ReadSourceValue(void* providerObject, void* context, TExpToken& column) {
  (void)context;
  auto* query = static_cast<TDataQuery*>(providerObject);
  TSourceTable* table = sqlcond::ColumnTable(*query, column);
  if (table == nullptr || table->Cursor == nullptr || table->RecordBuffer.empty())
    query->Statement->RaiseExecutionError("Internal error: column " + column.Text +
                                          " has no source table");
  table->Cursor->SupplyColumnValue(table->RecordBuffer.data(), column);
}

void TDataQuery::EvaluateValue(TExpToken& expression) {
  EvaluateExpression(expression, nullptr, this, LocaleId, &ReadSourceValue);
}

bool TDataQuery::EvaluateCondition(TExpToken& condition) {
  EvaluateValue(condition);
  return ReadBoolean(condition);
}

}  // namespace tb
