/*
 * Round-trips a modification time through an open handle, then checks that invalid handles and
 * out-of-range nanoseconds are refused.
 */
#include "platform/os/osfiletime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/testtempdir.h"

namespace tb {
namespace {

TEST(OSFileTime, SetTimeIsReadBackToTheNanosecond) {
  TTestTempDir dir;
  std::string name = dir / "stamp.dat";
  TOSHandle h = OSCreateFile(name, false, false);
  ASSERT_NE(h, INVALID_OS_HANDLE);
  // Cut to microseconds, the fraction would read back as 789000000 and the comparison would fail.
  const TOSFileTime wanted{981173106, 789000123};  // 2001-02-03 04:05:06.789000123 UTC
  ASSERT_TRUE(OSSetFileTime(h, wanted));
  TOSFileTime got;
  ASSERT_TRUE(OSGetFileTime(h, got));
  EXPECT_EQ(got, wanted);
  ASSERT_TRUE(OSCloseFile(h));
  // Reading by name after the close bypasses OSGetFileTime, so matching mistakes in both functions
  // would show.
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, wanted.Seconds);
  EXPECT_EQ(st.st_mtim.tv_nsec, wanted.Nanoseconds);
}

TEST(OSFileTime, InvalidHandleAndNanosecondsAreRefused) {
  TOSFileTime t;
  EXPECT_FALSE(OSGetFileTime(INVALID_OS_HANDLE, t));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(OSSetFileTime(INVALID_OS_HANDLE, t));
  TTestTempDir dir;
  TOSHandle h = OSCreateFile(dir / "x.dat", false, false);
  ASSERT_NE(h, INVALID_OS_HANDLE);
  // One above the largest accepted value; the handle is valid, so only the nanoseconds can be
  // refused.
  EXPECT_FALSE(OSSetFileTime(h, TOSFileTime{0, 1'000'000'000}));
  EXPECT_EQ(GetOSError(), uint32_t(ERROR_INVALID_PARAMETER));
  OSCloseFile(h);
}

}  // namespace
}  // namespace tb
