// The filter sets of a cursor (datacursor.h, "Filter sets"): which records its view shows.
//
// Every filter keeps the records that pass it as a bitmap over the table's record slots
// (filter.h). While the cursor is Filtered (some filter active, or physical order) the filter
// bitmap is the range bitmap (when a range is in effect) intersected with every active filter's
// set; navigation walks it and FilteredCount counts it. When few records are visible the cursor
// also keeps their active-index keys in index order (the sorted key list), which navigation
// walks instead of the B-tree.
//
// Bitmaps lag behind writers of other processes between rebuilds (scans release the read lock
// as they go); IsRecordVisible corrects them record by record as navigation meets records.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/filter.h"
#include "engine/core/cursor/filtercompiled.h"
#include "engine/core/cursor/filtererrors.h"
#include "engine/core/table/datatable.h"
#include "engine/expr/expeval.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/datafile.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

namespace {

bool Covers(const TRecordsBitmap& bitmap, int32_t n) {
  return n >= 1 && uint32_t(n) <= bitmap.Size();
}

void ClearIfCovered(TRecordsBitmap& bitmap, int32_t n) {
  if (Covers(bitmap, n)) bitmap.ClearBit(uint32_t(n));
}

// Bitmaps are combined over the current record slots: a set built before slots were added
// grows (the new slots clear until tested), one built before the table shrank is cut.
void FitToSlots(TRecordsBitmap& bitmap, int32_t slots) {
  if (bitmap.Size() != uint32_t(slots)) bitmap.SetSize(uint32_t(slots));
}

// Releases the table's read lock about TableMaxReadLockCount times over a walk of `count`
// records.
uint32_t ReleaseInterval(uint32_t count) {
  const uint32_t parts = std::max<uint32_t>(1, GetDataEngine().TableMaxReadLockCount);
  return std::max<uint32_t>(1, count / parts);
}

// Marks the cursor as building filter sets for the lifetime of this object.
class TBuildingSets {
public:
  explicit TBuildingSets(TDataCursor& cursor) : cursor_(cursor), was_(cursor.BuildingFilterSets) {
    cursor_.BuildingFilterSets = true;
  }
  ~TBuildingSets() { cursor_.BuildingFilterSets = was_; }
  TBuildingSets(const TBuildingSets&) = delete;
  TBuildingSets& operator=(const TBuildingSets&) = delete;

private:
  TDataCursor& cursor_;
  bool was_;
};

// Fetches slot n, pinned (a second time when the first fetch found the table changed).
TRecord* FetchSlot(TDataCursor& cursor, int32_t n) {
  TRecord* record = nullptr;
  if (!cursor.FetchRecordBuffer(n, 1, true, record) &&
      !cursor.FetchRecordBuffer(n, 1, true, record))
    RaiseFilterError(cursor, TABRA_HEADERCORRUPT);
  return record;
}

// Fetches slot n and copies it.
void CopySlot(TDataCursor& cursor, int32_t n, std::vector<uint8_t>& out) {
  TRecord* record = FetchSlot(cursor, n);
  const size_t size = std::min<size_t>(record->Size(), out.size());
  std::memcpy(out.data(), record->Data(), size);
  std::memset(out.data() + size, 0, out.size() - size);
  cursor.ReleaseRecordBuffer(record);
}

}  // namespace

// --- Which filters take part --------------------------------------------------------------------

void TDataCursor::UpdateFiltered() {
  const bool anyActive = std::any_of(Filters.begin(), Filters.end(),
                                     [](const auto& f) { return f->Active; });
  Filtered = anyActive || !keyDesc_.HasIndex();
  CallbackFilterActive = HasActiveCallbackFilter();
}

bool TDataCursor::HasActiveCallbackFilter() const {
  return std::any_of(Filters.begin(), Filters.end(),
                     [](const auto& f) { return f->Active && f->IsCallback; });
}

// --- Building and combining the sets ------------------------------------------------------------

