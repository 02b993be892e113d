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
#include <unordered_set>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/expr/expconditions.h"
#include "engine/expr/expconvert.h"
#include "engine/expr/expeval.h"
#include "engine/expr/expverify.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/sqlrowcond.h"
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

namespace {

// Seconds since `started` (GetTicks); 0 when the clock did not advance.
double ElapsedSeconds(uint32_t started) {
  const uint32_t finished = GetTicks();
  return finished > started ? double(finished - started) / 1000.0 : 0.0;
}

}  // namespace

// --- Entry point -------------------------------------------------------------------------------

bool TDataQuery::Execute(TDataCursor*& result) {
  RegisterSqlSubQueryFilter();
  RegisterIdentitySource(&IdentitySourceValue);
  // Only a data change is timed here (a SELECT times itself, a table statement not at all).
  const bool dataChange = StatementKind == TStatementKind::Insert ||
                          StatementKind == TStatementKind::Update ||
                          StatementKind == TStatementKind::Delete;
  const uint32_t started = dataChange ? GetTicks() : 0;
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
      // The time of a data change includes its SELECT's, which ran first.
      ExecutionSeconds = ElapsedSeconds(started);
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
    table->ReadCondition.reset();
  }
  ResetRunState();
}

void TDataQuery::RefreshSourceTables() {
  for (const auto& table : SourceTables)
    if (table->Cursor != nullptr) table->Cursor->Refresh();
  for (const auto& table : IdentityTables) {
    if (table->Cursor == nullptr) Statement->RaiseExecutionError(SIllegalIdentityUse);
    table->Cursor->Refresh();
  }
}

namespace {

bool IsComparison(uint8_t op) {
  return (op >= OP_EQUAL && op <= OP_LESS_EQUAL) || op == OP_IN || op == OP_NOT_IN ||
         op == OP_BETWEEN || op == OP_NOT_BETWEEN || op == OP_LIKE || op == OP_NOT_LIKE;
}

bool IsArithmetic(uint8_t op) { return op >= OP_ADD && op <= OP_DIVIDE; }

}  // namespace

void TDataQuery::ReverifyConditions() {
  // Parameter values arrive with the types the caller bound, which the preparation could not
  // know: a text "2" against an INTEGER column, a text date against a DATE column, a Float added
  // to a BCD column. Each is converted here to the type of the operand it meets, so that the
  // comparison or the arithmetic sees like with like; a value that does not convert is refused
  // with the verifier's type error rather than matching nothing.
  const std::unordered_set<const TExpToken*> markers(Statement->ParameterMarkers.begin(),
                                                     Statement->ParameterMarkers.end());
  auto isMarker = [&](const TExpToken* node) { return node != nullptr && markers.count(node) > 0; };
  // The trees of this query as they stand after the WHERE split (sub-queries convert their own).
  std::vector<TExpToken*> pending;
  auto addRoot = [&](const TExpTreePtr& root) {
    if (root) pending.push_back(root.get());
  };
  addRoot(WhereExpression);
  addRoot(ScanCondition);
  addRoot(PostJoinCondition);
  for (const auto& table : SourceTables) {
    addRoot(table->RecordCondition);
    for (const auto& join : table->Joins) addRoot(join->Condition);
  }
  for (const auto& join : JoinExpressions) addRoot(join->Condition);
  for (const auto& value : UpdateValues) addRoot(value->Expression);
  while (!pending.empty()) {
    TExpToken& node = *pending.back();
    pending.pop_back();
    for (TExpToken* operand : {node.Left, node.Right})
      if (operand != nullptr) pending.push_back(operand);
    for (TExpToken* argument : node.Arguments)
      if (argument != nullptr) pending.push_back(argument);
    if (node.Kind == EXP_BINARY && node.Left != nullptr && node.Right != nullptr) {
      if (isMarker(node.Left) && !isMarker(node.Right))
        ConvertParameterValue(*node.Left, *node.Right, node.Operator);
      else if (isMarker(node.Right) && !isMarker(node.Left))
        ConvertParameterValue(*node.Right, *node.Left, node.Operator);
    } else if (node.Kind == EXP_EXTENDED && IsComparison(node.Operator) &&
               !node.Arguments.empty() && node.Arguments[0] != nullptr &&
               !isMarker(node.Arguments[0])) {
      for (size_t k = 1; k < node.Arguments.size(); ++k)
        if (isMarker(node.Arguments[k]))
          ConvertParameterValue(*node.Arguments[k], *node.Arguments[0], node.Operator);
    }
  }
}

