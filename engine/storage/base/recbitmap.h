// A set of record numbers 1..Size, one bit each.
//
// Record n is bit (n - 1) mod 32 of 32-bit word (n - 1) div 32. Filters keep the records that
// pass in one, cursors walk and count the visible records through one, and the table object keeps
// its locked records in two. Counting, searching and the whole-set operations run word by word,
// so they stay linear in the number of words however many records are set.
//
// What must hold: the bits of record numbers above Size are 0, in the last partial word and in
// any storage words beyond it. Every operation keeps that, so whole-word operations never leak
// records above Size.
//
// No lock: a bitmap belongs to one table or cursor and is used under that object's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

class TRecordsBitmap {
public:
  TRecordsBitmap() = default;
  TRecordsBitmap(const TRecordsBitmap&) = delete;
  TRecordsBitmap& operator=(const TRecordsBitmap&) = delete;
  TRecordsBitmap(TRecordsBitmap&&) = default;
  TRecordsBitmap& operator=(TRecordsBitmap&&) = default;

  // Number of records covered.
  uint32_t Size() const { return size_; }
  // Bytes of storage held. It only grows, except that size 0 releases it.
  size_t StorageSize() const { return bits_.size() * sizeof(uint32_t); }

  // Covers records 1..n. Growing adds clear records; shrinking forgets the records above n, so
  // growing again shows them clear.
  void SetSize(uint32_t n);

  // Record n must lie in 1..Size (std::out_of_range otherwise: a write outside would land in
  // another record's bit or outside the storage).
  bool GetBit(uint32_t n) const;
  void SetBit(uint32_t n);
  void ClearBit(uint32_t n);

  // Number of set records.
  uint32_t CountSet() const;

  // The count-th set record after n (n = 0 starts at record 1); true and n set to it, or false
  // and n unchanged when there is none, when count is 0 or when n >= Size.
  bool FindNext(uint32_t& n, uint32_t count) const;
  // The count-th set record before n, downwards; a start beyond Size + 1 starts at Size. False
  // and n unchanged when there is none, when count is 0 or when n <= 1.
  bool FindPrior(uint32_t& n, uint32_t count) const;

  // Record by record with a bitmap of the same Size (std::invalid_argument otherwise).
  void AndWith(const TRecordsBitmap& other);
  void OrWith(const TRecordsBitmap& other);
  // Every record 1..Size flips.
  void Invert();
  void ClearAll();
  void SetAll();
  // Takes other's Size and records.
  void Assign(const TRecordsBitmap& other);

private:
  // Mask of the records a word holds below Size: all ones except in a last partial word.
  uint32_t WordMask(size_t word) const;
  size_t WordOf(uint32_t n) const;  // checks 1 <= n <= Size

  std::vector<uint32_t> bits_;  // storage; words at wordCount_ and above are 0
  uint32_t size_ = 0;           // records covered (N)
  uint32_t remainder_ = 0;      // N mod 32; 0 when the last word is full
  size_t wordCount_ = 0;        // words in use: N rounded up to 32, over 32
};

}  // namespace tb
