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

constexpr uint32_t kRecordPart = 0x7FFFFFFFu;

uint32_t RecordOf(uint32_t entry) { return entry & kRecordPart; }

void CheckSameSize(const char* what, uint32_t a, uint32_t b) {
  if (a != b)
    throw std::invalid_argument(std::string(what) + ": bitmaps of " + std::to_string(a) +
                                " and " + std::to_string(b) + " records");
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

void TRecordsBitmap::SetSizeFields(uint32_t n) {
  size_ = n;
  remainder_ = n % 32;
  wordCount_ = (size_t(n) + 31) / 32;
}

// --- The sparse list ------------------------------------------------------------------------------

void TRecordsBitmap::Sort() const {
  if (unsorted_) Compact();
}

void TRecordsBitmap::Compact() const {
  // Cleared entries lie in the sorted part only (ClearBit sorts first).
  if (removed_ > 0) {
    std::erase_if(list_, [](uint32_t entry) { return (entry & kRemoved) != 0; });
    sortedCount_ -= std::min<size_t>(removed_, sortedCount_);
  }
  if (unsorted_) {
    // Only the records appended out of order are sorted, then merged into the sorted part: a
    // few records set between searches cost a merge, not a sort of the whole list.
    const auto middle = list_.begin() + std::ptrdiff_t(std::min(sortedCount_, list_.size()));
    std::sort(middle, list_.end());
    std::inplace_merge(list_.begin(), middle, list_.end());
    list_.erase(std::unique(list_.begin(), list_.end()), list_.end());
  }
  removed_ = 0;
  unsorted_ = false;
  sortedCount_ = list_.size();
}

std::vector<uint32_t>::const_iterator TRecordsBitmap::EntryAbove(uint32_t n) const {
  return std::upper_bound(list_.cbegin(), list_.cend(), n,
                          [](uint32_t value, uint32_t entry) { return value < RecordOf(entry); });
}

void TRecordsBitmap::TakeList(std::vector<uint32_t>&& records, uint32_t run) {
  form_ = TForm::Sparse;
  run_ = run;
  list_ = std::move(records);
  removed_ = 0;
  unsorted_ = false;
  sortedCount_ = list_.size();
}

void TRecordsBitmap::MakeDense() {
  if (form_ == TForm::Dense) return;
  // The storage held garbage while the list was in use: all of it is cleared, which also
  // restores the rule that words beyond wordCount_ are 0.
  std::fill(bits_.begin(), bits_.end(), 0u);
  if (bits_.size() < wordCount_) bits_.resize(wordCount_, 0);
  form_ = TForm::Dense;
  SetFirst(run_);
  for (uint32_t entry : list_)
    if ((entry & kRemoved) == 0) bits_[(entry - 1) / 32] |= uint32_t(1) << ((entry - 1) % 32);
  list_.clear();
  run_ = 0;
  removed_ = 0;
  unsorted_ = false;
  Recount();
}

void TRecordsBitmap::MakeSparse() {
  std::vector<uint32_t> records;
  records.reserve(denseCount_);
  for (size_t w = 0; w < wordCount_; ++w)
    for (uint32_t word = bits_[w]; word != 0; word &= word - 1)
      records.push_back(uint32_t(w * 32 + size_t(std::countr_zero(word)) + 1));
  TakeList(std::move(records), 0);
}

void TRecordsBitmap::Recount() {
  uint32_t count = 0;
  for (size_t i = 0; i < wordCount_; ++i) count += uint32_t(std::popcount(bits_[i]));
  denseCount_ = count;
}

void TRecordsBitmap::SettleFull() {
  if (form_ == TForm::Dense && size_ > 0 && denseCount_ == size_) SetAll();
}

void TRecordsBitmap::SetFirst(uint32_t k) {
  std::fill_n(bits_.begin(), std::ptrdiff_t(k / 32), AllOnes);
  if (k % 32 != 0) bits_[k / 32] |= (uint32_t(1) << (k % 32)) - 1;
}

bool TRecordsBitmap::Test(uint32_t n) const {
  if (form_ == TForm::Dense) return (bits_[(n - 1) / 32] >> ((n - 1) % 32)) & 1u;
  if (n <= run_) return true;
  Sort();
  auto it = EntryAbove(n - 1);
  return it != list_.cend() && *it == n;  // a cleared entry carries kRemoved, so never equals n
}

// --- Size -------------------------------------------------------------------------------------------

void TRecordsBitmap::SetSize(uint32_t n) {
  if (n == size_) return;
  if (n == 0) {
    std::vector<uint32_t>().swap(bits_);
    std::vector<uint32_t>().swap(list_);
    run_ = 0;
    removed_ = 0;
    unsorted_ = false;
    form_ = TForm::Sparse;
    SetSizeFields(0);
    return;
  }
  const bool shrinking = n < size_;
  if (form_ == TForm::Sparse) {
    // Growing adds clear records after the run and the list: nothing changes but the size.
    if (shrinking) {
      run_ = std::min(run_, n);
      Compact();
      list_.erase(EntryAbove(n), list_.end());
    }
    SetSizeFields(n);
    return;
  }
  const size_t oldWords = wordCount_;
  const size_t words = (size_t(n) + 31) / 32;
  if (bits_.size() < words) bits_.resize(words, 0);
  SetSizeFields(n);
  if (shrinking) {
    std::fill(bits_.begin() + std::ptrdiff_t(words), bits_.begin() + std::ptrdiff_t(oldWords), 0u);
    bits_[words - 1] &= WordMask(words - 1);
    Recount();
  }
}

// --- Single records -----------------------------------------------------------------------------------

bool TRecordsBitmap::GetBit(uint32_t n) const {
  WordOf(n);
  return Test(n);
}

void TRecordsBitmap::SetBit(uint32_t n) {
  const size_t word = WordOf(n);
  if (form_ == TForm::Dense) {
    const uint32_t bit = uint32_t(1) << ((n - 1) % 32);
    if ((bits_[word] & bit) == 0) {
      bits_[word] |= bit;
      ++denseCount_;
    }
    return;
  }
  if (n <= run_) return;
  if (n == run_ + 1 && list_.empty()) {
    run_ = n;
    return;
  }
  if (unsorted_ || list_.empty() || RecordOf(list_.back()) < n) {
    list_.push_back(n);
    if (!unsorted_) sortedCount_ = list_.size();
  } else {
    auto it = list_.begin() + (EntryAbove(n - 1) - list_.cbegin());
    if (RecordOf(*it) == n) {
      if ((*it & kRemoved) != 0) {
        *it = n;
        --removed_;
      }
      return;
    }
    if (list_.size() <= kInsertInPlace) {
      list_.insert(it, n);
      sortedCount_ = list_.size();
    } else {
      // Sorted when next searched: a walk that sets many records out of order sorts them once.
      sortedCount_ = list_.size();
      list_.push_back(n);
      unsorted_ = true;
    }
  }
  if (list_.size() > SparseLimit()) {
    Compact();
    if (list_.size() > SparseLimit()) MakeDense();
  }
}

void TRecordsBitmap::ClearBit(uint32_t n) {
  const size_t word = WordOf(n);
  if (form_ == TForm::Sparse && n <= run_) {
    if (n == run_) {
      --run_;
      return;
    }
    MakeDense();  // a gap inside the run
  }
  if (form_ == TForm::Dense) {
    const uint32_t bit = uint32_t(1) << ((n - 1) % 32);
    if ((bits_[word] & bit) != 0) {
      bits_[word] &= ~bit;
      --denseCount_;
      // Back to a list once few are left: the walk costs as many clears as it saves words.
      if (wordCount_ > 64 && denseCount_ <= SparseLimit() / 2) MakeSparse();
    }
    return;
  }
  // The last record listed (a lock released right after it was taken) needs no search.
  const bool last = !unsorted_ && !list_.empty() && list_.back() == n;
  if (!last) Sort();
  auto it = last ? list_.end() - 1 : list_.begin() + (EntryAbove(n - 1) - list_.cbegin());
  if (it == list_.end() || *it != n) return;
  if (it + 1 == list_.end()) {
    list_.pop_back();
    while (!list_.empty() && (list_.back() & kRemoved) != 0) {
      list_.pop_back();
      --removed_;
    }
    sortedCount_ = list_.size();
    return;
  }
  *it |= kRemoved;
  ++removed_;
  // Searches step over cleared entries: once they outnumber the set ones they go.
  if (removed_ > 64 && size_t(removed_) * 2 > list_.size()) Compact();
}

// --- Counting and searching ------------------------------------------------------------------------

uint32_t TRecordsBitmap::CountSet() const {
  if (form_ == TForm::Sparse) {
    Sort();
    return run_ + uint32_t(list_.size()) - removed_;
  }
  return denseCount_;
}

bool TRecordsBitmap::FindNext(uint32_t& n, uint32_t count) const {
  if (count == 0 || n >= size_) return false;
  if (form_ == TForm::Sparse) {
    uint32_t wanted = count;
    if (n < run_) {
      if (count <= run_ - n) {
        n += count;
        return true;
      }
      wanted -= run_ - n;
    }
    Sort();
    for (auto it = EntryAbove(n); it != list_.cend(); ++it)
      if ((*it & kRemoved) == 0 && --wanted == 0) {
        n = *it;
        return true;
      }
    return false;
  }
  if (denseCount_ == 0) return false;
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
  const uint32_t start = std::min(n - 1, size_);  // the first record to test
  if (form_ == TForm::Sparse) {
    Sort();
    uint32_t wanted = count;
    for (auto it = EntryAbove(start); it != list_.cbegin();) {
      --it;
      if ((*it & kRemoved) == 0 && --wanted == 0) {
        n = *it;
        return true;
      }
    }
    // Then the run, below every listed record.
    const uint32_t inRun = std::min(start, run_);
    if (inRun < wanted) return false;
    n = inRun - wanted + 1;
    return true;
  }
  const uint32_t last = start - 1;  // 0-based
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

// --- Whole sets ---------------------------------------------------------------------------------------

void TRecordsBitmap::KeepListed(const TRecordsBitmap& lower, const TRecordsBitmap& tested) {
  lower.Compact();
  std::vector<uint32_t> kept;
  kept.reserve(lower.list_.size());
  for (uint32_t record : lower.list_)
    if (tested.Test(record)) kept.push_back(record);
  TakeList(std::move(kept), lower.run_);
}

void TRecordsBitmap::AndWith(const TRecordsBitmap& other) {
  CheckSameSize("AndWith", size_, other.size_);
  if (other.IsAll() || &other == this) return;
  if (IsAll()) {
    Assign(other);
    return;
  }
  if (form_ == TForm::Sparse && other.form_ == TForm::Sparse) {
    // The shorter run is common to both; above it the result holds only what its side lists.
    if (other.run_ < run_)
      KeepListed(other, *this);
    else
      KeepListed(*this, other);
    return;
  }
  if (form_ == TForm::Sparse && run_ == 0) {
    KeepListed(*this, other);  // the listed records that the bits hold
    return;
  }
  if (other.form_ == TForm::Sparse && other.run_ == 0) {
    KeepListed(other, *this);
    return;
  }
  // Bits against bits, a run taken as bits.
  MakeDense();
  const TRecordsBitmap* bits = &other;
  TRecordsBitmap run;
  if (other.form_ != TForm::Dense) {
    run.Assign(other);
    run.MakeDense();
    bits = &run;
  }
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] &= bits->bits_[i];
  Recount();
}

void TRecordsBitmap::OrWith(const TRecordsBitmap& other) {
  CheckSameSize("OrWith", size_, other.size_);
  if (IsAll() || &other == this) return;
  if (other.IsAll()) {
    SetAll();
    return;
  }
  if (other.form_ == TForm::Sparse) {
    if (other.run_ > run_) {  // a dense set has no run
      if (form_ == TForm::Dense) {
        SetFirst(other.run_);
        Recount();
        SettleFull();
      } else {
        // The longer run takes the place of this set's own and of what it listed there.
        Compact();
        list_.erase(list_.begin(), EntryAbove(other.run_));
        sortedCount_ = list_.size();
        run_ = other.run_;
      }
    }
    other.Sort();
    for (uint32_t entry : other.list_)
      if ((entry & kRemoved) == 0) SetBit(entry);
    return;
  }
  if (form_ != TForm::Dense) MakeDense();
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] = (bits_[i] | other.bits_[i]) & WordMask(i);
  Recount();
  SettleFull();
}

