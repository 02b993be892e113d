// The block cache in front of each of a table's three files (data, index, BLOB).
//
// A buffered file deals only in numbered blocks of fixed size that follow a header of fixed
// size; its descendants (data, index and BLOB file) supply the geometry, the buffer class, the
// header and the limits through the virtual slots below, while the cache code is shared.
//
//   OFFSET                                     SIZE             DESCRIPTION
//   0                                          GetHeaderSize    the descendant's header
//   GetHeaderSize + (n - 1) x GetBufferSize    GetBufferSize    block n, n = 1 .. GetLastBufferNumber
//
// Blocks are numbered from 1; block 0 never exists. A block image in the file is GetBufferSize
// bytes, of which a buffer holds GetBufferDataSize (descendants add their own block headers and
// encipher in LoadFromImage / SaveToImage).
//
// Reads go through the cache with optional read-ahead (one OS read per run of blocks); a miss of
// one block is served from the second level, the file's bytes kept in chunks (imagecache.h),
// which reads the chunk around the block with one OS read when it lacks it; writes
// stay in the cache, the buffers marked modified, until the table object flushes them, which
// writes each run of consecutive modified blocks with one OS write.
//
// A scratch file that spills (spillfile.h) needs no cache to batch its I/O: in memory it holds
// the bytes, and once on disk it moves them in large runs through a window of its own. Where
// DirectBlocks allows, a block this file does not cache is handed out in a buffer of its own,
// loaded straight from the file's bytes (or cleared, for an append), and written straight back
// into them when its last user releases it modified. The bytes are those a flush would have
// written, so a later spill, a copy of the file and every reader see the same file. Once the
// file refuses a block (its disk or memory failed) the blocks go through the cache again until
// the file is opened anew; every block inside a transaction or a commit goes through the cache
// as before. A block is never cached and handed out directly at once.
//
// Inside a transaction nothing may be written before the commit, so the cache keeps every
// changed block, growing past its limit, up to TransactionBufferLimit; beyond that the oldest
// changed blocks go to the transaction's spill (blockspill.h) and their buffers are recycled.
// A miss of a spilled block loads it from there, the commit writes the spilled blocks with the
// cached ones, and whatever drops the cache (rollback, close, a change by another process)
// drops the spill with it. The table's files see nothing of it before the commit.
//
// Threading: the cache belongs to one table object of one session and takes no lock of its own;
// the table object is used by one thread at a time. Every seek plus read or write of the file
// runs under the shared file object's I/O guard, because other sessions' buffered files may
// share that file object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/engine/enginefile.h"
#include "engine/storage/files/blockmap.h"
#include "engine/storage/files/blockspill.h"
#include "engine/storage/files/buffertable.h"
#include "engine/storage/files/imagecache.h"

namespace tb {

class TBufferedFile;
class TSpillFile;

// One cached block (or a stand-alone block of a file's geometry, made outside the cache).
// A buffer keeps a reference to its file, which must outlive it.
class TBuffer {
public:
  // A buffer of the file's GetBufferDataSize bytes, zero-filled, number 0, not in use.
  explicit TBuffer(TBufferedFile& file);
  virtual ~TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;

  // Sets the logical size; the data grows zero-filled with its contents kept and never shrinks.
  void SetSize(uint16_t n) {
    if (n != size_ || !data_) Resize(n);
  }
  // Renumbers the buffer. Never call it on a buffer held by a cache: the cache finds its
  // buffers by number.
  void SetNumber(int32_t n) { number_ = n; }
  // Users of a cached buffer pin it; a pinned buffer is never recycled nor written by a flush.
  void Pin();
  void Unpin() {
    if (useCount_ > 0) --useCount_;
  }

  // Modified flag and number from `other`, then min(size, other's size) data bytes.
  virtual void Assign(const TBuffer& other);
  // Size bytes in from `source`; marks the buffer modified.
  virtual void SetData(const void* source);
  // Size bytes out to `dest`.
  virtual void GetData(void* dest) const;
  // Zeroes all allocated data and clears the modified flag. The argument is meant for buffer
  // classes that stamp something into a cleared block (an index page its index slot).
  virtual void Clear(int32_t argument);
  // The file's GetBufferDataSize bytes in from a block image read from the file (image holds
  // GetBufferSize bytes); clears the modified flag.
  virtual void LoadFromImage(const uint8_t* image);
  // The file's GetBufferDataSize bytes out into a block image to be written (image holds
  // GetBufferSize bytes); clears the modified flag.
  virtual void SaveToImage(uint8_t* image);
  // True when the first Size bytes are equal.
  virtual bool Equals(const TBuffer& other) const;
  virtual bool EqualsData(const void* bytes) const;

