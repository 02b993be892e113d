#include "engine/storage/files/bufferedfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/spillfile.h"
#include "engine/storage/files/testing/testtable.h"
#include "platform/rtl/cleanup.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kBlockSize = 64;
constexpr int32_t kDataSize = 60;  // the last 4 bytes of each block image are not buffer data
constexpr int64_t kHeaderSize = 128;

using TFakeTable = filetest::TTestTable;
using TFakeCursor = filetest::TTestCursor;

// The customers table of a lazy session: a cache miss asks whether the table changed.
TFakeTable LazyTable() {
  TFakeTable table("customers");
  table.Strict = false;
  return table;
}



// A buffered file of fixed geometry whose block count lives in a member.
class TTestFile final : public TBufferedFile {
public:
  TTestFile(TFakeTable& table, const std::string& name, bool inMemory) : TBufferedFile(table) {
    FileName = name;
    InMemory = inMemory;
  }
  ~TTestFile() override { SwallowError([&] { Close(); }); }

  std::unique_ptr<TBuffer> CreateBuffer() override { return std::make_unique<TBuffer>(*this); }
  [[noreturn]] void RaiseCorrupt() override { RaiseBufferError(TABRA_FILECORRUPT); }
  void CheckCanGrow() override {
    if (Full) RaiseBufferError(TABRA_TABLEFULL);
  }
  void BufferAppended() override { ++BlockCount; }
  int32_t GetMaxBufferCount() const override { return MaxBuffers; }
  int32_t GetMaxReadAhead() const override { return MaxReadAhead; }
  int32_t GetBufferSize() const override { return kBlockSize; }
  int32_t GetBufferDataSize() const override { return kDataSize; }
  int64_t GetHeaderSize() const override { return kHeaderSize; }
  int32_t GetLastBufferNumber() const override { return BlockCount; }
  uint32_t GetUpdateCount() const override { return 0; }
  int32_t GetCapacityStep() const override { return Step; }
  int32_t GetReadAheadCount(TBufferCursor* cursor, int direction) override {
    return cursor != nullptr ? cursor->GetReadAheadCount(ReadAheadLimit(), direction) : 1;
  }
  void GetScatteredReadAhead(TBufferCursor* cursor, int32_t n, int direction, int32_t limit,
                             std::vector<int32_t>& blocks) override {
    if (cursor != nullptr) cursor->GetScatteredReadAhead(n, limit, direction, blocks);
  }
  void ReadHeader() override {}
  bool WriteHeader(bool) override { return false; }
  void MarkHeaderChanged() override {}
  void CheckHeader() override {}
  bool VerifyHeader(TBufferCursor*, bool) override { return true; }
  bool HeaderChanged() override { return false; }

  bool IsCached(int32_t n) const { return FindBuffer(n) != nullptr; }

  int32_t BlockCount = 0;
  int32_t MaxBuffers = 16;
  int32_t MaxReadAhead = 8;
  int32_t Step = 4;
  bool Full = false;
};

// The bytes of block n as the test files are made.
std::vector<uint8_t> BlockImage(int32_t n) {
  std::vector<uint8_t> v(kBlockSize);
  for (int32_t i = 0; i < kBlockSize; ++i) v[i] = static_cast<uint8_t>(n * 31 + i * 7 + 1);
  return v;
}

std::vector<uint8_t> Filled(uint8_t value) { return std::vector<uint8_t>(kDataSize, value); }

bool HoldsBlock(const TBuffer& b, int32_t n) {
  const std::vector<uint8_t> image = BlockImage(n);
  return b.Number() == n && std::equal(image.begin(), image.begin() + kDataSize, b.Data());
}

using testing_support::RaisedCode;

class BufferedFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tb-bufferedfile-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    name_ = dir_ + "/customers.dat";
  }
  void TearDown() override {
    file_.reset();
    if (inMemory_) {
      TEngineFile f;
      f.FileName = name_;
      f.InMemory = true;
      if (f.Exists()) f.DeleteFile();
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A file of a 0xEE header and `blocks` blocks, opened through a fresh cache that knows it.
  TTestFile& OpenWithBlocks(int32_t blocks, bool inMemory = false, bool exclusive = false) {
    inMemory_ = inMemory;
    file_.reset();  // a file still open would refuse the create
    {
      TEngineFile f;
      f.FileName = name_;
      f.InMemory = inMemory;
      f.CreateFile();
      std::vector<uint8_t> bytes(kHeaderSize, 0xEE);
      for (int32_t n = 1; n <= blocks; ++n) {
        const std::vector<uint8_t> image = BlockImage(n);
        bytes.insert(bytes.end(), image.begin(), image.end());
      }
      f.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
      f.Close();
    }
    return Reopen(blocks, exclusive);
  }

  TTestFile& Reopen(int32_t blocks, bool exclusive = false, bool readOnly = false) {
    file_.reset();
    file_ = std::make_unique<TTestFile>(table_, name_, inMemory_);
    file_->Exclusive = exclusive;
    file_->ReadOnly = readOnly;
    file_->BlockCount = blocks;
    file_->Open();
    file_->ResetCache();
    return *file_;
  }

  std::vector<uint8_t> DiskBytes() const {
    std::ifstream in(name_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  // Fetches block n (no read-ahead), fills it with `value`, marks it modified, releases it.
  void Modify(int32_t n, uint8_t value) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(file_->GetBuffer(&cursor_, 0, b, 0, false, n));
    const std::vector<uint8_t> data = Filled(value);
    b->SetData(data.data());
    file_->ReleaseBuffer(b);
  }

  void Touch(int32_t n) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(file_->GetBuffer(&cursor_, 0, b, 0, false, n));
    file_->ReleaseBuffer(b);
  }

  std::string dir_;
  std::string name_;
  bool inMemory_ = false;
  TFakeTable table_ = LazyTable();
  TFakeCursor cursor_;
  std::unique_ptr<TTestFile> file_;
};

class BufferedFileKindsTest : public BufferedFileTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BufferedFileKindsTest, BlocksWrittenThroughTheCacheReadBackAtTheirOffsets) {
  TTestFile& f = OpenWithBlocks(0, GetParam());
  for (int32_t n = 1; n <= 5; ++n) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
    const std::vector<uint8_t> data = Filled(static_cast<uint8_t>(0x10 + n));
    b->SetData(data.data());
    f.ReleaseBuffer(b);
  }
  EXPECT_EQ(f.BlockCount, 5);
  EXPECT_EQ(f.GetFileEnd(), kHeaderSize + 5 * kBlockSize);
  EXPECT_TRUE(f.FlushBuffers(false));
  EXPECT_TRUE(table_.Written);

  if (!GetParam()) {
    file_->Close();
    const std::vector<uint8_t> disk = DiskBytes();
    ASSERT_EQ(disk.size(), static_cast<size_t>(kHeaderSize + 5 * kBlockSize));
    EXPECT_TRUE(std::all_of(disk.begin(), disk.begin() + kHeaderSize,
                            [](uint8_t c) { return c == 0xEE; }));
    for (int32_t n = 1; n <= 5; ++n) {
      const auto block = disk.begin() + kHeaderSize + (n - 1) * kBlockSize;
      EXPECT_TRUE(std::all_of(block, block + kDataSize,
                              [n](uint8_t c) { return c == 0x10 + n; })) << "block " << n;
      // The image bytes beyond the buffer data are written as zeros, never as heap garbage.
      EXPECT_TRUE(std::all_of(block + kDataSize, block + kBlockSize,
                              [](uint8_t c) { return c == 0; })) << "block " << n;
    }
  }

  TTestFile& g = Reopen(5);
  for (int32_t n = 1; n <= 5; ++n) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(g.GetBuffer(&cursor_, 0, b, 0, false, n));
    EXPECT_TRUE(b->EqualsData(Filled(static_cast<uint8_t>(0x10 + n)).data())) << "block " << n;
    EXPECT_FALSE(b->Modified);
    g.ReleaseBuffer(b);
  }
}

