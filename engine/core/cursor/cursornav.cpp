// Navigation and bookmarks of a cursor (datacursor.h): first, last, moves by a number of visible
// records, next and prior record, bookmarks, keeping the position valid after other writers
// changed the table, and the read-ahead counts the caches ask for.
//
// The position model: the cursor stands on a visible record or on none. BOF means before the
// first visible record, EOF after the last; after a move that ran off an end the cursor still
// stands on the first (last) visible record with the flag set, and the next move in the other
// direction returns that record instead of moving. Both flags set: no current record.
//
// Three ways to walk, chosen in this order:
// - physical order (no index): the filter bitmap holds the visible record numbers;
// - the sorted key list (few visible records): list positions, each positioned by its key;
// - the B-tree of the active index: the leaf steps (cursorsteps.cpp) within range and filter.
// A walk that meets a restart (another process changed the table, the caches were dropped)
// finds its current key again and repeats.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

// --- Positions without the change check -----------------------------------------------------------

void TDataCursor::ClearPosition() {
  positionPending_ = false;
  Ordinal = RangeFirst = RangeLast = FilteredCount = 0;
  BOF = EOF_ = true;
  if (currentPage_ != nullptr) currentPage_->Clear(keyDesc_.IndexNo());
  RecordNumber = 0;
  SortedPosition = 0;
  listedPosition_ = false;
}

// --- Steps of the sorted key list -----------------------------------------------------------------

namespace {

// Records read ahead of a list walk with one miss: the following entries' records, which lie
// anywhere in the data file.
constexpr int32_t kListedReadAhead = 32;

}  // namespace

bool TDataCursor::StandOnListed(int32_t at, int direction, bool& restart) {
  const std::vector<uint8_t>& entry = SortedKeys[size_t(at)];
  const int32_t n = SortedRecordOf(entry);
  // A remote table's changes are not seen through its change count, and a record write's walk
  // works on another index: both place every step on the index.
  // Under strict change detection every operation takes the read lock anyway, and a position
  // placed later would read the index outside it.
  if (n <= 0 || PlaceEveryListStep || indexWalk_ || table_ == nullptr || table_->IsRemote() ||
      GetSession().StrictChangeDetection())
    return false;
  // The record is fetched now, as the index page of a step would be: a miss takes the read
  // lock and checks for other writers, and a change found there sends the walk back to a list
  // built anew, where a step that fetches the leaf would have gone.
  listedAheadAt_ = at;
  listedAheadRecord_ = n;
  auto ahead = ScopeExit([&] { listedAheadRecord_ = 0; });
  TRecord* record = nullptr;
  if (!FetchRecordBuffer(n, direction, true, record)) {
    restart = true;
    return false;
  }
  ReleaseRecordBuffer(record);
  listedKey_.assign(entry.begin(), entry.begin() + keyDesc_.GetKeySize());
  listedRecord_ = n;
  listedPosition_ = true;
  return true;
}

void TDataCursor::GetListedReadAhead(int32_t n, int32_t limit, int direction,
                                     std::vector<int32_t>& blocks) const {
  if (n != listedAheadRecord_ || !SortedKeysInUse()) return;
  const int32_t step = direction == 2 ? -1 : 1;
  const size_t wanted = blocks.size() + size_t(std::min(limit, kListedReadAhead));
  const int32_t count = int32_t(SortedKeys.size());
  for (int32_t i = listedAheadAt_ + step; i >= 0 && i < count && blocks.size() < wanted; i += step)
    if (const int32_t r = SortedRecordOf(SortedKeys[size_t(i)]); r > 0) blocks.push_back(r);
}

void TDataCursor::MoveToFirst() { MoveToEnd(false); }

void TDataCursor::MoveToLast() { MoveToEnd(true); }

