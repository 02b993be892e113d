// Keeping a result cursor's view current while a statement writes its result table.
//
// Appends and deletes made without repositioning leave the cursor's counts (range bounds, or
// the filter count in physical order) as they were; key searches and counts read through the
// view would then miss the rows just written. Writers that search the table they fill (groups,
// DISTINCT, set operations, TOP) call this after each change.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/sql/sqlrowset.h"
#include "engine/storage/base/digest.h"

namespace tb {

// Row digests held in memory, for the writers that drop repeated rows (DISTINCT, UNION): an
// index search per row reads a page at random, the set answers at once. Digests are MD5 values,
// so their first bytes hash them well.
struct TDigestHash {
  size_t operator()(const TDigest& digest) const {
    size_t h = 0;
    std::memcpy(&h, digest.data(), sizeof h);
    return h;
  }
};
using TDigestSet = std::unordered_set<TDigest, TDigestHash>;

// Rows up to which their digests are kept in memory (some 50 bytes each); beyond, the result
// table's digest index does the work. Tests lower it to reach that path on small tables.
inline int64_t MaxDigestRows = 2000000;
// Bytes of rows a set operand keeps in memory for the merge at the most (sqlsetops.cpp).
inline size_t MaxHeldRowBytes = size_t(256) << 20;
// Bytes of GROUP BY groups kept in memory before they go to the result table (sqlgroup.cpp).
// Tests lower it to merge groups into those written before.
inline size_t MaxGroupCacheBytes = size_t(64) << 20;

// Sets the row limit of the in-memory paths and the row hash mask (sqlrowset.h) for a scope and
// puts them back after: tests reach the spilled paths and the colliding hashes with it.
class TRowMemoryScope {
public:
  TRowMemoryScope(int64_t maxRows, uint64_t hashMask)
      : rows_(MaxDigestRows), mask_(RowHashMask) {
    MaxDigestRows = maxRows;
    RowHashMask = hashMask;
  }
  ~TRowMemoryScope() {
    MaxDigestRows = rows_;
    RowHashMask = mask_;
  }
  TRowMemoryScope(const TRowMemoryScope&) = delete;
  TRowMemoryScope& operator=(const TRowMemoryScope&) = delete;

private:
  int64_t rows_;
  uint64_t mask_;
};

inline void KeepResultViewCurrent(TDataCursor& result) {
  if (result.Filtered || result.RangeActive) result.RefreshView();
  else result.ComputeRangeBounds();
}

// Deletes every row of the result for which `doomed(row)` is true. The walk goes in physical
// order, where a deletion moves no other row (an index walk would skip the rows that slide into
// the deleted one's place); the active index is selected again afterwards.
template <class F>
void DeleteResultRows(TDataCursor& result, uint8_t* buffer, F&& doomed) {
  const int32_t previous = result.ActiveIndex();
  result.SwitchIndex(PHYSICAL_ORDER_SLOT);
  result.SetToBegin();
  while (result.GetNextRecord(buffer) == 0)
    if (doomed(buffer)) result.DeleteRecord(buffer, false);
  result.SwitchIndex(previous);
}

// Rows of a result appended a run at a time (TDataCursor::AppendRecords): each row is copied
// as it comes and the copies go into the result when a run is full and at Flush, in the order
// they came. Rows of a result with BLOB columns are appended at once (their BLOBs are open on
// the result cursor until the row is written), and so are those of a result not held in memory
// when the object is made. Rows not flushed are dropped with the object (a statement that failed
// part way).
class TResultRowRuns {
public:
  TResultRowRuns(TDataCursor& result, const TAppendOptions& options);
  TResultRowRuns(const TResultRowRuns&) = delete;
  TResultRowRuns& operator=(const TResultRowRuns&) = delete;

