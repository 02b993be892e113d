/*
 * Turns a row image into a 64-bit hash over its compared spans and uses it to find equal rows in a
 * linear-probing table held in memory. The shape is computed once from the cursor's field
 * definitions, and the set asks it to hash and compare rows. Adding a row appends its bytes and
 * its hash under the same row number, then records that number in a slot. Lookup and insertion
 * walk the same probe path, so a hash passed in must come from the set's own shape.
 */
#include "engine/sql/sqlrowset.h"

#include <cstring>
#include <stdexcept>

#include "engine/core/cursor/datacursor.h"

namespace tb {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;

// Needs bits in 1..63, because shifting a 64-bit value by 64 is undefined.
uint64_t RotateLeft(uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

uint64_t Round(uint64_t acc, uint64_t word) {
  return RotateLeft(acc ^ (word * kPrime2), 31) * kPrime1;
}

uint64_t Avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace

TRowShape::TRowShape(const TDataCursor& result) : rowSize_(size_t(result.GetRecordSize())) {
  for (int32_t position = 1; position <= result.GetFieldCount(); ++position) {
    const TFieldDefinition& def = *result.GetFieldDefByPosition(position);
    if (def.DataType == FLD_BLOB || def.Hidden != 0 || def.FieldNo < 0) continue;
    const uint32_t offset = uint32_t(def.Offset);
    const uint32_t length = uint32_t(def.PhysicalSize) + 1;
    if (offset < uint32_t(RECORD_HEADER_SIZE) || offset + length > rowSize_) continue;
    // A span {100, 5} followed by a slot at 105 of 9 bytes becomes {100, 14}, which saves a
    // separate compare.
    if (!spans_.empty() && spans_.back().Offset + spans_.back().Length == offset)
      spans_.back().Length += length;
    else
      spans_.push_back({offset, length});
  }
}

uint64_t TRowShape::Hash(const uint8_t* row) const {
  uint64_t h = kPrime3;
  for (const TSpan& span : spans_) {
    const uint8_t* at = row + span.Offset;
    size_t left = span.Length;
    for (; left >= 8; left -= 8, at += 8) {
      uint64_t word;
      std::memcpy(&word, at, 8);
      h = Round(h, word);
    }
    if (left > 0) {
      // Zeroed first, so the bytes the short copy leaves untouched do not vary: a 13-byte span
      // hashes one full word and a 5-byte tail.
      uint64_t word = 0;
      std::memcpy(&word, at, left);
      h = Round(h, word);
    }
    h = Round(h, span.Length);
  }
  return Avalanche(h) & RowHashMask;
}

bool TRowShape::Same(const uint8_t* a, const uint8_t* b) const {
  for (const TSpan& span : spans_)
    if (std::memcmp(a + span.Offset, b + span.Offset, span.Length) != 0) return false;
  return true;
}

int64_t TRowSet::Find(const uint8_t* row, uint64_t hash) const {
  if (slots_.empty()) return -1;
  const size_t mask = slots_.size() - 1;
  for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
    const uint32_t entry = slots_[at];
    // A free slot proves absence, as rows are never removed and insertion takes the first free
    // slot on the path.
    if (entry == 0) return -1;
    const size_t n = entry - 1;
    if (hashes_[n] == hash && shape_->Same(Row(n), row)) return int64_t(n);
  }
}

void TRowSet::Reserve(size_t rows) {
  rows_.reserve(rows * shape_->RowSize());
  hashes_.reserve(rows);
}

void TRowSet::Grow() {
  size_t capacity = slots_.empty() ? 64 : slots_.size() * 2;
  while (capacity < 2 * (hashes_.size() + 1)) capacity *= 2;
  slots_.assign(capacity, 0);
  const size_t mask = capacity - 1;
  // Reinserted in the order added, so the first of equal rows stays first on its path.
  for (size_t n = 0; n < hashes_.size(); ++n) {
    size_t at = size_t(hashes_[n]) & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = uint32_t(n + 1);
  }
}

size_t TRowSet::Add(const uint8_t* row, uint64_t hash) {
  if (hashes_.size() >= UINT32_MAX - 1) throw std::length_error("too many rows held in memory");
  // Must come before the push below: Grow reinserts every stored hash, so a row already pushed
  // would get two slots. With 64 slots the 33rd row needs 66 and doubles the table to 128.
  if (2 * (hashes_.size() + 1) > slots_.size()) Grow();
  const size_t n = hashes_.size();
  // This may move the storage, so pointers taken from Row() earlier do not survive an Add.
  rows_.insert(rows_.end(), row, row + shape_->RowSize());
  hashes_.push_back(hash);
  const size_t mask = slots_.size() - 1;
  size_t at = size_t(hash) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = uint32_t(n + 1);
  return n;
}

bool TRowSet::AddUnique(const uint8_t* row, uint64_t hash) {
  if (Find(row, hash) >= 0) return false;
  Add(row, hash);
  return true;
}

}  // namespace tb
