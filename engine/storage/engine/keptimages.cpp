// Block images kept between table objects (keptimages.h).
#include "engine/storage/engine/keptimages.h"

#include <atomic>
#include <utility>

namespace tb {

namespace {
// Sum of bytes_ over the live sets: Add raises it, DropLast, TakeChunks and Clear lower it, and a
// move leaves it alone.
std::atomic<int64_t> processBytes{0};
std::atomic<int64_t> processLimit{TKeptImages::kMaxProcessBytes};
}  // namespace

int64_t TKeptImages::ProcessBytes() { return processBytes.load(std::memory_order_relaxed); }

int64_t TKeptImages::ProcessLimit() { return processLimit.load(std::memory_order_relaxed); }

void TKeptImages::SetProcessLimit(int64_t bytes) {
  processLimit.store(bytes < 0 ? 0 : bytes, std::memory_order_relaxed);
}

TKeptImages& TKeptImages::operator=(TKeptImages&& other) noexcept {
  if (this == &other) return *this;
  // Must come before bytes_ is overwritten, since it takes this set's old bytes off the process
  // total.
  Clear();
  Key = std::move(other.Key);
  BlockSize = other.BlockSize;
  ChunkBytes = other.ChunkBytes;
  chunks_ = std::move(other.chunks_);
  bytes_ = other.bytes_;
  other.chunks_.clear();
  // Without this the source's destructor would subtract the moved bytes a second time.
  other.bytes_ = 0;
  return *this;
}

bool TKeptImages::Add(int32_t first, int32_t blocks, std::unique_ptr<uint8_t[]> bytes) {
  // ChunkBytes must be set first. With 65536-byte chunks, 128 fit in the 8 MiB and the 129th is
  // refused; ProcessLimit is not checked here.
  if (ChunkBytes <= 0 || bytes_ + ChunkBytes > kMaxFileBytes) return false;
  chunks_.push_back(TChunk{first, blocks, std::move(bytes)});
  bytes_ += ChunkBytes;
  processBytes.fetch_add(ChunkBytes, std::memory_order_relaxed);
  return true;
}

bool TKeptImages::DropLast() {
  if (chunks_.empty()) return false;
  chunks_.pop_back();
  // Balances Add only if ChunkBytes has not changed while chunks are held.
  bytes_ -= ChunkBytes;
  processBytes.fetch_sub(ChunkBytes, std::memory_order_relaxed);
  return true;
}

std::vector<TKeptImages::TChunk> TKeptImages::TakeChunks() {
  std::vector<TChunk> chunks = std::move(chunks_);
  chunks_.clear();
  processBytes.fetch_sub(bytes_, std::memory_order_relaxed);
  bytes_ = 0;
  return chunks;
}

void TKeptImages::Clear() {
  chunks_.clear();
  processBytes.fetch_sub(bytes_, std::memory_order_relaxed);
  bytes_ = 0;
}

}  // namespace tb
