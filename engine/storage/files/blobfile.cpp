// The BLOB file and its blocks; the file layout is in blobfile.h.
#include "engine/storage/files/blobfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/rtl/cleanup.h"

namespace tb {

// --- TBlock ----------------------------------------------------------------------------------

TBlock::TBlock(TBlobFile& file) : TBuffer(file), blobFile_(file) {}

uint16_t TBlock::DataCapacity() const {
  return static_cast<uint16_t>(blobFile_.GetBufferDataSize());
}

void TBlock::RaiseInvalidLength() const {
  GetDataEngine().RaiseError(TABRA_INVALIDBLOBLEN, {.Database = blobFile_.GetDatabaseName(),
                                                    .Table = blobFile_.GetTableName()});
}

// Copies the links and counts as well as the bytes, but only when the other buffer is also a
// TBlock; from any other kind, only the base part is taken.
void TBlock::Assign(const TBuffer& other) {
  TBuffer::Assign(other);
  const auto* block = dynamic_cast<const TBlock*>(&other);
  if (block == nullptr) return;
  priorBlock_ = block->priorBlock_;
  nextBlock_ = block->nextBlock_;
  usedBytes_ = block->usedBytes_;
  blobID_ = block->blobID_;
  blobSize_ = block->blobSize_;
  // The whole data area, so that a block written from the copy carries no stale bytes.
  const size_t n = std::min({AllocatedSize(), block->AllocatedSize(), size_t{DataCapacity()}});
  std::memcpy(Data(), block->Data(), n);
  // The count is copied as it stands, even when damaged, while the exposed size is capped at the
  // data area.
  SetSize(std::min(usedBytes_, DataCapacity()));
}

void TBlock::Clear(int32_t argument) {
  TBuffer::Clear(argument);
  priorBlock_ = 0;
  nextBlock_ = 0;
  usedBytes_ = 0;
  blobID_ = 0;
  blobSize_ = 0;
  SetSize(0);
}

// Takes a whole block as stored: the header first, then the data area. The image must hold the
// full block size, since all of it is copied or decrypted.
void TBlock::LoadFromImage(const uint8_t* image) {
  const int32_t blockSize = blobFile_.GetBufferSize();
  const uint16_t capacity = DataCapacity();
  const uint8_t* bytes = image;
  // The image is read-only here, so decryption works on a copy in the file's scratch buffer. That
  // buffer is shared by all blocks of the file, so nothing may keep pointing into it after this
  // call.
  if (TCipherContext* cipher = blobFile_.Table().GetCipherContext()) {
    uint8_t* plain = blobFile_.ImageScratch();
    std::memcpy(plain, image, static_cast<size_t>(blockSize));
    GetDataEngine().DecryptBuffer(*cipher, plain, blockSize);
    bytes = plain;
  }
  TBlobBlockHeader header;
  std::memcpy(&header, bytes, sizeof header);
  priorBlock_ = header.PriorBlock;
  nextBlock_ = header.NextBlock;
  usedBytes_ = header.UsedBytes;
  blobID_ = header.BlobID;
  blobSize_ = header.BlobSize;
  Reserve(capacity);
  std::memcpy(Data(), bytes + BlobBlockHeaderSize, capacity);
  // A damaged used-bytes count stays as read (verify and repair look at it) but never widens
  // what the buffer exposes beyond its data area.
  SetSize(std::min(usedBytes_, capacity));
  // The block now equals its stored image, so there is nothing to write back.
  Modified = false;
}

// The reverse of LoadFromImage. The image must have room for a full block and is encrypted in
// place, while the block itself stays in plain form.
void TBlock::SaveToImage(uint8_t* image) {
  const int32_t blockSize = blobFile_.GetBufferSize();
  const uint16_t capacity = DataCapacity();
  TBlobBlockHeader header;
  header.PriorBlock = priorBlock_;
  header.NextBlock = nextBlock_;
  header.UsedBytes = usedBytes_;
  header.BlobID = blobID_;
  header.BlobSize = blobSize_;
  std::memcpy(image, &header, sizeof header);
  // Makes sure the full data area exists before it is copied out, because a whole capacity is
  // written however few bytes are in use.
  Reserve(capacity);
  std::memcpy(image + BlobBlockHeaderSize, Data(), capacity);
  // Has to come after both copies, since the cipher covers header and data together as one block.
  if (TCipherContext* cipher = blobFile_.Table().GetCipherContext())
    GetDataEngine().EncryptBuffer(*cipher, image, blockSize);
  Modified = false;
}

// Refuses a count beyond the data area before changing anything. Like the setters below, it leaves
// Modified alone when the value is the same, so an unchanged block is not marked for writing.
void TBlock::SetUsedBytes(uint16_t n) {
  if (n > DataCapacity()) RaiseInvalidLength();
  if (n == usedBytes_) return;
  usedBytes_ = n;
  SetSize(n);
  Modified = true;
}

void TBlock::SetBlobSize(int32_t n) {
  if (n == blobSize_) return;
  blobSize_ = n;
  Modified = true;
}

void TBlock::SetBlobID(int32_t id) {
  if (id == blobID_) return;
  blobID_ = id;
  Modified = true;
}

void TBlock::SetPriorBlock(int32_t n) {
  if (n == priorBlock_) return;
  priorBlock_ = n;
  Modified = true;
}

void TBlock::SetNextBlock(int32_t n) {
  if (n == nextBlock_) return;
  nextBlock_ = n;
  Modified = true;
}

uint16_t TBlock::ReadData(uint16_t offset, uint16_t count, void* dest) const {
  const uint16_t capacity = DataCapacity();
  if (count > capacity) RaiseInvalidLength();
  // The used-bytes count comes from the file and may be damaged: stay inside the data area.
  uint16_t n = std::min(count, usedBytes_);
  n = offset >= capacity ? 0 : std::min<uint16_t>(n, capacity - offset);
  if (n > 0) std::memcpy(dest, Data() + offset, n);
  return n;
}

// The written range must fit within one block; spreading a longer BLOB over several blocks is left
// to the caller.
uint16_t TBlock::WriteData(uint16_t offset, uint16_t count, const void* source) {
  const uint16_t capacity = DataCapacity();
  // The sum is taken in 32 bits: offset 60000 with count 10000 gives 70000 and is refused, where
  // 16 bits would wrap to 4464 and pass.
  if (count > capacity || int32_t{offset} + count > capacity) RaiseInvalidLength();
  // The block ends where this write ends, even if it held more before: offset 10 with count 5
  // leaves 15 used bytes. Pieces of a block therefore have to be written in ascending order.
  SetUsedBytes(static_cast<uint16_t>(offset + count));
  if (count > 0) std::memcpy(Data() + offset, source, count);
  // Set here too, because SetUsedBytes returns early when the count is unchanged although the
  // bytes may differ.
  Modified = true;
  return count;
}

// --- TBlobFile: life cycle -------------------------------------------------------------------

TBlobFile::TBlobFile(TBufferedTable& table) : TBufferedFile(table) {}

TBlobFile::~TBlobFile() {
  // A destructor must not throw; nothing could act on a failed close here.
  SwallowError([&] { Close(); });
}

void TBlobFile::SetBlockSize(int32_t blockSize) {
  if (blockSize < MinBlobBlockSize || blockSize > MaxBlobBlockSize)
    RaiseBufferError(TABRA_BLOBLIMIT);
  // Cached blocks have the old geometry; their data areas would not fit the new one.
  if (blockSize != blockSize_ && BufferCount() > 0) RaiseCorrupt();
  blockSize_ = blockSize;
}

// A block size of zero means SetBlockSize has not been called yet. Opening, creating and verifying
// all need it, the last as a divisor.
void TBlobFile::CheckBlockSize() const {
  if (blockSize_ == 0) RaiseBufferError(TABRA_BLOBLIMIT);
}

// The block size must be set beforehand. The header is read and its format checked before the file
// counts as open; on any failure the file is closed again and the error passed on.
void TBlobFile::Open() {
  CheckBlockSize();
  TBufferedFile::Open();
  try {
    ReadHeader();
    const uint16_t code = TableHeaderFormatError(
        GetDataEngine(), reinterpret_cast<const uint8_t*>(&header_), sizeof header_);
    if (code != TABRA_NONE) RaiseBufferError(code);
  } catch (...) {
    // The refusal is what the caller needs to hear.
    SwallowError([&] { Close(); });  // a refused file stays closed
    throw;
  }
  ResetCache();
}

// Only the header in memory is filled in here; Changed makes the next WriteHeader store it. Blocks
// are numbered from 1, so that 0 can mean no block in the free list.
void TBlobFile::CreateFile() {
  CheckBlockSize();
  TBufferedFile::CreateFile();
  header_ = TBlobHeader{};
  StampTableHeader(GetDataEngine(), reinterpret_cast<uint8_t*>(&header_));
  header_.FirstFreeBlock = 0;
  header_.NextBlock = 1;
  header_.UpdateCount = 0;
  header_.Changed = 1;
  ResetCache();
}

// --- TBlobFile: geometry and limits ----------------------------------------------------------

std::unique_ptr<TBuffer> TBlobFile::CreateBuffer() { return std::make_unique<TBlock>(*this); }

void TBlobFile::RaiseCorrupt() { RaiseBufferError(TABRA_MEMOCORRUPT); }

void TBlobFile::CheckCanGrow() {
  if (GetFileEnd() > GetDataEngine().MaxFileSize)
    RaiseTableFull(GetDataEngine().MaxFileSize, kLargestFileLimit);
}

// Counts a block added at the end. The check comes before the increment, so NextBlock never
// overflows and the highest block number is INT32_MAX - 1.
void TBlobFile::BufferAppended() {
  if (header_.NextBlock >= INT32_MAX)
    RaiseTableFull(INT32_MAX - 1, "blocks, the most a BLOB file holds");
  header_.NextBlock = header_.NextBlock + 1;
  header_.Changed = 1;
}

int32_t TBlobFile::GetMaxBufferCount() const {
  const TDataEngine& engine = GetDataEngine();
  // Memory cost of one cached block: its data area plus a fixed overhead, without the stored
  // header.
  const int64_t perBlock = int64_t{blockSize_} - BlobBlockHeaderSize + BlobBufferOverhead;
  const int64_t n =
      std::min<int64_t>(engine.MaxTableBlobBufferSize / perBlock, engine.MaxTableBlobBufferCount);
  // At least one block can be cached, even when a single block exceeds the memory allowance and
  // the division gives 0.
  return static_cast<int32_t>(std::max<int64_t>(1, n));
}

// An empty file, with NextBlock 1, gives 0; a damaged count of zero or less gives -1.
int32_t TBlobFile::GetLastBufferNumber() const {
  const int32_t next = header_.NextBlock;
  return next > 0 ? next - 1 : -1;
}

int32_t TBlobFile::GetReadAheadCount(TBufferCursor* cursor, int direction) {
  if (cursor == nullptr) return 1;
  // Raised to at least 1 because clamp needs its upper bound not to lie below the lower one.
  const int32_t limit = std::max(ReadAheadLimit(), 1);
  return std::clamp(cursor->GetReadAheadCount(limit, direction), 1, limit);
}

// Grows when the block size has grown and is otherwise reused, with its old contents left in
// place. Each caller overwrites what the one before put there.
uint8_t* TBlobFile::ImageScratch() {
  if (imageScratchSize_ < blockSize_) {
    imageScratch_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(blockSize_));
    imageScratchSize_ = blockSize_;
  }
  return imageScratch_.get();
}

