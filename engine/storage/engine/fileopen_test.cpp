// Opening a table file by name: what is reported for each kind of name that is not an openable
// file, and which access an openable one grants. The open looks the name up only after it
// failed, so the errors and flags must stay those of a look-up made first.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "engine/storage/base/engerror.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/engine/enginefile.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

class FileOpenTest : public ::testing::Test {
protected:
  std::string Path(const std::string& name) const { return dir_.Path() + "/" + name; }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  TTestTempDir dir_;
};

// The code Open raised (0 when it opened), with the message naming the file.
uint16_t OpenCode(TEngineFile& f) {
  try {
    f.Open();
  } catch (const ETabraEngineError& e) {
    EXPECT_NE(std::string(e.what()).find(f.FileName), std::string::npos) << e.what();
    EXPECT_FALSE(f.IsOpen());
    return e.ErrorCode();
  }
  EXPECT_TRUE(f.IsOpen());
  return 0;
}

TEST_F(FileOpenTest, NamesThatAreNoOpenableFileAreReportedMissing) {
  ASSERT_EQ(mkdir(Path("dir.dat").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo.dat").c_str(), 0644), 0);
  WriteBytes("target.dat", "x");
  ASSERT_EQ(symlink(Path("dir.dat").c_str(), Path("dirlink.dat").c_str()), 0);
  ASSERT_EQ(symlink(Path("gone.dat").c_str(), Path("dangling.dat").c_str()), 0);
  const char* const names[] = {"missing.dat", "nodir/t.dat", "dir.dat", "fifo.dat",
                               "dirlink.dat", "dangling.dat"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    for (bool readOnly : {false, true}) {
      TEngineFile f;
      f.FileName = Path(name);
      f.ReadOnly = readOnly;
      EXPECT_EQ(OpenCode(f), TABRA_OSENOENT);
    }
  }
  // A failed open leaves nothing behind: the name opens once a file has it.
  ASSERT_EQ(unlink(Path("dangling.dat").c_str()), 0);
  WriteBytes("dangling.dat", "y");
  TEngineFile f;
  f.FileName = Path("dangling.dat");
  EXPECT_EQ(OpenCode(f), 0);
}

TEST_F(FileOpenTest, OpenableFilesGrantTheAccessTheirPermissionsAllow) {
  struct Case {
    const char* onDisk;  // the file as it is on disk
    const char* asked;   // the name opened
    mode_t mode;
    bool askReadOnly;
    bool readOnly;   // granted
    bool attribute;  // reported read-only attribute
  };
  // As root a file without write bits still opens for writing at the system level; the
  // attribute alone makes the handle read-only, for every user.
  const Case cases[] = {
      {"a.dat", "a.dat", 0644, false, false, false},
      {"b.dat", "b.dat", 0644, true, true, false},
      {"c.dat", "c.dat", 0444, false, true, true},
      {"d.dat", "d.dat", 0444, true, true, true},
      {"E.DAT", "e.dat", 0644, false, false, false},  // another letter case of the name
      {"F.Dat", "f.dat", 0444, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    WriteBytes(c.onDisk, "0123456789");
    ASSERT_EQ(chmod(Path(c.onDisk).c_str(), c.mode), 0);
    TEngineFile f;
    f.FileName = Path(c.asked);
    f.ReadOnly = c.askReadOnly;
    ASSERT_EQ(OpenCode(f), 0);
    EXPECT_EQ(f.ReadOnly, c.readOnly);
    EXPECT_EQ(f.ReadOnlyAttribute, c.attribute);
    char buf[10];
    EXPECT_EQ(f.Read(buf, 10), 10);
    f.Seek(0, 0);
    if (c.readOnly) {
      EXPECT_THROW(f.Write(buf, 10), ETabraEngineError);
    } else {
      EXPECT_NO_THROW(f.Write(buf, 10));
    }
  }
}

// Another process holding the file alone: refused with the sharing error whatever access is
// asked, and the file opens once that process let go.
TEST_F(FileOpenTest, FileHeldAloneByAnotherProcessIsRefusedUntilReleased) {
  WriteBytes("held.dat", "0123456789");
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const TOSHandle h = OSOpenFile(Path("held.dat"), false, true, false, false);
    const char state = h == INVALID_OS_HANDLE ? 'x' : 'k';
    if (write(ready[1], &state, 1) != 1) _exit(2);
    char go;
    if (read(release[0], &go, 1) != 1) _exit(3);
    _exit(0);
  }
  char state = 0;
  ASSERT_EQ(read(ready[0], &state, 1), 1);
  ASSERT_EQ(state, 'k');
  for (bool readOnly : {false, true}) {
    for (bool exclusive : {false, true}) {
      SCOPED_TRACE(::testing::Message() << readOnly << exclusive);
      TEngineFile f;
      f.FileName = Path("held.dat");
      f.ReadOnly = readOnly;
      f.Exclusive = exclusive;
      EXPECT_EQ(OpenCode(f), TABRA_OSEACCES);
    }
  }
  ASSERT_EQ(write(release[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  TEngineFile f;
  f.FileName = Path("held.dat");
  f.Exclusive = true;
  EXPECT_EQ(OpenCode(f), 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
}  // namespace tb
