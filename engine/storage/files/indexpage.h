// An index page: a node of one of a table's B-trees, a data page of the full-text settings
// chain, or a free page; cached by the index file, unpacked in memory.
//
// On-disk page, P = the table's index page size bytes, usable size U = P - 13; when the table is
// encrypted the whole P bytes are one enciphered buffer:
//
//   OFFSET SIZE  FIELD        MEANING
//        0    1  Kind         0 root branch, 1 branch, 2 leaf, 3 root leaf, 4 data page
//        1    2  Count        entries on the page; 0 on a free page; not used on a data page
//        3    4  PriorPage    prior sibling on the same tree level, 0 at the left end
//        7    4  NextPage     next sibling; on a free page the next free page; on a data page
//                             the next page of its chain; 0 ends each of these
//       11    2  PackedSize   bytes of the packed entries of a compressed leaf; 0 otherwise
//       13    U  entries      packed entries (keycompress.cpp) from offset 13 on, the bytes
//                             after the last one written as zeros and never read; a data page
//                             uses all U bytes (textparamchain.h); an empty tree page and a
//                             free page store nothing here
//
// In memory a tree page holds its entries unpacked, fixed-size and numbered from 1, so that the
// B-tree code can binary-search them and move them as byte blocks. K = key size of the page's
// index; an entry is K + 10 bytes:
//
//   OFFSET SIZE  FIELD        MEANING
//        0    K  Key          the key as built for the index
//        K    4  Pointer      signed; a leaf: the record number (data-file slot, from 1); a
//                             branch: the child page
//    K + 4    4  KeyCount     branch pages of indexes other than the full-text index: keys in
//                             the child's subtree; 0 elsewhere
//    K + 8    1  Leading      key bytes equal to the previous entry's (modes 1 and 3); 0 for
//                             entry 1
//    K + 9    1  Trailing     zero key bytes left out at the end (modes 2 and 3)
//
// Compression is applied only when a page is written and undone only when it is read; the
// packed size of a compressed leaf is kept up to date on every insertion and deletion
// (UpdateEntryCompression), so that the over-full test only reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/files/bufferedfile.h"

namespace tb {

class TIndexFile;

inline constexpr int32_t PAGE_HEADER_SIZE = 13;
// Bytes an in-memory entry carries after its key: pointer, key count, leading, trailing.
inline constexpr int32_t PAGE_ENTRY_EXTRA = 10;
// The largest leading or trailing count, so that each fits its byte with a value to spare.
inline constexpr int32_t MAX_COMPRESSION_RUN = 254;

// Page kinds (header byte 0). Kinds 2 and 3 are leaves, 0 and 1 branches.
enum : uint8_t {
  PAGE_ROOT_BRANCH = 0,
  PAGE_BRANCH = 1,
  PAGE_LEAF = 2,
  PAGE_ROOT_LEAF = 3,
  PAGE_DATA = 4,
};

// Leaf compression modes (index definition byte 129).
enum : uint8_t {
  KEY_COMPRESS_NONE = 0,
  KEY_COMPRESS_LEADING = 1,
  KEY_COMPRESS_TRAILING = 2,
  KEY_COMPRESS_BOTH = 3,
};

// The 13-byte page header, byte for byte.
struct TPageHeader {
  uint8_t Kind;
  TUnaligned<uint16_t> Count;
  TUnaligned<int32_t> PriorPage;
  TUnaligned<int32_t> NextPage;
  TUnaligned<uint16_t> PackedSize;
};
static_assert(sizeof(TPageHeader) == PAGE_HEADER_SIZE && alignof(TPageHeader) == 1);

// What a page needs of its index's definition to lay out its entries.
struct TPageKeyDescription {
  uint16_t KeySize = 0;
  uint8_t Unique = 0;
  uint8_t FullText = 0;
  uint8_t Compression = 0;
};

// One page of an index file, cached by that file or a private copy of its geometry. The index
// file must outlive the page. Used by one thread at a time, as the cache that holds it.
//
// Entries are numbered 1..GetCount(). An entry number outside that range, where an entry is
// required, raises 8965: the B-tree code only asks for one from a corrupt tree. Addresses of
// entries and keys stay valid until the next call that changes the count (InsertEntry,
// InsertEntries, SetCount, Clear, LoadFromImage, Assign).
class TPage : public TBuffer {
public:
  explicit TPage(TIndexFile& file);

