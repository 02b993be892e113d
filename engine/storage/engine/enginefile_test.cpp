/*
 * Checks how TEngineFile and TMemoryFile behave on real files in a fresh temporary directory and
 * on files held in memory. A test usually has MakeFile create a file and close it, then opens its
 * own handles by name and compares what Read, Seek, GetFileSize and the range locks return with
 * bytes from Pattern. EngineFileKindsTest runs its cases once per kind, while EngineFileTest cases
 * fix the kind or build a TMemoryFile directly, mostly where the two differ, as in shared or
 * separate positions. Expected failures go mostly through RaisedCode, which checks the error code
 * and that the message names the file. Two tests fork, because they need a second user or a second
 * process.
 */
#include "engine/storage/engine/enginefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osfile.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Runs fn and returns the engine error code it raised (0 when none), checking that the message
// names the file.
uint16_t RaisedCode(const std::function<void()>& fn, const std::string& fileName) {
  // Only ETabraEngineError is turned into a code; another exception type passes through and fails
  // the test. Since 0 means nothing was raised, one expectation can cover both allowed and refused
  // calls, as the exclusive-open table does.
  try {
    fn();
  } catch (const ETabraEngineError& e) {
    EXPECT_NE(std::string(e.what()).find(fileName), std::string::npos) << e.what();
    return e.ErrorCode();
  }
  return 0;
}

// Builds test bytes that differ between blocks, so that swapped or shifted data shows up. With i *
// 7 alone the values would repeat every 256 bytes; adding i / 251 breaks that. Byte 0 is 0, byte
// 256 is (1792 + 1) & 0xFF = 1, and byte 65536 is (458752 + 261) & 0xFF = 5.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return v;
}

// Waits for a forked child and returns its exit code (-1 when it did not exit normally).
int ChildExitCode(pid_t pid) {
  // A child killed by a signal has no exit code, so it yields -1, which cannot be confused with a
  // real code from 0 to 255.
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Gives each test its own directory and removes it afterwards. Memory files keep their contents
// after the last close and are not reached by the directory removal, so the unique directory in
// their names also keeps them apart between tests.
class EngineFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp overwrites the six X characters in place, so the template has to be a writable
    // string. An unset or empty TMPDIR falls back to /tmp.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tb-enginefile-XXXXXX";
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    // Assigned only after mkdtemp succeeded. If it fails, the assertion leaves SetUp with dir_
    // empty, the test body is skipped, and TearDown still runs.
    dir_ = templ;
  }
  void TearDown() override {
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Creates a file of the kind holding `contents` and closes it again.
  void MakeFile(const std::string& name, bool inMemory, const std::vector<uint8_t>& contents) {
    TEngineFile f;
    f.FileName = name;
    f.InMemory = inMemory;
    f.CreateFile();
    // A zero-byte Write is not a no-op: it sets the file size to the current position. Empty
    // contents therefore skip the call, and the new file simply stays empty.
    if (!contents.empty()) f.Write(contents.data(), static_cast<int32_t>(contents.size()));
    // The handle must be gone before the test goes on, or a later exclusive open, rename or delete
    // of the same name would be refused.
    f.Close();
  }

  std::string dir_;
};

// Behaviour both kinds must share, run once on disk and once in memory.
class EngineFileKindsTest : public EngineFileTest, public ::testing::WithParamInterface<bool> {
protected:
  bool InMemory() const { return GetParam(); }
  std::string Name() const { return Path("both.dat"); }
  // Creates the file through a separate, already closed handle and then opens it with f, so f
  // starts at position 0 as the only user of the file.
  void Prepare(TEngineFile& f, const std::vector<uint8_t>& contents) {
    MakeFile(Name(), InMemory(), contents);
    f.FileName = Name();
    f.InMemory = InMemory();
    f.Open();
  }
};

