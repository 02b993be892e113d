// Files a handle must keep to itself from creation to deletion (a commit's journal):
// OSCreateNewFile and OSDeleteOpenFile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

void WriteRaw(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

bool ExistsRaw(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

off_t SizeRaw(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

class OSHeldFileTest : public ::testing::Test {
protected:
  TTestTempDir dir_;
  std::string file_ = dir_ / "tabra.jnl";
};

TEST_F(OSHeldFileTest, CreateNewNeverTruncatesAnExistingFile) {
  WriteRaw(file_, "left by a crash");
  EXPECT_EQ(OSCreateNewFile(file_), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  // Nor one whose name differs only by case.
  EXPECT_EQ(OSCreateNewFile(dir_ / "TABRA.JNL"), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(SizeRaw(file_), 15);
}

TEST_F(OSHeldFileTest, CreatedFileIsHeldAloneUntilDeletedThroughItsHandle) {
  const TOSHandle h = OSCreateNewFile(file_);
  ASSERT_NE(h, INVALID_OS_HANDLE);
  EXPECT_EQ(OSOpenFile(file_, true, false, false, false), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(DeleteOSFile(file_));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  ASSERT_EQ(OSWriteAt(h, "abc", 3, 0), 3);
  EXPECT_TRUE(OSDeleteOpenFile(h, file_));
  EXPECT_FALSE(ExistsRaw(file_));
  // The handle still works until it is closed; a new file of the name is another file.
  char buf[3];
  EXPECT_EQ(OSReadAt(h, buf, 3, 0), 3);
  const TOSHandle again = OSCreateNewFile(file_);
  EXPECT_NE(again, INVALID_OS_HANDLE);
  OSCloseFile(again);
  OSCloseFile(h);
}

TEST_F(OSHeldFileTest, DeleteOpenFileFailsWhileAnotherHandleIsOpen) {
  WriteRaw(file_, "x");
  const TOSHandle mine = OSOpenFile(file_, false, false, false, false);
  const TOSHandle other = OSOpenFile(file_, true, false, false, false);
  ASSERT_NE(mine, INVALID_OS_HANDLE);
  ASSERT_NE(other, INVALID_OS_HANDLE);
  EXPECT_FALSE(OSDeleteOpenFile(mine, file_));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(ExistsRaw(file_));
  OSCloseFile(other);
  // Alone now: its shared hold becomes exclusive and the file goes.
  EXPECT_TRUE(OSDeleteOpenFile(mine, file_));
  EXPECT_FALSE(ExistsRaw(file_));
  OSCloseFile(mine);
}

TEST_F(OSHeldFileTest, DeleteOpenFileLeavesAFileThatIsNotTheHandles) {
  const TOSHandle h = OSCreateNewFile(file_);
  ASSERT_NE(h, INVALID_OS_HANDLE);
  ASSERT_EQ(unlink(file_.c_str()), 0);
  WriteRaw(file_, "someone else's");
  EXPECT_FALSE(OSDeleteOpenFile(h, file_));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(ExistsRaw(file_));
  OSCloseFile(h);
}

// The name is found as spelt or in another case (a file copied from Windows); a name that
// leads nowhere deletes nothing.
TEST_F(OSHeldFileTest, DeleteOpenFileFindsTheNameInAnyCase) {
  for (const char* spelt : {"tabra.jnl", "TABRA.JNL", "Tabra.Jnl"}) {
    SCOPED_TRACE(spelt);
    const TOSHandle h = OSCreateNewFile(file_);
    ASSERT_NE(h, INVALID_OS_HANDLE);
    EXPECT_FALSE(OSDeleteOpenFile(h, dir_ / "other.jnl"));
    EXPECT_EQ(GetOSError(), uint32_t(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(OSDeleteOpenFile(h, dir_ / spelt));
    EXPECT_FALSE(ExistsRaw(file_));
    OSCloseFile(h);
  }
}

TEST_F(OSHeldFileTest, ExclusiveHolderInAnotherProcessBlocksCreateAndOpen) {
  THoldingChild child([&] { return OSCreateNewFile(file_) != INVALID_OS_HANDLE; });
  ASSERT_TRUE(child.SetupOk());
  EXPECT_EQ(OSCreateNewFile(file_), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(OSOpenFile(file_, false, true, false, false), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_SHARING_VIOLATION));
  child.Release();
  // The holder died without deleting: the file is free to be taken over.
  const TOSHandle h = OSOpenFile(file_, false, true, false, false);
  ASSERT_NE(h, INVALID_OS_HANDLE);
  EXPECT_TRUE(OSDeleteOpenFile(h, file_));
  OSCloseFile(h);
}

}  // namespace
}  // namespace tb
