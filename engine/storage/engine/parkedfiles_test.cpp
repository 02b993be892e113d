// Table files kept open between their users: another process's exclusive open is never refused
// by a kept handle; a kept handle is used again only for the same file (not one removed,
// replaced or made read-only meanwhile); the bytes of its first reads are answered from memory
// only while the file is unchanged; the pool keeps its bound, empties when asked, and leaks no
// descriptor.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "engine/storage/engine/parkedfiles.h"
#include "engine/storage/engine/testing/opendescriptors.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using enginetest::OpenDescriptors;
using enginetest::ReadCalls;

constexpr int32_t kHeader = 64;
constexpr int32_t kDefinitions = 1000;

// Returns once a file written now gets a change time other than `name`'s: the file system's
// clock is coarse, and a change in the same tick as the last one would leave the time alone.
void AwaitNextTimestampTick(const std::string& name) {
  struct stat file, probe;
  ASSERT_EQ(stat(name.c_str(), &file), 0);
  const std::string probeName = name + ".tick";
  for (;;) {
    std::ofstream(probeName) << "x";
    ASSERT_EQ(stat(probeName.c_str(), &probe), 0);
    if (probe.st_ctim.tv_sec != file.st_ctim.tv_sec ||
        probe.st_ctim.tv_nsec != file.st_ctim.tv_nsec)
      break;
    usleep(500);
  }
  unlink(probeName.c_str());
}

// Runs `body` in a forked child; its exit code.
int InChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ParkedFilesTest : public ::testing::Test {
protected:
  void SetUp() override {
    TParkedFiles::Instance().Clear();
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
  }
  void TearDown() override {
    OSSetStampSettleSeconds(2);
    TParkedFiles::Instance().Clear();
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
  }
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  // A file of a header and definitions (each byte `h`, `d`) and `tail` further bytes.
  void WriteFile(const std::string& name, char h, char d, int tail = 100) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << std::string(kHeader, h) << std::string(kDefinitions, d) << std::string(tail, 't');
  }
  // Opens `name` as a table file does: the header, the definitions behind it, the header again.
  std::string OpenAndRead(TEngineFile& f, const std::string& name) {
    f.FileName = Path(name);
    f.Open();
    std::string header(kHeader, '\0'), definitions(kDefinitions, '\0'), again(kHeader, '\0');
    f.Seek(0, 0);
    f.Read(header.data(), kHeader);
    f.Read(definitions.data(), kDefinitions);
    f.Seek(0, 0);
    f.Read(again.data(), kHeader);
    EXPECT_EQ(header, again);
    return header.substr(0, 1) + definitions.substr(0, 1) + definitions.substr(kDefinitions - 1);
  }
  std::string ReadOnce(const std::string& name) {
    TEngineFile f;
    std::string seen = OpenAndRead(f, name);
    f.Close();
    return seen;
  }

  TTestTempDir dir_;
};

TEST_F(ParkedFilesTest, KeptHandleNeverRefusesAnotherProcessExclusiveOpen) {
  WriteFile("t.dat", 'h', 'd');
  TEngineFile f;
  OpenAndRead(f, "t.dat");
  // Open here: another process is refused, as always.
  EXPECT_EQ(InChild([&] {
              const TOSHandle h = OSOpenFile(Path("t.dat"), false, true, false, false);
              return h == INVALID_OS_HANDLE ? 1 : 0;
            }),
            1);
  f.Close();
  ASSERT_EQ(TParkedFiles::Instance().Count(), 1u);
  // Kept: the exclusive open succeeds and the child writes the file through it.
  EXPECT_EQ(InChild([&] {
              const TOSHandle h = OSOpenFile(Path("t.dat"), false, true, false, false);
              if (h == INVALID_OS_HANDLE) return 1;
              const std::string bytes(kHeader + kDefinitions, 'x');
              OSWriteAt(h, bytes.data(), int32_t(bytes.size()), 0);
              OSCloseFile(h);
              return 0;
            }),
            0);
  EXPECT_EQ(ReadOnce("t.dat"), "xxx");
  // Held exclusively by another process: the kept handle is refused as an open would be.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    // Only the parent writes to the child: the child sees the end of the pipe when it goes.
    close(toChild[1]);
    close(fromChild[0]);
    const TOSHandle h = OSOpenFile(Path("t.dat"), false, true, false, false);
    char c = h == INVALID_OS_HANDLE ? 'n' : 'y';
    (void)!write(fromChild[1], &c, 1);
    (void)!read(toChild[0], &c, 1);
    _exit(0);
  }
  char held = 0;
  ASSERT_EQ(read(fromChild[0], &held, 1), 1);
  ASSERT_EQ(held, 'y');
  TEngineFile refused;
  refused.FileName = Path("t.dat");
  try {
    refused.Open();
    ADD_FAILURE() << "opened a file another process holds alone";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_OSEACCES);
  }
  (void)!write(toChild[1], "g", 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
  EXPECT_EQ(ReadOnce("t.dat"), "xxx");
}