// The parameter is the InMemory flag. The lambda turns it into the test name's suffix, so a
// failure shows which kind broke.
INSTANTIATE_TEST_SUITE_P(Kinds, EngineFileKindsTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Memory" : "Disk"; });

// Write with length 0 makes the current position the new file size, in both directions. From 100
// bytes, position 40 cuts the file to 40, and position 60 then grows it to 60. Pattern is nonzero
// at 40 to 59, so old bytes coming back would be noticed.
TEST_P(EngineFileKindsTest, ZeroByteWriteTruncatesAndExtendsWithZeros) {
  TEngineFile f;
  Prepare(f, Pattern(100));
  EXPECT_EQ(f.Seek(0, 40), 40);
  f.Write(nullptr, 0);
  EXPECT_EQ(f.GetFileSize(), 40);
  EXPECT_EQ(f.Seek(0, 60), 60);
  f.Write(nullptr, 0);
  EXPECT_EQ(f.GetFileSize(), 60);
  std::vector<uint8_t> buf(60);
  f.Seek(0, 0);
  EXPECT_EQ(f.Read(buf.data(), 60), 60);
  const auto p = Pattern(100);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 40, p.begin()));
  // The cut-off bytes must not come back when the file grows again.
  EXPECT_TRUE(std::all_of(buf.begin() + 40, buf.end(), [](uint8_t b) { return b == 0; }));
}

TEST_P(EngineFileKindsTest, ZeroByteWriteAtStartEmptiesTheFileAndItGrowsAgainWithZeros) {
  TEngineFile f;
  Prepare(f, Pattern(100));
  EXPECT_EQ(f.Seek(0, 0), 0);
  f.Write(nullptr, 0);
  EXPECT_EQ(f.GetFileSize(), 0);
  EXPECT_EQ(f.Seek(0, 30), 30);
  f.Write(nullptr, 0);
  EXPECT_EQ(f.GetFileSize(), 30);
  // Filled with 0xFF so that the zeros found below must have come from Read and not from the
  // buffer's own initial state.
  std::vector<uint8_t> buf(30, 0xFF);
  f.Seek(0, 0);
  EXPECT_EQ(f.Read(buf.data(), 30), 30);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](uint8_t b) { return b == 0; }));
}

// The first argument of Seek is the origin: 0 counts from the start, 1 from the current position,
// 2 from the end. In a 100-byte file, (2, -10) gives 90, and (1, -1) from 100 gives 99.
TEST_P(EngineFileKindsTest, OriginTwoSeekCountsBackFromTheEnd) {
  TEngineFile f;
  Prepare(f, Pattern(100));
  EXPECT_EQ(f.Seek(2, -10), 90);
  uint8_t buf[10];
  EXPECT_EQ(f.Read(buf, 10), 10);
  EXPECT_EQ(std::memcmp(buf, Pattern(100).data() + 90, 10), 0);
  EXPECT_EQ(f.Seek(2, 0), 100);
  EXPECT_EQ(f.Seek(1, -1), 99);
}

TEST_P(EngineFileKindsTest, SeekBeforeStartFailsAndKeepsPosition) {
  TEngineFile f;
  Prepare(f, Pattern(100));
  EXPECT_EQ(f.Seek(0, 30), 30);
  // Each of the three calls must return -1 and leave the position at 30: 100 - 101 and 30 - 31
  // both land on -1, and 7 is not a known origin.
  EXPECT_EQ(f.Seek(2, -101), -1);
  EXPECT_EQ(f.Seek(1, -31), -1);
  EXPECT_EQ(f.Seek(7, 0), -1);
  EXPECT_EQ(f.Seek(1, 0), 30);
}

TEST_P(EngineFileKindsTest, GetFileSizeKeepsThePosition) {
  TEngineFile f;
  Prepare(f, Pattern(1000));
  EXPECT_EQ(f.Seek(0, 123), 123);
  EXPECT_EQ(f.GetFileSize(), 1000);
  // Asking for the size must not disturb a following sequential read, so the position has to be
  // 123 still, not 1000.
  EXPECT_EQ(f.Seek(1, 0), 123);
}

