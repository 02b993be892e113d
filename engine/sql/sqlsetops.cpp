// UNION, INTERSECT and EXCEPT (with and without ALL): the results of the set operands, already
// produced, are combined one after the other, left to right, into this query's result.
//
// While every row fits in memory (MaxDigestRows rows, MaxHeldRowBytes bytes), the combination
// is done on row images in memory (TRowSet: a 64-bit hash of the row's values with a full
// comparison on a hash match) and the result table is written once at the end, in the order
// of its index where it has one. The first query and the plain operands hand over their rows
// in memory (HeldRows) without writing a table; grouped and DISTINCT ones are read from theirs.
//
// Past that, the operands' rows are merged into the result table through a temporary "Merge"
// index on the rows' stored 16-byte digest (RecordHash). UNION, INTERSECT and EXCEPT without
// ALL make the index unique, so building it drops the rows whose digest repeats in the result
// so far; their ALL forms keep duplicates and match row for row. UNION keeps the digests in
// memory instead while they fit, with the same outcome. INTERSECT marks each matched row in
// the hidden "Sys__Intersect__Mark" column and then deletes the unmarked ones. Every mark is
// cleared before each INTERSECT operand, so a row kept by an earlier INTERSECT must match the
// later one again to stay.
//
// Both ways give the same rows: without ALL a row is kept once; UNION ALL keeps every row;
// INTERSECT ALL keeps as many of a row as both sides have, EXCEPT ALL takes away one for each
// the operand has.
#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/expconvert.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/sql/sqlrowset.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/base/unaligned.h"

namespace tb {

namespace {

constexpr const char* kMergeIndex = "Merge";

bool IsIntersect(TSetOperation op) {
  return op == TSetOperation::Intersect || op == TSetOperation::IntersectAll;
}

bool IsWithoutAll(TSetOperation op) {
  return op == TSetOperation::Union || op == TSetOperation::Intersect ||
         op == TSetOperation::Except;
}

std::vector<int16_t> VisibleFieldNumbers(const TDataQuery& query) {
  std::vector<int16_t> numbers;
  for (const auto& field : query.ResultFields)
    if (!field->HiddenAggregate) numbers.push_back(field->ResultFieldNumber);
  return numbers;
}

TDigest StampDigest(TDataCursor& cursor, uint8_t* row) {
  TDigest digest;
  cursor.ComputeRecordHash(row, digest);
  TDataCursor::SetBufferRecordHash(row, digest);
  return digest;
}

// Drops every row whose digest an earlier row (in slot order) has, as building a unique merge
// index over the result does, and leaves the digests of the rows kept in `seen`.
void DropRepeatedRows(TDataCursor& result, uint8_t* buffer, TDigestSet& seen) {
  DeleteResultRows(result, buffer, [&](const uint8_t* candidate) {
    return !seen.insert(TDataCursor::GetBufferRecordHash(candidate)).second;
  });
  KeepResultViewCurrent(result);
}

// The intersect mark of the result table: its last column, when it is the system one.
const TFieldDefinition* IntersectMark(TDataCursor& result) {
  const int32_t last = result.GetFieldCount();
  if (last <= 0) return nullptr;
  const TFieldDefinition* def = result.GetFieldDefByPosition(last);
  return def->DataType == FLD_BOOLEAN && def->Hidden != 0 ? def : nullptr;
}

bool IsMarked(const TFieldDefinition& mark, const uint8_t* row) {
  return row[size_t(mark.Offset)] != 0;
}

void SetMarked(const TFieldDefinition& mark, uint8_t* row) {
  row[size_t(mark.Offset)] = 1;
  StoreUnaligned<uint16_t>(row + size_t(mark.Offset) + 1, 1);
}

bool HasBlobColumn(const TDataCursor& cursor) {
  for (int32_t position = 1; position <= cursor.GetFieldCount(); ++position)
    if (cursor.GetFieldDefByPosition(position)->DataType == FLD_BLOB) return true;
  return false;
}

// Records of a table in physical order, skipping free slots; the active index is restored.
template <class F>
void ForEachStoredRow(TDataCursor& table, uint8_t* buffer, F&& visit) {
  const int32_t previous = table.ActiveIndex();
  table.SwitchIndex(PHYSICAL_ORDER_SLOT);
  table.SetToBegin();
  while (table.GetNextRecord(buffer) == 0)
    if (TDataCursor::GetBufferRecordStatus(buffer) != RECORD_FREE) visit(buffer);
  table.SwitchIndex(previous);
}

int64_t StoredRowCount(TDataCursor& table) {
  const int32_t previous = table.ActiveIndex();
  table.SwitchIndex(PHYSICAL_ORDER_SLOT);
  const int64_t rows = table.GetRecordCount();
  table.SwitchIndex(previous);
  return rows;
}

// A set operand's rows in its own result layout: those it held in memory, else its table's.
template <class F>
void ForEachOperandRow(TDataQuery& operand, F&& visit) {
  TDataCursor& source = *operand.ResultCursor;
  const size_t recordSize = size_t(source.GetRecordSize());
  if (operand.RowsHeld) {
    for (size_t at = 0; at + recordSize <= operand.HeldRows.size(); at += recordSize)
      visit(operand.HeldRows.data() + at);
    return;
  }
  std::vector<uint8_t> record(recordSize, 0);
  ForEachStoredRow(source, record.data(), visit);
}

// Copies a set operand's row into the result's layout, column by column in select-list order.
// A column of the same type, size and scale on both sides is copied as its slot (null flag and
// value bytes, cleared past the value by the operand's own field writer); the others go
// through the field reader, the type conversion and the field writer.
class TOperandRowCopier {
public:
  TOperandRowCopier(TDataQuery& query, TDataQuery& operand)
      : query_(query), result_(*query.ResultCursor), source_(*operand.ResultCursor) {
    const std::vector<int16_t> mine = VisibleFieldNumbers(query);
    const std::vector<int16_t> theirs = VisibleFieldNumbers(operand);
    for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
      TColumn column{mine[k], theirs[k], result_.FindTableFieldDefByNumber(mine[k]),
                     source_.GetFieldDef(theirs[k]), false};
      const TFieldDefinition& to = *column.To;
      const TFieldDefinition& from = *column.From;
      column.Slot = from.DataType == to.DataType && from.SubType == to.SubType &&
                    from.PhysicalSize == to.PhysicalSize && from.Scale == to.Scale &&
                    from.DataType != FLD_BLOB && from.FieldNo >= 0 && to.FieldNo >= 0 &&
                    from.Calculated == 0 && to.Calculated == 0;
      columns_.push_back(column);
    }
    value_.assign(2 * MAX_STRING_FIELD_SIZE + CONVERT_TEXT_ROOM + 64, 0);
  }