void TRecordsBitmap::Invert() {
  if (IsAll()) {
    ClearAll();
    return;
  }
  if (form_ == TForm::Sparse) {
    if (CountSet() == 0) {
      if (size_ > 0) SetAll();
      return;
    }
    MakeDense();
  }
  for (size_t i = 0; i < wordCount_; ++i) bits_[i] = ~bits_[i] & WordMask(i);
  denseCount_ = size_ - denseCount_;
  SettleFull();
}

void TRecordsBitmap::ClearAll() {
  if (form_ == TForm::Dense && wordCount_ <= 64) {
    // A small set stays dense: clearing a few words costs less than changing form back and forth.
    std::fill(bits_.begin(), bits_.end(), 0u);
    denseCount_ = 0;
    return;
  }
  form_ = TForm::Sparse;
  run_ = 0;
  list_.clear();
  removed_ = 0;
  unsorted_ = false;
}

void TRecordsBitmap::SetAll() {
  if (size_ == 0) return;
  form_ = TForm::Sparse;
  run_ = size_;
  list_.clear();
  removed_ = 0;
  unsorted_ = false;
}

void TRecordsBitmap::Assign(const TRecordsBitmap& other) {
  if (&other == this) return;
  SetSizeFields(other.size_);
  form_ = other.form_;
  if (form_ == TForm::Sparse) {
    run_ = other.run_;
    list_ = other.list_;
    removed_ = other.removed_;
    unsorted_ = other.unsorted_;
    sortedCount_ = other.sortedCount_;
    return;
  }
  list_.clear();
  run_ = 0;
  removed_ = 0;
  unsorted_ = false;
  if (bits_.size() < wordCount_) bits_.resize(wordCount_, 0);
  std::copy_n(other.bits_.begin(), std::ptrdiff_t(wordCount_), bits_.begin());
  std::fill(bits_.begin() + std::ptrdiff_t(wordCount_), bits_.end(), 0u);
  denseCount_ = other.denseCount_;
}

}  // namespace tb