namespace {

// A range restricts the view only while an index is active: its keys are that index's.
bool RangeInEffect(const TDataCursor& cursor) {
  return cursor.RangeActive && cursor.KeyDesc().HasIndex();
}

// Steps 2 and 3 of building one filter's set: its candidates (the range's records, or every
// slot) and, for an evaluate-last filter that the indexes do not answer whole, only the records
// the active filters before it pass. Returns the mode for TFilter::BuildSet.
uint8_t PrepareCandidates(TDataCursor& cursor, TFilter& filter, int32_t slots) {
  uint8_t mode = FILTER_SET_UNRESTRICTED;
  bool copied = false;
  if (RangeInEffect(cursor)) {
    FitToSlots(cursor.RangeBitmap, slots);
    filter.RecordBitmap.Assign(cursor.RangeBitmap);
    mode = FILTER_SET_RESTRICTED;
    copied = true;
  } else {
    FitToSlots(filter.RecordBitmap, slots);
    filter.RecordBitmap.SetAll();
  }
  if (filter.EvaluateLast && filter.OptimizationLevel != FILTER_FULLY_OPTIMIZED) {
    for (const auto& earlier : cursor.Filters) {
      if (earlier.get() == &filter) break;
      if (!earlier->Active) continue;
      FitToSlots(earlier->RecordBitmap, slots);
      if (copied) {
        filter.RecordBitmap.AndWith(earlier->RecordBitmap);
      } else {
        filter.RecordBitmap.Assign(earlier->RecordBitmap);
        copied = true;
      }
      mode = FILTER_SET_RESTRICTED;
    }
  }
  return mode;
}

}  // namespace

void TDataCursor::BuildRangeSet() {
  const int32_t slots = GetPhysicalRecordCount();
  RangeBitmap.SetSize(uint32_t(std::max(slots, 0)));
  RangeBitmap.ClearAll();
  if (slots > 0 && RangeInEffect(*this))
    RangeToBitmap(RangeStartKey.data(), RangeEndKey.data(), RangeBitmap);
}

void TDataCursor::BuildFilterSet(TFilter& filter) {
  const int32_t slots = GetPhysicalRecordCount();
  if (!filter.Active || slots <= 0 || BuildingFilterSets) return;
  TBuildingSets building(*this);
  FitToSlots(FilterBitmap, slots);
  if (RangeInEffect(*this)) BuildRangeSet();
  filter.BuildSet(PrepareCandidates(*this, filter, slots));
}

void TDataCursor::BuildAllFilterSets() {
  const int32_t slots = GetPhysicalRecordCount();
  if (!Filtered || slots <= 0 || BuildingFilterSets) return;
  TBuildingSets building(*this);
  FitToSlots(FilterBitmap, slots);
  if (RangeInEffect(*this)) BuildRangeSet();
  for (const auto& filter : Filters)
    if (filter->Active) filter->BuildSet(PrepareCandidates(*this, *filter, slots));
}

void TDataCursor::CombineFilterSets() {
  if (!Filtered) return;
  const int32_t slots = GetPhysicalRecordCount();
  if (slots <= 0) {
    FilterBitmap.SetSize(0);
    FilteredCount = 0;
    return;
  }
  FitToSlots(FilterBitmap, slots);
  const bool range = RangeInEffect(*this);
  if (range) {
    FitToSlots(RangeBitmap, slots);
    FilterBitmap.Assign(RangeBitmap);
  } else {
    FilterBitmap.SetAll();
  }
  bool anyActive = false;
  for (const auto& filter : Filters) {
    if (!filter->Active) continue;
    anyActive = true;
    FitToSlots(filter->RecordBitmap, slots);
    FilterBitmap.AndWith(filter->RecordBitmap);
  }
  if (range)
    FilteredCount = std::min<int32_t>(int32_t(FilterBitmap.CountSet()), GetTableRecordCount());
  else if (anyActive)
    FilteredCount = int32_t(FilterBitmap.CountSet());
  else
    FilteredCount = GetTableRecordCount();
}

// --- Record-by-record evaluation ------------------------------------------------------------------

