// Equality probes on an index (cursorprobe.h).
#include "engine/core/cursor/cursorprobe.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/base/unaligned.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/files/datafile.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

namespace {
std::atomic<int64_t> probesMade{0};
std::atomic<int64_t> keptLeafProbes{0};
std::atomic<bool> probesEnabled{true};
}  // namespace

void TIndexProbe::Enable(bool enabled) { probesEnabled = enabled; }
bool TIndexProbe::Enabled() { return probesEnabled; }

TIndexProbe::TIndexProbe(TDataCursor& cursor) : cursor_(cursor) {}

int64_t TIndexProbe::ProbesMade() { return probesMade.load(); }
int64_t TIndexProbe::KeptLeafProbes() { return keptLeafProbes.load(); }

TIndexProbe::~TIndexProbe() = default;

bool TIndexProbe::Usable(const TDataCursor& cursor) {
  return cursor.Table() != nullptr && !cursor.Table()->IsRemote() &&
         cursor.KeyDesc().HasIndex() && !cursor.KeyDesc().FullText();
}

void TIndexProbe::Forget() { keptValid_ = false; }

void TIndexProbe::Keep(const TPage& page) {
  // The copy is a page of the open table's index file: a table opened again gets a new one.
  if (!kept_ || keptTable_ != cursor_.Table()) kept_ = cursor_.CreatePageBuffer();
  keptTable_ = cursor_.Table();
  kept_->Assign(page);
  keptValid_ = true;
  keptSlot_ = cursor_.KeyDesc().IndexNo();
  keptChanges_ = cursor_.Table()->GetIndexUpdateCount();
  keptStop_ = lastStop_;
}

int TIndexProbe::Agree(const uint8_t* entry) const {
  return cursor_.KeyDesc().CompareLeadingFields(entry, key_.data(), fields_, loose_);
}

int32_t TIndexProbe::SearchPage(const TPage& page) const {
  const int32_t count = page.GetCount();
  int32_t low = 1, high = count;
  // The first entry not before the probe key: count + 1 when every entry lies before it.
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    if (Agree(page.GetEntryKey(middle)) < 0)
      low = middle + 1;
    else
      high = middle - 1;
  }
  if (page.IsLeaf()) return std::min(low, std::max(count, 1));
  return std::max(low - 1, 1);
}

// From `entry` of the leaf on: the record numbers of the keys that agree with the probe key and
// that the cursor's filters let through (its filter bitmap, as its own index steps read it).
// More when the leaf ends with such a key (the next leaf may hold further ones).
TIndexProbe::TWalk TIndexProbe::Collect(const TPage& page, int32_t entry, size_t limit) {
  const int32_t count = page.GetCount();
  const bool filtered = cursor_.Filtered;
  lastStop_ = 0;
  for (int32_t e = std::max(entry, 1); e <= count; ++e) {
    if (Agree(page.GetEntryKey(e)) > 0) {
      lastStop_ = e;
      return TWalk::Done;
    }
    const int32_t record = page.GetEntryPointer(e);
    if (filtered && !cursor_.IsInFilterBitmap(record)) continue;
    if (found_.size() >= limit) return TWalk::TooMany;
    found_.push_back(record);
  }
  return TWalk::More;
}

// The entry of the kept leaf holding the first key not before the probe key; 0 when the kept
// leaf is no longer the index's, or that key may lie on another leaf. The kept leaf serves
// when its first key lies before the probe key (no earlier leaf holds one that does not) and
// a later key does not. The entry where the last walk on it stopped is tried first: keys
// probed in order find their first match there, between a key before and a key not before
// the probe key, without a search of the leaf.
int32_t TIndexProbe::KeptLeafStart() {
  if (!keptValid_) return 0;
  const TDataTable* table = cursor_.Table();
  const int32_t count = kept_ ? kept_->GetCount() : 0;
  if (table == nullptr || table != keptTable_ || keptSlot_ != cursor_.KeyDesc().IndexNo() ||
      keptChanges_ != table->GetIndexUpdateCount() || kept_->Number() <= 0 ||
      !kept_->IsLeaf() || count == 0)
    return 0;
  auto below = [&](int32_t entry) { return Agree(kept_->GetEntryKey(entry)) < 0; };
  if (keptStop_ >= 2 && keptStop_ <= count && below(keptStop_ - 1) && !below(keptStop_))
    return keptStop_;
  if (!below(1) || below(count)) return 0;
  return SearchPage(*kept_);
}

// From `entry` of the kept leaf on. False when the walk must start again from the root (the
// table changed under it).
bool TIndexProbe::ReadFromKeptLeaf(int32_t entry, size_t limit, bool& tooMany) {
  const TWalk walk = Collect(*kept_, entry, limit);
  keptStop_ = lastStop_;
  if (walk != TWalk::More) {
    tooMany = walk == TWalk::TooMany;
    return true;
  }
  // The matches run on into the next leaf: follow the link of the kept copy, which is the
  // index's while the change count holds.
  const int32_t link = kept_->GetNextPage();
  if (link == 0) return true;
  TDataCursor::TPinnedPage page(cursor_);
  if (!cursor_.FetchIndexPage(link, page.Ref()) || page->GetCount() == 0 || !page->IsLeaf())
    return false;
  return WalkOn(page.Ref(), 1, limit, tooMany);
}

// From `entry` of the pinned leaf on, following the next leaves while the keys agree; the last
// leaf walked is kept. False on a restart.
bool TIndexProbe::WalkOn(TPage*& page, int32_t entry, size_t limit, bool& tooMany) {
  for (;;) {
    const TWalk next = Collect(*page, entry, limit);
    if (next != TWalk::More) {
      tooMany = next == TWalk::TooMany;
      Keep(*page);
      return true;
    }
    bool restart = false;
    if (page->GetNextPage() == 0) {
      Keep(*page);
      return true;
    }
    if (!cursor_.FetchNextLeafPage(page, restart, entry)) return !restart;
  }
}