TEST_P(EngineFileKindsTest, ShortReadRaisesUnlessAccepted) {
  TEngineFile f;
  Prepare(f, Pattern(10));
  uint8_t buf[20];
  EXPECT_EQ(RaisedCode([&] { f.Read(buf, 20); }, Name()), TABRA_READERR);
  // The position after a raising read is not part of what is checked here, so the test goes back
  // to 0 explicitly. The third argument of Read accepts a short result: 10 of the 20 bytes asked
  // for.
  f.Seek(0, 0);
  EXPECT_EQ(f.Read(buf, 20, true), 10);
  EXPECT_EQ(f.Read(buf, 5, true), 0);  // at the end
  f.Seek(0, 50);
  EXPECT_EQ(f.Read(buf, 5, true), 0);  // past the end
}

TEST_P(EngineFileKindsTest, OpeningAMissingFileRaisesNotFoundNamingIt) {
  TEngineFile f;
  f.FileName = Path("missing.dat");
  f.InMemory = InMemory();
  try {
    f.Open();
    FAIL() << "opened a missing file";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_OSENOENT);
    EXPECT_EQ(e.ErrorText(), "Table or backup file '" + f.FileName + "' does not exist");
  }
  EXPECT_FALSE(f.IsOpen());
}

// Exclusive access works both ways: an exclusive holder refuses every later opener, and an
// exclusive request is refused while anyone else holds the file. Only two non-exclusive opens can
// coexist.
TEST_P(EngineFileKindsTest, ExclusiveHolderAndExclusiveRequestAreDenied) {
  struct Case {
    bool firstExclusive, secondExclusive;
    uint16_t expected;
  };
  const Case cases[] = {{false, false, 0},
                        {true, false, TABRA_OSEACCES},
                        {false, true, TABRA_OSEACCES},
                        {true, true, TABRA_OSEACCES}};
  MakeFile(Name(), InMemory(), Pattern(10));
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.firstExclusive << c.secondExclusive);
    // Declared inside the loop so that their destructors close both handles before the next case;
    // a leftover exclusive handle would make the following open fail.
    TEngineFile a, b;
    for (TEngineFile* f : {&a, &b}) {
      f->FileName = Name();
      f->InMemory = InMemory();
    }
    a.Exclusive = c.firstExclusive;
    b.Exclusive = c.secondExclusive;
    a.Open();
    EXPECT_EQ(RaisedCode([&] { b.Open(); }, Name()), c.expected);
    EXPECT_EQ(b.IsOpen(), c.expected == 0);
  }
}

// Nothing is opened or even created under this name. Transfers must raise, while the queries
// answer 0 or false and FlushFile and Close return quietly.
TEST_P(EngineFileKindsTest, ClosedFileRaisesOnTransfersAndAnswersZero) {
  TEngineFile f;
  f.FileName = Name();
  f.InMemory = InMemory();
  uint8_t buf[4] = {};
  EXPECT_EQ(RaisedCode([&] { f.Read(buf, 4); }, Name()), TABRA_READERR);
  EXPECT_EQ(RaisedCode([&] { f.Write(buf, 4); }, Name()), TABRA_WRITEERR);
  EXPECT_EQ(f.Seek(0, 10), 0);
  EXPECT_EQ(f.GetFileSize(), 0);
  EXPECT_FALSE(f.SetRangeLock(true, 1, 1));
  f.FlushFile();
  f.Close();
}

TEST_P(EngineFileKindsTest, DestroyingAnOpenHandleClosesIt) {
  MakeFile(Name(), InMemory(), Pattern(10));
  {
    TEngineFile f;
    f.FileName = Name();
    f.InMemory = InMemory();
    // No Close follows: leaving the scope has to release this exclusive handle. Otherwise
    // DeleteFile below would raise and end the test.
    f.Exclusive = true;
    f.Open();
  }
  TEngineFile g;
  g.FileName = Name();
  g.InMemory = InMemory();
  g.DeleteFile();  // refused with 11013 while any handle is open
  EXPECT_FALSE(g.Exists());
}

