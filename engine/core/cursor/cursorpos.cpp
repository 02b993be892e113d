// Key positioning, ordinals and ranges of a cursor (datacursor.h): putting the cursor on a key,
// on a sequence number or on a record number, turning a range on the active index into ordinal
// bounds, and bringing range, filters and position up to date after a change.
//
// Numbers kept here:
// - RangeFirst and RangeLast are ordinals in the whole active index. Without a range, in
//   physical order and whenever the cursor is Filtered they are 1 and the table's record count
//   (a filtered cursor applies its range through the range bitmap).
// - The sequence number (GetRecNo) is Ordinal - RangeFirst + 1.
// Every walk starts again from the root when a page fetch reports that another process changed
// the table (the caches were dropped): the tree it was walking may no longer exist.
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "engine/core/cursor/cursorremote.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

namespace {

// More restarts than this in one walk cannot come from other writers: under the read lock a
// walk sees one state of the tree, so only a broken tree (an empty page, a wrong link) keeps
// asking for them.
constexpr int32_t kMaxRestarts = 64;

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

}  // namespace

void TDataCursor::CountRestart(int32_t& restarts) const {
  if (++restarts > kMaxRestarts) RaiseTableError(TABRA_INDEXCORRUPT);
}

// --- Positioning on keys ----------------------------------------------------------------------------

bool TDataCursor::PositionOnKey(const uint8_t* key, bool& restart) {
  if (NoVisibleRecords()) {
    ClearPosition();
    return false;
  }
  // Walks over a sorted key list meet several keys on one leaf, and the next key mostly on the
  // same leaf or a sibling: those are found on the position's copy of the leaf, or on the sibling
  // its link names, while the copy is still the leaf the index holds (PageCopyCurrent). Then
  // the ordinals on the copy are the index's, a sibling's follow from the entry counts, and a
  // key found is the one entry with that key. False, with the position untouched, where the key
  // is on neither (the caller descends from the root).
  const auto positionNearCopy = [&]() -> bool {
    if (!PageCopyCurrent()) return false;
    const TPage* copy = currentPage_.get();
    // The ordinal of the copy's first entry.
    const int32_t first = Ordinal - copy->GetCountBefore(Entry);
    int32_t entry = 0, before = 0;
    if (SearchPageNearest(OpenTable(), keyDesc_, *copy, key, false, entry, before)) {
      Ordinal = first + before;
      Entry = entry;
      BOF = EOF_ = false;
      positionPending_ = false;
      listedPosition_ = false;
      return true;
    }
    // The sibling is worth a fetch only where the view holds about a record a leaf or more;
    // a sparser list's next key mostly lies leaves away, and the fetch would be wasted.
    const int32_t count = copy->GetCount();
    if (int64_t(FilteredCount) * count < int64_t(GetTableRecordCount())) return false;
    const int32_t size = keyDesc_.GetKeySize();
    const bool next = CompareKeys(key, copy->GetEntryKey(count), size) > 0;
    if (!next && CompareKeys(key, copy->GetEntryKey(1), size) >= 0) return false;
    const int32_t link = next ? copy->GetNextPage() : copy->GetPriorPage();
    if (link == 0) return false;
    TPinnedPage sibling(*this);
    if (!FetchIndexPage(link, sibling.Ref()) || sibling->GetCount() == 0 || !sibling->IsLeaf() ||
        copiedIndexChanges_ != table_->GetIndexUpdateCount())
      return false;
    entry = before = 0;
    if (!SearchPageNearest(OpenTable(), keyDesc_, *sibling, key, false, entry, before))
      return false;
    const int32_t siblingFirst = next ? first + count : first - sibling->GetCount();
    StorePosition(*sibling, entry, siblingFirst + before, false, false);
    return true;
  };
  if (positionNearCopy()) return true;
  TPinnedPage page(*this);
  int32_t ordinal = 0, entry = 0;
  bool equal = false;
  const int walk =
      DescendToLeaf(page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& ord, int32_t& pos) {
        equal = SearchPageNearest(OpenTable(), keyDesc_, p, key, false, pos, ord);
      });
  if (walk == WALK_RESTART) {
    restart = true;
    return false;
  }
  if (walk == WALK_EMPTY) {
    ClearPosition();
    return false;
  }
  if (!equal) return false;
  StorePosition(*page, entry, ordinal, false, false);
  return true;
}

