// Execution of INSERT, UPDATE and DELETE.
//
// Every change goes through a cursor of this unit's own on the target table (the statement's
// first source table), kept open between executions of the prepared statement. The source
// cursors of the executor (joins, WHERE filters) only find the rows; they are never written
// through, so the filters and indexes they walk do not move under the walk.
//
// UPDATE and DELETE first collect the qualifying rows and only then change them. A row is a
// physical record number per source table (0 for the NULL row of an outer join); the target's
// number is kept once, for the first joined row that qualifies it. Changing rows while walking
// the index that orders the walk would let an updated key come round again (or skip the rows
// it jumps over), and the guard of skipping only the row updated last does not cover a row that
// moves further ahead; collecting first makes every qualifying row change exactly once, with
// or without joins. RowsAffected therefore counts target rows, not joined rows.
//
// UPDATE evaluates every SET value over the row as it was before the statement changed it (a
// copy of the target's record), so SET a = b, b = a swaps the two columns.
//
// Transactions: INSERT ... SELECT, UPDATE and DELETE run in a transaction of their own,
// restricted to the target table, when the target's database has none; it is committed every
// CommitInterval rows (intermediate commits are final) and at the end, or rolled back on cancel
// or error, which therefore lose only the rows since the last intermediate commit. Inside the
// caller's transaction nothing is committed unless COMMIT INTERVAL was written, and on error the
// caller decides. INSERT ... VALUES writes its one row without a transaction of its own.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/expr/expconvert.h"
#include "engine/expr/expeval.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlconditions.h"
#include "engine/sql/sqlexecdb.h"
#include "engine/sql/sqlmodel.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

// What a data change writes through; owned by the query (TDataQuery::ChangeTarget) so that a
// statement executed many times opens its target once.
struct TDataChangeTarget {
  ~TDataChangeTarget() {
    Cursor.reset();  // before the database use it lives in
    Use.reset();
  }

  TSourceTable* Table = nullptr;        // the statement's target (first source table)
  std::unique_ptr<TDatabaseUse> Use;
  std::unique_ptr<TDataCursor> Cursor;  // field-number mode, physical order
  std::vector<uint8_t> Record;          // the record being built or edited
  std::vector<uint8_t> Before;          // UPDATE: the record as it was, read by the values
  std::vector<uint8_t> Value;           // one value being converted to its column's type
};