TEST_P(EngineFileKindsTest, RenameMovesTheFileAndStoresTheNewName) {
  MakeFile(Name(), InMemory(), Pattern(10));
  TEngineFile f;
  f.FileName = Name();
  f.InMemory = InMemory();
  const std::string newName = Path("renamed.dat");
  // Renaming is done without an open handle. It also updates f.FileName, which is why the Open
  // further down finds the file under its new name.
  f.RenameFile(newName);
  EXPECT_EQ(f.GetFileName(), newName);
  EXPECT_TRUE(f.Exists());
  TEngineFile old;
  old.FileName = Name();
  old.InMemory = InMemory();
  EXPECT_FALSE(old.Exists());
  f.Open();
  EXPECT_EQ(f.GetFileSize(), 10);
  TEngineFile other;
  other.FileName = newName;
  other.InMemory = InMemory();
  // With f open, a rename through another object is refused, and the error names the current file
  // rather than the target.
  EXPECT_EQ(RaisedCode([&] { other.RenameFile(Path("third.dat")); }, newName), TABRA_OSEACCES);
}

// Two TEngineFile objects on one disk file get separate handle ids but one underlying file object,
// and so one position: after a seeks to 20 and b reads 5 bytes, a stands at 25. Memory files
// differ here, with a position per handle.
TEST_F(EngineFileTest, TwoOpenersOfADiskFileShareOneObjectAndPosition) {
  const std::string name = Path("shared.dat");
  MakeFile(name, false, Pattern(100));
  TEngineFile a, b;
  a.FileName = b.FileName = name;
  a.Open();
  b.Open();
  ASSERT_NE(a.File(), nullptr);
  EXPECT_EQ(a.File(), b.File());
  EXPECT_NE(a.Handle(), b.Handle());
  EXPECT_EQ(a.File()->HandleCount(), 2);

  // One OS file position for both handles.
  EXPECT_EQ(a.Seek(0, 20), 20);
  EXPECT_EQ(b.Seek(1, 0), 20);
  uint8_t buf[5];
  b.Read(buf, 5);
  EXPECT_EQ(a.Seek(1, 0), 25);

  // Closing the first keeps the file open for the second.
  a.Close();
  EXPECT_FALSE(DeleteOSFile(name));  // still open: sharing refuses the delete
  EXPECT_EQ(b.Seek(0, 90), 90);
  EXPECT_EQ(b.Read(buf, 5), 5);
  EXPECT_EQ(std::memcmp(buf, Pattern(100).data() + 90, 5), 0);

  // Closing the last closes the OS file.
  b.Close();
  EXPECT_TRUE(DeleteOSFile(name));
}

TEST_F(EngineFileTest, ReadOnlyAttributeOpensReadOnlyAndReportsBothFlags) {
  const std::string name = Path("ro.dat");
  MakeFile(name, false, Pattern(10));
  ASSERT_TRUE(SetFileReadOnlyState(name, true));
  TEngineFile f;
  f.FileName = name;
  f.Open();
  EXPECT_TRUE(f.ReadOnly);
  EXPECT_TRUE(f.ReadOnlyAttribute);
  uint8_t buf[10];
  EXPECT_EQ(f.Read(buf, 10), 10);
  EXPECT_EQ(RaisedCode([&] { f.Write(buf, 10); }, name), TABRA_WRITEERR);
  f.Close();
  ASSERT_TRUE(SetFileReadOnlyState(name, false));
  // The first Open turned this flag on. It is cleared so that the second Open shows whether the
  // file is now opened for writing.
  f.ReadOnly = false;
  f.Open();
  EXPECT_FALSE(f.ReadOnly);
  EXPECT_FALSE(f.ReadOnlyAttribute);
}

