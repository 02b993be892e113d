// An index page as a block of the index file's cache: header, entries, capacity, images.
// Layouts in indexpage.h; the packed entry forms in keycompress.cpp.
#include "engine/storage/files/indexpage.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexfile.h"

namespace tb {

namespace {

// Keeps a tree page's entries unpacked in the inherited buffer as fixed-size blocks, so an entry
// number becomes a byte offset by multiplying with the entry size. That size comes from key_,
// which Clear or Assign sets and a page image does not, so one of them must run before
// LoadFromImage. Loading deciphers, takes the header and then unpacks the entries it describes;
// saving packs, settles the packed size, copies the header and enciphers last. The header's count
// says how much of the buffer is live, so insertions make room and move bytes before they change
// it.
int32_t LoadInt32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Copying bytes avoids an aligned access, which entries cannot promise: with a 5-byte key the
// entries are 15 bytes long and their pointers sit at offsets 5, 20 and 35.
void StoreInt32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }

// Two's-complement step without signed overflow: a corrupt count wraps as the file would.
int32_t AddWrapping(int32_t v, int32_t d) {
  // A delta of -1 becomes 0xFFFFFFFF, so the unsigned sum drops by one; INT32_MAX plus 1 comes out
  // as INT32_MIN.
  return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(d));
}

}  // namespace

TPage::TPage(TIndexFile& file) : TBuffer(file), indexFile_(file) {}

int32_t TPage::GetUsableSize() const { return indexFile_.GetBufferDataSize(); }

// --- Buffer slots ----------------------------------------------------------------------------

void TPage::Assign(const TBuffer& other) {
  SetSize(other.Size());
  TBuffer::Assign(other);
  const auto* page = dynamic_cast<const TPage*>(&other);
  if (page == nullptr) return;
  // Header and key description go first because EntryBytes below measures with this page's own key
  // size. A source that is not a page leaves both as they were.
  header_ = page->header_;
  key_ = page->key_;
  size_t bytes = page->IsDataPage() ? static_cast<size_t>(std::max(GetUsableSize(), 0))
                                    : EntryBytes(header_.Count);
  // Never copies more than the source has allocated, whatever its count claims.
  bytes = std::min(bytes, page->AllocatedSize());
  if (bytes > AllocatedSize()) Reserve(bytes);
  if (bytes > 0) std::memcpy(Data(), page->Data(), bytes);
}

void TPage::Clear(int32_t slot) {
  TBuffer::Clear(slot);
  header_ = TPageHeader{};
  key_ = TPageKeyDescription{};
  if (slot >= 0 && slot < INDEX_SLOT_COUNT) {
    const TIndexDefinition& def = indexFile_.GetIndexDef(slot);
    key_.KeySize = def.KeySize;
    key_.Unique = def.Unique;
    key_.FullText = def.FullText;
    key_.Compression = def.Compression;
  }
}

void TPage::LoadFromImage(const uint8_t* image) {
  const int32_t pageSize = indexFile_.GetBufferSize();
  // Checked before anything else because the size is the length of the allocation and the copies
  // that follow.
  if (!IsValidIndexPageSize(pageSize)) indexFile_.RaiseCorrupt();
  // Declared outside the cipher branch so that the deciphered copy lives until UnpackEntries has
  // read from it.
  std::unique_ptr<uint8_t[]> plain;
  if (TCipherContext* cipher = indexFile_.CipherContext()) {
    plain = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pageSize));
    std::memcpy(plain.get(), image, static_cast<size_t>(pageSize));
    GetDataEngine().DecryptBuffer(*cipher, plain.get(), pageSize);
    image = plain.get();
  }
  std::memcpy(&header_, image, PAGE_HEADER_SIZE);
  try {
    if (header_.Kind > PAGE_DATA) indexFile_.RaiseCorrupt();
    UnpackEntries(image + PAGE_HEADER_SIZE);
  } catch (...) {
    // Nothing of a page that broke the format may pass for its entries.
    header_ = TPageHeader{};
    Modified = false;
    throw;
  }
  Modified = false;
}

void TPage::SaveToImage(uint8_t* image) {
  const int32_t pageSize = indexFile_.GetBufferSize();
  if (!IsValidIndexPageSize(pageSize)) indexFile_.RaiseCorrupt();
  const size_t usable = static_cast<size_t>(pageSize - PAGE_HEADER_SIZE);
  uint8_t* data = image + PAGE_HEADER_SIZE;
  const size_t used = static_cast<size_t>(PackEntries(data));
  // What is written is what the page holds: a packed size that the callers let go astray is
  // set right here rather than written wrong. An empty page keeps its header as it stands
  // (a freed page keeps what it had).
  if (!IsDataPage() && header_.Count > 0)
    SetPackedSizeValue(IsCompressedLeaf() ? static_cast<int64_t>(used) : 0);
  // The tail is cleared before enciphering, since the cipher runs over the whole page, header
  // included.
  std::memset(data + used, 0, usable - used);
  std::memcpy(image, &header_, PAGE_HEADER_SIZE);
  if (TCipherContext* cipher = indexFile_.CipherContext())
    GetDataEngine().EncryptBuffer(*cipher, image, pageSize);
  Modified = false;
}