  TBufferedFile& File() const { return file_; }
  // Writable data: the bytes may change from here on, so a later Clear zeroes them.
  uint8_t* Data() {
    zeroed_ = false;
    return data_.get();
  }
  const uint8_t* Data() const { return data_.get(); }
  uint16_t Size() const { return size_; }
  size_t AllocatedSize() const { return allocated_; }
  int32_t Number() const { return number_; }
  uint16_t UseCount() const { return useCount_; }

  // The block differs from the file and must be written. Whoever changes the data sets it;
  // Clear, LoadFromImage and SaveToImage clear it.
  bool Modified = false;

protected:
  // SetSize of another size, or of a buffer without data yet.
  void Resize(uint16_t n);
  // Grows the allocation (zero-filled, contents kept) to at least n bytes; size unchanged.
  void Reserve(size_t n);

private:
  friend class TBufferedFile;

  TBufferedFile& file_;
  std::unique_ptr<uint8_t[]> data_;  // allocated_ bytes
  size_t allocated_ = 0;             // >= size_; grows only
  uint16_t size_ = 0;
  uint16_t useCount_ = 0;
  int32_t number_ = 0;  // 1-based block number; unique within a cache
  size_t slot_ = 0;     // its place in the cache's buffer list while cached
  // Links of the file's most-recently-used list; next_ points towards the least recently used
  // end. Both null while the buffer is not in the list (stand-alone or detached).
  TBuffer* next_ = nullptr;
  TBuffer* prior_ = nullptr;
  // Dropped from the cache while pinned: freed by the release that unpins it last.
  bool detached_ = false;
  // Chosen to leave the cache by ShrinkCache (removed from the list in one pass).
  bool evicted_ = false;
  // Handed out past the cache (the file's direct list owns it while it is pinned).
  bool direct_ = false;
  // Every allocated byte is still zero from the allocation: set only by the constructor and
  // dropped by the first Clear or by any way of writing the data, so that the Clear made right
  // after construction need not zero the bytes a second time.
  bool zeroed_ = false;
};

// A number of bytes as the warning of a spill that cannot be written bounds the memory: whole
// megabytes from 1 MB on, else whole kilobytes rounded up, so that a small cache's bound never
// reads "0 MB".
std::string SpillBoundText(int64_t bytes);

// A table file with a cache of its blocks. The table object passed in owns the file and must
// outlive it. Buffers handed out by GetBuffer stay owned by the cache: the caller releases them
// with ReleaseBuffer and must not keep them beyond the file's destruction. Descendants call
// Close in their own destructor, while their slots still answer.
class TBufferedFile : public TEngineFile {
public:
  explicit TBufferedFile(TBufferedTable& table);
  ~TBufferedFile() override;

  void Open() override;   // unless already open
  void Close() override;  // drops the cache first
  void CreateFile() override;

