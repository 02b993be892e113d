// The leaf steps of the index walks (datacursor.h): from one leaf entry to the next or prior one,
// within the range and the filter as asked, crossing to the sibling leaves through their links.
//
// Pages handled here are pinned in the index cache. A sibling fetch that finds the table changed
// by another process (the caches were dropped) or finds an empty sibling makes the step answer
// false with the restart flag: the walk that called it starts again from the root, since the
// tree it was walking may no longer exist. Ordinals count keys in the whole index; a leaf entry
// holds one key.
#include <algorithm>
#include <cstdlib>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"

namespace tb {

// --- Sibling leaves ------------------------------------------------------------------------------

bool TDataCursor::FetchSiblingLeafPage(TPage*& page, bool& restart, int32_t& entry, bool next) {
  // Link 0 marks the last leaf in that direction. The answer is then false with restart untouched
  // and the page still pinned, which is how callers tell the end of the index from a walk to be
  // started again.
  const int32_t link = next ? page->GetNextPage() : page->GetPriorPage();
  if (link == 0) return false;
  TPage* sibling = nullptr;
  const bool fetched = FetchIndexPage(link, sibling);
  // The leaf left behind is unpinned whether or not the fetch worked, and the pointer is cleared
  // with it, so after a restart answer the caller has no page to release or read.
  ReleaseIndexPage(page);
  page = nullptr;
  if (!fetched) {
    restart = true;
    return false;
  }
  if (sibling->GetCount() == 0 || !sibling->IsLeaf()) {
    ReleaseIndexPage(sibling);
    restart = true;
    return false;
  }
  page = sibling;
  // Entries count from 1: going on into a sibling of 40 keys starts at entry 1, going back into it
  // starts at entry 40.
  entry = next ? 1 : sibling->GetCount();
  return true;
}

bool TDataCursor::FetchNextLeafPage(TPage*& page, bool& restart, int32_t& entry) {
  return FetchSiblingLeafPage(page, restart, entry, true);
}

bool TDataCursor::FetchPriorLeafPage(TPage*& page, bool& restart, int32_t& entry) {
  return FetchSiblingLeafPage(page, restart, entry, false);
}

// --- Single steps ----------------------------------------------------------------------------------

bool TDataCursor::StepNext(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                           bool& restart) {
  // The entry and ordinal change only when the step succeeds. From entry 7 of 7 with ordinal 107,
  // it lands on entry 1 of the next leaf with ordinal 108; without a next leaf, all three stay as
  // they were.
  if (entry >= page->GetCount()) {
    if (!FetchNextLeafPage(page, restart, entry)) return false;
  } else {
    ++entry;
  }
  ++ordinal;
  moved = true;
  return true;
}

bool TDataCursor::StepPrior(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                            bool& restart) {
  if (entry <= 1) {
    if (!FetchPriorLeafPage(page, restart, entry)) return false;
  } else {
    --entry;
  }
  --ordinal;
  moved = true;
  return true;
}

// --- Range and filter --------------------------------------------------------------------------------

bool TDataCursor::IsInFilterBitmap(int32_t recordNo) const {
  // Index entries may name slots the bitmap does not cover yet (another process appended);
  // such a record is not visible until the view is refreshed.
  return recordNo >= 1 && uint32_t(recordNo) <= FilterBitmap.Size() &&
         FilterBitmap.GetBit(uint32_t(recordNo));
}

// Tests an entry where it stands, against both range bounds (keys equal to a bound are inside) and
// the filter. The steps below test only the bound they move towards.
bool TDataCursor::IsEntryAcceptable(const TPage& page, int32_t entry) const {
  if (entry < 1 || entry > page.GetCount()) return false;
  if (RangeActive) {
    const int32_t size = keyDesc_.GetKeySize();
    const uint8_t* key = page.GetEntryKey(entry);
    if (CompareKeys(key, RangeStartKey.data(), size) < 0 ||
        CompareKeys(key, RangeEndKey.data(), size) > 0)
      return false;
  }
  return !Filtered || IsInFilterBitmap(page.GetEntryPointer(entry));
}

// Steps at least once, so the entry it starts from is never tested. Skipped entries still move the
// ordinal, since it counts keys of the whole index. When a bound stops the walk, the position is
// left on the entry just outside the range, with moved set, and the caller has to deal with that.
bool TDataCursor::StepWithin(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                             bool& restart, bool forward, bool inRange, bool inFilter) {
  const int32_t size = keyDesc_.GetKeySize();
  for (;;) {
    if (!(forward ? StepNext(page, entry, ordinal, moved, restart)
                  : StepPrior(page, entry, ordinal, moved, restart)))
      return false;
    // The bound is tested before the filter, so a walk through hidden records ends at the edge of
    // the range instead of running on through the rest of the index.
    if (inRange && (forward ? CompareKeys(page->GetEntryKey(entry), RangeEndKey.data(), size) > 0
                            : CompareKeys(page->GetEntryKey(entry), RangeStartKey.data(), size) < 0))
      return false;
    if (!inFilter || IsInFilterBitmap(page->GetEntryPointer(entry))) return true;
  }
}

bool TDataCursor::StepNextInRange(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                  bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, true, true, false);
}

