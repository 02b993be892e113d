// An index page as a block of the index file's cache.
//
// On-disk page, P = the table's index page size bytes, usable size U = P - 13; when the table is
// encrypted the whole P bytes are one enciphered buffer:
//
//   OFFSET SIZE  FIELD        MEANING
//        0    1  Kind         0 root branch, 1 branch, 2 leaf, 3 root leaf, 4 data page
//        1    2  Count        entries on the page; 0 on a free page
//        3    4  PriorPage    prior sibling on the same tree level, 0 at the left end
//        7    4  NextPage     next sibling; on a free page the next free page; on a data page
//                             the next page of its chain; 0 ends each of these
//       11    2  PackedSize   bytes of the packed entries of a compressed leaf; 0 otherwise
//       13    U  entries      the page's bytes after the header, kept in the buffer's data
//
// A page holds its header apart from its data, and the key description of its index (copied
// from the slot's definition when the page is cleared for a slot). The data is the U bytes
// after the header exactly as they stand in the file: packing and unpacking of entries belong
// to the key layer built over this class.
#pragma once

#include <cstdint>

#include "engine/storage/bufferedfile.h"
#include "engine/storage/unaligned.h"

namespace tb {

class TIndexFile;

inline constexpr int32_t PAGE_HEADER_SIZE = 13;

// Page kinds (header byte 0). Kinds above PAGE_BRANCH that are tree pages are leaves.
enum : uint8_t {
  PAGE_ROOT_BRANCH = 0,
  PAGE_BRANCH = 1,
  PAGE_LEAF = 2,
  PAGE_ROOT_LEAF = 3,
  PAGE_DATA = 4,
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

// What a page needs of its index's definition to lay out and compare its entries.
struct TPageKeyDescription {
  uint16_t KeySize = 0;
  uint8_t Unique = 0;
  uint8_t FullText = 0;
  uint8_t Compression = 0;
};

// One page of an index file, cached by that file or stand-alone of its geometry. The index
// file must outlive the page. Used by one thread at a time, as the cache that holds it.
class TPage : public TBuffer {
public:
  explicit TPage(TIndexFile& file);

  // Buffer size, modified flag, number and data bytes, then the header and key description
  // when `other` is a page too.
  void Assign(const TBuffer& other) override;
  // Zeroes data and header; the key description becomes the definition's of index slot `slot`
  // (0..31), all zero for any other argument (128 and 255 stand for no index).
  void Clear(int32_t slot) override;
  // From a P-byte page image: deciphers a copy when the table is encrypted, takes the header,
  // then the U data bytes. Clears the modified flag.
  void LoadFromImage(const uint8_t* image) override;
  // Into a P-byte page image: header, U data bytes, enciphered in place when the table is
  // encrypted. Clears the modified flag.
  void SaveToImage(uint8_t* image) override;

  // Header accessors; each setter marks the page modified only when the value changes.
  uint8_t GetKind() const { return header_.Kind; }
  void SetKind(uint8_t kind);
  uint16_t GetCount() const { return header_.Count; }
  void SetCount(uint16_t count);
  int32_t GetPriorPage() const { return header_.PriorPage; }
  void SetPriorPage(int32_t page);
  int32_t GetNextPage() const { return header_.NextPage; }
  void SetNextPage(int32_t page);
  uint16_t GetPackedSize() const { return header_.PackedSize; }

  const TPageHeader& Header() const { return header_; }
  const TPageKeyDescription& KeyDescription() const { return key_; }
  TIndexFile& IndexFile() const { return indexFile_; }

protected:
  TPageHeader header_{};
  TPageKeyDescription key_{};

private:
  TIndexFile& indexFile_;
};

}  // namespace tb
