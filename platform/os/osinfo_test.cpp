#include "platform/os/osinfo.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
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

TEST(OSInfoTest, ScratchNamesTellTheirOwner) {
  const struct {
    const char* Name;
    uint32_t Owner;
  } cases[] = {{"txspill-4242-0.tmp", 4242},       {"txspill-17-33.tmp", 17},
               {"txspill-4242.tmp", 0},            {"txspill--1.tmp", 0},
               {"txspill-42x-1.tmp", 0},           {"txspill-42-1.dat", 0},
               {"spill-42-1.tmp", 0},              {"txspill-99999999999-1.tmp", 0},
               {".tabra.lck.310-311.new", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(OwnerOfScratchName(c.Name, "txspill-", ".tmp"), c.Owner) << c.Name;
  EXPECT_EQ(OwnerOfScratchName(".tabra.lck.310-311.new", ".tabra.lck.", ".new"), 310u);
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

// The user's own directory of a name is made closed to others and found again by later calls
// (and later processes); a name that some other hand put there first (a link, a file, another
// user's directory) is never used, so that nothing written there can reach another user.
TEST_F(TempEnvTest, UserTempDirectoryIsTheUsersOwnAndNeverOneSomeoneElsePutThere) {
  const std::string uid = std::to_string(geteuid());
  const std::string own = GetUserTempDirectory("tb-own");
  EXPECT_EQ(own, dir_.Path() + "/tb-own-" + uid + "/");
  struct stat st;
  ASSERT_EQ(lstat(own.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetUserTempDirectory("tb-own"), own);
  EXPECT_EQ(RunInChild([&] { return GetUserTempDirectory("tb-own") == own ? 0 : 1; }), 0)
      << "another process of the user finds the same";
  // Ours but open to others (made by hand): closed, then used.
  const std::string opened = dir_.Path() + "/tb-open-" + uid;
  ASSERT_EQ(mkdir(opened.c_str(), 0700), 0);
  ASSERT_EQ(chmod(opened.c_str(), 0777), 0);
  EXPECT_EQ(GetUserTempDirectory("tb-open"), opened + "/");
  ASSERT_EQ(stat(opened.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A link to a directory, and a file, of that name.
  ASSERT_EQ(symlink(own.c_str(), (dir_.Path() + "/tb-link-" + uid).c_str()), 0);
  EXPECT_EQ(GetUserTempDirectory("tb-link"), "");
  { std::ofstream(dir_.Path() + "/tb-file-" + uid) << "a file"; }
  EXPECT_EQ(GetUserTempDirectory("tb-file"), "");
  if (geteuid() == 0) {
    const std::string squatted = dir_.Path() + "/tb-squat-" + uid;
    ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
    ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
    EXPECT_EQ(GetUserTempDirectory("tb-squat"), "") << "another user's directory";
  }
}

// Process directories left by processes and swept by the next one: real processes, each with
// its own state of the directories it made.
class ProcessDirTest : public TempEnvTest {
protected:
  // A child that makes its directory with a lock file in it, reports it through a pipe and
  // waits until the pipe it reads from is closed (or it is killed).
  struct TChild {
    pid_t Pid = -1;
    int Release = -1;  // closed: the child exits
    std::string Dir;
  };
  static TChild StartHolder() {
    int report[2], release[2];
    EXPECT_EQ(pipe(report), 0);
    EXPECT_EQ(pipe(release), 0);
    TChild child;
    child.Pid = fork();
    if (child.Pid == 0) {
      close(report[0]);
      close(release[1]);
      const std::string dir = GetProcessTempDirectory();
      { std::ofstream(dir + "tabra.lck") << "lock"; }
      const std::string line = dir + "\n";
      if (write(report[1], line.data(), line.size()) != ssize_t(line.size())) _exit(3);
      close(report[1]);
      char byte;
      while (read(release[0], &byte, 1) > 0) {}
      std::exit(0);
    }
    close(report[1]);
    close(release[0]);
    child.Release = release[1];
    char buffer[4096];
    ssize_t n, got = 0;
    while ((n = read(report[0], buffer + got, sizeof buffer - size_t(got))) > 0) got += n;
    close(report[0]);
    child.Dir.assign(buffer, size_t(got));
    if (!child.Dir.empty()) child.Dir.pop_back();
    return child;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // A process that starts, makes its own directory and exits normally.
  static void StartAndExit() {
    const pid_t pid = fork();
    if (pid == 0) std::exit(GetProcessTempDirectory().empty() ? 1 : 0);
    EXPECT_EQ(Wait(pid), 0);
  }
  static bool Exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
  }
};

TEST_F(ProcessDirTest, DirectoryIsRemovedWhenItsProcessExits) {
  TChild child = StartHolder();
  ASSERT_FALSE(child.Dir.empty());
  EXPECT_TRUE(Exists(child.Dir + "tabra.lck"));
  close(child.Release);
  EXPECT_EQ(Wait(child.Pid), 0);
  EXPECT_FALSE(Exists(child.Dir)) << child.Dir;
}

TEST_F(ProcessDirTest, KilledProcessLeavesItsDirectoryThatTheNextStartRemoves) {
  TChild killed = StartHolder();
  ASSERT_FALSE(killed.Dir.empty());
  kill(killed.Pid, SIGKILL);
  EXPECT_EQ(Wait(killed.Pid), 128 + SIGKILL);
  close(killed.Release);
  ASSERT_TRUE(Exists(killed.Dir + "tabra.lck")) << "a killed process cannot clean up";
  StartAndExit();
  EXPECT_FALSE(Exists(killed.Dir)) << killed.Dir;
}

TEST_F(ProcessDirTest, DirectoryOfALiveProcessIsKept) {
  TChild live = StartHolder();
  ASSERT_FALSE(live.Dir.empty());
  StartAndExit();
  EXPECT_TRUE(Exists(live.Dir + "tabra.lck"));
  close(live.Release);
  EXPECT_EQ(Wait(live.Pid), 0);
}

TEST_F(ProcessDirTest, OnlyProcessDirectoriesOfEndedOwnersAreSwept) {
  // Names that merely look alike, and a file of the pattern, are none of the sweep's business.
  const std::string base = dir_.Path() + "/";
  for (const char* name : {"tallobremo-", "tallobremo-12x", "tallobremox-999999", "other-1"})
    ASSERT_EQ(mkdir((base + name).c_str(), 0700), 0) << name;
  { std::ofstream(base + "tallobremo-999998") << "a file"; }
  StartAndExit();
  for (const char* name :
       {"tallobremo-", "tallobremo-12x", "tallobremox-999999", "other-1", "tallobremo-999998"})
    EXPECT_TRUE(Exists(base + name)) << name;
}

}  // namespace
}  // namespace tb
