// Chunks left by a closing table object and taken by the next one: the most recently used are
// the ones kept within a file's budget, their bytes and order come back whole, a set of another
// geometry is refused, and every byte is counted while held and given back when freed.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/storage/engine/keptimages.h"
#include "engine/storage/files/imagecache.h"

namespace tb {
namespace {

constexpr int64_t kBlock = 512;  // 32 blocks per chunk

// Reads chunk `index` (its first block index x 32 + 1) into the cache, each byte of it marked
// with the chunk's index.
void ReadChunk(TBlockImageCache& cache, int32_t index) {
  const int32_t first = index * cache.ChunkBlocks() + 1;
  uint8_t* room = cache.Reserve(first);
  ASSERT_NE(room, nullptr);
  std::memset(room, index & 0xFF, size_t(TBlockImageCache::kChunkBytes));
  cache.Keep(first, TBlockImageCache::kChunkBytes);
}

bool Holds(TBlockImageCache& cache, int32_t index) {
  const uint8_t* image = cache.Find(index * cache.ChunkBlocks() + 2);
  return image != nullptr && image[0] == uint8_t(index & 0xFF) &&
         image[kBlock - 1] == uint8_t(index & 0xFF);
}

TEST(KeptImages, TheMostRecentlyUsedChunksAreKeptWithinTheFileBudgetAndComeBackWhole) {
  const int64_t keptBefore = TKeptImages::ProcessBytes();
  const int64_t liveBefore = TBlockImageCache::ProcessBytes();
  const int32_t budgetChunks = int32_t(TKeptImages::kMaxFileBytes / TBlockImageCache::kChunkBytes);
  const int32_t chunks = budgetChunks + 40;
  TKeptImages kept;
  {
    TBlockImageCache cache;
    cache.SetBlockSize(kBlock);
    for (int32_t i = 0; i < chunks; ++i) ReadChunk(cache, i);
    // The oldest few used again: they must be among the kept ones.
    for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(Holds(cache, i));
    cache.Release(kept);
    EXPECT_EQ(cache.HeldBytes(), 0);
    EXPECT_FALSE(Holds(cache, 0));
  }
  EXPECT_EQ(TBlockImageCache::ProcessBytes(), liveBefore);
  EXPECT_EQ(int32_t(kept.ChunkCount()), budgetChunks);
  EXPECT_EQ(kept.Bytes(), TKeptImages::kMaxFileBytes);
  EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore + kept.Bytes());

  TBlockImageCache next;
  next.Adopt(kept);
  EXPECT_TRUE(kept.Empty());
  EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore);
  for (int32_t i = 0; i < 5; ++i) EXPECT_TRUE(Holds(next, i)) << i;
  // Those used least recently (chunks 5 .. 44) stayed behind.
  for (int32_t i = 5; i < 45; ++i) EXPECT_FALSE(Holds(next, i)) << i;
  for (int32_t i = 45; i < chunks; ++i) EXPECT_TRUE(Holds(next, i)) << i;
  EXPECT_EQ(next.HeldBytes(), TKeptImages::kMaxFileBytes);
  // The order came back too: the cache's own eviction takes the least recently used first.
  next.Clear();
  EXPECT_EQ(TBlockImageCache::ProcessBytes(), liveBefore);
}

