// Index choices of a SELECT made at preparation: an index of the driver table that gives the
// ORDER BY order (so a live result or a TOP scan can read in order), and the index or record
// count that answers a lone COUNT(*), MIN or MAX without scanning; and the rows of an ordered
// canned result, sorted before they are written (TSortedResultRows: in memory, or run by run
// through a scratch file and merged; under TOP only the first rows of the order are kept);
// result rows appended in runs (TResultRowRuns).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datatable.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/sqlresultview.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osfile.h"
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

// Bytes of a sort run read or written with one OS call.
constexpr size_t kRunTransferBytes = size_t(1) << 20;

std::atomic<size_t> sortRunBytes{DefaultSortRunBytes};
std::atomic<uint64_t> sortRunsWritten{0};

}  // namespace

size_t GetSortRunBytes() { return sortRunBytes.load(std::memory_order_relaxed); }

void SetSortRunBytes(size_t bytes) { sortRunBytes.store(bytes, std::memory_order_relaxed); }

uint64_t SortRunsWritten() { return sortRunsWritten.load(std::memory_order_relaxed); }

// The sorted runs of one ordered result: a file without a name beside the result's file, gone
// when closed (or with the process). Each run is its rows in key order, each row's key before
// its image. A failed read or write raises its error.
class TSortRunFile {
public:
  struct TRun {
    int64_t Offset;
    size_t Rows;
  };

  // Nil when no such file can be made there.
  static std::unique_ptr<TSortRunFile> Create(const std::string& beside) {
    const TOSHandle os = OSCreateUnnamedFile(beside);
    if (os == INVALID_OS_HANDLE) return nullptr;
    // Its errors name the folder, the file having no name.
    const size_t slash = beside.find_last_of("/\\");
    return std::unique_ptr<TSortRunFile>(
        new TSortRunFile(os, slash == std::string::npos ? "." : beside.substr(0, slash + 1)));
  }
  ~TSortRunFile() { OSCloseFile(os_); }
  TSortRunFile(const TSortRunFile&) = delete;
  TSortRunFile& operator=(const TSortRunFile&) = delete;

  int64_t Size() const { return size_; }
  void Append(const uint8_t* bytes, size_t count) {
    if (OSWriteAt(os_, bytes, int32_t(count), size_) != int32_t(count)) {
      GetDataEngine().SetLastOSError();
      GetDataEngine().RaiseWriteError(folder_);
    }
    size_ += int64_t(count);
  }
  void Read(int64_t offset, uint8_t* dest, size_t count) const {
    if (OSReadAt(os_, dest, int32_t(count), offset) != int32_t(count)) Raise(TABRA_READERR);
  }

  std::vector<TRun> Runs;

private:
  TSortRunFile(TOSHandle os, std::string folder) : os_(os), folder_(std::move(folder)) {}
  [[noreturn]] void Raise(uint16_t code) const {
    TDataEngine& engine = GetDataEngine();
    engine.SetLastOSError();
    engine.RaiseError(code, {.Table = folder_});
  }

  TOSHandle os_;
  std::string folder_;
  int64_t size_ = 0;
};

TSortedResultRows::TSortedResultRows(TDataCursor& result, bool wanted,
                                     const TAppendOptions& options, int64_t limit)
    : result_(result), options_(options), rowSize_(size_t(result.GetRecordSize())),
      runBytes_(GetSortRunBytes()), limit_(limit) {
  if (!wanted || result.DeferredKeys == nullptr ||
      (result.DeferredIndexes & (1u << PRIMARY_INDEX_SLOT)) == 0 ||
      result.DeferredKeys->KeyDescription().IndexNo() != PRIMARY_INDEX_SLOT || !CanGather(result))
    return;
  keys_ = std::make_unique<TSortedKeys>(result.DeferredKeys->KeyDescription());
  // Each run past the budget is sorted in the same memory.
  keys_->KeepSortScratch();
  key_.assign(size_t(keys_->KeyDescription().GetKeySize()), 0);
  perChunk_ = std::max<size_t>(kGatherChunkBytes / std::max<size_t>(rowSize_, 1), 1);
  if (limit_ > 0) {
    // Cut down in memory while twice the rows kept fit the budget: the cut is known early and
    // drops most rows before they are copied. Some thousands of rows are gathered at least, so
    // that a small limit does not sort again after every few rows.
    const size_t perRow = keys_->BytesPerKey() + rowSize_;
    const size_t kept = size_t(limit_);
    const size_t budgetRows = runBytes_ / perRow;
    if (kept <= budgetRows / 2) cutAt_ = std::min(std::max<size_t>(2 * kept, 4096), budgetRows);
  }
}

TSortedResultRows::~TSortedResultRows() = default;

bool TSortedResultRows::CanGather(TDataCursor& result) {
  for (int32_t position = 1; position <= result.GetFieldCount(); ++position)
    if (result.GetFieldDefByPosition(position)->DataType == FLD_BLOB) return false;
  return true;
}