  // Hands out block n, pinned, in `out`. Block GetLastBufferNumber + 1 is appended (cleared,
  // not modified: the caller fills it and sets Modified). Direction 0 none, 1 forward,
  // 2 backward: the direction of read-ahead on a miss when allowReadAhead. Returns False, with
  // out nil, when the miss found the table changed by another process (the caller
  // re-positions and asks again). `cursor` may be null for fetches made outside a cursor.
  bool GetBuffer(TBufferCursor* cursor, int32_t clearArgument, TBuffer*& out, int direction,
                 bool allowReadAhead, int32_t n) {
    // A hit, the usual fetch (index pages are fetched again and again), is served here;
    // everything else, the appendable block and a pin the count cannot take included, takes
    // the full path.
    out = nullptr;
    if (n > 0 && mruHead_ != nullptr) {
      TBuffer* buffer = FindRecent(n);
      if (buffer != nullptr && buffer->useCount_ != UINT16_MAX &&
          n != int64_t{GetLastBufferNumber()} + 1) {
        MoveToMRU(buffer);
        ++buffer->useCount_;
        out = buffer;
        return true;
      }
    }
    return FetchBuffer(cursor, clearArgument, out, direction, allowReadAhead, n);
  }
  // Unpins a buffer handed out by GetBuffer; nil is ignored.
  void ReleaseBuffer(TBuffer* buffer) {
    if (buffer == nullptr) return;
    buffer->Unpin();
    // A cached buffer needs nothing more; one handed out past the cache or dropped from it
    // may now leave.
    if (buffer->direct_ || buffer->detached_) ReleaseOutside(buffer);
  }
  // Writes the modified buffers that are not in use, each run of consecutive blocks with one
  // write. Not recycling, a modified buffer still in use means the cache is corrupt. Returns
  // whether anything was written.
  bool FlushBuffers(bool recycling);
  // Forgets every cached buffer without writing it. Buffers still pinned are detached: they
  // stay valid until their last ReleaseBuffer, but are no longer found by GetBuffer.
  void DropBuffers();
  // Frees clean buffers until the cache is within GetMaxBufferCount again (after a commit or
  // when buffers were discarded), then sets the limit back.
  void ShrinkCache();
  // Takes the buffer limit and the read-ahead limit from the descendant; called when the file
  // is opened or created.
  virtual void ResetCache();
  // Truncates the file after its header. The table object drops the cached buffers.
  virtual void EmptyFile();
  // End of the last block: GetHeaderSize + GetLastBufferNumber x GetBufferSize.
  int64_t GetFileEnd() const;
  // Names used in error messages.
  std::string GetTableName() const { return table_.GetDisplayName(); }
  std::string GetDatabaseName() const { return table_.GetDatabaseName(); }

  // The stored images of blocks first .. first + count - 1 into dest (count x GetBufferSize
  // bytes) with one OS read, past both cache levels and changing neither: for a scan that
  // tests many blocks once, in place, without pushing out what the cache holds. A file of at
  // most kSmallScanFileBytes is read through the second level instead (its chunks are few and
  // the scan's next run finds them). Returns the whole blocks read (fewer when the file ends
  // early). The images are as stored (an enciphered block stays enciphered) and stale for
  // every block HasModifiedBuffers warns of.
  static constexpr int64_t kSmallScanFileBytes = 4 * TBlockImageCache::kChunkBytes;
  int32_t ReadImages(int32_t first, int32_t count, uint8_t* dest);
  // What a miss of block n would load, straight from the second level and without caching a
  // buffer for it: for a read that copies the block at once and keeps nothing of it (the
  // records a join's probe found). Nil when block n must come through GetBuffer: a buffer of
  // this file holds it (cached or handed out, possibly newer than the file), it is no stored
  // block, blocks move straight to and from the file's bytes, a transaction or commit is under
  // way, or the second level cannot give it whole. The caller has made the lock and change
  // check of a miss first. The bytes are as stored (an enciphered block stays enciphered) and
  // stay valid until the next call on this file.
  const uint8_t* StoredImage(int32_t n);
  // Some cached or spilled block differs from the file (not written yet, or written to a commit
  // journal that has not reached the file): the file's images are then not the table's.
  bool HasModifiedBuffers() const;
  // The same for block n alone.
  bool IsBlockModified(int32_t n) const;
  // Appends `count` blocks after the last one from their images (count x GetBufferSize bytes,
  // as SaveToImage makes them), copied straight into the bytes of a file this process holds in
  // memory with one copy, where blocks may be moved past the cache now (see the top of this
  // file). False, nothing changed, when they may not or the file cannot take them all in memory.
  // The descendant advances its block count by `count` when this succeeds.
  bool AppendHeldImages(const uint8_t* images, int32_t count);
  // The appender's word that `count` blocks are about to follow the last (AppendHeldImages):
  // a spilling file that they take past its memory limit moves to disk before them
  // (TSpillFile::ExpectSize). Nothing for other files.
  void ExpectHeldAppends(int64_t count);
  // Whether blocks move straight to and from the bytes of a file this process holds in memory
  // now (see the top of this file).
  bool MovesHeldBlocks() { return MovesBlocksDirectly(); }
  // Block n's stored image (GetBufferSize bytes) copied into dest straight from the bytes of a
  // file this process holds in memory, for a read that copies the block and keeps nothing of
  // it: what GetBuffer would hand out on a miss, after the same change check, without a buffer.
  // False, nothing copied, when block n must come through GetBuffer: a buffer of this file holds
  // it, it is no stored block, blocks may not move straight now, or the check found the table
  // changed by another process (the caches are dropped already; GetBuffer reads afresh).
  bool CopyHeldImage(TBufferCursor* cursor, int32_t n, uint8_t* dest);