INSTANTIATE_TEST_SUITE_P(DiskAndMemory, BufferedFileKindsTest, ::testing::Bool());

TEST_F(BufferedFileTest, BlockAfterTheLastIsAppendedClearedWithoutReading) {
  TTestFile& f = OpenWithBlocks(3);
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 4));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Number(), 4);
  EXPECT_EQ(b->UseCount(), 1);
  EXPECT_FALSE(b->Modified);
  EXPECT_EQ(b->Size(), kDataSize);
  EXPECT_TRUE(std::all_of(b->Data(), b->Data() + kDataSize, [](uint8_t c) { return c == 0; }));
  EXPECT_EQ(f.BlockCount, 4);
  EXPECT_EQ(f.ReadCount(), 0u);
  EXPECT_EQ(cursor_.MissChecks, 0);
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, BlockNumbersOutsideTheFileRaiseTheCorruptionError) {
  struct Case {
    const char* what;
    int32_t n;
    bool readAhead;
    bool shortReadAccepted;
  };
  const Case cases[] = {
      {"block 0", 0, false, false},
      {"negative block", -1, false, false},
      {"last + 2", 7, false, false},
      {"last + 2 with read-ahead", 7, true, false},
      {"last + 2 while a short read is accepted", 7, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    table_ = LazyTable();
    table_.InTransaction = c.shortReadAccepted;
    table_.Written = c.shortReadAccepted;
    cursor_.ReadAhead = 8;
    TTestFile& f = OpenWithBlocks(5);
    TBuffer sentinel(f);
    TBuffer* b = &sentinel;  // must come back nil
    try {
      f.GetBuffer(&cursor_, 0, b, c.readAhead ? 1 : 0, c.readAhead, c.n);
      ADD_FAILURE() << "no error";
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), TABRA_FILECORRUPT);
      EXPECT_NE(std::string(e.what()).find("Data record buffers corrupt in the table 'customers'"),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(f.BufferCount(), 0u);
    EXPECT_EQ(f.BlockCount, 5);
  }
}

// A cached block is handed out again by a hit only while it lies inside the file: once the
// file counts one block fewer, the cached block is the appendable one, which no cache may hold,
// and asking for it raises the corruption error, be it the most recent buffer or one behind it.
// A hit pins the buffer it hands out, and one pinned as often as a count holds raises too.
TEST_F(BufferedFileTest, AHitHandsOutOnlyBlocksInsideTheFileAndCountsItsPins) {
  for (const bool mostRecent : {true, false}) {
    SCOPED_TRACE(mostRecent ? "most recent" : "behind another");
    TTestFile& f = OpenWithBlocks(5);
    Touch(5);
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 5));
    EXPECT_TRUE(HoldsBlock(*b, 5));
    EXPECT_EQ(b->UseCount(), 1);
    f.ReleaseBuffer(b);
    EXPECT_EQ(b->UseCount(), 0);
    if (!mostRecent) Touch(2);
    f.BlockCount = 4;
    TBuffer sentinel(f);
    b = &sentinel;  // must come back nil
    EXPECT_EQ(RaisedCode([&] { f.GetBuffer(&cursor_, 0, b, 0, false, 5); }), TABRA_FILECORRUPT);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(f.BlockCount, 4);
  }
  TTestFile& f = OpenWithBlocks(5);
  TBuffer* b = nullptr;
  for (int i = 0; i < UINT16_MAX; ++i) ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 3));
  EXPECT_EQ(b->UseCount(), UINT16_MAX);
  TBuffer* again = b;
  EXPECT_EQ(RaisedCode([&] { f.GetBuffer(&cursor_, 0, again, 0, false, 3); }), TABRA_FILECORRUPT);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(b->UseCount(), UINT16_MAX);
  for (int i = 0; i < UINT16_MAX; ++i) f.ReleaseBuffer(b);
  EXPECT_EQ(b->UseCount(), 0);
}

// A hit on the block fetched k-th most recently, for every k from the most recent to the least
// recent, hands out that block and makes it the most recent: the next miss recycles the least
// recent other one.
TEST_F(BufferedFileTest, AHitAtAnyPlaceOfTheRecentListHandsOutItsBlockAndMakesItTheMostRecent) {
  for (int32_t k = 1; k <= 6; ++k) {
    SCOPED_TRACE(k);
    TTestFile& f = OpenWithBlocks(10);
    f.MaxBuffers = 6;
    f.ResetCache();
    for (int32_t n = 6; n >= 1; --n) Touch(n);  // most recent first: 1, 2, .. 6
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, k));
    EXPECT_TRUE(HoldsBlock(*b, k));
    f.ReleaseBuffer(b);
    for (int32_t n = 1; n <= 6; ++n) EXPECT_TRUE(f.IsCached(n)) << n;  // a hit recycles none
    Touch(7);                      // recycles the least recent, 6 unless k made 6 the most recent
    const int32_t gone = k == 6 ? 5 : 6;
    for (int32_t n = 1; n <= 7; ++n) EXPECT_EQ(f.IsCached(n), n != gone) << n;
  }
}

