#include "engine/storage/engine/spillfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Names of the directory's entries (what another program, or the sweep, would see).
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().string());
  return names;
}

// Sets the process-wide limit for one test.
class TLimit {
public:
  explicit TLimit(int64_t bytes) : saved_(GetSpillLimit()) { SetSpillLimit(bytes); }
  ~TLimit() { SetSpillLimit(saved_); }

private:
  int64_t saved_;
};

// A handle as a result table's files have: exclusive, unsynced, memory first.
void Configure(TEngineFile& f, const std::string& name) {
  f.FileName = name;
  f.Exclusive = true;
  f.NoSync = true;
  f.MemoryFirst = true;
}

// Random positioned writes, truncations and reads, checked against a plain byte model, with
// the limit crossed at some point of the run (or never, or at once): the file's bytes never
// differ from what was written, whichever side of the move they were written on. Block copies
// (ReadHeld, WriteHeld) are mixed in, across page boundaries and past the end, on either side:
// a write is always taken (one past the limit moves the bytes to disk), a read is refused
// exactly when it passes the end.
TEST(SpillFile, RandomTransfersAcrossTheMoveToDiskMatchAPlainModel) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  struct TCase {
    int64_t Limit;
    uint32_t Seed;
  };
  const TCase cases[] = {{1, 1}, {4096, 2}, {70000, 3}, {150000, 4}, {int64_t(64) << 20, 5}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Limit);
    TLimit limit(c.Limit);
    TEngineFile f;
    Configure(f, dir / "r.dat");
    f.CreateFile();
    ASSERT_NE(dynamic_cast<TSpillFile*>(f.File()), nullptr);
    std::mt19937 random(c.Seed);
    std::vector<uint8_t> model;
    int64_t furthest = 0;  // the furthest end any write reached
    TSpillFile& spill = *static_cast<TSpillFile*>(f.File());
    for (int step = 0; step < 600; ++step) {
      const uint32_t kind = random() % 13;
      const int64_t size = int64_t(model.size());
      const int64_t at = int64_t(random() % uint32_t(size + 5000));
      if (kind >= 10 && kind < 12) {
        std::vector<uint8_t> bytes(random() % 300 + 1);
        for (uint8_t& b : bytes) b = uint8_t(random());
        const int64_t end = at + int64_t(bytes.size());
        ASSERT_TRUE(spill.WriteHeld(at, bytes.data(), int32_t(bytes.size()))) << "step " << step;
        furthest = std::max(furthest, end);
        if (model.size() < size_t(end)) model.resize(size_t(end));
        std::memcpy(model.data() + at, bytes.data(), bytes.size());
      } else if (kind == 12) {
        const int32_t want = int32_t(random() % 300);
        std::vector<uint8_t> got(static_cast<size_t>(want) + 1);
        const bool held = spill.ReadHeld(at, got.data(), want);
        ASSERT_EQ(held, at + want <= size) << "step " << step;
        if (held && want > 0) {
          ASSERT_EQ(std::memcmp(got.data(), model.data() + at, size_t(want)), 0) << "step " << step;
        }
      } else if (kind < 6) {
        std::vector<uint8_t> bytes(random() % 3000 + 1);
        for (uint8_t& b : bytes) b = uint8_t(random());
        f.Seek(0, at);
        f.Write(bytes.data(), int32_t(bytes.size()));
        furthest = std::max(furthest, at + int64_t(bytes.size()));
        if (model.size() < size_t(at) + bytes.size()) model.resize(size_t(at) + bytes.size());
        std::memcpy(model.data() + at, bytes.data(), bytes.size());
      } else if (kind < 7 && size > 0) {
        // Cut the end off, then write past it again later: the gap reads as zeros.
        const int64_t cut = at % size;
        f.Seek(0, cut);
        f.Write(nullptr, 0);
        model.resize(size_t(cut));
      } else {
        const int32_t want = int32_t(random() % 4000);
        std::vector<uint8_t> got(static_cast<size_t>(want));
        f.Seek(0, at);
        const int32_t n = f.Read(got.data(), want, true);
        const int32_t expected = int32_t(std::clamp<int64_t>(size - at, 0, want));
        ASSERT_EQ(n, expected) << "step " << step;
        if (n > 0) {
          ASSERT_EQ(std::memcmp(got.data(), model.data() + at, size_t(n)), 0) << "step " << step;
        }
      }
      ASSERT_EQ(f.GetFileSize(), int64_t(model.size())) << "step " << step;
    }
    const bool spilled = static_cast<TSpillFile*>(f.File())->Spilled();
    EXPECT_EQ(spilled, furthest > c.Limit) << furthest;
    // Nothing named appears in the directory either way.
    EXPECT_TRUE(Entries(dir.Path()).empty());
    std::vector<uint8_t> whole(model.size());
    f.Seek(0, 0);
    ASSERT_EQ(f.Read(whole.data(), int32_t(whole.size()), true), int32_t(model.size()));
    EXPECT_EQ(whole, model);
    f.Close();
    f.DeleteFile();
    EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
  }
}

