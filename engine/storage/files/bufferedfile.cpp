// The block cache of a table file; layout and threading rules are in bufferedfile.h.
#include "engine/storage/files/bufferedfile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/journal.h"
#include "engine/storage/engine/spillfile.h"
#include "platform/os/osfile.h"
#include "platform/os/osinfo.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {
// Read buffers up to this size stay allocated between misses.
constexpr int64_t kKeptReadBufferSize = 65536;
// The largest write of a flush (a single block may be larger); below the 2 GB of one transfer.
constexpr int64_t kMaxWriteSize = 262144;
// Spare buffers kept per buffer of the limit: a statement that changes many records commits
// every few times the limit's worth of records, and its cache shrinks back after each commit.
constexpr size_t kSparesPerBuffer = 4;
constexpr size_t kMinSpares = 64;
// What a cached buffer costs besides its data (the buffer object, its map entry and list links),
// as a transaction's budget of changed blocks in memory counts it.
constexpr int64_t kBufferOverhead = 192;
// The most a transaction writes to its spill at once: the oldest changed blocks, so that each
// write to the spill file carries many of them and frees room for many blocks to come.
constexpr int64_t kSpillBatchBytes = 1 << 20;
// How many times its budget in memory a transaction whose spill cannot be written may keep: as
// much as a spill of that size would have saved, a few times over, before it is refused rather
// than take the process's memory.
constexpr int64_t kSpillFallbackFactor = 4;

// The image buffer of a flush, kept by the thread between flushes: a commit flushes every
// file it changed, and a buffer allocated afresh for each of them is touched page by page
// again every time (a page fault per 4 KB written). At most one flush of a thread holds it;
// a flush that finds it taken (none does today) allocates its own.
struct TWriteScratch {
  std::unique_ptr<uint8_t[]> Bytes;
  int64_t Size = 0;
  bool Lent = false;
};
thread_local TWriteScratch writeScratch;
}  // namespace

// --- TBuffer ---------------------------------------------------------------------------------

TBuffer::TBuffer(TBufferedFile& file) : file_(file) {
  const int32_t n = file.GetBufferDataSize();
  if (n < 0 || n > UINT16_MAX) file.RaiseCorrupt();
  SetSize(static_cast<uint16_t>(n));
  zeroed_ = true;
}

TBuffer::~TBuffer() = default;

void TBuffer::Reserve(size_t n) {
  if (n <= allocated_) return;
  // Each byte is written once: the kept contents copied, the rest zeroed.
  auto grown = std::make_unique_for_overwrite<uint8_t[]>(n);
  if (allocated_ > 0) std::memcpy(grown.get(), data_.get(), allocated_);
  std::memset(grown.get() + allocated_, 0, n - allocated_);
  data_ = std::move(grown);
  allocated_ = n;
}

void TBuffer::Resize(uint16_t n) {
  Reserve(n == 0 ? 1 : n);  // always some allocation, so Data() is never null
  size_ = n;
}

void TBuffer::Pin() {
  // A wrapped count would make a pinned buffer look free to recycling and flushing.
  if (useCount_ == UINT16_MAX) file_.RaiseCorrupt();
  ++useCount_;
}

void TBuffer::Assign(const TBuffer& other) {
  zeroed_ = false;
  Modified = other.Modified;
  number_ = other.number_;
  std::memcpy(data_.get(), other.data_.get(), std::min(size_, other.size_));
}

void TBuffer::SetData(const void* source) {
  zeroed_ = false;
  std::memcpy(data_.get(), source, size_);
  Modified = true;
}

void TBuffer::GetData(void* dest) const { std::memcpy(dest, data_.get(), size_); }

void TBuffer::Clear(int32_t /*argument*/) {
  if (!zeroed_) std::memset(data_.get(), 0, allocated_);
  zeroed_ = false;
  Modified = false;
}

void TBuffer::LoadFromImage(const uint8_t* image) {
  const size_t n = static_cast<size_t>(file_.GetBufferDataSize());
  Reserve(n);
  zeroed_ = false;
  std::memcpy(data_.get(), image, n);
  Modified = false;
}

void TBuffer::SaveToImage(uint8_t* image) {
  const size_t n = static_cast<size_t>(file_.GetBufferDataSize());
  Reserve(n);
  std::memcpy(image, data_.get(), n);
  Modified = false;
}

bool TBuffer::Equals(const TBuffer& other) const {
  if (other.allocated_ < size_) return false;  // the other holds fewer bytes than compared
  return std::memcmp(data_.get(), other.data_.get(), size_) == 0;
}

bool TBuffer::EqualsData(const void* bytes) const {
  return std::memcmp(data_.get(), bytes, size_) == 0;
}

// --- TBufferedFile: life cycle -----------------------------------------------------------

TBufferedFile::TBufferedFile(TBufferedTable& table) : table_(table) {}

TBufferedFile::~TBufferedFile() {
  // A destructor must not throw; closing reports nothing that could still be acted on.
  SwallowError([&] { Close(); });
  DropBuffers();
  FreeDetached();
  spares_.clear();
}

void TBufferedFile::Open() {
  if (!IsOpen()) {
    ForgetHeldFile();
    TEngineFile::Open();
  }
}

void TBufferedFile::Close() {
  if (IsOpen()) DropBuffers();
  // The next open may have another geometry (a restructured table).
  spares_.clear();
  ForgetHeldFile();
  TEngineFile::Close();
}

void TBufferedFile::KeepImages(const std::vector<uint8_t>& key) {
  TBaseFile* file = File();
  if (!IsOpen() || file == nullptr || images_.HeldBytes() == 0 || !direct_.empty() ||
      HasModifiedBuffers())
    return;
  TKeptImages kept;
  images_.Release(kept);
  if (kept.Empty()) return;
  kept.Key = key;
  file->KeepImages(std::move(kept));
}

void TBufferedFile::TakeKeptImages(const std::vector<uint8_t>& key) {
  TBaseFile* file = File();
  if (!IsOpen() || file == nullptr) return;
  TKeptImages kept = file->TakeImages();
  if (kept.Empty() || kept.Key != key || !UseImages || InMemory || NoSync || Temporary) return;
  images_.Adopt(kept);
}

void TBufferedFile::CreateFile() {
  ForgetHeldFile();
  TEngineFile::CreateFile();
}

void TBufferedFile::ForgetHeldFile() {
  heldFor_ = nullptr;
  held_ = nullptr;
  directOff_ = false;
}