// --- TBlobFile: header -----------------------------------------------------------------------

void TBlobFile::ReadHeader() {
  // Read into a local copy, so that a failed seek or read leaves the header in memory as it was.
  TBlobHeader image;
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, 0) != 0) GetDataEngine().RaiseError(TABRA_READERR, {.Table = GetFileName()});
    Read(&image, BlobHeaderSize);  // a file shorter than its header raises 9217
  }
  if (TCipherContext* cipher = Table().GetCipherContext())
    GetDataEngine().DecryptBuffer(*cipher, &image, BlobHeaderSize);
  header_ = image;
  // The stored image usually carries the flag set, since WriteHeader copies the header before
  // clearing it. What was just read has no unsaved changes.
  header_.Changed = 0;
}

// Returns whether anything was written. The update count rises with each write, which is how
// HeaderChanged notices it from another handle.
bool TBlobFile::WriteHeader(bool force) {
  if (!force && header_.Changed == 0) return false;
  header_.UpdateCount = header_.UpdateCount + 1u;
  // Encrypts a copy, because the header in memory must stay readable.
  TBlobHeader image = header_;
  if (TCipherContext* cipher = Table().GetCipherContext())
    GetDataEngine().EncryptBuffer(*cipher, &image, BlobHeaderSize);
  {
    TFileSectionGuard guard(*this);
    if (Seek(0, 0) != 0) GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = GetFileName()});
    Write(&image, BlobHeaderSize);
  }
  Table().SetWritten();
  // Cleared only after the write succeeded, so a failed write leaves the header due for another
  // try.
  header_.Changed = 0;
  return true;
}

