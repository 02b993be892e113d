/*
 * Searches, grows, shrinks and checks page-based key trees: the free functions work inside one
 * page, the TIndexTree methods move between pages. A change walks from the root to a leaf,
 * adjusting subtree counts on the way and noting in path_ the position and parent page of each
 * level. The change to the leaf then climbs back along path_ for splits, merges and new first
 * keys. The climbing methods lower path_.Depth to name the level they work on and restore it
 * before they return, so they need the path of the same operation's descent. Pages are held
 * through TPageRef, which gives its pin back at the end of its scope.
 */
#include "engine/core/index/btree.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"

namespace tb {

namespace {

// A copy of a key taken before the page it came from changes. Every insert and delete makes
// some, so the common short key stays inside the object; a long one goes to the heap.
class TKeyBytes {
public:
  TKeyBytes(const uint8_t* first, const uint8_t* last)
      : size_(static_cast<size_t>(last - first)) {
    // Exactly 64 bytes still fit inline; 65 go to the heap. The allocation has to come before the
    // copy, because data() picks its buffer by whether heap_ is set.
    if (size_ > sizeof inline_) heap_ = std::make_unique_for_overwrite<uint8_t[]>(size_);
    if (size_ > 0) std::memcpy(data(), first, size_);
  }
  // For a short key this points into the object itself, so the pointer is good only while the
  // object lives. Passing CopyKey(...).data() straight as an argument works because the temporary
  // lasts until the call returns.
  uint8_t* data() { return heap_ ? heap_.get() : inline_; }
  const uint8_t* data() const { return heap_ ? heap_.get() : inline_; }

private:
  size_t size_;
  std::unique_ptr<uint8_t[]> heap_;
  uint8_t inline_[64];  // the first size_ bytes copied in; nothing reads the rest
};

// Callers rely on this not returning: after CheckNotEmpty they read entry 1 without a further
// test.
[[noreturn]] void RaiseTableError(const TDataTable& table, uint16_t code) {
  GetDataEngine().RaiseError(code,
                             {.Database = table.GetDatabaseName(), .Table = table.GetDisplayName()});
}

void CheckNotEmpty(const TDataTable& table, const TPage& page) {
  if (page.GetCount() == 0) RaiseTableError(table, TABRA_INDEXCORRUPT);
}

// The last entry whose key is at most the target (0 when every entry is greater), and whether
// that entry equals it.
int32_t LastAtMost(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                   const uint8_t* target, int32_t length, bool& equal) {
  CheckNotEmpty(table, page);
  int32_t low = 1;
  int32_t high = page.GetCount();
  int32_t found = 0;
  equal = false;
  // `found` trails the highest entry seen below the target. With keys 10, 20, 30, 40 and target
  // 25, entry 2 is smaller (found = 2, low = 3), entry 3 is greater (high = 2), and 2 is returned.
  // With target 5 no entry is smaller and found stays 0.
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int c = key.CompareKeys(page.GetEntryKey(middle), target, length);
    // With a length below the key size several entries can equal the target; the one the halving
    // meets first is returned.
    if (c == 0) {
      equal = true;
      return middle;
    }
    if (c < 0) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

// LastAtMost, trying `hint` first: a position an earlier walk down for the same key found on
// this level. The keys of a page are distinct, so when the hint's entry is at most the target and
// the next entry above it (or there is none), the hint is the entry the binary search would find,
// and two comparisons settle it; any other hint (the page changed since) leaves it to the search.
int32_t LastAtMostFrom(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                       const uint8_t* target, int32_t hint, bool& equal) {
  CheckNotEmpty(table, page);
  const int32_t size = key.GetKeySize();
  const int32_t count = page.GetCount();
  // The range test keeps a position from a fuller page away from GetEntryKey. Hint 0 claims the
  // target is below every entry, so only entry 1 is compared. With keys 10, 20, 30 and target 25,
  // hint 2 holds (20 is below, 30 above), while hint 1 fails because entry 2 is not above the
  // target.
  if (hint >= 0 && hint <= count) {
    const int at = hint == 0 ? -1 : key.CompareKeys(page.GetEntryKey(hint), target, size);
    if (at <= 0 && (hint == count || key.CompareKeys(page.GetEntryKey(hint + 1), target, size) > 0)) {
      equal = at == 0;
      return hint;
    }
  }
  return LastAtMost(table, key, page, target, size, equal);
}

// The length comes from the page's key description, while UpdateParentKeys reads key_.GetKeySize()
// bytes from such a copy, so the two sizes must agree.
TKeyBytes CopyKey(const TPage& page, int32_t n) {
  const uint8_t* k = page.GetEntryKey(n);
  return TKeyBytes(k, k + page.KeyDescription().KeySize);
}

}  // namespace

// --- Page searches ----------------------------------------------------------------------------

bool SearchPageExact(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                     const uint8_t* target, int32_t length, int32_t& position) {
  bool equal = false;
  position = LastAtMost(table, key, page, target, length, equal);
  // No entry has number 0, and in a branch a target below every key still leads down the first
  // child.
  if (position == 0) position = 1;
  // An equal key in a branch only names the subtree that starts with it; the key itself is found
  // on a leaf.
  return equal && page.IsLeaf();
}

// The new key goes behind the returned entry, so 0 puts it first on a leaf. A descent has to turn
// 0 into 1 before it reads a child pointer.
int32_t FindInsertPosition(const TDataTable& table, const TKeyDescription& key,
                           const TPage& page, const uint8_t* target) {
  bool equal = false;
  return LastAtMost(table, key, page, target, key.GetKeySize(), equal);
}

// The result does not tell whether the entry equals the target, which is why DeleteKeyFromTree
// compares once more on the leaf.
int32_t FindDeletePosition(const TDataTable& table, const TKeyDescription& key,
                           const TPage& page, const uint8_t* target) {
  const int32_t p = FindInsertPosition(table, key, page, target);
  return p == 0 ? 1 : p;
}

bool SearchPageNearest(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                       const uint8_t* target, bool nearest, int32_t& position, int32_t& ordinal) {
  bool equal = false;
  int32_t p = LastAtMost(table, key, page, target, key.GetKeySize(), equal);
  // On a leaf with keys 10, 20, 30, target 25 gives p = 2 and moves on to 3, target 5 gives 0 and
  // moves to 1, and target 35 stays at 3 because nothing follows it.
  if (!equal && page.IsLeaf() && nearest) {
    p = p < page.GetCount() ? p + 1 : p;
  }
  position = p == 0 ? 1 : p;
  // Added rather than set, so one variable can go through every level of a walk. Taking entry 2 of
  // a branch whose first child has 5 keys adds 5, and entry 3 of the leaf below adds 2: 7 keys lie
  // before the one found.
  ordinal += page.GetCountBefore(position);
  // Unlike SearchPageExact, this reports an equal key in a branch too.
  return equal;
}

void SearchPageFirstAtLeast(const TDataTable& table, const TKeyDescription& key,
                            const TPage& page, const uint8_t* target, int32_t& ordinal,
                            int32_t& position) {
  // position and ordinal stand in the opposite order in the two parameter lists; both are int32_t
  // references, so the compiler would not notice a swap.
  SearchPageNearest(table, key, page, target, true, position, ordinal);
}

void SearchPageLastAtMost(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                          const uint8_t* target, int32_t& ordinal, int32_t& position) {
  SearchPageNearest(table, key, page, target, false, position, ordinal);
}

bool ScanPageInRange(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                     const uint8_t* target, bool nearest, int32_t& position, int32_t& ordinal,
                     const uint8_t* endKey) {
  CheckNotEmpty(table, page);
  const int32_t size = key.GetKeySize();
  const int32_t count = page.GetCount();
  int32_t p = 1;
  bool stepBack = false;
  bool equal = false;
  for (;; ++p) {
    // The range end is tested before the target, so an entry above endKey ends the scan even where
    // `nearest` would have stayed on it. On a leaf with 10, 20, 30, endKey 25 and target 28, the
    // scan stops at 30 and steps back to 20.
    if (key.CompareKeys(page.GetEntryKey(p), endKey, size) > 0) {
      stepBack = true;
      break;
    }
    const int c = key.CompareKeys(page.GetEntryKey(p), target, size);
    if (c == 0) {
      equal = page.IsLeaf();
      break;
    }
    if (c > 0) {
      // On a leaf with 10, 20, 30 and target 25, inside the range, the scan stops at 30: `nearest`
      // keeps position 3, otherwise it becomes 2.
      stepBack = !(page.IsLeaf() && nearest);
      break;
    }
    // Leaving before the addition keeps ordinal at the keys in front of p, also when p is the last
    // entry.
    if (p == count) break;
    ordinal += page.GetEntryCount(p);
  }
  if (stepBack && p > 1) {
    --p;
    ordinal -= page.GetEntryCount(p);
  }
  position = p;
  return equal;
}

bool SearchPageByOrdinal(const TDataTable& table, const TPage& page, int32_t n,
                         int32_t rangeFirst, int32_t rangeLast, int32_t& position,
                         int32_t& ordinal, bool& eof) {
  CheckNotEmpty(table, page);
  const int32_t count = page.GetCount();
  int32_t p = 1;
  // Moves p and ordinal back together, so that ordinal still belongs to the first key of entry p;
  // on entry 1 neither changes.
  auto stepBack = [&] {
    if (p > 1) {
      --p;
      ordinal -= page.GetEntryCount(p);
    }
  };
  bool equal = false;
  for (;;) {
    // Computed in 64 bits so that the subtraction cannot overflow. Take children with 5, 4 and 6
    // keys, ordinal and rangeFirst 1, rangeLast 15 and n = 7: s runs 1, 6, 10, then the step back
    // leaves entry 2 with ordinal 6, the child holding keys 6 to 9.
    const int64_t s = int64_t(ordinal) - rangeFirst + 1;
    // rangeLast is a number of keys, not a position in the index. Testing it before n makes an n
    // past the range end in eof on a leaf, not in a match.
    if (s > rangeLast) {
      stepBack();
      if (page.IsLeaf()) eof = true;
      break;
    }
    if (n < s) {
      stepBack();
      break;
    }
    if (n == s) {
      equal = true;
      break;
    }
    if (p == count) break;
    ordinal += page.GetEntryCount(p);
    ++p;
  }
  position = p;
  return equal;
}

// Sets ordinal instead of adding to it: a walk that takes the first entry on every level has no
// keys before it. PageLastEntry has to add, as each level contributes the keys to its left.
void PageFirstEntry(const TDataTable& table, const TPage& page, int32_t& ordinal,
                    int32_t& position) {
  CheckNotEmpty(table, page);
  position = 1;
  ordinal = 1;
}

void PageLastEntry(const TDataTable& table, const TPage& page, int32_t& ordinal,
                   int32_t& position) {
  CheckNotEmpty(table, page);
  position = page.GetCount();
  ordinal += page.GetCountBefore(position);
}

// --- Pinned pages -------------------------------------------------------------------------------

// A page pinned in the index file's cache, released when it goes out of scope.
class TIndexTree::TPageRef {
public:
  // Takes over a pin that the caller already holds; it does not pin the page itself.
  TPageRef(TDataTable& table, TPage* page) : table_(&table), page_(page) {}
  TPageRef(TPageRef&& other) noexcept
      : table_(other.table_), page_(std::exchange(other.page_, nullptr)) {}
  TPageRef& operator=(TPageRef&& other) noexcept {
    if (this != &other) {
      // In `page = Fetch(child)` the child is already pinned when the old page is released here.
      // The self test is needed because this Reset would otherwise drop the very page being
      // assigned.
      Reset();
      table_ = other.table_;
      page_ = std::exchange(other.page_, nullptr);
    }
    return *this;
  }
  ~TPageRef() { Reset(); }
  TPage* operator->() const { return page_; }
  // The page, pinned, no longer released by this reference.
  TPage* Take() { return std::exchange(page_, nullptr); }
  TPage& operator*() const { return *page_; }
  void Reset() {
    // page_ is cleared as part of the release, so a second Reset, or the destructor after Free,
    // does nothing.
    if (page_ != nullptr) table_->ReleaseIndexPage(std::exchange(page_, nullptr));
  }

private:
  TDataTable* table_;
  TPage* page_;
};

TIndexTree::TIndexTree(TDataTable& table, int32_t slot, const TKeyDescription& key)
    : table_(table), slot_(slot), key_(key) {
  path_.Clear();
}

int32_t TIndexTree::GetRootPage() const { return table_.IndexFile().GetRootPage(slot_); }

void TIndexTree::RaiseCorrupt() const { RaiseTableError(table_, TABRA_INDEXCORRUPT); }

// Callers need no null test: they get a pinned page or an error is raised. Each call has a pin of
// its own, so a page the caller already holds can be fetched again, as the code that frees pages
// does.
TIndexTree::TPageRef TIndexTree::Fetch(int32_t page) {
  // A tree pointer never names the page a fetch would append, nor one outside the file.
  if (page <= 0 || page >= table_.IndexFile().Header().NextPage) RaiseCorrupt();
  TPage* out = nullptr;
  // Under the write lock nothing can have changed: a restart signal only dropped the caches,
  // and the second fetch reads the page afresh.
  if (!table_.GetIndexPage(nullptr, slot_, page, out) || out == nullptr) {
    if (!table_.GetIndexPage(nullptr, slot_, page, out) || out == nullptr) RaiseCorrupt();
  }
  return TPageRef(table_, out);
}

// The callers set the page's kind themselves: a new root at once, the new half of a split in
// SplitPage after the entries have moved in.
TIndexTree::TPageRef TIndexTree::Allocate() {
  return TPageRef(table_, table_.IndexFile().AllocatePage(slot_));
}

// Clears only the page's own links. Neighbours, if there are any, must already link past it or be
// going as well.
void TIndexTree::Free(TPageRef& page) {
  page->SetPriorPage(0);
  page->SetNextPage(0);
  table_.IndexFile().FreePage(*page);
  page.Reset();
}

void TIndexTree::StepDown() {
  // Raises before a level beyond the path arrays is written; 64 is the last valid index. This also
  // ends a descent through a damaged tree whose pointers run in a circle.
  if (++path_.Depth > MAX_TREE_DEPTH) RaiseCorrupt();
}

void TIndexTree::RaiseDuplicateKey() const {
  GetDataEngine().RaiseError(
      TABRA_KEYVIOL, {.Database = table_.GetDatabaseName(),
                      .Table = table_.GetDisplayName(),
                      .Index = key_.IndexName().empty() ? std::string("Primary") : key_.IndexName()});
}

// --- Kept walks ---------------------------------------------------------------------------------

void TTreeWalk::Release() {
  depth_ = 0;
  // The counters are cleared before any page goes, so Holds answers false at once and a second
  // Release finds nothing to do. Levels already handed out by Take are nil and are skipped.
  const int32_t held = std::exchange(held_, 0);
  for (int32_t level = 1; level <= held; ++level)
    if (TPage* page = Take(level)) table_->ReleaseIndexPage(page);
}

// --- Search -------------------------------------------------------------------------------------

bool TIndexTree::SearchExactKey(const uint8_t* target, TTreePath* place, TTreeWalk* keep) {
  // Read before Depth is cleared: an empty tree must come back with Depth 0, yet the old positions
  // still serve as hints, each overwritten only after its own level has been searched.
  const int32_t hinted = place != nullptr ? place->Depth : 0;
  if (place != nullptr) place->Depth = 0;
  if (keep != nullptr) {
    // Must come before table_ changes, since the pages go back to the table they were taken from.
    keep->Release();
    keep->table_ = &table_;
  }
  const int32_t root = GetRootPage();
  if (root == 0) return false;
  TPageRef page = Fetch(root);
  int32_t depth = 1;
  for (;;) {
    bool equal = false;
    const int32_t p =
        depth <= hinted
            ? LastAtMostFrom(table_, key_, *page, target, place->Position[depth], equal)
            : LastAtMost(table_, key_, *page, target, key_.GetKeySize(), equal);
    // The position is stored as found, 0 included, though the walk then follows entry 1: on the
    // leaf an insertion must tell "before entry 1" from "behind entry 1".
    if (place != nullptr) {
      place->Depth = depth;
      place->Position[depth] = p;
    }
    if (keep != nullptr) keep->positions_[size_t(depth)] = p;
    if (page->IsLeaf()) {
      if (keep == nullptr) return equal;
      // A key that is already there will not be inserted, so no page needs to stay pinned.
      if (equal) {
        keep->Release();
        return true;
      }
      keep->pages_[size_t(depth)] = page.Take();
      keep->held_ = depth;
      // Set only once the leaf is reached, so Holds never accepts a walk that stopped halfway.
      keep->depth_ = depth;
      keep->slot_ = slot_;
      std::memcpy(keep->key_.data(), target, size_t(key_.GetKeySize()));
      return false;
    }
    if (!page->IsBranch() || ++depth > MAX_TREE_DEPTH) RaiseCorrupt();
    const int32_t child = page->GetEntryPointer(p == 0 ? 1 : p);
    if (keep != nullptr && table_.IndexFile().CachesPage(child)) {
      // The fetch below hits: the page passed stays pinned for the insertion.
      keep->pages_[size_t(depth - 1)] = page.Take();
      // depth already counts the child's level, so the page just kept belongs to depth - 1. Its
      // pin now lies with the walk, and the assignment below releases nothing.
      keep->held_ = depth - 1;
      page = Fetch(child);
      continue;
    }
    if (keep != nullptr) {
      // From here on as without the walk: what it kept goes before the fetch may make room.
      keep->Release();
      // The caller gets an empty walk back, and InsertKey then makes its own way down.
      keep = nullptr;
    }
    page = Fetch(child);
  }
}

// --- Insertion ----------------------------------------------------------------------------------

void TIndexTree::InsertKey(const uint8_t* target, int32_t recordNo, const TTreePath* hint,
                           TTreeWalk* walk) {
  // The key is read again after pages have been changed and released, and the caller's pointer
  // might lead into one of them.
  const TKeyBytes keyCopy(target, target + key_.GetKeySize());
  if (walk != nullptr) {
    // Holds has to be tested first, because pages_ is unset until a search fills it. The root's
    // number and the key bytes then show that the walk leads down the present tree for this very
    // key.
    if (walk->Holds(slot_) && walk->table_ == &table_ &&
        walk->pages_[1] != nullptr && walk->pages_[1]->Number() == GetRootPage() &&
        std::memcmp(walk->key_.data(), target, size_t(key_.GetKeySize())) == 0)
      return InsertAlong(*walk, keyCopy.data(), recordNo);
    walk->Release();
  }
  const int32_t root = GetRootPage();
  if (root == 0) {
    TPageRef page = Allocate();
    page->SetKind(PAGE_ROOT_LEAF);
    // InsertEntry takes the entry to insert behind and hands back the new entry's position, so 0
    // goes in and 1 comes out.
    int32_t position = 0;
    page->InsertEntry(keyCopy.data(), position);
    page->SetEntryPointer(position, recordNo);
    page->UpdateEntryCompression(position, true);
    table_.IndexFile().SetRootPage(slot_, page->Number());
    path_.Clear();
    path_.Position[1] = 1;
    return;
  }
  path_.Clear();
  TPageRef page = Fetch(root);
  for (;;) {
    bool equal = false;
    const int32_t p =
        hint != nullptr && path_.Depth <= hint->Depth
            ? LastAtMostFrom(table_, key_, *page, keyCopy.data(), hint->Position[path_.Depth], equal)
            : FindInsertPosition(table_, key_, *page, keyCopy.data());
    path_.Position[path_.Depth] = p;
    if (page->IsLeaf()) break;
    if (!page->IsBranch()) RaiseCorrupt();
    const int32_t entry = p == 0 ? 1 : p;
    // The count rises on the way down, ahead of the leaf, so the key must already be known to be
    // absent.
    page->IncEntryCount(entry);
    // Noted now because the next assignment releases this page; it is stored only after StepDown,
    // as Parent belongs to the child's level.
    const int32_t parent = page->Number();
    page = Fetch(page->GetEntryPointer(entry));
    StepDown();
    path_.Parent[path_.Depth] = parent;
  }
  // The count of 0 goes unused here: InsertIntoPage stores counts in branches only.
  InsertIntoPage(*page, keyCopy.data(), 0, recordNo);
}

// InsertKey down the kept walk: each level as the fetch and search would have found it, each
// page released where that walk down would release it (after the next one is at hand).
void TIndexTree::InsertAlong(TTreeWalk& walk, const uint8_t* target, int32_t recordNo) {
  path_.Clear();
  TPageRef page(table_, walk.Take(1));
  for (;;) {
    const int32_t p = walk.positions_[size_t(path_.Depth)];
    path_.Position[path_.Depth] = p;
    if (page->IsLeaf()) break;
    // The second test keeps Take from reading a level the search never filled in.
    if (!page->IsBranch() || path_.Depth >= walk.held_) RaiseCorrupt();
    const int32_t entry = p == 0 ? 1 : p;
    page->IncEntryCount(entry);
    const int32_t parent = page->Number();
    page = TPageRef(table_, walk.Take(path_.Depth + 1));
    StepDown();
    path_.Parent[path_.Depth] = parent;
  }
  // Empties the walk before pages may split, so that it cannot be used a second time.
  walk.Release();
  InsertIntoPage(*page, target, 0, recordNo);
}

// Works on level path_.Depth, whose Position names the entry to insert behind. It runs first for
// the leaf; when a page splits it calls itself for the parent with the new sibling's first key,
// until a page has room or the root itself splits.
void TIndexTree::InsertIntoPage(TPage& page, const uint8_t* target, int32_t count,
                                int32_t pointer) {
  int32_t p = path_.Position[path_.Depth];
  page.InsertEntry(target, p);
  // Stored back because UpdateParentKeys decides by this position whether the page's first key has
  // changed.
  path_.Position[path_.Depth] = p;
  page.SetEntryPointer(p, pointer);
  if (page.IsBranch()) page.SetEntryCount(p, count);
  page.UpdateEntryCompression(p, true);
  // Only an entry that became the page's first changes a key further up.
  if (p == 1) UpdateParentKeys(page, CopyKey(page, p).data());
  if (!page.IsOverfull()) return;

  TPageRef sibling = Allocate();
  // Asked before the split, since SplitPage turns a root into an ordinary branch or leaf.
  const bool wasRoot = page.IsRoot();
  SplitPage(page, *sibling);
  if (wasRoot) {
    if (path_.Depth != 1) RaiseTableError(table_, TABRA_TABLEFULL);
    TPageRef root = Allocate();
    root->SetKind(PAGE_ROOT_BRANCH);
    int32_t position = 0;
    // The new root gets one entry for each half. position runs 0, 1, 2, each insertion going
    // behind the one before, which keeps the halves in key order.
    const TKeyBytes first = CopyKey(page, 1);
    root->InsertEntry(first.data(), position);
    root->SetEntryPointer(position, page.Number());
    root->SetEntryCount(position, page.GetSubtreeCount());
    const TKeyBytes second = CopyKey(*sibling, 1);
    root->InsertEntry(second.data(), position);
    root->SetEntryPointer(position, sibling->Number());
    root->SetEntryCount(position, sibling->GetSubtreeCount());
    root->UpdateEntryCompression(position, true);
    table_.IndexFile().SetRootPage(slot_, root->Number());
    path_.Position[1] = 2;
    return;
  }
  const int32_t parentNo = path_.Parent[path_.Depth];
  if (parentNo == 0) RaiseCorrupt();
  const int32_t depth = path_.Depth;
  TPageRef parent = Fetch(parentNo);
  --path_.Depth;
  int32_t& parentPosition = path_.Position[path_.Depth];
  // The descent noted 0 where the key was below every entry but followed entry 1. From here the
  // position must name the split page's own entry, because the sibling is inserted behind it.
  if (parentPosition == 0) parentPosition = 1;
  // The descent counted the new key for the whole page, and now only the part left behind belongs
  // to this entry. A leaf of 101 keys splits into 51 and 50: this entry drops from 101 to 51 and
  // the sibling's entry brings 50, so the levels above keep their counts.
  parent->SetEntryCount(parentPosition, page.GetSubtreeCount());
  const TKeyBytes first = CopyKey(*sibling, 1);
  InsertIntoPage(*parent, first.data(), sibling->GetSubtreeCount(), sibling->Number());
  path_.Depth = depth;
}

void TIndexTree::UpdateParentKeys(TPage& page, const uint8_t* target) {
  (void)page;
  const int32_t depth = path_.Depth;
  const TKeyBytes keyCopy(target, target + key_.GetKeySize());
  // A page's first key is repeated one level up, and further up only while the entry there is
  // itself the first. With positions 2, 1, 1 from the root down, entry 1 on level 2 and entry 2 of
  // the root get the key. For any other position on the starting level nothing happens.
  while (path_.Depth > 1 && path_.Position[path_.Depth] == 1) {
    TPageRef parent = Fetch(path_.Parent[path_.Depth]);
    --path_.Depth;
    int32_t& position = path_.Position[path_.Depth];
    if (position == 0) position = 1;
    parent->SetEntryKey(keyCopy.data(), position);
  }
  path_.Depth = depth;
}

void TIndexTree::SplitPage(TPage& oldPage, TPage& newPage) {
  const int32_t n = oldPage.GetCount();
  // The old page keeps the larger half: of 101 entries 51 stay and 50 move.
  const int32_t keep = n - n / 2;
  // The entries are copied across before the deletion takes them off the old page.
  newPage.InsertEntries(0, oldPage.GetEntry(keep + 1), n / 2);
  oldPage.DeleteEntries(keep + 1, n / 2);
  const uint8_t kind = oldPage.IsBranch() ? PAGE_BRANCH : PAGE_LEAF;
  // A root that splits stops being one; InsertIntoPage puts a new root above both halves.
  oldPage.SetKind(kind);
  newPage.SetKind(kind);

  const int32_t next = oldPage.GetNextPage();
  // The old right neighbour may hang under another parent, so it is reached through the level's
  // links and not through the path.
  if (next != 0) {
    TPageRef following = Fetch(next);
    following->SetPriorPage(newPage.Number());
    newPage.SetNextPage(next);
  }
  oldPage.SetNextPage(newPage.Number());
  newPage.SetPriorPage(oldPage.Number());

  oldPage.RecalcPackedSize();
  // This entry had another one in front of it until now, so its compression is worked out anew
  // before the packed size is.
  newPage.UpdateEntryCompression(1, true);
  newPage.RecalcPackedSize();
  if (oldPage.IsCompressedLeaf()) BalanceCompressedSplit(oldPage, newPage);
}

// Equal halves by count can still leave one half over the usable size when the keys compress
// unevenly; entries move across until both fit.
void TIndexTree::BalanceCompressedSplit(TPage& oldPage, TPage& newPage) {
  const int32_t usable = oldPage.GetUsableSize();
  const size_t entrySize = static_cast<size_t>(oldPage.GetEntrySize());
  std::vector<uint8_t> moved(entrySize);
  // Entries move in one direction only, out of the half that is too large. If that makes the other
  // half too large, no division fits and an error is raised.
  if (oldPage.GetPackedSize() > usable) {
    // The last entry is never moved away, so neither half can end up empty; a single entry that is
    // still too large raises below.
    while (oldPage.GetPackedSize() > usable && oldPage.GetCount() > 1) {
      const int32_t last = oldPage.GetCount();
      std::memcpy(moved.data(), oldPage.GetEntry(last), entrySize);
      newPage.InsertEntries(0, moved.data(), 1);
      oldPage.DeleteEntries(last, 1);
      oldPage.RecalcPackedSize();
      newPage.UpdateEntryCompression(1, true);
      newPage.RecalcPackedSize();
    }
    if (newPage.GetPackedSize() > usable) RaiseCorrupt();
  } else {
    while (newPage.GetPackedSize() > usable && newPage.GetCount() > 1) {
      std::memcpy(moved.data(), newPage.GetEntry(1), entrySize);
      // The first argument is the entry to insert behind: the count appends at the end, as 0 above
      // inserts at the front.
      oldPage.InsertEntries(oldPage.GetCount(), moved.data(), 1);
      newPage.DeleteEntries(1, 1);
      oldPage.UpdateEntryCompression(oldPage.GetCount(), true);
      newPage.UpdateEntryCompression(1, true);
      oldPage.RecalcPackedSize();
      newPage.RecalcPackedSize();
    }
    if (oldPage.GetPackedSize() > usable) RaiseCorrupt();
  }
  if (oldPage.GetPackedSize() > usable || newPage.GetPackedSize() > usable) RaiseCorrupt();
}

// --- Deletion -----------------------------------------------------------------------------------

void TIndexTree::DeleteKey(const uint8_t* target) {
  // Searching first, without changing anything, makes a missing key raise before the descent has
  // lowered any count.
  if (!SearchExactKey(target)) RaiseCorrupt();
  DeleteKeyFromTree(target);
}

void TIndexTree::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo) {
  // Copied before the deletion changes pages, in case newKey points into one.
  const TKeyBytes newCopy(newKey, newKey + key_.GetKeySize());
  // Deleting first keeps the keys distinct at every moment, even when the new key equals the old
  // one.
  DeleteKey(oldKey);
  InsertKey(newCopy.data(), recordNo);
}

void TIndexTree::DeleteKeyFromTree(const uint8_t* target) {
  const TKeyBytes keyCopy(target, target + key_.GetKeySize());
  const int32_t root = GetRootPage();
  if (root == 0) RaiseCorrupt();
  path_.Clear();
  TPageRef page = Fetch(root);
  for (;;) {
    // Never 0, so on each level path_ names the entry really followed, the one DeleteFromPage
    // removes if the child goes away.
    const int32_t p = FindDeletePosition(table_, key_, *page, keyCopy.data());
    path_.Position[path_.Depth] = p;
    if (page->IsLeaf()) {
      // The wrong entry must never go: a key that is not there is a corrupt tree.
      if (key_.CompareKeys(page->GetEntryKey(p), keyCopy.data(), key_.GetKeySize()) != 0)
        RaiseCorrupt();
      break;
    }
    if (!page->IsBranch()) RaiseCorrupt();
    page->DecEntryCount(p);
    const int32_t parent = page->Number();
    page = Fetch(page->GetEntryPointer(p));
    StepDown();
    path_.Parent[path_.Depth] = parent;
  }
  DeleteFromPage(*page);
}

// Removes the entry path_ names on the current level. It runs for the leaf and again for the
// parent whenever a child page was freed, so one deletion can climb to the root.
void TIndexTree::DeleteFromPage(TPage& page) {
  int32_t p = path_.Position[path_.Depth];
  // Done while the entry is still in place; after the deletion p would name a different one.
  page.UpdateEntryCompression(p, false);
  page.DeleteEntry(p);
  path_.Position[path_.Depth] = p;
  // Matters when p is 1, as the page may then start with a new key that its parents must repeat;
  // for other positions UpdateParentKeys changes nothing.
  if (page.GetCount() > 0) UpdateParentKeys(page, CopyKey(page, p).data());

  if (page.IsBranch()) {
    // With a capacity of 10, a branch is under-full from 4 entries down. The root has no sibling
    // to share with, so it is left alone until at most one entry remains.
    if (page.GetCount() < page.GetCapacity() / 2) {
      if (path_.Depth > 1) {
        RebalanceBranch(page);
      } else if (page.GetCount() <= 1) {
        CollapseRoot(page);
      }
    }
    return;
  }
  if (page.GetCount() > 0) return;  // a leaf that keeps an entry is never merged
  if (path_.Depth > 1) {
    const int32_t depth = path_.Depth;
    TPageRef parent = Fetch(path_.Parent[path_.Depth]);
    --path_.Depth;
    UnlinkPage(page);
    // Free gives back the pin it is handed, while `page` still rests on the caller's pin, so a
    // second one is taken for it.
    TPageRef self = Fetch(page.Number());
    Free(self);
    // On the parent's level path_ still names the entry of the freed leaf, which now goes; that
    // may in turn rebalance the parent or collapse the root.
    DeleteFromPage(*parent);
    path_.Depth = depth;
  } else {
    TPageRef self = Fetch(page.Number());
    Free(self);
    // The tree's only page held its last key, so the slot goes back to 0, an empty tree.
    table_.IndexFile().SetRootPage(slot_, 0);
  }
}

// Takes the page out of its level's list: its neighbours link to each other.
void TIndexTree::UnlinkPage(TPage& page) {
  const int32_t prior = page.GetPriorPage();
  const int32_t next = page.GetNextPage();
  if (next != 0) Fetch(next)->SetPriorPage(prior);
  if (prior != 0) Fetch(prior)->SetNextPage(next);
  page.SetPriorPage(0);
  page.SetNextPage(0);
}

// An under-full branch below the root merges with or borrows from a sibling under the same
// parent: the next one when it is the parent's first entry, else the prior one.
void TIndexTree::RebalanceBranch(TPage& page) {
  const int32_t depth = path_.Depth;
  TPageRef parent = Fetch(path_.Parent[path_.Depth]);
  --path_.Depth;
  const int32_t d = path_.Position[path_.Depth];
  const int32_t capacity = page.GetCapacity();
  const size_t entrySize = static_cast<size_t>(page.GetEntrySize());

  if (d == 1 && parent->GetCount() == 1) {
    // The page is its parent's only child (only where at most three entries fit a branch):
    // without a sibling under the same parent it stays as it is, unless it has nothing left,
    // when it goes like an empty leaf.
    if (page.GetCount() == 0) {
      UnlinkPage(page);
      TPageRef self = Fetch(page.Number());
      Free(self);
      DeleteFromPage(*parent);
    }
    path_.Depth = depth;
    return;
  }

  if (d == 1) {
    if (parent->GetCount() < 2) RaiseCorrupt();
    TPageRef next = Fetch(parent->GetEntryPointer(2));
    // The sibling found through the parent must also be the neighbour in the level's list; a
    // disagreement means a corrupt tree.
    if (next->Number() != page.GetNextPage() || !next->IsBranch()) RaiseCorrupt();
    const int32_t own = page.GetCount();
    // Merging needs the sum to stay below the capacity, not just reach it. With a capacity of 10,
    // 4 and 5 entries merge into 9, while 4 and 6 are shared out.
    if (own + next->GetCount() < capacity) {
      if (own > 0) {
        std::vector<uint8_t> block(page.GetEntry(1),
                                   page.GetEntry(1) + entrySize * size_t(own));
        next->InsertEntries(0, block.data(), own);
        page.DeleteEntries(1, own);
      }
      const int32_t prior = page.GetPriorPage();
      next->SetPriorPage(prior);
      if (prior != 0) Fetch(prior)->SetNextPage(next->Number());
      page.SetPriorPage(0);
      page.SetNextPage(0);
      TPageRef self = Fetch(page.Number());
      Free(self);
      // The moved entries now stand at the front of the next page, so entry 2 takes over their
      // first key and the joint count. Entry 1, which names the freed page, is deleted afterwards
      // and entry 2 becomes the first.
      parent->SetEntryKey(CopyKey(*next, 1).data(), 2);
      parent->SetEntryCount(2, next->GetSubtreeCount());
      path_.Position[path_.Depth] = 1;
      DeleteFromPage(*parent);
    } else {
      // For 4 and 6 entries keepHere is 5, so one entry moves over and both pages end with 5.
      const int32_t keepHere = (own + next->GetCount()) / 2;
      const int32_t move = keepHere - own;
      if (move > 0) {
        std::vector<uint8_t> block(next->GetEntry(1),
                                   next->GetEntry(1) + entrySize * size_t(move));
        page.InsertEntries(own, block.data(), move);
        next->DeleteEntries(1, move);
      }
      parent->SetEntryCount(1, page.GetSubtreeCount());
      // The next page has given up its first entries, so its separator rises to the key it now
      // starts with. The two counts still add up to the same total, and the levels above need no
      // change.
      parent->SetEntryKey(CopyKey(*next, 1).data(), 2);
      parent->SetEntryCount(2, next->GetSubtreeCount());
      if (own == 0) {
        // A page that had lost every entry (where at most three fit) now starts with a key
        // it did not have: its separator, and those above it that it starts, follow.
        const TKeyBytes first = CopyKey(page, 1);
        parent->SetEntryKey(first.data(), 1);
        UpdateParentKeys(*parent, first.data());
      }
    }
    path_.Depth = depth;
    return;
  }

  TPageRef prior = Fetch(parent->GetEntryPointer(d - 1));
  if (prior->Number() != page.GetPriorPage() || !prior->IsBranch()) RaiseCorrupt();
  const int32_t own = page.GetCount();
  // Here the entries go to the end of the prior page, so its first key and separator stay and only
  // its count changes.
  if (own + prior->GetCount() < capacity) {
    if (own > 0) {
      std::vector<uint8_t> block(page.GetEntry(1), page.GetEntry(1) + entrySize * size_t(own));
      prior->InsertEntries(prior->GetCount(), block.data(), own);
      page.DeleteEntries(1, own);
    }
    const int32_t next = page.GetNextPage();
    prior->SetNextPage(next);
    if (next != 0) Fetch(next)->SetPriorPage(prior->Number());
    page.SetPriorPage(0);
    page.SetNextPage(0);
    TPageRef self = Fetch(page.Number());
    Free(self);
    parent->SetEntryCount(d - 1, prior->GetSubtreeCount());
    path_.Position[path_.Depth] = d;
    DeleteFromPage(*parent);
  } else {
    const int32_t total = own + prior->GetCount();
    // With 4 entries here and 8 in the prior page, the total is 12 and keepThere is 6, so entries
    // 7 and 8 of the prior page move to the front of this one.
    const int32_t keepThere = total - total / 2;
    const int32_t move = prior->GetCount() - keepThere;
    if (move > 0) {
      std::vector<uint8_t> block(prior->GetEntry(keepThere + 1),
                                 prior->GetEntry(keepThere + 1) + entrySize * size_t(move));
      page.InsertEntries(0, block.data(), move);
      prior->DeleteEntries(keepThere + 1, move);
    }
    // This page now starts with a smaller key. As d is above 1 here, that key is not repeated
    // further up.
    parent->SetEntryKey(CopyKey(page, 1).data(), d);
    parent->SetEntryCount(d, page.GetSubtreeCount());
    parent->SetEntryCount(d - 1, prior->GetSubtreeCount());
  }
  path_.Depth = depth;
}

// A root branch down to one entry hands the root to its child; one with no entry left means an
// empty tree.
void TIndexTree::CollapseRoot(TPage& root) {
  int32_t newRoot = 0;
  if (root.GetCount() == 1) {
    TPageRef child = Fetch(root.GetEntryPointer(1));
    // The slot's root must carry a root kind, because InsertIntoPage tells by it whether a split
    // needs a new root above.
    child->SetKind(child->IsLeaf() ? PAGE_ROOT_LEAF : PAGE_ROOT_BRANCH);
    child->SetPriorPage(0);
    child->SetNextPage(0);
    newRoot = child->Number();
  }
  table_.IndexFile().SetRootPage(slot_, newRoot);
  TPageRef self = Fetch(root.Number());
  Free(self);
}

// --- Whole trees and repair checks ---------------------------------------------------------------

void TIndexTree::FreeIndexPages(int32_t pageNo) {
  TPageRef page = Fetch(pageNo);
  if (page->IsBranch()) {
    // Children go first because the page's entries are read until the loop ends; the page stays
    // pinned meanwhile, one pin for each level of the recursion.
    for (int32_t i = 1; i <= page->GetCount(); ++i) FreeIndexPages(page->GetEntryPointer(i));
  }
  Free(page);
}

void TIndexTree::FreeTree() {
  const int32_t root = GetRootPage();
  if (root != 0) FreeIndexPages(root);
  table_.IndexFile().SetRootPage(slot_, 0);
}

bool TIndexTree::VerifyIndexKey(const uint8_t* target, int32_t recordNo) {
  const int32_t root = GetRootPage();
  // Pointers are tested before each fetch so that damage answers false here, where Fetch would
  // raise an error.
  if (root == 0 || !table_.IndexFile().IsPagePointerValid(root)) return false;
  TPageRef page = Fetch(root);
  for (int32_t depth = 1;; ++depth) {
    // Tested before the search, which would raise on an empty page instead of answering false.
    if (page->GetCount() == 0 || depth > MAX_TREE_DEPTH) return false;
    int32_t position = 0;
    const bool found =
        SearchPageExact(table_, key_, *page, target, key_.GetKeySize(), position);
    if (page->IsLeaf()) return found && page->GetEntryPointer(position) == recordNo;
    if (!page->IsBranch()) return false;
    // Copied because the branch is released once the child is at hand, and the comparison comes
    // after that.
    const TKeyBytes entryKey = CopyKey(*page, position);
    const int32_t child = page->GetEntryPointer(position);
    if (child <= 0 || !table_.IndexFile().IsPagePointerValid(child)) return false;
    page = Fetch(child);
    if (page->GetCount() == 0 ||
        key_.CompareKeys(page->GetEntryKey(1), entryKey.data(), key_.GetKeySize()) != 0)
      return false;
  }
}

bool TIndexTree::VerifyIndexPage(int32_t pageNo, const uint8_t* firstKey, int32_t expected) {
  // A damaged branch may point back at one of its ancestors: no sound tree is deeper than
  // MAX_TREE_DEPTH, so the walk stops there instead of recursing without end.
  thread_local int32_t depth = 0;
  if (depth >= MAX_TREE_DEPTH) return false;
  ++depth;
  struct TLeave {
    // Runs on every way out, errors included, so the thread's counter is back at its old value for
    // the next check.
    ~TLeave() { --depth; }
  } leave;
  if (pageNo <= 0 || !table_.IndexFile().IsPagePointerValid(pageNo)) return false;
  TPageRef page = Fetch(pageNo);
  const int32_t n = page->GetCount();
  if (n == 0) return false;
  if (firstKey != nullptr &&
      key_.CompareKeys(page->GetEntryKey(1), firstKey, key_.GetKeySize()) != 0)
    return false;
  // 64 bits wide, so that adding up damaged entry counts cannot overflow.
  int64_t count = 0;
  if (page->IsLeaf()) {
    const int32_t slots = table_.DataFile().GetLastBufferNumber();
    for (int32_t i = 1; i <= n; ++i) {
      const int32_t record = page->GetEntryPointer(i);
      if (record < 1 || record > slots) return false;
    }
    count = n;
  } else if (page->IsBranch()) {
    for (int32_t i = 1; i <= n; ++i) {
      const TKeyBytes entryKey = CopyKey(*page, i);
      const int32_t entryCount = page->GetEntryCount(i);
      if (!VerifyIndexPage(page->GetEntryPointer(i), entryKey.data(), entryCount)) return false;
      count += entryCount;
    }
  } else {
    return false;
  }
  // Tested on every level: a branch whose entries count 5 and 4 passes only if the entry above it
  // says 9.
  return count == expected;
}

}  // namespace tb