bool TSortedResultRows::Add(const uint8_t* row) {
  if (keys_ == nullptr) return false;
  if (limit_ >= 0) return AddLimited(row);
  const size_t wanted = keys_->Bytes() + keys_->BytesPerKey() + (count_ + 1) * rowSize_;
  if (count_ > 0 && wanted > runBytes_ && WriteRun()) {
    // The run went out: this row starts the next.
  } else if (keys_->Bytes() + (count_ + 1) * rowSize_ + key_.size() > TSortedKeys::MAX_SORT_BYTES) {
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
  keys_->Add(key_.data(), int32_t(count_ - 1));
  return true;
}

bool TSortedResultRows::AddLimited(const uint8_t* row) {
  if (limit_ == 0) return true;
  if (count_ >= cutAt_) {
    KeepFirstRows();
  } else if (count_ > 0 && cutAt_ == SIZE_MAX &&
             keys_->Bytes() + keys_->BytesPerKey() + (count_ + 1) * rowSize_ > runBytes_ &&
             !WriteRun()) {
    // No scratch file: the rows are cut down in memory from here on, at twice the limit.
    cutAt_ = std::max<size_t>(2 * size_t(limit_), count_ + 1);
    if (count_ > size_t(limit_)) KeepFirstRows();
  }
  if (count_ == chunks_.size() * perChunk_)
    chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(perChunk_ * rowSize_));
  uint8_t* copy = Row(count_);
  std::memcpy(copy, row, rowSize_);
  TDataCursor::SetBufferRecordID(copy, 0);
  keys_->KeyDescription().BuildKey(copy, key_.data());
  // A key equal to the cut's follows the limit_ rows up to the cut, which all came before it.
  if (!cut_.empty() && keys_->CompareKeys(key_.data(), cut_.data()) >= 0) return true;
  keys_->Add(key_.data(), int32_t(count_++));
  return true;
}

void TSortedResultRows::KeepFirstRows() {
  keys_->Sort();
  const size_t kept = RowsKept(count_);
  const size_t keySize = key_.size();
  // The rows kept go in order into the spare chunks, and their keys are added again in that
  // order: a later row equal to one of them gets a higher number, and so stays behind it.
  while (spareChunks_.size() * perChunk_ < kept)
    spareChunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(perChunk_ * rowSize_));
  std::vector<uint8_t> keys(kept * keySize);
  for (size_t i = 0; i < kept; ++i) {
    std::memcpy(spareChunks_[i / perChunk_].get() + (i % perChunk_) * rowSize_,
                Row(size_t(keys_->RecordNo(i))), rowSize_);
    std::memcpy(keys.data() + i * keySize, keys_->Key(i), keySize);
  }
  chunks_.swap(spareChunks_);
  keys_->Clear();
  for (size_t i = 0; i < kept; ++i) keys_->Add(keys.data() + i * keySize, int32_t(i));
  count_ = kept;
  if (kept == size_t(limit_)) cut_.assign(keys.end() - ptrdiff_t(keySize), keys.end());
}

bool TSortedResultRows::WriteRun() {
  if (noRunFile_) return false;
  if (runFile_ == nullptr) {
    TDataTable* table = result_.Table();
    if (table != nullptr && !table->DataFile().InMemory)
      runFile_ = TSortRunFile::Create(table->DataFile().GetFileName());
    if (runFile_ == nullptr) {
      noRunFile_ = true;
      return false;
    }
  }
  keys_->Sort();
  const size_t keySize = key_.size();
  const size_t entry = keySize + rowSize_;
  // Under a limit a run keeps its first rows alone; the last of them is the new cut (every row
  // gathered since the last cut has a lower key than that one).
  const size_t written = RowsKept(count_);
  if (limit_ > 0 && written == size_t(limit_))
    cut_.assign(keys_->Key(written - 1), keys_->Key(written - 1) + keySize);
  const size_t perWrite = std::clamp<size_t>(kRunTransferBytes / entry, 1, written);
  const auto out = std::make_unique_for_overwrite<uint8_t[]>(perWrite * entry);
  const int64_t offset = runFile_->Size();
  // The keys in order lie at random places of the key store, their rows at random places of
  // the chunks: both are asked for a few rows ahead.
  constexpr size_t kAhead = 8;
  size_t held = 0;
  for (size_t i = 0; i < written; ++i) {
    if (i + kAhead < written) {
      keys_->Prefetch(i + kAhead);
      __builtin_prefetch(Row(size_t(keys_->RecordNo(i + kAhead / 2))));
    }
    uint8_t* at = out.get() + held * entry;
    std::memcpy(at, keys_->Key(i), keySize);
    std::memcpy(at + keySize, Row(size_t(keys_->RecordNo(i))), rowSize_);
    if (++held == perWrite) {
      runFile_->Append(out.get(), held * entry);
      held = 0;
    }
  }
  if (held > 0) runFile_->Append(out.get(), held * entry);
  runFile_->Runs.push_back({offset, written});
  sortRunsWritten.fetch_add(1, std::memory_order_relaxed);
  keys_->Clear();
  count_ = 0;
  return true;
}