// --- Header ------------------------------------------------------------------------------------

void TPage::SetKind(uint8_t kind) {
  if (header_.Kind == kind) return;
  header_.Kind = kind;
  Modified = true;
}

void TPage::SetCount(uint16_t count) {
  if (header_.Count == count) return;
  SetCountValue(count);
  Modified = true;
}

// Leaves the modified flag to the caller. Growing from 3 to 5 entries of 16 bytes clears bytes 48
// to 79; shrinking leaves old bytes behind, which a later growth clears again. A data page's
// buffer is not touched.
void TPage::SetCountValue(uint16_t count) {
  const uint16_t old = header_.Count;
  if (!IsDataPage() && count > old) {
    ReserveEntries(count);
    const size_t from = EntryBytes(old);
    std::memset(Data() + from, 0, EntryBytes(count) - from);
  }
  header_.Count = count;
}

void TPage::SetPriorPage(int32_t page) {
  if (header_.PriorPage == page) return;
  header_.PriorPage = page;
  Modified = true;
}

void TPage::SetNextPage(int32_t page) {
  if (header_.NextPage == page) return;
  header_.NextPage = page;
  Modified = true;
}

void TPage::SetDataPageSize() {
  const int32_t usable = GetUsableSize();
  // The upper bound keeps the cast to 16 bits below from cutting the size short.
  if (usable <= 0 || usable > UINT16_MAX) indexFile_.RaiseCorrupt();
  SetSize(static_cast<uint16_t>(usable));
}

// --- Entries -------------------------------------------------------------------------------------

size_t TPage::EntryBytes(int32_t count) const {
  // A negative count is taken as 0, as the cast to size_t would otherwise turn it into a huge
  // length.
  return static_cast<size_t>(std::max(count, 0)) * static_cast<size_t>(GetEntrySize());
}

void TPage::ReserveEntries(int32_t count) {
  const size_t need = EntryBytes(count);
  if (need <= AllocatedSize()) return;
  // Grows by at least half: with 160 bytes allocated and 176 needed, 240 are reserved.
  Reserve(std::max(need, AllocatedSize() + AllocatedSize() / 2));
}

void TPage::CheckEntry(int32_t n) const {
  // On an empty page no number passes, which is why the pointer and count accessors test for a
  // zero count before they look up an entry.
  if (n < 1 || n > header_.Count || IsDataPage()) indexFile_.RaiseCorrupt();
}

uint8_t* TPage::GetEntry(int32_t n) {
  CheckEntry(n);
  return Data() + EntryBytes(n - 1);
}

const uint8_t* TPage::GetEntry(int32_t n) const {
  CheckEntry(n);
  return Data() + EntryBytes(n - 1);
}

void TPage::SetEntryKey(const void* key, int32_t n) {
  uint8_t* entry = GetEntry(n);
  // memmove, because the key may overlap the entry it is written to.
  std::memmove(entry, key, key_.KeySize);
  Modified = true;
}

int32_t TPage::GetEntryPointer(int32_t n) const {
  if (header_.Count == 0) return 0;
  return LoadInt32(GetEntry(n) + key_.KeySize);
}

void TPage::SetEntryPointer(int32_t n, int32_t value) {
  if (header_.Count == 0) return;
  StoreInt32(GetEntry(n) + key_.KeySize, value);
  Modified = true;
}

int32_t TPage::GetEntryCount(int32_t n) const {
  if (header_.Count == 0) return 0;
  // Looked up for a leaf too, so that a number out of range raises instead of answering 1.
  const uint8_t* entry = GetEntry(n);
  return IsLeaf() ? 1 : LoadInt32(entry + key_.KeySize + 4);
}

void TPage::SetEntryCount(int32_t n, int32_t value) {
  if (header_.Count == 0 || IsLeaf() || key_.FullText != 0) return;
  StoreInt32(GetEntry(n) + key_.KeySize + 4, value);
  Modified = true;
}

void TPage::AddToEntryCount(int32_t n, int32_t delta) {
  if (header_.Count == 0 || IsLeaf() || key_.FullText != 0) return;
  // SetEntryCount(n, GetEntryCount(n) + delta) with one look-up of the entry (every insertion
  // and removal counts itself into each branch on its way down).
  uint8_t* count = GetEntry(n) + key_.KeySize + 4;
  StoreInt32(count, AddWrapping(LoadInt32(count), delta));
  Modified = true;
}