void TBufferedFile::ResetCache() {
  images_.Clear();
  directOff_ = false;
  bufferLimit_ = GetMaxBufferCount();
  readAheadLimit_ = GetMaxReadAhead();
  // The list grows with the buffers made: room for the whole limit up front would cost a
  // table created for one statement (whose data file's limit, before its record size is known,
  // is the engine's largest) hundreds of KB, taken and given back per statement.
  spareLimit_ =
      std::max(kMinSpares, kSparesPerBuffer * static_cast<size_t>(std::max(bufferLimit_, 0)));
  if (spares_.size() > spareLimit_) spares_.resize(spareLimit_);
  // Room for every spare this file could come to hold: retiring a buffer never allocates, so it
  // cannot fail half-way through a pass over the cache. Only buffers made here become spares,
  // so room for as many as were made (up to the limit) is enough; TakeBuffer adds room before
  // it makes another. (Room for the whole limit up front would cost a table created for one
  // statement, before its record size is known, hundreds of KB.)
  spares_.reserve(std::min(spareLimit_, std::max(kMinSpares, buffersMade_)));
}

void TBufferedFile::EmptyFile() {
  images_.Clear();
  {
    TFileSectionGuard guard(*this);
    SeekTo(GetHeaderSize(), TABRA_WRITEERR);
    Write(nullptr, 0);  // the file now ends after its header
  }
  if (table_.ForceBufferFlush()) FlushFile();
  table_.SetWritten();
}

int64_t TBufferedFile::GetFileEnd() const {
  return GetHeaderSize() + static_cast<int64_t>(GetLastBufferNumber()) * GetBufferSize();
}

int32_t TBufferedFile::GetReadAheadCount(TBufferCursor* /*cursor*/, int /*direction*/) {
  return 1;
}

void TBufferedFile::GetScatteredReadAhead(TBufferCursor* /*cursor*/, int32_t /*n*/,
                                          int /*direction*/, int32_t /*limit*/,
                                          std::vector<int32_t>& /*blocks*/) {}

void TBufferedFile::RaiseBufferError(uint16_t code) const {
  GetDataEngine().RaiseError(code, {.Database = GetDatabaseName(), .Table = GetTableName()});
}

void TBufferedFile::RaiseTableFull(int64_t limit, const char* what) const {
  // The message names the table; which of its files is full, and at which limit, is told
  // beside it, for the log and whoever reads the error's details.
  GetDataEngine().RaiseError(
      TABRA_TABLEFULL, {.Database = GetDatabaseName(),
                        .Table = GetTableName(),
                        .Message = GetFileName() + " has reached " + std::to_string(limit) + " " +
                                   what});
}

// A seek that does not land where asked would make the transfer after it hit the wrong bytes.
void TBufferedFile::SeekTo(int64_t offset, uint16_t errorCode) {
  if (Seek(0, offset) != offset) GetDataEngine().RaiseError(errorCode, {.Table = GetFileName()});
}

int64_t TBufferedFile::BlockOffset(int32_t n) const {
  return GetHeaderSize() + static_cast<int64_t>(n - 1) * GetBufferSize();
}

// --- Fetching --------------------------------------------------------------------------------

bool TBufferedFile::FetchBuffer(TBufferCursor* cursor, int32_t clearArgument, TBuffer*& out,
                                int direction, bool allowReadAhead, int32_t n) {
  if (n <= 0) RaiseCorrupt();
  int64_t last = GetLastBufferNumber();

  if (n == last + 1) {
    CheckCanGrow();
    // Cached numbers never pass the block count; a cached block n would be numbered twice.
    if (FindBuffer(n) != nullptr || FindDirect(n) != nullptr || spill_.Holds(n)) RaiseCorrupt();
    TBuffer* buffer = MovesBlocksDirectly() ? ObtainDirect(clearArgument, n, true) : nullptr;
    if (buffer == nullptr) buffer = ObtainBuffer(clearArgument, n);
    buffer->Pin();
    try {
      BufferAppended();
    } catch (...) {
      // The block was not appended after all.
      if (buffer->direct_) {
        buffer->Unpin();
        buffer->detached_ = true;  // its last release keeps nothing of it
        ReleaseDirect(buffer);
      } else {
        DiscardBuffer(buffer);
      }
      throw;
    }
    out = buffer;
    return true;
  }

  TBuffer* buffer = FindRecent(n);
  if (buffer != nullptr) {
    MoveToMRU(buffer);
  } else if ((buffer = FindDirect(n)) != nullptr) {
    // Handed out past the cache and still in use: the same buffer again.
  } else {
    // Miss. Under lazy change detection the first miss of a cursor operation is where changes
    // by other processes are noticed; the table then has dropped its caches already.
    if (cursor != nullptr && !table_.StrictChangeDetection() && cursor->ReadLockOnMiss())
      return false;
    last = GetLastBufferNumber();
    // Beyond the appendable block nothing exists; reading there could only hand out stale
    // bytes past the logical end of the file as if they were a block.
    if (n > last + 1) RaiseCorrupt();
    if (spill_.Holds(n)) {
      // Changed by the transaction and moved out of memory: newer than the file.
      buffer = LoadBlock(clearArgument, n, nullptr);
      if (buffer == nullptr || buffer->number_ != n) RaiseCorrupt();
      buffer->Pin();
      out = buffer;
      return true;
    }
    if (n <= last && MovesBlocksDirectly()) {
      if (TBuffer* direct = ObtainDirect(clearArgument, n, false)) {
        direct->Pin();
        out = direct;
        return true;
      }
    }
    int32_t count = 1;
    if (allowReadAhead && direction != 0) {
      count = GetReadAheadCount(cursor, direction);
      count = std::min(count, std::max(readAheadLimit_, 1));
      // Stay inside blocks 1 .. last: forward up to the last block, backward down to block 1.
      count = static_cast<int32_t>(std::min<int64_t>(count, direction == 2 ? n : last - n + 1));
      count = std::min(count, INT32_MAX / std::max(GetBufferSize(), 1));  // one read's size
      count = std::max(count, 1);
      if (count == 1 && cursor != nullptr) ReadScattered(cursor, clearArgument, n, direction);
    }
    buffer = ReadBlocks(clearArgument, n, direction, count);
  }

  if (buffer == nullptr || buffer->number_ != n) RaiseCorrupt();
  buffer->Pin();
  out = buffer;
  return true;
}

void TBufferedFile::ReleaseOutside(TBuffer* buffer) {
  if (buffer->direct_) {
    if (buffer->useCount_ == 0) ReleaseDirect(buffer);
    return;
  }
  if (buffer->detached_ && buffer->useCount_ == 0) {
    auto it = std::find(detached_.begin(), detached_.end(), buffer);
    if (it != detached_.end()) {
      detached_.erase(it);
      delete buffer;
    }
  }
}