namespace {

// Selects physical order for a walk over the slots (so that reads ahead follow the slots) and
// gives the previous index back at the end, also on failure.
class TPhysicalWalk {
public:
  explicit TPhysicalWalk(TDataCursor& cursor) : cursor_(cursor), saved_(cursor.ActiveIndex()) {
    cursor_.SelectIndex(PHYSICAL_ORDER_SLOT);
  }
  // The index again, Filtered recomputed, the read lock released.
  void Finish() {
    done_ = true;
    cursor_.SelectIndex(saved_);
    cursor_.UpdateFiltered();
    cursor_.ReadUnlock();
  }
  ~TPhysicalWalk() {
    if (done_) return;
    // The walk's own failure is the one reported.
    SwallowError([&] { Finish(); });
  }
  TPhysicalWalk(const TPhysicalWalk&) = delete;
  TPhysicalWalk& operator=(const TPhysicalWalk&) = delete;

private:
  TDataCursor& cursor_;
  int32_t saved_;
  bool done_ = false;
};

}  // namespace

// The slot images of a scan over the data file, read in long runs of consecutive slots with
// one OS read each into a buffer of the scan's own, past the table's record cache: a scan
// tests every slot once, and going through the cache would cost a look-up, a copy and often
// an OS read per slot, and push out the records the cache holds for everyone else.
//
// A run gives exactly what the cache would: it is read after the same lock and change check a
// cache miss makes (a change by another process drops the caches and re-reads the header, so
// a run never reaches past the slots the header now counts), each image is deciphered and
// stamped with its slot number as a fetch does, and nothing is read from the file while a
// cached record differs from it (a transaction's or an exclusive table's unwritten changes, a
// commit in progress): such runs, slots past the run's end and slots the file does not hold
// whole are left to the record-by-record fetch.
class TSlotRuns {
public:
  // The runs of a scan of slots 1 .. slots whose candidates are `bitmap`; off (every slot
  // fetched through the cache) when the file's images cannot stand for the records, or when
  // the candidates are too few for long reads to pay.
  // `wholeOnly`: off as well when the slots take more than one run (a reader that walks the
  // table again and again reads a run once only when it holds the whole table).
  TSlotRuns(TDataCursor& cursor, int32_t slots, TRecordsBitmap& bitmap, uint8_t mode,
            bool wholeOnly = false)
      : cursor_(cursor), slots_(slots) {
    TDataTable* table = cursor.Table();
    if (table == nullptr || slots <= 0 || table->IsRemote() || cursor.LocalCopy) return;
    TDataFile& file = table->DataFile();
    recordSize_ = file.GetRecordSize();
    if (file.InMemory || recordSize_ != cursor.GetRecordSize() ||
        recordSize_ < int32_t(RECORD_HEADER_SIZE))
      return;
    if (mode == FILTER_SET_RESTRICTED &&
        uint64_t(bitmap.CountSet()) * kMinDensity < uint64_t(slots))
      return;
    if (wholeOnly && slots > kRunBytes / recordSize_) return;
    runSlots_ = std::clamp<int32_t>(kRunBytes / recordSize_, 1, slots);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(size_t(runSlots_) * size_t(recordSize_));
    encrypted_ = file.IsEncrypted();
  }

  // Slot n's image (n ascending over the calls), from the run that holds it or a new run
  // read from n on; nil when it must be fetched through the cache. `watch`: the test of a
  // record may run code that changes the table (a callback, functions of the tree), so a run
  // read before a change since is read again and a record changed in the cache is fetched
  // from there; a test of the record bytes alone changes nothing.
  const uint8_t* Image(int32_t n, bool watch) {
    if (!buffer_) return nullptr;
    TDataFile& file = cursor_.Table()->DataFile();
    if (n < first_ || n >= first_ + count_ || (watch && file.GetUpdateCount() != counter_))
      Load(n);
    if (n < first_ || n >= first_ + count_) return nullptr;
    if (watch && file.IsBlockModified(n)) return nullptr;
    uint8_t* image = buffer_.get() + size_t(n - first_) * size_t(recordSize_);
    if (encrypted_)
      GetDataEngine().DecryptBuffer(file.CipherContext(), image, int64_t(recordSize_));
    if (image[0] != RECORD_FREE) StoreUnaligned<int32_t>(image + 1, n);
    return image;
  }

private:
  // One OS read per run: 512 KB, large enough that the per-read cost disappears against the
  // tests and small enough to stay in the CPU's outer cache while they run.
  static constexpr int32_t kRunBytes = 512 * 1024;
  // Restricted candidates are read in runs only when at least one slot in this many is one.
  static constexpr uint64_t kMinDensity = 16;