bool TDataCursor::PlaceListedPosition() {
  if (!listedPosition_) return true;
  const bool bof = BOF, eof = EOF_;
  const int32_t sorted = SortedPosition;
  const std::vector<uint8_t> key = std::move(listedKey_);
  listedPosition_ = false;
  bool restart = false;
  bool found = PositionOnKey(key.data(), restart);
  // A restart has dropped the caches under the read lock: the second descent sees the table
  // as it is now.
  if (!found && restart) found = PositionOnKey(key.data(), restart);
  if (found) {
    BOF = bof;
    EOF_ = eof;
    SortedPosition = sorted;
    return true;
  }
  // The key left the index since the step (another writer): the nearest one after it, as a
  // resync finds it.
  ResyncFoundKey = FindNearestKey(key.data(), true, true);
  return false;
}

bool TDataCursor::FindNearestKey(const uint8_t* key, bool nearest, bool keepFlags) {
  if (NoVisibleRecords()) {
    ClearPosition();
    return false;
  }
  const bool wasBOF = BOF;
  const bool wasEOF = EOF_;
  const int32_t size = keyDesc_.GetKeySize();
  bool found = false;
  for (int32_t restarts = 0;; CountRestart(restarts)) {
    if (SortedKeysInUse() && !SortedKeys.empty()) {
      // The visible records' keys in index order: a binary search replaces the descent.
      int32_t i = 0;
      found = FindSortedKey(key, i);
      if (!found && !nearest) break;
      bool eof = false;
      const int32_t count = static_cast<int32_t>(SortedKeys.size());
      if (!found && i >= count) {
        i = count - 1;
        eof = true;
      }
      bool restart = false;
      if (!PositionOnKey(SortedKeys[size_t(i)].data(), restart)) {
        if (restart) {
          BuildSortedKeys();
          continue;
        }
        ClearPosition();
        return false;
      }
      SortedPosition = i;
      BOF = false;
      EOF_ = eof;
      break;
    }

    if (RangeActive && CompareKeys(key, RangeStartKey.data(), size) < 0) {
      MoveToFirst();
      found = false;
      break;
    }
    if (RangeActive && CompareKeys(key, RangeEndKey.data(), size) > 0) {
      MoveToLast();
      found = false;
      break;
    }

    TPinnedPage page(*this);
    int32_t ordinal = 0, entry = 0;
    const int walk =
        DescendToLeaf(page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& ord, int32_t& pos) {
          if (RangeActive)
            ScanPageInRange(OpenTable(), keyDesc_, p, key, nearest, pos, ord, RangeEndKey.data());
          else
            SearchPageNearest(OpenTable(), keyDesc_, p, key, nearest, pos, ord);
        });
    if (walk == WALK_EMPTY) {
      ClearPosition();
      return false;
    }
    if (walk == WALK_RESTART) continue;
    const int c = CompareKeys(page->GetEntryKey(entry), key, size);
    found = c == 0 && IsEntryAcceptable(*page, entry);
    if (found) {
      StorePosition(*page, entry, ordinal, false, false);
      break;
    }
    if (!nearest) break;  // the position stays where it was

    // The nearest acceptable entry after the key; at the end the last acceptable one with EOF.
    bool eof = false;
    if (c < 0 || !IsEntryAcceptable(*page, entry)) {
      const int step = StepForwardOrToLast(page.Ref(), entry, ordinal, eof);
      if (step == WALK_RESTART) continue;
      if (step == WALK_EMPTY) {
        ClearPosition();
        return false;
      }
    }
    StorePosition(*page, entry, ordinal, false, eof);
    break;
  }

  if (keepFlags) {
    // A flag the cursor had is kept only where it still holds: at the first (last) visible
    // record a move in its direction fails and sets it again.
    if (wasBOF) {
      MoveBy(-1);
      if (!BOF) MoveBy(1);
    } else {
      BOF = false;
    }
    if (wasEOF) {
      MoveBy(1);
      if (!EOF_) MoveBy(-1);
    } else {
      EOF_ = false;
    }
  }
  positionUnread_ = true;
  return found;
}

