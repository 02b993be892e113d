#include "engine/core/index/indexbuild.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "engine/core/table/datatable.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

// --- Sorting --------------------------------------------------------------------------------

TSortedKeys::TSortedKeys(const TKeyDescription& key)
    : key_(key), keySize_(size_t(key.GetKeySize())), stride_(keySize_ + sizeof(int32_t)) {
  rawOrder_ = !key.FullText();
  for (int32_t i = 0; i < key.FieldCount(); ++i)
    if (key.Field(i).Collated || key.Field(i).Descending) rawOrder_ = false;
}

void TSortedKeys::Reserve(size_t count) {
  entries_.reserve(count * stride_);
  order_.reserve(count);
}

void TSortedKeys::Add(const uint8_t* key, int32_t recordNo) {
  if (order_.size() >= UINT32_MAX) throw std::length_error("too many keys for one index build");
  // Appended as copies, without clearing the bytes first.
  uint8_t number[sizeof recordNo];
  std::memcpy(number, &recordNo, sizeof recordNo);
  entries_.insert(entries_.end(), key, key + keySize_);
  entries_.insert(entries_.end(), number, number + sizeof number);
  order_.push_back(uint32_t(order_.size()));
}

void TSortedKeys::Clear() {
  entries_.clear();
  order_.clear();
}

int32_t TSortedKeys::RecordNo(size_t i) const {
  int32_t n = 0;
  std::memcpy(&n, Entry(order_[i]) + keySize_, sizeof n);
  return n;
}

// Keys of an index without collated or descending fields compare as their bytes (keydesc.h):
// one memcmp instead of the field walk, for the many comparisons of a sort.
int TSortedKeys::Compare(uint32_t a, uint32_t b) const { return CompareKeys(Entry(a), Entry(b)); }

int TSortedKeys::CompareKeys(const uint8_t* x, const uint8_t* y) const {
  if (rawOrder_) {
    const int c = std::memcmp(x, y, keySize_);
    return (c > 0) - (c < 0);
  }
  return key_.CompareKeys(x, y, int32_t(keySize_));
}

namespace {

static_assert(2 * sizeof(TPrefixedKey) <= 48,
              "TSortedKeys::kSortScratch counts two entries of 24 bytes per key");

uint64_t BigEndianWord(const uint8_t* bytes, size_t count) {
  uint8_t word[8] = {};
  std::memcpy(word, bytes, std::min<size_t>(count, 8));
  uint64_t value = 0;
  for (uint8_t byte : word) value = value << 8 | byte;
  return value;
}

// Sorts entries that arrive in entry order by their 16-byte prefix, least significant byte
// first, one stable counting pass per byte position whose bytes are not all alike: the entry
// order then breaks ties without being compared. `scratch` is as long as `entries`. Answers
// false, leaving `entries` as they came, when the passes needed would cost more than a
// comparison sort.
bool RadixSortByPrefix(std::vector<TPrefixedKey>& entries,
                       std::vector<TPrefixedKey>& scratch) {
  constexpr int kBytes = 16;
  const auto byteAt = [](const TPrefixedKey& e, int position) {
    return position < 8 ? uint8_t(e.High >> (56 - 8 * position))
                        : uint8_t(e.Low >> (56 - 8 * (position - 8)));
  };
  // All the byte counts in one pass over the entries.
  std::vector<uint32_t> counts(size_t(kBytes) * 256, 0);
  for (const TPrefixedKey& e : entries)
    for (int position = 0; position < kBytes; ++position)
      ++counts[size_t(position) * 256 + byteAt(e, position)];
  const auto total = uint32_t(entries.size());
  std::vector<int> positions;
  for (int position = kBytes - 1; position >= 0; --position) {
    const uint32_t* count = &counts[size_t(position) * 256];
    if (count[byteAt(entries.front(), position)] != total) positions.push_back(position);
  }
  // About one pass costs what two levels of comparisons cost; past that the comparison sort,
  // whose comparisons mostly end at the first word, does as well.
  const double levels = std::log2(double(entries.size()));
  if (double(positions.size()) > levels / 2) return false;
  for (const int position : positions) {
    uint32_t* count = &counts[size_t(position) * 256];
    uint32_t start = 0;
    for (int b = 0; b < 256; ++b) start += std::exchange(count[b], start);
    for (const TPrefixedKey& e : entries) scratch[count[byteAt(e, position)]++] = e;
    entries.swap(scratch);
  }
  return true;
}

}  // namespace

