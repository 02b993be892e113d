/*
 * Drives whole-file copies and backup entries through real files in a scratch directory and
 * compares the resulting bytes, positions, progress reports and error codes. One fixture makes the
 * directory and owns the engine files a test opens; a second one derives from it and adds a backup
 * holding two entries. Results on disk are read with plain streams, so a fault in the engine's own
 * reading cannot hide one in its writing. Rounds that reuse file names drop the engine files of
 * the round before first, since a name still held open cannot be created again.
 */
#include "engine/storage/engine/filecopy.h"

#include <gtest/gtest.h>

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
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/base/testing/raisedcode.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using testing_support::RaisedCode;

// Compressible but not trivial: runs of a counter with varying bytes.
Bytes Pattern(size_t n, uint8_t seed = 1) {
  // The result depends on n and seed alone, so an expected value can be rebuilt at will. x changes
  // once per 16 bytes and adds 0..7 to i % 3, which keeps the bytes within 0..9: deflate shrinks
  // them well, yet neighbouring blocks differ.
  Bytes v(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; ++i) {
    if (i % 16 == 0) x = x * 1103515245u + 12345u;
    v[i] = uint8_t((x >> 16) % 8 + i % 3);
  }
  return v;
}

class FileCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tb-filecopy-XXXXXX";
    // mkdtemp fills in the X's inside templ itself, so the real name is known only after this
    // call.
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override {
    // The file objects go before the directory that holds their files. The error code overload
    // keeps a failed removal from throwing out of the teardown.
    files_.clear();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // A created (empty or filled) engine file that stays open until the test ends.
  TEngineFile& Create(const std::string& name, const Bytes& content = {}) {
    // Held by pointer so that references handed out earlier stay valid when the vector grows; only
    // files_.clear() ends them.
    files_.push_back(std::make_unique<TEngineFile>());
    TEngineFile& f = *files_.back();
    f.FileName = Path(name);
    f.CreateFile();
    if (!content.empty()) f.Write(content.data(), int32_t(content.size()));
    return f;
  }
  TEngineFile& Open(const std::string& name) {
    files_.push_back(std::make_unique<TEngineFile>());
    TEngineFile& f = *files_.back();
    f.FileName = Path(name);
    f.Open();
    return f;
  }
  // A file that is missing or cannot be opened also yields an empty vector, so a comparison with
  // empty data does not prove that the file exists.
  Bytes Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Overwrite(const std::string& name, const Bytes& content) const {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
  }

  std::string dir_;
  std::vector<std::unique_ptr<TEngineFile>> files_;
};

// Compressed chunks of a copy file: their zlib lengths in order.
std::vector<int32_t> ChunkLengths(const Bytes& copy) {
  std::vector<int32_t> lengths;
  size_t at = 17;
  while (at + 4 <= copy.size()) {
    int32_t n;
    // Copied out because the lengths lie at unaligned offsets, the first at 17.
    std::memcpy(&n, copy.data() + at, 4);
    lengths.push_back(n);
    at += 4 + size_t(n);
  }
  // Chunks must fill the copy exactly. With one chunk of n = 500, at goes from 17 to 521, which
  // has to be the file size; one to three stray bytes, or a last chunk cut short, fail here.
  EXPECT_EQ(at, copy.size());
  return lengths;
}