namespace {

// The largest value a column takes from an expression: a string of 512 characters and its
// terminator.
constexpr int32_t kMaxCopiedValue = 513;

TDataChangeTarget& OpenChangeTarget(TDataQuery& query) {
  TSourceTable& table = *query.DriverTable();
  if (query.ChangeTarget && query.ChangeTarget->Cursor->IsOpen()) return *query.ChangeTarget;
  auto target = std::make_shared<TDataChangeTarget>();
  target->Table = &table;
  target->Use = std::make_unique<TDatabaseUse>(ExecutionDatabase(*query.Statement),
                                               table.DatabaseName);
  target->Cursor = std::make_unique<TDataCursor>(target->Use->Get());
  TDataCursor& cursor = *target->Cursor;
  cursor.SetTableName(table.TableName);
  cursor.FieldNumberMode = true;
  cursor.Exclusive = table.Exclusive;
  // Rows are appended or reached by record number: the cursor never reads where it stands,
  // so it opens in physical order without finding a first record (after a large delete that
  // would walk every deleted slot, once per statement).
  cursor.PhysicalUnread = true;
  cursor.Open();
  target->Record.assign(size_t(cursor.GetRecordSize()), 0);
  target->Before.assign(size_t(cursor.GetRecordSize()), 0);
  query.ChangeTarget = std::move(target);
  return *query.ChangeTarget;
}

// Column values of a data change's joined row: the target's columns from the record as it was
// (TDataChangeTarget::Before), every other table's from its record buffer.
void ReadChangeColumn(void* providerObject, void* context, TExpToken& column) {
  (void)context;
  auto& target = *static_cast<TDataChangeTarget*>(providerObject);
  // A column of another source table names it as its Source; anything else (the target, or a
  // node a filter of the write cursor bound to that cursor) reads the target.
  for (const auto& table : target.Table->Query->SourceTables)
    if (table.get() != target.Table && table.get() == column.Source && table->Cursor != nullptr) {
      table->Cursor->SupplyColumnValue(table->RecordBuffer.data(), column);
      return;
    }
  target.Cursor->SupplyColumnValue(target.Before.data(), column);
}

void Evaluate(TDataQuery& query, TDataChangeTarget& target, TExpToken& expression) {
  EvaluateExpression(expression, nullptr, &target, query.LocaleId, &ReadChangeColumn);
}

// The bytes of a value written into a BLOB: strings and memos without their terminator.
int32_t BlobValueLength(const TExpToken& value) {
  const auto* bytes = reinterpret_cast<const char*>(value.ValueData());
  if (value.ValueSize <= 0 || bytes == nullptr) return 0;
  if (value.DataType == FLD_STRING || (value.DataType == FLD_BLOB && value.SubType == FLDSUB_MEMO))
    return int32_t(strnlen(bytes, size_t(value.ValueSize)));
  return value.ValueSize;
}

// Writes one evaluated value into the target column of `record`. `update`: a NULL BLOB is an
// empty one (the old content goes), and a BLOB value replaces the old content.
void WriteColumnValue(TDataQuery& query, TDataChangeTarget& target, uint8_t* record,
                      const TUpdateField& column, const TUpdateValue& item, const char* kind,
                      bool update) {
  TDataCursor& cursor = *target.Cursor;
  const TExpToken& value = *item.Expression;
  const TFieldDefinition& def = *cursor.FindFieldDefByNumber(column.FieldNumber);
  const int32_t field = def.FieldNo;
  if (def.DataType == FLD_BLOB) {
    if (value.IsNull && !update) {
      cursor.SetField(field, record, false, false, nullptr);
      return;
    }
    cursor.OpenBlob(field, record, 2, false, false, false);
    cursor.TruncateBlob(field, record, false, 0);
    const int32_t length = value.IsNull ? 0 : BlobValueLength(value);
    if (length > 0) cursor.PutBlob(field, record, false, 0, length, value.ValueData());
    return;
  }
  if (value.IsNull) {
    cursor.SetField(field, record, false, false, nullptr);
    return;
  }
  const int32_t copied = std::clamp(value.ValueSize, 0, kMaxCopiedValue);
  std::vector<uint8_t>& room = target.Value;
  room.assign(
      size_t(std::max({copied, int32_t(def.PhysicalSize), int32_t(CONVERT_TEXT_ROOM)})) + 1, 0);
  if (copied > 0) std::memcpy(room.data(), value.ValueData(), size_t(copied));
  if (value.DataType != def.DataType &&
      !ConvertFieldValue(value.DataType, uint16_t(copied), room.data(), def.Scale,
                         def.PhysicalSize, def.DataType))
    query.Statement->RaiseExecutionError("Internal error: type mismatch between column " +
                                         column.ColumnName + " and constant value " +
                                         item.ItemText + " in " + kind + " statement");
  cursor.SetField(field, record, false, false, room.data());
}

// Evaluates every value and writes it into `record`, in column order.
void WriteColumnValues(TDataQuery& query, TDataChangeTarget& target, uint8_t* record,
                       const char* kind, bool update) {
  const size_t count = std::min(query.UpdateFields.size(), query.UpdateValues.size());
  for (size_t i = 0; i < count; ++i) {
    Evaluate(query, target, *query.UpdateValues[i]->Expression);
    WriteColumnValue(query, target, record, *query.UpdateFields[i],
                     *query.UpdateValues[i], kind, update);
  }
}

// The default commit interval: the target records that fill twice the engine's data-buffer
// size, at most the engine's data-buffer count, at least one.
int32_t DefaultCommitInterval(int32_t recordSize) {
  const TDataEngine& engine = GetDataEngine();
  const int64_t bySize = 2 * int64_t(engine.MaxTableDataBufferSize) / std::max(recordSize, 1);
  return int32_t(std::max<int64_t>(1, std::min<int64_t>(bySize, engine.MaxTableDataBufferCount)));
}

// The transaction, commits, count and progress of one statement that changes many rows.
class TChangeRun {
public:
  TChangeRun(TDataQuery& query, TDataChangeTarget& target, int32_t total)
      : query_(query),
        database_(target.Cursor->Database()),
        cursor_(*target.Cursor),
        total_(total),
        step_(std::max<int32_t>(1, database_.GetProgressStep())) {
    query_.RowsAffected = 0;
    own_ = !database_.InTransaction();
    if (own_) {
      if (!query_.CommitIntervalGiven)
        query_.CommitInterval = DefaultCommitInterval(cursor_.GetTableRecordSize());
      query_.TransactionTables = std::make_unique<std::vector<std::string>>(
          std::vector<std::string>{cursor_.TableName()});
      database_.StartTransaction(false, *query_.TransactionTables);
    }
    interval_ = own_ || query_.CommitIntervalGiven ? std::max(query_.CommitInterval, 1) : 0;
  }
  // Leaving by an error: the own transaction's rows since the last intermediate commit go.
  ~TChangeRun() {
    // The error in flight says what went wrong; a failed rollback cannot add to it.
    if (own_ && database_.InTransaction()) SwallowError([&] { database_.Rollback(); });
  }
  TChangeRun(const TChangeRun&) = delete;
  TChangeRun& operator=(const TChangeRun&) = delete;