void TSortedKeys::SortRaw() {
  // Keys added in their order (the rows of an ordered result, written sorted) are found so by
  // one pass over them, with no copy of their prefixes; the first pair out of order ends it.
  bool inOrder = true;
  for (size_t i = 1; i < order_.size() && inOrder; ++i) {
    const int c = std::memcmp(Entry(order_[i - 1]), Entry(order_[i]), keySize_);
    inOrder = c < 0 || (c == 0 && order_[i - 1] < order_[i]);
  }
  if (inOrder) return;
  // The comparisons of a sort read the prefixes beside each other instead of two keys at
  // random places of the key store; only keys equal over 16 bytes look at the rest. The entry
  // number breaks ties, so equal keys keep their record-number order without a stable sort.
  std::vector<TPrefixedKey>& prefixed = prefixed_;
  auto release = ScopeExit([&] {
    if (keepScratch_) return;
    std::vector<TPrefixedKey>().swap(prefixed_);
    std::vector<TPrefixedKey>().swap(scratch_);
  });
  prefixed.resize(order_.size());
  bool entryOrder = true;
  for (size_t i = 0; i < order_.size(); ++i) {
    const uint8_t* key = Entry(order_[i]);
    prefixed[i] = {BigEndianWord(key, keySize_),
                   keySize_ > 8 ? BigEndianWord(key + 8, keySize_ - 8) : 0, order_[i]};
    if (i > 0 && order_[i] < order_[i - 1]) entryOrder = false;
  }
  const auto byPrefix = [](const TPrefixedKey& a, const TPrefixedKey& b) {
    if (a.High != b.High) return a.High < b.High;
    if (a.Low != b.Low) return a.Low < b.Low;
    return a.Entry < b.Entry;
  };
  if (!std::is_sorted(prefixed.begin(), prefixed.end(), byPrefix)) {
    std::vector<TPrefixedKey>& scratch = scratch_;
    const bool radix = entryOrder && prefixed.size() >= kMinRadixKeys;
    if (radix) scratch.resize(prefixed.size());
    if (!radix || !RadixSortByPrefix(prefixed, scratch))
      std::sort(prefixed.begin(), prefixed.end(), byPrefix);
  }
  // Keys longer than the prefix: each run of equal prefixes is put in order by the rest of the
  // key (then the entry). Most runs are one key, or keys equal throughout and in order already.
  if (keySize_ > 16) {
    const size_t rest = keySize_ - 16;
    const auto byRest = [this, rest](const TPrefixedKey& a, const TPrefixedKey& b) {
      const int c = std::memcmp(Entry(a.Entry) + 16, Entry(b.Entry) + 16, rest);
      return c != 0 ? c < 0 : a.Entry < b.Entry;
    };
    // The rests lie at random places of the key store: they are asked for ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = 0; i < std::min(kAhead, prefixed.size()); ++i)
      __builtin_prefetch(Entry(prefixed[i].Entry) + 16);
    for (auto run = prefixed.begin(); run != prefixed.end();) {
      auto end = run + 1;
      while (end != prefixed.end() && end->High == run->High && end->Low == run->Low) ++end;
      for (auto ahead = run + kAhead; ahead < end + kAhead && ahead < prefixed.end(); ++ahead)
        __builtin_prefetch(Entry(ahead->Entry) + 16);
      if (end - run > 1 && !std::is_sorted(run, end, byRest)) std::sort(run, end, byRest);
      run = end;
    }
  }
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = prefixed[i].Entry;
}

void TSortedKeys::Sort() {
  if (rawOrder_) {
    SortRaw();
    return;
  }
  // Entries were added in record-number order and the sort is stable, so equal keys stay in
  // that order.
  const auto before = [this](uint32_t a, uint32_t b) { return Compare(a, b) < 0; };
  // Keys gathered in their order (a result written already sorted) need one pass, not a sort.
  if (std::is_sorted(order_.begin(), order_.end(), before)) return;
  std::stable_sort(order_.begin(), order_.end(), before);
}

std::vector<int32_t> TSortedKeys::TakeDuplicates() {
  std::vector<int32_t> duplicates;
  if (order_.empty()) return duplicates;
  size_t kept = 1;
  for (size_t i = 1; i < order_.size(); ++i) {
    // Equality is against the last key kept: each run of equal keys keeps its first.
    if (Compare(order_[kept - 1], order_[i]) == 0) {
      duplicates.push_back(RecordNo(i));
    } else {
      order_[kept++] = order_[i];
    }
  }
  order_.resize(kept);
  std::sort(duplicates.begin(), duplicates.end());
  return duplicates;
}

// --- Gathering ------------------------------------------------------------------------------

