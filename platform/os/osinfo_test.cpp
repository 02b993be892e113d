#include "platform/os/osinfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/os/testtempdir.h"

namespace tb {
namespace {

TEST(OSInfoTest, VersionNumberJoinsMajorAndMinorAsDecimalText) {
  struct TCase {
    const char* Release;
    double Expected;
  } const cases[] = {
      {"4.10", 4.1}, {"4.0", 4.0}, {"6.1.0-18-amd64", 6.1}, {"5.15.90.1-microsoft", 5.15},
      {"3", 3.0},    {"", 0.0},    {"abc", 0.0},
  };
  for (const TCase& c : cases) EXPECT_DOUBLE_EQ(OSVersionFromRelease(c.Release), c.Expected);
  EXPECT_GT(GetOSVersionNumber(), 0.0);
  EXPECT_NE(GetOSPlatform(), 1);
}

TEST(OSInfoTest, ComputerNameIsAtMost15Characters) {
  EXPECT_LE(GetComputerNameStr().size(), 15u);
}

TEST(OSInfoTest, WorkstationAddressIsDottedIPv4) {
  in_addr address;
  EXPECT_EQ(inet_pton(AF_INET, GetWorkstationAddress().c_str(), &address), 1);
}

TEST(OSInfoTest, ProcessAndThreadIds) {
  EXPECT_EQ(GetProcessIdValue(), uint32_t(getpid()));
  uint32_t other = 0;
  std::thread([&] { other = GetThreadIdValue(); }).join();
  EXPECT_NE(other, GetThreadIdValue());
  EXPECT_NE(other, 0u);
}

// Points $TMPDIR at a fresh directory for one test.
class TempEnvTest : public ::testing::Test {
protected:
  TTestTempDir dir_;
  std::string saved_;
  bool hadSaved_ = false;
  void SetUp() override {
    if (const char* old = getenv("TMPDIR")) {
      saved_ = old;
      hadSaved_ = true;
    }
    setenv("TMPDIR", dir_.Path().c_str(), 1);
  }
  void TearDown() override {
    if (hadSaved_)
      setenv("TMPDIR", saved_.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
};

TEST_F(TempEnvTest, TempDirectoryEndsWithSlash) {
  EXPECT_EQ(GetTempDirectory(), dir_.Path() + "/");
}

TEST_F(TempEnvTest, ProcessTempDirectoryIsPrivateAndStable) {
  std::string expected = dir_.Path() + "/tallobremo-" + std::to_string(getpid()) + "/";
  std::string first = GetProcessTempDirectory();
  EXPECT_EQ(first, expected);
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetProcessTempDirectory(), first);
  // A forked child gets its own.
  int result = RunInChild([&] {
    std::string own = GetProcessTempDirectory();
    return own != first && own.find("/tallobremo-" + std::to_string(getpid()) + "/") !=
                               std::string::npos
               ? 0
               : 1;
  });
  EXPECT_EQ(result, 0);
}

TEST_F(TempEnvTest, ProcessTempDirectoryOfAnotherUserIsNotReused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directory away";
  std::string squatted = dir_.Path() + "/tallobremo-" + std::to_string(getpid());
  ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
  ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
  std::string own = GetProcessTempDirectory();
  ASSERT_FALSE(own.empty());
  EXPECT_NE(own, squatted + "/");
  struct stat st;
  ASSERT_EQ(stat(own.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetProcessTempDirectory(), own);
}

}  // namespace
}  // namespace tb