  // Before the k-th row (1-based): reports progress; false when the caller cancels.
  bool Continue(int32_t k) {
    const TQueryProgressCallback& callback = query_.Statement->QueryProgressCallback;
    if (!callback || total_ <= 0) return true;
    const int32_t percent = int32_t(int64_t(k) * 100 / total_);
    if (percent < lastPercent_ + step_) return true;
    lastPercent_ = percent;
    bool abort = false;
    callback(percent, abort);
    return !abort;
  }

  // One row changed: counted, and committed when the interval is full.
  void RowDone() {
    ++count_;
    if (!own_) query_.RowsAffected = count_;
    if (interval_ > 0 && count_ % interval_ == 0) {
      database_.Commit({.ForceFlush = query_.Flush, .End = false});
      cursor_.UpdateChangeCounters();
      query_.RowsAffected = count_;
    }
  }

  // The end of the rows: committed, or after a cancel rolled back to the last intermediate
  // commit (RowsAffected then keeps the count of that commit). Returns !cancelled.
  bool Finish(bool cancelled) {
    if (!cancelled) {
      if (own_) database_.Commit({.ForceFlush = query_.Flush, .End = true});
      query_.RowsAffected = count_;
      const TQueryProgressCallback& callback = query_.Statement->QueryProgressCallback;
      if (callback && lastPercent_ < 100) {
        bool abort = false;
        callback(100, abort);
      }
      return true;
    }
    if (own_) database_.Rollback();
    return false;
  }

private:
  TDataQuery& query_;
  TDataDirectory& database_;
  TDataCursor& cursor_;
  int32_t total_;
  int32_t step_;
  bool own_ = false;
  int32_t interval_ = 0;  // rows between commits; 0 none
  int32_t count_ = 0;
  int32_t lastPercent_ = 0;
};

// Puts the target cursor on physical record n and reads it into `buffer`; false when the slot
// holds no record any more.
bool ReadTargetRecord(TDataCursor& cursor, int32_t n, uint8_t* buffer) {
  cursor.SetPhysicalRecord(n);
  if (cursor.GetCurrentRecord(buffer, false) != 0) return false;
  return TDataCursor::GetBufferRecordNumber(buffer) == n || cursor.GetRecordNumber() == n;
}

// The current row of the SELECT of INSERT ... SELECT, whose result columns the values name by
// their result field numbers.
struct TResultRow {
  TDataCursor* Cursor;
  uint8_t* Row;
  bool Live;  // the result is the source table's own cursor: computed columns to calculate
};

// A column of the result row, read through the result cursor's own definitions (a live
// result's cursor numbers its columns as the result does, not as its table does).
void ReadResultColumn(void* providerObject, void* context, TExpToken& column) {
  (void)context;
  const TResultRow& at = *static_cast<const TResultRow*>(providerObject);
  TDataCursor& cursor = *at.Cursor;
  const TFieldDefinition& def = *cursor.FindFieldDefByNumber(column.FieldNo);
  bool isNull = false;
  if (def.DataType == FLD_BLOB) {
    const int32_t field = cursor.FieldNumberMode ? def.FieldNo : def.Position;
    cursor.ReadFieldValue(def, at.Row, isNull, nullptr);
    const bool memo = def.SubType == FLDSUB_MEMO;
    int32_t size = 0;
    if (!isNull) {
      size = cursor.OpenBlob(field, at.Row, 1, false, true, false);
      auto freeBlob = ScopeExit([&] { cursor.FreeBlob(field, at.Row, false, false); });
      column.ReserveValue(std::max(size + 1, 1));
      if (size > 0) cursor.GetBlob(field, at.Row, false, 0, size, column.ValueData());
    } else {
      column.ReserveValue(1);
    }
    column.ValueData()[size] = 0;
    column.ValueSize = size + (memo ? 1 : 0);
  } else {
    column.ReserveValue(std::max<int32_t>(int32_t(def.PhysicalSize), 1));
    cursor.ReadFieldValue(def, at.Row, isNull, column.ValueData());
    column.ValueSize = int32_t(def.PhysicalSize);
  }
  column.IsNull = isNull ? 1 : 0;
}

// A value of INSERT ... SELECT that names a result column of the target column's own type,
// neither a BLOB: the row's bytes go into the target as the evaluated value would (read as
// ReadResultColumn reads them, written as WriteColumnValue writes a value that needs no
// conversion), without the evaluation. Other values are evaluated.
struct TResultColumnCopy {
  const TFieldDefinition* Source = nullptr;  // nullptr: evaluate the value
  TFieldCopy Copy;
};

std::vector<TResultColumnCopy> PlanResultColumnCopies(const TDataQuery& query,
                                                      const TDataCursor& result,
                                                      const TDataCursor& target) {
  const size_t count = std::min(query.UpdateFields.size(), query.UpdateValues.size());
  std::vector<TResultColumnCopy> copies(count);
  for (size_t i = 0; i < count; ++i) {
    const TExpToken& value = *query.UpdateValues[i]->Expression;
    if (value.Kind != EXP_COLUMN) continue;
    const TFieldDefinition* source = result.FindFieldDefByNumber(value.FieldNo);
    const TFieldDefinition* column = target.FindFieldDefByNumber(query.UpdateFields[i]->FieldNumber);
    if (source == nullptr || column == nullptr || source->DataType == FLD_BLOB ||
        source->DataType != value.DataType || column->DataType != value.DataType ||
        int32_t(source->PhysicalSize) > kMaxCopiedValue)
      continue;
    copies[i].Source = source;
    copies[i].Copy = TDataCursor::PlanFieldCopy(*column, *source);
  }
  return copies;
}

}  // namespace