TEST_F(FileCopyTest, CopiesAroundTheChunkSizeComeBackByteIdentical) {
  const TDigest tag = MD5DigestString("TABRA_COMP");
  // The sizes sit on both sides of the chunk border: 65535 and 65536 bytes give one chunk, 65537
  // gives two, 200000 gives four and 0 gives none.
  for (size_t size : {size_t(0), size_t(1), size_t(65535), size_t(65536), size_t(65537),
                      size_t(200000)}) {
    for (int level : {0, 1, 5, 9}) {
      SCOPED_TRACE("size " + std::to_string(size) + " level " + std::to_string(level));
      const std::string tail = std::to_string(size) + "-" + std::to_string(level);
      const Bytes data = Pattern(size);
      TEngineFile& source = Create("src" + tail + ".dat", data);
      source.CopyToFile(0, nullptr, nullptr, level, Path("copy" + tail + ".dat"), false);
      const Bytes copy = Contents("copy" + tail + ".dat");
      if (level == 0) {
        EXPECT_EQ(copy, data);
      } else {
        ASSERT_GE(copy.size(), 17u);
        EXPECT_EQ(0, std::memcmp(copy.data(), tag.data(), 16));
        EXPECT_EQ(copy[16], level);
        EXPECT_EQ(ChunkLengths(copy).size(), (size + 65535) / 65536);
      }
      // Read back over a destination that already holds other data: overwritten from 0.
      TEngineFile& back = Create("back" + tail + ".dat", Bytes(3, 0xAB));
      back.CopyFromFile(0, nullptr, nullptr, Path("copy" + tail + ".dat"), false);
      Bytes expected = data;
      // The copy back does not shorten its destination: a source of one byte leaves that byte
      // followed by two old 0xAB bytes, an empty one leaves all three.
      if (expected.size() < 3) expected.insert(expected.end(), 3 - expected.size(), 0xAB);
      EXPECT_EQ(Contents("back" + tail + ".dat"), expected);
    }
  }
}

TEST_F(FileCopyTest, InMemoryCopyMatchesTheSource) {
  const Bytes data = Pattern(150000, 7);
  TEngineFile& source = Create("mem-src.dat", data);
  source.CopyToFile(0, nullptr, nullptr, 6, Path("mem-copy.dat"), true);
  TEngineFile& back = Create("back.dat");
  back.CopyFromFile(0, nullptr, nullptr, Path("mem-copy.dat"), true);
  EXPECT_EQ(Contents("back.dat"), data);
  EXPECT_FALSE(fs::exists(Path("mem-copy.dat")));
  // The in-memory copy outlives the call that made it, and TearDown clears only the disk
  // directory, so it is deleted by name here.
  GetDataEngine().DeleteFile(Path("mem-copy.dat"), true);
}

TEST_F(FileCopyTest, ProgressReportsStartEndAndStepsApart) {
  // One chunk of this file is about 6.5 percent, less than the step of 10 asked for below, so a
  // report after each chunk would break the spacing check.
  TEngineFile& source = Create("big.dat", Pattern(1000000));
  std::vector<int> percents;
  int marker = 0;
  const TCopyProgressEvent report = [&](void* user, const std::string& name, int percent) {
    EXPECT_EQ(user, &marker);
    // The name reported is that of the object the routine is called on: the source here, the
    // destination in CopyFromFile below.
    EXPECT_EQ(name, Path("big.dat"));
    percents.push_back(percent);
  };
  for (int level : {0, 5}) {
    percents.clear();
    source.CopyToFile(10, report, &marker, level, Path("big-copy.dat"), false);
    ASSERT_GE(percents.size(), 3u) << level;
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    // The final 100 comes whatever the step; the reports before it are a step apart.
    for (size_t i = 1; i + 1 < percents.size(); ++i)
      EXPECT_GE(percents[i] - percents[i - 1], 10) << level << " at " << i;
    // Together with the check of the last value, this shows that 100 is reported once only.
    EXPECT_GT(percents.back(), percents[percents.size() - 2]);
  }
  // The second round wrote over big-copy.dat, so what is read back here is the level 5 copy.
  TEngineFile& back = Create("big-back.dat");
  percents.clear();
  int backMarker = 0;
  back.CopyFromFile(25, [&](void*, const std::string& name, int percent) {
    EXPECT_EQ(name, Path("big-back.dat"));
    percents.push_back(percent);
  }, &backMarker, Path("big-copy.dat"), false);
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
}

TEST_F(FileCopyTest, CreateOrOpenFailureOfTheSecondFileIsRaisedWithItsName) {
  TEngineFile& source = Create("a.dat", Pattern(10));
  TEngineFile& busy = Create("busy.dat");
  (void)busy;
  // Caught by hand rather than through RaisedCode because the message is checked as well as the
  // code.
  try {
    source.CopyToFile(0, nullptr, nullptr, 0, Path("busy.dat"), false);
    ADD_FAILURE() << "copy over an open file succeeded";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_OSEACCES);
    EXPECT_NE(std::string(e.what()).find("busy.dat"), std::string::npos);
  }
  EXPECT_EQ(RaisedCode([&] {
              source.CopyFromFile(0, nullptr, nullptr, Path("missing.dat"), false);
            }),
            TABRA_OSENOENT);
  // Never opened, so the copy has no source to read and must fail with a read error.
  TEngineFile closed;
  closed.FileName = Path("never.dat");
  EXPECT_EQ(RaisedCode([&] { closed.CopyToFile(0, nullptr, nullptr, 0, Path("x.dat"), false); }),
            TABRA_READERR);
}

