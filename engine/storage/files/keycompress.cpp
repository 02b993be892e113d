// The packed entries of an index page and the key compression of leaves.
//
// After the 13-byte page header (indexpage.h) a page stores its entries back to back, each in
// the form its page kind and its index's leaf compression mode (definition byte 129) give. K =
// key size; L = leading count, T = trailing count (one byte each, at most 254); "suffix" = the
// last 4 key bytes of a non-unique key (its record ID); all integers little-endian:
//
//   PAGE / MODE                         FORM, IN ORDER                                 BYTES
//   branch                              key (K), child page (4), key count (4)         K + 8
//   branch of the full-text index       key (K), child page (4)                        K + 4
//   leaf, mode 0                        key (K), record number (4)                     K + 4
//   leaf, mode 1                        L, key bytes L..K-1, record number             K - L + 5
//   leaf, mode 2, unique                T, key bytes 0..K-T-1, record number           K - T + 5
//   leaf, mode 2, non-unique            T, key bytes 0..K-T-5, suffix, record number   K - T + 5
//   leaf, mode 3, unique or K - L < 5   L, T, key bytes L..K-T-1, record number        K - L - T + 6
//   leaf, mode 3, non-unique, K-L >= 5  L, T, key bytes L..K-T-5, suffix, record no.   K - L - T + 6
//   data page                           U raw bytes                                    U
//
// What holds in every packed entry:
// - L counts key bytes equal to the previous entry's key; the first entry of a page has none
//   (mode 1 writes its L as 0; mode 3 writes 0 and the reader ignores the byte).
// - T counts zero key bytes left out at the end: of the whole key (unique index), else of the
//   key before its suffix, over the bytes after the L shared ones; a non-unique key with fewer
//   than 5 bytes after the shared ones keeps no suffix apart and has T = 0. Mode 2 takes L = 0.
// - The packed size in the header of a compressed leaf is the sum of its entries' sizes and
//   at most U; it is 0 on every other page.
// Unpacking restores the L bytes from the previous unpacked entry, the T bytes as zeros (before
// the suffix when it was kept apart), and keeps L and T in the entry's count bytes.
#include <algorithm>
#include <cstring>

#include "engine/storage/convert/numhelp.h"
#include "engine/storage/files/indexfile.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

namespace {

constexpr int32_t kPointerSize = 4;
constexpr int32_t kSuffixSize = KEY_RECORDID_SUFFIX;
// A key needs this many bytes after the shared ones for its suffix to be kept apart.
constexpr int32_t kMinSuffixSpan = kSuffixSize + 1;

bool UsesLeading(uint8_t mode) {
  return mode == KEY_COMPRESS_LEADING || mode == KEY_COMPRESS_BOTH;
}
bool UsesTrailing(uint8_t mode) {
  return mode == KEY_COMPRESS_TRAILING || mode == KEY_COMPRESS_BOTH;
}
// Count bytes in front of a packed leaf entry.
int32_t HeadBytes(uint8_t mode) {
  return mode == KEY_COMPRESS_BOTH ? 2 : mode == KEY_COMPRESS_NONE ? 0 : 1;
}

// Copies the n bytes of one entry (source and dest apart). Entries are a few dozen bytes, so a
// library call per entry costs more than the copy: whole 8-byte words, the last one ending
// exactly at byte n (it may rewrite bytes the word before it wrote, with the same values).
inline void CopyEntryBytes(uint8_t* dest, const uint8_t* source, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) dest[i] = source[i];
    return;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(dest + i, source + i, 8);
  if (i < n) std::memcpy(dest + n - 8, source + n - 8, 8);
}

}  // namespace

int32_t TPage::GetPlainEntrySize() const {
  return key_.KeySize + (IsBranch() && key_.FullText == 0 ? 2 * kPointerSize : kPointerSize);
}

// --- Counts ----------------------------------------------------------------------------------

uint8_t TPage::GetLeadingCount(int32_t n) const { return GetEntry(n)[key_.KeySize + 8]; }

void TPage::SetLeadingCount(int32_t n, uint8_t value) {
  GetEntry(n)[key_.KeySize + 8] = value;
  Modified = true;
}

uint8_t TPage::GetTrailingCount(int32_t n) const { return GetEntry(n)[key_.KeySize + 9]; }

void TPage::SetTrailingCount(int32_t n, uint8_t value) {
  GetEntry(n)[key_.KeySize + 9] = value;
  Modified = true;
}

int32_t TPage::CountLeadingBytes(int32_t i, int32_t j) const {
  if (i == 0) return 0;
  return CommonPrefixLength(GetEntryKey(i), GetEntryKey(j), key_.KeySize);
}