  // `row` becomes a fresh result row holding the operand's `record`.
  void Copy(uint8_t* record, uint8_t* row) {
    result_.InitRecord(row);
    for (const TColumn& column : columns_) {
      if (column.Slot) {
        std::memcpy(row + size_t(column.To->Offset), record + size_t(column.From->Offset),
                    size_t(column.To->PhysicalSize) + 1);
        continue;
      }
      if (column.From->DataType == FLD_BLOB) CopyBlob(column, record, row);
      else CopyValue(column, record, row);
    }
  }

private:
  struct TColumn {
    int16_t Mine = 0, Theirs = 0;
    const TFieldDefinition* To = nullptr;
    const TFieldDefinition* From = nullptr;
    bool Slot = false;
  };

  void CopyBlob(const TColumn& column, uint8_t* image, uint8_t* row) {
    bool isNull = true;
    source_.ReadFieldValue(*column.From, image, isNull, nullptr);
    if (isNull) return;
    const int32_t length = source_.OpenBlob(column.Theirs, image, 1, false, false, false);
    std::vector<uint8_t> bytes(size_t(std::max(length, 0)) + 1, 0);
    if (length > 0) source_.GetBlob(column.Theirs, image, false, 0, length, bytes.data());
    source_.FreeBlob(column.Theirs, image, false, false);
    result_.OpenBlob(column.Mine, row, 2, false, false, false);
    result_.PutBlob(column.Mine, row, false, 0, length, bytes.data());
  }