// --- Collecting the rows of UPDATE and DELETE ---------------------------------------------------

namespace {

// The qualifying rows: per row one record number per source table, in source-table order,
// the target's first.
struct TCollectedRows {
  size_t Width = 1;
  std::vector<int32_t> Numbers;
  int32_t Count() const { return int32_t(Numbers.size() / Width); }
  const int32_t* Row(int32_t k) const { return Numbers.data() + size_t(k) * Width; }
};

// The physical record number of a source table's current joined row; 0 for a NULL row.
int32_t CurrentRecordNumber(const TSourceTable& table) {
  if (table.RecordBuffer.empty()) return 0;
  const int32_t n = TDataCursor::GetBufferRecordNumber(table.RecordBuffer.data());
  if (n != 0 || table.Cursor == nullptr) return n;
  return table.Cursor->GetRecordNumber();
}

// The target's qualifying rows of a statement on the target alone: the WHERE condition as a
// filter on the write cursor (answered from the indexes where it can be), walked in physical
// order.
TCollectedRows CollectTargetRows(TDataQuery& query, TDataChangeTarget& target) {
  TCollectedRows rows;
  TDataCursor& cursor = *target.Cursor;
  TFilter* filter = nullptr;
  auto dropFilter = ScopeExit([&] {
    if (filter != nullptr) cursor.DropFilter(filter);
  });
  if (query.Statement->ParameterCount > 0) query.ReverifyConditions();
  if (query.WhereExpression) {
    filter = cursor.AddFilter(std::string(), {}, nullptr, query.WhereExpression.get());
    cursor.ActivateFilter(filter);
  }
  cursor.SetToBegin();
  while (cursor.GetNextRecord(target.Before.data()) == 0) {
    const int32_t n = cursor.GetRecordNumber();
    if (n > 0) rows.Numbers.push_back(n);
  }
  return rows;
}

// The qualifying joined rows through the executor's joins and WHERE split, the target kept as
// the driver. Each target record once, with the other tables' records of its first joined row
// (`withOthers`: UPDATE, whose values may read them).
TCollectedRows CollectJoinedRows(TDataQuery& query, TDataChangeTarget& target, bool withOthers) {
  query.PrepareRowSearch();
  auto restore = ScopeExit([&] { query.SetRefreshSuppressed(false); });
  // A re-rooted join would make another table the one whose rows are changed.
  if (query.DriverTable() != target.Table)
    query.Statement->RaiseExecutionError("Internal error: the target table " +
                                         target.Table->CorrelationName +
                                         " must drive the rows of the statement");
  TCollectedRows rows;
  rows.Width = withOthers ? query.SourceTables.size() : 1;
  std::unordered_set<int32_t> seen;
  for (bool more = query.FirstJoinedRow(); more; more = query.NextJoinedRow()) {
    if (!query.RowQualifies()) continue;
    const int32_t n = CurrentRecordNumber(*target.Table);
    if (n <= 0 || !seen.insert(n).second) continue;
    rows.Numbers.push_back(n);
    if (!withOthers) continue;
    for (const auto& table : query.SourceTables)
      if (table.get() != target.Table) rows.Numbers.push_back(CurrentRecordNumber(*table));
  }
  return rows;
}

// Reads the other source tables' records of a collected row into their record buffers (a NULL
// row for 0), in the order CollectJoinedRows stored them.
void LoadJoinedRow(TDataQuery& query, const TDataChangeTarget& target, const int32_t* numbers) {
  size_t column = 1;
  for (const auto& table : query.SourceTables) {
    if (table.get() == target.Table) continue;
    const int32_t n = numbers[column++];
    std::vector<uint8_t>& buffer = table->RecordBuffer;
    if (n <= 0 || table->Cursor == nullptr) {
      std::fill(buffer.begin(), buffer.end(), uint8_t(0));
      continue;
    }
    table->Cursor->ReadPhysicalRecord(n);
    const TRecord* record = table->Cursor->CurrentRecord();
    std::memcpy(buffer.data(), record->Data(),
                std::min(buffer.size(), size_t(table->Cursor->GetRecordSize())));
  }
}

TCollectedRows FindQualifyingRows(TDataQuery& query, TDataChangeTarget& target,
                                  bool withOthers) {
  // An IN sub-query reads the outer row through the source cursor: only the joined walk has it.
  // The joined walk also writes the plan's "Tables Involved" and WHERE sections.
  if (query.SourceTables.size() > 1 || query.PlanWanted() ||
      sqlcond::RefersToSeveral(query, query.WhereExpression.get()))
    return CollectJoinedRows(query, target, withOthers);
  return CollectTargetRows(query, target);
}

}  // namespace

