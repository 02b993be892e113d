// Records appended in runs (TDataCursor::AppendRecords): a query's result takes its rows by the
// thousand, and for such a table an append does little beyond giving the record its slot, its
// RecordID and its hash, moving the header's counters and handing its key to the deferred index.
// Those steps run for each record of a run as AppendRecord runs them, in the same order, and the
// run's images then go into the data file with one copy; the per-record steps that only guard
// against other users, triggers, indexes kept up as records come or a failure half way (locks,
// the index walk's keeper, the cache's buffer for the slot, the header mark) run once per run.
//
// The run is all or nothing: the images are made and the header's counters moved first, and when
// the data file does not take the images (its disk or memory failed) the counters
// are put back and the records go in one by one as before, so a run that fails leaves no trace.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/indexbuild.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/digest.h"

namespace tb {

namespace {

// Bytes of the images made at a time: a run's images stay in the processor's cache between
// being made and being copied into the file.
constexpr size_t kRunBytes = 64 * 1024;

}  // namespace

void TDataCursor::AppendRecords(uint8_t* records, int32_t count, const TAppendOptions& options) {
  const auto size = size_t(recordSize_);
  const auto perRun = int32_t(std::max<size_t>(1, kRunBytes / std::max<size_t>(size, 1)));
  int32_t at = 0;
  while (at < count) {
    const int32_t run = std::min(perRun, count - at);
    uint8_t* first = records + size_t(at) * size;
    if (!AppendsInRuns(options) || !AppendRun(first, run, options))
      for (int32_t i = 0; i < run; ++i) AppendRecord(first + size_t(i) * size, options);
    at += run;
  }
}

bool TDataCursor::AppendsInRuns(const TAppendOptions& options) {
  if (!AppendRecordRuns || table_ == nullptr || !open_ || ReadOnly || !Exclusive ||
      !NoTriggers || LocalCopy || options.Reposition || hasConstraints_ || InTransaction())
    return false;
  TDataTable& table = *table_;
  if (table.HasBlobFields()) return false;
  const TIndexFile& indexes = table.IndexFile();
  // The full-text index and every tree not deferred are written record by record.
  if (indexes.GetIndexDef(TEXT_INDEX_SLOT).FieldCount > 0) return false;
  const int32_t last = indexes.GetIndexCount();
  for (int32_t slot = 0; slot <= last; ++slot)
    if (indexes.GetIndexDef(slot).FieldCount > 0 &&
        (slot >= 32 || ((DeferredIndexes >> slot) & 1u) == 0))
      return false;
  // A free slot would be taken first: the run goes after the last slot only.
  TDataFile& file = table.DataFile();
  return file.GetRecordSize() == recordSize_ && file.Header().FirstFreeSlot == 0 &&
         file.GetFreeSlot() == file.GetLastBufferNumber() + 1 && file.MovesHeldBlocks();
}

bool TDataCursor::AppendRun(uint8_t* records, int32_t count, const TAppendOptions& options) {
  TDataTable& table = *table_;
  TDataFile& file = table.DataFile();
  const auto size = size_t(recordSize_);
  const int32_t first = file.GetLastBufferNumber() + 1;
  // The counters the images move, put back when the file does not take them.
  const int32_t lastRecordID = file.GetLastRecordID();
  const int32_t lastAutoInc = file.GetLastAutoInc();
  const int32_t sessionAutoInc = GetSession().LastAutoInc;

  runImages_.resize(size_t(count) * size);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* image = runImages_.data() + size_t(i) * size;
    std::memcpy(image, records + size_t(i) * size, size);
    // As AppendRecord prepares its record, then stores it in the slot.
    SetBufferRecordStatus(image, RECORD_IN_USE);
    if (!options.KeepRecordNumber) SetBufferRecordNumber(image, 0);
    if (hasAutoInc_ && !options.KeepAutoIncValues) AssignAutoIncValues(image, false);
    AssignRecordID(image, false);
    if (options.ComputeHash) {
      TDigest digest;
      ComputeRecordHash(image, digest);
      SetBufferRecordHash(image, digest);
    }
    if (hasAutoInc_) AssignAutoIncValues(image, true);
    AssignRecordID(image, true);
  }
  if (!file.AppendRecordImages(runImages_.data(), count)) {
    file.SetLastRecordID(lastRecordID);
    file.SetLastAutoInc(lastAutoInc);
    GetSession().LastAutoInc = sessionAutoInc;
    return false;
  }

  TSortedKeys* deferred = DeferredKeys.get();
  std::array<uint8_t, MAX_KEY_SIZE> key;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* image = runImages_.data() + size_t(i) * size;
    file.IncRecordCount();
    if (deferred != nullptr && deferred->Bytes() <= TSortedKeys::MAX_SORT_BYTES) {
      deferred->KeyDescription().BuildKey(image, key.data());
      deferred->Add(key.data(), first + i);
    }
    SetBufferRecordNumber(records + size_t(i) * size, first + i);
  }
  // The cursor as the last AppendRecord would leave it: on the last record, its page copy
  // forgotten, nothing held for an edit.
  const int32_t lastSlot = first + count - 1;
  const uint8_t* lastImage = runImages_.data() + size_t(count - 1) * size;
  std::memcpy(newRecord_->Data(), lastImage, size);
  newRecord_->SetNumber(lastSlot);
  std::memcpy(currentRecord_->Data(), lastImage, size);
  currentRecord_->SetNumber(lastSlot);
  RecordNumber = lastSlot;
  copiedPage_ = nullptr;
  ClearRecord(oldRecord_->Data());
  oldRecord_->SetNumber(0);
  FlushBuffers({.IndexWritten = true, .DataWritten = true});
  return true;
}

bool TDataCursor::ReadHeldRecord(int32_t n) {
  if (LocalCopy || table_ == nullptr) return false;
  TRecord& current = *currentRecord_;
  if (current.AllocatedSize() < size_t(recordSize_) ||
      !table_->DataFile().CopyHeldRecord(this, n, current.Data()))
    return false;
  // As FetchRecordBuffer stamps a record it hands out.
  if (current.GetStatus() != RECORD_FREE) current.SetSlotNumber(n);
  current.SetNumber(n);
  return true;
}

}  // namespace tb