  void CopyValue(const TColumn& column, const uint8_t* record, uint8_t* row) {
    const TFieldDefinition& from = *column.From;
    const TFieldDefinition& to = *column.To;
    // Bytes past the value stay zero, as equal rows need; only what the read, the conversion
    // and the write can reach is cleared.
    const size_t widest = std::max<size_t>(uint16_t(from.PhysicalSize), uint16_t(to.PhysicalSize));
    const size_t reach = std::min(value_.size(), widest + CONVERT_TEXT_ROOM + 64);
    std::fill(value_.begin(), value_.begin() + ptrdiff_t(reach), uint8_t(0));
    bool isNull = true;
    source_.ReadFieldValue(from, record, isNull, value_.data());
    if (from.FieldNo < 0) isNull = false;
    if (isNull) return;
    if ((from.DataType != to.DataType || from.PhysicalSize != to.PhysicalSize ||
         from.Scale != to.Scale) &&
        !ConvertFieldValue(from.DataType, from.PhysicalSize, value_.data(), to.Scale,
                           to.PhysicalSize, to.DataType))
      query_.Statement->RaiseExecutionError(
          "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
          "operation");
    result_.SetField(column.Mine, row, false, false, value_.data());
  }

  TDataQuery& query_;
  TDataCursor& result_;
  TDataCursor& source_;
  std::vector<TColumn> columns_;
  std::vector<uint8_t> value_;
};

// The rows of `from` for which keep(row, hash) holds, in their order.
template <class F>
TRowSet KeptRows(const TRowShape& shape, const TRowSet& from, F&& keep) {
  TRowSet kept(shape);
  for (size_t n = 0; n < from.Size(); ++n)
    if (keep(from.Row(n), from.HashOf(n))) kept.Add(from.Row(n), from.HashOf(n));
  return kept;
}

// The first of each row of `from`, in their order.
TRowSet DistinctRows(const TRowShape& shape, const TRowSet& from) {
  TRowSet kept(shape);
  kept.Reserve(from.Size());
  for (size_t n = 0; n < from.Size(); ++n) kept.AddUnique(from.Row(n), from.HashOf(n));
  return kept;
}

// The rows of the combination so far (`rows`, without repeats when `distinct`) combined with
// one operand's, as the merge through the result table does.
void CombineInMemory(TDataQuery& query, TDataQuery& operand, const TRowShape& shape,
                     TRowSet& rows, bool& distinct) {
  const TSetOperation op = operand.SetOperation;
  TOperandRowCopier copier(query, operand);
  std::vector<uint8_t> row(shape.RowSize(), 0);
  // The operands' rows take new record IDs when they are written.
  auto copy = [&](uint8_t* record) {
    copier.Copy(record, row.data());
    TDataCursor::SetBufferRecordID(row.data(), 0);
  };
  if (IsWithoutAll(op) && !distinct) {
    rows = DistinctRows(shape, rows);
    distinct = true;
  }
  if (op == TSetOperation::Union || op == TSetOperation::UnionAll) {
    ForEachOperandRow(operand, [&](uint8_t* record) {
      copy(record);
      if (op == TSetOperation::UnionAll) rows.Add(row.data());
      else rows.AddUnique(row.data());
    });
    if (op == TSetOperation::UnionAll) distinct = false;
    return;
  }
  // INTERSECT and EXCEPT: the operand's rows, each once, with how often it has them.
  TRowSet theirs(shape);
  std::vector<uint32_t> counts;
  ForEachOperandRow(operand, [&](uint8_t* record) {
    copy(record);
    const uint64_t hash = shape.Hash(row.data());
    const int64_t found = theirs.Find(row.data(), hash);
    if (found >= 0) ++counts[size_t(found)];
    else {
      theirs.Add(row.data(), hash);
      counts.push_back(1);
    }
  });
  const bool intersect = IsIntersect(op);
  const bool all = !IsWithoutAll(op);
  rows = KeptRows(shape, rows, [&](const uint8_t* candidate, uint64_t hash) {
    const int64_t found = theirs.Find(candidate, hash);
    bool matched = found >= 0 && counts[size_t(found)] > 0;
    // With ALL each of the operand's rows matches one row of ours.
    if (matched && all) --counts[size_t(found)];
    return matched == intersect;
  });
}

}  // namespace

