// The second level of a buffered file's cache (bufferedfile.h): the file's own bytes of the
// blocks, as read from disk, kept in chunks of consecutive blocks.
//
// The first level (the buffers) is small by the engine's settings; a walk through an index or
// a join's probes that leaves it would read one block per OS call. Here a miss reads the whole
// chunk around the block with one call, and later misses in that chunk copy from memory.
//
// A chunk holds what the file held when it was read. It stays right exactly as long as the
// buffers would: the file drops it whenever it drops its buffers (another process's change
// seen, a rollback, a close), and a block this file writes is written into its chunk too (or,
// when the write fails, its chunk goes). At a close the table object may leave its chunks to
// the next table object on the file instead (Release, Adopt; keptimages.h), which takes them
// only under the change check a read lock makes. A chunk
// therefore never stands in for a block the first level holds newer (the first level is asked
// first), and never outlives a change it could have missed.
//
// Memory: at most kMaxFileBytes per file and kMaxProcessBytes for every file of the process
// together; past either the least recently used chunks of the file go, and when the process
// budget is spent by other files a miss reads its block alone, as without this cache. A file
// larger than kMaxFileBytes keeps chunks of one block (bufferedfile.cpp): random misses over it
// would read a whole chunk each and lose it before its next use, while the one block a look-up
// read costs no more to read than before and is there for the next statement, as is each block
// a short run the file writes holds (UpdateWritten): the first level gives up the blocks a
// commit wrote when it shrinks after it, and the next statement reads them. Such a chunk
// counts kOneBlockOverhead bytes more than its block against both budgets (its entries).
//
// Threading: one per buffered file, used by the file's thread only; the process total is an
// atomic counter.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "engine/storage/engine/keptimages.h"

namespace tb {

class TBlockImageCache {
public:
  static constexpr int64_t kChunkBytes = 16384;
  static constexpr int64_t kMaxFileBytes = int64_t(16) << 20;
  static constexpr int64_t kMaxProcessBytes = int64_t(128) << 20;
  static constexpr int64_t kOneBlockOverhead = 128;

  TBlockImageCache() = default;
  ~TBlockImageCache() { Clear(); }
  TBlockImageCache(const TBlockImageCache&) = delete;
  TBlockImageCache& operator=(const TBlockImageCache&) = delete;

  // The block size of the file (its chunks hold whole blocks) and whether each chunk holds one
  // block only (a file too large for whole chunks); changing either drops every chunk.
  void SetBlockSize(int64_t blockSize, bool oneBlock = false);
  bool OneBlock() const { return oneBlock_; }
  // Blocks per chunk; the chunk of block n starts at block ChunkStart(n).
  int32_t ChunkBlocks() const { return chunkBlocks_; }
  int32_t ChunkStart(int32_t n) const { return n - (n - 1) % chunkBlocks_; }

  // The image of block n (blockSize bytes) when a held chunk has it whole; else nil.
  const uint8_t* Find(int32_t n);
  // Room for the chunk that starts at block `first`, to be filled by the caller's read and
  // then handed to Keep; nil when the budgets leave no room (nothing is kept then).
  uint8_t* Reserve(int32_t first);
  // The chunk Reserve made room for now holds `bytes` bytes read from its start (fewer at the
  // end of the file: only its whole blocks count).
  void Keep(int32_t first, int64_t bytes);
  // Blocks first .. first + count - 1 may have been written by this file: their chunks go.
  void Forget(int32_t first, int32_t count);
  // Blocks first .. first + count - 1 were written by this file with `images` (count block
  // images in a row): the held chunks take the new bytes.
  void Update(int32_t first, int32_t count, const uint8_t* images);
  // Update, and where each chunk holds one block (a large file) a run of at most
  // kKeptWriteRun blocks written is kept whole, held before or not: the blocks a commit wrote
  // (the pages its inserts changed, the block its records went into) are those the next
  // statement reads, and the first level gives them up when it shrinks after the commit. A
  // longer run (a bulk load) is no more likely read again than any other block.
  static constexpr int32_t kKeptWriteRun = 16;
  void UpdateWritten(int32_t first, int32_t count, const uint8_t* images);
  // Every chunk goes.
  void Clear();
  // Every chunk goes into `kept` (emptied first), the most recently used first while it takes
  // them (keptimages.h), the rest freed: what a closing table object leaves for the next one.
  void Release(TKeptImages& kept);
  // The chunks of `kept` (emptied) become this cache's, within its budgets, when they have the
  // block size this cache was given; the rest are freed.
  void Adopt(TKeptImages& kept);
  // While pinned, the chunk that starts at `first` keeps its bytes even when it leaves the
  // cache (they are freed at Unpin), so that a block can be loaded straight from it.
  void Pin(int32_t first) { pinned_ = first; }
  void Unpin() {
    pinned_ = 0;
    retired_.reset();
  }

  int64_t HeldBytes() const { return heldBytes_; }
  // Moves each time a chunk leaves: an image Find gave stays valid while this is unchanged
  // (a read only adds chunks, or drops one through MakeRoom, which counts).
  uint64_t Drops() const { return drops_; }
  // What every file of the process holds together.
  static int64_t ProcessBytes();
  // The budget of every file together: kMaxProcessBytes unless set (tests set less to make
  // chunks leave).
  static int64_t ProcessLimit();
  static void SetProcessLimit(int64_t bytes);

private:
  struct TChunk {
    std::unique_ptr<uint8_t[]> Bytes;
    int32_t Blocks = 0;  // whole blocks held from the chunk's start
    std::list<int32_t>::iterator Use;
  };
  void Drop(std::unordered_map<int32_t, TChunk>::iterator it);
  // Makes room for one more chunk within both budgets; False when none can be made.
  bool MakeRoom();

  int64_t blockSize_ = 0;
  int32_t chunkBlocks_ = 1;
  int64_t chunkSize_ = 0;  // chunkBlocks_ x blockSize_
  int64_t chunkCost_ = 0;  // what a chunk counts against the budgets
  bool oneBlock_ = false;
  std::unordered_map<int32_t, TChunk> chunks_;  // by first block
  std::list<int32_t> use_;                      // first blocks, most recently used first
  int64_t heldBytes_ = 0;
  std::unique_ptr<uint8_t[]> reserved_;  // the chunk being read
  int32_t reservedFirst_ = 0;
  int32_t pinned_ = 0;                  // first block of the pinned chunk; 0 none
  std::unique_ptr<uint8_t[]> retired_;  // its bytes after it left the cache while pinned
  uint64_t drops_ = 0;
};

}  // namespace tb
