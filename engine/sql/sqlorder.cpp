// Index choices of a SELECT made at preparation: an index of the driver table that gives the
// ORDER BY order (so a live result or a TOP scan can read in order), and the index or record
// count that answers a lone COUNT(*), MIN or MAX without scanning; and the rows of an ordered
// canned result, sorted in memory before they are written (TSortedResultRows); result rows
// appended in runs (TResultRowRuns).
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// Bytes of one chunk of the rows an ordered result gathers.
constexpr size_t kGatherChunkBytes = size_t(1) << 20;

// The visible result column at 1-based select-list position n, or nil.
TResultField* VisibleResultColumn(const TDataQuery& query, int n) {
  for (const auto& field : query.ResultFields)
    if (!field->HiddenAggregate && --n == 0) return field.get();
  return nullptr;
}

// The driver index slots in the order they are tried: the primary, then each secondary.
template <class F>
bool ForEachIndex(TDataCursor& cursor, F&& visit) {
  const int32_t secondary = cursor.GetIndexCount();
  for (int32_t slot = 0; slot <= secondary; ++slot)
    if (visit(slot, cursor.GetIndexDef(slot))) return true;
  return false;
}

}  // namespace

TSortedResultRows::TSortedResultRows(TDataCursor& result, bool wanted,
                                     const TAppendOptions& options)
    : result_(result), options_(options), rowSize_(size_t(result.GetRecordSize())) {
  if (!wanted || result.DeferredKeys == nullptr ||
      (result.DeferredIndexes & (1u << PRIMARY_INDEX_SLOT)) == 0 ||
      result.DeferredKeys->KeyDescription().IndexNo() != PRIMARY_INDEX_SLOT)
    return;
  for (int32_t position = 1; position <= result.GetFieldCount(); ++position)
    if (result.GetFieldDefByPosition(position)->DataType == FLD_BLOB) return;
  keys_ = std::make_unique<TSortedKeys>(result.DeferredKeys->KeyDescription());
  key_.assign(size_t(keys_->KeyDescription().GetKeySize()), 0);
  perChunk_ = std::max<size_t>(kGatherChunkBytes / std::max<size_t>(rowSize_, 1), 1);
}

TSortedResultRows::~TSortedResultRows() = default;

bool TSortedResultRows::Add(const uint8_t* row) {
  if (keys_ == nullptr) return false;
  if (keys_->Bytes() + (count_ + 1) * rowSize_ + key_.size() > TSortedKeys::MAX_SORT_BYTES) {
    Flush();
    return false;
  }
  if (count_ == chunks_.size() * perChunk_)
    chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(perChunk_ * rowSize_));
  uint8_t* copy = Row(count_++);
  std::memcpy(copy, row, rowSize_);
  // The row's record ID is given when it is appended: until then equal keys are told apart by
  // arrival alone.
  TDataCursor::SetBufferRecordID(copy, 0);
  keys_->KeyDescription().BuildKey(copy, key_.data());
  keys_->Add(key_.data(), int32_t(keys_->Size()));
  return true;
}

void TSortedResultRows::Flush() {
  if (keys_ == nullptr) return;
  const std::unique_ptr<TSortedKeys> keys = std::move(keys_);
  auto release = ScopeExit([&] {
    chunks_.clear();
    count_ = 0;
  });
  keys->Sort();
  // The rows are visited in key order, which is scattered over the gathered images: their
  // numbers are read in one tight pass (whose independent loads overlap), and each image is
  // fetched into the cache a few appends ahead of its own.
  const size_t count = keys->Size();
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = keys->RecordNo(i);
  // The result's deferred index takes a key of each row appended: room for them all at once
  // (within what it may hold), so that a large result's keys are not copied again as they grow.
  if (TSortedKeys* deferred = result_.DeferredKeys.get();
      deferred != nullptr &&
      (deferred->Size() + count) * deferred->BytesPerKey() <= TSortedKeys::MAX_SORT_BYTES)
    deferred->Reserve(deferred->Size() + count);
  constexpr size_t kAhead = 8;
  TResultRowRuns runs(result_, options_);
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) __builtin_prefetch(Row(size_t(order[i + kAhead])));
    // The gathered images are ours to hand over: the append may write into the buffer it gets.
    runs.Add(Row(size_t(order[i])));
  }
  runs.Flush();
}

namespace {

// Bytes of rows copied before they are appended: enough for the append to run long, few enough
// to stay in the processor's cache.
constexpr size_t kRowRunBytes = 64 * 1024;

}  // namespace