TBuffer* TBufferedFile::ReadBlocks(int32_t clearArgument, int32_t n, int direction,
                                   int32_t count) {
  const int64_t blockSize = GetBufferSize();
  const int32_t first = direction == 2 ? n - count + 1 : n;
  // The range is published before anything can flush (recycling inside the walk below).
  readSize_ = blockSize * count;
  readOffset_ = BlockOffset(first);
  struct TReadEnd {
    TBufferedFile& f;
    ~TReadEnd() {
      // A small read buffer is kept for the next miss; a large one goes with its read.
      if (f.readBufferSize_ > kKeptReadBufferSize) {
        f.readBuffer_.reset();
        f.readBufferSize_ = 0;
      }
      f.readSize_ = 0;
      f.readOffset_ = 0;
    }
  } readEnd{*this};

  if (count == 1) {
    if (const uint8_t* image = ImageOf(n, true)) {
      // Loaded straight from its chunk, which stays while it is read even when the recycling
      // of a buffer flushes a block of it.
      images_.Pin(images_.ChunkStart(n));
      auto unpin = ScopeExit([&] { images_.Unpin(); });
      return LoadBlock(clearArgument, n, image);
    }
  }
  ResizeReadBuffer(readSize_);
  // Blocks written to the cache may not have reached the file yet while the table keeps its
  // changes in the cache (exclusive or in a transaction) and has written: the file may then
  // end early.
  const bool acceptShort = (Exclusive || table_.IsInTransaction()) && table_.IsWritten();
  int32_t bytesRead = 0;
  if (ReadFromImages(first, count, readBuffer_.get())) {
    bytesRead = static_cast<int32_t>(readSize_);
  } else {
    TFileSectionGuard guard(*this);
    SeekTo(readOffset_, TABRA_READERR);
    bytesRead = Read(readBuffer_.get(), static_cast<int32_t>(readSize_), acceptShort);
    ++readCount_;
  }
  const int32_t blocksRead =
      bytesRead > 0 ? static_cast<int32_t>(bytesRead / blockSize) : 0;  // first m of the range

  // The block asked for is obtained last, so that recycling inside the walk cannot take it.
  TBuffer* out = nullptr;
  if (direction == 2) {
    for (int32_t i = 0; i < blocksRead; ++i) {
      if (TBuffer* b = LoadBlock(clearArgument, first + i, readBuffer_.get() + i * blockSize))
        out = b;
    }
  } else {
    for (int32_t i = blocksRead - 1; i >= 0; --i) {
      if (TBuffer* b = LoadBlock(clearArgument, first + i, readBuffer_.get() + i * blockSize))
        out = b;
    }
  }
  return out;
}

TBuffer* TBufferedFile::LoadBlock(int32_t clearArgument, int32_t n, const uint8_t* image) {
  // A block handed out past the cache is newer than the file while in use, and must not be
  // cached beside it.
  if (!direct_.empty() && FindDirect(n) != nullptr) return nullptr;
  // A block the transaction spilled is newer than the file: its image comes from the spill.
  const bool spilled = spill_.Holds(n);
  if (TBuffer* cached = FindBuffer(n)) {
    // A cached block in use or modified is newer than the file: keep it as it is; so is a
    // spilled one, which the spill holds as it is cached.
    if (cached->useCount_ == 0 && !cached->Modified && !spilled) {
      try {
        cached->LoadFromImage(image);
      } catch (...) {
        DiscardBuffer(cached);  // its contents are no longer the block's
        throw;
      }
    }
    return nullptr;
  }
  if (spilled || image == nullptr) image = SpilledImage(n);
  TBuffer* buffer = ObtainBuffer(clearArgument, n);
  try {
    buffer->LoadFromImage(image);
  } catch (...) {
    DiscardBuffer(buffer);  // a cleared buffer must not pass for the block
    throw;
  }
  return buffer;
}

void TBufferedFile::ReadScattered(TBufferCursor* cursor, int32_t clearArgument, int32_t n,
                                  int direction) {
  // A transaction's cache holds its changes and grows to keep them; blocks read ahead would
  // only make it grow further.
  if (table_.IsInTransaction()) return;
  scattered_.clear();
  GetScatteredReadAhead(cursor, n, direction, std::max(readAheadLimit_, 1) - 1, scattered_);
  if (scattered_.empty()) return;
  const int32_t last = GetLastBufferNumber();
  std::erase_if(scattered_, [&](int32_t b) {
    return b < 1 || b > last || b == n || FindBuffer(b) != nullptr;
  });
  std::sort(scattered_.begin(), scattered_.end());
  scattered_.erase(std::unique(scattered_.begin(), scattered_.end()), scattered_.end());
  // Loaded before block n, which is obtained last so that no recycling can take it.
  try {
    for (size_t first = 0; first < scattered_.size();) {
      size_t end = first + 1;
      while (end < scattered_.size() && scattered_[end] == scattered_[end - 1] + 1) ++end;
      ReadBlocks(clearArgument, scattered_[first], 1, static_cast<int32_t>(end - first));
      first = end;
    }
  } catch (const ETabraEngineError& e) {
    // A block read ahead that cannot be read (a damaged table) must not fail the read of
    // block n: the read that needs it meets the same error and reports it.
    if (e.ErrorCode() != TABRA_READERR) throw;
  }
}

const uint8_t* TBufferedFile::ImageOf(int32_t n, bool alone) {
  // Files in memory gain nothing, and scratch tables are read once.
  if (!UseImages || InMemory || NoSync || Temporary) return nullptr;
  const int64_t blockSize = GetBufferSize();
  if (blockSize <= 0 || TBlockImageCache::kChunkBytes / blockSize <= 1)
    return nullptr;  // a chunk of one block is the plain read
  // A file whose blocks the chunks cannot hold whole would have its chunks pushed out before
  // they are read again: its chunks hold one block each, read only for a block asked for alone
  // (a look-up), so that each costs the read it always did and the next statement finds it; a
  // run of blocks is read as it always was.
  const int64_t last = GetLastBufferNumber();
  const bool large = last * blockSize > TBlockImageCache::kMaxFileBytes;
  images_.SetBlockSize(blockSize, large);
  if (const uint8_t* image = images_.Find(n)) return image;
  if (large && !alone) return nullptr;
  // Only blocks the header counts: bytes past them are no block of the table (yet).
  const int32_t start = images_.ChunkStart(n);
  const int64_t blocks = std::min<int64_t>(images_.ChunkBlocks(), last - start + 1);
  if (n - start >= blocks) return nullptr;
  uint8_t* room = images_.Reserve(start);
  if (room == nullptr) return nullptr;
  int32_t bytesRead = 0;
  {
    TFileSectionGuard guard(*this);
    SeekTo(BlockOffset(start), TABRA_READERR);
    bytesRead = Read(room, static_cast<int32_t>(blocks * blockSize), true);
    ++readCount_;
  }
  images_.Keep(start, bytesRead);
  return images_.Find(n);  // nil when the file ends before n: the plain read decides
}

