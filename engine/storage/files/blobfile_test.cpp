/*
 * Checks TBlobFile and TBlock against real files in a temporary directory, partly through their
 * own calls and partly by comparing or planting raw bytes on disk. The fixture holds one table
 * object and one BLOB file, plus helpers that allocate, free, chain and read back blocks through
 * the buffer cache. Block changes stay in the cache and header changes in memory until Flush, so a
 * test flushes before it looks at the disk or reopens. Tests that alter the shared engine's
 * settings put the old values back, because the engine object outlives each test.
 */
#include "engine/storage/files/blobfile.h"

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

#include "engine/storage/base/digest.h"
#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/testing/testtable.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

using TFakeTable = filetest::TTestTable;
using TLogCursor = filetest::TTestCursor;

// The smallest size a table may have, which leaves 46 data bytes per block, so values of about a
// hundred bytes already need chains of several blocks.
constexpr int32_t kBlockSize = 64;
constexpr int32_t kDataSize = kBlockSize - 18;



using testing_support::RaisedCode;

// Drops spaces first, so the digits can be grouped by field, then converts them in pairs. A single
// digit left over at the end is ignored.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (char c : hex)
    if (c != ' ') digits += c;
  for (size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Steps by 13 modulo 256, for example 250, 7, 20 from seed 250. As 13 is odd, no value comes back
// within 256 bytes, so swapped or shifted blocks show up in a comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 13);
  return v;
}

class BlobFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tb-blobfile-XXXXXX";
    // mkdtemp replaces the X characters inside the string's own buffer, so templ holds the real
    // directory name afterwards.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    name_ = dir_ + "/parts.blb";
    TDataEngine& engine = GetDataEngine();
    savedMaxFileSize_ = engine.MaxFileSize;
    // Gives the engine a usable limit when none is set, since every append is checked against it.
    // A limit that is already set stays as it is.
    if (engine.MaxFileSize == 0) engine.MaxFileSize = 4'000'000'000;
  }
  // Drops the file object before its directory is deleted. The error_code form of remove_all keeps
  // a failed clean-up from throwing.
  void TearDown() override {
    file_.reset();
    GetDataEngine().MaxFileSize = savedMaxFileSize_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Returns an object that is neither open nor created. The block size is set here because Open
  // and CreateFile raise 9498 without one.
  std::unique_ptr<TBlobFile> NewFile(TFakeTable& table, int32_t blockSize = kBlockSize) {
    auto f = std::make_unique<TBlobFile>(table);
    f->FileName = name_;
    f->SetBlockSize(blockSize);
    return f;
  }
  // The old object goes first, so two objects never work on the same path through file_. The
  // forced header write leaves a 512-byte file with update counter 1 and no header change pending.
  TBlobFile& Create(int32_t blockSize = kBlockSize) {
    file_.reset();
    file_ = NewFile(table_, blockSize);
    file_->CreateFile();
    file_->WriteHeader(true);
    return *file_;
  }
  TBlobFile& Reopen(int32_t blockSize = kBlockSize) {
    file_.reset();
    // Assigned before Open is called, so when Open raises, file_ already points to the refused
    // object and a test can still ask whether it is open.
    file_ = NewFile(table_, blockSize);
    file_->Open();
    return *file_;
  }

  // Reads through a separate stream, so it shows what was written to the file and not what still
  // waits in the cache or in the header in memory.
  std::vector<uint8_t> DiskBytes() const {
    std::ifstream in(name_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  void WriteDisk(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(name_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // A plain header image as this engine creates it, with the given block count.
  static std::vector<uint8_t> HeaderImage(int32_t nextBlock, int32_t firstFree = 0) {
    // The update counter and the changed marker stay 0. The block count is nextBlock - 1, so a
    // file without blocks is HeaderImage(1).
    std::vector<uint8_t> h(512, 0);
    h[8] = 6;
    const TDigest d = GetDataEngine().SignatureDigest;
    std::copy(d.begin(), d.end(), h.begin() + 9);
    // The numbers can be copied as they lie in memory because blobfile.h refuses to compile on a
    // machine that is not little-endian.
    std::memcpy(h.data() + 25, &firstFree, 4);
    std::memcpy(h.data() + 29, &nextBlock, 4);
    return h;
  }

  // Allocation and release of blocks as the cursor's BLOB code carries them out.
  TBlock* Allocate() {
    TBuffer* b = nullptr;
    // GetFreeBlock gives the head of the free list or, when the list is empty, the number just
    // past the last block. Asking GetBuffer for that number appends a block, so one call serves
    // both cases.
    EXPECT_TRUE(file_->GetBuffer(nullptr, 0, b, 0, false, file_->GetFreeBlock()));
    auto* block = static_cast<TBlock*>(b);
    // The link must be read before Clear zeroes it, or the rest of the free list would be lost. A
    // newly appended block links to 0, which leaves the empty list empty.
    file_->SetFreeBlock(block->GetNextBlock());
    block->Clear(0);
    return block;
  }
  // Puts block n at the head of the free list and links it to the old head. The block's other
  // fields and its data stay as they were.
  void Free(int32_t n) {
    TBuffer* b = nullptr;
    ASSERT_TRUE(file_->GetBuffer(nullptr, 0, b, 0, false, n));
    auto* block = static_cast<TBlock*>(b);
    const int32_t head = file_->GetFreeBlock();
    // With an empty list GetFreeBlock returns the next block number, which is no free block and
    // must not become a link. With 8 blocks, freeing 5 sees 9 and stores 0; freeing 7 then sees 5
    // and stores 5.
    block->SetNextBlock(head == file_->GetLastBufferNumber() + 1 ? 0 : head);
    file_->SetFreeBlock(n);
    // SetNextBlock marks the block only when the number changes, so a block that already held this
    // link would otherwise stay unmarked.
    block->Modified = true;
    file_->ReleaseBuffer(block);
  }
  // Writes `value` as a chain of new blocks; returns the first block's number.
  int32_t WriteChain(const std::vector<uint8_t>& value, int32_t blobID) {
    // The first block carries the length of the whole value and the later ones 0, which ReadChain
    // relies on to check the total.
    size_t done = 0;
    TBlock* first = Allocate();
    const int32_t firstNumber = first->Number();
    first->SetBlobID(blobID);
    first->SetBlobSize(static_cast<int32_t>(value.size()));
    TBlock* current = first;
    for (;;) {
      const auto n = static_cast<uint16_t>(std::min<size_t>(kDataSize, value.size() - done));
      EXPECT_EQ(current->WriteData(0, n, value.data() + done), n);
      done += n;
      // Tested after the write, so a value that exactly fills its blocks gets no empty block at
      // the end: 92 bytes take two blocks of 46. An empty value still takes one block.
      if (done == value.size()) break;
      TBlock* next = Allocate();
      // Both blocks are held at this point because each needs the other's number. The current one
      // is released once its forward link is set.
      current->SetNextBlock(next->Number());
      next->SetPriorBlock(current->Number());
      next->SetBlobID(blobID);
      next->SetBlobSize(0);
      file_->ReleaseBuffer(current);
      current = next;
    }
    file_->ReleaseBuffer(current);
    return firstNumber;
  }
  // Follows the next links until 0 and checks on the way that each block names the value's ID and
  // the block just read as its prior one.
  std::vector<uint8_t> ReadChain(TBlobFile& f, int32_t n, int32_t blobID) {
    std::vector<uint8_t> value;
    int32_t expectedPrior = 0;
    // -1 means that no block has been read yet, which tells the first block, the one with the
    // length, from the others. It also makes a chain started at 0 fail the length check at the
    // end.
    int32_t size = -1;
    while (n != 0) {
      TBuffer* b = nullptr;
      EXPECT_TRUE(f.GetBuffer(nullptr, 0, b, 1, true, n));
      auto* block = static_cast<TBlock*>(b);
      EXPECT_EQ(block->GetBlobID(), blobID);
      EXPECT_EQ(block->GetPriorBlock(), expectedPrior);
      if (size < 0) size = block->GetBlobSize();
      else EXPECT_EQ(block->GetBlobSize(), 0);
      uint8_t data[kDataSize];
      const uint16_t got = block->ReadData(0, kDataSize, data);
      value.insert(value.end(), data, data + got);
      expectedPrior = n;
      n = block->GetNextBlock();
      f.ReleaseBuffer(block);
    }
    EXPECT_EQ(static_cast<int32_t>(value.size()), size);
    return value;
  }
  // Blocks go out before the header, so the header on disk does not count blocks that are still
  // waiting in the cache. The header write is not forced and does nothing when the header is
  // unchanged.
  void Flush() {
    file_->FlushBuffers(false);
    file_->WriteHeader(false);
  }

  std::string dir_;
  std::string name_;
  int64_t savedMaxFileSize_ = 0;
  TFakeTable table_{"parts", "Stock"};
  // Declared after table_ and therefore destroyed before it, as the table object has to outlive
  // its BLOB file.
  std::unique_ptr<TBlobFile> file_;
};

// --- Layout ----------------------------------------------------------------------------------

TEST_F(BlobFileTest, NewFileIsExactlyItsHeaderInTheFixedLayout) {
  Create();
  file_->Close();
  const std::vector<uint8_t> disk = DiskBytes();
  ASSERT_EQ(disk.size(), 512u);
  // Written out as literal bytes, so a change to the header layout, the format version or the
  // default signature fails here. The counter is 1 from the single write in Create, the next block
  // is 1 because there are no blocks, and the marker is 1 because a new header counts as changed.
  const std::vector<uint8_t> expected = FromHex(
      "01000000 00000000 06 1f86547690ab316f18da1ee197dd30e7 00000000 01000000 01");
  EXPECT_EQ(std::vector<uint8_t>(disk.begin(), disk.begin() + 34), expected);
  EXPECT_TRUE(std::all_of(disk.begin() + 34, disk.end(), [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(table_.Written);
}

// Each field gets four different bytes, so a wrong offset or a wrong byte order cannot pass
// unnoticed. The 18 header bytes and 3 data bytes make the 21 that are compared; the rest of the
// block must be zero.
TEST_F(BlobFileTest, BlockHeaderAndDataLandAtTheirOffsets) {
  Create();
  TBlock* b = Allocate();
  ASSERT_EQ(b->Number(), 1);
  b->SetPriorBlock(0x01020304);
  b->SetNextBlock(0x05060708);
  b->SetBlobID(0x0A0B0C0D);
  b->SetBlobSize(0x11223344);
  const uint8_t data[3] = {0xAA, 0xBB, 0xCC};
  b->WriteData(0, 3, data);
  file_->ReleaseBuffer(b);
  Flush();
  file_->Close();
  const std::vector<uint8_t> disk = DiskBytes();
  ASSERT_EQ(disk.size(), 512u + kBlockSize);
  const std::vector<uint8_t> expected =
      FromHex("04030201 08070605 0300 0D0C0B0A 44332211 AABBCC");
  EXPECT_EQ(std::vector<uint8_t>(disk.begin() + 512, disk.begin() + 512 + 21), expected);
  EXPECT_TRUE(std::all_of(disk.begin() + 512 + 21, disk.end(), [](uint8_t c) { return c == 0; }));
  // Header: counter 2 after the second write, next block 2, changed when written.
  EXPECT_EQ(std::vector<uint8_t>(disk.begin(), disk.begin() + 4), FromHex("02000000"));
  EXPECT_EQ(std::vector<uint8_t>(disk.begin() + 29, disk.begin() + 34), FromHex("02000000 01"));
}

TEST_F(BlobFileTest, ForcedWriteOfAnUnchangedHeaderStoresAClearChangedMarker) {
  Create();
  // Create has already stored the pending change, so an unforced write reports that it wrote
  // nothing and the counter stays at 1 until the forced write makes it 2.
  EXPECT_FALSE(file_->WriteHeader(false));
  EXPECT_TRUE(file_->WriteHeader(true));
  const std::vector<uint8_t> disk = DiskBytes();
  EXPECT_EQ(disk[0], 2);
  EXPECT_EQ(disk[33], 0);
}

TEST_F(BlobFileTest, ReservedHeaderBytesSurviveAReadAndWrite) {
  std::vector<uint8_t> h = HeaderImage(1);
  // Byte 4 lies in the first reserved area, 200 inside the second, and 511 is the very last byte
  // of the header.
  h[4] = 0x5A;
  h[200] = 0x77;
  h[511] = 0x99;
  h[33] = 1;  // a stored changed marker is not taken as a pending change
  WriteDisk(h);
  Reopen();
  EXPECT_EQ(file_->Header().Changed, 0);
  EXPECT_FALSE(file_->WriteHeader(false));
  file_->SetFreeBlock(0);  // no change: nothing to write
  EXPECT_FALSE(file_->WriteHeader(false));
  EXPECT_TRUE(file_->WriteHeader(true));
  const std::vector<uint8_t> disk = DiskBytes();
  EXPECT_EQ(disk[4], 0x5A);
  EXPECT_EQ(disk[200], 0x77);
  EXPECT_EQ(disk[511], 0x99);
}

// --- Chains and the free list ----------------------------------------------------------------

TEST_F(BlobFileTest, ChainsWrittenReadBackAfterReopen) {
  Create();
  // 145 bytes: three full blocks of 46 and one with 7.
  const std::vector<uint8_t> big = Pattern(3 * kDataSize + 7, 1);   // four blocks, last partial
  const std::vector<uint8_t> exact = Pattern(2 * kDataSize, 90);    // two full blocks
  const std::vector<uint8_t> tiny = Pattern(1, 200);
  const int32_t a = WriteChain(big, 11);
  const int32_t b = WriteChain(exact, 12);
  const int32_t c = WriteChain(tiny, 13);
  // Appended chains lie one after another: four blocks put the second value at 5, and its two
  // blocks put the third at 7.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(c, 7);
  Flush();
  TBlobFile& f = Reopen();
  EXPECT_EQ(f.GetLastBufferNumber(), 7);
  EXPECT_EQ(f.GetFileEnd(), 512 + 7 * kBlockSize);
  EXPECT_EQ(ReadChain(f, a, 11), big);
  EXPECT_EQ(ReadChain(f, b, 12), exact);
  EXPECT_EQ(ReadChain(f, c, 13), tiny);
}

TEST_F(BlobFileTest, FirstBlockAppendsAtTheHeaderEndAndComesBackOnceFreed) {
  Create();
  EXPECT_EQ(file_->GetFreeBlock(), 1);
  TBlock* b = Allocate();
  EXPECT_EQ(b->Number(), 1);
  file_->ReleaseBuffer(b);
  EXPECT_EQ(file_->GetFileEnd(), 512 + kBlockSize);
  Free(1);
  // The header field is checked directly because GetFreeBlock would return 1 both for a free block
  // 1 and for a file without any block.
  EXPECT_EQ(file_->Header().FirstFreeBlock, 1);
  TBuffer* raw = nullptr;
  ASSERT_TRUE(file_->GetBuffer(nullptr, 0, raw, 0, false, 1));
  EXPECT_EQ(static_cast<TBlock*>(raw)->GetNextBlock(), 0);
  file_->ReleaseBuffer(raw);
  TBlock* again = Allocate();
  EXPECT_EQ(again->Number(), 1);
  file_->ReleaseBuffer(again);
  EXPECT_EQ(file_->Header().FirstFreeBlock, 0);
  // The block count is still 1, so the second allocation reused the freed block and did not grow
  // the file.
  EXPECT_EQ(file_->GetLastBufferNumber(), 1);
}

TEST_F(BlobFileTest, FreeListHandsOutTheLastFreedBlockFirst) {
  Create();
  for (int i = 0; i < 8; ++i) file_->ReleaseBuffer(Allocate());
  Free(5);
  Free(7);
  Flush();
  Reopen();  // the list survives on disk
  std::vector<int32_t> got;
  for (int i = 0; i < 3; ++i) {
    TBlock* b = Allocate();
    got.push_back(b->Number());
    EXPECT_EQ(b->GetNextBlock(), 0);  // cleared for its new use
    file_->ReleaseBuffer(b);
  }
  // The list reads 7, 5, 0 after the two releases. Once it is used up, the third allocation
  // appends block 9 to the eight existing ones.
  EXPECT_EQ(got, (std::vector<int32_t>{7, 5, 9}));
}

// With three blocks, 4 is what an allocation would append next, yet it is no valid list head
// because that block does not exist.
TEST_F(BlobFileTest, FreeBlockValidityFollowsTheBlockCount) {
  Create();
  EXPECT_TRUE(file_->IsFreeBlockValid(0));
  EXPECT_FALSE(file_->IsFreeBlockValid(1));
  for (int i = 0; i < 3; ++i) file_->ReleaseBuffer(Allocate());
  struct TCase {
    int32_t n;
    bool valid;
  } cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {-1, false}, {INT32_MIN, false}};
  for (const TCase& c : cases) EXPECT_EQ(file_->IsFreeBlockValid(c.n), c.valid) << c.n;
}

// --- Block data ------------------------------------------------------------------------------

TEST_F(BlobFileTest, BlockReadsStopAtUsedBytesAndLengthsBeyondTheBlockFail) {
  Create();
  TBlock* b = Allocate();
  const std::vector<uint8_t> twenty = Pattern(20, 3);
  b->WriteData(0, 20, twenty.data());
  uint8_t out[kDataSize] = {};
  // Thirty bytes fit the data area, so the request is legal, but it is cut to the 20 used bytes.
  EXPECT_EQ(b->ReadData(0, 30, out), 20);
  EXPECT_TRUE(std::equal(twenty.begin(), twenty.end(), out));
  EXPECT_EQ(RaisedCode([&] { b->ReadData(0, kDataSize + 1, out); }), TABRA_INVALIDBLOBLEN);
  EXPECT_EQ(RaisedCode([&] { b->WriteData(0, kDataSize + 1, out); }), TABRA_INVALIDBLOBLEN);
  // An offset plus count beyond the data area would write past it.
  EXPECT_EQ(RaisedCode([&] { b->WriteData(40, 10, out); }), TABRA_INVALIDBLOBLEN);
  EXPECT_EQ(RaisedCode([&] { b->SetUsedBytes(kDataSize + 1); }), TABRA_INVALIDBLOBLEN);
  // The refused calls above must leave the block as it was, including its used bytes.
  EXPECT_EQ(b->GetUsedBytes(), 20);
  file_->ReleaseBuffer(b);
}

TEST_F(BlobFileTest, SettersMarkTheBlockOnlyWhenAValueChanges) {
  Create();
  TBlock* b = Allocate();
  // Allocate ends with Clear, which leaves the block unmarked and its fields at 0. Setting them to
  // 0 again is therefore no change.
  EXPECT_FALSE(b->Modified);
  b->SetNextBlock(0);
  b->SetPriorBlock(0);
  b->SetBlobID(0);
  b->SetBlobSize(0);
  b->SetUsedBytes(0);
  EXPECT_FALSE(b->Modified);
  b->SetBlobID(4);
  EXPECT_TRUE(b->Modified);
  b->SetUsedBytes(9);
  EXPECT_EQ(b->Size(), 9);
  file_->ReleaseBuffer(b);
}

TEST_F(BlobFileTest, DamagedUsedBytesNeverReadBeyondTheDataArea) {
  std::vector<uint8_t> bytes = HeaderImage(2);
  std::vector<uint8_t> block(kBlockSize, 0x41);
  block[8] = 0xFF;  // used bytes 0xFFFF
  block[9] = 0xFF;
  bytes.insert(bytes.end(), block.begin(), block.end());
  WriteDisk(bytes);
  TBlobFile& f = Reopen();
  TBuffer* raw = nullptr;
  ASSERT_TRUE(f.GetBuffer(nullptr, 0, raw, 0, false, 1));
  auto* b = static_cast<TBlock*>(raw);
  // The damaged count is kept as read. The limit is applied to the buffer's size and to each read
  // instead.
  EXPECT_EQ(b->GetUsedBytes(), 0xFFFF);
  EXPECT_LE(b->Size(), kDataSize);
  uint8_t out[kDataSize];
  EXPECT_EQ(b->ReadData(0, kDataSize, out), kDataSize);
  // Only 46 - 40 = 6 bytes lie between the offset and the end of the data area. An offset beyond
  // that area, as in the next check, yields 0 bytes and no error.
  EXPECT_EQ(b->ReadData(40, kDataSize, out), kDataSize - 40);
  EXPECT_EQ(b->ReadData(60000, 10, out), 0);
  f.ReleaseBuffer(b);
}

// --- Opening ---------------------------------------------------------------------------------

TEST_F(BlobFileTest, OpenRefusesOtherVersionsAndForeignSignatures) {
  // Versions below 6 count as older and raise 12035. Higher versions, and a right version with an
  // unknown digest, raise 12036.
  struct TCase {
    uint8_t version;
    bool foreignDigest;
    uint16_t code;
  } cases[] = {{0, false, TABRA_OLDVERSION},   {3, false, TABRA_OLDVERSION},
               {5, false, TABRA_OLDVERSION},   {7, false, TABRA_BADSIGNATURE},
               {9, false, TABRA_BADSIGNATURE}, {255, false, TABRA_BADSIGNATURE},
               {6, true, TABRA_BADSIGNATURE},  {6, false, TABRA_NONE}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(int{c.version});
    std::vector<uint8_t> h = HeaderImage(1);
    h[8] = c.version;
    if (c.foreignDigest) {
      const TDigest d = MD5DigestString("another engine");
      std::copy(d.begin(), d.end(), h.begin() + 9);
    }
    WriteDisk(h);
    file_ = NewFile(table_);
    try {
      file_->Open();
      // Reached only when Open did not raise, so a missing refusal fails here. An unwanted one
      // fails on the error code in the handler.
      EXPECT_EQ(c.code, TABRA_NONE);
      EXPECT_TRUE(file_->IsOpen());
    } catch (const ETabraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.code);
      EXPECT_NE(e.ErrorText().find("'parts'"), std::string::npos) << e.ErrorText();
      EXPECT_FALSE(file_->IsOpen());  // a refused file stays closed
    }
    file_.reset();
  }
}

TEST_F(BlobFileTest, FilesOfTheDefaultSignatureStayReadableUnderAConfiguredOne) {
  TDataEngine& engine = GetDataEngine();
  const std::string saved = engine.EngineSignature;
  Create();  // default signature
  file_->Close();
  engine.SetEngineSignature("Custom signature");
  // A reader accepts its configured digest and the default one, so the older file opens under the
  // custom signature.
  EXPECT_EQ(RaisedCode([&] { Reopen(); }), TABRA_NONE);
  Create();  // written with the configured signature
  file_->Close();
  EXPECT_EQ(RaisedCode([&] { Reopen(); }), TABRA_NONE);
  engine.SetEngineSignature(saved);
  // The file now carries the custom digest while the engine is back on its saved signature, so
  // neither accepted digest matches.
  EXPECT_EQ(RaisedCode([&] { Reopen(); }), TABRA_BADSIGNATURE);
}

TEST_F(BlobFileTest, TruncatedOrGarbageFilesRaiseEngineErrorsAndNeverCrash) {
  // All lengths fall short of the 512 bytes. From 25 on, the version and the whole digest are
  // present, yet the read error still comes first.
  for (size_t length : {0, 1, 8, 25, 100, 511}) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> h = HeaderImage(1);
    h.resize(length);
    WriteDisk(h);
    EXPECT_EQ(RaisedCode([&] { Reopen(); }), TABRA_READERR);
    EXPECT_FALSE(file_->IsOpen());
  }
  // A valid version and signature over garbage numbers: open succeeds, every use is refused.
  struct TCase {
    int32_t next;
    int32_t free;
  } cases[] = {{0, 0}, {-5, 3}, {INT32_MIN, INT32_MIN}, {INT32_MAX, -1}, {1, 7}, {3, 99}};
  // Each pair breaks a rule of CheckHeader: the next block number must be at least 1, and the list
  // head must be 0 or an existing block. With {3, 99} there are two blocks, so 99 is impossible.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.next);
    std::vector<uint8_t> bytes = HeaderImage(c.next, c.free);
    bytes.resize(512 + 2 * kBlockSize, 0xC3);
    WriteDisk(bytes);
    TBlobFile& f = Reopen();
    EXPECT_EQ(RaisedCode([&] { f.CheckHeader(); }), TABRA_HEADERCORRUPT);
    for (int32_t n : {f.GetFreeBlock(), 1, 2, 3, 1000}) {
      TBuffer* b = nullptr;
      const uint16_t code = RaisedCode([&] {
        if (f.GetBuffer(nullptr, 0, b, 1, true, n)) {
          uint8_t out[kDataSize];
          static_cast<TBlock*>(b)->ReadData(0, kDataSize, out);
          f.ReleaseBuffer(b);
        }
      });
      // Which outcome a number gives depends on the damaged header, so any of these codes is
      // accepted. TABRA_NONE also covers a block that was read and a GetBuffer call that returned
      // false.
      EXPECT_TRUE(code == TABRA_NONE || code == TABRA_MEMOCORRUPT || code == TABRA_TABLEFULL ||
                  code == TABRA_READERR)
          << n << ": " << code;
    }
    file_.reset();
  }
}

TEST_F(BlobFileTest, BlockSizeOutsideItsLimitsIsRefused) {
  // 63 and 65537 are the first values outside the limits; the next loop takes the limits
  // themselves, 64 and 65536.
  for (int32_t size : {0, 18, 63, 65537, -1, INT32_MAX}) {
    auto f = std::make_unique<TBlobFile>(table_);
    EXPECT_EQ(RaisedCode([&] { f->SetBlockSize(size); }), TABRA_BLOBLIMIT) << size;
  }
  for (int32_t size : {64, 512, 65536}) {
    auto f = std::make_unique<TBlobFile>(table_);
    EXPECT_EQ(RaisedCode([&] { f->SetBlockSize(size); }), TABRA_NONE) << size;
    EXPECT_EQ(f->GetBufferDataSize(), size - 18);
  }
  auto unset = std::make_unique<TBlobFile>(table_);
  unset->FileName = name_;
  EXPECT_EQ(RaisedCode([&] { unset->CreateFile(); }), TABRA_BLOBLIMIT);
  EXPECT_EQ(RaisedCode([&] { unset->Open(); }), TABRA_BLOBLIMIT);
}

TEST_F(BlobFileTest, CacheLimitFollowsTheBlobBufferSettings) {
  TDataEngine& engine = GetDataEngine();
  const int32_t savedSize = engine.MaxTableBlobBufferSize;
  const int32_t savedCount = engine.MaxTableBlobBufferCount;
  // Each cached block counts as its data plus 56 bytes. For 512-byte blocks that is 494 + 56 =
  // 550, and 32768 / 550 gives 59; for 64-byte blocks it is 102, which gives 321. The configured
  // count caps the result, and the result is at least 1, even when one block of 65536 exceeds the
  // whole budget or a setting is 0 or negative.
  struct TCase {
    int32_t blockSize, bufferSize, bufferCount, expected;
  } cases[] = {{512, 32768, 8192, 59},  {64, 32768, 8192, 321}, {64, 32768, 100, 100},
               {65536, 32768, 8192, 1}, {512, 0, 8192, 1},      {512, 32768, -4, 1}};
  for (const TCase& c : cases) {
    engine.MaxTableBlobBufferSize = c.bufferSize;
    engine.MaxTableBlobBufferCount = c.bufferCount;
    auto f = NewFile(table_, c.blockSize);
    EXPECT_EQ(f->GetMaxBufferCount(), c.expected) << c.blockSize << " " << c.bufferSize;
  }
  engine.MaxTableBlobBufferSize = savedSize;
  engine.MaxTableBlobBufferCount = savedCount;
}

// --- Growth, change detection, emptying ----------------------------------------------------

TEST_F(BlobFileTest, GrowingPastTheMaximumFileSizeFailsAndLeavesTheFileAlone) {
  Create();
  // The limit is 640 bytes, and an append is refused only when the file already ends beyond it.
  // Block 3 starts exactly at 640 and is allowed; the file then ends at 704, so block 4 is
  // refused.
  GetDataEngine().MaxFileSize = 512 + 2 * kBlockSize;
  for (int i = 0; i < 3; ++i) file_->ReleaseBuffer(Allocate());  // the end may reach the limit
  EXPECT_EQ(file_->GetLastBufferNumber(), 3);
  TBuffer* b = nullptr;
  EXPECT_EQ(RaisedCode([&] { file_->GetBuffer(nullptr, 0, b, 0, false, 4); }), TABRA_TABLEFULL);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(file_->GetLastBufferNumber(), 3);
  // The refusal must come before the header counts the new block, or the header would name a block
  // the file does not have.
  EXPECT_EQ(file_->Header().NextBlock, 4);
}

TEST_F(BlobFileTest, AnotherWritersHeaderShowsAsAChange) {
  Create();
  file_->Close();  // a file being created is not shared
  Reopen();
  // A second table object with its own file object on the same path plays the part of another
  // session.
  TFakeTable otherTable{"parts", "Stock"};
  auto other = NewFile(otherTable);
  other->Open();
  EXPECT_FALSE(other->HeaderChanged());
  file_->SetFreeBlock(0);
  file_->ReleaseBuffer(Allocate());
  Flush();
  EXPECT_TRUE(other->HeaderChanged());
  // HeaderChanged also takes over the header it finds: the other object now knows block 1, and
  // asking again reports no change.
  EXPECT_EQ(other->GetLastBufferNumber(), 1);
  EXPECT_FALSE(other->HeaderChanged());
  const uint32_t before = file_->GetUpdateCount();
  // Cleared first, so that the later check proves MarkHeaderChanged itself sets the flag.
  table_.Written = false;
  file_->MarkHeaderChanged();
  EXPECT_EQ(file_->GetUpdateCount(), before + 1);
  EXPECT_TRUE(table_.Written);
  EXPECT_FALSE(other->HeaderChanged());  // marked, not written
  other.reset();
}

TEST_F(BlobFileTest, EmptyingCutsTheFileToItsHeaderAndResetsTheCounts) {
  Create();
  for (int i = 0; i < 4; ++i) file_->ReleaseBuffer(Allocate());
  Free(2);
  Flush();
  // The cached blocks must go before the cut, since afterwards they would stand for blocks the
  // file no longer has.
  file_->DropBuffers();  // the table object drops the cache
  file_->EmptyFile();
  EXPECT_EQ(file_->GetFileSize(), 512);
  EXPECT_EQ(file_->Header().NextBlock, 1);
  EXPECT_EQ(file_->Header().FirstFreeBlock, 0);
  EXPECT_EQ(file_->GetUpdateCount(), 0u);
  // The reset header is marked as changed, so the next header write stores it even without force.
  EXPECT_EQ(file_->Header().Changed, 1);
  EXPECT_EQ(file_->Header().Version, 6);
  EXPECT_EQ(file_->GetFreeBlock(), 1);
}

// --- Verify and repair -----------------------------------------------------------------------

TEST_F(BlobFileTest, VerifyReportsAPartialLastBlockAndRepairCutsIt) {
  // The header claims three blocks and a free block 9, while the file holds two and a half blocks,
  // so each of the three checks has something to find.
  std::vector<uint8_t> bytes = HeaderImage(4, 9);
  bytes.resize(512 + 2 * kBlockSize + kBlockSize / 2, 0x2E);
  WriteDisk(bytes);

  TBlobFile& f = Reopen();
  TLogCursor verify;
  EXPECT_FALSE(f.VerifyHeader(&verify, true));
  EXPECT_EQ(verify.Lines, (std::vector<std::string>{
                              "BLOB blocks not aligned on even block size boundaries",
                              "Physical BLOB block count not correct",
                              "Invalid free BLOB block pointer in header"}));
  EXPECT_EQ(f.GetFileSize(), static_cast<int64_t>(bytes.size()));  // verifying changes nothing
  EXPECT_EQ(f.Header().NextBlock, 4);
  EXPECT_EQ(f.Header().Changed, 0);

  TLogCursor repair;
  table_.ForceFlush = true;
  // The result tells whether the file was sound when checked, so a repair that mends everything
  // still returns false.
  EXPECT_FALSE(f.VerifyHeader(&repair, false));
  EXPECT_EQ(repair.Lines,
            (std::vector<std::string>{
                "BLOB blocks not aligned on even block size boundaries, error fixed",
                "Physical BLOB block count not correct, error fixed",
                "Invalid free BLOB block pointer in header, error fixed"}));
  // The half block is cut off, which leaves two blocks and a next block number of 3. Block 9 does
  // not exist, so the free list is emptied.
  EXPECT_EQ(f.GetFileSize(), 512 + 2 * kBlockSize);
  EXPECT_EQ(f.Header().NextBlock, 3);
  EXPECT_EQ(f.Header().FirstFreeBlock, 0);
  EXPECT_TRUE(f.WriteHeader(false));  // the repair is stored with the next flush

  TLogCursor again;
  // Reading the file again shows that the mended header reached the disk and not just the object's
  // memory.
  EXPECT_TRUE(Reopen().VerifyHeader(&again, true));
  EXPECT_TRUE(again.Lines.empty());
}

TEST_F(BlobFileTest, RepairRewritesTheHeaderOfASoundFileAndACursorlessVerifyStillAnswers) {
  std::vector<uint8_t> bytes = HeaderImage(2, 1);
  bytes.resize(512 + kBlockSize, 0);
  WriteDisk(bytes);
  TBlobFile& f = Reopen();
  TLogCursor log;
  EXPECT_TRUE(f.VerifyHeader(&log, false));
  EXPECT_TRUE(log.Lines.empty());
  // A repair run marks the header as changed even when it found nothing, so it is written again.
  EXPECT_EQ(f.Header().Changed, 1);
  EXPECT_EQ(f.Header().FirstFreeBlock, 1);
  EXPECT_TRUE(f.VerifyHeader(nullptr, true));

  bytes = HeaderImage(0, 0);  // a damaged block count, caught with or without a log
  file_.reset();
  WriteDisk(bytes);
  EXPECT_FALSE(Reopen().VerifyHeader(nullptr, true));
  EXPECT_FALSE(file_->VerifyHeader(nullptr, false));
  // The file is a bare header without blocks, so the mended next block number is 1, which
  // CheckHeader then accepts.
  EXPECT_EQ(file_->Header().NextBlock, 1);
  EXPECT_NO_THROW(file_->CheckHeader());
}

// --- Encryption ------------------------------------------------------------------------------

TEST_F(BlobFileTest, EncryptedHeaderAndBlocksAreEncipheredOnDiskAndReadBackPlain) {
  const TDigest key = MD5DigestString("Sesame");
  // The cipher has to be in place before Create, because the file object reaches it through the
  // table and already enciphers the first header write.
  table_.Cipher = GetDataEngine().CryptoInit(key.data(), key.size());
  Create();
  const std::vector<uint8_t> value = Pattern(2 * kDataSize + 5, 33);
  const int32_t first = WriteChain(value, 77);
  Flush();
  file_->Close();

  const std::vector<uint8_t> disk = DiskBytes();
  // 97 bytes need three blocks: two of 46 and one of 5.
  ASSERT_EQ(disk.size(), 512u + 3 * kBlockSize);
  std::array<uint8_t, 512> plain;
  TBlobFile& f = Reopen();  // the version check sees the deciphered header
  f.GetHeader(plain);
  EXPECT_EQ(plain[8], 6);
  EXPECT_FALSE(std::equal(plain.begin(), plain.end(), disk.begin()));
  std::vector<uint8_t> header(disk.begin(), disk.begin() + 512);
  GetDataEngine().DecryptBuffer(*table_.Cipher, header.data(), 512);
  plain[33] = header[33];  // the changed marker is reset in memory when read
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), header.begin()));
  // Every block, its header included, is enciphered as a whole.
  std::vector<uint8_t> block(disk.begin() + 512, disk.begin() + 512 + kBlockSize);
  EXPECT_NE(std::vector<uint8_t>(block.begin() + 18, block.begin() + 18 + kDataSize),
            std::vector<uint8_t>(value.begin(), value.begin() + kDataSize));
  // 64 is a multiple of the 8-byte cipher unit, so no tail of the block stays plain. The BLOB ID
  // 77 then shows at offset 10 as 4D 00 00 00.
  GetDataEngine().DecryptBuffer(*table_.Cipher, block.data(), kBlockSize);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 10, block.begin() + 14), FromHex("4D000000"));
  EXPECT_EQ(ReadChain(f, first, 77), value);

  // Without the table's cipher the header is not recognised.
  file_.reset();
  table_.Cipher.reset();
  // The enciphered version byte may have any value, so which error comes up depends on the key:
  // below 6 reads as an older format, above 6 as a bad signature, and at 6 the digest would still
  // not match.
  const uint16_t code = RaisedCode([&] { Reopen(); });
  EXPECT_TRUE(code == TABRA_BADSIGNATURE || code == TABRA_OLDVERSION) << code;
}

}  // namespace
}  // namespace tb