// A file with a write permission bit that this user still may not write: the open falls back to
// reading, without the attribute flag. Needs a second user, so it runs as root only.
TEST_F(EngineFileTest, UnwritableFileFallsBackToReadOnlyWithoutAttribute) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  const std::string name = Path("owned.dat");
  MakeFile(name, false, Pattern(10));
  // mkdtemp creates the directory for its owner only, so the other user could not even reach the
  // file without this.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  // The owner's write bit is set, so the file does not count as having the read-only attribute,
  // yet the second user may only read it.
  ASSERT_EQ(chmod(name.c_str(), 0644), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int code = 0;
    // The group has to change first, because after setuid the process no longer has the right to
    // change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    try {
      TEngineFile f;
      f.FileName = name;
      f.Open();
      if (!f.ReadOnly) code = 11;
      else if (f.ReadOnlyAttribute) code = 12;
      uint8_t buf[10];
      if (code == 0 && f.Read(buf, 10) != 10) code = 13;
    } catch (...) {
      code = 14;
    }
    // _exit ends the child at once, so it neither runs the rest of the test program nor removes
    // the directory the parent still uses. Codes 10 to 14 tell the parent which step failed.
    _exit(code);
  }
  EXPECT_EQ(ChildExitCode(pid), 0);
}

TEST_F(EngineFileTest, DiskRangeLockOverlapThroughTheSameObjectFails) {
  const std::string name = Path("locks.dat");
  MakeFile(name, false, {});
  TEngineFile a, b;
  a.FileName = b.FileName = name;
  a.Open();
  b.Open();
  // The arguments are lock or unlock, length, offset, so this holds bytes 100 to 109. A request
  // for 105 to 114 overlaps and fails, as does byte 100 through the very handle that holds it,
  // while 110 to 119 is free.
  ASSERT_TRUE(a.SetRangeLock(true, 10, 100));
  EXPECT_FALSE(b.SetRangeLock(true, 10, 105));
  EXPECT_FALSE(a.SetRangeLock(true, 1, 100));
  EXPECT_TRUE(b.SetRangeLock(true, 10, 110));
  EXPECT_FALSE(b.SetRangeLock(false, 10, 101));  // nothing starts there
  EXPECT_TRUE(b.SetRangeLock(false, 10, 100));   // any user of the object may unlock
  // Bytes 105 to 109 fit exactly between the released start and the range still held from 110.
  EXPECT_TRUE(a.SetRangeLock(true, 5, 105));
  // Far above the end of the file, where the lock regions live.
  EXPECT_TRUE(a.SetRangeLock(true, 65535, 0xFFFFFFFFLL - 65535));
  EXPECT_FALSE(a.SetRangeLock(true, 0, 500));  // empty range
  // Two bytes starting at INT64_MAX would end beyond the largest offset.
  EXPECT_FALSE(a.SetRangeLock(true, 2, INT64_MAX));  // does not fit
}

// The child is forked before this process opens the file, so that it opens its own OS handle
// (a forked copy of an open file object would share this process's handle and its locks).
TEST_F(EngineFileTest, OtherProcessCannotLockARangeThisProcessHolds) {
  const std::string name = Path("xproc.dat");
  MakeFile(name, false, Pattern(10));
  // One pipe tells the child when to try, the other carries back its answer. This keeps the
  // attempts in step with the parent's locking and unlocking without any waiting by time.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // Each side closes the pipe ends it does not use. If the other process dies, read then returns
    // end of file instead of blocking forever.
    close(toChild[1]);
    close(toParent[0]);
    // Reports one byte per attempt: '1' locked, '0' refused, 'E' error.
    auto tryLock = [&](int64_t length, int64_t offset) {
      char step = 0;
      if (read(toChild[0], &step, 1) != 1) _exit(3);
      char result = 'E';
      try {
        // Lives only inside the try block, so the child's handle and any lock it gained are gone
        // before the answer is written, and one attempt cannot affect the next.
        TEngineFile g;
        g.FileName = name;
        g.Open();
        result = g.SetRangeLock(true, length, offset) ? '1' : '0';
      } catch (...) {
        result = 'E';  // the parent sees the failure in the byte
      }
      if (write(toParent[1], &result, 1) != 1) _exit(4);
    };
    tryLock(10, 1005);  // overlaps the held range
    tryLock(10, 2000);  // elsewhere
    tryLock(10, 1005);  // after the release
    _exit(0);
  }
  close(toChild[0]);
  close(toParent[1]);
  auto childResult = [&]() {
    char go = 'g', result = 0;
    EXPECT_EQ(write(toChild[1], &go, 1), 1);
    EXPECT_EQ(read(toParent[0], &result, 1), 1);
    return result;
  };
  TEngineFile f;
  f.FileName = name;
  f.Open();
  // The child is still blocked on its first read, so bytes 1000 to 1009 are held before it asks
  // for 1005 to 1014.
  ASSERT_TRUE(f.SetRangeLock(true, 10, 1000));
  EXPECT_EQ(childResult(), '0');
  EXPECT_EQ(childResult(), '1');
  ASSERT_TRUE(f.SetRangeLock(false, 10, 1000));
  EXPECT_EQ(childResult(), '1');
  EXPECT_EQ(ChildExitCode(pid), 0);
  close(toChild[1]);
  close(toParent[0]);
}