  void Load(int32_t n) {
    first_ = n;
    count_ = 0;
    TDataTable& table = *cursor_.Table();
    // The lock and change check of a cache miss.
    if (!table.StrictChangeDetection()) cursor_.ReadLockOnMiss();
    TDataFile& file = table.DataFile();
    if (table.IsInTransaction() || file.HasModifiedBuffers()) {
      buffer_.reset();  // the rest of the scan goes through the cache
      return;
    }
    const int32_t last = std::min(slots_, file.GetLastBufferNumber());
    if (n > last) return;
    counter_ = file.GetUpdateCount();
    count_ = file.ReadImages(n, std::min(runSlots_, last - n + 1), buffer_.get());
  }

  TDataCursor& cursor_;
  int32_t slots_;
  int32_t recordSize_ = 0;
  int32_t runSlots_ = 0;
  bool encrypted_ = false;
  std::unique_ptr<uint8_t[]> buffer_;  // runSlots_ images; null while off
  int32_t first_ = 0;                  // the run held: slots first_ .. first_ + count_ - 1
  int32_t count_ = 0;
  uint32_t counter_ = 0;  // the data header's update counter when the run was read
};

void TSlotRunsDeleter::operator()(TSlotRuns* runs) const { delete runs; }

void TDataCursor::SetReadInRuns(bool on, bool keepRun) {
  if (!(on && keepRun && readInRuns_ && runsKept_)) slotRuns_.reset();
  readInRuns_ = on;
  runsKept_ = on && keepRun;
}

const uint8_t* TDataCursor::RunImage(int32_t n) {
  // A run's images are deciphered in place as they are asked for, once each: a walk may stand
  // on a slot again (a step back and forth at the start), so enciphered tables are fetched.
  const TDataTable* table = Table();
  if (!IsPhysicalOrder() || table == nullptr || table->DataFile().IsEncrypted()) return nullptr;
  if (!slotRuns_) {
    // Every slot is a candidate: the walk reads the slots in order.
    TRecordsBitmap unused;
    slotRuns_.reset(
        new TSlotRuns(*this, GetPhysicalRecordCount(), unused, FILTER_SET_UNRESTRICTED,
                      runsKept_));
  }
  // Watched: the reader may change the table between its steps.
  return slotRuns_->Image(n, true);
}