bool TBufferedFile::ReadFromImages(int32_t first, int32_t count, uint8_t* dest) {
  const int64_t blockSize = GetBufferSize();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* image = ImageOf(first + i);
    if (image == nullptr) return false;
    std::memcpy(dest + i * blockSize, image, static_cast<size_t>(blockSize));
  }
  return true;
}

const uint8_t* TBufferedFile::StoredImage(int32_t n) {
  if (n <= 0 || n > GetLastBufferNumber() || Journal != nullptr || table_.IsInTransaction())
    return nullptr;
  if (FindBuffer(n) != nullptr || (!direct_.empty() && FindDirect(n) != nullptr)) return nullptr;
  if (MovesBlocksDirectly()) return nullptr;
  return ImageOf(n, true);
}

int32_t TBufferedFile::ReadImages(int32_t first, int32_t count, uint8_t* dest) {
  const int64_t blockSize = GetBufferSize();
  if (first <= 0 || count <= 0 || blockSize <= 0) return 0;
  const int64_t bytes = blockSize * count;
  if (bytes > INT32_MAX) RaiseCorrupt();  // one transfer; callers ask for far less
  // A small file's run comes from the second level, which keeps it: the next scan, also the
  // next statement's (the chunks pass to the file's next table object), reads nothing.
  if (GetLastBufferNumber() * blockSize <= kSmallScanFileBytes &&
      ReadFromImages(first, count, dest))
    return count;
  int32_t bytesRead = 0;
  {
    TFileSectionGuard guard(*this);
    SeekTo(BlockOffset(first), TABRA_READERR);
    bytesRead = Read(dest, static_cast<int32_t>(bytes), true);
    ++readCount_;
  }
  return bytesRead > 0 ? static_cast<int32_t>(bytesRead / blockSize) : 0;
}

bool TBufferedFile::HasModifiedBuffers() const {
  if (Journal != nullptr || !spill_.Empty()) return true;
  const auto modified = [](const std::unique_ptr<TBuffer>& b) {
    return b->Modified && !b->detached_;
  };
  return std::any_of(buffers_.begin(), buffers_.end(), modified) ||
         std::any_of(direct_.begin(), direct_.end(), modified);
}

bool TBufferedFile::IsBlockModified(int32_t n) const {
  if (Journal != nullptr || spill_.Holds(n)) return true;
  const TBuffer* buffer = FindBuffer(n);
  if (buffer == nullptr) buffer = FindDirect(n);
  return buffer != nullptr && buffer->Modified;
}

void TBufferedFile::ResizeReadBuffer(int64_t size) {
  if (size <= readBufferSize_) return;
  readBuffer_.reset();
  readBufferSize_ = 0;
  readBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  readBufferSize_ = size;
}

void TBufferedFile::ResizeWriteBuffer(int64_t size) {
  if (size <= writeBufferSize_) return;
  writeBuffer_.reset();
  writeBufferSize_ = 0;
  writeBuffer_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
  writeBufferSize_ = size;
}

// --- Buffer list and MRU list ----------------------------------------------------------------

namespace {
constexpr int VictimScanLimit = 64;
}  // namespace

TBuffer* TBufferedFile::FindVictim() {
  for (int scanned = 0; scanned < VictimScanLimit && lruTail_ != nullptr; ++scanned) {
    TBuffer* b = lruTail_;
    if (!b->Modified && b->useCount_ == 0) return b;
    if (b == mruHead_) break;  // the only buffer
    MoveToMRU(b);
  }
  return nullptr;
}

TBuffer* TBufferedFile::ObtainBuffer(int32_t clearArgument, int32_t n) {
  if (static_cast<int64_t>(buffers_.size()) >= bufferLimit_)
    return RecycleBuffer(clearArgument, n);
  return NewBuffer(clearArgument, n);
}

std::unique_ptr<TBuffer> TBufferedFile::TakeBuffer() {
  if (spares_.empty()) {
    // Room for the new buffer among the spares first (ResetCache): should that fail, nothing
    // was made.
    const size_t room = std::min(spareLimit_, buffersMade_ + 1);
    if (spares_.capacity() < room)
      spares_.reserve(std::min(spareLimit_, std::max(room, 2 * spares_.capacity())));
    std::unique_ptr<TBuffer> made = CreateBuffer();
    ++buffersMade_;
    return made;
  }
  std::unique_ptr<TBuffer> buffer = std::move(spares_.back());
  spares_.pop_back();
  // The size a new buffer starts with; the caller's Clear does the rest of making it new.
  const int32_t size = GetBufferDataSize();
  if (size < 0 || size > UINT16_MAX) RaiseCorrupt();
  buffer->SetSize(static_cast<uint16_t>(size));
  return buffer;
}

void TBufferedFile::RetireBuffer(std::unique_ptr<TBuffer> buffer) {
  if (spares_.size() >= spareLimit_) return;  // freed here
  buffer->next_ = nullptr;
  buffer->prior_ = nullptr;
  buffer->evicted_ = false;
  buffer->detached_ = false;
  buffer->direct_ = false;
  buffer->useCount_ = 0;  // a failed append discards the block it had pinned
  buffer->Modified = false;
  spares_.push_back(std::move(buffer));
}

TBuffer* TBufferedFile::NewBuffer(int32_t clearArgument, int32_t n) {
  std::unique_ptr<TBuffer> owned = TakeBuffer();
  owned->Clear(clearArgument);
  owned->SetNumber(n);
  TBuffer* buffer = owned.get();
  // Everything that can fail comes before the buffer is owned by the list, so that a failure
  // frees a buffer that nothing else knows.
  byNumber_.Reserve(buffers_.size() + 1);
  buffer->slot_ = buffers_.size();
  buffers_.push_back(std::move(owned));
  byNumber_.Insert(n, buffer);  // room reserved: cannot fail
  AddToMRU(buffer);
  return buffer;
}