TEST_F(BufferedFileTest, ForwardReadAheadReadsOnceAndKeepsNewerCachedBlocks) {
  TTestFile& f = OpenWithBlocks(20);
  f.UseImages = false;  // the reads counted are the plain ones
  Modify(6, 0xAB);  // modified: newer than the file
  TBuffer* pinned = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, pinned, 0, false, 8));  // in use: newer than the file
  pinned->Data()[0] = 0x77;
  ASSERT_EQ(f.ReadCount(), 2u);

  cursor_.ReadAhead = 8;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 3));
  EXPECT_EQ(f.ReadCount(), 3u);
  EXPECT_EQ(cursor_.LastDirection, 1);
  EXPECT_TRUE(HoldsBlock(*b, 3));
  f.ReleaseBuffer(b);
  for (int32_t n = 3; n <= 10; ++n) EXPECT_TRUE(f.IsCached(n)) << n;
  EXPECT_FALSE(f.IsCached(11));
  EXPECT_FALSE(f.IsCached(2));

  for (int32_t n = 4; n <= 10; ++n) {
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, n));
    if (n == 6) {
      EXPECT_TRUE(b->Modified);
      EXPECT_TRUE(b->EqualsData(Filled(0xAB).data()));
    } else if (n == 8) {
      EXPECT_EQ(b, pinned);
      EXPECT_EQ(b->Data()[0], 0x77);
    } else {
      EXPECT_TRUE(HoldsBlock(*b, n)) << n;
    }
    f.ReleaseBuffer(b);
  }
  EXPECT_EQ(f.ReadCount(), 3u);  // all hits
  f.ReleaseBuffer(pinned);
}

TEST_F(BufferedFileTest, ScatteredReadAheadCachesTheBlocksTheCursorNamesWithinOneMiss) {
  TTestFile& f = OpenWithBlocks(40);
  f.UseImages = false;  // the reads counted are the plain ones
  Modify(12, 0xAB);  // modified: newer than the file, kept as it is
  const uint64_t reads = f.ReadCount();
  const int checks = cursor_.MissChecks;
  // Out of order, with a duplicate, the block asked for, a cached one and one past the end.
  cursor_.Scattered = {31, 12, 5, 30, 99, 3, 5};
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 3));
  EXPECT_TRUE(HoldsBlock(*b, 3));
  f.ReleaseBuffer(b);
  EXPECT_EQ(cursor_.MissChecks, checks + 1);  // one change check for all of them
  EXPECT_EQ(f.ReadCount(), reads + 3);         // 5, then 30 and 31 together, then 3
  for (int32_t n : {5, 30, 31}) {
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, n));
    EXPECT_TRUE(HoldsBlock(*b, n)) << n;
    f.ReleaseBuffer(b);
  }
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 12));
  EXPECT_TRUE(b->Modified);
  EXPECT_TRUE(b->EqualsData(Filled(0xAB).data()));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.ReadCount(), reads + 3);  // all hits
  EXPECT_FALSE(f.IsCached(99));
}

TEST_F(BufferedFileTest, ScatteredReadAheadStaysWithinHalfTheCache) {
  TTestFile& f = OpenWithBlocks(40);
  f.MaxBuffers = 8;
  f.MaxReadAhead = 4;
  f.ResetCache();
  cursor_.Scattered = {20, 22, 24, 26, 28, 30};
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 2));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.BufferCount(), 4u);  // block 2 and three of those named
  for (int32_t n : {2, 20, 22, 24}) EXPECT_TRUE(f.IsCached(n)) << n;
}

TEST_F(BufferedFileTest, NoScatteredReadAheadInsideATransactionOrWithoutDirection) {
  TTestFile& f = OpenWithBlocks(40);
  cursor_.Scattered = {20, 30};
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));  // an exact read
  f.ReleaseBuffer(b);
  table_.InTransaction = true;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 4));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.BufferCount(), 2u);
  EXPECT_FALSE(f.IsCached(20));
}

TEST_F(BufferedFileTest, ABlockReadAheadThatCannotBeReadLeavesTheReadAskedForWhole) {
  TTestFile& f = OpenWithBlocks(10);
  f.BlockCount = 14;  // the file holds fewer blocks than the count claims
  cursor_.Scattered = {12, 6};
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 4));
  EXPECT_TRUE(HoldsBlock(*b, 4));
  f.ReleaseBuffer(b);
  EXPECT_TRUE(f.IsCached(6));
  EXPECT_FALSE(f.IsCached(12));
  // The block itself still reports the error when it is read.
  EXPECT_EQ(RaisedCode([&] { f.GetBuffer(&cursor_, 0, b, 0, false, 12); }), TABRA_READERR);
}

TEST_F(BufferedFileTest, ReadAheadStopsAtTheLastBlock) {
  TTestFile& f = OpenWithBlocks(10);
  cursor_.ReadAhead = 8;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 8));
  EXPECT_TRUE(HoldsBlock(*b, 8));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.BufferCount(), 3u);  // 8, 9, 10
  EXPECT_EQ(f.ReadCount(), 1u);
}

TEST_F(BufferedFileTest, BackwardReadAheadCachesTheBlocksBelow) {
  TTestFile& f = OpenWithBlocks(20);
  cursor_.ReadAhead = 4;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 2, true, 10));
  EXPECT_EQ(cursor_.LastDirection, 2);
  EXPECT_TRUE(HoldsBlock(*b, 10));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.ReadCount(), 1u);
  for (int32_t n = 7; n <= 10; ++n) EXPECT_TRUE(f.IsCached(n)) << n;
  EXPECT_FALSE(f.IsCached(6));
  EXPECT_FALSE(f.IsCached(11));
  for (int32_t n = 7; n <= 9; ++n) {
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 2, true, n));
    EXPECT_TRUE(HoldsBlock(*b, n)) << n;
    f.ReleaseBuffer(b);
  }
  EXPECT_EQ(f.ReadCount(), 1u);
}

TEST_F(BufferedFileTest, BackwardReadAheadNearBlockOneDoesNotReadBeforeTheFirstBlock) {
  TTestFile& f = OpenWithBlocks(20);
  cursor_.ReadAhead = 8;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 2, true, 2));
  EXPECT_TRUE(HoldsBlock(*b, 2));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.BufferCount(), 2u);
  EXPECT_TRUE(f.IsCached(1));
}

TEST_F(BufferedFileTest, RecyclingDuringReadAheadKeepsTheRequestedBlock) {
  TTestFile& f = OpenWithBlocks(20);
  f.MaxBuffers = 3;
  f.ResetCache();
  cursor_.ReadAhead = 8;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 5));
  EXPECT_TRUE(HoldsBlock(*b, 5));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.BufferCount(), 3u);
  EXPECT_TRUE(f.IsCached(5) && f.IsCached(6) && f.IsCached(7));
}