namespace {

// The images of a gather's slots, read from the data file in long runs of consecutive slots
// with one OS read each, past the table's record cache: a build reads every slot once, and a
// fetch through the cache per slot costs a look-up, a copy and often an OS read, and pushes out
// what the cache holds. An image is what a fetch would hand out: deciphered and stamped with its
// slot number. Off (nil for every slot) for files whose images may not be the records: a file
// in memory, a remote table, and whenever some cached block differs from the file (an
// unwritten change, a commit journal not yet applied); then, and for slots past a short read,
// the caller fetches through the cache.
class TGatherRuns {
public:
  explicit TGatherRuns(TDataTable& table) : table_(table) {
    TDataFile& file = table.DataFile();
    recordSize_ = file.GetRecordSize();
    if (table.IsRemote() || file.InMemory || recordSize_ != file.GetBufferSize() ||
        recordSize_ < RECORD_HEADER_SIZE)
      return;
    runSlots_ = std::max<int32_t>(kRunBytes / recordSize_, 1);
    buffer_ = std::make_unique_for_overwrite<uint8_t[]>(size_t(runSlots_) * size_t(recordSize_));
  }

  // Slot n's image (n ascending over the calls, at most `last`), or nil.
  const uint8_t* Image(int32_t n, int32_t last) {
    if (!buffer_) return nullptr;
    if (n < first_ || n >= first_ + count_) {
      TDataFile& file = table_.DataFile();
      first_ = n;
      count_ = 0;
      if (file.HasModifiedBuffers()) {
        buffer_.reset();
        return nullptr;
      }
      count_ = file.ReadImages(n, std::min(runSlots_, last - n + 1), buffer_.get());
      if (count_ <= 0) return nullptr;
    }
    uint8_t* image = buffer_.get() + size_t(n - first_) * size_t(recordSize_);
    // Each slot is enciphered on its own, as it is written.
    if (TDataFile& file = table_.DataFile(); file.IsEncrypted())
      GetDataEngine().DecryptBuffer(file.CipherContext(), image, int64_t(recordSize_));
    if (image[0] != RECORD_FREE) StoreUnaligned<int32_t>(image + 1, n);
    return image;
  }

private:
  // 512 KB per OS read: the per-read cost disappears against the key building, and the run
  // stays in the processor's outer cache while its keys are built.
  static constexpr int32_t kRunBytes = 512 * 1024;

  TDataTable& table_;
  int32_t recordSize_ = 0;
  int32_t runSlots_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;  // runSlots_ images; null while off
  int32_t first_ = 0;                  // the run held: slots first_ .. first_ + count_ - 1
  int32_t count_ = 0;
};

}  // namespace

bool GatherRecordKeys(TDataTable& table, std::span<TSortedKeys* const> sets,
                      const std::function<void(int32_t slot, int32_t slots)>& progress) {
  const int32_t slots = table.DataFile().GetLastBufferNumber();
  std::vector<uint8_t> buffer(MAX_KEY_SIZE);
  TGatherRuns runs(table);
  // Room for every live record's key up front when they fit the sorting memory, instead of
  // the copies of stores growing step by step.
  const size_t expected = size_t(std::max(table.DataFile().GetRecordCount(), 0));
  size_t perRecord = 0;
  for (const TSortedKeys* keys : sets) perRecord += keys->BytesPerKey();
  if (expected * perRecord <= TSortedKeys::MAX_SORT_BYTES)
    for (TSortedKeys* keys : sets) keys->Reserve(expected);
  const auto addKeys = [&](const uint8_t* record, int32_t n) {
    if (record[0] == RECORD_FREE) return;
    for (TSortedKeys* keys : sets) {
      keys->KeyDescription().BuildKey(record, buffer.data());
      keys->Add(buffer.data(), n);
    }
  };
  // Progress is told, and the memory limit checked, every so many slots and after the last:
  // both cost more than keying a record.
  constexpr int32_t kStep = 256;
  for (int32_t n = 1; n <= slots; ++n) {
    if (const uint8_t* image = runs.Image(n, slots)) {
      addKeys(image, n);
    } else {
      TRecord* record = nullptr;
      // Without a cursor a fetch never signals a change by others; a refusal is a broken file.
      if (!table.GetRecordBuffer(nullptr, n, 1, true, record) || record == nullptr)
        table.DataFile().RaiseCorrupt();
      auto release = ScopeExit([&] { table.ReleaseRecordBuffer(record); });
      addKeys(record->Data(), n);
    }
    if (n % kStep != 0 && n != slots) continue;
    if (progress) progress(n, slots);
    size_t bytes = 0;
    for (TSortedKeys* keys : sets) bytes += keys->Bytes();
    if (bytes > TSortedKeys::MAX_SORT_BYTES) return false;
  }
  return true;
}

// --- Writing ----------------------------------------------------------------------------------

