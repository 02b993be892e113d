/*
 * Runs CopyFileKeepDate on real files in a temporary directory and checks its result code, the
 * target's contents, time and read-only state, and that a failed copy leaves no target. The
 * helpers write, read and stat through plain system calls, so the copy is judged independently of
 * the file layer it uses. Failures in mid-copy are provoked through the system itself: a file-size
 * limit for writing and an unreadable source for reading.
 */
#include "app/helpers/filecopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

void WriteRaw(const std::string& path, const std::string& content) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A failed ASSERT leaves only this helper, not the calling test, and needs a function that
  // returns void.
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
}

std::string ReadRaw(const std::string& path) {
  std::string content;
  int fd = open(path.c_str(), O_RDONLY);
  // The marker keeps a missing file distinct from an empty one, which reads as "".
  if (fd < 0) return "<missing>";
  char buf[1024];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) content.append(buf, size_t(n));
  close(fd);
  return content;
}

void SetMTime(const std::string& path, time_t seconds, long nanoseconds) {
  // The first entry is the access time, left as it is; the second is the modification time under
  // test.
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct timespec MTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mtim;
}

// lstat does not follow links, so even a dangling link counts as something left behind.
bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  // 131 * i repeats every 256 bytes, which would make all 4096-byte blocks identical. Adding i /
  // 4096 shifts each block, so offset 0 holds 0 and offset 4096 holds 1, and a block that is
  // swapped or written twice shows up.
  for (size_t i = 0; i < size; ++i) s[i] = char((i * 131 + i / 4096) & 0xFF);
  return s;
}

TEST(CopyKeepingDate, ContentsAndExactTimeAcrossBlockBoundaries) {
  TTestTempDir dir;
  // The sizes sit on both sides of the copy's 4096-byte block: 0, 4096 and 8192 end on a read of 0
  // bytes, the others on a short read.
  for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(4097), size_t(8192),
                      size_t(100000)}) {
    SCOPED_TRACE(size);
    const std::string source = dir / ("src" + std::to_string(size) + ".dat");
    const std::string target = dir / ("dst" + std::to_string(size) + ".dat");
    const std::string content = Pattern(size);
    WriteRaw(source, content);
    SetMTime(source, 981173106, 789000123);  // 2001-02-03 04:05:06.789000123 UTC
    ASSERT_EQ(CopyFileKeepDate(source, target), COPY_OK);
    EXPECT_EQ(ReadRaw(target), content);
    EXPECT_EQ(MTime(target).tv_sec, 981173106);
    EXPECT_EQ(MTime(target).tv_nsec, 789000123);
    EXPECT_EQ(GetFileAgeDos(target), GetFileAgeDos(source));
    EXPECT_EQ(GetFileReadOnlyState(target), 0);
  }
}

TEST(CopyKeepingDate, ReadOnlySourceGivesReadOnlyTargetAndOverwritesExisting) {
  TTestTempDir dir;
  const std::string source = dir / "ro.rtm";
  const std::string target = dir / "copy.rtm";
  WriteRaw(source, "template");
  // Longer than the source, so a target that was not truncated would show a leftover tail.
  WriteRaw(target, "an older and longer content");
  ASSERT_TRUE(SetFileReadOnlyState(source, true));
  ASSERT_EQ(CopyFileKeepDate(source, target), COPY_OK);
  EXPECT_EQ(ReadRaw(target), "template");
  EXPECT_EQ(GetFileReadOnlyState(target), 1);
  // A read-only target cannot be overwritten: 2, and it stays as it was.
  EXPECT_EQ(CopyFileKeepDate(source, target), COPY_TARGET_NOT_CREATED);
  EXPECT_EQ(ReadRaw(target), "template");
  SetFileReadOnlyState(source, false);
  SetFileReadOnlyState(target, false);
}

TEST(CopyKeepingDate, FailuresGiveTheirCodeAndLeaveNothingBehind) {
  TTestTempDir dir;
  const std::string source = dir / "src.dat";
  WriteRaw(source, "data");

  EXPECT_EQ(CopyFileKeepDate(dir / "missing.dat", dir / "t1.dat"), COPY_SOURCE_MISSING);
  EXPECT_FALSE(Exists(dir / "t1.dat"));

  ASSERT_EQ(mkdir((dir / "folder").c_str(), 0755), 0);
  EXPECT_EQ(CopyFileKeepDate(dir / "folder", dir / "t2.dat"), COPY_SOURCE_MISSING);
  EXPECT_FALSE(Exists(dir / "t2.dat"));

  EXPECT_EQ(CopyFileKeepDate(source, dir / "nowhere/t3.dat"), COPY_TARGET_NOT_CREATED);
  EXPECT_FALSE(Exists(dir / "nowhere"));
  EXPECT_EQ(CopyFileKeepDate(source, dir / "folder"), COPY_TARGET_NOT_CREATED);
  // Copying a file onto itself is refused (it is open), not truncated.
  EXPECT_EQ(CopyFileKeepDate(source, source), COPY_TARGET_NOT_CREATED);
  EXPECT_EQ(ReadRaw(source), "data");
}

// A write that fails part-way (here: the file-size limit of the process) gives 4 and removes
// the partial target.
TEST(CopyKeepingDate, FailedWriteRemovesThePartialTarget) {
  TTestTempDir dir;
  const std::string source = dir / "big.dat";
  const std::string target = dir / "partial.dat";
  WriteRaw(source, Pattern(3 * 4096));
  int code = RunInChild([&] {
    // By default this signal ends the process when the limit is passed; ignored, it lets the write
    // fail with an error that the copy can report.
    signal(SIGXFSZ, SIG_IGN);
    // One block fits exactly, so the first write succeeds and a partial target exists when the
    // second fails.
    struct rlimit limit = {4096, 4096};
    // 100 lies outside the copy's codes 0 to 5, so a failed set-up cannot pass for a copy result.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
    return int(CopyFileKeepDate(source, target));
  });
  EXPECT_EQ(code, COPY_WRITE_FAILED);
  EXPECT_FALSE(Exists(target));
}

// A source that opens but cannot be read gives 3 and removes the target.
TEST(CopyKeepingDate, FailedReadRemovesTheTarget) {
  TTestTempDir dir;
  const std::string target = dir / "fromproc.dat";
  // Reading this process's memory at offset 0 fails: nothing is mapped there.
  const int32_t code = CopyFileKeepDate("/proc/self/mem", target);
  if (code == COPY_SOURCE_MISSING) GTEST_SKIP() << "/proc/self/mem cannot be opened here";
  EXPECT_EQ(code, COPY_READ_FAILED);
  // The target is created before the first read, so its absence here shows that it was removed.
  EXPECT_FALSE(Exists(target));
}

}  // namespace
}  // namespace tb
