#include "engine/storage/base/recbitmap.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

namespace tb {

namespace {

constexpr uint32_t AllOnes = 0xFFFFFFFFu;

// The k-th (1-based) lowest set bit of a word that has at least k set bits.
int NthLowestBit(uint32_t word, uint32_t k) {
  for (; k > 1; --k) word &= word - 1;
  return std::countr_zero(word);
}

// The k-th (1-based) highest set bit of a word that has at least k set bits.
int NthHighestBit(uint32_t word, uint32_t k) {
  for (; k > 1; --k) word &= ~(uint32_t(1) << (31 - std::countl_zero(word)));
  return 31 - std::countl_zero(word);
}

}  // namespace

uint32_t TRecordsBitmap::WordMask(size_t word) const {
  return (remainder_ != 0 && word + 1 == wordCount_) ? (uint32_t(1) << remainder_) - 1 : AllOnes;
}

size_t TRecordsBitmap::WordOf(uint32_t n) const {
  if (n < 1 || n > size_)
    throw std::out_of_range("record " + std::to_string(n) + " outside a bitmap of " +
                            std::to_string(size_) + " records");
  return (n - 1) / 32;
}

void TRecordsBitmap::SetSize(uint32_t n) {
  if (n == size_) return;
  if (n == 0) {
    std::vector<uint32_t>().swap(bits_);
    size_ = remainder_ = 0;
    wordCount_ = 0;
    return;
  }
  const size_t oldWords = wordCount_;
  const size_t words = (size_t(n) + 31) / 32;
  if (bits_.size() < words) bits_.resize(words, 0);
  const bool shrinking = n < size_;
  size_ = n;
  remainder_ = n % 32;
  wordCount_ = words;
  if (shrinking) {
    std::fill(bits_.begin() + std::ptrdiff_t(words), bits_.begin() + std::ptrdiff_t(oldWords), 0u);
    bits_[words - 1] &= WordMask(words - 1);
  }
}

bool TRecordsBitmap::GetBit(uint32_t n) const {
  return (bits_[WordOf(n)] >> ((n - 1) % 32)) & 1u;
}

void TRecordsBitmap::SetBit(uint32_t n) { bits_[WordOf(n)] |= uint32_t(1) << ((n - 1) % 32); }

void TRecordsBitmap::ClearBit(uint32_t n) { bits_[WordOf(n)] &= ~(uint32_t(1) << ((n - 1) % 32)); }

uint32_t TRecordsBitmap::CountSet() const {
  uint32_t count = 0;
  for (size_t i = 0; i < wordCount_; ++i) count += uint32_t(std::popcount(bits_[i]));
  return count;
}

bool TRecordsBitmap::FindNext(uint32_t& n, uint32_t count) const {
  if (count == 0 || n >= size_) return false;
  const uint32_t first = n;  // 0-based index of record n + 1
  size_t w = first / 32;
  uint32_t word = bits_[w] & (AllOnes << (first % 32));
  uint32_t wanted = count;
  for (;;) {
    const uint32_t set = uint32_t(std::popcount(word));
    if (set >= wanted) {
      n = uint32_t(w * 32 + size_t(NthLowestBit(word, wanted)) + 1);
      return true;
    }
    wanted -= set;
    if (++w >= wordCount_) return false;
    word = bits_[w];
  }
}

bool TRecordsBitmap::FindPrior(uint32_t& n, uint32_t count) const {
  if (count == 0 || n <= 1 || size_ == 0) return false;
  const uint32_t last = std::min(n - 1, size_) - 1;  // 0-based index of the first record to test
  size_t w = last / 32;
  const uint32_t bit = last % 32;
  uint32_t word = bits_[w] & (bit == 31 ? AllOnes : (uint32_t(2) << bit) - 1);
  uint32_t wanted = count;
  for (;;) {
    const uint32_t set = uint32_t(std::popcount(word));
    if (set >= wanted) {
      n = uint32_t(w * 32 + size_t(NthHighestBit(word, wanted)) + 1);
      return true;
    }
    wanted -= set;
    if (w == 0) return false;
    word = bits_[--w];
  }
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  if (other.size_ != size_)
    throw std::invalid_argument("AndWith: bitmaps of " + std::to_string(size_) + " and " +
                                std::to_string(other.size_) + " records");
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] &= other.bits_[i];
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  if (other.size_ != size_)
    throw std::invalid_argument("OrWith: bitmaps of " + std::to_string(size_) + " and " +
                                std::to_string(other.size_) + " records");
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] = (bits_[i] | other.bits_[i]) & WordMask(i);
}

void TRecordsBitmap::Invert() {
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] = ~bits_[i] & WordMask(i);
}

void TRecordsBitmap::ClearAll() { std::fill(bits_.begin(), bits_.end(), 0u); }

void TRecordsBitmap::SetAll() {
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] = WordMask(i);
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  SetSize(other.size_);
  std::copy_n(other.bits_.begin(), std::ptrdiff_t(wordCount_), bits_.begin());
}

}  // namespace tb