bool TDataQuery::HoldsOperandRows() const {
  // The first query of a set operation holds its rows as its operands do: its ORDER BY and
  // TOP apply to the combined result, after the merge.
  const bool operand = SetOperation != TSetOperation::None;
  const bool first = !operand && !SetQueries.empty();
  if (!(operand || first) || !TargetTableName.empty() || ResultCursor == nullptr) return false;
  if (operand && (HasOrderBy || TopCount >= 0)) return false;
  // A blob is written to the result's blob file as its row is appended.
  return !HasBlobColumn(*ResultCursor);
}

int64_t TQueryRunState::HeldRowCount() const {
  const size_t rowSize = RowBuffer.size();
  return RowsHeld && rowSize > 0 ? int64_t(HeldRows.size() / rowSize) : 0;
}

void TDataQuery::SpillHeldRows() {
  if (!RowsHeld) return;
  RowsHeld = false;
  // The first query's rows are found again by their stored digest in the merge, a DISTINCT
  // query's by its digest index.
  const TAppendOptions append{.KeepAutoIncValues = true,
                              .ComputeHash = HashesResultRows() || !SetQueries.empty() ||
                                             Distinct};
  const size_t rowSize = RowBuffer.size();
  // The held copies go as they are: the append writes only their slot numbers into them.
  if (rowSize > 0)
    ResultCursor->AppendRecords(HeldRows.data(), int32_t(HeldRows.size() / rowSize), append);
  std::vector<uint8_t>().swap(HeldRows);
}

namespace {

// Combines the set operands with the first query's rows in memory and writes the result table
// once; false, having changed nothing, when the rows do not fit or must stay in tables.
bool MergeInMemory(TDataQuery& query) {
  TDataCursor& result = *query.ResultCursor;
  // A table named by INTO and blobs stay with the table merge.
  if (!query.TargetTableName.empty() || HasBlobColumn(result)) return false;
  const int64_t stored = StoredRowCount(result);
  // Keys already handed to a deferred index cannot be taken back.
  if (stored > 0 && result.DeferredIndexes != 0) return false;
  int64_t rows = stored + query.HeldRowCount();
  size_t bytes = size_t(rows) * size_t(result.GetRecordSize());
  for (const auto& operand : query.SetQueries) {
    TDataCursor& source = *operand->ResultCursor;
    if (HasBlobColumn(source)) return false;
    const int64_t theirs = operand->RowsHeld ? operand->HeldRowCount() : StoredRowCount(source);
    rows += theirs;
    bytes += size_t(theirs) * size_t(source.GetRecordSize());
  }
  if (rows > MaxDigestRows || bytes > MaxHeldRowBytes) return false;

  const TRowShape shape(result);
  TRowSet combined(shape);
  combined.Reserve(size_t(stored + query.HeldRowCount()));
  const size_t rowSize = shape.RowSize();
  if (query.RowsHeld)
    for (size_t at = 0; at + rowSize <= query.HeldRows.size(); at += rowSize)
      combined.Add(query.HeldRows.data() + at);
  query.RowsHeld = false;
  std::vector<uint8_t>().swap(query.HeldRows);
  if (stored > 0) {
    std::vector<uint8_t> record(rowSize, 0);
    ForEachStoredRow(result, record.data(), [&](const uint8_t* row) { combined.Add(row); });
    EmptyTable(result);
  }
  bool distinct = false;
  for (const auto& operand : query.SetQueries) {
    CombineInMemory(query, *operand, shape, combined, distinct);
    operand->RowsHeld = false;
    std::vector<uint8_t>().swap(operand->HeldRows);
  }

  // The first query's rows keep the record IDs its generator gave them, where it kept the
  // source's; the operands' rows (ID 0, after every row of the first query) get new ones, as
  // in the table merge. A digest is stored only where an index of the result is built on it.
  const bool keepRecordIDs = result.KeepRecordIDs;
  const TAppendOptions append{.KeepAutoIncValues = true,
                              .ComputeHash = query.HashesResultRows() || query.Distinct};
  TSortedResultRows sorted(result, query.HasOrderBy && !keepRecordIDs, append);
  TResultRowRuns runs(result, append);
  for (size_t n = 0; n < combined.Size(); ++n) {
    uint8_t* row = combined.Row(n);
    runs.KeepRecordIDs(keepRecordIDs && TDataCursor::GetBufferRecordID(row) != 0);
    if (!sorted.Add(row)) runs.Add(row);
  }
  runs.Flush();
  result.KeepRecordIDs = false;
  sorted.Flush();
  KeepResultViewCurrent(result);
  return true;
}

// The combined result's indexes, then TOP: the rows past it in the result's order go.
void FinishMergedResult(TDataQuery& query) {
  TDataCursor& result = *query.ResultCursor;
  query.BuildDeferredResultIndexes();
  if (query.TopCount < 0) return;
  std::vector<uint8_t> found(size_t(result.GetRecordSize()), 0);
  result.SwitchIndex(0);
  while (result.GetRecordCount() > query.TopCount) {
    result.SetToEnd();
    if (result.GetPriorRecord(found.data()) != 0) break;
    result.DeleteRecord(found.data(), true);
    KeepResultViewCurrent(result);
  }
}

}  // namespace