TEST_P(EngineFileKindsTest, AbsorbedBytesBecomeOneRangeAndSplitKeepsTheNamedOnes) {
  TEngineFile f;
  Prepare(f, {});
  // Two single-byte locks inside the range 1000 to 1099, which AbsorbRangeLock is to turn into one
  // lock of 100 bytes. The list names the bytes the caller knows to be held.
  ASSERT_TRUE(f.SetRangeLock(true, 1, 1010));
  ASSERT_TRUE(f.SetRangeLock(true, 1, 1020));
  // A byte of the range held but not named refuses the absorb, changing nothing.
  EXPECT_FALSE(f.AbsorbRangeLock(100, 1000, {1020}));
  EXPECT_FALSE(f.SetRangeLock(true, 1, 1010));
  ASSERT_TRUE(f.AbsorbRangeLock(100, 1000, {1010, 1020}));
  EXPECT_FALSE(f.SetRangeLock(true, 1, 1050));  // inside the one range now
  EXPECT_FALSE(f.SetRangeLock(false, 1, 1010));  // no range of its own any more
  // Splitting gives up the range from 1000 to 1099 but leaves byte 1020 as a lock of its own,
  // which can again be released by its start.
  ASSERT_TRUE(f.SplitRangeLock(100, 1000, {1020}));
  EXPECT_TRUE(f.SetRangeLock(true, 1, 1050));
  EXPECT_TRUE(f.SetRangeLock(true, 1, 1010));
  EXPECT_FALSE(f.SetRangeLock(true, 1, 1020));  // kept
  EXPECT_TRUE(f.SetRangeLock(false, 1, 1020));
}

TEST_F(EngineFileTest, MemoryRangeLocksFailOnAnyOverlap) {
  const std::string name = Path("mem-locks.dat");
  MakeFile(name, true, {});
  TEngineFile f;
  f.FileName = name;
  f.InMemory = true;
  f.Open();
  ASSERT_TRUE(f.SetRangeLock(true, 10, 100));  // [100, 109]
  struct Case {
    int64_t start, end;
    bool ok;
  };
  const Case cases[] = {{105, 114, false}, {110, 119, true}, {90, 100, false},
                        {90, 99, true},    {100, 100, false}, {109, 109, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.start << ", " << c.end << "]");
    const int64_t length = c.end - c.start + 1;
    EXPECT_EQ(f.SetRangeLock(true, length, c.start), c.ok);
    // A granted range is released at once, so each case is tested against 100 to 109 alone.
    if (c.ok) {
      EXPECT_TRUE(f.SetRangeLock(false, length, c.start));
    }
  }
  // Unlock goes by start offset alone.
  EXPECT_FALSE(f.SetRangeLock(false, 10, 101));
  // The length of 1 does not matter when unlocking: all ten bytes are freed, as the following lock
  // on 105 to 114 proves.
  EXPECT_TRUE(f.SetRangeLock(false, 1, 100));
  EXPECT_TRUE(f.SetRangeLock(true, 10, 105));
  EXPECT_FALSE(f.SetRangeLock(false, 10, 100));
}

