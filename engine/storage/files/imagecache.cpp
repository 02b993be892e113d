// Block images of a buffered file in chunks; rules in imagecache.h.
#include "engine/storage/files/imagecache.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace tb {

namespace {
// Sum of the chunk costs of the caches in this process. Relaxed order is enough, as the counter
// publishes no other data.
std::atomic<int64_t> processBytes{0};
std::atomic<int64_t> processLimit{TBlockImageCache::kMaxProcessBytes};
}  // namespace

int64_t TBlockImageCache::ProcessBytes() { return processBytes.load(std::memory_order_relaxed); }
int64_t TBlockImageCache::ProcessLimit() { return processLimit.load(std::memory_order_relaxed); }
// A negative limit becomes 0, under which MakeRoom refuses every chunk. Lowering it frees nothing
// at once: a cache sheds chunks at its next MakeRoom.
void TBlockImageCache::SetProcessLimit(int64_t bytes) {
  processLimit.store(std::max<int64_t>(bytes, 0), std::memory_order_relaxed);
}

void TBlockImageCache::SetBlockSize(int64_t blockSize, bool oneBlock) {
  if (blockSize == blockSize_ && oneBlock == oneBlock_) return;
  // Must come before the geometry changes: held chunks are keyed by the old chunk starts, and Drop
  // gives back the current chunkCost_.
  Clear();
  blockSize_ = std::max<int64_t>(blockSize, 1);
  oneBlock_ = oneBlock;
  // Blocks of 512 bytes give 32 per chunk; blocks of 1000 give 16, so a chunk is 16000 bytes; a
  // block above kChunkBytes still gets a chunk of one.
  chunkBlocks_ =
      oneBlock ? 1 : static_cast<int32_t>(std::max<int64_t>(kChunkBytes / blockSize_, 1));
  chunkSize_ = chunkBlocks_ * blockSize_;
  chunkCost_ = chunkSize_ + (oneBlock ? kOneBlockOverhead : 0);
}

const uint8_t* TBlockImageCache::Find(int32_t n) {
  if (chunks_.empty() || n <= 0) return nullptr;
  // With 32 blocks per chunk, block 40 lies in the chunk starting at 33, 7 blocks in. A chunk cut
  // short by the end of the file misses for blocks past its count.
  const int32_t first = ChunkStart(n);
  auto it = chunks_.find(first);
  if (it == chunks_.end() || n - first >= it->second.Blocks) return nullptr;
  // Splicing moves the list node without invalidating iterators, so the chunk's Use stays right.
  if (it->second.Use != use_.begin()) use_.splice(use_.begin(), use_, it->second.Use);
  return it->second.Bytes.get() + int64_t(n - first) * blockSize_;
}

bool TBlockImageCache::MakeRoom() {
  // Refuses before a block size is set, and a chunk that would not fit even in an empty cache.
  if (chunkSize_ <= 0 || chunkCost_ > kMaxFileBytes) return false;
  const int64_t limit = ProcessLimit();
  // Evicts this file's own chunks from the least recently used end. If other files hold the
  // budget, the list runs empty and the final test reports failure.
  while (!use_.empty() && (heldBytes_ + chunkCost_ > kMaxFileBytes ||
                           ProcessBytes() + chunkCost_ > limit))
    Drop(chunks_.find(use_.back()));
  return ProcessBytes() + chunkCost_ <= limit;
}

uint8_t* TBlockImageCache::Reserve(int32_t first) {
  reserved_.reset();
  if (first <= 0 || !MakeRoom()) return nullptr;
  // Looked up after MakeRoom, which may have dropped this very chunk. A remaining one goes, or
  // Keep would list its start twice and charge it twice.
  auto existing = chunks_.find(first);
  if (existing != chunks_.end()) Drop(existing);
  // The bytes start uninitialised; Keep's block count stops Find from handing out the part the
  // read did not fill.
  reserved_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(chunkSize_));
  reservedFirst_ = first;
  return reserved_.get();
}

void TBlockImageCache::Keep(int32_t first, int64_t bytes) {
  if (!reserved_ || first != reservedFirst_) return;
  // A read of 1300 bytes with 512-byte blocks counts as 2 blocks; the partial third is ignored.
  const auto blocks =
      static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, chunkSize_) / blockSize_);
  if (blocks <= 0) {
    reserved_.reset();
    return;
  }
  use_.push_front(first);
  TChunk& chunk = chunks_[first];
  chunk.Bytes = std::move(reserved_);
  chunk.Blocks = blocks;
  chunk.Use = use_.begin();
  // A short chunk is charged in full, since its whole buffer is allocated and Drop subtracts the
  // same amount.
  heldBytes_ += chunkCost_;
  processBytes.fetch_add(chunkCost_, std::memory_order_relaxed);
}

