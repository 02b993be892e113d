// The cached blocks of one buffered file by block number.
//
// A cache that grows inside a large transaction holds tens of thousands of blocks; finding,
// adding and dropping one must not cost in proportion to that (a sorted list does on every
// insert and removal). This is an open-addressing table with linear probing over a
// power-of-two number of slots, kept at most half full; a removal shifts the entries that
// follow back into the gap, so lookups never meet tombstones.
//
// Blocks are numbered from 1: number 0 marks an empty slot and is never stored.
// The map does not own the values. Used by the thread that uses the owning file; no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace tb {

template <class T>
class TBlockMap {
public:
  // The value stored for block n; nil when there is none.
  T* Find(int32_t n) const {
    if (n > greatest_) return nullptr;  // also when empty
    for (size_t i = Home(n);; i = (i + 1) & mask_) {
      const TSlot& s = slots_[i];
      if (s.Number == n) return s.Value;
      if (s.Number == 0) return nullptr;
    }
  }

  // Makes room for `count` entries; the only member that allocates, so that Insert up to that
  // count cannot fail.
  void Reserve(size_t count) {
    if (count * 2 > slots_.size() || slots_.empty()) Grow(count);
  }

  // Stores `value` for block n (n >= 1, not stored yet). Grows the table when it would be
  // more than half full.
  void Insert(int32_t n, T* value) {
    Reserve(count_ + 1);
    const size_t home = Home(n);
    size_t i = home;
    while (slots_[i].Number != 0) i = (i + 1) & mask_;
    slots_[i] = TSlot{n, uint32_t(home), value};
    ++count_;
    if (n > greatest_) greatest_ = n;
  }

  // Removes block n's entry; nothing when there is none.
  void Erase(int32_t n) {
    if (n > greatest_) return;  // also when empty
    size_t gap = Home(n);
    while (slots_[gap].Number != n) {
      if (slots_[gap].Number == 0) return;
      gap = (gap + 1) & mask_;
    }
    // Entries after the gap whose home lies cyclically outside (gap, j] would no longer be
    // reachable across the gap: each moves into it and leaves a new gap behind. The home lies
    // inside when it is nearer to j, counting forward with wrap-around, than the gap is.
    for (size_t j = (gap + 1) & mask_; slots_[j].Number != 0; j = (j + 1) & mask_) {
      if (((j - slots_[j].Home) & mask_) < ((j - gap) & mask_)) continue;
      slots_[gap] = slots_[j];
      gap = j;
    }
    slots_[gap] = TSlot{};
    if (--count_ == 0) greatest_ = 0;
  }

  // Every entry goes. A table much larger than `room` entries need (grown by a cache that held
  // many blocks in a large transaction) is made small again, so that clearing it and probing it
  // cost what the cache holds now and not what it once held; Insert up to `room` entries
  // cannot fail afterwards. Without the memory for the smaller table the larger one stays.
  void Clear(size_t room = 0) noexcept {
    count_ = 0;
    greatest_ = 0;
    size_t size = 16;
    while (room * 2 > size) size *= 2;
    if (slots_.size() > 4 * size) {
      try {
        std::vector<TSlot>(size).swap(slots_);
        mask_ = size - 1;
        return;
      } catch (const std::bad_alloc&) {
      }
    }
    for (TSlot& s : slots_) s = TSlot{};
  }

  size_t Size() const { return count_; }

private:
  struct TSlot {
    int32_t Number = 0;  // 0: empty
    // Home(Number) for the table's present size (in what would otherwise be padding), so that
    // a removal tells which entries after it must move without hashing each of them.
    uint32_t Home = 0;
    T* Value = nullptr;
  };

  size_t Home(int32_t n) const {
    // Runs of kRun consecutive block numbers take consecutive slots (one or two cache lines:
    // a file growing block by block, or read in runs, finds its neighbours' slots in cache);
    // the runs are spread by Fibonacci hashing, so that the table fills evenly whatever
    // numbers a file caches.
    const uint32_t u = uint32_t(n);
    const uint64_t h = uint64_t(u / kRun) * 0x9E3779B97F4A7C15ull;
    return (size_t(h >> 32) * kRun + u % kRun) & mask_;
  }

  static constexpr uint32_t kRun = 8;  // the smallest table (16 slots) holds two runs

  // Reserve of more room than the table has; kept out of the inserts, which seldom need it.
  [[gnu::noinline]] void Grow(size_t count) {
    size_t size = slots_.empty() ? 16 : slots_.size();
    while (count * 2 > size) size *= 2;
    if (size != slots_.size()) Rehash(size);
  }

  void Rehash(size_t size) {
    std::vector<TSlot> old(size);
    old.swap(slots_);
    mask_ = size - 1;
    for (const TSlot& s : old) {
      if (s.Number == 0) continue;
      const size_t home = Home(s.Number);
      size_t i = home;
      while (slots_[i].Number != 0) i = (i + 1) & mask_;
      slots_[i] = TSlot{s.Number, uint32_t(home), s.Value};
    }
  }

  std::vector<TSlot> slots_;  // empty until the first Reserve; then a power of two
  size_t mask_ = 0;           // slots_.size() - 1
  size_t count_ = 0;          // stored entries; count_ * 2 <= slots_.size()
  // No stored number exceeds it (0 while empty): a cache that grows by appending asks for a
  // block past every cached one on each append, and learns that it is not there without
  // probing. Erase lowers it only when the map empties.
  int32_t greatest_ = 0;
};

}  // namespace tb
