// Result rows held in memory and found again by their content, for the writers that drop or
// match repeated rows (DISTINCT, UNION, INTERSECT, EXCEPT) without a table or a stored digest.
//
// Two rows are the same when the value slots (null flag and value bytes) of their visible,
// non-BLOB columns are byte for byte equal: the bytes the stored row digest covers, so that a
// row found equal here is one the result's digest index would find equal too. Rows are written
// through the cursor's field writer, which clears a NULL's value bytes and the bytes past a
// string, so equal values have equal slots.
//
// A row is found by a 64-bit hash of those slots and then compared in full: two different rows
// with the same hash are both kept. Tests narrow the hash (RowHashMask) to make every row
// collide and prove it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

class TDataCursor;

// Ands every row hash: tests set it to a few bits so that unequal rows share hashes.
inline uint64_t RowHashMask = ~uint64_t(0);

// Where a result row's compared bytes lie: the slots of its visible non-BLOB columns, adjacent
// slots joined into one span.
class TRowShape {
public:
  explicit TRowShape(const TDataCursor& result);

  uint64_t Hash(const uint8_t* row) const;
  bool Same(const uint8_t* a, const uint8_t* b) const;
  size_t RowSize() const { return rowSize_; }

private:
  struct TSpan {
    uint32_t Offset = 0;
    uint32_t Length = 0;
  };
  std::vector<TSpan> spans_;
  size_t rowSize_ = 0;
};

// Row images of one shape in the order they were added, each findable by content. Owns copies
// of its rows; the shape must outlive it.
class TRowSet {
public:
  explicit TRowSet(const TRowShape& shape) : shape_(&shape) {}

  size_t Size() const { return hashes_.size(); }
  uint8_t* Row(size_t n) { return rows_.data() + n * shape_->RowSize(); }
  const uint8_t* Row(size_t n) const { return rows_.data() + n * shape_->RowSize(); }
  uint64_t HashOf(size_t n) const { return hashes_[n]; }
  size_t Bytes() const { return rows_.size() + hashes_.size() * 12 + slots_.size() * 4; }

  // The number of the first-added row equal to `row`, or -1.
  int64_t Find(const uint8_t* row, uint64_t hash) const;
  int64_t Find(const uint8_t* row) const { return Find(row, shape_->Hash(row)); }
  // Adds a copy of `row` (repeats allowed); returns its number.
  size_t Add(const uint8_t* row, uint64_t hash);
  size_t Add(const uint8_t* row) { return Add(row, shape_->Hash(row)); }
  // Adds a copy unless an equal row is there; true when added.
  bool AddUnique(const uint8_t* row, uint64_t hash);
  bool AddUnique(const uint8_t* row) { return AddUnique(row, shape_->Hash(row)); }
  void Reserve(size_t rows);

private:
  void Grow();

  const TRowShape* shape_;
  std::vector<uint8_t> rows_;
  std::vector<uint64_t> hashes_;
  // Open addressing: row number + 1, 0 where free; a power of two, at most half full. Of rows
  // with equal content the first added sits earliest on the probe path.
  std::vector<uint32_t> slots_;
};

}  // namespace tb