bool TIndexProbe::ReadByDescent(size_t limit, bool& tooMany) {
  TDataCursor::TPinnedPage page(cursor_);
  int32_t ordinal = 0, entry = 0;
  const int walk = cursor_.DescendToLeaf(
      page.Ref(), ordinal, entry,
      [&](const TPage& p, int32_t&, int32_t& position) { position = SearchPage(p); });
  if (walk == TDataCursor::WALK_EMPTY) return true;
  if (walk == TDataCursor::WALK_RESTART) return false;
  // Every key of the leaf reached may lie before the probe key: the matches start on the next.
  if (Agree(page->GetEntryKey(entry)) < 0) {
    if (page->GetNextPage() == 0) {
      lastStop_ = 0;
      Keep(*page);
      return true;
    }
    bool restart = false;
    if (!cursor_.FetchNextLeafPage(page.Ref(), restart, entry)) return !restart;
  }
  return WalkOn(page.Ref(), entry, limit, tooMany);
}

// The records of found_ without read-ahead; false when the table was found changed (the probe
// starts again). A record no buffer holds is copied straight from the data file's stored
// image, as a miss would load it, without taking a buffer of the table's small record cache
// for it: a probe reads each record once, and one key's records usually lie far apart, each
// a miss of the CPU's caches. The images are first only touched ahead, so that those misses
// overlap instead of coming one after another.
bool TIndexProbe::FetchRecords(std::vector<uint8_t>& rows, size_t& count) {
  const size_t size = size_t(cursor_.GetRecordSize());
  const size_t end = (count + found_.size()) * size;
  if (rows.size() < end) rows.resize(end);
  uint8_t* out = rows.data() + count * size;
  TDataTable* table = cursor_.Table();
  TDataFile& file = table->DataFile();
  const bool stored = !cursor_.LocalCopy && !file.IsEncrypted() && !file.InMemory &&
                      size_t(file.GetRecordSize()) == size && size >= size_t(RECORD_HEADER_SIZE);
  uint64_t drops = 0;
  if (stored) {
    // The lock and change check a miss makes (found changed: the caches are gone, start again).
    if (!table->StrictChangeDetection() && cursor_.ReadLockOnMiss()) return false;
    images_.clear();
    drops = file.Images().Drops();
    if (found_.size() > 1)
      for (const int32_t n : found_) {
        images_.push_back(file.StoredImage(n));
        if (images_.back() != nullptr) __builtin_prefetch(images_.back());
      }
  }
  // The images found ahead serve while the data file has let no chunk go since before the
  // first of them was found: a later look-up ahead can itself make room by dropping the chunk
  // of an earlier one (the process's budget spent), and so can any read that follows. Nor
  // while anything but these fetches runs in between (computed fields evaluate expressions
  // between two records).
  if (cursor_.HasComputedFields) images_.clear();
  for (size_t i = 0; i < found_.size(); ++i) {
    const int32_t n = found_[i];
    const uint8_t* image = nullptr;
    if (stored)
      image = i < images_.size() && file.Images().Drops() == drops ? images_[i]
                                                                   : file.StoredImage(n);
    if (image != nullptr) {
      std::memcpy(out, image, size);
      // Stamped with its slot number as a fetch stamps it.
      if (out[0] != RECORD_FREE)
        StoreUnaligned<int32_t>(out + offsetof(TRecordHeader, SlotLink), n);
    } else {
      TRecord* record = nullptr;
      if (!cursor_.FetchRecordBuffer(n, 0, true, record)) return false;
      const size_t held = std::min<size_t>(record->Size(), size);
      std::memcpy(out, record->Data(), held);
      std::memset(out + held, 0, size - held);
      cursor_.ReleaseRecordBuffer(record);
    }
    cursor_.CalculateFields(out);
    out += size;
  }
  count += found_.size();
  return true;
}

bool TIndexProbe::Read(const uint8_t* image, int32_t fields, size_t limit,
                       std::vector<uint8_t>& rows, size_t& count) {
  probesMade.fetch_add(1, std::memory_order_relaxed);
  return cursor_.ReadOperation([&] {
    const TKeyDescription& d = cursor_.KeyDesc();
    // BuildKey writes every byte of the key; the room is made once (the bytes past the key are
    // never read).
    const size_t room = std::max<size_t>(size_t(d.GetKeySize()), MAX_KEY_SIZE);
    if (key_.size() < room) key_.resize(room);
    cursor_.BuildKey(image, key_.data());
    fields_ = fields <= 0 ? d.FieldCount() : std::min(fields, d.FieldCount());
    loose_ = d.CaseInsensitive();
    const size_t first = count;
    for (int32_t restarts = 0;; cursor_.CountRestart(restarts)) {
      found_.clear();
      count = first;
      bool tooMany = false;
      bool walked = false;
      if (const int32_t entry = KeptLeafStart(); entry > 0) {
        keptLeafProbes.fetch_add(1, std::memory_order_relaxed);
        walked = ReadFromKeptLeaf(entry, limit, tooMany);
      }
      if (!walked) {
        found_.clear();
        walked = ReadByDescent(limit, tooMany);
      }
      if (!walked) {
        keptValid_ = false;
        continue;
      }
      if (tooMany) return false;
      if (FetchRecords(rows, count)) return true;
      keptValid_ = false;
    }
  });
}

}  // namespace tb