// The object holds the bytes: closing its last handle must not lose them (a result is created,
// closed and opened again), its name stays taken, and deleting it frees the memory.
TEST(SpillFile, ClosedWithoutHandlesItKeepsItsBytesAndNameUntilDeleted) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  TDataEngine& engine = GetDataEngine();
  const std::string name = engine.GetUniqueFileName(dir.Path(), ".dat", false);
  const std::string text = "kept while closed";
  {
    TEngineFile f;
    Configure(f, name);
    f.CreateFile();
    f.Write(text.data(), int32_t(text.size()));
    f.Close();
  }
  EXPECT_GT(TSpillFile::MemoryInUse(), baseline);
  EXPECT_TRUE(engine.FileExists(name, false));
  // Nothing on disk, yet the name is not handed out again.
  EXPECT_NE(engine.GetUniqueFileName(dir.Path(), ".dat", false), name);
  EXPECT_TRUE(Entries(dir.Path()).empty());
  {
    TEngineFile f;
    Configure(f, name);
    f.Open();
    std::string back(text.size(), '\0');
    EXPECT_EQ(f.Read(back.data(), int32_t(back.size())), int32_t(text.size()));
    EXPECT_EQ(back, text);
    // A second handle while one is open is refused: the result is its creator's alone.
    TEngineFile other;
    Configure(other, name);
    EXPECT_THROW(other.Open(), ETabraEngineError);
    f.Close();
    f.DeleteFile();
  }
  EXPECT_FALSE(engine.FileExists(name, false));
  EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
}