TEST_F(BufferedFileTest, FlushWritesEachRunOfConsecutiveBlocksWithOneWrite) {
  TTestFile& f = OpenWithBlocks(12);
  for (int32_t n : {9, 3, 5, 4}) Modify(n, static_cast<uint8_t>(0xC0 + n));
  EXPECT_EQ(f.WriteCount(), 0u);
  EXPECT_FALSE(table_.Written);

  EXPECT_TRUE(f.FlushBuffers(false));
  EXPECT_EQ(f.WriteCount(), 2u);
  EXPECT_TRUE(table_.Written);
  for (int32_t n = 1; n <= 12; ++n) {
    TBuffer* b = nullptr;
    if (!f.IsCached(n)) continue;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
    EXPECT_FALSE(b->Modified) << n;
    f.ReleaseBuffer(b);
  }
  EXPECT_FALSE(f.FlushBuffers(false));
  EXPECT_EQ(f.WriteCount(), 2u);

  const std::vector<uint8_t> disk = DiskBytes();
  for (int32_t n = 1; n <= 12; ++n) {
    const auto block = disk.begin() + kHeaderSize + (n - 1) * kBlockSize;
    const bool written = n == 3 || n == 4 || n == 5 || n == 9;
    if (written)
      EXPECT_TRUE(std::all_of(block, block + kDataSize,
                              [n](uint8_t c) { return c == 0xC0 + n; })) << n;
    else
      EXPECT_TRUE(std::equal(block, block + kBlockSize, BlockImage(n).begin())) << n;
  }
}

// The cache lists changed blocks in the order its buffers were taken: a flush writes them in
// block order whatever that order, whether they fill one range (placed directly) or not (sorted).
TEST_F(BufferedFileTest, ChangedBlocksInAnyCacheOrderAreWrittenInBlockOrderOneWritePerRun) {
  struct TCase {
    std::vector<int32_t> Changed;  // in the order the cache takes them
    uint64_t Writes;
  };
  const TCase cases[] = {
      {{5, 3, 4}, 1},          {{8, 7, 6, 5, 4, 3, 2, 1}, 1}, {{2, 6, 4, 3, 5}, 1},
      {{6}, 1},                {{7, 2, 3, 9, 8}, 2},          {{1, 12, 6}, 3},
      {{10, 11, 12, 1, 2}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Changed));
    TTestFile& f = OpenWithBlocks(12);
    for (int32_t n : c.Changed) Modify(n, static_cast<uint8_t>(0xA0 + n));
    EXPECT_TRUE(f.FlushBuffers(false));
    EXPECT_EQ(f.WriteCount(), c.Writes);
    const std::vector<uint8_t> disk = DiskBytes();
    for (int32_t n = 1; n <= 12; ++n) {
      const auto block = disk.begin() + kHeaderSize + (n - 1) * kBlockSize;
      if (std::find(c.Changed.begin(), c.Changed.end(), n) != c.Changed.end())
        EXPECT_TRUE(std::all_of(block, block + kDataSize,
                                [n](uint8_t b) { return b == 0xA0 + n; })) << n;
      else
        EXPECT_TRUE(std::equal(block, block + kBlockSize, BlockImage(n).begin())) << n;
    }
  }
}

TEST_F(BufferedFileTest, RecyclingTakesTheLeastRecentlyUsedCleanUnpinnedBuffer) {
  TTestFile& f = OpenWithBlocks(10);
  f.MaxBuffers = 3;
  f.ResetCache();
  Touch(1);
  Touch(2);
  Touch(3);
  Touch(1);  // 2 is now the least recently used
  Touch(4);
  EXPECT_TRUE(f.IsCached(1) && f.IsCached(3) && f.IsCached(4));
  EXPECT_FALSE(f.IsCached(2));

  // Least recent first: 3 (about to be modified), 1 (about to be pinned), 4 (clean).
  Modify(3, 0x33);
  TBuffer* pinned = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, pinned, 0, false, 1));
  Touch(4);
  Touch(5);
  EXPECT_FALSE(f.IsCached(4));
  EXPECT_TRUE(f.IsCached(1) && f.IsCached(3) && f.IsCached(5));
  EXPECT_EQ(f.WriteCount(), 0u);
  EXPECT_EQ(f.BufferCount(), 3u);
  f.ReleaseBuffer(pinned);
}

TEST_F(BufferedFileTest, WithNothingCleanOutsideATransactionAMissFlushesAndRecycles) {
  TTestFile& f = OpenWithBlocks(10);
  f.MaxBuffers = 4;
  f.ResetCache();
  for (int32_t n = 1; n <= 4; ++n) Modify(n, 0x40);
  Touch(5);
  EXPECT_EQ(f.WriteCount(), 1u);  // blocks 1-4 in one run
  EXPECT_EQ(f.BufferLimit(), 4);
  EXPECT_EQ(f.BufferCount(), 4u);
}

TEST_F(BufferedFileTest, InsideATransactionTheCacheGrowsInsteadOfWritingAndShrinksAfterCommit) {
  TTestFile& f = OpenWithBlocks(10);
  f.MaxBuffers = 4;
  f.Step = 2;
  f.ResetCache();
  table_.InTransaction = true;
  for (int32_t n = 1; n <= 4; ++n) Modify(n, 0x50);
  EXPECT_EQ(f.BufferLimit(), 4);
  Modify(5, 0x50);
  EXPECT_EQ(f.BufferLimit(), 6);
  EXPECT_EQ(f.BufferCount(), 5u);
  Modify(6, 0x50);
  Modify(7, 0x50);
  EXPECT_EQ(f.BufferLimit(), 8);
  EXPECT_EQ(f.BufferCount(), 7u);
  EXPECT_EQ(f.WriteCount(), 0u);
  // Shrinking inside the transaction must not write either.
  f.ShrinkCache();
  EXPECT_EQ(f.WriteCount(), 0u);
  EXPECT_EQ(f.BufferCount(), 7u);

  table_.InTransaction = false;  // commit
  EXPECT_TRUE(f.FlushBuffers(false));
  EXPECT_EQ(f.WriteCount(), 1u);
  f.ShrinkCache();
  EXPECT_EQ(f.BufferCount(), 4u);
  EXPECT_EQ(f.BufferLimit(), 4);
  const std::vector<uint8_t> disk = DiskBytes();
  for (int32_t n = 1; n <= 7; ++n)
    EXPECT_EQ(disk[kHeaderSize + (n - 1) * kBlockSize], 0x50) << n;
}