bool TDataCursor::FindExactKey(const uint8_t* key) {
  if (!keyDesc_.HasIndex()) throw std::logic_error("no active index");
  // A non-unique key ends with the record ID: any record with that field part matches.
  const int32_t length = keyDesc_.GetKeySize() - (keyDesc_.Unique() ? 0 : 4);
  for (int32_t restarts = 0;; CountRestart(restarts)) {
    TPinnedPage page(*this);
    int32_t ordinal = 0, entry = 0;
    bool found = false;
    const int walk =
        DescendToLeaf(page.Ref(), ordinal, entry, [&](const TPage& p, int32_t&, int32_t& pos) {
          found = SearchPageExact(OpenTable(), keyDesc_, p, key, length, pos);
        });
    if (walk == WALK_EMPTY) {
      ClearPosition();
      return false;
    }
    if (walk == WALK_RESTART) continue;
    if (!found) return false;
    // The ordinal is not computed on this path and stays as it was; so the copy is not one a
    // positioning may take its ordinals from.
    currentPage_->Assign(*page);
    copiedPage_ = nullptr;
    Entry = entry;
    BOF = EOF_ = false;
    listedPosition_ = false;
    positionUnread_ = true;
    return true;
  }
}

// --- Ordinals and record numbers --------------------------------------------------------------------

void TDataCursor::GotoOrdinal(int32_t n) {
  positionPending_ = false;
  if (IsPhysicalOrder()) {
    uint32_t r = 0;
    if (NoVisibleRecords() || !FilterBitmap.FindNext(r, 1)) {
      ClearPosition();
      return;
    }
    BOF = EOF_ = false;
    Ordinal = 0;
    if (n < 1) {
      RecordNumber = int32_t(r);  // before the first: stand on it with BOF
      BOF = true;
      return;
    }
    r = 0;
    if (FilterBitmap.FindNext(r, uint32_t(n))) {
      RecordNumber = int32_t(r);
      return;
    }
    // Past the last: stand on the last with EOF.
    r = FilterBitmap.Size() + 1;
    if (FilterBitmap.FindPrior(r, 1)) RecordNumber = int32_t(r);
    EOF_ = true;
    return;
  }

  for (int32_t restarts = 0;; CountRestart(restarts)) {
    if (NoVisibleRecords()) {
      ClearPosition();
      return;
    }
    if (SortedKeysInUse() && !SortedKeys.empty()) {
      // Binary search over the list by the ordinals its keys have in the index.
      int32_t low = 0, high = static_cast<int32_t>(SortedKeys.size()) - 1;
      bool restart = false, exact = false;
      while (low <= high) {
        const int32_t i = (low + high) / 2;
        SortedPosition = i;
        if (!PositionOnKey(SortedKeys[size_t(i)].data(), restart)) break;
        if (Ordinal == n) {
          exact = true;
          break;
        }
        if (Ordinal < n) low = i + 1;
        else high = i - 1;
      }
      if (restart) {
        BuildSortedKeys();
        continue;
      }
      if (!exact) {
        const int32_t count = static_cast<int32_t>(SortedKeys.size());
        const int32_t i = std::min(low, count - 1);
        SortedPosition = i;
        if (!PositionOnKey(SortedKeys[size_t(i)].data(), restart)) {
          if (restart) {
            BuildSortedKeys();
            continue;
          }
          ClearPosition();
          return;
        }
        BOF = low == 0;
        EOF_ = low >= count;
      }
      return;
    }

    MoveToFirst();
    if (BOF && EOF_) return;
    if (n < Ordinal - RangeFirst + 1) {
      BOF = true;
      EOF_ = false;
      return;
    }
    MoveToLast();
    if (BOF && EOF_) return;
    if (Ordinal - RangeFirst + 1 < n) {
      EOF_ = true;
      BOF = false;
      return;
    }
    TPinnedPage page(*this);
    int32_t ordinal = 0, entry = 0;
    bool equal = false, eof = false;
    const int walk =
        DescendToLeaf(page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& ord, int32_t& pos) {
          equal = SearchPageByOrdinal(OpenTable(), p, n, RangeFirst, RangeLast, pos, ord, eof);
        });
    if (walk == WALK_EMPTY) {
      ClearPosition();
      return;
    }
    if (walk == WALK_RESTART) continue;
    if (!(equal && IsEntryAcceptable(*page, entry)) &&
        (ordinal - RangeFirst + 1 < n || !IsEntryAcceptable(*page, entry))) {
      const int step = StepForwardOrToLast(page.Ref(), entry, ordinal, eof);
      if (step == WALK_RESTART) continue;
      if (step == WALK_EMPTY) {
        ClearPosition();
        return;
      }
    }
    StorePosition(*page, entry, ordinal, false, eof);
    return;
  }
}