// Closing the last handle drops the range locks though the memory file itself stays, so the same
// range can be locked again after reopening.
TEST_F(EngineFileTest, MemoryLocksEndWithTheLastHandle) {
  const std::string name = Path("mem-lock-close.dat");
  MakeFile(name, true, {});
  TEngineFile f;
  f.FileName = name;
  f.InMemory = true;
  f.Open();
  ASSERT_TRUE(f.SetRangeLock(true, 10, 100));
  f.Close();
  f.Open();
  EXPECT_TRUE(f.SetRangeLock(true, 10, 100));
}

TEST_F(EngineFileTest, MemoryReadAcrossAPageBoundaryReturnsBothPagesInOrder) {
  const std::string name = Path("pages.dat");
  const auto data = Pattern(200000);
  MakeFile(name, true, data);
  TEngineFile f;
  f.FileName = name;
  f.InMemory = true;
  f.Open();
  EXPECT_EQ(f.GetFileSize(), 200000);
  // A read spanning three pages.
  std::vector<uint8_t> buf(70000);
  // The read covers bytes 65530 to 135529. Bytes of Pattern that lie 65536 apart always differ, so
  // data taken from the wrong place would not match.
  f.Seek(0, 65530);
  EXPECT_EQ(f.Read(buf.data(), 70000), 70000);
  EXPECT_EQ(std::memcmp(buf.data(), data.data() + 65530, 70000), 0);
  EXPECT_EQ(f.Seek(1, 0), 65530 + 70000);
  f.Seek(0, 0);
  std::vector<uint8_t> all(200000);
  EXPECT_EQ(f.Read(all.data(), 200000), 200000);
  EXPECT_EQ(all, data);
}

TEST_F(EngineFileTest, MemoryHandlesKeepTheirOwnPositions) {
  const std::string name = Path("mem-pos.dat");
  MakeFile(name, true, Pattern(100));
  TEngineFile a, b;
  a.FileName = b.FileName = name;
  a.InMemory = b.InMemory = true;
  a.Open();
  b.Open();
  EXPECT_EQ(a.File(), b.File());
  EXPECT_EQ(a.Seek(0, 40), 40);
  EXPECT_EQ(b.Seek(1, 0), 0);
  uint8_t buf[3];
  b.Read(buf, 3);
  EXPECT_EQ(a.Seek(1, 0), 40);
  EXPECT_EQ(b.Seek(1, 0), 3);
}

TEST_F(EngineFileTest, MemoryFileSurvivesLastCloseAndReopensWithContents) {
  const std::string name = Path("kept.dat");
  MakeFile(name, true, Pattern(70000));
  TEngineFile f;
  f.FileName = name;
  f.InMemory = true;
  EXPECT_TRUE(f.Exists());
  f.Open();
  std::vector<uint8_t> buf(70000);
  EXPECT_EQ(f.Read(buf.data(), 70000), 70000);
  EXPECT_EQ(buf, Pattern(70000));
  f.Close();
  // A memory file that is not temporary goes only when deleted explicitly; closing its last handle
  // is not enough.
  f.DeleteFile();
  EXPECT_FALSE(f.Exists());
}

TEST_F(EngineFileTest, TemporaryFilesGoWithTheirLastHandle) {
  for (bool inMemory : {false, true}) {
    SCOPED_TRACE(inMemory ? "memory" : "disk");
    const std::string name = Path(inMemory ? "tmp-mem.dat" : "tmp-disk.dat");
    TEngineFile f;
    f.FileName = name;
    f.InMemory = inMemory;
    // Set before CreateFile, after which the file exists only as long as a handle is open. On disk
    // the file system is asked as well, not just Exists.
    f.Temporary = true;
    f.CreateFile();
    f.Write("abc", 3);
    EXPECT_TRUE(f.Exists());
    f.Close();
    EXPECT_FALSE(f.Exists());
    if (!inMemory) {
      EXPECT_FALSE(fs::exists(name));
    }
  }
}