// A transaction that changes far more blocks than the cache holds: the limit grows by a
// share of the cache (not a victim search every few blocks), nothing is written before the
// commit, and the commit's shrink, which empties the block map and files the few buffers that
// stay again, leaves every block reachable: the kept ones cached with their bytes, the others
// read back as committed, through a second transaction that changes every other one again.
TEST_F(BufferedFileTest, LargeTransactionCommitsAndShrinksWithEveryBlockStillReachable) {
  constexpr int32_t kBlocks = 3000;
  TTestFile& f = OpenWithBlocks(kBlocks);
  f.MaxBuffers = 16;
  f.Step = 2;
  f.ResetCache();
  for (int round = 0; round < 2; ++round) {
    table_.InTransaction = true;
    const uint64_t writes = f.WriteCount();
    const uint8_t value = round == 0 ? 0x61 : 0x62;
    for (int32_t n = 1; n <= kBlocks; n += round + 1) Modify(n, value);
    const size_t changed = round == 0 ? kBlocks : kBlocks / 2;
    EXPECT_EQ(f.WriteCount(), writes);
    EXPECT_GE(f.BufferCount(), changed);
    EXPECT_LE(f.BufferLimit(), static_cast<int32_t>(f.BufferCount() + f.BufferCount() / 8 + 2));
    table_.InTransaction = false;  // commit
    EXPECT_TRUE(f.FlushBuffers(false));
    f.ShrinkCache();
    EXPECT_EQ(f.BufferCount(), 16u);
    EXPECT_EQ(f.BufferLimit(), 16);
    size_t cached = 0;
    for (int32_t n = 1; n <= kBlocks; ++n) cached += f.IsCached(n) ? 1 : 0;
    EXPECT_EQ(cached, 16u);
    for (int32_t n = 1; n <= kBlocks; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
      const uint8_t expected = round == 1 && n % 2 == 1 ? 0x62 : 0x61;
      EXPECT_EQ(b->Number(), n);
      EXPECT_TRUE(b->EqualsData(Filled(expected).data())) << "round " << round << " block " << n;
      f.ReleaseBuffer(b);
    }
  }
  const std::vector<uint8_t> disk = DiskBytes();
  for (int32_t n = 1; n <= kBlocks; ++n)
    ASSERT_EQ(disk[kHeaderSize + (n - 1) * kBlockSize], n % 2 == 1 ? 0x62 : 0x61) << n;
}

// Past its budget in memory (here the buffer limit alone), a transaction's oldest changed
// blocks go to its spill: the file is not written, the cache stays near its limit, and every
// read (alone or read ahead among blocks of the file), a change of a spilled block, the commit
// and the rollback see the spilled blocks as the transaction left them.
TEST_F(BufferedFileTest, ATransactionBeyondItsBudgetSpillsItsOldestChangesAndGetsThemBack) {
  const int64_t savedSpill = GetSpillLimit();
  auto restore = ScopeExit([&] { SetSpillLimit(savedSpill); });
  SetSpillLimit(0);
  constexpr int32_t kOld = 20, kNew = 20;  // blocks in the file; blocks the transaction appends
  const auto value = [](int32_t n, int round) { return static_cast<uint8_t>(n + 64 * round); };
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "rollback");
    TTestFile& f = OpenWithBlocks(kOld);
    f.MaxBuffers = 4;
    f.Step = 1;
    f.ResetCache();
    const std::vector<uint8_t> before = DiskBytes();
    table_.InTransaction = true;
    table_.Written = true;  // the appends marked the header: the file may end early
    for (int32_t n = 1; n <= kOld + kNew; n += n <= kOld ? 2 : 1) Modify(n, value(n, 1));
    EXPECT_GT(f.SpilledCount(), 0u);
    EXPECT_LE(f.BufferCount(), 6u);
    EXPECT_EQ(f.WriteCount(), 0u);
    EXPECT_EQ(DiskBytes(), before);
    EXPECT_TRUE(f.HasModifiedBuffers());
    EXPECT_TRUE(f.IsBlockModified(1));
    EXPECT_FALSE(f.IsBlockModified(2));
    Modify(3, value(3, 2));  // a spilled block changed again
    const auto expected = [&](int32_t n) {
      if (n == 3) return Filled(value(3, 2));
      if (n > kOld || n % 2 == 1) return Filled(value(n, 1));
      std::vector<uint8_t> stored = BlockImage(n);
      stored.resize(kDataSize);
      return stored;
    };
    // Read ahead over the file's blocks, changed and unchanged, then each block alone.
    TFakeCursor ahead(8);
    for (int32_t n = 1; n <= kOld + kNew; ++n) {
      TBuffer* b = nullptr;
      ASSERT_TRUE(f.GetBuffer(n % 5 == 0 ? &ahead : &cursor_, 0, b, 1, n % 5 == 0, n));
      EXPECT_TRUE(b->EqualsData(expected(n).data())) << n;
      f.ReleaseBuffer(b);
    }
    EXPECT_EQ(f.WriteCount(), 0u);
    table_.InTransaction = false;
    if (commit) {
      EXPECT_TRUE(f.FlushBuffers(false));
    } else {
      f.DropBuffers();
      f.BlockCount = kOld;  // the header read again
    }
    EXPECT_EQ(f.SpilledCount(), 0u);
    EXPECT_FALSE(f.HasModifiedBuffers());
    const std::vector<uint8_t> disk = DiskBytes();
    if (!commit) {
      EXPECT_EQ(disk, before);
      continue;
    }
    ASSERT_EQ(disk.size(), size_t(kHeaderSize + (kOld + kNew) * kBlockSize));
    for (int32_t n = 1; n <= kOld + kNew; ++n) {
      const std::vector<uint8_t> want = expected(n);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), disk.begin() + kHeaderSize +
                                                           (n - 1) * kBlockSize))
          << n;
    }
  }
}

TEST_F(BufferedFileTest, BuffersThatLeaveTheCacheComeBackClearedForOtherBlocks) {
  TTestFile& f = OpenWithBlocks(10);
  f.MaxBuffers = 4;
  f.ResetCache();
  table_.InTransaction = true;
  for (int32_t n = 1; n <= 7; ++n) Modify(n, 0x77);
  table_.InTransaction = false;  // commit
  EXPECT_TRUE(f.FlushBuffers(false));
  f.ShrinkCache();
  EXPECT_EQ(f.BufferCount(), 4u);
  EXPECT_EQ(f.SpareCount(), 3u);
  // Dropped caches keep their buffers too (another process changed the table).
  f.DropBuffers();
  EXPECT_EQ(f.SpareCount(), 7u);

  // A spare that held another block's bytes serves an append as a new buffer would.
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 11));
  EXPECT_EQ(f.SpareCount(), 6u);
  EXPECT_EQ(b->Number(), 11);
  EXPECT_EQ(b->Size(), kDataSize);
  EXPECT_EQ(b->UseCount(), 1);
  EXPECT_FALSE(b->Modified);
  EXPECT_TRUE(
      std::all_of(b->Data(), b->Data() + b->AllocatedSize(), [](uint8_t v) { return v == 0; }));
  f.ReleaseBuffer(b);
  // And a miss: the block's own bytes, nothing of the block the spare held before.
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 9));
  EXPECT_TRUE(HoldsBlock(*b, 9));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.SpareCount(), 5u);

  // A closed file keeps none: the next open may have another geometry.
  f.Close();
  EXPECT_EQ(f.SpareCount(), 0u);
}