void TDataCursor::SetPhysicalRecord(int32_t n) {
  if (!IsPhysicalOrder() || n == 0) return;
  positionPending_ = false;
  BOF = EOF_ = false;
  Ordinal = 0;
  const int32_t slots = OpenTable().DataFile().GetLastBufferNumber();
  RecordNumber = std::min(std::max(n, 1), std::max(slots, 1));
  ResyncPhysical();
}

// --- Ranges -----------------------------------------------------------------------------------------

void TDataCursor::SetRangeStartKey(const uint8_t* key) {
  RangeStartKey.fill(0);
  std::memcpy(RangeStartKey.data(), key, size_t(keyDesc_.GetKeySize()));
}

void TDataCursor::SetRangeEndKey(const uint8_t* key) {
  RangeEndKey.fill(0);
  std::memcpy(RangeEndKey.data(), key, size_t(keyDesc_.GetKeySize()));
}

void TDataCursor::ClearRange() {
  RangeStartKey.fill(0);
  RangeEndKey.fill(0);
  RangeFirst = 1;
  RangeLast = GetTableRecordCount();
  RangeActive = false;
}

void TDataCursor::RangeBoundKey(bool isKey, const uint8_t* given, int32_t count, bool high,
                                uint8_t* key) const {
  // A bound given as a key or record; partial (fewer fields than the key has, or any bound of a
  // non-unique index, whose record-ID suffix is open) is padded so that it takes in every key
  // agreeing with it. An open bound takes in every key on its side.
  std::memset(key, 0, MAX_KEY_SIZE);
  if (given == nullptr) {
    if (high) keyDesc_.FillKeyHigh(key, 0);
    else keyDesc_.FillKeyLow(key, 0);
    return;
  }
  if (isKey) std::memcpy(key, given, size_t(keyDesc_.GetKeySize()));
  else BuildKey(given, key);
  const int32_t fields = keyDesc_.FieldCount();
  if ((count > 0 && count < fields) || !keyDesc_.Unique()) {
    const int32_t p = keyDesc_.FieldsLength(count == 0 ? fields : count);
    if (high) keyDesc_.FillKeyHigh(key, p);
    else keyDesc_.FillKeyLow(key, p);
  }
}

void TDataCursor::SetRange(bool isKey, const uint8_t* start, int32_t startCount,
                           const uint8_t* end, int32_t endCount) {
  if (remote_ != nullptr) {
    if (!keyDesc_.HasIndex()) throw std::logic_error("a range needs an active index");
    // Both bounds go as whole keys, padded here as the server would pad them.
    std::array<uint8_t, MAX_KEY_SIZE> low{};
    std::array<uint8_t, MAX_KEY_SIZE> high{};
    RangeBoundKey(isKey, start, startCount, false, low.data());
    RangeBoundKey(isKey, end, endCount, true, high.data());
    remote_->SetRange(true, low.data(), 0, high.data(), 0);
    RangeActive = true;
    return;
  }
  ReadOperation([&] {
    if (!keyDesc_.HasIndex()) throw std::logic_error("a range needs an active index");
    std::array<uint8_t, MAX_KEY_SIZE> key{};
    RangeBoundKey(isKey, start, startCount, false, key.data());
    SetRangeStartKey(key.data());
    RangeBoundKey(isKey, end, endCount, true, key.data());
    SetRangeEndKey(key.data());
    MarkRangeActive();
    UpdateRangeAndFilter();
    Reposition();
  });
}