void TDataQuery::ConvertParameterValue(TExpToken& marker, const TExpToken& partner,
                                       uint8_t op) {
  if (marker.IsNull || marker.DataType == FLD_UNKNOWN) return;
  uint8_t target = partner.DataType;
  // Text added to or multiplied with a number reads as a number: BCD keeps BCD exact, any
  // other number takes the text as a Float.
  if (IsArithmetic(op) && marker.DataType == FLD_STRING && tsNumeric.HasType(target) &&
      target != FLD_BCD)
    target = FLD_FLOAT;
  if (target == FLD_UNKNOWN || target == marker.DataType) return;
  if (target == FLD_BLOB || marker.DataType == FLD_BLOB || target == FLD_BYTES ||
      target == FLD_VARBYTES)
    return;
  const bool numericPair = tsNumeric.HasType(target) && tsNumeric.HasType(marker.DataType);
  if (IsArithmetic(op)) {
    // Mixed numbers add up through the evaluator's own rules, except that BCD arithmetic reads
    // both operands as BCD; text joins text.
    const bool toBcd = target == FLD_BCD && (numericPair || marker.DataType == FLD_STRING);
    const bool toNumber = target == FLD_FLOAT && marker.DataType == FLD_STRING;
    const bool toText = op == OP_ADD && target == FLD_STRING;
    if (!toBcd && !toText && !toNumber) return;
  } else if (!IsComparison(op)) {
    return;
  } else if (numericPair && target != FLD_BCD) {
    return;  // numbers of different widths compare by value
  }
  const int32_t sourceSize = marker.ValueSize;
  const int32_t targetSize =
      target == FLD_STRING ? int32_t(CONVERT_TEXT_ROOM) : DefaultValueSize(target, 0);
  std::vector<uint8_t> buffer(
      size_t(std::max({sourceSize, targetSize, int32_t(CONVERT_TEXT_ROOM)})) + 1, 0);
  if (sourceSize > 0) std::memcpy(buffer.data(), marker.ValueData(), size_t(sourceSize));
  // BCD keeps every decimal a parameter can bring; the column's own scale would round it.
  const uint8_t scale = target == FLD_BCD ? 4 : target == partner.DataType ? partner.Scale : 0;
  if (!ConvertFieldValue(marker.DataType, uint16_t(std::min(sourceSize, 65535)), buffer.data(),
                         scale, uint16_t(targetSize), target))
    Statement->Verifier->RaiseExpected(marker,
                                       TypeListText(TTypeSet{{target}, {partner.SubType}}));
  int32_t size = targetSize;
  if (target == FLD_STRING)
    size = int32_t(std::strlen(reinterpret_cast<const char*>(buffer.data()))) + 1;
  marker.DataType = target;
  marker.SubType = target == partner.DataType ? partner.SubType : 0;
  marker.Scale = scale;
  marker.SetValueSize(size);
  std::memcpy(marker.ValueData(), buffer.data(), size_t(size));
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
    if (!SelectIdentity && !ResultUnwritten) EmptyTable(*ResultCursor);
    ResultUnwritten = false;
    SelectResultIndex();
    if (!SelectIdentity) {
      if (WhereExpression) {
        WriteWhereHeader();
        ApplyWhere(1);
      }
      if (HasJoins && SourceTables.size() > 1) {
        if (OrderByIndexed) CheckJoinTree();
        else OrderJoins();
      }
      if (WhereExpression) ApplyWhere(2);
      WriteRowGenerationPlan();
    }
    ResultRowsHashed = false;
    bool merged = false;
    if (SelectIdentity) completed = GenerateIdentityRow();
    else if (SingleGroup) completed = GenerateSingleGroup();
    else if (HasGroupBy) completed = GenerateGroupedRows();
    else if (Distinct) completed = GenerateDistinctRows();
    else {
      DeferResultIndexes();
      auto build = ScopeExit([&] { BuildDeferredResultIndexes(); });
      completed = GenerateRows();
      // A merge of UNIONs held in memory only appends: the index is built after it.
      MergeSetQueries();
      merged = true;
    }
    if (!merged) MergeSetQueries();
    ResultCursor->RefreshView();
    ResultCursor->SwitchIndex(0);
    ResultCursor->SetToBegin();
  }
  RowsAffected = int32_t(ResultCursor->GetRecordCount() + HeldRowCount());
  ResultProduced = true;
  ExecutionSeconds = ElapsedSeconds(started);
  return completed;
}

