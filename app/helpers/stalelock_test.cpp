// The stale lock file goes only when it is from another day and nobody holds it: a workstation
// that has had the database open since yesterday keeps its lock file.
#include "app/helpers/stalelock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "engine/core/lock/tablelocks.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

constexpr time_t kDay = 24 * 60 * 60;

class StaleLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const TOSHandle h = OSCreateFile(lockFile_, false, false);
    ASSERT_NE(h, INVALID_OS_HANDLE);
    ASSERT_EQ(OSWriteAt(h, "\1\0\0\0\4\0\0\0", 8, 0), 8);
    OSCloseFile(h);
  }
  void DateBack(time_t seconds) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) - seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, lockFile_.c_str(), times, 0), 0);
  }
  bool LockFileExists() const { return OSFileExists(lockFile_); }
  // Dated two days back, the file stays while the holder runs and goes once it has ended.
  void ExpectKeptWhileHeld(THoldingChild& holder) {
    ASSERT_TRUE(holder.SetupOk());
    DateBack(2 * kDay);
    EXPECT_FALSE(ResetStaleLockFile(lockFile_, drop_));
    EXPECT_TRUE(LockFileExists());
    holder.Release();
    EXPECT_TRUE(ResetStaleLockFile(lockFile_, drop_));
    EXPECT_FALSE(LockFileExists());
  }

  TTestTempDir dir_;
  const std::string lockFile_ = dir_ / "tabra.lck";
  int drops_ = 0;
  const std::function<void()> drop_ = [this] { ++drops_; };
};

TEST_F(StaleLockTest, TodaysFileAndSessionAreLeftAlone) {
  EXPECT_FALSE(ResetStaleLockFile(lockFile_, drop_));
  EXPECT_TRUE(LockFileExists());
  EXPECT_EQ(drops_, 0);
}

TEST_F(StaleLockTest, MissingFileDoesNothing) {
  EXPECT_FALSE(ResetStaleLockFile(dir_ / "other.lck", drop_));
  EXPECT_EQ(drops_, 0);
}

TEST_F(StaleLockTest, FileOfAnotherDayThatNobodyHoldsIsDeleted) {
  DateBack(2 * kDay);
  EXPECT_TRUE(ResetStaleLockFile(lockFile_, drop_));
  EXPECT_FALSE(LockFileExists());
  EXPECT_EQ(drops_, 1);
}

TEST_F(StaleLockTest, FileOfARunningProcessSinceYesterdaySurvives) {
  // The child opens the lock file as the engine does (shared) and keeps it open.
  THoldingChild child([this] {
    return OSOpenFile(lockFile_, false, false, false, false) != INVALID_OS_HANDLE;
  });
  ExpectKeptWhileHeld(child);
}

TEST_F(StaleLockTest, LockFileOfARunningEngineSinceYesterdaySurvives) {
  // The child runs the engine's own lock manager on the directory, as a workstation that has had
  // the company open since yesterday does.
  THoldingChild workstation([this] {
    GetDataEngine().Start("tabra.lck");
    auto* locks = new TDataDirectoryLocks(dir_.Path(), false, dir_.Path(),
                                          [](std::vector<std::string>& names) { names = {"prefer"}; });
    locks->Open();  // kept until the child ends, as a running database keeps it
    return !locks->NoLocks() && locks->GetTableLocks("prefer")->ReadLock();
  });
  ExpectKeptWhileHeld(workstation);
}

TEST_F(StaleLockTest, OwnConnectionsAreDroppedBeforeTheFileIsTried) {
  DateBack(2 * kDay);
  TOSHandle own = OSOpenFile(lockFile_, false, false, false, false);
  ASSERT_NE(own, INVALID_OS_HANDLE);
  const std::function<void()> closeOwn = [&own] {
    OSCloseFile(own);
    own = INVALID_OS_HANDLE;
  };
  EXPECT_TRUE(ResetStaleLockFile(lockFile_, closeOwn));
  EXPECT_FALSE(LockFileExists());
}

}  // namespace
}  // namespace tb