TEST_F(BufferedFileTest, PinnedModifiedBufferAtANormalFlushIsCorrupt) {
  TTestFile& f = OpenWithBlocks(5);
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));
  b->SetData(Filled(0x22).data());
  EXPECT_EQ(RaisedCode([&] { f.FlushBuffers(false); }), TABRA_FILECORRUPT);
  EXPECT_FALSE(f.FlushBuffers(true));  // recycling passes it over
  EXPECT_EQ(f.WriteCount(), 0u);
  EXPECT_TRUE(b->Modified);
  f.ReleaseBuffer(b);
  EXPECT_TRUE(f.FlushBuffers(false));
}

TEST_F(BufferedFileTest, BufferReleasedTwiceKeepsUseCountZero) {
  TTestFile& f = OpenWithBlocks(5);
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));
  TBuffer* again = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, again, 0, false, 2));
  EXPECT_EQ(again, b);
  EXPECT_EQ(b->UseCount(), 2);
  f.ReleaseBuffer(b);
  f.ReleaseBuffer(b);
  f.ReleaseBuffer(b);
  EXPECT_EQ(b->UseCount(), 0);
  f.ReleaseBuffer(nullptr);
}

TEST_F(BufferedFileTest, TableFullFromCheckCanGrowPropagatesAndAppendsNothing) {
  TTestFile& f = OpenWithBlocks(5);
  f.Full = true;
  TBuffer* b = nullptr;
  try {
    f.GetBuffer(&cursor_, 0, b, 0, false, 6);
    ADD_FAILURE() << "no error";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_TABLEFULL);
    EXPECT_NE(std::string(e.what()).find(
                  "The table 'customers' is full and cannot contain any more data"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(f.BlockCount, 5);
  EXPECT_EQ(f.BufferCount(), 0u);
}

TEST_F(BufferedFileTest, ShortReadPastTheEndIsAcceptedOnlyWhileChangesMayBeInTheCache) {
  struct Case {
    bool exclusive;
    bool inTransaction;
    bool written;
    bool accepted;
  };
  const Case cases[] = {
      {false, false, false, false}, {false, false, true, false}, {true, false, false, false},
      {false, true, false, false},  {true, false, true, true},   {false, true, true, true},
      {true, true, true, true},     {true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "exclusive " << c.exclusive << ", in transaction "
                                      << c.inTransaction << ", written " << c.written);
    table_ = LazyTable();
    table_.InTransaction = c.inTransaction;
    table_.Written = c.written;
    cursor_.ReadAhead = 8;
    OpenWithBlocks(8, false, c.exclusive);
    TTestFile& f = *file_;
    f.BlockCount = 10;  // blocks 9 and 10 exist only in the header's count
    TBuffer* b = nullptr;
    const uint16_t code = RaisedCode([&] { f.GetBuffer(&cursor_, 0, b, 1, true, 7); });
    if (c.accepted) {
      EXPECT_EQ(code, 0);
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(HoldsBlock(*b, 7));
      EXPECT_TRUE(f.IsCached(8));
      EXPECT_FALSE(f.IsCached(9));
      f.ReleaseBuffer(b);
      // The requested block itself missing from the file is still corruption.
      EXPECT_EQ(RaisedCode([&] { f.GetBuffer(&cursor_, 0, b, 0, false, 9); }),
                TABRA_FILECORRUPT);
    } else {
      EXPECT_EQ(code, TABRA_READERR);
      EXPECT_EQ(f.BufferCount(), 0u);
    }
  }
}

TEST_F(BufferedFileTest, FailedFlushLeavesTheBuffersModified) {
  OpenWithBlocks(5);
  TTestFile& f = Reopen(5, false, true);  // read-only: every write fails
  ASSERT_TRUE(f.ReadOnly);
  Modify(2, 0x66);
  Modify(3, 0x66);
  EXPECT_EQ(RaisedCode([&] { f.FlushBuffers(false); }), TABRA_WRITEERR);
  TBuffer* b = nullptr;
  for (int32_t n : {2, 3}) {
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
    EXPECT_TRUE(b->Modified) << n;
    EXPECT_TRUE(b->EqualsData(Filled(0x66).data())) << n;
    f.ReleaseBuffer(b);
  }
}

TEST_F(BufferedFileTest, MissAsksTheCursorForChangesUnlessStrictAndHitsNever) {
  TTestFile& f = OpenWithBlocks(5);
  TBuffer sentinel(f);
  TBuffer* b = &sentinel;
  cursor_.Changed = true;
  EXPECT_FALSE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(cursor_.MissChecks, 1);
  EXPECT_EQ(f.ReadCount(), 0u);

  table_.Strict = true;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));
  EXPECT_EQ(cursor_.MissChecks, 1);
  f.ReleaseBuffer(b);

  table_.Strict = false;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));  // a hit
  EXPECT_EQ(cursor_.MissChecks, 1);
  f.ReleaseBuffer(b);

  ASSERT_TRUE(f.GetBuffer(nullptr, 0, b, 0, false, 3));  // no cursor: nothing to ask
  EXPECT_TRUE(HoldsBlock(*b, 3));
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, CachesDroppedByAChangeKeepAPinnedBufferAliveUntilReleased) {
  TTestFile& f = OpenWithBlocks(5);
  TBuffer* held = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, held, 0, false, 3));
  cursor_.Changed = true;
  cursor_.OnMiss = [&] { f.DropBuffers(); };  // as the table object does on a change
  TBuffer* b = nullptr;
  EXPECT_FALSE(f.GetBuffer(&cursor_, 0, b, 0, false, 4));
  EXPECT_EQ(f.BufferCount(), 0u);
  EXPECT_TRUE(HoldsBlock(*held, 3));  // still readable
  EXPECT_EQ(held->UseCount(), 1);
  f.ReleaseBuffer(held);  // frees it

  cursor_.Changed = false;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 3));
  EXPECT_NE(b->UseCount(), 0);
  EXPECT_TRUE(HoldsBlock(*b, 3));
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, CloseDropsTheCacheAndEmptyFileTruncatesAfterTheHeader) {
  TTestFile& f = OpenWithBlocks(6);
  Touch(2);
  Touch(4);
  EXPECT_EQ(f.BufferCount(), 2u);
  table_.ForceFlush = true;
  f.EmptyFile();
  EXPECT_TRUE(table_.Written);
  EXPECT_EQ(f.GetFileSize(), kHeaderSize);
  f.Close();
  EXPECT_EQ(f.BufferCount(), 0u);
  EXPECT_EQ(DiskBytes().size(), static_cast<size_t>(kHeaderSize));
}