void TBlobFile::MarkHeaderChanged() {
  header_.UpdateCount = header_.UpdateCount + 1u;
  header_.Changed = 1;
  Table().SetWritten();
}

void TBlobFile::EmptyFile() {
  TBufferedFile::EmptyFile();
  header_.Version = TABLE_FORMAT_VERSION;
  header_.UpdateCount = 0;
  header_.NextBlock = 1;
  header_.FirstFreeBlock = 0;
  header_.Changed = 1;
}

void TBlobFile::CheckHeader() {
  if (!IsFreeBlockValid(header_.FirstFreeBlock) || header_.NextBlock < 1)
    RaiseBufferError(TABRA_HEADERCORRUPT);
}

// Returns false when a fault was found, even if it was repaired. The order matters: the block
// count is put right before the free block pointer is checked against it.
bool TBlobFile::VerifyHeader(TBufferCursor* cursor, bool verifyOnly) {
  CheckBlockSize();
  bool sound = true;
  const auto log = [cursor](const char* message) {
    if (cursor != nullptr) cursor->DoLog(message);
  };

  const int64_t fileSize = GetFileSize();
  const int64_t blocksBytes = fileSize > BlobHeaderSize ? fileSize - BlobHeaderSize : 0;
  if (blocksBytes % blockSize_ != 0) {
    sound = false;
    if (verifyOnly) {
      log("BLOB blocks not aligned on even block size boundaries");
    } else {
      // A block the file ends inside of was never completely written: drop it.
      const int64_t end = BlobHeaderSize + blocksBytes / blockSize_ * blockSize_;
      {
        TFileSectionGuard guard(*this);
        if (Seek(0, end) != end)
          GetDataEngine().RaiseError(TABRA_WRITEERR, {.Table = GetFileName()});
        Write(nullptr, 0);
      }
      if (Table().ForceBufferFlush()) FlushFile();
      Table().SetWritten();
      log("BLOB blocks not aligned on even block size boundaries, error fixed");
    }
  }

  // One past the number of whole blocks, so the 1300 bytes of that example give 3. The size taken
  // before the cut serves here too, as the division drops the same remainder.
  const int64_t physicalNext = blocksBytes / blockSize_ + 1;
  if (header_.NextBlock != physicalNext) {
    sound = false;
    if (verifyOnly) {
      log("Physical BLOB block count not correct");
    } else {
      // Only a file beyond every size limit could hold more blocks than a block number counts.
      header_.NextBlock = static_cast<int32_t>(std::min<int64_t>(physicalNext, INT32_MAX));
      log("Physical BLOB block count not correct, error fixed");
    }
  }

  if (!IsFreeBlockValid(header_.FirstFreeBlock)) {
    sound = false;
    if (verifyOnly) {
      log("Invalid free BLOB block pointer in header");
    } else {
      // The blocks of the lost list stay out of use until the table is optimised.
      header_.FirstFreeBlock = 0;
      log("Invalid free BLOB block pointer in header, error fixed");
    }
  }

  if (!verifyOnly) {
    header_.Version = TABLE_FORMAT_VERSION;
    header_.Changed = 1;
  }
  return sound;
}