bool TDataQuery::RowLimitReached(int32_t rowsSoFar) const {
  if (MaxRowCount >= 0 && rowsSoFar >= MaxRowCount) return true;
  return TopCount >= 0 && SetQueries.empty() && SetOperation == TSetOperation::None &&
         !HasHaving && !HavingWritten && !HasGroupBy && !SingleGroup && !Distinct &&
         (!HasOrderBy || OrderByIndexed) && rowsSoFar == TopCount;
}

bool TDataQuery::CutsSortedTop() const {
  return TopCount >= 0 && SetQueries.empty() && SetOperation == TSetOperation::None &&
         HasOrderBy && !OrderByIndexed;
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
  if (!PostJoinCondition) return true;
  // Built once the WHERE passes have made this execution's condition; a condition ANDed on
  // later is a new root and builds its terms again.
  if (!RowConditions || RowConditions->Source() != PostJoinCondition.get())
    RowConditions = std::make_shared<TRowConditions>(*this, *PostJoinCondition);
  return RowConditions->Holds();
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
  return CutsSortedTop();
}

void TDataQuery::MakeResultRow(uint8_t* row, const TPlainResultColumns* plain,
                               const TWholeResultColumns* whole) {
  TDataCursor& result = *ResultCursor;
  result.InitRecord(row);
  FillResultRow(row, plain);
  if (HasComputedColumns) EvaluateResultExpressions(row, whole);
  if (result.KeepRecordIDs)
    TDataCursor::SetBufferRecordID(row,
                                   TDataCursor::GetBufferRecordID(DriverTable()->RecordBuffer.data()));
}