// --- The second level: the file's bytes in chunks ------------------------------------------------

TEST_F(BufferedFileTest, MissesOfOneChunkReadTheFileOnceAndHoldTheirOwnBlocks) {
  TTestFile& f = OpenWithBlocks(300);  // 64-byte blocks: 256 to a chunk
  f.MaxBuffers = 2;
  f.ResetCache();
  for (int32_t n : {7, 200, 1, 256, 100, 7}) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
    EXPECT_TRUE(HoldsBlock(*b, n)) << n;
    f.ReleaseBuffer(b);
  }
  EXPECT_EQ(f.ReadCount(), 1u);
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 257));  // the next chunk, 44 blocks long
  EXPECT_TRUE(HoldsBlock(*b, 257));
  f.ReleaseBuffer(b);
  EXPECT_EQ(f.ReadCount(), 2u);
  EXPECT_EQ(f.Images().HeldBytes(), 2 * TBlockImageCache::kChunkBytes);
}

TEST_F(BufferedFileTest, ABlockThisFileWroteIsReadNewAfterItLeftTheBuffers) {
  TTestFile& f = OpenWithBlocks(40);
  f.MaxBuffers = 2;
  f.ResetCache();
  Touch(5);  // its chunk is held from here on
  Modify(5, 0xCD);
  ASSERT_TRUE(f.FlushBuffers(false));  // block 5 reaches the file
  Touch(6);
  Touch(7);  // and leaves the buffers
  ASSERT_FALSE(f.IsCached(5));
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 5));
  EXPECT_TRUE(b->EqualsData(Filled(0xCD).data()));
  f.ReleaseBuffer(b);
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 9));
  EXPECT_TRUE(HoldsBlock(*b, 9));
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, ABlockLoadedFromItsChunkWhileRecyclingWritesAnotherBlockOfItIsWhole) {
  TTestFile& f = OpenWithBlocks(40);
  f.MaxBuffers = 1;
  f.ResetCache();
  Modify(2, 0xCD);  // the only buffer, modified: the next miss must write it to recycle it
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 3));  // block 2's write drops the chunk
  EXPECT_TRUE(HoldsBlock(*b, 3));
  f.ReleaseBuffer(b);
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 2));
  EXPECT_TRUE(b->EqualsData(Filled(0xCD).data()));
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, DroppedCachesDropTheChunksSoAnotherWritersBytesAreRead) {
  TTestFile& f = OpenWithBlocks(40);
  Touch(3);
  ASSERT_GT(f.Images().HeldBytes(), 0);
  {
    // Another writer changes block 4 on disk.
    std::fstream out(name_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kHeaderSize + 3 * kBlockSize);
    const std::vector<uint8_t> data = Filled(0x5A);
    out.write(reinterpret_cast<const char*>(data.data()), kDataSize);
  }
  f.DropBuffers();  // as the table object does when it sees the change
  EXPECT_EQ(f.Images().HeldBytes(), 0);
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 4));
  EXPECT_TRUE(b->EqualsData(Filled(0x5A).data()));
  f.ReleaseBuffer(b);
}

TEST_F(BufferedFileTest, BytesPastTheCountedBlocksAreNeverTakenForABlock) {
  TTestFile& f = OpenWithBlocks(40);
  f.BlockCount = 20;  // the file holds 40, the header counts 20
  f.ResetCache();
  Touch(3);
  f.BlockCount = 30;  // blocks 21..30 now count (appended and written elsewhere)
  {
    std::fstream out(name_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kHeaderSize + 24 * kBlockSize);
    const std::vector<uint8_t> data = Filled(0x6B);
    out.write(reinterpret_cast<const char*>(data.data()), kDataSize);
  }
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 25));
  EXPECT_TRUE(b->EqualsData(Filled(0x6B).data()));
  f.ReleaseBuffer(b);
}

// A file larger than the chunk budget keeps the blocks it read alone, one to a chunk: read again
// after they left the buffers, they cost no read; a run of blocks (read ahead) is read from the
// file and keeps nothing; another writer's change is read once the caches are dropped; a file
// small again holds whole chunks.
TEST_F(BufferedFileTest, AFileLargerThanTheChunkBudgetKeepsTheBlocksItReadAloneOneToAChunk) {
  TTestFile& f = OpenWithBlocks(40);
  f.MaxBuffers = 2;
  f.BlockCount = int32_t(TBlockImageCache::kMaxFileBytes / kBlockSize) + 1;  // as its header says
  f.ResetCache();
  const int64_t oneBlock = kBlockSize + TBlockImageCache::kOneBlockOverhead;
  for (const int32_t n : {3, 30, 5}) Touch(n);
  EXPECT_EQ(f.Images().HeldBytes(), 3 * oneBlock);
  const uint64_t reads = f.ReadCount();
  ASSERT_FALSE(f.IsCached(3));  // it left the two buffers
  for (const int32_t n : {3, 30, 5}) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, n));
    EXPECT_TRUE(HoldsBlock(*b, n)) << n;
    f.ReleaseBuffer(b);
  }
  EXPECT_EQ(f.ReadCount(), reads);
  // A run read ahead: one read of the file, nothing kept.
  f.MaxBuffers = 8;
  f.ResetCache();
  ASSERT_EQ(f.Images().HeldBytes(), 0);
  cursor_.ReadAhead = 8;
  TBuffer* b = nullptr;
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 1, true, 10));
  EXPECT_TRUE(HoldsBlock(*b, 10));
  f.ReleaseBuffer(b);
  EXPECT_TRUE(f.IsCached(11));  // read with it
  EXPECT_EQ(f.ReadCount(), reads + 1);
  EXPECT_EQ(f.Images().HeldBytes(), 0);
  cursor_.ReadAhead = 1;
  Touch(20);
  ASSERT_EQ(f.Images().HeldBytes(), oneBlock);
  {
    // Another writer changes block 20 on disk.
    std::fstream out(name_, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(kHeaderSize + 19 * kBlockSize);
    const std::vector<uint8_t> data = Filled(0x5A);
    out.write(reinterpret_cast<const char*>(data.data()), kDataSize);
  }
  f.DropBuffers();  // as the table object does when it sees the change
  ASSERT_TRUE(f.GetBuffer(&cursor_, 0, b, 0, false, 20));
  EXPECT_TRUE(b->EqualsData(Filled(0x5A).data()));
  f.ReleaseBuffer(b);
  f.BlockCount = 40;
  Touch(4);
  EXPECT_EQ(f.Images().HeldBytes(), TBlockImageCache::kChunkBytes);
}