void TDataCursor::MoveToEnd(bool last) {
  positionPending_ = false;
  if (IsPhysicalOrder()) {
    uint32_t r = last ? FilterBitmap.Size() + 1 : 0;
    if (NoVisibleRecords() ||
        !(last ? FilterBitmap.FindPrior(r, 1) : FilterBitmap.FindNext(r, 1))) {
      ClearPosition();
      return;
    }
    BOF = EOF_ = false;
    Ordinal = 0;
    RecordNumber = int32_t(r);
    return;
  }
  for (int32_t restarts = 0;; CountRestart(restarts)) {
    if (NoVisibleRecords()) {
      ClearPosition();
      return;
    }
    bool restart = false, moved = false;
    if (SortedKeysInUse() && !SortedKeys.empty()) {
      const int32_t at = last ? static_cast<int32_t>(SortedKeys.size()) - 1 : 0;
      if (StandOnListed(at, last ? 2 : 1, restart) ||
          (!restart && PositionOnKey(SortedKeys[size_t(at)].data(), restart))) {
        BOF = EOF_ = false;
        SortedPosition = at;
        return;
      }
      if (restart) {
        BuildSortedKeys();
        continue;
      }
      ClearPosition();
      return;
    }
    TPinnedPage page(*this);
    int32_t ordinal = 0, entry = 0;
    const int walk =
        DescendToLeaf(page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& ord, int32_t& pos) {
          if (!RangeActive) {
            if (last) PageLastEntry(OpenTable(), p, ord, pos);
            else PageFirstEntry(OpenTable(), p, ord, pos);
          } else if (last) {
            SearchPageLastAtMost(OpenTable(), keyDesc_, p, RangeEndKey.data(), ord, pos);
          } else {
            SearchPageFirstAtLeast(OpenTable(), keyDesc_, p, RangeStartKey.data(), ord, pos);
          }
        });
    if (walk == WALK_EMPTY) {
      ClearPosition();
      return;
    }
    if (walk == WALK_RESTART) continue;
    if (RangeActive && !AdjustRangeEdge(page.Ref(), ordinal, restart, entry)) {
      if (restart) continue;
      ClearPosition();
      return;
    }
    // An entry outside the filter: the first visible one inward from that end.
    if (Filtered && !IsInFilterBitmap(page->GetEntryPointer(entry)) &&
        !(last ? StepBackward(page.Ref(), entry, ordinal, moved, restart)
               : StepForward(page.Ref(), entry, ordinal, moved, restart))) {
      if (restart) continue;
      ClearPosition();
      return;
    }
    StorePosition(*page, entry, ordinal, false, false);
    return;
  }
}

bool TDataCursor::AdjustRangeEdge(TPage*& page, int32_t& ordinal, bool& restart,
                                  int32_t& entry) {
  const int32_t size = keyDesc_.GetKeySize();
  const uint8_t* start = RangeStartKey.data();
  const uint8_t* end = RangeEndKey.data();
  if (CompareKeys(page->GetEntryKey(entry), start, size) < 0) {
    // The first key inside the range may be the next leaf's first.
    int32_t next = entry;
    if (!FetchNextLeafPage(page, restart, next)) return false;
    if (CompareKeys(page->GetEntryKey(1), start, size) < 0) return false;
    ordinal += 1;
    entry = 1;
    return CompareKeys(page->GetEntryKey(1), end, size) <= 0;
  }
  if (CompareKeys(page->GetEntryKey(entry), end, size) <= 0) return true;
  int32_t prior = entry;
  if (!FetchPriorLeafPage(page, restart, prior)) return false;
  if (CompareKeys(page->GetEntryKey(prior), end, size) > 0) return false;
  ordinal -= 1;
  entry = prior;
  return CompareKeys(page->GetEntryKey(prior), start, size) >= 0;
}

