// The B+-trees of a table's indexes: exact search, insertion with page splits, deletion with
// rebalancing of branch pages, and the per-page searches that positioning builds its walks from.
//
// Tree shape (pages as indexpage.h lays them out):
// - The slot's root pointer names the root page, 0 an empty tree. A one-page tree is a root leaf
//   (kind 3); a taller one has a root branch (kind 0); other branches are kind 1, leaves kind 2.
// - All leaves lie on one level; each level is a doubly linked list in key order through the
//   prior and next links, across parents, 0 at both ends.
// - Leaf entry: (key, record number), ascending by TKeyDescription::CompareKeys over the full
//   key size; keys of one tree are distinct (a unique index refuses an equal key, a non-unique
//   one carries the record-ID suffix).
// - Branch entry: (first key of the child's subtree, child page, keys in the child's subtree);
//   the full-text index keeps no counts.
// - The root has at least one entry; at most 64 levels.
//
// Every operation runs under the table's write lock (or on an exclusively opened table), so page
// fetches ignore the restart signal. Every fetched page is released on every path out. An error
// in the middle of an insertion or deletion leaves the cached pages as far as it got.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "engine/core/index/keydesc.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

class TDataTable;

inline constexpr int32_t MAX_TREE_DEPTH = 64;

// The way down from the root to the page being worked on: for each level (1 = root) the entry
// position, and for every level below the root the number of the page one level up.
struct TTreePath {
  int32_t Depth = 0;
  // Left unset by construction as by Clear (a tree object is made for every key operation).
  std::array<int32_t, MAX_TREE_DEPTH + 1> Position;
  std::array<int32_t, MAX_TREE_DEPTH + 1> Parent;
  // Starts a descent at the root. Only the root's level is reset: a descent writes each deeper
  // level's position and parent as it steps down to it, and nothing reads a level deeper than
  // Depth. (Zeroing both arrays on every key insert and delete was a measurable share of a row
  // insert.)
  void Clear() {
    Depth = 1;
    Position[1] = 0;
    Parent[1] = 0;
  }
};

// The way down an exact search took to the leaf where its key would go, the pages kept pinned,
// for the insertion of the same key that follows it (TIndexTree::InsertKey): the insertion then
// neither fetches those pages again nor searches them. The search keeps a page only while the
// next one down is in the cache already, so that keeping it changes nothing a fetch does (a
// fetch that hits neither reads nor makes room, and the pins of other pages do not matter to
// it); at the first page that is not, it lets go of what it kept and walks on as without the
// walk. The caller must touch no page of the index file between the search and the insertion
// (a fetch there would find the kept pages pinned, and the insertion's fetches would have moved
// them to the front of the cache after it), and release the walk before any flush.
class TTreeWalk {
public:
  TTreeWalk() = default;
  ~TTreeWalk() { Release(); }
  TTreeWalk(const TTreeWalk&) = delete;
  TTreeWalk& operator=(const TTreeWalk&) = delete;

  // Whether it holds a whole way down `slot`'s tree (a search that found no equal key).
  bool Holds(int32_t slot) const { return depth_ > 0 && slot_ == slot; }
  // Unpins every page still kept, from the root down (the order the search would have
  // released them in).
  void Release();

private:
  friend class TIndexTree;

  TPage* Take(int32_t level) { return std::exchange(pages_[size_t(level)], nullptr); }

  TDataTable* table_ = nullptr;
  int32_t slot_ = -1;
  int32_t held_ = 0;   // pages_[1..held_] pinned (nil once taken)
  int32_t depth_ = 0;  // the levels of a whole way down, 0 while there is none
  // Left unset by construction: only levels 1..held_ (pages) and 1..depth_ are read.
  std::array<TPage*, MAX_TREE_DEPTH + 1> pages_;
  std::array<int32_t, MAX_TREE_DEPTH + 1> positions_;
  std::array<uint8_t, MAX_KEY_SIZE> key_;  // the key searched for (its key size)
};

// --- Page searches (binary searches over entries 1..count; an empty page raises 8965) --------
// They compare with key.CompareKeys over `length` bytes (the key size where no length is taken)
// and use `table` only to raise errors.

// Leaf: the equal entry (true), else the last smaller one, or 1. Branch: the equal entry, else
// the last smaller one, or 1; answers false.
bool SearchPageExact(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                     const uint8_t* target, int32_t length, int32_t& position);
// The equal entry, else the last smaller one; 0 when the target is below every entry.
int32_t FindInsertPosition(const TDataTable& table, const TKeyDescription& key,
                           const TPage& page, const uint8_t* target);
// As FindInsertPosition, but 1 instead of 0.
int32_t FindDeletePosition(const TDataTable& table, const TKeyDescription& key,
                           const TPage& page, const uint8_t* target);
// Branch: the equal entry, else the last smaller one, or 1. Leaf: the equal entry; else with
// `nearest` the first greater one (the last entry when all are smaller), without it the last
// smaller one, or 1. Adds the keys before the position to `ordinal`; answers whether the entry
// found equals the target.
bool SearchPageNearest(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                       const uint8_t* target, bool nearest, int32_t& position, int32_t& ordinal);
// Leaf: the equal entry, else the first greater one (the last when all are smaller); branch: the
// equal entry, else the last smaller one, or 1. Adds the keys before the position to ordinal.
void SearchPageFirstAtLeast(const TDataTable& table, const TKeyDescription& key,
                            const TPage& page, const uint8_t* target, int32_t& ordinal,
                            int32_t& position);