  // The row's stored slot number is written into it when it is appended at once.
  void Add(uint8_t* row);
  void Flush();
  // The rows added from here on keep their RecordIDs (TDataCursor::KeepRecordIDs); the run
  // so far is appended first under the setting it was added with.
  void KeepRecordIDs(bool keep);

private:
  TDataCursor& result_;
  TAppendOptions options_;
  size_t rowSize_ = 0;
  bool atOnce_ = false;
  std::vector<uint8_t> rows_;
};

// Bytes an ordered result sorts in memory at a time (its gathered rows, their keys and the
// sort's scratch), process-wide, read when the gathering starts. 32 MB: every screen's and
// report's result sorts at once; a larger one sorts run by run, each run written sorted to a
// scratch file, and the runs are merged as the rows go into the result, so that its sort holds
// no more memory however large it grows. Tests lower it.
inline constexpr size_t DefaultSortRunBytes = size_t(32) << 20;
size_t GetSortRunBytes();
void SetSortRunBytes(size_t bytes);
// Runs written to scratch files by the ordered results of the process so far.
uint64_t SortRunsWritten();

class TSortRunFile;  // sqlorder.cpp

// The rows of an ordered result gathered and appended in the order of the result's deferred
// primary index, so that the table is written once in its final order and a walk through that
// index reads its pages one after the other. Ties keep the order the rows came in, as their
// ascending record IDs would have. Past GetSortRunBytes the rows gathered so far are sorted and
// written to a scratch file beside the result as one run, and the gathering starts again in the
// same memory; Flush merges the runs with the rows still in memory. Rows with blobs are not
// gathered (their blobs are written as each row is appended). Where no scratch file can be made
// (a result in memory), the rows are gathered in memory up to TSortedKeys::MAX_SORT_BYTES: then
// the rows gathered so far are appended and the rest go straight in, the index still ordering
// them.
//
// With a limit (TOP n over an order no index gives), only the first n rows in that order are
// kept, equal keys still in the order they came: once n rows are known, the key of the n-th
// is the cut, and a row whose key is not below it is dropped as it comes (it would follow n
// rows that came before it). The gathered rows are cut down to the first n whenever they reach
// twice n (when n rows take at most half the budget: no run is written then), else each run
// written keeps only its first n rows; Flush appends no more than n. Where no scratch file can
// be made, the rows are cut down in memory whatever n is.
class TSortedResultRows {
public:
  // Gathers only when `wanted` and the result's primary index is deferred with its keys kept;
  // `limit` >= 0 keeps only the first `limit` rows in key order.
  TSortedResultRows(TDataCursor& result, bool wanted, const TAppendOptions& options,
                    int64_t limit = -1);
  TSortedResultRows(const TSortedResultRows&) = delete;
  TSortedResultRows& operator=(const TSortedResultRows&) = delete;
  ~TSortedResultRows();

  // Whether rows of this result can be gathered at all: not with BLOB columns.
  static bool CanGather(TDataCursor& result);
  // Rows are being gathered (Add takes them).
  bool Gathering() const { return keys_ != nullptr; }
  // Keeps a copy of the row (or, under a limit, drops a row that cannot be among the first);
  // false when not gathering (the caller appends it itself).
  bool Add(const uint8_t* row);
  // Appends the rows gathered so far in key order and gathers no more.
  void Flush();

private:
  // Add under a limit: the row's key against the cut, and room made by cutting the rows down
  // or writing a run.
  bool AddLimited(const uint8_t* row);
  // The rows gathered, sorted, cut down to the first limit_ in memory; the cut set.
  void KeepFirstRows();
  // Rows of the sorted gathering that a run or the flush keeps.
  size_t RowsKept(size_t gathered) const {
    return limit_ >= 0 ? std::min(gathered, size_t(limit_)) : gathered;
  }
  uint8_t* Row(size_t n) const { return chunks_[n / perChunk_].get() + (n % perChunk_) * rowSize_; }
  // The rows gathered so far, sorted, written to the scratch file as one run, and the gathering
  // started afresh; false, nothing changed, when there is no scratch file.
  bool WriteRun();
  // Flush of rows some of which went to runs: every run and the sorted rows in memory merged.
  void MergeRuns(TSortedKeys& keys, TResultRowRuns& runs);

  TDataCursor& result_;
  TAppendOptions options_;
  size_t rowSize_ = 0;
  size_t runBytes_ = 0;
  std::unique_ptr<TSortedKeys> keys_;
  // The rows in chunks of perChunk_ rows: gathering never moves a row gathered before, as one
  // growing buffer would (copying every row again, into freshly faulted pages, at each growth).
  // The chunks of a run written out take the next run's rows.
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
  size_t perChunk_ = 1;
  size_t count_ = 0;
  std::vector<uint8_t> key_;
  // The runs written out, in the order they were gathered; none while the rows fit the budget.
  std::unique_ptr<TSortRunFile> runFile_;
  bool noRunFile_ = false;  // one could not be made: the rows stay in memory
  // Rows kept at most (-1: all). The cut: the key of the limit_-th row in order so far (empty
  // until limit_ rows are known); every row kept since has a lower key.
  int64_t limit_ = -1;
  std::vector<uint8_t> cut_;
  // Gathered rows at which they are cut down in memory (SIZE_MAX: runs are written instead).
  size_t cutAt_ = SIZE_MAX;
  // The chunks the rows kept are copied into when they are cut down, then swapped in.
  std::vector<std::unique_ptr<uint8_t[]>> spareChunks_;
};

}  // namespace tb