TBuffer* TBufferedFile::RecycleBuffer(int32_t clearArgument, int32_t n) {
  TBuffer* victim = FindVictim();
  // Inside a transaction nothing may be written before the commit.
  if (victim == nullptr && !table_.IsInTransaction() && FlushBuffers(true))
    victim = FindVictim();
  // Inside one, past its budget in memory, the oldest changed blocks go to its spill instead.
  if (victim == nullptr && table_.IsInTransaction() &&
      static_cast<int64_t>(buffers_.size()) >= TransactionBufferLimit() && SpillOldest())
    victim = FindVictim();
  // A spill that could not be written: the blocks stay in memory up to a bound, where the
  // spill is tried once more (the folder may have room again) and the transaction refused
  // when it still cannot be written.
  if (victim == nullptr && table_.IsInTransaction() && spillFailed_ &&
      static_cast<int64_t>(buffers_.size()) >= SpillFallbackLimit()) {
    spillFailed_ = false;
    if (!SpillOldest()) RefuseTransaction({.AtCommit = false});
    victim = FindVictim();
  }
  if (victim == nullptr) {
    // The list itself grows geometrically as buffers are added; reserving each small step
    // would copy it whole every time. Inside a transaction the changed blocks stay until the
    // commit, so the limit grows geometrically too: by the capacity step alone, a transaction
    // that changes many blocks would search the list for a victim (in vain, and moving every
    // buffer it passes) every few blocks it adds. The commit's shrink sets the limit back.
    int64_t step = std::max(GetCapacityStep(), 1);
    int64_t grown = bufferLimit_;
    if (table_.IsInTransaction()) {
      step = std::max(step, static_cast<int64_t>(buffers_.size() / 8));
      grown += step;
      // No further than the budget while the spill takes the rest, nor than the bound of a
      // spill that cannot be written, where RecycleBuffer looks again.
      grown = std::min(grown, std::max<int64_t>(spillFailed_ ? SpillFallbackLimit()
                                                             : TransactionBufferLimit(),
                                                static_cast<int64_t>(buffers_.size()) +
                                                    std::max(GetCapacityStep(), 1)));
    } else {
      grown += step;
    }
    bufferLimit_ = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
    return NewBuffer(clearArgument, n);
  }

  if (FindBuffer(victim->number_) != victim) RaiseCorrupt();
  // Cleared while still filed under its old number, so that a failing Clear leaves the cache
  // as it was. Renumbering cannot fail: the map holds as many entries as before.
  victim->Clear(clearArgument);
  byNumber_.Erase(victim->number_);
  victim->SetNumber(n);
  byNumber_.Insert(n, victim);
  MoveToMRU(victim);
  return victim;
}

std::unique_ptr<TBuffer> TBufferedFile::Unlist(TBuffer* buffer) {
  const size_t at = buffer->slot_;
  if (at >= buffers_.size() || buffers_[at].get() != buffer) RaiseCorrupt();
  std::unique_ptr<TBuffer> owned = std::move(buffers_[at]);
  if (at + 1 != buffers_.size()) {
    buffers_[at] = std::move(buffers_.back());
    buffers_[at]->slot_ = at;
  }
  buffers_.pop_back();
  byNumber_.Erase(buffer->number_);
  return owned;
}

void TBufferedFile::DiscardBuffer(TBuffer* buffer) {
  if (FindBuffer(buffer->number_) != buffer) RaiseCorrupt();
  RemoveFromMRU(buffer);
  RetireBuffer(Unlist(buffer));
}

bool TBufferedFile::FreeOneBuffer() {
  TBuffer* victim = FindVictim();
  // Inside a transaction nothing may be written before the commit.
  if (victim == nullptr && !table_.IsInTransaction() && FlushBuffers(true))
    victim = FindVictim();
  if (victim == nullptr) return false;
  DiscardBuffer(victim);
  return true;
}

void TBufferedFile::DropBuffers() {
  // The file's bytes are no more to be trusted than its blocks.
  images_.Clear();
  // Nor is what a transaction spilled: it goes with the blocks it stood for.
  spill_.Clear();
  spillFailed_ = false;
  spillRefused_ = false;
  spillWarned_ = false;
  // Blocks handed out past the cache are forgotten like cached ones: their users still hold
  // them, but nothing of them is written.
  for (auto& owned : direct_) owned->detached_ = true;
  for (auto& owned : buffers_) {
    TBuffer* b = owned.get();
    b->next_ = nullptr;
    b->prior_ = nullptr;
    if (b->useCount_ > 0) {
      // Its user still holds it (a fetch that found the table changed drops the caches while
      // the walk may hold another block): keep it alive until released.
      b->detached_ = true;
      detached_.push_back(owned.release());
    } else {
      RetireBuffer(std::move(owned));
    }
  }
  buffers_.clear();
  byNumber_.Clear();
  mruHead_ = nullptr;
  lruTail_ = nullptr;
}

void TBufferedFile::FreeDetached() {
  for (TBuffer* b : detached_) delete b;
  detached_.clear();
}

void TBufferedFile::ShrinkCache() {
  const int32_t limit = GetMaxBufferCount();
  if (static_cast<int64_t>(buffers_.size()) <= limit) {
    bufferLimit_ = std::max(static_cast<int32_t>(buffers_.size()), limit);
    return;
  }
  // The least recently used clean, unpinned buffers leave, all in one pass over the list;
  // when those are too few, the modified ones are written first (not inside a transaction)
  // so that they can go too.
  size_t excess = buffers_.size() - static_cast<size_t>(limit);
  auto choose = [&] {
    for (TBuffer* b = lruTail_; b != nullptr && excess > 0;) {
      TBuffer* prior = b->prior_;
      if (!b->Modified && b->useCount_ == 0) {
        RemoveFromMRU(b);
        b->evicted_ = true;
        --excess;
      }
      b = prior;
    }
  };
  const size_t wanted = excess;
  choose();
  if (excess > 0 && !table_.IsInTransaction() && FlushBuffers(true)) choose();
  // When most buffers leave (a commit of a large transaction), the map is emptied and the few
  // that stay are filed again, instead of erasing the leavers one by one at scattered slots.
  // Filing them cannot fail: the map is cleared with room for them (and made small again when
  // a large transaction had grown it, so that every later commit does not clear it whole).
  const bool refile = (wanted - excess) * 2 > buffers_.size();
  if (refile) byNumber_.Clear(buffers_.size() - (wanted - excess));
  size_t kept = 0;
  for (size_t i = 0; i < buffers_.size(); ++i) {
    TBuffer* b = buffers_[i].get();
    if (b->evicted_) {
      if (!refile) byNumber_.Erase(b->number_);
      RetireBuffer(std::move(buffers_[i]));
    } else {
      if (kept != i) buffers_[kept] = std::move(buffers_[i]);
      b->slot_ = kept++;
      if (refile) byNumber_.Insert(b->number_, b);
    }
  }
  buffers_.resize(kept);
  bufferLimit_ = std::max(static_cast<int32_t>(buffers_.size()), limit);
}

// --- Flushing --------------------------------------------------------------------------------

