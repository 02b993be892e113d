// The BLOB file of a table (".blb"): a 512-byte header followed by fixed-size blocks. Each BLOB
// value is a chain of blocks; blocks freed by shortened or deleted values form a free list that
// later writes reuse (last freed, first reused) before the file grows.
//
// File header (all integers little-endian; block numbers are 32-bit signed, 0 means none):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       4     update counter: + 1 on every header write and every change mark; other
//                 processes compare it to notice that the file changed
//   4       4     reserved: zero when created, otherwise kept as read
//   8       1     table format version (TABLE_FORMAT_VERSION, tableheader.h)
//   9       16    MD5 digest of the signature of the engine that created the file
//   25      4     first free block: head of the free list, 0 when the list is empty
//   29      4     next block number: the number the next appended block gets, block count + 1
//   33      1     changed marker: 1 when the header was written because it had changed, 0 when
//                 a forced write found it unchanged; reset to 0 whenever it is read
//   34      478   reserved: zero when created, otherwise kept as read
//   512     ...   block n (n >= 1) at 512 + (n - 1) x block size
//
// Block (block size bytes; the block size is the table's, kept in the data-file header):
//
//   OFFSET  SIZE            DESCRIPTION
//   0       4               prior block of the chain; 0 in the chain's first block
//   4       4               next block of the chain, or next free block on the free list; 0 last
//   8       2               used bytes (unsigned) of the data area
//   10      4               BLOB ID of the value the block belongs to (also in the record field)
//   14      4               BLOB length: the stored (compressed) length of the whole value in
//                           the chain's first block, 0 in the others
//   18      block size - 18 data
//
// A chain is linked forward and backward, every block carries the value's BLOB ID, and every
// block but the last is full. Free blocks are linked through next block only and keep their
// other fields. When the table is encrypted the whole header and every whole block (block
// header included) are enciphered on disk with the table's cipher, whole 8-byte units only; the
// header in memory is always plain.
//
// Threading: a TBlobFile and its blocks belong to one table object of one session, used by one
// thread at a time (see bufferedfile.h); header reads and writes run under the shared file
// object's I/O guard.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/base/unaligned.h"
#include "engine/storage/files/bufferedfile.h"
#include "engine/storage/files/buffertable.h"
#include "engine/storage/files/tableheader.h"

namespace tb {

static_assert(std::endian::native == std::endian::little, "file images are read in place");

inline constexpr int32_t BlobHeaderSize = TABLE_FILE_HEADER_SIZE;
inline constexpr int32_t BlobBlockHeaderSize = 18;
// The block sizes a table may have (a table's settings are checked against these when it is
// created or restructured); anything else in a data-file header means the header is damaged.
inline constexpr int32_t MinBlobBlockSize = 64;
inline constexpr int32_t MaxBlobBlockSize = 65536;
// Memory counted for each cached block besides its data, when the cache is sized.
inline constexpr int32_t BlobBufferOverhead = 56;

// The header image, byte for byte as in the file.
struct TBlobHeader {
  TUnaligned<uint32_t> UpdateCount;
  uint8_t Reserved1[4];
  uint8_t Version;
  uint8_t Signature[16];
  TUnaligned<int32_t> FirstFreeBlock;
  TUnaligned<int32_t> NextBlock;
  uint8_t Changed;
  uint8_t Reserved2[478];
};
static_assert(sizeof(TBlobHeader) == BlobHeaderSize);
static_assert(offsetof(TBlobHeader, Version) == TABLE_HEADER_VERSION_OFFSET);
static_assert(offsetof(TBlobHeader, Signature) == TABLE_HEADER_SIGNATURE_OFFSET);
static_assert(offsetof(TBlobHeader, FirstFreeBlock) == 25);
static_assert(offsetof(TBlobHeader, NextBlock) == 29);
static_assert(offsetof(TBlobHeader, Changed) == 33);

// The block header image, byte for byte as in the file.
struct TBlobBlockHeader {
  TUnaligned<int32_t> PriorBlock;
  TUnaligned<int32_t> NextBlock;
  TUnaligned<uint16_t> UsedBytes;
  TUnaligned<int32_t> BlobID;
  TUnaligned<int32_t> BlobSize;
};
static_assert(sizeof(TBlobBlockHeader) == BlobBlockHeaderSize);
static_assert(offsetof(TBlobBlockHeader, UsedBytes) == 8);
static_assert(offsetof(TBlobBlockHeader, BlobID) == 10);
static_assert(offsetof(TBlobBlockHeader, BlobSize) == 14);

class TBlobFile;

// The cached image of one block: the block header as fields, the data area as the buffer's data.
// The buffer's logical size follows the used bytes (never more than the data area); the data
// area itself is always the file's full block size - 18 bytes. Every setter marks the block
// modified only when the value changes.
class TBlock final : public TBuffer {
public:
  explicit TBlock(TBlobFile& file);

  // The buffer part and the five block-header fields.
  void Assign(const TBuffer& other) override;
  // Zeroes the data area and the block header; not modified.
  void Clear(int32_t argument) override;
  // image: the block's bytes from the file (deciphered on the way in when the table is
  // encrypted; the image itself is not changed). Not modified afterwards.
  void LoadFromImage(const uint8_t* image) override;
  // image: block size bytes, filled with header and data and enciphered in place when the
  // table is encrypted. Not modified afterwards.
  void SaveToImage(uint8_t* image) override;