bool TDataQuery::GenerateRows() {
  TDataCursor& result = *ResultCursor;
  const bool cutsTop = StartRowGeneration();
  uint8_t* row = RowBuffer.data();
  // Rows that set operands merge into are found again by their digest.
  const bool merging = !SetQueries.empty();
  const TAppendOptions append{.KeepAutoIncValues = true,
                              .ComputeHash = merging || HashesResultRows()};
  // An ordered result is written once, in its order; under TOP only its first rows.
  TSortedResultRows sorted(result, HasOrderBy, append, cutsTop ? TopCount : -1);
  const bool topInsert = cutsTop && !sorted.Gathering();
  TResultRowRuns runs(result, append);
  ResultRowsHashed = append.ComputeHash;
  HeldRows.clear();
  RowsHeld = !topInsert && HoldsOperandRows();
  const size_t rowSize = RowBuffer.size();
  TRowProgress progress;
  int32_t rows = 0;
  const TPlainResultColumns plain = PlanPlainResultColumns();
  const TWholeResultColumns whole = PlanWholeResultColumns();
  TSourceColumnReads columnReads;
  SourceColumnReads = &columnReads;
  auto forgetReads = ScopeExit([&] { SourceColumnReads = nullptr; });
  // One row into the result; false when the row limit stops the statement before it.
  auto addRow = [&] {
    MakeResultRow(row, &plain, &whole);
    if (RowLimitReached(rows)) return false;
    if (topInsert) TopInsert(row, SpareBuffer.data());
    else if (RowsHeld && HeldRowCount() < MaxDigestRows &&
             HeldRows.size() + rowSize <= MaxHeldRowBytes)
      HeldRows.insert(HeldRows.end(), row, row + rowSize);
    else if (!sorted.Add(row)) {
      SpillHeldRows();
      runs.Add(row);
    }
    ++rows;
    return true;
  };
  for (bool more = FirstJoinedRow(); more; more = NextJoinedRow()) {
    if (!ReportRowProgress(progress)) break;
    if (!RowQualifies()) continue;
    // The BLOBs a row opened on the result are let go after it, however it ends (no scope
    // guard: its two looks at the exceptions in flight cost more than a small row).
    bool added = false;
    try {
      added = addRow();
    } catch (...) {
      SwallowError([&] { result.FreeAllBlobs(true, true); });
      throw;
    }
    result.FreeAllBlobs(true, true);
    if (!added) break;
  }
  runs.Flush();
  sorted.Flush();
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
  auto* query = static_cast<TDataQuery*>(providerObject);
  // A run of rows (context: its SourceColumnReads) reads a node's field found before.
  auto* reads = static_cast<TSourceColumnReads*>(context);
  if (reads != nullptr) {
    for (const TSourceColumnRead& read : *reads) {
      if (read.Node != &column || read.Source != column.Source || read.FieldNo != column.FieldNo)
        continue;
      auto* table = static_cast<TSourceTable*>(column.Source);
      if (table->Cursor == nullptr || table->RecordBuffer.empty()) break;
      table->Cursor->SupplyFieldValue(*read.Def, table->RecordBuffer.data(), column);
      return;
    }
  }
  TSourceTable* table = sqlcond::ColumnTable(*query, column);
  if (table == nullptr || table->Cursor == nullptr || table->RecordBuffer.empty())
    query->Statement->RaiseExecutionError("Internal error: column " + column.Text +
                                          " has no source table");
  TDataCursor& cursor = *table->Cursor;
  // A few nodes only: past them a look along the list would cost what it saves.
  constexpr size_t kMaxReadsKept = 16;
  if (reads != nullptr && reads->size() < kMaxReadsKept) {
    const TFieldDefinition* def = cursor.FindTableFieldDefByNumber(column.FieldNo);
    reads->push_back({&column, column.Source, column.FieldNo, def});
    cursor.SupplyFieldValue(*def, table->RecordBuffer.data(), column);
    return;
  }
  cursor.SupplyColumnValue(table->RecordBuffer.data(), column);
}

bool TDataQuery::SearchSourceText(void* providerObject, void* context, const TExpToken& column,
                                  bool occurs, std::string_view text, std::string_view words,
                                  int32_t& result) {
  (void)context;  // SourceColumnReads, no record
  auto* query = static_cast<TDataQuery*>(providerObject);
  const TSourceTable* table = sqlcond::ColumnTable(*query, column);
  if (table == nullptr || table->Cursor == nullptr)
    return TDataCursor::SearchCursorColumn(nullptr, nullptr, column, occurs, text, words, result);
  TDataCursor& cursor = *table->Cursor;
  const TFieldDefinition* field =
      column.FieldNo > 0 ? cursor.FindFieldDefByNumber(column.FieldNo) : nullptr;
  const std::string name = field != nullptr ? std::string(field->Name.Get()) : column.ColumnName;
  const std::string searched(text), searchText(words);
  result = occurs ? cursor.TextOccursCount(name, searched, searchText)
                  : (cursor.TextSearchMatch(name, searched, searchText) ? 1 : 0);
  return true;
}

void TDataQuery::EvaluateValue(TExpToken& expression) {
  TEvalContext eval = SourceRowContext(*this);
  eval.Context = SourceColumnReads;
  EvaluateExpression(expression, eval);
}

bool TDataQuery::EvaluateCondition(TExpToken& condition) {
  EvaluateValue(condition);
  return ReadBoolean(condition);
}

}  // namespace tb
