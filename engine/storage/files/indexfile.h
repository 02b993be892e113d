// The index file of a table: its header, the 32 index definitions, and the free-page list of
// the pages that hold all of the table's B-trees.
//
// File layout (little-endian):
//
//   OFFSET                     SIZE       DESCRIPTION
//   0                          512        header (below)
//   512                        24,576     definition area: 32 slots of 768 bytes (indexdef.h);
//                                         slot 0 primary, 1..30 secondary (only 1..count are
//                                         meaningful, the rest written as zeros), slot 31 at
//                                         24,320 (area offset 23,808) the full-text index
//   25,088 + (n - 1) x P       P          page n = 1, 2, ... (indexpage.h); P is the table's
//                                         index page size, a multiple of 8 from 1,024 to 16,384,
//                                         kept in the data-file header
//
// Header:
//
//   OFFSET SIZE  FIELD          MEANING
//        0    4  ChangeCount    unsigned; + 1 on every header write and MarkHeaderChanged, so
//                               that other sessions and processes notice changes
//        4    4  Reserved1      0
//        8    1  Version        table format version, 6
//        9   16  Signature      MD5 digest of the engine signature text
//       25    4  FreePage       head of the free-page list, 0 when empty
//       29    4  NextPage       pages in the file + 1 (1 for a file without pages)
//       33    1  IndexCount     secondary indexes, 0..30
//       34  128  RootPages      32 x 4: root page of each slot's tree, 0 = empty tree
//      162  128  DataRootPages  32 x 4: only slot 31 uses it (first page of the full-text
//                               settings chain); 0 elsewhere
//      290    1  Modified       1 in memory while the header has unwritten changes; written as
//                               it stands, cleared in memory after every read and write; its
//                               stored value means nothing
//      291  221  Reserved2      0
//
// When the table is encrypted, the header, the definition area and every page are each
// enciphered as one buffer with the table's cipher state.
//
// Threading: a TIndexFile belongs to one table object, used by one thread at a time; callers
// hold the table's locks while they change definitions or pages. Every seek plus transfer runs
// under the shared file object's I/O guard. Other processes see changes through ChangeCount.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/files/bufferedfile.h"
#include "engine/storage/files/indexdef.h"
#include "engine/storage/files/indexpage.h"

namespace tb {

inline constexpr int32_t INDEX_HEADER_SIZE = 512;
inline constexpr int32_t INDEX_DEFINITION_AREA_SIZE = INDEX_SLOT_COUNT * INDEX_DEFINITION_SIZE;
inline constexpr int64_t INDEX_PAGES_OFFSET = INDEX_HEADER_SIZE + INDEX_DEFINITION_AREA_SIZE;
inline constexpr int32_t MIN_INDEX_PAGE_SIZE = 1024;
inline constexpr int32_t MAX_INDEX_PAGE_SIZE = 16384;

// A multiple of 8 from 1,024 to 16,384.
constexpr bool IsValidIndexPageSize(int32_t size) {
  return size >= MIN_INDEX_PAGE_SIZE && size <= MAX_INDEX_PAGE_SIZE && size % 8 == 0;
}

// The 512-byte header, byte for byte (layout above).
struct TIndexFileHeader {
  TUnaligned<uint32_t> ChangeCount;
  uint8_t Reserved1[4];
  uint8_t Version;
  uint8_t Signature[16];
  TUnaligned<int32_t> FreePage;
  TUnaligned<int32_t> NextPage;
  uint8_t IndexCount;
  TUnaligned<int32_t> RootPages[INDEX_SLOT_COUNT];
  TUnaligned<int32_t> DataRootPages[INDEX_SLOT_COUNT];
  uint8_t Modified;
  uint8_t Reserved2[221];
};
static_assert(sizeof(TIndexFileHeader) == INDEX_HEADER_SIZE && alignof(TIndexFileHeader) == 1);
static_assert(offsetof(TIndexFileHeader, Version) == 8);
static_assert(offsetof(TIndexFileHeader, Signature) == 9);
static_assert(offsetof(TIndexFileHeader, FreePage) == 25);
static_assert(offsetof(TIndexFileHeader, NextPage) == 29);
static_assert(offsetof(TIndexFileHeader, IndexCount) == 33);
static_assert(offsetof(TIndexFileHeader, RootPages) == 34);
static_assert(offsetof(TIndexFileHeader, DataRootPages) == 162);
static_assert(offsetof(TIndexFileHeader, Modified) == 290);

// The table object that owns the file must outlive it. FileName is set by the table object
// before the file is opened or created. The header and definition images live in memory while
// the file is open; the table object's flush writes them (WriteHeader, WriteDefinitions).
class TIndexFile : public TBufferedFile {
public:
  explicit TIndexFile(TBufferedTable& table);
  ~TIndexFile() override;