void TDataCursor::MoveBy(int32_t n) {
  if (n == 0) return;
  const bool forward = n > 0;

  if (IsPhysicalOrder()) {
    if (NoVisibleRecords()) {
      ClearPosition();
      return;
    }
    uint32_t r = uint32_t(std::max(RecordNumber, 0));
    const uint32_t count = uint32_t(std::abs(int64_t(n)));
    const bool found = forward ? FilterBitmap.FindNext(r, count) : FilterBitmap.FindPrior(r, count);
    if (found) {
      RecordNumber = int32_t(r);  // the flags stay as they were
    } else {
      BOF = !forward;
      EOF_ = forward;
    }
    return;
  }

  for (int32_t restarts = 0;; CountRestart(restarts)) {
    if (NoVisibleRecords()) {
      ClearPosition();
      return;
    }
    if (SortedKeysInUse() && !SortedKeys.empty()) {
      const int64_t last = int64_t(SortedKeys.size()) - 1;
      int64_t target = int64_t(SortedPosition) + n;
      bool bof = false, eof = false;
      if (target > last) {
        target = last;
        eof = true;
      } else if (target < 0) {
        target = 0;
        bof = true;
      }
      bool restart = false;
      if (StandOnListed(int32_t(target), forward ? 1 : 2, restart) ||
          (!restart && PositionOnKey(SortedKeys[size_t(target)].data(), restart))) {
        SortedPosition = int32_t(target);
        BOF = bof;
        EOF_ = eof;
        return;
      }
      if (restart) {
        // The list built anew keeps the walk where it stood: on the current key's entry, or
        // between the entries around it when that record has left the view.
        const int32_t size = keyDesc_.GetKeySize();
        const uint8_t* current = GetCurrentKey();
        const std::vector<uint8_t> key = current != nullptr
                                             ? std::vector<uint8_t>(current, current + size)
                                             : std::vector<uint8_t>();
        BuildSortedKeys();
        if (!key.empty() && !SortedKeys.empty()) {
          int32_t at = 0;
          const bool listed = FindSortedKey(key.data(), at);
          SortedPosition = listed || !forward ? at : at - 1;
        }
        continue;
      }
      ClearPosition();
      return;
    }

    // The list is no longer walked (emptied, or not rebuilt after a change) while the cursor
    // stands on a listed position: the steps start from its place in the index.
    if (listedPosition_ && !PlaceListedPosition()) {
      if (!ResyncFoundKey && forward && !BOF && !EOF_ && --n == 0) return;
      continue;
    }
    if (StepOnCopiedPage(n)) return;
    TPinnedPage page(*this);
    bool restart = currentPage_->Number() <= 0 || !FetchIndexPage(currentPage_->Number(), page.Ref());
    // A page that is no leaf with entries is not the one the position was taken from.
    if (!restart && (page->GetCount() == 0 || !page->IsLeaf())) restart = true;
    if (!restart) {
      int32_t entry = std::clamp(Entry, 1, int32_t(page->GetCount()));
      int32_t ordinal = Ordinal;
      bool bof = BOF, eof = EOF_;
      const int64_t steps = std::abs(int64_t(n));
      for (int64_t i = 0; i < steps && !restart; ++i) {
        bool moved = false;
        const bool stepped = forward ? StepForward(page.Ref(), entry, ordinal, moved, restart)
                                     : StepBackward(page.Ref(), entry, ordinal, moved, restart);
        if (restart) break;
        if (stepped) {
          bof = eof = false;
          continue;
        }
        // Ran off the end: stand on the nearest acceptable entry with the flag of that end.
        if (!IsEntryAcceptable(*page, entry)) {
          bool back = false;
          const bool stepped2 = forward ? StepBackward(page.Ref(), entry, ordinal, back, restart)
                                        : StepForward(page.Ref(), entry, ordinal, back, restart);
          if (restart) break;
          if (!stepped2) {
            ClearPosition();
            return;
          }
        }
        bof = !forward;
        eof = forward;
        break;
      }
      if (!restart) {
        StorePosition(*page, entry, ordinal, bof, eof);
        return;
      }
    }
    page.Release();
    // The tree changed under the walk: find the current record's key again and repeat. When
    // the record itself is gone the cursor lands on the one after it, which is the first
    // step of a forward move.
    ResyncByKey();
    if (!ResyncFoundKey && forward && !BOF && !EOF_ && --n == 0) return;
  }
}

// --- Keeping the position valid -------------------------------------------------------------------

void TDataCursor::ResyncPhysical() {
  if (NoVisibleRecords()) {
    ClearPosition();
    return;
  }
  uint32_t r = RecordNumber > 0 ? uint32_t(RecordNumber - 1) : 0;
  if (FilterBitmap.FindNext(r, 1)) {
    RecordNumber = int32_t(r);
    return;
  }
  r = uint32_t(std::max(RecordNumber, 0)) + 1;
  if (FilterBitmap.FindPrior(r, 1)) {
    RecordNumber = int32_t(r);
    return;
  }
  ClearPosition();
}