TEST_F(ParkedFilesTest, FileRemovedReplacedOrMadeReadOnlyIsOpenedAfresh) {
  WriteFile("t.dat", 'a', 'b');
  EXPECT_EQ(ReadOnce("t.dat"), "abb");
  // Replaced by another file of the same name and size (an inode the kept handle pins cannot
  // come back under the name).
  WriteFile("new.dat", 'c', 'd');
  ASSERT_EQ(std::rename(Path("new.dat").c_str(), Path("t.dat").c_str()), 0);
  EXPECT_EQ(ReadOnce("t.dat"), "cdd");
  // Removed: reported missing, as without the pool.
  ASSERT_EQ(unlink(Path("t.dat").c_str()), 0);
  TEngineFile gone;
  gone.FileName = Path("t.dat");
  try {
    gone.Open();
    ADD_FAILURE() << "opened a removed file";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_OSENOENT);
  }
  // Made read-only while kept: the open reports what a fresh open reports.
  WriteFile("t.dat", 'e', 'f');
  ReadOnce("t.dat");
  ASSERT_EQ(chmod(Path("t.dat").c_str(), 0444), 0);
  TEngineFile f;
  OpenAndRead(f, "t.dat");
  EXPECT_TRUE(f.ReadOnly);
  EXPECT_TRUE(f.ReadOnlyAttribute);
  f.Close();
  ASSERT_EQ(chmod(Path("t.dat").c_str(), 0644), 0);
  TEngineFile g;
  OpenAndRead(g, "t.dat");
  EXPECT_FALSE(g.ReadOnly);
  EXPECT_FALSE(g.ReadOnlyAttribute);
}

TEST_F(ParkedFilesTest, DefinitionsOfAFileChangedWithinTheLastSecondsAreReadFromDisk) {
  // A change in the same clock tick as the last one would leave the file's stamp as it is: the
  // bytes of a file changed just now are never served from memory.
  WriteFile("t.dat", 'h', 'd');
  EXPECT_EQ(ReadOnce("t.dat"), "hdd");
  for (int i = 0; i < 2; ++i) {
    const long probe = ReadCalls();
    const long overhead = ReadCalls() - probe;
    const long before = ReadCalls();
    EXPECT_EQ(ReadOnce("t.dat"), "hdd");
    EXPECT_EQ(ReadCalls() - before - overhead, 3);
  }
}