int32_t TPage::CountTrailingZeros(int32_t n, int32_t leading) const {
  const uint8_t* key = GetEntryKey(n);
  const int32_t k = key_.KeySize;
  const int32_t rest = k - std::clamp(leading, 0, k);
  if (key_.Unique != 0) return rest > 0 ? TrailingZeroCount(key + k - 1, rest) : 0;
  if (rest < kMinSuffixSpan) return 0;
  return TrailingZeroCount(key + k - 1 - kSuffixSize, rest - kSuffixSize);
}

// --- Packed size -----------------------------------------------------------------------------

int32_t TPage::PackedEntrySize(int32_t n) const {
  const uint8_t mode = key_.Compression;
  const int32_t l = UsesLeading(mode) && n > 1 ? GetLeadingCount(n) : 0;
  const int32_t t = UsesTrailing(mode) ? GetTrailingCount(n) : 0;
  return HeadBytes(mode) + key_.KeySize - l - t + kPointerSize;
}

void TPage::SetPackedSizeValue(int64_t size) {
  // A sum beyond the field still reads as over-full, which is all the field is asked for.
  const auto v = static_cast<uint16_t>(std::clamp<int64_t>(size, 0, UINT16_MAX));
  if (header_.PackedSize == v) return;
  header_.PackedSize = v;
  Modified = true;
}

void TPage::RecalcPackedSize() {
  int64_t sum = 0;
  if (IsCompressedLeaf() && key_.Compression <= KEY_COMPRESS_BOTH)
    for (int32_t n = 1; n <= header_.Count; ++n) sum += PackedEntrySize(n);
  SetPackedSizeValue(sum);
}

void TPage::UpdateEntryCompression(int32_t n, bool inserting) {
  const uint8_t mode = key_.Compression;
  if (!IsCompressedLeaf() || mode > KEY_COMPRESS_BOTH) {
    SetPackedSizeValue(0);
    return;
  }
  CheckEntry(n);
  int64_t packed = header_.PackedSize;
  if (inserting) {
    int32_t l = 0;
    if (UsesLeading(mode)) {
      l = CountLeadingBytes(n - 1, n);
      SetLeadingCount(n, static_cast<uint8_t>(l));
    }
    if (UsesTrailing(mode)) SetTrailingCount(n, static_cast<uint8_t>(CountTrailingZeros(n, l)));
    packed += PackedEntrySize(n);
  } else {
    packed -= PackedEntrySize(n);
  }
  // The successor shares bytes with whatever precedes it once n has come or gone.
  const int32_t next = n + 1;
  if (UsesLeading(mode) && next <= header_.Count) {
    packed -= PackedEntrySize(next);
    const int32_t l = CountLeadingBytes(inserting ? n : n - 1, next);
    SetLeadingCount(next, static_cast<uint8_t>(l));
    if (UsesTrailing(mode))
      SetTrailingCount(next, static_cast<uint8_t>(CountTrailingZeros(next, l)));
    packed += PackedEntrySize(next);
  }
  SetPackedSizeValue(packed);
}

// --- Packing ---------------------------------------------------------------------------------

int32_t TPage::PackEntries(uint8_t* dest) const {
  const int32_t usable = GetUsableSize();
  const int32_t count = header_.Count;
  if (usable <= 0) indexFile_.RaiseCorrupt();
  if (IsDataPage()) {
    std::memcpy(dest, Data(), static_cast<size_t>(usable));
    return usable;
  }
  if (count == 0) return 0;
  const int32_t k = key_.KeySize;
  const uint8_t mode = key_.Compression;

  if (!IsCompressedLeaf()) {
    const int32_t plain = GetPlainEntrySize();
    if (static_cast<int64_t>(count) * plain > usable) indexFile_.RaiseCorrupt();
    // Entries 1..count lie back to back from Data(), where GetEntry finds them.
    const uint8_t* entry = Data();
    const auto entrySize = static_cast<size_t>(GetEntrySize());
    for (int32_t n = 0; n < count; ++n, entry += entrySize)
      CopyEntryBytes(dest + static_cast<size_t>(n) * static_cast<size_t>(plain), entry,
                     static_cast<size_t>(plain));
    return count * plain;
  }
  if (mode > KEY_COMPRESS_BOTH) indexFile_.RaiseCorrupt();

  const int32_t head = HeadBytes(mode);
  int32_t pos = 0;
  for (int32_t n = 1; n <= count; ++n) {
    const uint8_t* entry = GetEntry(n);
    // Counts are written only as far as the keys bear them out, so that a count left stale
    // by a caller costs compression, never a wrong key.
    int32_t l = 0, t = 0;
    if (UsesLeading(mode) && n > 1) l = std::min<int32_t>(entry[k + 8], CountLeadingBytes(n - 1, n));
    if (UsesTrailing(mode)) t = std::min<int32_t>(entry[k + 9], CountTrailingZeros(n, l));
    const int32_t size = head + k - l - t + kPointerSize;
    if (pos + size > usable) indexFile_.RaiseCorrupt();
    uint8_t* out = dest + pos;
    if (UsesLeading(mode)) *out++ = static_cast<uint8_t>(l);
    if (UsesTrailing(mode)) *out++ = static_cast<uint8_t>(t);
    const bool suffix = UsesTrailing(mode) && key_.Unique == 0 && k - l >= kMinSuffixSpan;
    const int32_t end = suffix ? k - kSuffixSize - t : k - t;
    std::memcpy(out, entry + l, static_cast<size_t>(end - l));
    out += end - l;
    if (suffix) {
      std::memcpy(out, entry + k - kSuffixSize, kSuffixSize);
      out += kSuffixSize;
    }
    std::memcpy(out, entry + k, kPointerSize);
    pos += size;
  }
  return pos;
}