void TDataCursor::ScanRecords(TRecordsBitmap& bitmap, TExpToken* tree,
                              const TFilterCallback* callback, uint8_t mode) {
  TPhysicalWalk walk(*this);
  const int32_t slots = GetPhysicalRecordCount();
  uint32_t interval = 1;
  if (mode == FILTER_SET_RESTRICTED) {
    interval = ReleaseInterval(bitmap.CountSet());
  } else {
    FitToSlots(bitmap, slots);
    bitmap.SetAll();
    interval = ReleaseInterval(uint32_t(std::max(slots, 0)));
  }
  std::vector<uint8_t> record(size_t(std::max(recordSize_, 1)));
  // The simple terms of an expression are tested on the record bytes; the tree evaluates the
  // rest (and the whole of a root it does not take).
  TRecordCondition condition;
  const bool prepared = tree != nullptr && (callback == nullptr || !*callback) &&
                        MapEvaluationErrors(*this, [&] {
                          return condition.Prepare(*this, *tree, FilterEvalContext(*this));
                        });
  // A condition taken whole reads nothing but the record's bytes: it is tested on the cached
  // record while that is pinned, without a copy.
  const bool inPlace = prepared && condition.TreeTermCount() == 0;
  TSlotRuns runs(*this, slots, bitmap, mode);
  uint32_t n = 0;
  uint32_t walked = 0;
  while (bitmap.FindNext(n, 1)) {
    if (int32_t(n) > slots) {
      bitmap.ClearBit(n);  // a slot the table no longer has
      continue;
    }
    const uint8_t* stored = runs.Image(int32_t(n), !inPlace);
    if (inPlace) {
      TRecord* slot = nullptr;
      auto release = ScopeExit([&] { ReleaseRecordBuffer(slot); });
      if (stored == nullptr) {
        slot = FetchSlot(*this, int32_t(n));
        stored = slot->Data();
      }
      if (GetBufferRecordStatus(stored) != 0 ||
          !MapEvaluationErrors(*this, [&] { return condition.Test(stored); }))
        bitmap.ClearBit(n);
    } else {
      if (stored != nullptr)
        std::memcpy(record.data(), stored, record.size());  // the run's images are record size
      else
        CopySlot(*this, int32_t(n), record);
      if (GetBufferRecordStatus(record.data()) != 0) {
        bitmap.ClearBit(n);
      } else {
        try {
          if (!prepared)
            TestRecord(record.data(), int32_t(n), tree, callback, bitmap);
          else if (!MapEvaluationErrors(*this, [&] { return condition.Test(record.data()); }))
            bitmap.ClearBit(n);
        } catch (const ETabraEngineError& e) {
          // Another writer changed the record under the test: it does not pass now, and the
          // next positioning on it checks it again.
          if (e.ErrorCode() != TABRA_KEYORRECDELETED) throw;
          bitmap.ClearBit(n);
        }
      }
    }
    if (++walked % interval == 0) ReadUnlock();
  }
  walk.Finish();
}

void TDataCursor::RemoveDeletedRecords(TRecordsBitmap& bitmap) {
  TPhysicalWalk walk(*this);
  const int32_t slots = GetPhysicalRecordCount();
  const uint32_t interval = ReleaseInterval(bitmap.CountSet());
  TSlotRuns runs(*this, slots, bitmap, FILTER_SET_RESTRICTED);
  uint32_t n = 0;
  uint32_t walked = 0;
  while (bitmap.FindNext(n, 1)) {
    if (int32_t(n) > slots) {
      bitmap.ClearBit(n);
      continue;
    }
    // Only the status byte is read, from the run or on the cached record.
    bool deleted = false;
    if (const uint8_t* stored = runs.Image(int32_t(n), false)) {
      deleted = GetBufferRecordStatus(stored) != 0;
    } else {
      TRecord* slot = FetchSlot(*this, int32_t(n));
      deleted = GetBufferRecordStatus(slot->Data()) != 0;
      ReleaseRecordBuffer(slot);
    }
    if (deleted) bitmap.ClearBit(n);
    if (++walked % interval == 0) ReadUnlock();
  }
  walk.Finish();
}

bool TDataCursor::TestRecord(const uint8_t* record, int32_t n, TExpToken* tree,
                             const TFilterCallback* callback, TRecordsBitmap& bitmap) {
  bool passed = true;
  if (callback != nullptr && *callback) {
    passed = (*callback)(recordSize_, record, n);
  } else if (tree != nullptr) {
    MapEvaluationErrors(*this, [&] {
      TEvalContext eval = FilterEvalContext(*this);
      eval.Context = const_cast<uint8_t*>(record);
      EvaluateExpression(*tree, eval);
    });
    uint16_t value = 0;
    if (tree->ValueData() != nullptr) std::memcpy(&value, tree->ValueData(), 2);
    passed = tree->IsNull == 0 && value != 0;
  }
  if (!passed) ClearIfCovered(bitmap, n);
  return passed;
}

bool TDataCursor::SupplyColumnValue(const uint8_t* record, TExpToken& column) {
  if (column.Source == nullptr) column.Source = this;
  SupplyFieldValue(*FindTableFieldDefByNumber(column.FieldNo), record, column);
  return true;
}