  // --- Buffer slots ----------------------------------------------------------------------
  // Buffer size, modified flag, number and entries (a data page: its U bytes), the header
  // and the key description, when `other` is a page; as TBuffer otherwise.
  void Assign(const TBuffer& other) override;
  // Zeroes entries and header; the key description becomes the definition's of index slot
  // `slot` (0..31), all zero for any other argument (128 and 255 stand for no index).
  void Clear(int32_t slot) override;
  // From a P-byte page image: deciphers a copy when the table is encrypted, takes the header
  // and unpacks the entries (a data page: copies its U bytes). A page that breaks the format
  // raises 8965 and is left empty. Clears the modified flag.
  void LoadFromImage(const uint8_t* image) override;
  // Into a P-byte page image: header, packed entries (a data page: its U bytes), enciphered
  // in place when the table is encrypted. An over-full page raises 8965 and writes nothing
  // valid. Clears the modified flag.
  void SaveToImage(uint8_t* image) override;

  // --- Header (each setter marks the page modified only when the value changes) -----------
  uint8_t GetKind() const { return header_.Kind; }
  void SetKind(uint8_t kind);
  uint16_t GetCount() const { return header_.Count; }
  // Also sizes the entries: entries beyond the old count come in zeroed.
  void SetCount(uint16_t count);
  int32_t GetPriorPage() const { return header_.PriorPage; }
  void SetPriorPage(int32_t page);
  int32_t GetNextPage() const { return header_.NextPage; }
  void SetNextPage(int32_t page);
  uint16_t GetPackedSize() const { return header_.PackedSize; }
  // Makes the page's data the U bytes of a data page.
  void SetDataPageSize();

  bool IsBranch() const { return header_.Kind == PAGE_ROOT_BRANCH || header_.Kind == PAGE_BRANCH; }
  bool IsLeaf() const { return header_.Kind == PAGE_LEAF || header_.Kind == PAGE_ROOT_LEAF; }
  bool IsRoot() const { return header_.Kind == PAGE_ROOT_BRANCH || header_.Kind == PAGE_ROOT_LEAF; }
  bool IsDataPage() const { return header_.Kind == PAGE_DATA; }
  // A leaf of an index whose leaves are compressed (mode 1, 2 or 3).
  bool IsCompressedLeaf() const { return IsLeaf() && key_.Compression != KEY_COMPRESS_NONE; }
  // U: the page size less the header.
  int32_t GetUsableSize() const;

  const TPageHeader& Header() const { return header_; }
  const TPageKeyDescription& KeyDescription() const { return key_; }
  TIndexFile& IndexFile() const { return indexFile_; }