  // The second level's chunks left for the next table object that opens the file
  // (keptimages.h), under `key` (the table's data header as this object last saw it); nothing
  // is left while a block of this file is handed out or not written. Called before Close.
  void KeepImages(const std::vector<uint8_t>& key);
  // Takes what the last table object left when it was left under `key` (the data header just
  // read under the read lock); otherwise it goes. Called after the open's header reads.
  void TakeKeptImages(const std::vector<uint8_t>& key);

  // A miss of one block goes through the second level (imagecache.h); off, every miss reads
  // its blocks alone. Files in memory and scratch files never use it.
  bool UseImages = true;
  // Blocks this file does not cache may be moved straight to and from the bytes of a file this
  // process holds in memory (see the top of this file). Set by a file whose blocks are read
  // and written whole, a few at a time (the data file's records); a file that changes the same
  // blocks over and over (index pages) is better off with its cache.
  bool DirectBlocks = false;

  // --- Slots supplied by the descendants ---------------------------------------------------
  // A new buffer of the file's class.
  virtual std::unique_ptr<TBuffer> CreateBuffer() = 0;
  // Raises the file's buffer-corruption error (8962, 8965 or 8963; see RaiseBufferError).
  [[noreturn]] virtual void RaiseCorrupt() = 0;
  // Called before a block is appended; raises 9479 when the table is full.
  virtual void CheckCanGrow() = 0;
  // Header bookkeeping after a block was appended (the block count advances).
  virtual void BufferAppended() = 0;
  virtual int32_t GetMaxBufferCount() const = 0;
  virtual int32_t GetMaxReadAhead() const = 0;
  virtual int32_t GetBufferSize() const = 0;
  virtual int32_t GetBufferDataSize() const = 0;
  virtual int64_t GetHeaderSize() const = 0;
  virtual int32_t GetLastBufferNumber() const = 0;
  virtual uint32_t GetUpdateCount() const = 0;
  // Growth of the buffer limit when nothing can be recycled.
  virtual int32_t GetCapacityStep() const = 0;
  // Blocks to read in one go on a miss; this class never reads ahead.
  virtual int32_t GetReadAheadCount(TBufferCursor* cursor, int direction);
  // Blocks elsewhere in the file to read along with a miss of block n that has no
  // consecutive ones to read (TBufferCursor::GetScatteredReadAhead); this class reads none.
  virtual void GetScatteredReadAhead(TBufferCursor* cursor, int32_t n, int direction,
                                     int32_t limit, std::vector<int32_t>& blocks);
  virtual void ReadHeader() = 0;
  virtual bool WriteHeader(bool force) = 0;
  virtual void MarkHeaderChanged() = 0;
  virtual void CheckHeader() = 0;
  virtual bool VerifyHeader(TBufferCursor* cursor, bool verifyOnly) = 0;
  virtual bool HeaderChanged() = 0;