  // --- File -----------------------------------------------------------------------------
  // Opens the file (nothing when already open), reads the header and checks version and
  // signature (12035, 12036) and the secondary-index count (8961), then the definitions.
  void Open() override;
  // Forgets the definitions, then drops the cache and closes the file.
  void Close() override;
  // A new file: version 6, the engine's signature digest, next page 1, header marked
  // modified. The caller then writes header and definitions with force.
  void CreateFile() override;
  // Truncates the file after the definition area and resets the header to a file without
  // pages; definitions and the secondary-index count stay.
  void EmptyFile() override;

  // --- Buffered-file slots --------------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseCorrupt() override;  // 8965
  // 9479 when the file already ends beyond the engine's maximum table file size, or no page
  // number is left.
  void CheckCanGrow() override;
  void BufferAppended() override;
  int32_t GetMaxBufferCount() const override;
  int32_t GetMaxReadAhead() const override { return 1; }
  int32_t GetBufferSize() const override { return Table().GetIndexPageSize(); }
  int32_t GetBufferDataSize() const override { return GetBufferSize() - PAGE_HEADER_SIZE; }
  int64_t GetHeaderSize() const override { return INDEX_PAGES_OFFSET; }
  int32_t GetLastBufferNumber() const override;
  // Whether the cache holds page n: fetching it then neither reads nor makes room for it.
  bool CachesPage(int32_t n) const { return FindBuffer(n) != nullptr; }
  uint32_t GetUpdateCount() const override { return header_.ChangeCount; }
  int32_t GetCapacityStep() const override { return 4; }

  // --- Header ---------------------------------------------------------------------------
  // Reads the 512 bytes at offset 0 (deciphered when encrypted); clears the marker. A read
  // that fails leaves the image as it was.
  void ReadHeader() override;
  // When forced or modified: advances the change counter, writes the header, sets the
  // table's written flag, clears the marker; returns whether it wrote.
  bool WriteHeader(bool force) override;
  // Advances the change counter and sets the marker and the table's written flag, without
  // writing (changes held back, as in transactions).
  void MarkHeaderChanged() override;
  // Re-reads the header and tells whether the change counter moved.
  bool HeaderChanged() override;
  // Raises 8961 at the first rule the header and definitions break (indexverify.cpp).
  void CheckHeader() override;
  // Logs every broken rule through the cursor's log (nil: nothing logged); unless verifyOnly
  // mends the image and marks header and definitions modified (writes nothing). True when
  // nothing was found.
  bool VerifyHeader(TBufferCursor* cursor, bool verifyOnly) override;
  // Copies the 512-byte header image out.
  void GetHeader(void* dest) const;
  const TIndexFileHeader& Header() const { return header_; }
  bool IsHeaderModified() const { return header_.Modified != 0; }

  // --- Definitions ----------------------------------------------------------------------
  // Reads the definition area; slots 0..count and 31 are taken, the others stay zero.
  void ReadDefinitions();
  // When forced or modified: writes slots 0..count and 31, every other slot as zeros;
  // returns whether it wrote.
  bool WriteDefinitions(bool force);
  bool DefinitionsModified() const { return definitionsModified_; }