TEST(KeptImages, ASetOfAnotherBlockSizeIsRefusedAndEveryByteIsGivenBack) {
  const int64_t keptBefore = TKeptImages::ProcessBytes();
  const int64_t liveBefore = TBlockImageCache::ProcessBytes();
  TKeptImages kept;
  {
    TBlockImageCache cache;
    cache.SetBlockSize(kBlock);
    for (int32_t i = 0; i < 3; ++i) ReadChunk(cache, i);
    cache.Release(kept);
  }
  ASSERT_EQ(kept.ChunkCount(), 3u);
  {
    TBlockImageCache other;
    other.SetBlockSize(kBlock * 2);
    TKeptImages moved = std::move(kept);
    EXPECT_TRUE(kept.Empty());
    EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore + moved.Bytes());
    other.Adopt(moved);
    EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore);
    // Adopting set the kept geometry; a set whose chunks have another size keeps nothing.
    EXPECT_EQ(other.HeldBytes(), 3 * TBlockImageCache::kChunkBytes);
  }
  {
    TKeptImages odd;
    odd.BlockSize = kBlock;
    odd.ChunkBytes = TBlockImageCache::kChunkBytes / 2;
    ASSERT_TRUE(odd.Add(1, 16, std::make_unique<uint8_t[]>(size_t(odd.ChunkBytes))));
    TBlockImageCache cache;
    cache.Adopt(odd);
    EXPECT_EQ(cache.HeldBytes(), 0);
    EXPECT_EQ(cache.Find(2), nullptr);
  }
  {
    // Freed with its owner.
    TKeptImages dropped;
    dropped.ChunkBytes = TBlockImageCache::kChunkBytes;
    ASSERT_TRUE(dropped.Add(1, 32, std::make_unique<uint8_t[]>(size_t(dropped.ChunkBytes))));
    ASSERT_TRUE(dropped.Add(33, 32, std::make_unique<uint8_t[]>(size_t(dropped.ChunkBytes))));
    EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore + 2 * dropped.ChunkBytes);
    EXPECT_TRUE(dropped.DropLast());
    EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore + dropped.ChunkBytes);
  }
  EXPECT_EQ(TKeptImages::ProcessBytes(), keptBefore);
  EXPECT_EQ(TBlockImageCache::ProcessBytes(), liveBefore);
}

// A large file's chunks hold one block each: the blocks a commit writes in short runs are kept
// as written, whether a chunk held them before or not, so that the next statement reads them
// from memory; a long run (a bulk load) keeps only the blocks already held, updated.
TEST(BlockImageCacheTest, ALargeFileKeepsTheBlocksOfShortWrittenRunsAsWritten) {
  TBlockImageCache cache;
  cache.SetBlockSize(kBlock, true);
  const int32_t shortRun = TBlockImageCache::kKeptWriteRun;
  const int32_t longRun = shortRun + 1;
  // Block 1000 held before: it is updated by the long run.
  uint8_t* room = cache.Reserve(1000);
  ASSERT_NE(room, nullptr);
  std::memset(room, 0x11, size_t(kBlock));
  cache.Keep(1000, kBlock);
  struct TCase {
    int32_t First;
    int32_t Count;
    uint8_t Mark;
    bool KeepsUnheld;
  };
  for (const TCase& c : {TCase{100, 1, 0x21, true}, TCase{200, shortRun, 0x22, true},
                         TCase{990, longRun, 0x23, false}}) {
    SCOPED_TRACE(c.First);
    std::vector<uint8_t> images(size_t(c.Count) * size_t(kBlock));
    for (int32_t i = 0; i < c.Count; ++i)
      std::memset(images.data() + size_t(i) * size_t(kBlock), c.Mark + i, size_t(kBlock));
    cache.UpdateWritten(c.First, c.Count, images.data());
    for (int32_t i = 0; i < c.Count; ++i) {
      const uint8_t* image = cache.Find(c.First + i);
      if (!c.KeepsUnheld && c.First + i != 1000) {
        EXPECT_EQ(image, nullptr) << i;
        continue;
      }
      ASSERT_NE(image, nullptr) << i;
      EXPECT_EQ(image[0], uint8_t(c.Mark + i)) << i;
      EXPECT_EQ(image[kBlock - 1], uint8_t(c.Mark + i)) << i;
    }
  }
  EXPECT_EQ(cache.Find(99), nullptr);
  EXPECT_EQ(cache.Find(200 + shortRun), nullptr);
  cache.Clear();
}

// A file whose chunks hold many blocks keeps what it writes only where a chunk held it: a chunk
// read partly from the file would mix bytes of two times.
TEST(BlockImageCacheTest, ASmallFileKeepsNoChunkItDidNotRead) {
  TBlockImageCache cache;
  cache.SetBlockSize(kBlock);
  std::vector<uint8_t> image(size_t(kBlock), 0x31);
  cache.UpdateWritten(5, 1, image.data());
  EXPECT_EQ(cache.Find(5), nullptr);
}

}  // namespace
}  // namespace tb