bool TDataQuery::UnionsOnlyAppend() {
  TDataCursor& result = *ResultCursor;
  if (result.DeferredIndexes == 0) return false;
  const int32_t previous = result.ActiveIndex();
  result.SwitchIndex(PHYSICAL_ORDER_SLOT);
  int64_t rows = result.GetRecordCount();
  result.SwitchIndex(previous);
  // A UNION ALL before a later UNION is merged through a digest index of the result.
  const TSetOperation last = SetQueries.back()->SetOperation;
  for (const auto& operand : SetQueries) {
    const TSetOperation op = operand->SetOperation;
    if (op != TSetOperation::Union && !(op == TSetOperation::UnionAll && last == op)) return false;
    rows += operand->RowsHeld ? operand->HeldRowCount()
                              : int64_t(operand->ResultCursor->GetRecordCount());
  }
  return rows <= MaxDigestRows;
}

void TQueryRunState::AddMergeIndex(TSetOperation operation) {
  TDataCursor& result = *ResultCursor;
  TIndexDefinition merge = EmptyIndexDefinition();
  merge.Name.Set(kMergeIndex);
  merge.Compression = INDEXCOMP_DUPBYTE;
  merge.Unique = IsWithoutAll(operation) ? 1 : 0;
  merge.FieldNumbers[0] = INDEX_FIELD_RECORDHASH;
  merge.FieldCount = 1;
  result.AddSecondaryIndex(merge, true, false, false);
  result.SetIndexName(kMergeIndex);
  MergeIndexActive = true;
}

void TQueryRunState::DropMergeIndex() {
  if (!MergeIndexActive) return;
  MergeIndexActive = false;
  ResultCursor->DeleteIndex(kMergeIndex);
  ResultCursor->SwitchIndex(0);
}

void TQueryRunState::ClearIntersectMarks() {
  TDataCursor& result = *ResultCursor;
  const TFieldDefinition* mark = IntersectMark(result);
  if (mark == nullptr) return;
  std::vector<uint8_t> row(size_t(result.GetRecordSize()), 0);
  result.SetToBegin();
  while (result.GetNextRecord(row.data()) == 0) {
    if (!IsMarked(*mark, row.data())) continue;
    row[size_t(mark->Offset)] = 0;
    std::memset(row.data() + size_t(mark->Offset) + 1, 0, mark->PhysicalSize);
    result.ModifyRecord(row.data());
  }
}