void TDataCursor::SupplyFieldValue(const TFieldDefinition& def, const uint8_t* record,
                                   TExpToken& column) {
  bool isNull = false;
  if (def.FieldNo > 0 && def.DataType == FLD_BLOB) {
    ReadFieldValue(def, record, isNull, nullptr);
    const bool memo = def.SubType == FLDSUB_MEMO;
    if (isNull) {
      column.ReserveValue(1);
      column.ValueData()[0] = 0;
      column.ValueSize = memo ? 1 : 0;
    } else {
      // The BLOB is opened on the record image the evaluation was given; opening and freeing
      // it leave the image's reference as it was.
      uint8_t* image = const_cast<uint8_t*>(record);
      const int32_t field = FieldNumberMode ? def.FieldNo : def.Position;
      // A BLOB read checks the table for changes; the refresh that may start must not rebuild
      // the filter sets this evaluation belongs to, nor evaluate again.
      const bool savedSuspend = SuspendRefresh;
      const bool savedCallback = CallbackFilterActive;
      SuspendRefresh = true;
      CallbackFilterActive = false;
      auto restore = [&] {
        SuspendRefresh = savedSuspend;
        CallbackFilterActive = savedCallback;
      };
      try {
        const int32_t size = OpenBlob(field, image, 1, true, true, false);
        try {
          const int32_t total = size + (memo ? 1 : 0);
          column.ReserveValue(std::max(total, 1));
          if (size > 0) GetBlob(field, image, true, 0, size, column.ValueData());
          if (memo) column.ValueData()[size] = 0;
          column.ValueSize = total;
        } catch (...) {
          FreeBlob(field, image, true, false);
          throw;
        }
        FreeBlob(field, image, true, false);
      } catch (...) {
        restore();
        throw;
      }
      restore();
    }
  } else if (def.FieldNo > 0 && def.DataType == FLD_STRING && def.SubType != FLDSUB_WIDE) {
    const size_t room = def.PhysicalSize;
    const uint8_t* text = record + def.Offset + 1;
    isNull = record[def.Offset] == 0;
    size_t length = 0;
    if (!isNull)
      while (length + 1 < room && text[length] != 0) ++length;
    column.ReserveValue(int32_t(std::max<size_t>(length + 1, 1)));
    if (length > 0) std::memcpy(column.ValueData(), text, length);
    column.ValueData()[length] = 0;
    column.ValueSize = int32_t(length + 1);
  } else {
    const int32_t size = std::max<int32_t>(int32_t(def.PhysicalSize), 1);
    column.ReserveValue(size);
    ReadFieldValue(def, record, isNull, column.ValueData());
    column.ValueSize = int32_t(def.PhysicalSize);
  }
  column.IsNull = isNull ? 1 : 0;
}

// --- Record-level visibility and single-record changes --------------------------------------------

namespace {

// Whether the record's key in the active index lies between the range keys.
bool KeyInRange(const TDataCursor& cursor, const uint8_t* record) {
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  cursor.BuildKey(record, key.data());
  const int32_t size = cursor.KeyDesc().GetKeySize();
  return cursor.CompareKeys(key.data(), cursor.RangeStartKey.data(), size) >= 0 &&
         cursor.CompareKeys(key.data(), cursor.RangeEndKey.data(), size) <= 0;
}

void SetRangeBit(TDataCursor& cursor, int32_t n, bool inRange, int32_t slots) {
  if (!Covers(cursor.RangeBitmap, n)) FitToSlots(cursor.RangeBitmap, slots);
  if (!Covers(cursor.RangeBitmap, n)) return;
  if (inRange)
    cursor.RangeBitmap.SetBit(uint32_t(n));
  else
    cursor.RangeBitmap.ClearBit(uint32_t(n));
}

// Every active filter tests the record, correcting its bit. An evaluate-last filter is asked
// only when the filters before it passed the record, as when its set is built.
bool TestActiveFilters(TDataCursor& cursor, int32_t n, const uint8_t* record) {
  bool passed = true;
  for (const auto& filter : cursor.Filters) {
    if (!filter->Active) continue;
    if (!passed && filter->EvaluateLast) {
      filter->ClearRecord(n);
      continue;
    }
    if (!filter->TestRecord(n, record)) passed = false;
  }
  return passed;
}

void ClearFromActiveSets(TDataCursor& cursor, int32_t n) {
  ClearIfCovered(cursor.RangeBitmap, n);
  for (const auto& filter : cursor.Filters)
    if (filter->Active) filter->ClearRecord(n);
}

}  // namespace