bool TDataCursor::StepPriorInRange(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                   bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, false, true, false);
}

bool TDataCursor::StepNextInFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                   bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, true, false, true);
}

bool TDataCursor::StepPriorInFilter(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                                    bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, false, false, true);
}

bool TDataCursor::StepNextInRangeAndFilter(TPage*& page, int32_t& entry, int32_t& ordinal,
                                           bool& moved, bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, true, true, true);
}

bool TDataCursor::StepPriorInRangeAndFilter(TPage*& page, int32_t& entry, int32_t& ordinal,
                                            bool& moved, bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, false, true, true);
}

// Unlike the variants above, which fix their tests by name, this one and StepBackward follow
// whatever range and filter the cursor has active now.
bool TDataCursor::StepForward(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                              bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, true, RangeActive, Filtered);
}

bool TDataCursor::StepBackward(TPage*& page, int32_t& entry, int32_t& ordinal, bool& moved,
                               bool& restart) {
  return StepWithin(page, entry, ordinal, moved, restart, false, RangeActive, Filtered);
}

// Takes one step forward, or stays on or returns to the last visible entry with eof set. With
// entries 3 and 5 of a single 8-entry leaf visible and the cursor on 5, the step runs over 6, 7
// and 8, fails, and the way back ends on 5. WALK_EMPTY means that nothing visible was found going
// back either.
int TDataCursor::StepForwardOrToLast(TPage*& page, int32_t& entry, int32_t& ordinal, bool& eof) {
  bool restart = false, moved = false;
  if (StepForward(page, entry, ordinal, moved, restart)) return WALK_LEAF;
  if (restart) return WALK_RESTART;
  // The end: back to the last acceptable entry unless the cursor already stands on it.
  if (moved || !IsEntryAcceptable(*page, entry)) {
    bool back = false;
    if (!StepBackward(page, entry, ordinal, back, restart))
      return restart ? WALK_RESTART : WALK_EMPTY;
  }
  eof = true;
  return WALK_LEAF;
}

// --- Positions within one page --------------------------------------------------------------------

int32_t TDataCursor::FindFirstAtLeast(const TPage& page, const uint8_t* key) const {
  int32_t ordinal = 0, position = 0;
  SearchPageFirstAtLeast(OpenTable(), keyDesc_, page, key, ordinal, position);
  return position;
}

int32_t TDataCursor::FindLastAtMost(const TPage& page, const uint8_t* key) const {
  int32_t ordinal = 0, position = 0;
  SearchPageLastAtMost(OpenTable(), keyDesc_, page, key, ordinal, position);
  return position;
}

// Adds the keys that come before the found position to the ordinal passed in, so the caller must
// supply the ordinal of the page's first key.
void TDataCursor::SearchPageRangeStart(const TPage& page, int32_t& ordinal, const uint8_t* key,
                                       int32_t& position) const {
  position = FindFirstAtLeast(page, key);
  ordinal += page.GetCountBefore(position);
}

void TDataCursor::SearchPageRangeEnd(const TPage& page, int32_t& ordinal, const uint8_t* key,
                                     int32_t& position) const {
  position = FindLastAtMost(page, key);
  ordinal += page.GetCountBefore(position);
}

// --- Descents ---------------------------------------------------------------------------------------

bool TDataCursor::FetchIndexRootPage(TPage*& page, bool& restart) {
  page = nullptr;
  const int32_t root = GetIndexRootPage();
  // No root page means no tree: false without restart, which DescendToLeaf turns into WALK_EMPTY
  // rather than another try.
  if (root == 0) return false;
  if (!FetchIndexPage(root, page)) {
    restart = true;
    return false;
  }
  const uint8_t kind = page->GetKind();
  if ((kind != PAGE_ROOT_BRANCH && kind != PAGE_ROOT_LEAF) || page->GetCount() == 0) {
    // Unpinned before the error is raised, because DescendToLeaf calls this outside its try block
    // and would not release the page.
    ReleaseIndexPage(page);
    page = nullptr;
    RaiseTableError(TABRA_INDEXCORRUPT);
  }
  return true;
}