namespace {

// Puts `list` in ascending order of Number in one pass when its numbers are exactly the range
// from the least to the greatest, each once: the changed blocks of a run of appends, which the
// cache lists in the order its buffers were recycled. False otherwise, every entry kept but
// the order mixed.
template <class TEntry>
bool PlaceDenseRange(std::vector<TEntry>& list) {
  if (list.empty()) return true;
  const auto [least, greatest] = std::minmax_element(
      list.begin(), list.end(), [](const TEntry& a, const TEntry& b) { return a.Number < b.Number; });
  const int64_t first = least->Number;
  if (int64_t{greatest->Number} - first + 1 != static_cast<int64_t>(list.size())) return false;
  // Each swap puts one entry in its place, so this ends after at most size swaps; an entry whose
  // place holds its number already is a second of that number.
  for (size_t i = 0; i < list.size(); ++i) {
    for (auto at = static_cast<size_t>(list[i].Number - first); at != i;
         at = static_cast<size_t>(list[i].Number - first)) {
      if (list[at].Number == list[i].Number) return false;
      std::swap(list[i], list[at]);
    }
  }
  return true;
}

}  // namespace

bool TBufferedFile::FlushBuffers(bool recycling) {
  if (!recycling) {
    // A refused transaction writes nothing; any other ends its spill's failure here.
    if (spillRefused_) RefuseTransaction({.AtCommit = true});
    spillFailed_ = false;
    spillWarned_ = false;
  }
  // Blocks written in place since the last flush count as written by this one.
  const bool wroteDirectly = !recycling && directWritten_;
  if (!recycling) directWritten_ = false;
  flushList_.clear();
  for (const auto& owned : buffers_) {
    TBuffer* b = owned.get();
    if (!b->Modified) continue;
    if (b->useCount_ > 0) {
      if (!recycling) RaiseCorrupt();
      continue;
    }
    // Blocks of a read in progress are newer in the cache than the bytes just read; once
    // written and clean they would be overwritten from the read buffer.
    if (InReadRange(b->number_)) continue;
    flushList_.push_back({b->number_, b});
  }
  // The blocks a transaction spilled go with the rest when its changes are written (never
  // by a recycling flush, which no transaction makes); a block changed again since it was
  // spilled is written from its buffer.
  const bool withSpill = !recycling && !spill_.Empty();
  if (flushList_.empty() && !withSpill) return wroteDirectly;
  // In block order, so that each run of consecutive blocks goes out with one write.
  const auto byNumber = [](const TFlushEntry& a, const TFlushEntry& b) {
    return a.Number < b.Number;
  };
  if (!PlaceDenseRange(flushList_)) std::sort(flushList_.begin(), flushList_.end(), byNumber);
  if (withSpill) {
    const auto cached = static_cast<std::ptrdiff_t>(flushList_.size());
    flushList_.reserve(flushList_.size() + spill_.Count());
    spill_.Visit([&](int32_t n) {
      const TBuffer* b = FindBuffer(n);
      if (b == nullptr || !b->Modified) flushList_.push_back({n, nullptr});
    });
    std::inplace_merge(flushList_.begin(), flushList_.begin() + cached, flushList_.end(),
                       byNumber);
  }

  struct TWriteEnd {
    TBufferedFile& f;
    bool borrowed = false;
    ~TWriteEnd() {
      // The thread's buffer goes back unless a block larger than a run made it grow.
      if (borrowed && f.writeBufferSize_ <= kMaxWriteSize) {
        writeScratch.Bytes = std::move(f.writeBuffer_);
        writeScratch.Size = f.writeBufferSize_;
      }
      if (borrowed) writeScratch.Lent = false;
      f.writeBuffer_.reset();
      f.writeBufferSize_ = 0;
      f.flushList_.clear();
    }
  } writeEnd{*this};
  if (!writeScratch.Lent && writeBuffer_ == nullptr) {
    writeBuffer_ = std::move(writeScratch.Bytes);
    writeBufferSize_ = writeBuffer_ != nullptr ? writeScratch.Size : 0;
    writeScratch.Size = 0;
    writeScratch.Lent = true;
    writeEnd.borrowed = true;
  }

  size_t runStart = 0;
  for (size_t i = 1; i <= flushList_.size(); ++i) {
    if (i == flushList_.size() || flushList_[i].Number != flushList_[i - 1].Number + 1) {
      WriteRun(runStart, i);
      runStart = i;
    }
  }
  // Every spilled block is written: the spill has done its part.
  if (withSpill) spill_.Clear();
  return true;
}

bool TBufferedFile::InReadRange(int32_t n) const {
  if (readSize_ <= 0) return false;
  const int64_t offset = BlockOffset(n);
  return offset >= readOffset_ && offset < readOffset_ + readSize_;
}

void TBufferedFile::BuildImage(TBuffer& buffer, uint8_t* image) {
  // Bytes of a block image beyond the buffer's data are not left to chance.
  const int64_t blockSize = GetBufferSize();
  const int64_t dataSize = std::clamp<int64_t>(GetBufferDataSize(), 0, blockSize);
  if (dataSize < blockSize)
    std::memset(image + dataSize, 0, static_cast<size_t>(blockSize - dataSize));
  buffer.SaveToImage(image);
}

void TBufferedFile::WriteRun(size_t first, size_t last) {
  const int64_t blockSize = GetBufferSize();
  const int64_t size = blockSize * static_cast<int64_t>(last - first);
  if (size > kMaxWriteSize && last - first > 1) {
    // A long run goes out in pieces, so that the image of one write stays small (a large one
    // would be a fresh allocation, touched page by page, on every flush).
    const auto blocks = static_cast<size_t>(std::max<int64_t>(kMaxWriteSize / blockSize, 1));
    for (size_t from = first; from < last; from += std::min(blocks, last - from))
      WriteRun(from, from + std::min(blocks, last - from));
    return;
  }
  // A commit's journal takes the images built straight into its record (one copy less than
  // building them in the write buffer and having the record copy them).
  TWriteJournal* const journal = IsOpen() ? Journal : nullptr;
  if (journal == nullptr) ResizeWriteBuffer(size);
  const int32_t firstBlock = flushList_[first].Number;
  const auto count = static_cast<int32_t>(last - first);
  const auto buildImages = [&](uint8_t* images) {
    for (size_t i = first; i < last;) {
      uint8_t* image = images + static_cast<int64_t>(i - first) * blockSize;
      if (TBuffer* b = flushList_[i].Buffer) {
        BuildImage(*b, image);
        ++i;
        continue;
      }
      // Spilled blocks, as many as lie one after another in the spill with one read.
      size_t end = i + 1;
      while (end < last && flushList_[end].Buffer == nullptr) ++end;
      const int32_t run = spill_.RunFrom(flushList_[i].Number, static_cast<int32_t>(end - i));
      if (run <= 0 || !spill_.LoadRun(flushList_[i].Number, run, image)) RaiseSpillReadError();
      i += static_cast<size_t>(run);
    }
  };
  try {
    if (journal != nullptr) {
      TFileSectionGuard guard(*this);
      SeekTo(BlockOffset(firstBlock), TABRA_WRITEERR);
      uint8_t* images = journal->BeginWrite(*this, static_cast<int32_t>(size));
      try {
        buildImages(images);
        // The kept chunks hold what the file holds once the commit is applied (forgotten
        // below when the record fails).
        images_.UpdateWritten(firstBlock, count, images);
        ++writeCount_;
        journal->FinishWrite();
      } catch (...) {
        journal->AbortWrite();
        throw;
      }
    } else {
      buildImages(writeBuffer_.get());
      {
        TFileSectionGuard guard(*this);
        SeekTo(BlockOffset(firstBlock), TABRA_WRITEERR);
        ++writeCount_;
        Write(writeBuffer_.get(), static_cast<int32_t>(size));
      }
      // The kept chunks hold what the file holds now.
      images_.UpdateWritten(firstBlock, count, writeBuffer_.get());
    }
  } catch (...) {
    // SaveToImage cleared the flags, but the blocks did not reach the file, or only some.
    for (size_t i = first; i < last; ++i)
      if (flushList_[i].Buffer != nullptr) flushList_[i].Buffer->Modified = true;
    images_.Forget(firstBlock, count);
    throw;
  }
  table_.SetWritten();
}