  // --- Observers ---------------------------------------------------------------------------
  TBufferedTable& Table() const { return table_; }
  size_t BufferCount() const { return buffers_.size(); }
  // Changed blocks of the transaction that left memory for its spill.
  size_t SpilledCount() const { return spill_.Count(); }
  // Whether the transaction's spill could not be written: its changed blocks stay in memory, up
  // to SpillFallbackLimit blocks, past which the transaction is refused.
  bool SpillFailed() const { return spillFailed_ || spillRefused_; }
  // The blocks a transaction whose spill cannot be written may keep in memory: a few times its
  // budget (TransactionBufferLimit).
  int64_t SpillFallbackLimit() const;
  // How many blocks a transaction keeps in the cache before it spills the oldest changed ones:
  // the buffer limit, or as many as the bytes a spilling file keeps in memory (spillfile.h)
  // hold, whichever is more.
  int32_t TransactionBufferLimit() const;
  // Buffers kept for reuse after they left the cache.
  size_t SpareCount() const { return spares_.size(); }
  int32_t BufferLimit() const { return bufferLimit_; }
  int32_t ReadAheadLimit() const { return readAheadLimit_; }
  // OS reads and writes made by this cache since it was constructed.
  uint64_t ReadCount() const { return readCount_; }
  // Blocks handed out past the cache and not yet released.
  size_t DirectCount() const { return direct_.size(); }
  // The file's bytes kept in chunks behind the buffers.
  const TBlockImageCache& Images() const { return images_; }
  uint64_t WriteCount() const { return writeCount_; }

protected:
  // Raises `code` naming the table and its database; for the descendants' RaiseCorrupt and
  // CheckCanGrow.
  [[noreturn]] void RaiseBufferError(uint16_t code) const;
  // 9479 for the table, the error's message item telling which of its files reached which
  // limit: "<file> has reached <limit> <what>".
  [[noreturn]] void RaiseTableFull(int64_t limit, const char* what) const;
  static constexpr const char* kLargestFileLimit = "bytes, the largest size of a table file";