void TSortedResultRows::MergeRuns(TSortedKeys& keys, TResultRowRuns& runs) {
  const size_t keySize = key_.size();
  const size_t entry = keySize + rowSize_;
  const size_t stored = runFile_->Runs.size();
  // Each run is read a block at a time; the blocks share half the run budget.
  const size_t perBlock = std::clamp<size_t>(runBytes_ / 2 / stored / entry, 1,
                                             std::max<size_t>(kRunTransferBytes / entry, 1));
  struct TSource {
    int64_t Offset;
    size_t Left;  // rows of the run not read yet
    size_t At = 0;
    size_t Held = 0;
    std::unique_ptr<uint8_t[]> Block;
  };
  std::vector<TSource> sources;
  sources.reserve(stored);
  const auto load = [&](TSource& source) {
    const size_t n = std::min(perBlock, source.Left);
    runFile_->Read(source.Offset, source.Block.get(), n * entry);
    source.Offset += int64_t(n * entry);
    source.Left -= n;
    source.At = 0;
    source.Held = n;
  };
  for (const TSortRunFile::TRun& run : runFile_->Runs) {
    sources.push_back({run.Offset, run.Rows});
    sources.back().Block = std::make_unique_for_overwrite<uint8_t[]>(perBlock * entry);
    load(sources.back());
  }
  // Source `stored` is the last run, sorted in memory.
  size_t next = 0;
  const auto keyOf = [&](size_t s) {
    return s < stored ? sources[s].Block.get() + sources[s].At * entry : keys.Key(next);
  };
  // Equal keys come from the earlier run first: the runs hold the rows in the order they came.
  const auto after = [&](size_t a, size_t b) {
    const int c = keys.CompareKeys(keyOf(a), keyOf(b));
    return c != 0 ? c > 0 : a > b;
  };
  std::vector<size_t> heap;
  for (size_t s = 0; s < stored; ++s)
    if (sources[s].Held > 0) heap.push_back(s);
  if (keys.Size() > 0) heap.push_back(stored);
  std::make_heap(heap.begin(), heap.end(), after);
  for (size_t left = RowsKept(SIZE_MAX); !heap.empty() && left > 0; --left) {
    std::pop_heap(heap.begin(), heap.end(), after);
    const size_t s = heap.back();
    bool more = false;
    if (s < stored) {
      TSource& source = sources[s];
      // The block's rows are ours to hand over: the append may write into the buffer it gets.
      runs.Add(source.Block.get() + source.At * entry + keySize);
      if (++source.At < source.Held) more = true;
      else if (source.Left > 0) {
        load(source);
        more = true;
      }
    } else {
      runs.Add(Row(size_t(keys.RecordNo(next))));
      more = ++next < keys.Size();
    }
    if (more) std::push_heap(heap.begin(), heap.end(), after);
    else heap.pop_back();
  }
}

void TSortedResultRows::Flush() {
  if (keys_ == nullptr) return;
  const std::unique_ptr<TSortedKeys> keys = std::move(keys_);
  auto release = ScopeExit([&] {
    chunks_.clear();
    count_ = 0;
    runFile_.reset();
  });
  keys->Sort();
  const size_t count = RowsKept(keys->Size());
  size_t total = count;
  if (runFile_ != nullptr)
    for (const TSortRunFile::TRun& run : runFile_->Runs) total += run.Rows;
  total = RowsKept(total);
  // The result's deferred index takes a key of each row appended: room for them all at once
  // (within what it may hold), so that a large result's keys are not copied again as they grow.
  if (TSortedKeys* deferred = result_.DeferredKeys.get();
      deferred != nullptr &&
      (deferred->Size() + total) * deferred->BytesPerKey() <= TSortedKeys::MAX_SORT_BYTES)
    deferred->Reserve(deferred->Size() + total);
  TResultRowRuns runs(result_, options_);
  if (runFile_ != nullptr && !runFile_->Runs.empty()) {
    // Rows past the sort's budget: a result file that they take past its memory goes to disk
    // before them, instead of filling its memory first only to copy it out.
    result_.Table()->DataFile().ExpectHeldAppends(int64_t(total));
    MergeRuns(*keys, runs);
    runs.Flush();
    return;
  }
  // The rows are visited in key order, which is scattered over the gathered images: their
  // numbers are read in one tight pass (whose independent loads overlap), and each image is
  // fetched into the cache a few appends ahead of its own.
  std::vector<int32_t> order(count);
  for (size_t i = 0; i < count; ++i) order[i] = keys->RecordNo(i);
  constexpr size_t kAhead = 8;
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