void TDataCursor::ResyncByKey() {
  ResyncFoundKey = false;
  if (NoVisibleRecords()) {
    ClearPosition();
    return;
  }
  std::vector<uint8_t> key(size_t(keyDesc_.GetKeySize()));
  // The record buffer names the position only while it holds the record the cursor stands on.
  // A key search whose record has not been read yet leaves the previous record there: the key
  // of the entry the cursor stands on is then the position.
  const uint8_t* standing = GetCurrentKey();
  if (positionUnread_ && standing != nullptr)
    std::memcpy(key.data(), standing, key.size());
  else
    BuildKey(currentRecord_->Data(), key.data());
  ResyncFoundKey = FindNearestKey(key.data(), true, true);
}

void TDataCursor::SkipRejectedRecords(int direction, int32_t read) {
  // The bitmaps and range bounds may lag behind other writers: the record the cursor stands
  // on is tested itself, and a rejected one is dropped from the sets and stepped over. The
  // number of a record just read is the one the read answered.
  auto visible = [&] {
    const int32_t n = read >= 0 ? read : GetRecordNumber();
    if (n == 0 || currentRecord_->GetStatus() != 0) return false;
    return IsRecordVisible(n, currentRecord_->Data());
  };
  auto reject = [&](bool forward) {
    CombineFilterSets();
    if (!keyDesc_.HasIndex() || SortedKeys.empty()) return;
    // The list closes up over the dropped entry: a forward move must not jump the entry that
    // takes its place.
    std::vector<uint8_t> key(size_t(keyDesc_.GetKeySize()));
    BuildKey(currentRecord_->Data(), key.data());
    int32_t at = 0;
    const bool listed = FindSortedKey(key.data(), at);
    RemoveSortedKey(currentRecord_->Data());
    if (listed && (at < SortedPosition || (at == SortedPosition && forward))) --SortedPosition;
  };
  const bool backward = direction == 2;
  // First in the direction of the move, then back the other way for the nearest visible record
  // before the end the first walk ran into, which gets that end's flag.
  while (backward ? !BOF : !EOF_) {
    if (visible()) return;
    reject(!backward);
    MoveBy(backward ? -1 : 1);
    read = ReadCurrentRecord(backward ? 2 : 1);
  }
  while (backward ? !EOF_ : !BOF) {
    if (visible()) {
      if (backward) BOF = true;
      else EOF_ = true;
      return;
    }
    reject(backward);
    MoveBy(backward ? 1 : -1);
    read = ReadCurrentRecord(backward ? 1 : 2);
  }
  BOF = EOF_ = true;
}

void TDataCursor::PositionBeforeFirst() {
  MoveToFirst();
  ReadCurrentRecord(1);
  SkipRejectedRecords(1);
  MoveBy(-1);
  ReadCurrentRecord(2);
  SkipRejectedRecords(2);
}

void TDataCursor::PositionAfterLast() {
  MoveToLast();
  ReadCurrentRecord(2);
  SkipRejectedRecords(2);
  MoveBy(1);
  ReadCurrentRecord(1);
  SkipRejectedRecords(1);
}

// --- Read operations --------------------------------------------------------------------------------

void TDataCursor::SetToBegin() {
  if (remote_ != nullptr) return remote_->SetToBegin();
  ReadOperation([&] { PositionBeforeFirst(); });
}

void TDataCursor::SetToEnd() {
  if (remote_ != nullptr) return remote_->SetToEnd();
  ReadOperation([&] { PositionAfterLast(); });
}

bool TDataCursor::SetToRecNo(int32_t n) {
  if (remote_ != nullptr) return remote_->SetToRecNo(n);
  return ReadOperation([&] {
    GotoOrdinal(n);
    ReadCurrentRecord(1);
    SkipRejectedRecords(1);
    return GetRecNo() == n;
  });
}

void TDataCursor::SetToCursor(TDataCursor& other) {
  ReadOperation([&] {
    bool found = false;
    if (IsPhysicalOrder()) {
      // No key to find the record by: its record number.
      const int32_t n = other.GetRecordNumber();
      SetPhysicalRecord(n);
      ReadCurrentRecord(0);
      SkipRejectedRecords(0);
      found = n != 0 && !(BOF && EOF_) && RecordNumber == n;
    } else {
      std::vector<uint8_t> key(size_t(keyDesc_.GetKeySize()));
      BuildKey(other.GetRecordBuffer(), key.data());
      found = FindNearestKey(key.data(), false, false);
      ReadCurrentRecord(0);
      SkipRejectedRecords(0);
      found = found && CurrentRecordMatchesKey(key.data(), keyDesc_.GetKeySize());
    }
    if (!found) RaiseTableError(TABRA_RECNOTFOUND);
  });
}