bool TDataCursor::IsRecordVisible(int32_t n, const uint8_t* record) {
  const int32_t slots = GetPhysicalRecordCount();
  if (slots <= 0 || n < 1) return false;
  const bool deleted = GetBufferRecordStatus(record) != 0;
  if (deleted) {
    // In physical order navigation walks the filter bitmap itself, so the slot leaves it too.
    if (Filtered) {
      ClearFromActiveSets(*this, n);
      ClearIfCovered(FilterBitmap, n);
    }
    return false;
  }
  if (!keyDesc_.HasIndex()) return true;
  if (Filtered) {
    if (RangeActive) {
      const bool inRange = KeyInRange(*this, record);
      SetRangeBit(*this, n, inRange, slots);
      if (!inRange) return false;
    }
    return TestActiveFilters(*this, n, record);
  }
  return !RangeActive || KeyInRange(*this, record);
}

void TDataCursor::RetestRecordInFilterSets(int32_t n, const uint8_t* newRecord,
                                           const uint8_t* oldRecord) {
  (void)oldRecord;
  const int32_t slots = GetPhysicalRecordCount();
  if (!Filtered || slots <= 0 || n < 1 || n > slots) return;
  if (RangeInEffect(*this)) SetRangeBit(*this, n, KeyInRange(*this, newRecord), slots);
  for (const auto& filter : Filters) FitToSlots(filter->RecordBitmap, slots);
  TestActiveFilters(*this, n, newRecord);
}

void TDataCursor::ClearRecordFromFilterSets(int32_t n) {
  if (!Filtered || GetPhysicalRecordCount() <= 0) return;
  ClearFromActiveSets(*this, n);
  // The count follows the bitmap: a record that was not visible here does not lower it.
  if (Covers(FilterBitmap, n) && FilterBitmap.GetBit(uint32_t(n))) {
    FilterBitmap.ClearBit(uint32_t(n));
    if (FilteredCount > 0) --FilteredCount;
  }
}

// --- The sorted key list -------------------------------------------------------------------------

void TDataCursor::ClearSortedKeys() {
  SortedKeys.clear();
  SortedKeyIndex = -1;
  SortedPosition = 0;
}

int32_t TDataCursor::SortedRecordOf(const std::vector<uint8_t>& entry) const {
  const size_t size = size_t(keyDesc_.GetKeySize());
  int32_t n = 0;
  if (entry.size() >= size + 4) std::memcpy(&n, entry.data() + size, 4);
  return n;
}

bool TDataCursor::SortedKeysInUse() const {
  return Filtered && keyDesc_.HasIndex() && !SortedKeys.empty() &&
         SortedKeyIndex == keyDesc_.IndexNo();
}

bool TDataCursor::FindSortedKey(const uint8_t* key, int32_t& position) const {
  const int32_t size = keyDesc_.GetKeySize();
  int32_t low = 0;
  int32_t high = int32_t(SortedKeys.size());
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (CompareKeys(SortedKeys[size_t(middle)].data(), key, size) < 0)
      low = middle + 1;
    else
      high = middle;
  }
  position = low;
  return low < int32_t(SortedKeys.size()) &&
         CompareKeys(SortedKeys[size_t(low)].data(), key, size) == 0;
}