  // The cached buffer of block n; nil when it is not cached.
  TBuffer* FindBuffer(int32_t n) const { return byNumber_.Find(n); }
  // The cached buffer of block n for a fetch: the MRU head when it is n, else the number map.
  // The head is at hand (the block fetched last, fetched again); every other buffer is a
  // pointer away, its object anywhere in memory, while the number map finds the block with
  // one or two reads of a compact table.
  TBuffer* FindRecent(int32_t n) const {
    if (mruHead_ != nullptr && mruHead_->number_ == n) return mruHead_;
    return FindBuffer(n);
  }
  void AddToMRU(TBuffer* buffer) {
    buffer->prior_ = nullptr;
    buffer->next_ = mruHead_;
    if (mruHead_ != nullptr)
      mruHead_->prior_ = buffer;
    else
      lruTail_ = buffer;
    mruHead_ = buffer;
  }
  void MoveToMRU(TBuffer* buffer) {
    if (mruHead_ == buffer) return;
    RemoveFromMRU(buffer);
    AddToMRU(buffer);
  }
  void RemoveFromMRU(TBuffer* buffer) {
    if (buffer->prior_ != nullptr)
      buffer->prior_->next_ = buffer->next_;
    else if (mruHead_ == buffer)
      mruHead_ = buffer->next_;
    if (buffer->next_ != nullptr)
      buffer->next_->prior_ = buffer->prior_;
    else if (lruTail_ == buffer)
      lruTail_ = buffer->prior_;
    buffer->next_ = nullptr;
    buffer->prior_ = nullptr;
  }
  // The least recently used buffer that is neither modified nor in use, looking at no more
  // than VictimScanLimit buffers from the LRU end; nil when none was found there. The modified
  // and pinned buffers passed on the way move to the MRU head, so that a cache full of them
  // (a large transaction) costs each search a bounded scan and lets the next one go further.
  TBuffer* FindVictim();
  // A cleared buffer numbered n (not cached yet), added to the cache and put at the MRU head:
  // a new one while the list is below its limit, else a recycled one.
  TBuffer* ObtainBuffer(int32_t clearArgument, int32_t n);
  TBuffer* NewBuffer(int32_t clearArgument, int32_t n);
  // A buffer of the file's class for NewBuffer: a spare one made ready as if new, else one
  // from CreateBuffer.
  std::unique_ptr<TBuffer> TakeBuffer();
  // Keeps a buffer that left the cache (unpinned, unlinked) as a spare while the spare list
  // is below its limit; frees it otherwise.
  void RetireBuffer(std::unique_ptr<TBuffer> buffer);
  TBuffer* RecycleBuffer(int32_t clearArgument, int32_t n);
  // Frees one clean unpinned buffer (flushing first when there is none); False when none.
  bool FreeOneBuffer();
  // Reads blocks of the range of n (count blocks, forward or backward) with one OS read and
  // caches them; returns the buffer made for n, or nil when n was not read.
  TBuffer* ReadBlocks(int32_t clearArgument, int32_t n, int direction, int32_t count);
  // Caches the blocks the cursor names for a miss of block n (the miss's read lock still
  // held), each run of consecutive ones with one read; cached ones are left as they are.
  void ReadScattered(TBufferCursor* cursor, int32_t clearArgument, int32_t n, int direction);
  void ResizeReadBuffer(int64_t size);
  void ResizeWriteBuffer(int64_t size);

private:
  // GetBuffer past a hit: the appendable block, a buffer handed out past the cache, a miss.
  bool FetchBuffer(TBufferCursor* cursor, int32_t clearArgument, TBuffer*& out, int direction,
                   bool allowReadAhead, int32_t n);
  // ReleaseBuffer of a buffer handed out past the cache or dropped from it.
  void ReleaseOutside(TBuffer* buffer);
  // The images of blocks first .. first + count - 1 into dest from the second level, reading
  // each chunk it lacks with one OS read; False when the second level is not used for this
  // file or cannot give every block whole (the plain read then decides).
  bool ReadFromImages(int32_t first, int32_t count, uint8_t* dest);
  // Block n's image in the second level, its chunk read first when not held; nil when the
  // second level is not used for this file or cannot give the block whole. `alone`: the block
  // is read by itself (a large file's one-block chunk is read only then).
  const uint8_t* ImageOf(int32_t n, bool alone = false);
  int64_t BlockOffset(int32_t n) const;
  // Positions the file (under the caller's I/O guard); errorCode when it does not get there.
  void SeekTo(int64_t offset, uint16_t errorCode);
  // Caches one block read by ReadBlocks; returns the buffer when a new one was obtained.
  TBuffer* LoadBlock(int32_t clearArgument, int32_t n, const uint8_t* image);
  // Removes a buffer from the MRU list and the buffer list and frees it (or keeps it spare).
  void DiscardBuffer(TBuffer* buffer);
  // Takes a cached buffer out of the buffer list and the number map; the caller owns it.
  std::unique_ptr<TBuffer> Unlist(TBuffer* buffer);
  // Writes flushList_[first, last) (consecutive block numbers) with one OS write.
  void WriteRun(size_t first, size_t last);
  // Whether block n lies in the range of a read in progress.
  bool InReadRange(int32_t n) const;
  // The block image of `buffer` (GetBufferSize bytes, as the file holds it) into image.
  void BuildImage(TBuffer& buffer, uint8_t* image);
  // Inside a transaction at its limit: the oldest changed blocks nobody holds written to the
  // spill, their buffers clean for recycling. False when none could go.
  bool SpillOldest();
  // Block n's image as spilled, valid until the next call; 9217 naming the spill when it cannot
  // be read.
  const uint8_t* SpilledImage(int32_t n);
  [[noreturn]] void RaiseSpillReadError() const;
  // Past SpillFallbackLimit with a spill that cannot be written: the transaction is refused from
  // now on, its commit too, until it is rolled back. 9218 naming the folder of the spill, its
  // message item telling why (the disk holding it is full) and what became of the transaction:
  // before the commit it must be rolled back; at the commit (which rolls it back) nothing of it
  // was applied and it has ended.
  struct TRefusal {
    bool AtCommit = false;
  };
  [[noreturn]] void RefuseTransaction(const TRefusal& refusal);
  void FreeDetached();

  // The spilling scratch file this file is open on; nil for any other kind. Found once per
  // open (ForgetHeldFile when the file object may change).
  TSpillFile* HeldFile();
  void ForgetHeldFile();
  // Whether blocks may be moved straight to and from the file's bytes now: DirectBlocks, a
  // spilling scratch file that has taken every block so far, and no transaction or commit that
  // must keep its changes in the cache.
  bool MovesBlocksDirectly();
  // The buffer handed out for block n past the cache and still pinned; nil when none.
  TBuffer* FindDirect(int32_t n) const;
  // A buffer for block n handed out past the cache: cleared for an append, else loaded from the
  // file's bytes. Nil, nothing changed, when the file cannot give the block; the caller then
  // goes through the cache, as do the blocks after it.
  TBuffer* ObtainDirect(int32_t clearArgument, int32_t n, bool append);
  // The last release of a buffer handed out past the cache: a modified one written into the
  // file's bytes (cached as modified when they cannot take it), then kept as a spare.
  void ReleaseDirect(TBuffer* buffer);
  // Block image of `buffer` written in place; False, nothing written, when the file cannot
  // take it there or the image cannot be made.
  bool WriteDirect(TBuffer& buffer);