TEST_F(ParkedFilesTest, DefinitionsComeFromMemoryOnlyWhileTheFileIsUnchanged) {
  // Every change below waits for the clock's next tick, so the stamp may be trusted at once.
  OSSetStampSettleSeconds(0);
  WriteFile("t.dat", 'h', 'd');
  AwaitNextTimestampTick(Path("t.dat"));
  EXPECT_EQ(ReadOnce("t.dat"), "hdd");
  // Unchanged: the headers are read from disk, the definitions are not.
  const long probe = ReadCalls();
  const long overhead = ReadCalls() - probe;
  const long before = ReadCalls();
  EXPECT_EQ(ReadOnce("t.dat"), "hdd");
  EXPECT_EQ(ReadCalls() - before - overhead, 2);
  struct Case {
    const char* what;
    char header, definitions;
    int tail;
  };
  // Another process rewrites the file in place: definitions with the header unchanged, the
  // header alone, and both with a different length behind them.
  const Case cases[] = {{"definitions", 'h', 'e', 100}, {"header", 'i', 'e', 100},
                        {"both", 'j', 'k', 4000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AwaitNextTimestampTick(Path("t.dat"));
    EXPECT_EQ(InChild([&] {
                WriteFile("t.dat", c.header, c.definitions, c.tail);
                return 0;
              }),
              0);
    const std::string expected{c.header, c.definitions, c.definitions};
    EXPECT_EQ(ReadOnce("t.dat"), expected);
    EXPECT_EQ(ReadOnce("t.dat"), expected);
  }
  // A header that changes while the file is open: later definition reads go to disk.
  TEngineFile f;
  EXPECT_EQ(OpenAndRead(f, "t.dat"), "jkk");
  {
    const int fd = open(Path("t.dat").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string bytes = std::string(kHeader, 'm') + std::string(kDefinitions, 'n');
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    close(fd);
  }
  std::string header(kHeader, '\0'), definitions(kDefinitions, '\0');
  f.Seek(0, 0);
  f.Read(header.data(), kHeader);
  f.Read(definitions.data(), kDefinitions);
  EXPECT_EQ(header[0], 'm');
  EXPECT_EQ(definitions[0], 'n');
  // Our own write: the kept bytes go with it.
  const std::string mine(kDefinitions, 'o');
  f.Seek(0, kHeader);
  f.Write(mine.data(), kDefinitions);
  f.Seek(0, 0);
  f.Read(header.data(), kHeader);
  f.Read(definitions.data(), kDefinitions);
  EXPECT_EQ(definitions, mine);
  f.Close();
  EXPECT_EQ(ReadOnce("t.dat"), "moo");
}

TEST_F(ParkedFilesTest, ExclusiveCreateDeleteAndRenameByThisProcessCloseTheKeptHandle) {
  TDataEngine& engine = GetDataEngine();
  const struct {
    const char* what;
    std::function<void()> act;
  } cases[] = {
      {"exclusive open",
       [&] {
         TEngineFile f;
         f.FileName = Path("t.dat");
         f.Exclusive = true;
         f.Open();
       }},
      {"create", [&] { TEngineFile f; f.FileName = Path("t.dat"); f.CreateFile(); }},
      {"delete", [&] { EXPECT_EQ(engine.DeleteFile(Path("t.dat"), false), 0); }},
      {"rename", [&] { EXPECT_EQ(engine.RenameFile(Path("t.dat"), false, Path("u.dat")), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("t.dat", 'h', 'd');
    ReadOnce("t.dat");
    ASSERT_EQ(TParkedFiles::Instance().Count(), 1u);
    c.act();
    EXPECT_EQ(TParkedFiles::Instance().Count(), 0u);
  }
}

TEST_F(ParkedFilesTest, PoolKeepsItsBoundEmptiesWhenAskedAndLeaksNoDescriptor) {
  TParkedFiles& pool = TParkedFiles::Instance();
  const int start = OpenDescriptors();
  for (int i = 0; i < 60; ++i) WriteFile("f" + std::to_string(i) + ".dat", 'h', 'd');
  for (int i = 0; i < 60; ++i) ReadOnce("f" + std::to_string(i) + ".dat");
  EXPECT_EQ(pool.Count(), TParkedFiles::kDefaultLimit);
  EXPECT_EQ(OpenDescriptors(), start + int(TParkedFiles::kDefaultLimit));
  // The oldest went: the newest are kept.
  pool.DropUnder(Path("f5"));  // f5, f50 .. f59
  EXPECT_EQ(pool.Count(), TParkedFiles::kDefaultLimit - 10);
  pool.SetLimit(5);
  EXPECT_EQ(pool.Count(), 5u);
  EXPECT_EQ(OpenDescriptors(), start + 5);
  // A child's copies are not its pool's.
  EXPECT_EQ(InChild([&] { return int(pool.Count()); }), 0);
  pool.DropUnder(dir_.Path() + "/");
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_EQ(OpenDescriptors(), start);
  pool.SetLimit(TParkedFiles::kDefaultLimit);
  for (int i = 0; i < 10000; ++i) ReadOnce("f" + std::to_string(i % 3) + ".dat");
  EXPECT_EQ(pool.Count(), 3u);
  EXPECT_EQ(OpenDescriptors(), start + 3);
  // Off: files close with their last user, as they always did.
  pool.SetLimit(0);
  EXPECT_EQ(OpenDescriptors(), start);
  ReadOnce("f1.dat");
  EXPECT_EQ(pool.Count(), 0u);
  EXPECT_EQ(OpenDescriptors(), start);
}

}  // namespace
}  // namespace tb