// Two table files, 70,000 and 10 bytes, backed up one after the other.
class BackupTest : public FileCopyTest {
protected:
  // 70,000 bytes take two chunks (65,536 + 4,464) and 10 bytes take one. The seeds differ, so data
  // taken from the wrong entry would show.
  const Bytes first_ = Pattern(70000, 3);
  const Bytes second_ = Pattern(10, 4);

  // Each backup call writes from where the one before it stopped. Seek(1, 0) moves nothing and
  // returns the current position, which is the first entry's end.
  void MakeBackup(int level) {
    TEngineFile& a = Create("t1.dat", first_);
    TEngineFile& b = Create("t2.dat", second_);
    TEngineFile& backup = Create("db.bkp");
    a.BackupToFile(0, nullptr, nullptr, level, backup);
    firstEnd_ = backup.Seek(1, 0);
    b.BackupToFile(0, nullptr, nullptr, level, backup);
    // Closed so that a later Open starts at 0 instead of sharing a position left at the end.
    backup.Close();
  }
  int64_t firstEnd_ = 0;
};

TEST_F(BackupTest, TwoFilesRestoreAndSkipAtEveryLevel) {
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    files_.clear();
    MakeBackup(level);
    if (level == 0) {
      EXPECT_EQ(firstEnd_, 70000);
    }
    {
      TEngineFile& backup = Open("db.bkp");
      TEngineFile& r1 = Create("r1.dat");
      TEngineFile& r2 = Create("r2.dat");
      std::vector<int> percents;
      r1.RestoreFromFile(50, [&](void*, const std::string&, int p) { percents.push_back(p); },
                         nullptr, int64_t(first_.size()), backup);
      // An entry carries no end mark, so a restore must stop exactly behind its own data: the next
      // restore starts from this position.
      EXPECT_EQ(backup.Seek(1, 0), firstEnd_);
      r2.RestoreFromFile(0, nullptr, nullptr, int64_t(second_.size()), backup);
      EXPECT_EQ(backup.Seek(1, 0), backup.GetFileSize());
      EXPECT_EQ(Contents("r1.dat"), first_);
      EXPECT_EQ(Contents("r2.dat"), second_);
      EXPECT_EQ(percents.front(), 0);
      EXPECT_EQ(percents.back(), 100);
      backup.Close();  // all handles of a disk file share one position
    }
    {
      TEngineFile& backup = Open("db.bkp");
      // The argument is the uncompressed length, 70,000 at either level, although the compressed
      // entry takes fewer bytes in the file.
      backup.SkipInBackupFile(int64_t(first_.size()));
      EXPECT_EQ(backup.Seek(1, 0), firstEnd_);
      TEngineFile& r3 = Create("r3.dat");
      r3.RestoreFromFile(0, nullptr, nullptr, int64_t(second_.size()), backup);
      EXPECT_EQ(Contents("r3.dat"), second_);
    }
  }
}

TEST_F(BackupTest, EmptyCompressedEntryDoesNotSwallowTheNextOne) {
  TEngineFile& empty = Create("empty.dat");
  TEngineFile& b = Create("t2.dat", second_);
  TEngineFile& backup = Create("db.bkp");
  empty.BackupToFile(0, nullptr, nullptr, 5, backup);
  EXPECT_EQ(backup.Seek(1, 0), 17);
  b.BackupToFile(0, nullptr, nullptr, 5, backup);
  backup.Seek(0, 0);
  TEngineFile& r0 = Create("r0.dat");
  // A length of 0 must still consume the tag and level. If it returned early, the next restore
  // would start at this entry's tag and take the first bytes of the second entry's tag for a chunk
  // length.
  r0.RestoreFromFile(0, nullptr, nullptr, 0, backup);
  EXPECT_EQ(backup.Seek(1, 0), 17);
  TEngineFile& r2 = Create("r2.dat");
  r2.RestoreFromFile(0, nullptr, nullptr, int64_t(second_.size()), backup);
  EXPECT_EQ(Contents("r2.dat"), second_);
}