void TDataCursor::BuildSortedKeys() {
  if (!Filtered) return;
  ClearSortedKeys();
  const int32_t slots = GetPhysicalRecordCount();
  if (slots <= 0 || !keyDesc_.HasIndex() || RangeActive || FilteredCount <= 0) return;
  const int64_t threshold = GetDataEngine().TableFilterIndexThreshhold;
  if (int64_t(FilteredCount) * 100 > threshold * int64_t(slots)) return;
  SortedKeyIndex = keyDesc_.IndexNo();
  const int32_t size = keyDesc_.GetKeySize();
  std::vector<uint8_t> record(size_t(std::max(recordSize_, 1)));
  // Keys are built in one scratch buffer of full size; the list keeps only the key size.
  std::vector<uint8_t> scratch(size_t(std::max<int32_t>(MAX_KEY_SIZE, size)));
  try {
    uint32_t n = 0;
    while (FilterBitmap.FindNext(n, 1)) {
      if (int32_t(n) > slots) break;
      // The key is built on the cached record while it is pinned; a stored record shorter
      // than the cursor's is copied first (its missing bytes read as zero).
      TRecord* slot = FetchSlot(*this, int32_t(n));
      auto release = ScopeExit([&] { ReleaseRecordBuffer(slot); });
      const uint8_t* image = slot->Data();
      if (slot->Size() < record.size()) {
        const size_t stored = slot->Size();
        std::memcpy(record.data(), image, stored);
        std::memset(record.data() + stored, 0, record.size() - stored);
        image = record.data();
      }
      if (GetBufferRecordStatus(image) != 0) continue;  // corrected when met
      // Bytes a key leaves unwritten read as zero, as in a fresh key.
      std::fill_n(scratch.begin(), size, uint8_t{0});
      BuildKey(image, scratch.data());
      std::vector<uint8_t>& entry = SortedKeys.emplace_back(size_t(size) + 4);
      std::memcpy(entry.data(), scratch.data(), size_t(size));
      std::memcpy(entry.data() + size, &n, 4);
    }
    std::sort(SortedKeys.begin(), SortedKeys.end(),
              [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
                return CompareKeys(a.data(), b.data(), size) < 0;
              });
  } catch (...) {
    ClearSortedKeys();
    ReadUnlock();
    throw;
  }
  ReadUnlock();
}

namespace {

// Takes entry `position` out of the list.
std::vector<uint8_t> TakeSortedEntry(TDataCursor& cursor, int32_t position) {
  std::vector<uint8_t> entry = std::move(cursor.SortedKeys[size_t(position)]);
  cursor.SortedKeys.erase(cursor.SortedKeys.begin() + position);
  return entry;
}

}  // namespace

// The sorted position is the caller's: navigation, which drops rejected records while it
// moves, knows in which direction the position must follow.
void TDataCursor::RemoveSortedKey(const uint8_t* record) {
  if (SortedKeys.empty() || SortedKeyIndex != keyDesc_.IndexNo()) return;
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  BuildKey(record, key.data());
  int32_t position = 0;
  if (FindSortedKey(key.data(), position)) TakeSortedEntry(*this, position);
}

void TDataCursor::UpdateSortedKeyForRecord(int32_t n, const uint8_t* newRecord,
                                           const uint8_t* oldRecord) {
  if (SortedKeys.empty() || SortedKeyIndex != keyDesc_.IndexNo()) return;
  const int32_t size = keyDesc_.GetKeySize();
  std::vector<uint8_t> entry;
  if (oldRecord != nullptr) {
    std::vector<uint8_t> oldKey(MAX_KEY_SIZE);
    BuildKey(oldRecord, oldKey.data());
    int32_t position = 0;
    if (FindSortedKey(oldKey.data(), position)) {
      entry = TakeSortedEntry(*this, position);
      // Entries taken out or put in before the position shift it, so that it keeps naming
      // the same entry (the following one when its own entry was the record changed).
      if (position < SortedPosition) --SortedPosition;
    }
  }
  if (GetPhysicalRecordCount() > 0 && FilteredCount > 0 && Covers(FilterBitmap, n) &&
      FilterBitmap.GetBit(uint32_t(n))) {
    entry.assign(MAX_KEY_SIZE, 0);
    BuildKey(newRecord, entry.data());
    entry.resize(size_t(size) + 4);
    std::memcpy(entry.data() + size, &n, 4);
    int32_t position = 0;
    if (FindSortedKey(entry.data(), position)) return;  // already listed
    SortedKeys.insert(SortedKeys.begin() + position, std::move(entry));
    if (position <= SortedPosition && SortedKeys.size() > 1) ++SortedPosition;
  }
}

}  // namespace tb