// --- TDataQuery -------------------------------------------------------------------------------

bool TDataQuery::ExecuteDataChange() {
  switch (StatementKind) {
    case TStatementKind::Insert:
      if (!SubQueries.empty() && SubQueries.front()->SubQueryRole == TSubQueryRole::InsertSource)
        return ExecuteInsertSelect();
      ExecuteInsertValues();
      return true;
    case TStatementKind::Update:
      return ExecuteUpdate();
    default:
      return ExecuteDelete();
  }
}

void TDataQuery::SetRefreshSuppressed(bool flag) {
  const TSourceTable* target = DriverTable();
  if (target == nullptr) return;
  for (const auto& table : SourceTables)
    if (table->Cursor != nullptr && CompareText(table->DatabaseName, target->DatabaseName) == 0 &&
        CompareText(table->TableName, target->TableName) == 0)
      table->Cursor->SuspendRefresh = flag;
}

void TDataQuery::ExecuteInsertValues() {
  RowsAffected = 0;
  OpenIdentityTables();
  TDataChangeTarget& target = OpenChangeTarget(*this);
  TDataCursor& cursor = *target.Cursor;
  uint8_t* record = target.Record.data();
  cursor.InitRecord(record);
  auto freeBlobs = ScopeExit([&] { cursor.FreeAllBlobs(true, true); });
  WriteColumnValues(*this, target, record, "INSERT", false);
  cursor.AppendRecord(record, {.ComputeHash = true});
  RowsAffected = 1;
}