TEST_F(EngineFileTest, MemoryWriteBeyondTheAddressableSizeRaisesInsteadOfCrashing) {
  const std::string name = Path("huge.dat");
  MakeFile(name, true, {});
  TEngineFile f;
  f.FileName = name;
  f.InMemory = true;
  f.Open();
  // Seeking far past the end succeeds and reserves nothing. The one-byte write would then end
  // beyond INT64_MAX, and the zero-byte write would have to grow the file to that size, so both
  // raise and the size stays 0.
  EXPECT_EQ(f.Seek(0, INT64_MAX), INT64_MAX);
  EXPECT_EQ(RaisedCode([&] { f.Write("x", 1); }, name), TABRA_WRITEERR);
  EXPECT_EQ(RaisedCode([&] { f.Write(nullptr, 0); }, name), TABRA_WRITEERR);
  uint8_t buf[1];
  EXPECT_EQ(f.Read(buf, 1, true), 0);
  EXPECT_EQ(f.GetFileSize(), 0);
}

TEST_F(EngineFileTest, MemoryCapacityGrowsInWholePagesAndNeverShrinks) {
  TMemoryFile m(GetDataEngine());
  m.SetCapacity(1);
  EXPECT_EQ(m.Capacity(), TMemoryFile::PageSize);
  m.SetCapacity(TMemoryFile::PageSize);
  EXPECT_EQ(m.Capacity(), TMemoryFile::PageSize);
  m.SetCapacity(TMemoryFile::PageSize + 1);
  EXPECT_EQ(m.Capacity(), 2 * TMemoryFile::PageSize);
  // A smaller nonzero request leaves the two pages in place; of the calls here, only 0 releases
  // them.
  m.SetCapacity(10);
  EXPECT_EQ(m.Capacity(), 2 * TMemoryFile::PageSize);
  m.SetCapacity(0);
  EXPECT_EQ(m.Capacity(), 0);
}

TEST_F(EngineFileTest, HandleIdsStartAtOneAndAreNeverReused) {
  TMemoryFile m(GetDataEngine());
  EXPECT_EQ(m.CreateHandle(), 1);
  EXPECT_EQ(m.OpenHandle(), 2);
  m.CloseHandle(1);
  // FindHandle returns the index in the handle list, or -1. Closing handle 1 moves handle 2 to
  // index 0, so ids must stay separate from indexes, and the next id is 3 so that a stale id never
  // reaches someone else's handle.
  EXPECT_EQ(m.FindHandle(1), -1);
  EXPECT_EQ(m.FindHandle(2), 0);
  EXPECT_EQ(m.OpenHandle(), 3);
  EXPECT_EQ(m.HandleCount(), 2);
  EXPECT_EQ(m.Seek(99, 0, 5), 0);  // unknown handle
  EXPECT_EQ(m.Read(99, nullptr, 0), -1);
}

TEST_F(EngineFileTest, DeleteRemovesTheDiskFile) {
  const std::string name = Path("gone.dat");
  MakeFile(name, false, Pattern(10));
  TEngineFile f;
  f.FileName = name;
  f.Open();
  EXPECT_EQ(RaisedCode([&] {
              TEngineFile g;
              g.FileName = name;
              g.DeleteFile();
            }, name),
            TABRA_OSEACCES);
  f.Close();
  f.DeleteFile();
  EXPECT_FALSE(fs::exists(name));
  EXPECT_EQ(RaisedCode([&] { f.Open(); }, name), TABRA_OSENOENT);
}

TEST_F(EngineFileTest, CreateReplacesAnExistingDiskFile) {
  const std::string name = Path("replace.dat");
  MakeFile(name, false, Pattern(100));
  TEngineFile f;
  f.FileName = name;
  f.CreateFile();
  // The 100 old bytes must be gone already at creation; otherwise the three bytes written next
  // would leave 97 of them behind.
  EXPECT_EQ(f.GetFileSize(), 0);
  f.Write("abc", 3);
  f.FlushFile();
  f.Close();
  EXPECT_EQ(fs::file_size(name), 3u);
}

}  // namespace
}  // namespace tb