namespace {

// One page of a level as the level above sees it.
struct TChildPage {
  int32_t Page = 0;
  int32_t Keys = 0;            // keys in the page's subtree
  std::vector<uint8_t> First;  // the page's first key
};

[[noreturn]] void RaiseCorrupt(const TDataTable& table) {
  GetDataEngine().RaiseError(TABRA_INDEXCORRUPT, {.Database = table.GetDatabaseName(),
                                                  .Table = table.GetDisplayName()});
}

// Writes one level left to right. Holds at most the page being filled and, until the next one
// exists to link to, the page before it.
class TLevelWriter {
public:
  TLevelWriter(TDataTable& table, int32_t slot, bool leaves)
      : table_(table), slot_(slot), leaves_(leaves) {}
  TLevelWriter(const TLevelWriter&) = delete;
  TLevelWriter& operator=(const TLevelWriter&) = delete;
  ~TLevelWriter() { Release(current_); }

  // Appends one entry: a leaf's key and record number, or a branch's child.
  void Add(const uint8_t* key, int32_t pointer, int32_t keys) {
    if (current_ == nullptr) StartPage();
    Append(key, pointer, keys);
    if (!current_->IsOverfull()) return;
    // The entry does not fit: it goes and starts the next page.
    int32_t last = current_->GetCount();
    current_->UpdateEntryCompression(last, false);
    current_->DeleteEntry(last);
    if (current_->GetCount() == 0) RaiseCorrupt(table_);  // one entry must fit any page
    CloseCurrent();
    StartPage();
    Append(key, pointer, keys);
    if (current_->IsOverfull()) RaiseCorrupt(table_);
  }

  // Finishes the level: the pages it wrote, left to right.
  std::vector<TChildPage> Finish() {
    if (current_ != nullptr) CloseCurrent();
    return std::move(pages_);
  }

private:
  void Release(TPage*& page) {
    if (page != nullptr) table_.ReleaseIndexPage(std::exchange(page, nullptr));
  }

  void StartPage() {
    TPage* page = table_.IndexFile().AllocatePage(slot_);
    page->SetKind(leaves_ ? PAGE_LEAF : PAGE_BRANCH);
    if (!pages_.empty()) {
      // The page before is complete: it links to this one and is let go.
      page->SetPriorPage(pages_.back().Page);
      TPage* prior = nullptr;
      if (!table_.GetIndexPage(nullptr, slot_, pages_.back().Page, prior) || prior == nullptr) {
        table_.ReleaseIndexPage(page);
        RaiseCorrupt(table_);
      }
      prior->SetNextPage(page->Number());
      table_.ReleaseIndexPage(prior);
    }
    current_ = page;
  }

  void Append(const uint8_t* key, int32_t pointer, int32_t keys) {
    int32_t position = current_->GetCount();
    current_->InsertEntry(key, position);
    current_->SetEntryPointer(position, pointer);
    if (!leaves_) current_->SetEntryCount(position, keys);
    current_->UpdateEntryCompression(position, true);
  }

  // The page being filled is complete: noted for the level above and let go.
  void CloseCurrent() {
    TChildPage child;
    child.Page = current_->Number();
    child.Keys = current_->GetSubtreeCount();
    const uint8_t* first = current_->GetEntryKey(1);
    child.First.assign(first, first + current_->KeyDescription().KeySize);
    pages_.push_back(std::move(child));
    Release(current_);
  }

  TDataTable& table_;
  int32_t slot_;
  bool leaves_;
  TPage* current_ = nullptr;
  std::vector<TChildPage> pages_;
};

}  // namespace

void WriteSortedTree(TDataTable& table, int32_t slot, const TKeyDescription& key,
                     const TSortedKeys& keys) {
  if (key.FullText()) throw std::logic_error("the full-text index is not built from sorted keys");
  if (table.IndexFile().GetRootPage(slot) != 0)
    throw std::logic_error("sorted keys are written into an empty tree only");
  if (keys.Size() == 0) return;
  std::vector<TChildPage> level;
  {
    TLevelWriter leaves(table, slot, true);
    // Far enough ahead that the memory has answered when the page writer reaches the key.
    constexpr size_t kAhead = 48;
    for (size_t i = 0; i < kAhead; ++i) keys.Prefetch(i);
    for (size_t i = 0; i < keys.Size(); ++i) {
      keys.Prefetch(i + kAhead);
      leaves.Add(keys.Key(i), keys.RecordNo(i), 1);
    }
    level = leaves.Finish();
  }
  bool leafLevel = true;
  while (level.size() > 1) {
    TLevelWriter branches(table, slot, false);
    for (const TChildPage& child : level) branches.Add(child.First.data(), child.Page, child.Keys);
    level = branches.Finish();
    leafLevel = false;
  }
  TPage* root = nullptr;
  if (!table.GetIndexPage(nullptr, slot, level.front().Page, root) || root == nullptr)
    RaiseCorrupt(table);
  root->SetKind(leafLevel ? PAGE_ROOT_LEAF : PAGE_ROOT_BRANCH);
  table.ReleaseIndexPage(root);
  table.IndexFile().SetRootPage(slot, level.front().Page);
}

}  // namespace tb