// Leaf and branch: the equal entry, else the last smaller one, or 1; ordinal as above.
void SearchPageLastAtMost(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                          const uint8_t* target, int32_t& ordinal, int32_t& position);
// Linear scan from entry 1 while the entry is not above endKey, adding each passed entry's keys
// to ordinal. Stops on an equal entry (a leaf answers true), on the last entry, or on a greater
// one, where a leaf with `nearest` stays; a scan that ended on a greater entry without staying,
// or on one above endKey, steps back one entry (when above 1), taking its keys off ordinal.
bool ScanPageInRange(const TDataTable& table, const TKeyDescription& key, const TPage& page,
                     const uint8_t* target, bool nearest, int32_t& position, int32_t& ordinal,
                     const uint8_t* endKey);
// The entry holding key number n of a range (rangeFirst .. rangeFirst + rangeLast - 1 in the
// whole index): walks from entry 1 with s = ordinal - rangeFirst + 1, the range number of the
// entry's first key. n < s steps back one entry (when above 1) and stops; n = s answers true;
// n > s goes on to the next entry, stopping at the last. When s passes rangeLast it steps back
// one entry (when above 1) and, on a leaf, sets eof. Stepping back takes the entry's keys off
// ordinal.
bool SearchPageByOrdinal(const TDataTable& table, const TPage& page, int32_t n,
                         int32_t rangeFirst, int32_t rangeLast, int32_t& position,
                         int32_t& ordinal, bool& eof);
// Position 1, ordinal 1.
void PageFirstEntry(const TDataTable& table, const TPage& page, int32_t& ordinal,
                    int32_t& position);
// The last entry; the keys before it added to ordinal.
void PageLastEntry(const TDataTable& table, const TPage& page, int32_t& ordinal,
                   int32_t& position);

// The tree of one index slot of a table, as a cursor's active index sees it. `key` describes
// that slot's index and must stay valid while the object is used. Holds the path of the last
// insertion or deletion; one object per cursor (or per caller), one thread at a time.
class TIndexTree {
public:
  TIndexTree(TDataTable& table, int32_t slot, const TKeyDescription& key);

  int32_t Slot() const { return slot_; }
  int32_t GetRootPage() const;
  bool IsIndexUnique() const { return key_.Unique(); }

  // Whether a key equal over the full key size is in the tree (a unique index asks this before
  // inserting; the caller raises the duplicate through RaiseDuplicateKey).
  bool KeyExists(const uint8_t* target) { return SearchExactKey(target); }
  // With `place`, also the entry position the walk took on each level (0 where the target is
  // below every entry), Depth 0 for an empty tree: the hint InsertKey takes for the same key.
  // A `place` that comes in with a path (Depth > 0; an earlier search's or insertion's, of any
  // key) is tried first on each level as InsertKey tries its hint: a run of ascending keys
  // then compares twice per level instead of searching, and a position that does not fit costs
  // only the two comparisons before the search.
  // With `keep`, the way down to the leaf is kept there (TTreeWalk) when the key is not found.
  bool SearchExactKey(const uint8_t* target, TTreePath* place = nullptr,
                      TTreeWalk* keep = nullptr);
  // Adds (key, record number); splits pages as they overflow, the root included. Does not test
  // uniqueness: the caller asks KeyExists first. `hint`, the place SearchExactKey found for this
  // key, spares the binary search of each level where its position still fits; where it does
  // not (the tree changed since), the search runs as without it.
  // `walk`, what SearchExactKey kept for this key and nothing since, takes the place of the
  // fetches and searches down to the leaf; a walk of another tree or key is released first.
  void InsertKey(const uint8_t* target, int32_t recordNo, const TTreePath* hint = nullptr,
                 TTreeWalk* walk = nullptr);
  // Removes the key; 8965 when it is not in the tree.
  void DeleteKey(const uint8_t* target);
  // The old key must exist (else 8965); it goes and the new one comes with the record number.
  void ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNo);
  // 9729 "Duplicate key found in the index '%s' of the table '%s'", naming the index, or
  // "Primary" for the primary index.
  [[noreturn]] void RaiseDuplicateKey() const;
  // Frees the page and, for a branch, every page under it, children first in entry order.
  void FreeIndexPages(int32_t page);
  // Frees the whole tree and empties the slot's root pointer.
  void FreeTree();

  // Table repair: walks down as the exact search does; every child's first key must equal its
  // branch entry's key; the leaf must hold the key with that record number.
  bool VerifyIndexKey(const uint8_t* target, int32_t recordNo);
  // Table repair, recursive from the root (firstKey nil, the table's record count): the page
  // exists and has entries; a given first key equals the page's; a leaf's record numbers lie in
  // 1..record slots of the data file; a branch's children verify with their entries' keys and
  // counts; the page's key count equals `expected`.
  bool VerifyIndexPage(int32_t page, const uint8_t* firstKey, int32_t expected);

  const TTreePath& Path() const { return path_; }

private:
  class TPageRef;

  TPageRef Fetch(int32_t page);
  TPageRef Allocate();
  void Free(TPageRef& page);
  [[noreturn]] void RaiseCorrupt() const;
  void StepDown();
  void InsertAlong(TTreeWalk& walk, const uint8_t* target, int32_t recordNo);
  void DeleteKeyFromTree(const uint8_t* target);
  void InsertIntoPage(TPage& page, const uint8_t* target, int32_t count, int32_t pointer);
  void UpdateParentKeys(TPage& page, const uint8_t* target);
  void SplitPage(TPage& oldPage, TPage& newPage);
  void BalanceCompressedSplit(TPage& oldPage, TPage& newPage);
  void DeleteFromPage(TPage& page);
  void RebalanceBranch(TPage& page);
  void CollapseRoot(TPage& root);
  void UnlinkPage(TPage& page);

  TDataTable& table_;
  int32_t slot_;
  const TKeyDescription& key_;
  TTreePath path_;
};

}  // namespace tb