// One past the last entry makes the sum take in every entry: with three entries, n is 4 and three
// are counted.
int32_t TPage::GetSubtreeCount() const { return GetCountBefore(header_.Count + 1); }

int32_t TPage::GetCountBefore(int32_t n) const {
  const int32_t before = std::clamp(n - 1, 0, static_cast<int32_t>(header_.Count));
  if (!IsBranch() || before == 0) return before;
  // At most 65535 counts of 32 bits are added, which 64 bits hold, so the range test can wait
  // until after the loop. Branch counts of 10, 20 and 30 with n = 3 give 30.
  int64_t sum = 0;
  const uint8_t* p = Data() + key_.KeySize + 4;
  const size_t step = static_cast<size_t>(GetEntrySize());
  for (int32_t i = 0; i < before; ++i, p += step) sum += LoadInt32(p);
  if (sum < INT32_MIN || sum > INT32_MAX) indexFile_.RaiseCorrupt();
  return static_cast<int32_t>(sum);
}

void TPage::InsertEntry(const void* key, int32_t& position) {
  const int32_t count = header_.Count;
  // A position equal to the count is allowed and appends. A full count of 65535 is refused because
  // the header field has 16 bits.
  if (position < 0 || position > count || count >= UINT16_MAX || IsDataPage())
    indexFile_.RaiseCorrupt();
  // The key may be one of this page's own, which growing the buffer would move.
  std::vector<uint8_t> saved;
  const auto* k = static_cast<const uint8_t*>(key);
  // std::less orders pointers into unrelated buffers consistently, which the plain operator does
  // not promise.
  const std::less<const uint8_t*> before;
  if (!before(k, Data()) && before(k, Data() + AllocatedSize())) {
    saved.assign(k, k + key_.KeySize);
    k = saved.data();
  }
  ReserveEntries(count + 1);
  // Taken only after the reservation, which may move the buffer. With 4 entries and position 1,
  // three entries shift up and the new one becomes entry 2.
  uint8_t* at = Data() + EntryBytes(position);
  std::memmove(at + GetEntrySize(), at, EntryBytes(count - position));
  std::memset(at, 0, static_cast<size_t>(GetEntrySize()));
  std::memcpy(at, k, key_.KeySize);
  header_.Count = static_cast<uint16_t>(count + 1);
  ++position;
  Modified = true;
}

void TPage::DeleteEntry(int32_t& position) {
  DeleteEntries(position, 1);
  // Deleting entry 5 of 5 leaves the position at 4, and deleting the only entry leaves 0.
  // Otherwise the position stays and now names the entry that followed.
  if (position > header_.Count) position = header_.Count;
}

void TPage::InsertEntries(int32_t position, const uint8_t* entries, int32_t count) {
  const int32_t old = header_.Count;
  if (count < 0 || position < 0 || position > old || old + count > UINT16_MAX || IsDataPage())
    indexFile_.RaiseCorrupt();
  if (count == 0) return;
  ReserveEntries(old + count);
  uint8_t* at = Data() + EntryBytes(position);
  std::memmove(at + EntryBytes(count), at, EntryBytes(old - position));
  std::memcpy(at, entries, EntryBytes(count));
  header_.Count = static_cast<uint16_t>(old + count);
  Modified = true;
}

void TPage::DeleteEntries(int32_t first, int32_t count) {
  const int32_t old = header_.Count;
  if (count < 0 || first < 1 || first + count - 1 > old || IsDataPage())
    indexFile_.RaiseCorrupt();
  // Removing nothing is accepted even at one past the last entry, and does not mark the page
  // modified.
  if (count == 0) return;
  uint8_t* at = Data() + EntryBytes(first - 1);
  // Removing 2 entries from number 2 of 5 moves the last two down to numbers 2 and 3.
  std::memmove(at, at + EntryBytes(count), EntryBytes(old - (first - 1) - count));
  header_.Count = static_cast<uint16_t>(old - count);
  Modified = true;
}

int32_t TPage::GetCapacity() const {
  // Divides by the on-disk entry size, not the larger in-memory one: a leaf with 8-byte keys takes
  // 12 bytes an entry, so 1011 usable bytes hold 84.
  return std::max(GetUsableSize(), 0) / GetPlainEntrySize();
}

bool TPage::IsOverfull() const {
  // Compressed entries vary in length, so bytes decide here and not the count; the answer is only
  // as current as the stored packed size.
  if (IsCompressedLeaf()) return header_.PackedSize > GetUsableSize();
  return header_.Count > GetCapacity();
}

}  // namespace tb