TResultRowRuns::TResultRowRuns(TDataCursor& result, const TAppendOptions& options)
    : result_(result), options_(options), rowSize_(size_t(result.GetRecordSize())) {
  for (int32_t position = 1; position <= result.GetFieldCount() && !atOnce_; ++position)
    atOnce_ = result.GetFieldDefByPosition(position)->DataType == FLD_BLOB;
  // A result on disk (a table named by INTO among them) takes its rows one by one as before,
  // each stored when it comes: runs pay only where they go into a spilling file at once.
  TDataTable* table = result.Table();
  if (rowSize_ == 0 || table == nullptr || !table->DataFile().MovesHeldBlocks()) atOnce_ = true;
}

void TResultRowRuns::Add(uint8_t* row) {
  if (atOnce_) {
    result_.AppendRecord(row, options_);
    return;
  }
  // The run's room is taken with its first row: a statement that adds none pays nothing.
  if (rows_.capacity() == 0) rows_.reserve(std::max(kRowRunBytes / rowSize_, size_t(1)) * rowSize_);
  if (rows_.size() + rowSize_ > rows_.capacity()) Flush();
  rows_.insert(rows_.end(), row, row + rowSize_);
}

void TResultRowRuns::Flush() {
  if (rows_.empty()) return;
  // Emptied whether or not the run goes in: rows that failed are not offered again.
  auto empty = ScopeExit([&] { rows_.clear(); });
  result_.AppendRecords(rows_.data(), int32_t(rows_.size() / rowSize_), options_);
}

void TResultRowRuns::KeepRecordIDs(bool keep) {
  if (result_.KeepRecordIDs == keep) return;
  Flush();
  result_.KeepRecordIDs = keep;
}

void TDataQuery::FindOrderIndex() {
  OrderByIndexed = false;
  OrderByIndex = 0;
  OrderByComputed = false;
  TSourceTable* driver = DriverTable();
  if (OrderByFields.empty() || driver == nullptr || driver->Cursor == nullptr) return;
  TIndexDefinition wanted = EmptyIndexDefinition();
  int32_t count = 0;
  for (const auto& item : OrderByFields) {
    const TResultField* column = VisibleResultColumn(*this, item->ColumnNumber);
    if (column == nullptr) return;
    if (column->Computed) {
      OrderByComputed = true;
      return;
    }
    // An aggregate's value exists only in the result; a column of another table is not in
    // the driver's indexes.
    if (column->AggregateKind != TAggregateKind::None || column->SourceTable != driver) return;
    if (count >= MAX_INDEX_FIELDS) break;
    wanted.FieldNumbers[size_t(count)] = uint16_t(column->SourceFieldNumber);
    wanted.DescendingFields[size_t(count)] = item->Descending ? 1 : 0;
    if (item->Descending) wanted.Descending = 1;
    ++count;
  }
  if (!SetQueries.empty() || SetOperation != TSetOperation::None) return;
  wanted.FieldCount = uint8_t(count);
  wanted.CaseInsensitive = OrderByNoCase ? 1 : 0;
  TDataCursor& cursor = *driver->Cursor;
  const bool compareDirections = !ImplicitOrderBy;
  ForEachIndex(cursor, [&](int32_t slot, const TIndexDefinition& index) {
    if (!cursor.IndexMatchesFields(wanted, index, compareDirections, true)) return false;
    OrderByIndexed = true;
    OrderByIndex = uint8_t(slot);
    return true;
  });
}

void TDataQuery::FindFastAggregate() {
  FastAggregate = false;
  FastAggregateIndex = 0;
  TSourceTable* driver = DriverTable();
  if (SourceTables.size() != 1 || ResultFields.size() != 1 || !SubQueries.empty() ||
      !GroupByFields.empty() || driver == nullptr || driver->Cursor == nullptr)
    return;
  const TResultField& column = *ResultFields.front();
  if (column.CountsAllRows) {
    FastAggregate = true;
    return;
  }
  const bool minOrMax =
      column.AggregateKind == TAggregateKind::Min || column.AggregateKind == TAggregateKind::Max;
  if (!minOrMax || column.Computed || column.SourceTable != driver || column.SourceFieldNumber <= 0)
    return;
  TDataCursor& cursor = *driver->Cursor;
  const bool isString = column.SourceDataType == FLD_STRING;
  FastAggregate = ForEachIndex(cursor, [&](int32_t slot, const TIndexDefinition& index) {
    if (index.FullText != 0 || index.FieldCount == 0) return false;
    if (index.FieldNumbers[0] != uint16_t(column.SourceFieldNumber)) return false;
    if (isString && index.CaseInsensitive != 0) return false;
    FastAggregateIndex = uint8_t(slot);
    return true;
  });
}

}  // namespace tb