void TBlockImageCache::Forget(int32_t first, int32_t count) {
  // A chunk reserved but not yet kept is abandoned too, so a later Keep cannot store bytes read
  // before the change.
  reserved_.reset();
  if (chunks_.empty() || count <= 0) return;
  // With 32 blocks per chunk, blocks 40 to 69 touch the chunks at 33 and 65. The 64-bit arithmetic
  // keeps a range near the top of int32_t from overflowing.
  const int64_t from = ChunkStart(std::max(first, 1));
  const int64_t last = int64_t(first) + count - 1;
  if ((last - from) / chunkBlocks_ >= int64_t(chunks_.size())) {
    // A long range: fewer chunks are held than it spans.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
      auto next = std::next(it);
      if (it->first >= from && it->first <= last) Drop(it);
      it = next;
    }
    return;
  }
  for (int64_t start = from; start <= last; start += chunkBlocks_) {
    auto it = chunks_.find(static_cast<int32_t>(start));
    if (it != chunks_.end()) Drop(it);
  }
}

void TBlockImageCache::Update(int32_t first, int32_t count, const uint8_t* images) {
  if (chunks_.empty() || count <= 0 || first <= 0) return;
  int32_t i = 0;
  while (i < count) {
    const int32_t n = first + i;
    const int32_t start = ChunkStart(n);
    // A run splits at chunk borders: 10 blocks from block 30 become 3 in the chunk at 1 and 7 in
    // the chunk at 33.
    const int32_t inChunk = std::min(count - i, chunkBlocks_ - (n - start));
    auto it = chunks_.find(start);
    if (it != chunks_.end()) {
      // Only the blocks the chunk holds: a block past them was never read into it.
      const int32_t held = std::min(inChunk, it->second.Blocks - (n - start));
      if (held > 0)
        std::memcpy(it->second.Bytes.get() + int64_t(n - start) * blockSize_,
                    images + int64_t(i) * blockSize_, static_cast<size_t>(held * blockSize_));
    }
    i += inChunk;
  }
}

void TBlockImageCache::UpdateWritten(int32_t first, int32_t count, const uint8_t* images) {
  Update(first, count, images);
  if (!oneBlock_ || count <= 0 || count > kKeptWriteRun || first <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    if (chunks_.contains(first + i)) continue;  // updated above
    uint8_t* room = Reserve(first + i);
    // Stopping here leaves nothing stale: Update has already refreshed the held blocks, and the
    // others simply miss.
    if (room == nullptr) return;  // no budget left
    std::memcpy(room, images + int64_t(i) * blockSize_, static_cast<size_t>(blockSize_));
    Keep(first + i, blockSize_);
  }
}

void TBlockImageCache::Release(TKeptImages& kept) {
  kept.Clear();
  kept.BlockSize = blockSize_;
  kept.ChunkBytes = chunkSize_;
  // With a chunk pinned nothing is handed over, because a caller may still be reading its bytes;
  // Clear then moves them to retired_.
  if (pinned_ == 0) {
    for (const int32_t first : use_) {
      auto it = chunks_.find(first);
      if (!kept.Add(first, it->second.Blocks, std::move(it->second.Bytes))) break;
    }
  }
  Clear();
}

void TBlockImageCache::Adopt(TKeptImages& kept) {
  std::vector<TKeptImages::TChunk> chunks = kept.TakeChunks();
  if (chunks.empty() || kept.BlockSize <= 0) return;
  // A set of one-block chunks came from a file too large for whole ones.
  SetBlockSize(kept.BlockSize, kept.ChunkBytes == kept.BlockSize &&
                                   kChunkBytes / std::max<int64_t>(kept.BlockSize, 1) > 1);
  if (kept.ChunkBytes != chunkSize_) return;
  reserved_.reset();
  // Least recently used first, so that each goes in at the head and the order stays.
  for (auto it = chunks.rbegin(); it != chunks.rend(); ++it) {
    // Chunks already held here win over the adopted copy.
    if (it->Bytes == nullptr || it->First <= 0 || chunks_.count(it->First) != 0) continue;
    if (!MakeRoom()) break;
    use_.push_front(it->First);
    TChunk& chunk = chunks_[it->First];
    chunk.Bytes = std::move(it->Bytes);
    chunk.Blocks = std::clamp(it->Blocks, 0, chunkBlocks_);
    chunk.Use = use_.begin();
    heldBytes_ += chunkCost_;
    processBytes.fetch_add(chunkCost_, std::memory_order_relaxed);
  }
}

void TBlockImageCache::Drop(std::unordered_map<int32_t, TChunk>::iterator it) {
  // Saved before the erase, so pointers into the pinned chunk stay valid until Unpin.
  if (it->first == pinned_) retired_ = std::move(it->second.Bytes);
  use_.erase(it->second.Use);
  chunks_.erase(it);
  ++drops_;
  heldBytes_ -= chunkCost_;
  processBytes.fetch_sub(chunkCost_, std::memory_order_relaxed);
}

void TBlockImageCache::Clear() {
  reserved_.reset();
  if (pinned_ != 0) {
    auto it = chunks_.find(pinned_);
    if (it != chunks_.end()) retired_ = std::move(it->second.Bytes);
  }
  // Gives back the whole held total at once, which also covers chunks whose bytes Release has
  // moved out.
  processBytes.fetch_sub(heldBytes_, std::memory_order_relaxed);
  heldBytes_ = 0;
  // One step covers all the chunks, as callers compare the counter for change, not amount.
  if (!chunks_.empty()) ++drops_;
  chunks_.clear();
  use_.clear();
}

}  // namespace tb
