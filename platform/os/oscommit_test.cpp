#include "platform/os/oscommit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/osnames.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

struct TSeen {
  TOSFileEvent Kind;
  TOSHandle Handle;
  std::string Path;
};
std::mutex seenMutex;
std::vector<TSeen> seen;  // guarded by seenMutex
std::thread::id observedThread;

void Observe(TOSFileEvent kind, TOSHandle handle, const std::string& path) {
  const std::lock_guard<std::mutex> guard(seenMutex);
  EXPECT_EQ(std::this_thread::get_id(), observedThread) << "an event from a worker thread";
  seen.push_back({kind, handle, path});
}

class OSCommitTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (int i = 0; i < 9; ++i) {
      const std::string name = dir_ / ("f" + std::to_string(i));
      const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(pwrite(fd, name.data(), name.size(), 0), static_cast<ssize_t>(name.size()));
      fds_.push_back(fd);
    }
  }
  void TearDown() override {
    SetOSFileObserver(nullptr);
    for (int fd : fds_) close(fd);
  }
  std::vector<TSeen> Flush(const std::vector<TOSSync>& syncs, bool& ok, size_t& failed) {
    {
      const std::lock_guard<std::mutex> guard(seenMutex);
      seen.clear();
      observedThread = std::this_thread::get_id();
    }
    SetOSFileObserver(&Observe);
    ok = OSFlushTogether(syncs, &failed);
    SetOSFileObserver(nullptr);
    const std::lock_guard<std::mutex> guard(seenMutex);
    return seen;
  }

  TTestTempDir dir_;
  std::vector<int> fds_;
};

// Every sync of a group is done and reported, in list order, on the calling thread, whatever
// the size of the group.
TEST_F(OSCommitTest, EverySyncIsDoneAndReportedInOrder) {
  for (size_t files : {0u, 1u, 2u, 9u}) {
    for (bool withDirectory : {false, true}) {
      std::vector<TOSSync> syncs;
      for (size_t i = 0; i < files; ++i) syncs.push_back(TOSSync{fds_[i], {}});
      if (withDirectory) syncs.insert(syncs.begin() + files / 2, TOSSync{INVALID_OS_HANDLE, dir_ / "f0"});
      bool ok = false;
      size_t failed = 99;
      const std::vector<TSeen> events = Flush(syncs, ok, failed);
      EXPECT_TRUE(ok) << files << " " << withDirectory;
      EXPECT_EQ(failed, 99u);
      ASSERT_EQ(events.size(), syncs.size());
      for (size_t i = 0; i < syncs.size(); ++i) {
        if (syncs[i].Handle == INVALID_OS_HANDLE) {
          EXPECT_EQ(events[i].Kind, TOSFileEvent::SyncDirectory);
          EXPECT_EQ(events[i].Path, DirectoryOf(dir_ / "f0"));
        } else {
          EXPECT_EQ(events[i].Kind, TOSFileEvent::Sync);
          EXPECT_EQ(events[i].Handle, syncs[i].Handle);
        }
      }
    }
  }
}

// A failed sync is reported with its index and OS error; the first failure in list order wins,
// and nothing after a failure is reported as synced.
TEST_F(OSCommitTest, TheFirstFailureIsReported) {
  struct TCase {
    std::vector<TOSSync> Syncs;
    size_t Failed;
    uint32_t Error;
  };
  const int closed = dup(fds_[0]);
  ASSERT_GE(closed, 0);
  close(closed);
  const std::vector<TCase> cases = {
      {{{fds_[0], {}}, {closed, {}}, {fds_[1], {}}}, 1, ERROR_INVALID_HANDLE},
      {{{closed, {}}, {fds_[1], {}}, {closed, {}}}, 0, ERROR_INVALID_HANDLE},
      {{{fds_[0], {}}, {INVALID_OS_HANDLE, dir_ / "missing/f"}, {fds_[1], {}}}, 1,
       ERROR_FILE_NOT_FOUND},
  };
  for (const TCase& c : cases) {
    bool ok = true;
    size_t failed = 99;
    const std::vector<TSeen> events = Flush(c.Syncs, ok, failed);
    EXPECT_FALSE(ok);
    EXPECT_EQ(failed, c.Failed);
    EXPECT_EQ(GetOSError(), c.Error);
    EXPECT_LE(events.size(), c.Failed);
  }
}

// Groups from several threads at once, and a group in a child process made by fork after the
// parent's workers started: each is done whole.
TEST_F(OSCommitTest, GroupsFromThreadsAndForkedChildrenAreDone) {
  std::vector<TOSSync> syncs;
  for (int fd : fds_) syncs.push_back(TOSSync{fd, {}});
  ASSERT_TRUE(OSFlushTogether(syncs));
  std::vector<std::thread> threads;
  std::vector<int> results(4, 0);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) results[t] += OSFlushTogether(syncs) ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int result : results) EXPECT_EQ(result, 20);
  EXPECT_EQ(RunInChild([&] {
              for (int round = 0; round < 5; ++round)
                if (!OSFlushTogether(syncs)) return 1;
              return 0;
            }),
            0);
}

// A handle handed over to be closed later is closed, in this process and in a forked child.
TEST_F(OSCommitTest, AHandleClosedLaterGetsClosed) {
  const auto closesLater = [&] {
    const std::string name = dir_ / "later";
    const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || unlink(name.c_str()) != 0) return false;
    OSCloseFileLater(fd);
    // Nothing else of this test opens a descriptor meanwhile: the number stays free once closed.
    while (fcntl(fd, F_GETFD) != -1) std::this_thread::yield();
    return errno == EBADF;
  };
  EXPECT_TRUE(closesLater());
  EXPECT_EQ(RunInChild([&] { return closesLater() ? 0 : 1; }), 0);
}

// The exact create takes the name as spelt: a file differing only by case does not stop it, the
// same name does.
TEST_F(OSCommitTest, TheExactCreateTakesTheNameAsSpelt) {
  const int upper = open((dir_ / "TABRA.JNL").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(upper, 0);
  close(upper);
  const TOSHandle created = OSCreateNewFileExact(dir_ / "tabra.jnl", false);
  ASSERT_NE(created, INVALID_OS_HANDLE);
  EXPECT_EQ(access((dir_ / "tabra.jnl").c_str(), F_OK), 0);
  EXPECT_EQ(OSCreateNewFileExact(dir_ / "tabra.jnl", false), INVALID_OS_HANDLE);
  EXPECT_EQ(GetOSError(), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(OSCreateNewFile(dir_ / "Tabra.Jnl", false), INVALID_OS_HANDLE);
  EXPECT_TRUE(OSCloseFile(created));
}

}  // namespace
}  // namespace tb