bool TDataQuery::ExecuteInsertSelect() {
  TDataQuery& source = *SubQueries.front();
  TDataCursor* result = source.ResultCursor;
  if (result == nullptr) Statement->RaiseExecutionError("No result of the INSERT's SELECT");
  TDataChangeTarget& target = OpenChangeTarget(*this);
  TDataCursor& cursor = *target.Cursor;
  WriteTablesInvolvedPlan(&cursor);
  TChangeRun run(*this, target, result->GetRecordCount());
  std::vector<uint8_t> row(size_t(result->GetRecordSize()), 0);
  TResultRow current{result, row.data(), source.ResultIsSourceCursor};
  std::vector<TResultColumnCopy> copies = PlanResultColumnCopies(*this, *result, cursor);
  uint8_t* record = target.Record.data();
  result->SetToBegin();
  int32_t k = 0;
  bool cancelled = false;
  while (result->GetNextRecord(row.data()) == 0) {
    if (!run.Continue(++k)) {
      cancelled = true;
      break;
    }
    if (TDataCursor::GetBufferRecordStatus(row.data()) == 1) continue;
    if (current.Live) result->CalculateFields(row.data());
    cursor.InitRecord(record);
    auto freeBlobs = ScopeExit([&] { cursor.FreeAllBlobs(true, true); });
    for (size_t i = 0; i < copies.size(); ++i) {
      if (const TResultColumnCopy& copy = copies[i]; copy.Source != nullptr) {
        cursor.CopyField(copy.Copy, record, row.data());
        continue;
      }
      EvaluateExpression(*UpdateValues[i]->Expression, nullptr, &current, LocaleId,
                         &ReadResultColumn);
      WriteColumnValue(*this, target, record, *UpdateFields[i], *UpdateValues[i], "INSERT",
                       false);
    }
    cursor.AppendRecord(record, {.ComputeHash = true});
    run.RowDone();
  }
  return run.Finish(cancelled);
}

bool TDataQuery::ExecuteUpdate() {
  TDataChangeTarget& target = OpenChangeTarget(*this);
  const TCollectedRows rows = FindQualifyingRows(*this, target, true);
  TDataCursor& cursor = *target.Cursor;
  TChangeRun run(*this, target, rows.Count());
  uint8_t* record = target.Record.data();
  uint8_t* before = target.Before.data();
  bool cancelled = false;
  for (int32_t k = 0; k < rows.Count(); ++k) {
    if (!run.Continue(k + 1)) {
      cancelled = true;
      break;
    }
    const int32_t* numbers = rows.Row(k);
    if (!ReadTargetRecord(cursor, numbers[0], before)) continue;
    if (rows.Width > 1) LoadJoinedRow(*this, target, numbers);
    std::memcpy(record, before, target.Record.size());
    cursor.GetCurrentRecord(record, true);
    {
      auto cancelEdit = ScopeFail([&] { cursor.CancelRecord(); });
      auto freeBlobs = ScopeExit([&] { cursor.FreeAllBlobs(true, true); });
      WriteColumnValues(*this, target, record, "UPDATE", true);
      cursor.ModifyRecord(record, {.UnlockAfter = true});
    }
    run.RowDone();
  }
  return run.Finish(cancelled);
}

bool TDataQuery::ExecuteDelete() {
  TDataChangeTarget& target = OpenChangeTarget(*this);
  const TCollectedRows rows = FindQualifyingRows(*this, target, false);
  TDataCursor& cursor = *target.Cursor;
  TChangeRun run(*this, target, rows.Count());
  uint8_t* record = target.Record.data();
  bool cancelled = false;
  for (int32_t k = 0; k < rows.Count(); ++k) {
    if (!run.Continue(k + 1)) {
      cancelled = true;
      break;
    }
    if (!ReadTargetRecord(cursor, rows.Row(k)[0], record)) continue;
    cursor.DeleteRecord(record, false);
    run.RowDone();
  }
  return run.Finish(cancelled);
}

}  // namespace tb

namespace tb {

// --- Preparation of the row search -----------------------------------------------------------

void TDataQuery::PrepareDataChangeExecution(bool targetWritable) {
  OpenSourceTables(targetWritable);
  for (const auto& table : SourceTables)
    table->AllocRecordBuffer(uint16_t(table->Cursor->GetRecordSize()));
  BuildJoinTree();
}

void TDataQuery::PrepareRowSearch() {
  // The source cursors only read: every change goes through the write cursor.
  if (DriverTable()->Cursor == nullptr) PrepareDataChangeExecution(false);
  ResetFilters();
  if (Statement->ParameterCount > 0) ReverifyConditions();
  RefreshSourceTables();
  WriteTablesInvolvedPlan();
  if (WhereExpression) {
    WriteWhereHeader();
    ApplyWhere(1);
  }
  if (HasJoins && SourceTables.size() > 1) OrderJoins();
  if (WhereExpression) ApplyWhere(2);
  SetRefreshSuppressed(true);
}

}  // namespace tb