void TPage::UnpackEntries(const uint8_t* source) {
  const int32_t usable = GetUsableSize();
  const int32_t count = header_.Count;
  if (usable <= 0) indexFile_.RaiseCorrupt();
  if (IsDataPage()) {
    Reserve(static_cast<size_t>(usable));
    std::memcpy(Data(), source, static_cast<size_t>(usable));
    return;
  }
  if (count == 0) return;
  const int32_t k = key_.KeySize;
  const int32_t entrySize = GetEntrySize();
  const uint8_t mode = key_.Compression;

  if (!IsCompressedLeaf()) {
    const int32_t plain = GetPlainEntrySize();
    if (static_cast<int64_t>(count) * plain > usable || header_.PackedSize != 0)
      indexFile_.RaiseCorrupt();
    ReserveEntries(count);
    // The bytes past each plain form (key count, leading and trailing) read as zero.
    uint8_t* entry = Data();
    std::memset(entry, 0, EntryBytes(count));
    for (int32_t n = 0; n < count; ++n, entry += entrySize)
      CopyEntryBytes(entry, source + static_cast<size_t>(n) * static_cast<size_t>(plain),
                     static_cast<size_t>(plain));
    return;
  }

  const int32_t packed = header_.PackedSize;
  if (mode > KEY_COMPRESS_BOTH || packed > usable) indexFile_.RaiseCorrupt();
  // Every entry takes at least this much, whatever its counts say: bounds the entry count
  // before anything is allocated for it.
  const int32_t head = HeadBytes(mode);
  const int32_t maxShared = (UsesLeading(mode) ? std::min(k, MAX_COMPRESSION_RUN) : 0) +
                            (UsesTrailing(mode) ? MAX_COMPRESSION_RUN : 0);
  const int32_t minEntry = head + std::max(k - maxShared, 0) + kPointerSize;
  if (static_cast<int64_t>(count) * minEntry > packed) indexFile_.RaiseCorrupt();
  ReserveEntries(count);

  int32_t pos = 0;
  const uint8_t* previous = nullptr;
  for (int32_t n = 1; n <= count; ++n) {
    uint8_t* entry = Data() + static_cast<size_t>(n - 1) * static_cast<size_t>(entrySize);
    std::memset(entry, 0, static_cast<size_t>(entrySize));
    if (pos + head > packed) indexFile_.RaiseCorrupt();
    const uint8_t* in = source + pos;
    int32_t l = 0, t = 0;
    if (UsesLeading(mode)) l = *in++;
    if (UsesTrailing(mode)) t = *in++;
    if (n == 1 && l != 0) {
      if (mode == KEY_COMPRESS_LEADING) indexFile_.RaiseCorrupt();  // nothing to share with
      l = 0;
    }
    if (l > std::min(k, MAX_COMPRESSION_RUN) || t > MAX_COMPRESSION_RUN || l + t > k)
      indexFile_.RaiseCorrupt();
    const bool suffix = UsesTrailing(mode) && key_.Unique == 0 && k - l >= kMinSuffixSpan;
    if (suffix && l + t > k - kSuffixSize) indexFile_.RaiseCorrupt();
    // Without its suffix apart, a non-unique key has no zeros left out.
    if (UsesTrailing(mode) && key_.Unique == 0 && !suffix && t != 0) indexFile_.RaiseCorrupt();
    const int32_t stored = k - l - t;
    if (pos + head + stored + kPointerSize > packed) indexFile_.RaiseCorrupt();

    if (l > 0) std::memcpy(entry, previous, static_cast<size_t>(l));
    const int32_t end = suffix ? k - kSuffixSize - t : k - t;
    std::memcpy(entry + l, in, static_cast<size_t>(end - l));
    in += end - l;
    if (suffix) {
      std::memcpy(entry + k - kSuffixSize, in, kSuffixSize);
      in += kSuffixSize;
    }
    std::memcpy(entry + k, in, kPointerSize);
    entry[k + 8] = static_cast<uint8_t>(l);
    entry[k + 9] = static_cast<uint8_t>(t);
    pos += head + stored + kPointerSize;
    previous = entry;
  }
  if (pos != packed) indexFile_.RaiseCorrupt();
}

}  // namespace tb