  // --- Accessors (setters mark the header modified only when the value changes) ----------
  int32_t GetRootPage(int32_t slot) const;
  void SetRootPage(int32_t slot, int32_t page);
  int32_t GetDataRootPage(int32_t slot) const;
  void SetDataRootPage(int32_t slot, int32_t page);
  // The free-list head, or the next page number when the list is empty: the page a new
  // allocation takes.
  int32_t GetFreePage() const;
  void SetFreePage(int32_t page);
  int32_t GetIndexCount() const { return header_.IndexCount; }
  // 9487 above 30.
  void SetIndexCount(int32_t count);
  bool HasDefaultPrimaryIndex() const;
  const TIndexDefinition& GetIndexDef(int32_t slot) const;
  // 0 is valid (no page); otherwise 1 .. pages in the file.
  bool IsPagePointerValid(int64_t page) const;
  // The name equals (case-insensitively, untrimmed) that of a slot 0..count; "" finds the
  // primary index.
  bool IndexExists(const std::string& name) const;

  // A table of a remote session has no file here: the header and the definitions of the
  // primary and secondary indexes (slots 0..count) and of the full-text index are those the
  // server described, taken as they are (nothing is marked modified).
  void AdoptRemoteHeader(const TIndexFileHeader& header,
                         std::span<const TIndexDefinition> definitions,
                         const TIndexDefinition& textIndex);

  // --- Definition operations (set the header marker and the definitions flag; a failed one
  // leaves the image unchanged; none writes) ------------------------------------------------
  // Stores def into slot (0..31) and empties the slot's tree (its pages are not freed here).
  void SetIndexDef(int32_t slot, const TIndexDefinition& def);
  // Replaces only the name, the field numbers and the descending flags.
  void UpdateIndexDef(int32_t slot, const TIndexDefinition& def);
  // Slot 0 := def as a unique, nameless index; 9993, 9487, 12292.
  void AddPrimaryIndexDef(const TIndexDefinition& def);
  // def into the next secondary slot; 9487, 10010, 10022, 10027, 12292.
  void AddSecondaryIndexDef(const TIndexDefinition& def);
  // With `remove` a secondary slot goes and the ones above move down; otherwise the slot's
  // tree is emptied and slot 0 becomes the default primary index. The caller frees the pages.
  void RemoveIndexDef(int32_t slot, bool remove);

  // --- Pages ----------------------------------------------------------------------------
  // Takes a page for index slot `slot` (0..31): the free-list head, whose next link becomes
  // the head, or a new page at the end of the file. The page comes back pinned, cleared for
  // the slot and marked modified; the caller sets its kind and releases it. Runs under the
  // table's write lock, where no change by others can be pending, so it asks no cursor.
  TPage* AllocatePage(int32_t slot);
  // Puts a cached page at the head of the free-page list (entry count 0, next link the old
  // head). The caller still releases it.
  void FreePage(TPage& page);

  // The table's cipher state when the table is encrypted, else nil.
  TCipherContext* CipherContext() const { return Table().GetCipherContext(); }

private:
  enum class TCheckMode { Check, Verify, Repair };
  class TRuleRun;  // indexverify.cpp

  // Raises 8961 unless 0 <= slot < 32.
  void CheckSlot(int32_t slot) const;
  void SetModified() { header_.Modified = 1; }
  void SetDefinitionsChanged() {
    header_.Modified = 1;
    definitionsModified_ = true;
    definitionsCleared_ = false;
  }
  // The checks shared by CheckHeader and VerifyHeader.
  bool RunHeaderRules(TBufferCursor* cursor, TCheckMode mode);
  // Raises 12292 when a key field of def is a BLOB field.
  void CheckNoBlobKeyField(const TIndexDefinition& def, const std::string& indexName);
  // Copies the parts of def that SetIndexDef stores into slot's image.
  void StoreDefinition(int32_t slot, const TIndexDefinition& def);

  // The images. The header's Modified byte is the header marker.
  TIndexFileHeader header_{};
  bool definitionsModified_ = false;  // the definition image has unwritten changes
  std::array<TIndexDefinition, INDEX_SLOT_COUNT> definitions_{};
  // Every slot holds the empty (all-zero) definition: set where all 32 are cleared, taken
  // back by every write to a slot. A new object's creation or first read of its file need not
  // clear 24 KB that are zero already.
  bool definitionsCleared_ = true;
};

}  // namespace tb