int32_t TDataCursor::GetNextRecord(uint8_t* buffer) {
  if (remote_ != nullptr) return remote_->GetNextRecord(buffer);
  RepositionedForward = false;
  return ReadOperation([&] {
    // A refresh at the start may have put the cursor on the record after the one it stood on
    // (that one was deleted or left the view): that record is the next one.
    if (!(RepositionedForward && !BOF && !EOF_)) {
      if (BOF) MoveToFirst();
      else MoveBy(1);
    }
    RepositionedForward = false;
    SkipRejectedRecords(1, ReadCurrentRecord(1));
    return DeliverRecord(buffer, EOF_ ? TABRA_EOF : 0);
  });
}

int32_t TDataCursor::GetPriorRecord(uint8_t* buffer) {
  if (remote_ != nullptr) return remote_->GetPriorRecord(buffer);
  RepositionedForward = false;
  return ReadOperation([&] {
    if (EOF_) MoveToLast();
    else MoveBy(-1);
    RepositionedForward = false;
    SkipRejectedRecords(2, ReadCurrentRecord(2));
    return DeliverRecord(buffer, BOF ? TABRA_BOF : 0);
  });
}

int32_t TDataCursor::DeliverRecord(uint8_t* buffer, int32_t result) const {
  if (buffer != nullptr) {
    if (result == 0) std::memcpy(buffer, currentRecord_->Data(), size_t(recordSize_));
    else std::memset(buffer, 0, size_t(recordSize_));
  }
  return result;
}

void TDataCursor::CheckError(int32_t code, const std::string& extra) const {
  if (code == 0) return;
  GetDataEngine().RaiseError(static_cast<uint16_t>(code),
                             {.Database = GetDatabaseName(),
                              .Table = GetDisplayTableName(),
                              .Message = extra});
}

// --- Bookmarks --------------------------------------------------------------------------------------

void TDataCursor::GetBookmark(uint8_t* out) const {
  const int32_t size = GetBookmarkSize();
  if (remote_ != nullptr) {
    // The server's bookmark of the position it reported last.
    const std::vector<uint8_t>& mark = remote_->Bookmark();
    std::memset(out, 0, size_t(size));
    std::memcpy(out, mark.data(), std::min(mark.size(), size_t(size)));
    return;
  }
  if (IsPhysicalOrder()) {
    std::memcpy(out, &RecordNumber, 4);
    return;
  }
  const uint8_t* key = GetCurrentKey();
  if (key == nullptr) std::memset(out, 0, size_t(size));
  else std::memcpy(out, key, size_t(size));
}

void TDataCursor::ClearBookmark(uint8_t* buffer) const {
  std::memset(buffer, 0, size_t(GetBookmarkSize()));
}

bool TDataCursor::SetToBookmark(const uint8_t* bookmark, bool keepFlags, bool skipChangeCheck) {
  if (remote_ != nullptr) return remote_->SetToBookmark(bookmark, keepFlags, skipChangeCheck);
  if (!skipChangeCheck) CheckForChanges();
  bool result = false;
  try {
    if (IsPhysicalOrder()) {
      int32_t n = 0;
      std::memcpy(&n, bookmark, 4);
      SetPhysicalRecord(n);
    } else {
      // A key that is gone gives the nearest one after it.
      FindNearestKey(bookmark, true, keepFlags);
    }
    ReadCurrentRecord(1);
    SkipRejectedRecords(1);
    if (keepFlags) {
      result = true;
    } else {
      std::vector<uint8_t> current(static_cast<size_t>(GetBookmarkSize()));
      GetBookmark(current.data());
      result = !(BOF && EOF_) && CompareBookmarks(current.data(), bookmark) == 0;
    }
  } catch (...) {
    if (!skipChangeCheck) ReadUnlock();
    throw;
  }
  if (!skipChangeCheck) ReadUnlock();
  return result;
}