void TDataCursor::ResetRange() {
  if (remote_ != nullptr) {
    remote_->ResetRange();
    RangeActive = false;
    return;
  }
  ReadOperation([&] {
    ClearRange();
    UpdateRangeAndFilter();
    Reposition();
  });
}

void TDataCursor::ComputeRangeBounds() {
  if (IsPhysicalOrder() || !RangeActive || Filtered) {
    RangeFirst = 1;
    RangeLast = GetTableRecordCount();
    return;
  }
  const int32_t size = keyDesc_.GetKeySize();
  if (CompareKeys(RangeStartKey.data(), RangeEndKey.data(), size) > 0) {
    RangeFirst = RangeLast = 0;
    return;
  }
  // The ordinal of the first key not below the start key (of the last key not above the end
  // key); 0 when there is none.
  auto boundOrdinal = [&](bool first) -> int32_t {
    for (int32_t restarts = 0;; CountRestart(restarts)) {
      TPinnedPage page(*this);
      int32_t ordinal = 0, entry = 0;
      const int walk = DescendToLeaf(
          page.Ref(), ordinal, entry, [&](const TPage& p, int32_t& ord, int32_t& pos) {
            if (first) SearchPageRangeStart(p, ord, RangeStartKey.data(), pos);
            else SearchPageRangeEnd(p, ord, RangeEndKey.data(), pos);
          });
      if (walk == WALK_EMPTY) return 0;
      if (walk == WALK_RESTART) continue;
      bool restart = false;
      if (first) {
        if (CompareKeys(page->GetEntryKey(entry), RangeStartKey.data(), size) >= 0) return ordinal;
        // Every key of this leaf lies below the start: the first key at least the start is
        // the next leaf's first.
        if (!FetchNextLeafPage(page.Ref(), restart, entry)) {
          if (restart) continue;
          return 0;
        }
        if (CompareKeys(page->GetEntryKey(1), RangeStartKey.data(), size) < 0) return 0;
        return ordinal + 1;
      }
      if (CompareKeys(page->GetEntryKey(entry), RangeEndKey.data(), size) <= 0) return ordinal;
      if (!FetchPriorLeafPage(page.Ref(), restart, entry)) {
        if (restart) continue;
        return 0;
      }
      if (CompareKeys(page->GetEntryKey(page->GetCount()), RangeEndKey.data(), size) > 0)
        return 0;
      return ordinal - 1;
    }
  };
  RangeFirst = boundOrdinal(true);
  RangeLast = boundOrdinal(false);
}

void TDataCursor::CollectRecordsInKeyRange(TPage*& page, TRecordsBitmap& bitmap, bool& restart,
                                           int32_t entry, const uint8_t* endKey) {
  const int32_t size = keyDesc_.GetKeySize();
  for (;;) {
    const int32_t count = page->GetCount();
    int32_t stop = count;
    const bool lastPage = CompareKeys(page->GetEntryKey(count), endKey, size) > 0;
    if (lastPage) {
      stop = FindLastAtMost(*page, endKey);
      if (CompareKeys(page->GetEntryKey(stop), endKey, size) > 0) stop = 0;
    }
    for (int32_t e = std::max(entry, 1); e <= stop; ++e) {
      const int32_t n = page->GetEntryPointer(e);
      if (n >= 1 && uint32_t(n) <= bitmap.Size()) bitmap.SetBit(uint32_t(n));
    }
    if (lastPage) return;
    if (!FetchNextLeafPage(page, restart, entry)) return;
  }
}