void TDataQuery::MergeSetQueries() {
  if (SetQueries.empty()) return;
  TDataCursor& result = *ResultCursor;
  result.RefreshView();
  if (MergeInMemory(*this)) {
    FinishMergedResult(*this);
    return;
  }
  SpillHeldRows();
  const size_t size = size_t(result.GetRecordSize());
  std::vector<uint8_t> row(size, 0), found(size, 0);
  const TFieldDefinition* mark = IntersectMark(result);
  if (!UnionsOnlyAppend()) BuildDeferredResultIndexes();

  // The rows generated so far carry the digest of their columns only if their generator asked
  // for it; the merge index is built from the stored digests, so they are brought up to date.
  if (!ResultRowsHashed) {
    result.SwitchIndex(PHYSICAL_ORDER_SLOT);
    result.SetToBegin();
    while (result.GetNextRecord(row.data()) == 0) {
      TDigest digest;
      result.ComputeRecordHash(row.data(), digest);
      if (digest != TDataCursor::GetBufferRecordHash(row.data())) result.ModifyRecord(row.data());
    }
  }

  // Merged rows get record IDs of their own (the first query's rows may have kept theirs).
  result.KeepRecordIDs = false;
  const TSetOperation last = SetQueries.back()->SetOperation;
  for (const auto& operandPtr : SetQueries) {
    TDataQuery& operand = *operandPtr;
    const TSetOperation op = operand.SetOperation;
    TDataCursor& source = *operand.ResultCursor;
    // The operand's rows: in memory while it held them, else in its result table.
    const int64_t sourceRows =
        operand.RowsHeld ? operand.HeldRowCount() : int64_t(source.GetRecordCount());
    TDigestSet seen;
    const bool digestsInMemory =
        op == TSetOperation::Union &&
        int64_t(result.GetRecordCount()) + sourceRows <= MaxDigestRows;
    if (digestsInMemory) {
      seen.reserve(size_t(result.GetRecordCount()) + size_t(sourceRows));
      // Not physical order: its view is a bitmap over every record, which keeping current
      // after each append would rebuild whole.
      result.SwitchIndex(0);
      DropRepeatedRows(result, found.data(), seen);
    } else if (!(op == TSetOperation::UnionAll && last == TSetOperation::UnionAll)) {
      AddMergeIndex(op);
    }
    if (IsIntersect(op)) ClearIntersectMarks();

    TOperandRowCopier copier(*this, operand);
    ForEachOperandRow(operand, [&](uint8_t* record) {
      copier.Copy(record, row.data());
      // Every merged row carries its digest: a later operand's merge index is built from it.
      const TDigest digest = StampDigest(result, row.data());
      switch (op) {
        case TSetOperation::UnionAll:
          result.AppendRecord(row.data(), {.KeepAutoIncValues = true});
          break;
        case TSetOperation::Union:
          if (digestsInMemory ? seen.insert(digest).second
                              : !result.FindRecordKey(row.data(), found.data()))
            result.AppendRecord(row.data(), {.KeepAutoIncValues = true});
          break;
        case TSetOperation::Intersect:
          if (mark != nullptr && result.FindRecordKey(row.data(), found.data()) &&
              !IsMarked(*mark, found.data())) {
            SetMarked(*mark, found.data());
            result.ModifyRecord(found.data());
          }
          break;
        case TSetOperation::IntersectAll:
          if (mark != nullptr && result.FindRecordKey(row.data(), found.data())) {
            // One row per operand row: the first unmarked row of this digest.
            // The key ends with the record ID: the range spans every ID of this digest.
            std::vector<uint8_t> high(row);
            TDataCursor::SetBufferRecordID(row.data(), 0);
            TDataCursor::SetBufferRecordID(high.data(), INT32_MAX);
            result.SetRange(false, row.data(), 1, high.data(), 1);
            result.SetToBegin();
            while (result.GetNextRecord(found.data()) == 0) {
              if (IsMarked(*mark, found.data())) continue;
              SetMarked(*mark, found.data());
              result.ModifyRecord(found.data());
              break;
            }
            result.ResetRange();
          }
          break;
        case TSetOperation::Except:
        case TSetOperation::ExceptAll:
          if (result.FindRecordKey(row.data(), found.data())) result.DeleteRecord(found.data(), true);
          break;
        case TSetOperation::None:
          break;
      }
      result.FreeAllBlobs(true, true);
      // Only the merge index is searched while the operand merges.
      if (!digestsInMemory) KeepResultViewCurrent(result);
    });
    if (digestsInMemory) KeepResultViewCurrent(result);
    std::vector<uint8_t>().swap(operand.HeldRows);
    if (IsIntersect(op) && mark != nullptr)
      DeleteResultRows(result, found.data(),
                       [&](const uint8_t* candidate) { return !IsMarked(*mark, candidate); });
    DropMergeIndex();
    result.SwitchIndex(0);
  }
  FinishMergedResult(*this);
}

}  // namespace tb