void TDataCursor::RestoreBookmark(const uint8_t* bookmark, bool bof, bool eof) {
  if (PositionRestored) return;
  PositionRestored = true;  // once per request, also when the restore fails
  BOF = bof;
  EOF_ = eof;
  std::vector<uint8_t> current(static_cast<size_t>(GetBookmarkSize()));
  GetBookmark(current.data());
  if (CompareBookmarks(current.data(), bookmark) != 0) SetToBookmark(bookmark, true, false);
}

// --- Read-ahead -------------------------------------------------------------------------------------

int32_t TDataCursor::GetReadAheadCount(int32_t limit, int direction) {
  int32_t count = 1;
  if (limit > 1) {
    if (IsPhysicalOrder()) {
      count = GetPhysicalReadAheadCount(limit, direction);
    } else if (listedAheadRecord_ != 0 || listedPosition_) {
      // A list walk reads ahead the records of the entries after its own (GetListedReadAhead).
    } else if (currentPage_ != nullptr && Entry >= 1 && Entry <= currentPage_->GetCount()) {
      count = CountConsecutiveRecords(*currentPage_, limit, Entry, direction != 2);
    }
  }
  ++ReadAheadCalls;
  ReadAheadTotal += static_cast<uint64_t>(count);
  return count;
}

void TDataCursor::GetScatteredReadAhead(int32_t n, int32_t limit, int direction,
                                        std::vector<int32_t>& blocks) {
  if (IsPhysicalOrder() || currentPage_ == nullptr || limit < 1) return;
  if (listedAheadRecord_ != 0 || listedPosition_) {
    GetListedReadAhead(n, limit, direction, blocks);
    return;
  }
  const TPage& page = *currentPage_;
  const int32_t count = page.GetCount();
  // Only while the record asked for is the current entry's: then the entries after it on the
  // leaf are what the walk reads next.
  if (Entry < 1 || Entry > count || page.GetEntryPointer(Entry) != n) return;
  const int32_t step = direction == 2 ? -1 : 1;
  const size_t wanted = blocks.size() + size_t(limit);
  for (int32_t e = Entry + step; e >= 1 && e <= count && blocks.size() < wanted; e += step) {
    if (RangeActive) {  // the range may end on this leaf
      const uint8_t* key = page.GetEntryKey(e);
      if (step > 0 ? CompareKeys(key, RangeEndKey.data(), keyDesc_.GetKeySize()) > 0
                   : CompareKeys(key, RangeStartKey.data(), keyDesc_.GetKeySize()) < 0)
        break;
    }
    if (Filtered && !IsInFilterBitmap(page.GetEntryPointer(e))) continue;
    blocks.push_back(page.GetEntryPointer(e));
  }
}

int32_t TDataCursor::GetPhysicalReadAheadCount(int32_t limit, int direction) {
  const int64_t size = FilterBitmap.Size();
  auto visible = [&](int64_t r) { return r >= 1 && r <= size && FilterBitmap.GetBit(uint32_t(r)); };
  const int64_t step = direction == 2 ? -1 : 1;
  auto inside = [&](int64_t r) { return r >= 1 && r <= size; };
  // A gap of invisible records no longer than a quarter of the limit is read through; the
  // gap's records do not count.
  const int64_t maxGap = limit / 4;
  int32_t count = 1;
  int64_t r = int64_t(RecordNumber) + step;
  while (count < limit && inside(r)) {
    while (count < limit && visible(r)) {
      ++count;
      r += step;
    }
    if (count >= limit || !inside(r)) break;
    const int64_t gapStart = r;  // the first invisible record
    if (!FilterBitmap.IsDense()) {
      // A list of records: the next visible one is one search away, not a test per slot.
      uint32_t next = uint32_t(gapStart);
      const bool found =
          step > 0 ? FilterBitmap.FindNext(next, 1) : FilterBitmap.FindPrior(next, 1);
      if (!found || std::abs(int64_t(next) - gapStart) > maxGap + 1) break;
      r = int64_t(next);
      continue;
    }
    r += step;
    while (inside(r) && !visible(r) && std::abs(r - gapStart) <= maxGap) r += step;
    if (!visible(r)) break;
  }
  return count;
}

}  // namespace tb