// A temporary file (a result opened to be dropped with its last close) goes with that close,
// memory and disk file alike, also after it spilled.
TEST(SpillFile, ATemporaryFileGoesWithItsLastHandleAfterSpilling) {
  TTestTempDir dir;
  TLimit limit(1000);
  const int64_t baseline = TSpillFile::MemoryInUse();
  const std::string name = dir / "t.dat";
  {
    TEngineFile f;
    Configure(f, name);
    f.CreateFile();
    const std::vector<uint8_t> bytes(5000, 0x5A);
    f.Write(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(static_cast<TSpillFile*>(f.File())->Spilled());
    f.Close();
  }
  {
    TEngineFile f;
    Configure(f, name);
    f.Temporary = true;
    f.Open();
    EXPECT_EQ(f.GetFileSize(), 5000);
    f.Close();
  }
  EXPECT_FALSE(GetDataEngine().FileExists(name, false));
  EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// Memory is taken uncleared and a cut leaves the bytes it cut off: every way of growing the
// file past its end must still show zeros between the old end and the new bytes, in the page
// of the end and in pages made afresh (the pages of a file just freed, full of its bytes, are
// what the next one gets: the thread keeps them for it).
TEST(SpillFile, EveryExtensionPastTheEndReadsZerosWhateverTheMemoryHeldBefore) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  enum class TGrow { Write, WriteHeld, Cut };
  struct TCase {
    const char* Name;
    int64_t Kept;  // bytes left of the dirty file before it grows again (-1: a new file)
    TGrow Grow;
    int64_t At;  // where the new end, or the new bytes, lie
  };
  const TCase cases[] = {
      {"write past a cut within the page", 10, TGrow::Write, 30000},
      {"held write past a cut within the page", 10, TGrow::WriteHeld, 30000},
      {"cut extending within the page", 10, TGrow::Cut, 30000},
      {"write past a cut into the next page", 65530, TGrow::Write, 131000},
      {"held write past a cut across pages", 100, TGrow::WriteHeld, 140000},
      {"cut extending across pages", 65537, TGrow::Cut, 200000},
      {"write past the start of a new file", -1, TGrow::Write, 50000},
      {"held write past the start of a new file", -1, TGrow::WriteHeld, 150000},
      {"cut extending a new file", -1, TGrow::Cut, 100000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<uint8_t> dirt(3 * 65536, 0xA5);
    {
      // A file full of non-zero bytes, freed: its memory goes back to the allocator.
      TEngineFile old;
      Configure(old, dir / "old.dat");
      old.CreateFile();
      old.Write(dirt.data(), int32_t(dirt.size()));
      old.Close();
      old.DeleteFile();
    }
    TEngineFile f;
    Configure(f, dir / "r.dat");
    f.CreateFile();
    auto& spill = *static_cast<TSpillFile*>(f.File());
    int64_t start = 0;
    if (c.Kept >= 0) {
      f.Write(dirt.data(), int32_t(dirt.size()));
      f.Seek(0, c.Kept);
      f.Write(nullptr, 0);
      start = c.Kept;
    }
    const uint8_t mark = 0x3C;
    switch (c.Grow) {
      case TGrow::Write:
        f.Seek(0, c.At);
        f.Write(&mark, 1);
        break;
      case TGrow::WriteHeld: ASSERT_TRUE(spill.WriteHeld(c.At, &mark, 1)); break;
      case TGrow::Cut:
        f.Seek(0, c.At);
        f.Write(nullptr, 0);
        break;
    }
    ASSERT_FALSE(spill.Spilled());
    const int64_t end = c.Grow == TGrow::Cut ? c.At : c.At + 1;
    ASSERT_EQ(f.GetFileSize(), end);
    std::vector<uint8_t> got(size_t(end), 0xFF);
    f.Seek(0, 0);
    ASSERT_EQ(f.Read(got.data(), int32_t(end), true), int32_t(end));
    std::vector<uint8_t> want(size_t(end), 0);
    std::fill(want.begin(), want.begin() + start, 0xA5);
    if (c.Grow != TGrow::Cut) want.back() = mark;
    EXPECT_TRUE(got == want) << "first difference at "
                             << std::mismatch(got.begin(), got.end(), want.begin()).first -
                                    got.begin();
    // The held copies see the same bytes.
    std::vector<uint8_t> held(size_t(end), 0xFF);
    ASSERT_TRUE(spill.ReadHeld(0, held.data(), int32_t(end)));
    EXPECT_TRUE(held == want);
    f.Close();
    f.DeleteFile();
  }
  EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
}

// A result's records as a table writes and reads them: blocks appended in order by held writes,
// the limit crossed part way (or never, or from the start), then read back by held reads forward
// twice, backwards, and by one ordinary read, with an ordinary write and a block changed in
// place between: every block reads back as written, in its place, whichever side of the move it
// went to. Blocks repeat their contents in runs (rows with equal keys).
TEST(SpillFile, BlocksAppendedPastTheLimitReadBackCompleteAndInOrder) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  static constexpr int32_t kBlock = 52;
  static constexpr int64_t kHeader = 300;
  struct TCase {
    int32_t Blocks;
    int64_t Limit;
  };
  // Empty; one block in memory and on disk; many blocks crossing the limit, and on disk from
  // the first write (a limit of one byte), more than the disk file's window holds.
  const TCase cases[] = {{0, 4096}, {1, 4096}, {1, 1}, {30000, 65536}, {30000, 1}, {500, 1 << 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Blocks) + " blocks, limit " + std::to_string(c.Limit));
    TLimit limit(c.Limit);
    TEngineFile f;
    Configure(f, dir / "w.dat");
    f.CreateFile();
    TSpillFile& spill = *static_cast<TSpillFile*>(f.File());
    const auto blockOf = [](int32_t n) {
      std::vector<uint8_t> block(kBlock);
      for (int32_t i = 0; i < kBlock; ++i) block[size_t(i)] = uint8_t(n / 7 + i * 13);
      return block;
    };
    std::vector<uint8_t> model(kHeader, 0xA5);
    f.Seek(0, 0);
    f.Write(model.data(), int32_t(model.size()));
    for (int32_t n = 0; n < c.Blocks; ++n) {
      const std::vector<uint8_t> block = blockOf(n);
      ASSERT_TRUE(spill.WriteHeld(kHeader + int64_t(n) * kBlock, block.data(), kBlock)) << n;
      model.insert(model.end(), block.begin(), block.end());
    }
    EXPECT_EQ(spill.Spilled(), int64_t(model.size()) > c.Limit);
    EXPECT_EQ(f.GetFileSize(), int64_t(model.size()));
    // A block changed in place, and an ordinary write over another, between the reads.
    const auto readAll = [&](bool backwards) {
      std::vector<uint8_t> got(kBlock);
      for (int32_t i = 0; i < c.Blocks; ++i) {
        const int32_t n = backwards ? c.Blocks - 1 - i : i;
        const int64_t at = kHeader + int64_t(n) * kBlock;
        ASSERT_TRUE(spill.ReadHeld(at, got.data(), kBlock)) << n;
        ASSERT_EQ(std::memcmp(got.data(), model.data() + at, kBlock), 0) << n;
      }
      // Past the end nothing is read.
      EXPECT_FALSE(spill.ReadHeld(int64_t(model.size()) - kBlock + 1, got.data(), kBlock));
    };
    readAll(false);
    if (c.Blocks > 2) {
      const std::vector<uint8_t> changed(kBlock, 0x5A);
      const int64_t at = kHeader + int64_t(c.Blocks / 2) * kBlock;
      ASSERT_TRUE(spill.WriteHeld(at, changed.data(), kBlock));
      std::memcpy(model.data() + at, changed.data(), kBlock);
      const std::vector<uint8_t> plain(kBlock, 0x3C);
      f.Seek(0, kHeader + kBlock);
      f.Write(plain.data(), kBlock);
      std::memcpy(model.data() + kHeader + kBlock, plain.data(), kBlock);
    }
    readAll(false);
    readAll(true);
    std::vector<uint8_t> whole(model.size());
    f.Seek(0, 0);
    ASSERT_EQ(f.Read(whole.data(), int32_t(whole.size()), true), int32_t(model.size()));
    EXPECT_TRUE(whole == model);
    f.Close();
    f.DeleteFile();
    EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// A writer that says how large the file is about to grow moves it to disk at once when that
// passes the limit (the bytes held so far going along), and leaves it in memory when it fits;
// either way what is written after reads back whole, and no memory stays held.
TEST(SpillFile, AGrowthAnnouncedPastTheLimitMovesToDiskBeforeTheWrites) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  static constexpr int64_t kLimit = 65536;
  const struct {
    int64_t Expected;
    bool Spilled;
  } cases[] = {{kLimit, false}, {kLimit + 1, true}, {10 * kLimit, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    TLimit limit(kLimit);
    TEngineFile f;
    Configure(f, dir / "x.dat");
    f.CreateFile();
    TSpillFile& spill = *static_cast<TSpillFile*>(f.File());
    std::vector<uint8_t> model(1000);
    for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 7);
    ASSERT_TRUE(spill.WriteHeld(0, model.data(), int32_t(model.size())));
    spill.ExpectSize(c.Expected);
    EXPECT_EQ(spill.Spilled(), c.Spilled);
    std::vector<uint8_t> more(size_t(kLimit / 2), 0x6B);
    ASSERT_TRUE(spill.WriteHeld(int64_t(model.size()), more.data(), int32_t(more.size())));
    model.insert(model.end(), more.begin(), more.end());
    EXPECT_EQ(spill.Spilled(), c.Spilled);
    std::vector<uint8_t> whole(model.size());
    ASSERT_TRUE(spill.ReadHeld(0, whole.data(), int32_t(whole.size())));
    EXPECT_TRUE(whole == model);
    f.Close();
    f.DeleteFile();
    EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
  }
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

// With no memory allowed the file is on disk from its creation, still without a name.
// Two files filled on one thread under one room share it: the one whose growth passes what is
// left moves to disk, however it grows (a write, a block copy, a growth announced before the
// copies, an end moved out), while the other stays in memory; both read back what was written.
// Told to, a file in memory moves to disk (MoveToDisk), reads back the same and gives its
// memory back; one no larger than its window on disk stays.
TEST(SpillFile, FilesFilledUnderARoomShareItAndTheOnePastItMovesToDisk) {
  TTestTempDir dir;
  const int64_t baseline = TSpillFile::MemoryInUse();
  enum class TGrowth { Write, BlockCopy, Announced, EndMoved };
  constexpr int32_t Size = 1500000;  // past the window of a file on disk
  std::vector<uint8_t> bytes(Size);
  for (int32_t i = 0; i < Size; ++i) bytes[size_t(i)] = uint8_t(i * 7 + i / 251);
  for (const TGrowth growth :
       {TGrowth::Write, TGrowth::BlockCopy, TGrowth::Announced, TGrowth::EndMoved}) {
    SCOPED_TRACE(int(growth));
    TEngineFile first;
    TEngineFile second;
    Configure(first, dir / "a.dat");
    Configure(second, dir / "b.dat");
    first.CreateFile();
    second.CreateFile();
    TSpillFile& a = *static_cast<TSpillFile*>(first.File());
    TSpillFile& b = *static_cast<TSpillFile*>(second.File());
    std::vector<uint8_t> expected = bytes;
    {
      // Room for the first file's pages and less than a page besides.
      const TSpillRoom room(Size + 60000);
      first.Write(bytes.data(), Size);
      EXPECT_FALSE(a.Spilled());
      EXPECT_GE(a.MemoryBytes(), Size);
      switch (growth) {
        case TGrowth::Write: second.Write(bytes.data(), Size); break;
        case TGrowth::BlockCopy: ASSERT_TRUE(b.WriteHeld(0, bytes.data(), Size)); break;
        case TGrowth::Announced:
          b.ExpectSize(Size);
          EXPECT_TRUE(b.Spilled()) << "moved before the copies";
          ASSERT_TRUE(b.WriteHeld(0, bytes.data(), Size));
          break;
        case TGrowth::EndMoved:
          second.Seek(0, Size);
          second.Write(nullptr, 0);
          std::fill(expected.begin(), expected.end(), 0);
          break;
      }
      EXPECT_TRUE(b.Spilled());
      EXPECT_FALSE(a.Spilled());
    }
    auto readBack = [](TEngineFile& f) {
      std::vector<uint8_t> back(Size + 1);
      f.Seek(0, 0);
      back.resize(size_t(std::max(f.Read(back.data(), Size + 1, true), 0)));
      return back;
    };
    EXPECT_EQ(readBack(first), bytes);
    EXPECT_EQ(readBack(second), expected);
    ASSERT_TRUE(a.MoveToDisk());
    EXPECT_TRUE(a.Spilled());
    EXPECT_LE(a.MemoryBytes(), int64_t(1) << 20);
    EXPECT_EQ(readBack(first), bytes);
    EXPECT_TRUE(Entries(dir.Path()).empty());
    // A small file stays in memory.
    TEngineFile small;
    Configure(small, dir / "c.dat");
    small.CreateFile();
    small.Write(bytes.data(), 70000);
    ASSERT_TRUE(static_cast<TSpillFile*>(small.File())->MoveToDisk());
    EXPECT_FALSE(static_cast<TSpillFile*>(small.File())->Spilled());
    for (TEngineFile* f : {&first, &second, &small}) {
      f->Close();
      f->DeleteFile();
    }
    EXPECT_EQ(TSpillFile::MemoryInUse(), baseline);
  }
}

TEST(SpillFile, ALimitOfZeroCreatesOnDiskAtOnce) {
  TTestTempDir dir;
  // A zero setting makes plain disk files; a spilling file given no memory goes to disk.
  TSpillFile file(GetDataEngine(), 0);
  file.SetName(dir / "z.dat");
  const int32_t handle = file.CreateHandle();
  ASSERT_GT(handle, 0);
  EXPECT_TRUE(file.Spilled());
  const char byte = 'x';
  EXPECT_EQ(file.Write(handle, &byte, 1), 1);
  EXPECT_EQ(file.GetSize(), 1);
  file.CloseHandle(handle);
  EXPECT_EQ(file.Delete(), 0);
  EXPECT_TRUE(Entries(dir.Path()).empty());
}

}  // namespace
}  // namespace tb