  // --- Entries (positions are entry numbers from 1; each change marks the page modified) ---
  // K + 10: the bytes of one in-memory entry.
  int32_t GetEntrySize() const { return key_.KeySize + PAGE_ENTRY_EXTRA; }
  // The whole in-memory entry n (GetEntrySize bytes), for moving entries as blocks.
  uint8_t* GetEntry(int32_t n);
  const uint8_t* GetEntry(int32_t n) const;
  // Entry n's K key bytes.
  uint8_t* GetEntryKey(int32_t n) { return GetEntry(n); }
  const uint8_t* GetEntryKey(int32_t n) const { return GetEntry(n); }
  void SetEntryKey(const void* key, int32_t n);
  // Record number (leaf) or child page (branch); 0 from an empty page, where the setter does
  // nothing.
  int32_t GetEntryPointer(int32_t n) const;
  void SetEntryPointer(int32_t n, int32_t value);
  // Keys under a branch entry; 1 for a leaf entry; 0 on an empty page.
  int32_t GetEntryCount(int32_t n) const;
  // Change a branch entry's key count; nothing on a leaf, on an empty page or for the
  // full-text index, which keeps no counts.
  void SetEntryCount(int32_t n, int32_t value);
  void IncEntryCount(int32_t n) { AddToEntryCount(n, 1); }
  void DecEntryCount(int32_t n) { AddToEntryCount(n, -1); }
  void AddToEntryCount(int32_t n, int32_t delta);
  // Keys under the page: the entry count of a leaf, the sum of the key counts of a branch.
  // A sum beyond the 32-bit range raises 8965.
  int32_t GetSubtreeCount() const;
  // Keys under the entries before n (n - 1 on a leaf); n is taken within 1..count + 1.
  int32_t GetCountBefore(int32_t n) const;
  // A new entry with `key` after position p (0 = before the first), the entries after it
  // moving up; p becomes the new entry's number. Pointer, key count, leading and trailing
  // count of the new entry are 0 for the caller to set. `key` may lie in this page.
  void InsertEntry(const void* key, int32_t& position);
  // Removes entry p, the later entries moving down; p is lowered to the new count when it
  // exceeds it.
  void DeleteEntry(int32_t& position);
  // `count` whole entries (GetEntrySize bytes each, as GetEntry gives them, not from this
  // page) inserted after position p; and the removal of entries first .. first + count - 1.
  void InsertEntries(int32_t position, const uint8_t* entries, int32_t count);
  void DeleteEntries(int32_t first, int32_t count);
  // Entries that fit: a branch U / (K + 8) (U / (K + 4) for the full-text index), a leaf
  // U / (K + 4).
  int32_t GetCapacity() const;
  // A branch or uncompressed leaf holding more entries than its capacity, or a compressed
  // leaf whose packed size exceeds U. Such a page must be split before it is written.
  bool IsOverfull() const;

  // --- Key compression (keycompress.cpp) -------------------------------------------------
  // The stored leading (L) and trailing (T) counts of entry n.
  uint8_t GetLeadingCount(int32_t n) const;
  void SetLeadingCount(int32_t n, uint8_t value);
  uint8_t GetTrailingCount(int32_t n) const;
  void SetTrailingCount(int32_t n, uint8_t value);
  // L between entries i and j: their equal leading key bytes, at most K and 254; 0 when
  // i = 0.
  int32_t CountLeadingBytes(int32_t i, int32_t j) const;
  // T of entry n given its L: zero key bytes counted backwards from the key's last byte (a
  // non-unique key: from the byte before its 4-byte record-ID suffix, and 0 when fewer than 5
  // bytes follow the L shared ones), over the bytes after the shared ones; at most 254.
  int32_t CountTrailingZeros(int32_t n, int32_t leading) const;
  // The packed size recomputed from the stored L and T of all entries; 0 when the page is
  // not a compressed leaf.
  void RecalcPackedSize();
  // Keeps L, T and the packed size right around entry n, called right after entry n was
  // inserted or right before it is deleted. Sets the packed size to 0 on other pages.
  void UpdateEntryCompression(int32_t n, bool inserting);
  // The entries in their packed form into dest (U bytes); answers the bytes written. An
  // over-full page raises 8965.
  int32_t PackEntries(uint8_t* dest) const;
  // The entries from their packed form in source (U bytes), as the header's kind and count
  // say. Every count and length is checked against U first: a page that breaks the format
  // raises 8965.
  void UnpackEntries(const uint8_t* source);

protected:
  TPageHeader header_{};
  TPageKeyDescription key_{};

private:
  // Bytes of `count` in-memory entries.
  size_t EntryBytes(int32_t count) const;
  // Makes room for `count` entries, growing geometrically so that entry-by-entry insertion
  // stays linear; addresses of entries move.
  void ReserveEntries(int32_t count);
  // Bytes of an entry in its uncompressed on-disk form: a branch K + 8 (the full-text index
  // K + 4), a leaf K + 4.
  int32_t GetPlainEntrySize() const;
  // Raises 8965 unless 1 <= n <= count.
  void CheckEntry(int32_t n) const;
  void SetCountValue(uint16_t count);
  // Packed bytes of entry n in a compressed leaf, from its stored L and T (L taken as 0 for
  // entry 1, which has no previous key to share bytes with).
  int32_t PackedEntrySize(int32_t n) const;
  void SetPackedSizeValue(int64_t size);

  TIndexFile& indexFile_;
};

}  // namespace tb