// Goes from the root to a leaf, with the search callback choosing the entry on each page and
// adding to the ordinal, which starts at 1. On WALK_LEAF the caller owns the pin on the leaf; on
// the other answers no page is held.
int TDataCursor::DescendToLeaf(
    TPage*& page, int32_t& ordinal, int32_t& entry,
    const std::function<void(const TPage&, int32_t&, int32_t&)>& search) {
  bool restart = false;
  PathDepth = 1;
  ClearPathEntries();
  ClearPathPages();
  ordinal = 1;
  entry = 1;
  if (!FetchIndexRootPage(page, restart)) return restart ? WALK_RESTART : WALK_EMPTY;
  try {
    for (;;) {
      search(*page, ordinal, entry);
      SetPathEntry(entry);
      if (page->IsLeaf()) return WALK_LEAF;
      // Both numbers are read while the parent is still pinned; after its release the page may not
      // be touched.
      const int32_t parent = page->Number();
      const int32_t child = page->GetEntryPointer(entry);
      TPage* next = nullptr;
      const bool fetched = FetchIndexPage(child, next);
      ReleaseIndexPage(page);
      page = nullptr;
      if (!fetched) return WALK_RESTART;
      page = next;
      PushPathLevel();  // 8965 below 64 levels: only a corrupt tree gets there
      SetPathPage(parent);
    }
  } catch (...) {
    // Whichever page is held when something throws is released here: the parent if the search or
    // the fetch fails, the child if the path grows too deep.
    ReleaseIndexPage(page);
    page = nullptr;
    throw;
  }
}

// Makes the given leaf entry the cursor's position. The index slot and change count noted with the
// page are what PageCopyCurrent later compares to decide whether the copy may still be stepped on.
void TDataCursor::StorePosition(const TPage& page, int32_t entry, int32_t ordinal, bool bof,
                                bool eof) {
  currentPage_->Assign(page);
  // A remote table's index changes are not seen through its change count: its steps fetch.
  copiedPage_ = table_ != nullptr && !table_->IsRemote() ? currentPage_.get() : nullptr;
  copiedIndexSlot_ = keyDesc_.IndexNo();
  copiedIndexChanges_ = table_ != nullptr ? table_->GetIndexUpdateCount() : 0;
  Entry = entry;
  Ordinal = ordinal;
  BOF = bof;
  EOF_ = eof;
  positionPending_ = false;
  listedPosition_ = false;
}

// The copy holds only while the cursor is on the same index and that index's change count has not
// moved; the entry must also lie within the leaf.
bool TDataCursor::PageCopyCurrent() const {
  const TPage* page = currentPage_.get();
  // A record write walking the indexes works on another copy.
  return page != nullptr && page == copiedPage_ && !indexWalk_ && table_ != nullptr &&
         copiedIndexSlot_ == keyDesc_.IndexNo() &&
         copiedIndexChanges_ == table_->GetIndexUpdateCount() && page->Number() > 0 &&
         page->IsLeaf() && Entry >= 1 && Entry <= page->GetCount();
}

// Moves n visible entries without fetching a page, or changes nothing and answers false so that
// the caller can take the full walk. From entry 38 of 40, n = 3 reaches 41 and fails, with Entry
// still 38.
bool TDataCursor::StepOnCopiedPage(int32_t n) {
  if (!PageCopyCurrent()) return false;
  const TPage* page = currentPage_.get();
  const int32_t count = page->GetCount();
  const bool forward = n > 0;
  const int32_t size = keyDesc_.GetKeySize();
  int32_t entry = Entry;
  int32_t ordinal = Ordinal;
  // Widened to 64 bits first, as the absolute value of the smallest int32_t does not fit in 32.
  for (int64_t steps = std::abs(int64_t(n)); steps > 0;) {
    entry += forward ? 1 : -1;
    ordinal += forward ? 1 : -1;
    if (entry < 1 || entry > count) return false;
    if (RangeActive &&
        (forward ? CompareKeys(page->GetEntryKey(entry), RangeEndKey.data(), size) > 0
                 : CompareKeys(page->GetEntryKey(entry), RangeStartKey.data(), size) < 0))
      return false;
    // Only visible entries use up a step, while entry and ordinal move past hidden ones too.
    if (!Filtered || IsInFilterBitmap(page->GetEntryPointer(entry))) --steps;
  }
  // The position is written only now that every step has succeeded; the early returns above rely
  // on this.
  Entry = entry;
  Ordinal = ordinal;
  BOF = EOF_ = false;
  positionPending_ = false;
  listedPosition_ = false;
  return true;
}

}  // namespace tb