// Replaces the header in memory with the stored one, so unsaved header changes are lost; write
// them first.
bool TBlobFile::HeaderChanged() {
  const uint32_t before = header_.UpdateCount;
  ReadHeader();
  return header_.UpdateCount != before;
}

void TBlobFile::GetHeader(std::array<uint8_t, BlobHeaderSize>& dest) const {
  std::memcpy(dest.data(), &header_, BlobHeaderSize);
}

// Zero stands for an empty free list. Otherwise the number must name an existing block: with
// NextBlock 5, 1 to 4 are accepted.
bool TBlobFile::IsFreeBlockValid(int32_t n) const {
  if (n == 0) return true;
  return header_.NextBlock != 1 && n >= 1 && n <= GetLastBufferNumber();
}

// Without a free block this gives the number the next appended block will get. Nothing is
// reserved: the caller has to move the free list on or append the block.
int32_t TBlobFile::GetFreeBlock() const {
  const int32_t first = header_.FirstFreeBlock;
  return first != 0 ? first : static_cast<int32_t>(header_.NextBlock);
}

void TBlobFile::SetFreeBlock(int32_t n) {
  if (n == header_.FirstFreeBlock) return;
  header_.FirstFreeBlock = n;
  header_.Changed = 1;
}

// Takes over a header in the plain form GetHeader hands out, with no decryption or checking, and
// treats it as already saved.
void TBlobFile::ReceiveHeader(const std::array<uint8_t, BlobHeaderSize>& image) {
  std::memcpy(&header_, image.data(), BlobHeaderSize);
  header_.Changed = 0;
}

}  // namespace tb
