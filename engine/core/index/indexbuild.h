// Building an index's tree in one pass over keys gathered beforehand, instead of one B-tree
// insertion per record: the keys are sorted in memory, the leaves written left to right, then
// each branch level over the one below, up to the root.
//
// The tree written is the one btree.h describes, in the same page format, so the incremental
// code and the repair checks take it as their own: leaves filled up to their capacity (a
// compressed leaf up to the usable size of its packed entries), each level linked left to right,
// every branch entry holding its child's first key and key count, a single page at the top made
// the root (a root leaf or root branch). Equal keys keep the order of their record numbers, the
// order in which one insertion per record in slot order would have left them.
//
// Typical use (the table held exclusively or under its write lock, the slot's tree empty):
//
//   TSortedKeys keys(keyDescription);
//   for (each live record n in slot order) keys.Add(key of n, n);
//   keys.Sort();
//   std::vector<int32_t> later = keys.TakeDuplicates();   // a unique index only
//   WriteSortedTree(table, slot, keyDescription, keys);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/core/index/keydesc.h"

namespace tb {

class TDataTable;

// A key's first 16 bytes as two numbers that compare as the bytes do (big-endian, zero-padded
// past the key), with the entry they come from: what a sort of keys compared as bytes orders.
struct TPrefixedKey {
  uint64_t High;
  uint64_t Low;
  uint32_t Entry;
};

// Keys gathered for one index (a copy of its key description is kept), sorted in memory; one
// thread at a time.
class TSortedKeys {
public:
  explicit TSortedKeys(const TKeyDescription& key);
  TSortedKeys(const TSortedKeys&) = delete;
  TSortedKeys& operator=(const TSortedKeys&) = delete;

  // The most memory the keys of one build may take; a caller with more falls back to one
  // insertion per record, which needs none.
  static constexpr size_t MAX_SORT_BYTES = size_t(256) << 20;

  // Room for `count` keys, so that adding them moves none.
  void Reserve(size_t count);
  // Adds a copy of the key (the description's key size) with its record number.
  void Add(const uint8_t* key, int32_t recordNo);
  // The sort's scratch is kept from one sort to the next (else let go after each), for a caller
  // that sorts batch after batch (Clear between): its pages are faulted in once.
  void KeepSortScratch() { keepScratch_ = true; }
  // Empties the set for the next batch of keys, keeping the memory of its stores.
  void Clear();
  size_t Size() const { return order_.size(); }
  // Bytes held so far, for the caller's limit.
  // The sort of keys compared as bytes takes kSortScratch more per key while it runs.
  size_t Bytes() const {
    return entries_.size() + order_.size() * (sizeof(uint32_t) + kSortScratch);
  }
  // What each key adds to Bytes.
  size_t BytesPerKey() const { return stride_ + sizeof(uint32_t) + kSortScratch; }
  // Orders the keys by the index's key order over the full key size; equal keys by record
  // number.
  void Sort();
  // After Sort, for a unique index: every key equal to the one before it goes from the set, and
  // the record numbers of those keys come back ascending. The first record (lowest number) of
  // each run of equal keys keeps its key, as a uniqueness check before each insertion in slot
  // order would have decided.
  std::vector<int32_t> TakeDuplicates();

  // Two keys in the index's key order over the full key size: negative, 0 or positive.
  int CompareKeys(const uint8_t* a, const uint8_t* b) const;
  // The i-th key (0-based) in the current order and its record number.
  const uint8_t* Key(size_t i) const { return Entry(order_[i]); }
  int32_t RecordNo(size_t i) const;
  // Asks the processor for the i-th key and record number ahead of their use (nothing past
  // the end): after the sort, keys in order lie at random places of the store.
  void Prefetch(size_t i) const {
    if (i >= order_.size()) return;
    const uint8_t* entry = Entry(order_[i]);
    __builtin_prefetch(entry);
    __builtin_prefetch(entry + stride_ - 1);
  }
  const TKeyDescription& KeyDescription() const { return key_; }

private:
  const uint8_t* Entry(uint32_t n) const { return entries_.data() + size_t(n) * stride_; }
  int Compare(uint32_t a, uint32_t b) const;
  void SortRaw();

  // Two 24-byte prefixed entries per key while a sort of keys compared as bytes runs.
  static constexpr size_t kSortScratch = 48;
  // Fewer keys are sorted by comparisons alone.
  static constexpr size_t kMinRadixKeys = 4096;

  TKeyDescription key_;
  size_t keySize_;
  size_t stride_;       // key size + 4: the key, then the record number
  bool rawOrder_;       // keys compare as plain bytes (no collated or descending field)
  std::vector<uint8_t> entries_;
  std::vector<uint32_t> order_;
  // The sort's scratch, let go after each sort unless kept (KeepSortScratch).
  bool keepScratch_ = false;
  std::vector<TPrefixedKey> prefixed_;
  std::vector<TPrefixedKey> scratch_;
};

// Adds to each set the key of every live record of the table under that set's index, in slot
// order, each record read once: in long runs of slots straight from the data file while no
// cached record differs from it, else through the table's record cache (the caller holds the
// table exclusively or under its write lock). `progress`, when given, hears (slot, slots) every
// few hundred slots and after the last. Answers false, with the keys gathered so far, once the
// sets together pass TSortedKeys::MAX_SORT_BYTES. A record that cannot be read or keyed raises its error.
bool GatherRecordKeys(TDataTable& table, std::span<TSortedKeys* const> sets,
                      const std::function<void(int32_t slot, int32_t slots)>& progress = {});

// Writes the sorted keys as the tree of index slot `slot` of the table, whose root pointer
// must be 0 (else std::logic_error); nothing for an empty set. Not for the full-text index.
// Pages come from the index file's free list first, as every insertion takes them. An error
// leaves the pages written so far allocated and the root pointer at 0; the callers restore the
// index file or empty the table.
void WriteSortedTree(TDataTable& table, int32_t slot, const TKeyDescription& key,
                     const TSortedKeys& keys);

}  // namespace tb