int32_t TDataCursor::CountConsecutiveRecords(const TPage& page, int32_t limit, int32_t entry,
                                             bool forward) const {
  const int32_t count = page.GetCount();
  if (count == 0) RaiseTableError(TABRA_INDEXCORRUPT);
  entry = std::clamp(entry, 1, int32_t(count));
  const int32_t step = forward ? 1 : -1;
  // Under a filter the walk skips the entries it rejects: the run read ends with its last
  // visible record, and a stretch of rejected ones longer than a quarter of the limit ends it.
  const int32_t maxGap = Filtered ? limit / 4 : limit;
  int32_t n = 1;
  int32_t wanted = 1;  // blocks up to the last visible record of the run
  int64_t previous = page.GetEntryPointer(entry);
  for (int32_t e = entry + step; n < limit && e >= 1 && e <= count; e += step) {
    const int64_t r = page.GetEntryPointer(e);
    if (r != previous + step) break;
    previous = r;
    ++n;
    if (!Filtered || IsInFilterBitmap(int32_t(r)))
      wanted = n;
    else if (n - wanted > maxGap)
      break;
  }
  return wanted;
}

// --- The current key --------------------------------------------------------------------------------

const uint8_t* TDataCursor::GetCurrentKey() const {
  if (listedPosition_) return listedKey_.data();
  if (currentPage_ == nullptr || !keyDesc_.HasIndex() || Entry < 1 ||
      Entry > currentPage_->GetCount())
    return nullptr;
  return currentPage_->GetEntryKey(Entry);
}

bool TDataCursor::CurrentRecordMatchesKey(const uint8_t* key, int32_t length) {
  if (!keyDesc_.HasIndex() || currentRecord_ == nullptr) return false;
  std::vector<uint8_t> own(size_t(keyDesc_.GetKeySize()));
  BuildKey(currentRecord_->Data(), own.data());
  return CompareKeys(own.data(), key, length) == 0;
}

// --- Bringing the view up to date -------------------------------------------------------------------

void TDataCursor::UpdateRangeAndFilter() {
  ComputeRangeBounds();
  if (Filtered) {
    BuildAllFilterSets();
    CombineFilterSets();
    BuildSortedKeys();
  }
}

void TDataCursor::Reposition() {
  // Opened and not yet read: before the first record of whatever the view now is, which is
  // where the first move starts anyway.
  if (positionPending_ && BOF && !EOF_ && GetBufferRecordID(currentRecord_->Data()) == 0) {
    RepositionedForward = false;
    return;
  }
  positionPending_ = false;
  // No record at all (both flags, the buffer cleared): there is no key to find, and the
  // nearest key of a cleared record is the first one, where restoring the flags by moves
  // would lose BOF as soon as a second record exists. The cursor goes before the first.
  if (BOF && EOF_ && GetBufferRecordID(currentRecord_->Data()) == 0) {
    PositionBeforeFirst();
    return;
  }
  const int32_t size = GetBookmarkSize();
  std::vector<uint8_t> before(static_cast<size_t>(size)), after(static_cast<size_t>(size));
  const bool hadRecord = IsPhysicalOrder() ? RecordNumber > 0 : GetCurrentKey() != nullptr;
  if (hadRecord) GetBookmark(before.data());
  if (IsPhysicalOrder()) {
    Ordinal = 0;
    ResyncPhysical();
  } else {
    ResyncByKey();
  }
  ReadCurrentRecord(0);
  SkipRejectedRecords(0);
  RepositionedForward = false;
  if (hadRecord && !BOF && !EOF_) {
    GetBookmark(after.data());
    RepositionedForward = CompareBookmarks(after.data(), before.data()) > 0;
  }
}

int TDataCursor::CompareBookmarks(const uint8_t* a, const uint8_t* b) const {
  if (IsPhysicalOrder()) {
    int32_t x = 0, y = 0;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    return x > y ? 1 : (x < y ? -1 : 0);
  }
  return Sign(CompareKeys(a, b, keyDesc_.GetKeySize()));
}

}  // namespace tb