  TBufferedTable& table_;
  // All cached buffers, in no order; each knows its place (slot_), and a removal moves the
  // last one into the gap. Its length never exceeds bufferLimit_ except by the growth
  // RecycleBuffer makes when nothing can be recycled.
  std::vector<std::unique_ptr<TBuffer>> buffers_;
  // The same buffers by number (numbers unique); a flush sorts what it writes.
  TBlockMap<TBuffer> byNumber_;
  int32_t bufferLimit_ = 0;     // set by ResetCache, grown by the capacity step, reset by ShrinkCache
  int32_t readAheadLimit_ = 1;  // set by ResetCache
  TBuffer* mruHead_ = nullptr;  // most recently used; every cached buffer is on this list
  TBuffer* lruTail_ = nullptr;
  // Pinned buffers dropped by DropBuffers; owned here until their last release.
  std::vector<TBuffer*> detached_;
  // Buffers that left the cache, kept for NewBuffer so that a cache that grows and shrinks
  // with every transaction (or drops its blocks when another process changed the table) does
  // not allocate and free them each time. Their contents mean nothing; NewBuffer clears them.
  // At most spareLimit_ (a few times the buffer limit); freed when the file closes.
  std::vector<std::unique_ptr<TBuffer>> spares_;
  size_t spareLimit_ = 0;  // set by ResetCache
  // Buffers this file object made (TakeBuffer); spares_ has room for that many, up to
  // spareLimit_, so that no retire needs to allocate.
  size_t buffersMade_ = 0;
  // Scratch list of one flush, in block order; kept to avoid allocating on every flush. A
  // block written from the spill has no buffer.
  struct TFlushEntry {
    int32_t Number = 0;
    TBuffer* Buffer = nullptr;
  };
  std::vector<TFlushEntry> flushList_;
  // The read in progress: its buffer and byte range (both 0 outside a read). A flush started
  // while ReadBlocks hands out buffers must not write blocks of that range.
  std::vector<int32_t> scattered_;  // scratch list of ReadScattered
  std::unique_ptr<uint8_t[]> readBuffer_;
  int64_t readBufferSize_ = 0;
  int64_t readSize_ = 0;
  int64_t readOffset_ = 0;
  // The image of one run of a flush: the thread's kept buffer, lent for the flush.
  std::unique_ptr<uint8_t[]> writeBuffer_;
  int64_t writeBufferSize_ = 0;
  uint64_t readCount_ = 0;
  uint64_t writeCount_ = 0;
  TBlockImageCache images_;
  // Buffers handed out past the cache, pinned; few at a time (a fetch or two per operation).
  std::vector<std::unique_ptr<TBuffer>> direct_;
  // A block was written straight into the file since the last flush: the flush reports it, so
  // that the table writes the header other users learn of changes from.
  bool directWritten_ = false;
  // The file refused a block: everything goes through the cache until ResetCache.
  bool directOff_ = false;
  // One block image on its way to or from the file.
  std::vector<uint8_t> directImage_;
  // The transaction's changed blocks that left memory, and the scratch of spilling them.
  TBlockSpill spill_;
  bool spillFailed_ = false;   // the spill took nothing: the cache grows, up to a bound
  bool spillRefused_ = false;  // past the bound: nothing of the transaction may be written
  bool spillWarned_ = false;   // the failure was met (told once per transaction, by the table)
  uint32_t spillError_ = 0;    // the system error of the failed spill
  std::string spillDirectory_;  // where the spill was to go
  std::vector<TBuffer*> spillList_;
  std::vector<int32_t> spillNumbers_;
  std::vector<uint8_t> spillImages_;
  std::vector<uint8_t> spillImage_;  // one block loaded from the spill
  TBaseFile* heldFor_ = nullptr;  // the file object held_ was found for
  TSpillFile* held_ = nullptr;
};

}  // namespace tb