// A scan's runs (ReadImages): a small file's come from the chunks, which keep them for the next
// scan; a larger file's are one plain read each, keeping nothing. Either way the bytes are the
// file's, also after a block this file wrote reached it.
TEST_F(BufferedFileTest, ScanRunsOfASmallFileComeFromTheChunksOfALargerOneFromTheFile) {
  const int32_t smallBlocks = int32_t(TBufferedFile::kSmallScanFileBytes / kBlockSize);
  for (const int32_t blocks : {smallBlocks, smallBlocks + 1}) {
    SCOPED_TRACE(blocks);
    const bool small = blocks == smallBlocks;
    TTestFile& f = OpenWithBlocks(blocks);
    f.MaxBuffers = 2;
    f.ResetCache();
    std::vector<uint8_t> run(size_t(10 * kBlockSize));
    const auto runHolds = [&](int32_t first, int32_t count) {
      for (int32_t i = 0; i < count; ++i) {
        const std::vector<uint8_t> image = BlockImage(first + i);
        if (!std::equal(image.begin(), image.begin() + kDataSize, run.begin() + i * kBlockSize))
          return false;
      }
      return true;
    };
    ASSERT_EQ(f.ReadImages(blocks - 9, 10, run.data()), 10);
    EXPECT_TRUE(runHolds(blocks - 9, 10));
    const uint64_t reads = f.ReadCount();
    ASSERT_EQ(f.ReadImages(blocks - 9, 10, run.data()), 10);
    EXPECT_TRUE(runHolds(blocks - 9, 10));
    EXPECT_EQ(f.ReadCount(), small ? reads : reads + 1);
    EXPECT_EQ(f.Images().HeldBytes() > 0, small);
    // A block this file wrote is read as written.
    Modify(blocks - 5, 0xCD);
    ASSERT_TRUE(f.FlushBuffers(false));
    ASSERT_EQ(f.ReadImages(blocks - 9, 10, run.data()), 10);
    EXPECT_TRUE(std::equal(run.begin() + 4 * kBlockSize, run.begin() + 4 * kBlockSize + kDataSize,
                           Filled(0xCD).begin()));
    // Past the counted blocks nothing is taken for a block.
    EXPECT_EQ(f.ReadImages(blocks, 2, run.data()), 1);
    file_.reset();
    TearDown();
    SetUp();
  }
}

TEST_F(BufferedFileTest, FilesInMemoryAndFilesWithoutTheSecondLevelHoldNoChunks) {
  for (bool inMemory : {true, false}) {
    TTestFile& f = OpenWithBlocks(40, inMemory);
    f.UseImages = inMemory;  // on for the file in memory, which never uses it
    for (int32_t n = 1; n <= 40; ++n) Touch(n);
    EXPECT_EQ(f.Images().HeldBytes(), 0) << inMemory;
    file_.reset();
    TearDown();
    SetUp();
  }
}

TEST(BlockImageCacheTest, ChunksStayWithinTheFileBudgetAndGiveTheirBytesBackToTheProcess) {
  const int64_t before = TBlockImageCache::ProcessBytes();
  {
    TBlockImageCache cache;
    cache.SetBlockSize(kBlockSize);
    const int32_t perChunk = cache.ChunkBlocks();
    const int64_t chunks = TBlockImageCache::kMaxFileBytes / TBlockImageCache::kChunkBytes + 10;
    for (int64_t c = 0; c < chunks; ++c) {
      const auto first = static_cast<int32_t>(c * perChunk + 1);
      uint8_t* room = cache.Reserve(first);
      ASSERT_NE(room, nullptr);
      std::memset(room, static_cast<int>(c & 0xFF),
                  static_cast<size_t>(TBlockImageCache::kChunkBytes));
      cache.Keep(first, TBlockImageCache::kChunkBytes);
      ASSERT_LE(cache.HeldBytes(), TBlockImageCache::kMaxFileBytes);
    }
    EXPECT_EQ(cache.Find(1), nullptr);  // the oldest went first
    const auto last = static_cast<int32_t>((chunks - 1) * perChunk + 1);
    ASSERT_NE(cache.Find(last + 5), nullptr);
    EXPECT_EQ(cache.Find(last + 5)[0], static_cast<uint8_t>((chunks - 1) & 0xFF));
    EXPECT_EQ(TBlockImageCache::ProcessBytes(), before + cache.HeldBytes());
    cache.Forget(last + 3, 1);
    EXPECT_EQ(cache.Find(last + 5), nullptr);
    // A partial chunk at the end of the file holds its whole blocks only.
    ASSERT_NE(cache.Reserve(last), nullptr);
    cache.Keep(last, 3 * kBlockSize + 10);
    EXPECT_NE(cache.Find(last + 2), nullptr);
    EXPECT_EQ(cache.Find(last + 3), nullptr);
  }
  EXPECT_EQ(TBlockImageCache::ProcessBytes(), before);
}

TEST(BufferTest, SizeAssignAndCompare) {
  TFakeTable table;
  TTestFile file(table, "/nonexistent/never-opened.dat", true);
  TBuffer a(file);
  TBuffer b(file);
  EXPECT_EQ(a.Size(), kDataSize);
  std::vector<uint8_t> data = Filled(0x5A);
  a.SetData(data.data());
  EXPECT_TRUE(a.Modified);
  a.SetNumber(7);
  EXPECT_FALSE(b.Equals(a));
  b.Assign(a);
  EXPECT_TRUE(b.Modified);
  EXPECT_EQ(b.Number(), 7);
  EXPECT_TRUE(b.Equals(a));

  a.SetSize(kDataSize + 20);  // grows zero-filled, contents kept
  EXPECT_EQ(a.Data()[kDataSize - 1], 0x5A);
  EXPECT_EQ(a.Data()[kDataSize + 19], 0);
  a.SetSize(10);  // never shrinks the allocation
  EXPECT_GE(a.AllocatedSize(), static_cast<size_t>(kDataSize + 20));
  EXPECT_EQ(a.Data()[kDataSize - 1], 0x5A);
  a.Clear(0);
  EXPECT_FALSE(a.Modified);
  EXPECT_EQ(a.Data()[kDataSize + 19], 0);
  EXPECT_EQ(a.Data()[0], 0);

  std::vector<uint8_t> out(kDataSize);
  b.GetData(out.data());
  EXPECT_EQ(out, data);
  a.Pin();
  a.Unpin();
  a.Unpin();
  EXPECT_EQ(a.UseCount(), 0);

  // A new buffer written through its data before its first clear is zeroed by that clear.
  TBuffer c(file);
  c.Data()[kDataSize - 1] = 0x33;
  c.Clear(0);
  EXPECT_EQ(c.Data()[kDataSize - 1], 0);
}

}  // namespace
}  // namespace tb