  uint16_t GetUsedBytes() const { return usedBytes_; }
  // Raises 10029 when n exceeds the data area.
  void SetUsedBytes(uint16_t n);
  int32_t GetBlobSize() const { return blobSize_; }
  void SetBlobSize(int32_t n);
  int32_t GetBlobID() const { return blobID_; }
  void SetBlobID(int32_t id);
  int32_t GetPriorBlock() const { return priorBlock_; }
  void SetPriorBlock(int32_t n);
  int32_t GetNextBlock() const { return nextBlock_; }
  void SetNextBlock(int32_t n);

  // Copies min(count, used bytes) bytes from data + offset, never beyond the data area, and
  // returns how many. Raises 10029 when count exceeds the data area.
  uint16_t ReadData(uint16_t offset, uint16_t count, void* dest) const;
  // Copies count bytes to data + offset, sets used bytes to offset + count and marks the block
  // modified; returns count. Raises 10029 when offset + count exceeds the data area.
  uint16_t WriteData(uint16_t offset, uint16_t count, const void* source);

  // Bytes of the data area: the file's block size - 18.
  uint16_t DataCapacity() const;

private:
  [[noreturn]] void RaiseInvalidLength() const;

  TBlobFile& blobFile_;
  int32_t priorBlock_ = 0;
  int32_t nextBlock_ = 0;
  uint16_t usedBytes_ = 0;
  int32_t blobID_ = 0;
  int32_t blobSize_ = 0;
};

// The BLOB file of one table. The table object owns it (and must outlive it), sets FileName
// to the table's BLOB file name, the block size from its data-file header, and reaches the
// cipher of an encrypted table through TBufferedTable::GetCipherContext. The in-memory header
// is the authority while the file is open; it reaches the disk only through WriteHeader.
class TBlobFile final : public TBufferedFile {
public:
  explicit TBlobFile(TBufferedTable& table);
  ~TBlobFile() override;

  // The table's block size; raises 9498 when it lies outside MinBlobBlockSize ..
  // MaxBlobBlockSize. Set before the file is opened or created; 0 (the initial value) makes
  // Open and CreateFile raise 9498.
  void SetBlockSize(int32_t blockSize);
  int32_t GetBlockSize() const { return blockSize_; }

  // --- Engine-file slots -----------------------------------------------------------------
  std::string GetFileName() const override { return FileName; }
  // Opens, reads and checks the header: 12035 for an older format, 12036 for any other
  // version or a signature digest that is neither the configured nor the default one. The
  // file is closed again when the header is refused.
  void Open() override;
  // Creates the file with a fresh header in memory (changed, so the next write stores it).
  void CreateFile() override;

  // --- Buffered-file slots ---------------------------------------------------------------
  std::unique_ptr<TBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseCorrupt() override;
  // 9479 when the file already ends beyond the engine's maximum table file size.
  void CheckCanGrow() override;
  void BufferAppended() override;
  int32_t GetMaxBufferCount() const override;
  int32_t GetMaxReadAhead() const override { return 1; }
  int32_t GetBufferSize() const override { return blockSize_; }
  int32_t GetBufferDataSize() const override { return blockSize_ - BlobBlockHeaderSize; }
  int64_t GetHeaderSize() const override { return BlobHeaderSize; }
  // The next block number - 1; -1 when the header's next block number is not positive, so that
  // a damaged header hands out no block at all (not even an append) until it is repaired.
  int32_t GetLastBufferNumber() const override;
  uint32_t GetUpdateCount() const override { return header_.UpdateCount; }
  int32_t GetCapacityStep() const override { return 32; }
  int32_t GetReadAheadCount(TBufferCursor* cursor, int direction) override;
  void ReadHeader() override;
  bool WriteHeader(bool force) override;
  void MarkHeaderChanged() override;
  void EmptyFile() override;
  // 8961 unless the free-list head and the next block number are possible.
  void CheckHeader() override;
  // Checks the header against the file's size, each finding logged through the cursor; when
  // not verifyOnly, also mends what it finds and marks the header changed. True when sound.
  bool VerifyHeader(TBufferCursor* cursor, bool verifyOnly) override;
  bool HeaderChanged() override;

  // --- Header access ---------------------------------------------------------------------
  void GetHeader(std::array<uint8_t, BlobHeaderSize>& dest) const;
  const TBlobHeader& Header() const { return header_; }
  // True for 0, or for an existing block when the file has blocks.
  bool IsFreeBlockValid(int32_t n) const;
  // The head of the free list, or the next block number (the block an allocation appends)
  // when the list is empty.
  int32_t GetFreeBlock() const;
  void SetFreeBlock(int32_t n);
  // Remote tables: the header as the server sent it with the open reply.
  void ReceiveHeader(const std::array<uint8_t, BlobHeaderSize>& image);

private:
  friend class TBlock;

  // Raises 9498 unless the block size has been set.
  void CheckBlockSize() const;
  // Scratch of one block image, for deciphering without touching the cache's read buffer.
  uint8_t* ImageScratch();

  TBlobHeader header_{};
  int32_t blockSize_ = 0;  // 0 or MinBlobBlockSize .. MaxBlobBlockSize
  std::unique_ptr<uint8_t[]> imageScratch_;  // blockSize_ bytes once used
  int32_t imageScratchSize_ = 0;
};

}  // namespace tb