// --- Blocks moved past the cache ---------------------------------------------------------

TSpillFile* TBufferedFile::HeldFile() {
  TBaseFile* file = File();
  if (file != heldFor_) {
    heldFor_ = file;
    held_ = dynamic_cast<TSpillFile*>(file);
  }
  return held_;
}

bool TBufferedFile::MovesBlocksDirectly() {
  // A transaction keeps its changes in the cache until the commit, and a commit sends them to
  // its journal; neither may find them written already.
  return DirectBlocks && !directOff_ && IsOpen() && Journal == nullptr &&
         !table_.IsInTransaction() && HeldFile() != nullptr;
}

TBuffer* TBufferedFile::FindDirect(int32_t n) const {
  for (const auto& owned : direct_)
    if (owned->number_ == n && !owned->detached_) return owned.get();
  return nullptr;
}

TBuffer* TBufferedFile::ObtainDirect(int32_t clearArgument, int32_t n, bool append) {
  // Room for the buffer in the cache, should its release find the file unable to take it:
  // that release runs where nothing may fail.
  const size_t cached = buffers_.size() + direct_.size() + 1;
  if (buffers_.capacity() < cached) buffers_.reserve(2 * cached);
  byNumber_.Reserve(cached);
  direct_.reserve(direct_.size() + 1);
  const auto blockSize = size_t(GetBufferSize());
  if (directImage_.size() < blockSize) directImage_.resize(blockSize);
  std::unique_ptr<TBuffer> owned = TakeBuffer();
  owned->Clear(clearArgument);
  if (!append) {
    if (!HeldFile()->ReadHeld(BlockOffset(n), directImage_.data(), int32_t(blockSize))) {
      // Not there, or the file failed: the cache's read decides from here on.
      directOff_ = true;
      RetireBuffer(std::move(owned));
      return nullptr;
    }
    try {
      owned->LoadFromImage(directImage_.data());
    } catch (...) {
      RetireBuffer(std::move(owned));  // a cleared buffer must not pass for the block
      throw;
    }
  }
  owned->SetNumber(n);
  owned->direct_ = true;
  TBuffer* buffer = owned.get();
  direct_.push_back(std::move(owned));  // room reserved: cannot fail
  return buffer;
}

void TBufferedFile::ReleaseDirect(TBuffer* buffer) {
  const auto it = std::find_if(direct_.begin(), direct_.end(),
                               [&](const std::unique_ptr<TBuffer>& b) { return b.get() == buffer; });
  if (it == direct_.end()) return;
  std::unique_ptr<TBuffer> owned = std::move(*it);
  direct_.erase(it);
  owned->direct_ = false;
  if (owned->Modified && !owned->detached_ && !WriteDirect(*owned)) {
    // The file takes no more blocks straight (its disk or memory failed): this one stays in the
    // cache as modified, for a flush to write the ordinary way, which reports what fails; the
    // blocks after it go through the cache too. Room was reserved when it was handed out.
    directOff_ = true;
    owned->slot_ = buffers_.size();
    TBuffer* kept = owned.get();
    buffers_.push_back(std::move(owned));
    byNumber_.Insert(kept->number_, kept);
    AddToMRU(kept);
    return;
  }
  RetireBuffer(std::move(owned));
}

bool TBufferedFile::WriteDirect(TBuffer& buffer) {
  TSpillFile* file = IsOpen() ? HeldFile() : nullptr;
  const auto blockSize = int32_t(directImage_.size());
  if (file == nullptr || blockSize != GetBufferSize()) return false;
  const int32_t dataSize = std::clamp(GetBufferDataSize(), 0, blockSize);
  try {
    // Made before any byte of the file changes (an enciphered block takes its cipher state
    // first), so that a failure leaves the file as it was.
    buffer.SaveToImage(directImage_.data());
  } catch (...) {
    buffer.Modified = true;  // still to be written, by the flush that reports the failure
    return false;
  }
  // Bytes of a block image beyond the buffer's data are not left to chance.
  if (dataSize < blockSize)
    std::memset(directImage_.data() + dataSize, 0, size_t(blockSize - dataSize));
  if (!file->WriteHeld(BlockOffset(buffer.number_), directImage_.data(), blockSize)) {
    buffer.Modified = true;
    return false;
  }
  images_.Update(buffer.number_, 1, directImage_.data());
  directWritten_ = true;
  table_.SetWritten();
  return true;
}

bool TBufferedFile::AppendHeldImages(const uint8_t* images, int32_t count) {
  if (count <= 0 || !MovesBlocksDirectly()) return false;
  const int64_t bytes = int64_t(count) * GetBufferSize();
  if (bytes > INT32_MAX) return false;
  // Numbers past the last block are neither cached nor handed out, so nothing else holds a
  // copy of what is written here.
  const int32_t first = GetLastBufferNumber() + 1;
  if (!HeldFile()->WriteHeld(BlockOffset(first), images, int32_t(bytes))) return false;
  images_.Update(first, count, images);
  directWritten_ = true;
  table_.SetWritten();
  return true;
}

void TBufferedFile::ExpectHeldAppends(int64_t count) {
  if (count <= 0 || !MovesBlocksDirectly()) return;
  HeldFile()->ExpectSize(BlockOffset(GetLastBufferNumber() + 1) + count * GetBufferSize());
}

