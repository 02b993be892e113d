// A set of record numbers 1..Size.
//
// The set takes one of two forms, chosen by what it holds, so that its cost follows the
// records set rather than the table's size:
//   - sparse: a run of records 1..k, nothing stored for it, and the set record numbers above
//     it in a list (an index walk that finds ten records of a million-record table costs ten
//     entries, not a million bits; every record set is the run 1..Size and an empty list). A
//     set that grows keeps its run, the records added clear, and a record set right after the
//     run with nothing listed lengthens it, as does clearing the run's last record shorten it:
//     a view of every record of a table follows appended records at no cost per record;
//   - dense: one bit per record; record n is bit (n - 1) mod 32 of 32-bit word (n - 1) div 32;
//     counting, searching and the whole-set operations run word by word.
// A sparse set turns dense once its list would pass a quarter of the dense form's words, or
// when a record inside its run is cleared (other than the last); a dense set of more than 64
// words keeps count of its records and turns sparse again once clearing leaves at most half
// that many (the locks of a large transaction, released record by record at its end, do not
// leave a table-sized set to be walked by every later commit), and a dense set that a
// whole-set operation leaves holding every record becomes the run; an intersection with a
// sparse set is sparse again. Filters keep the records that pass in one, cursors walk and count
// the visible records through one, and the table object keeps its locked records in two.
//
// What must hold: no record above Size is ever set, in any form. Dense: the bits of record
// numbers above Size are 0, in the last partial word and in any storage words beyond it (every
// operation keeps that, so whole-word operations never leak records above Size), and
// denseCount_ counts the bits set. Sparse: the run lies within 0..Size and every listed record
// above it; the list is ascending by record number unless `unsorted_` (appends out of order,
// duplicates allowed until the next compaction); cleared entries stay in a sorted list marked
// `kRemoved` until a compaction drops them, so that clearing record by record stays cheap.
//
// No lock: a bitmap belongs to one table or cursor and is used under that object's rules (its
// const searches may tidy the sparse list).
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
  // Bytes of storage held by either form. It only grows, except that size 0 releases it.
  size_t StorageSize() const { return (bits_.size() + list_.capacity()) * sizeof(uint32_t); }
  // The set is held one bit per record (what a whole-set operation then costs is linear in Size).
  bool IsDense() const { return form_ == TForm::Dense; }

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
  enum class TForm : uint8_t { Sparse, Dense };
  static constexpr uint32_t kRemoved = 0x80000000u;  // a cleared entry of the sparse list
  // A list this short takes a record set out of order in place; a longer one appends it and
  // sorts when next searched.
  static constexpr size_t kInsertInPlace = 512;

  // Mask of the records a word holds below Size: all ones except in a last partial word.
  uint32_t WordMask(size_t word) const;
  size_t WordOf(uint32_t n) const;  // checks 1 <= n <= Size
  void SetSizeFields(uint32_t n);
  // The largest sparse list kept before the set turns dense.
  size_t SparseLimit() const { return wordCount_ / 4; }
  // Record n (in range) is set, in any form.
  bool Test(uint32_t n) const;
  // Sparse: the list ascending (compacted when it was not).
  void Sort() const;
  // Sparse: the list ascending, without duplicates or cleared entries.
  void Compact() const;
  // The first sparse entry whose record is above n (the list sorted).
  std::vector<uint32_t>::const_iterator EntryAbove(uint32_t n) const;
  // Every record 1..Size set (sparse, the run all of it; or dense with every bit set, which a
  // record set one by one leaves as it is, so that clearing one again costs no more).
  bool IsAll() const {
    return form_ == TForm::Sparse ? run_ == size_ : denseCount_ == size_;
  }
  // Turns a sparse set dense.
  void MakeDense();
  // Turns a dense set sparse (the run empty, every record listed).
  void MakeSparse();
  // Dense: denseCount_ from the words.
  void Recount();
  // A dense set that holds every record becomes the run (nothing stored, whole-set operations
  // with it free).
  void SettleFull();
  // Dense: records 1..k set (the others kept).
  void SetFirst(uint32_t k);
  // Sparse: the set as the run 1..run and the given ascending list of records above it.
  void TakeList(std::vector<uint32_t>&& records, uint32_t run);
  // This set becomes the records of `lower`'s run and those of its list that `tested` holds
  // (both sets of this size; lower sparse, its run no longer than anything tested holds there).
  void KeepListed(const TRecordsBitmap& lower, const TRecordsBitmap& tested);

  TForm form_ = TForm::Sparse;
  std::vector<uint32_t> bits_;  // dense storage; words at wordCount_ and above are 0
  mutable std::vector<uint32_t> list_;  // sparse records above run_ (kRemoved marks cleared ones)
  uint32_t run_ = 0;                    // sparse: records 1..run_ are set
  uint32_t denseCount_ = 0;             // dense: the records set
  mutable uint32_t removed_ = 0;        // entries of list_ marked kRemoved
  mutable bool unsorted_ = false;       // list_ appended out of order since the last compaction
  mutable size_t sortedCount_ = 0;      // leading entries of list_ in order (all unless unsorted_)
  uint32_t size_ = 0;                   // records covered (N)
  uint32_t remainder_ = 0;              // N mod 32; 0 when the last word is full
  size_t wordCount_ = 0;                // words in use: N rounded up to 32, over 32
};

}  // namespace tb