TEST_F(BackupTest, DamagedBackupIsRefusedWithItsError) {
  struct Case {
    const char* name;
    int level;
    std::function<void(Bytes&)> damage;
    int64_t length;  // recorded length of the first entry
    uint16_t code;
  };
  auto putLength = [](Bytes& b, size_t at, int32_t n) { std::memcpy(b.data() + at, &n, 4); };
  // The first chunk's length lies at 17..20 and its data starts at 21. Cutting to 19 leaves half a
  // length, cutting to 40 leaves 19 data bytes. A length of 100,000 fits the 131,072-byte buffer
  // and fails only at the end of the file, hence a read error, while 0x7FFFFFF0 is refused against
  // the buffer. With a recorded length of 100, the first chunk inflates to 65,536 bytes, more than
  // the entry may hold.
  const std::vector<Case> cases = {
      {"plain data cut short", 0, [](Bytes& b) { b.resize(1000); }, 70000, TABRA_READERR},
      {"compressed data cut inside a chunk", 6, [](Bytes& b) { b.resize(40); }, 70000,
       TABRA_READERR},
      {"compressed data cut inside a length", 6, [](Bytes& b) { b.resize(19); }, 70000,
       TABRA_READERR},
      {"compressed data cut after the header", 6, [](Bytes& b) { b.resize(17); }, 70000,
       TABRA_READERR},
      {"chunk length beyond the buffer", 6,
       [&](Bytes& b) { putLength(b, 17, 0x7FFFFFF0); }, 70000, TABRA_UNCOMPRESS},
      {"chunk length beyond the file", 6, [&](Bytes& b) { putLength(b, 17, 100000); }, 70000,
       TABRA_READERR},
      {"chunk bytes flipped", 6, [](Bytes& b) { b[30] ^= 0xFF; b[31] ^= 0x55; }, 70000,
       TABRA_UNCOMPRESS},
      {"recorded length shorter than the data", 6, [](Bytes&) {}, 100, TABRA_UNCOMPRESS},
      {"recorded length longer than the data", 6,
       [this](Bytes& b) { b.resize(size_t(firstEnd_)); }, 80000, TABRA_READERR},
      {"recorded length longer than plain data", 0,
       [this](Bytes& b) { b.resize(size_t(firstEnd_)); }, 80000, TABRA_READERR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files_.clear();
    MakeBackup(c.level);
    Bytes image = Contents("db.bkp");
    // Must follow MakeBackup: two of the cases cut the image at firstEnd_, which is set anew for
    // each level.
    c.damage(image);
    Overwrite("db.bkp", image);
    TEngineFile& backup = Open("db.bkp");
    TEngineFile& r = Create("r.dat");
    EXPECT_EQ(RaisedCode([&] { r.RestoreFromFile(0, nullptr, nullptr, c.length, backup); }),
              c.code);
    // The failed restore leaves the position somewhere inside the entry. Skipping has to report
    // the same code from the start, even for flipped chunk bytes, so it cannot merely hop from
    // length to length.
    backup.Seek(0, 0);
    EXPECT_EQ(RaisedCode([&] { backup.SkipInBackupFile(c.length); }), c.code);
  }
}

TEST_F(FileCopyTest, DamagedCompressedCopyIsRefused) {
  TEngineFile& source = Create("s.dat", Pattern(100000));
  source.CopyToFile(0, nullptr, nullptr, 6, Path("c.dat"), false);
  Bytes image = Contents("c.dat");
  // 100,000 bytes make two chunks, and the cut falls in the second one's data. A plain copy file
  // has no recorded length to compare with, so the shortage shows only against that chunk's own n.
  image.resize(image.size() - 5);
  Overwrite("c.dat", image);
  TEngineFile& back = Create("b.dat");
  EXPECT_EQ(RaisedCode([&] { back.CopyFromFile(0, nullptr, nullptr, Path("c.dat"), false); }),
            TABRA_READERR);
  // The source handle was closed on the way out: the copy can be opened exclusively again.
  EXPECT_EQ(RaisedCode([&] { Open("c.dat"); }), 0);
}

}  // namespace
}  // namespace tb
