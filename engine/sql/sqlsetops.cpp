// UNION, INTERSECT and EXCEPT (with and without ALL): the results of the set operands, already
// produced, are merged one after the other into this query's result table through a temporary
// "Merge" index on the rows' 16-byte digest (RecordHash). An operand of plain rows without
// blobs keeps them in memory (HeldRows) instead of writing its own result table, up to
// MaxDigestRows rows; past that it writes them after all.
//
// UNION, INTERSECT and EXCEPT without ALL make the index unique, so building it drops the rows
// whose digest repeats in the result so far; their ALL forms keep duplicates and match row for
// row. UNION keeps the digests in memory instead while they fit, with the same outcome.
// INTERSECT marks each matched row in the hidden "Sys__Intersect__Mark" column and then
// deletes the unmarked ones. Every mark is cleared before each INTERSECT operand, so a row kept
// by an earlier INTERSECT must match the later one again to stay.
#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/expr/expconvert.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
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

}  // namespace

bool TDataQuery::HoldsOperandRows() const {
  if (SetOperation == TSetOperation::None || !TargetTableName.empty() || HasOrderBy ||
      TopCount >= 0 || ResultCursor == nullptr)
    return false;
  // A blob is written to the result's blob file as its row is appended.
  const TDataCursor& result = *ResultCursor;
  for (int32_t position = 1; position <= result.GetFieldCount(); ++position)
    if (result.GetFieldDefByPosition(position)->DataType == FLD_BLOB) return false;
  return true;
}

int64_t TDataQuery::HeldRowCount() const {
  const size_t rowSize = RowBuffer.size();
  return RowsHeld && rowSize > 0 ? int64_t(HeldRows.size() / rowSize) : 0;
}

void TDataQuery::SpillHeldRows() {
  if (!RowsHeld) return;
  RowsHeld = false;
  const size_t rowSize = RowBuffer.size();
  std::vector<uint8_t> row(rowSize, 0);
  for (size_t at = 0; at + rowSize <= HeldRows.size(); at += rowSize) {
    std::memcpy(row.data(), HeldRows.data() + at, rowSize);
    ResultCursor->AppendRecord(row.data(),
                               {.KeepAutoIncValues = true, .ComputeHash = HashesResultRows()});
  }
  std::vector<uint8_t>().swap(HeldRows);
}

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

void TDataQuery::AddMergeIndex(TSetOperation operation) {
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

void TDataQuery::DropMergeIndex() {
  if (!MergeIndexActive) return;
  MergeIndexActive = false;
  ResultCursor->DeleteIndex(kMergeIndex);
  ResultCursor->SwitchIndex(0);
}

void TDataQuery::ClearIntersectMarks() {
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
  const size_t size = size_t(result.GetRecordSize());
  std::vector<uint8_t> row(size, 0), found(size, 0);
  const std::vector<int16_t> mine = VisibleFieldNumbers(*this);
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

    const std::vector<int16_t> theirs = VisibleFieldNumbers(operand);
    const size_t recordSize = size_t(source.GetRecordSize());
    std::vector<uint8_t> record(recordSize, 0);
    std::vector<uint8_t> value(2 * MAX_STRING_FIELD_SIZE + CONVERT_TEXT_ROOM + 64, 0);
    size_t heldAt = 0;
    auto nextSourceRow = [&] {
      if (!operand.RowsHeld) return source.GetNextRecord(record.data()) == 0;
      if (heldAt + recordSize > operand.HeldRows.size()) return false;
      std::memcpy(record.data(), operand.HeldRows.data() + heldAt, recordSize);
      heldAt += recordSize;
      return true;
    };
    if (!operand.RowsHeld) source.SetToBegin();
    while (nextSourceRow()) {
      if (!operand.RowsHeld &&
          TDataCursor::GetBufferRecordStatus(record.data()) == RECORD_FREE)
        continue;
      result.InitRecord(row.data());
      for (size_t k = 0; k < mine.size() && k < theirs.size(); ++k) {
        const TFieldDefinition& to = *result.FindTableFieldDefByNumber(mine[k]);
        const TFieldDefinition& from = *source.GetFieldDef(theirs[k]);
        bool isNull = true;
        if (from.DataType == FLD_BLOB) {
          source.ReadFieldValue(from, record.data(), isNull, nullptr);
          if (isNull) continue;
          const int32_t length = source.OpenBlob(theirs[k], record.data(), 1, false, false, false);
          std::vector<uint8_t> bytes(size_t(std::max(length, 0)) + 1, 0);
          if (length > 0) source.GetBlob(theirs[k], record.data(), false, 0, length, bytes.data());
          source.FreeBlob(theirs[k], record.data(), false, false);
          result.OpenBlob(mine[k], row.data(), 2, false, false, false);
          result.PutBlob(mine[k], row.data(), false, 0, length, bytes.data());
          continue;
        }
        // Bytes past the value stay zero, as the row digests need; only what the read, the
        // conversion and the write can reach is cleared.
        const size_t widest =
            std::max<size_t>(uint16_t(from.PhysicalSize), uint16_t(to.PhysicalSize));
        const size_t reach = std::min(value.size(), widest + CONVERT_TEXT_ROOM + 64);
        std::fill(value.begin(), value.begin() + ptrdiff_t(reach), uint8_t(0));
        source.ReadFieldValue(from, record.data(), isNull, value.data());
        if (from.FieldNo < 0) isNull = false;
        if (isNull) continue;
        if ((from.DataType != to.DataType || from.PhysicalSize != to.PhysicalSize ||
             from.Scale != to.Scale) &&
            !ConvertFieldValue(from.DataType, from.PhysicalSize, value.data(), to.Scale,
                               to.PhysicalSize, to.DataType))
          Statement->RaiseExecutionError(
              "Internal error: type mismatch between columns in UNION, INTERSECT, or EXCEPT "
              "operation");
        result.SetField(mine[k], row.data(), false, false, value.data());
      }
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
    }
    if (digestsInMemory) KeepResultViewCurrent(result);
    std::vector<uint8_t>().swap(operand.HeldRows);
    if (IsIntersect(op) && mark != nullptr)
      DeleteResultRows(result, found.data(),
                       [&](const uint8_t* candidate) { return !IsMarked(*mark, candidate); });
    DropMergeIndex();
    result.SwitchIndex(0);
  }
  BuildDeferredResultIndexes();
  if (TopCount >= 0) {
    result.SwitchIndex(0);
    while (result.GetRecordCount() > TopCount) {
      result.SetToEnd();
      if (result.GetPriorRecord(found.data()) != 0) break;
      result.DeleteRecord(found.data(), true);
      KeepResultViewCurrent(result);
    }
  }
}

}  // namespace tb