bool TBufferedFile::CopyHeldImage(TBufferCursor* cursor, int32_t n, uint8_t* dest) {
  if (n <= 0 || n > GetLastBufferNumber() || !MovesBlocksDirectly()) return false;
  if (FindBuffer(n) != nullptr || (!direct_.empty() && FindDirect(n) != nullptr))
    return false;
  // The lock and change check of a miss.
  if (cursor != nullptr && !table_.StrictChangeDetection() && cursor->ReadLockOnMiss())
    return false;
  return HeldFile()->ReadHeld(BlockOffset(n), dest, GetBufferSize());
}

// --- Blocks a transaction moved out of memory ----------------------------------------------

int32_t TBufferedFile::TransactionBufferLimit() const {
  // The engine's limit, or as many blocks as the bytes a spilling file keeps in memory
  // (spillfile.h) hold, whichever is more: a transaction of a few hundred rows never spills.
  const int64_t perBuffer = std::max(GetBufferDataSize(), 0) + kBufferOverhead;
  const int64_t budget = GetSpillLimit() / perBuffer;
  return static_cast<int32_t>(
      std::clamp<int64_t>(std::max<int64_t>(GetMaxBufferCount(), budget), 1, INT32_MAX));
}

bool TBufferedFile::SpillOldest() {
  if (spillFailed_ || !IsOpen()) return false;
  const int64_t blockSize = GetBufferSize();
  if (blockSize <= 0) return false;
  const auto batch = static_cast<size_t>(std::clamp<int64_t>(
      kSpillBatchBytes / blockSize, 1, std::max<int64_t>(int64_t(buffers_.size()) / 8, 1)));
  // The oldest changed blocks nobody holds, from the least recently used end; a bounded walk,
  // so that a cache whose end is held or clean costs each spill little.
  spillList_.clear();
  size_t scanned = 0;
  const size_t scanLimit = 4 * batch + VictimScanLimit;
  for (TBuffer* b = lruTail_; b != nullptr && spillList_.size() < batch && scanned < scanLimit;
       b = b->prior_, ++scanned) {
    if (b->Modified && b->useCount_ == 0 && !InReadRange(b->number_)) spillList_.push_back(b);
  }
  if (spillList_.empty()) return false;
  // In block order: blocks appended one after another take slots one after another, and the
  // commit reads each such run back with one read.
  std::sort(spillList_.begin(), spillList_.end(),
            [](const TBuffer* a, const TBuffer* b) { return a->number_ < b->number_; });
  const size_t count = spillList_.size();
  spillNumbers_.resize(count);
  if (spillImages_.size() < count * static_cast<size_t>(blockSize))
    spillImages_.resize(count * static_cast<size_t>(blockSize));
  size_t built = 0;
  try {
    for (; built < count; ++built) {
      spillNumbers_[built] = spillList_[built]->number_;
      BuildImage(*spillList_[built], spillImages_.data() + built * static_cast<size_t>(blockSize));
    }
  } catch (...) {
    // SaveToImage cleared the flags of those built: they are still to be written.
    for (size_t i = 0; i < built; ++i) spillList_[i]->Modified = true;
    throw;
  }
  const std::string directory = table_.GetPrivateDirectory();
  if (!spill_.Store(directory, static_cast<int32_t>(blockSize), spillNumbers_.data(),
                    spillImages_.data(), count)) {
    // No room in the private directory: the blocks stay in memory, and the cache grows up to
    // SpillFallbackLimit (RecycleBuffer), told once.
    for (TBuffer* b : spillList_) b->Modified = true;
    spillFailed_ = true;
    spillError_ = GetOSError();
    spillDirectory_ = directory.empty() ? GetProcessTempDirectory() : directory;
    while (spillDirectory_.size() > 1 &&
           (spillDirectory_.back() == '/' || spillDirectory_.back() == '\\'))
      spillDirectory_.pop_back();
    if (!spillWarned_) {
      spillWarned_ = true;
      // The paths as this system writes them, as the error texts show them.
      if (table_.FirstSpillFailureOfTransaction())
        GetDataEngine().Warn(
            "The changes of a transaction on " + OSPath(GetFileName()) +
            " cannot leave memory for " + OSPath(spillDirectory_) + ": " +
            OSErrorText(spillError_) + "; they stay in memory, up to " +
            SpillBoundText(SpillFallbackLimit() * (GetBufferSize() + kBufferOverhead)) +
            ", past which the transaction is refused");
    }
    return false;
  }
  // A large batch's images go with it; a small one's stay for the next.
  if (spillImages_.size() > static_cast<size_t>(kSpillBatchBytes)) {
    spillImages_.clear();
    spillImages_.shrink_to_fit();
  }
  return true;
}

std::string SpillBoundText(int64_t bytes) {
  constexpr int64_t kMegabyte = int64_t{1} << 20;
  if (bytes >= kMegabyte) return std::to_string(bytes / kMegabyte) + " MB";
  return std::to_string((std::max<int64_t>(bytes, 0) + 1023) / 1024) + " KB";
}

const uint8_t* TBufferedFile::SpilledImage(int32_t n) {
  const auto blockSize = static_cast<size_t>(std::max(GetBufferSize(), 0));
  if (spillImage_.size() < blockSize) spillImage_.resize(blockSize);
  if (!spill_.Load(n, spillImage_.data())) RaiseSpillReadError();
  return spillImage_.data();
}

int64_t TBufferedFile::SpillFallbackLimit() const {
  return kSpillFallbackFactor * TransactionBufferLimit();
}

void TBufferedFile::RefuseTransaction(const TRefusal& refusal) {
  spillRefused_ = true;
  // The folder is the error's name: the cause says what became of it, the rest what became of
  // the transaction. Before its commit it is still there, refused, and only a rollback ends
  // it; a refused commit rolls it back itself (TDataDirectory::Commit), so that none is left.
  const std::string cause =
      IsDiskFullError(spillError_)
          ? TDataEngine::DiskFullCause(spillDirectory_ + "/", IsFileSizeLimitError(spillError_))
          : OSErrorText(spillError_);
  const char* outcome =
      refusal.AtCommit
          ? "; the transaction was too large to keep in memory: nothing of it was applied and "
            "it has ended"
          : "; the transaction is too large to keep in memory and must be rolled back";
  GetDataEngine().RaiseError(
      TABRA_WRITEERR,
      {.Database = GetDatabaseName(), .Table = spillDirectory_, .Message = cause + outcome});
}

void TBufferedFile::RaiseSpillReadError() const {
  GetDataEngine().RaiseError(TABRA_READERR, {.Table = spill_.FileName()});
}

}  // namespace tb
