// Creating tables durably: a table's name appears only with its headers whole, so a process
// killed at any moment of a creation leaves no table or a complete one; a creation over the
// index file a killed creation left behind succeeds; a failed creation leaves no table.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

namespace fs = std::filesystem;
using coretest::CreateSampleTable;
using coretest::TDbUser;
using coretest::TStartedEngine;

// The names of the tables in `dir`: every "<name>.dat" file.
std::set<std::string> TableNames(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".dat") names.insert(entry.path().stem().string());
  return names;
}

// Every table of `dir` opens, and its headers are sound.
void ExpectEveryTableWhole(const std::string& dir) {
  TDbUser user(dir + "/");
  for (const std::string& name : TableNames(dir)) {
    SCOPED_TRACE(name);
    try {
      const TTableHeadersSound sound = user.Table(name).CheckFileHeaders(nullptr, true);
      EXPECT_TRUE(sound.Data && sound.Index && sound.Blob);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the table does not open: " << e.what();
    }
    user.CloseTable(name);
  }
}

// A child process with its own engine that creates tables t0, t1, ... until it is killed.
pid_t StartCreator(const std::string& dir) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    TDbUser user(dir + "/");
    for (int i = 0; i < 100000; ++i) CreateSampleTable(user.Db(), "t" + std::to_string(i));
  } catch (...) {
    _exit(2);
  }
  _exit(0);
}

class TableCreateTest : public ::testing::Test {
protected:
  TStartedEngine engine_{50};
};

TEST_F(TableCreateTest, KilledCreationLeavesNoTableOrAWholeOne) {
  // Killed after different times, so that the kill falls into different steps of a creation.
  for (const int delayMs : {3, 7, 12, 20, 31, 45, 60, 80}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << delayMs << " ms");
    TTestTempDir dir;
    const pid_t pid = StartCreator(dir.Path());
    ASSERT_GT(pid, 0);
    usleep(static_cast<useconds_t>(delayMs) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ExpectEveryTableWhole(dir.Path());
    // Nothing of a killed creation is in the way of creating that table again.
    TDbUser user(dir.Path() + "/");
    const std::set<std::string> before = TableNames(dir.Path());
    const std::string next = "t" + std::to_string(before.size());
    EXPECT_EQ(before.count(next), 0u);
    CreateSampleTable(user.Db(), next);
    EXPECT_TRUE(user.Table(next).CheckFileHeaders(nullptr, true).Data);
  }
}

TEST_F(TableCreateTest, CreationOverALeftIndexFileMakesAWholeTable) {
  TTestTempDir dir;
  std::ofstream(dir.Path() + "/left.idx") << "not an index";
  TDbUser user(dir.Path() + "/");
  CreateSampleTable(user.Db(), "left");
  const TTableHeadersSound sound = user.Table("left").CheckFileHeaders(nullptr, true);
  EXPECT_TRUE(sound.Data && sound.Index);
}

TEST_F(TableCreateTest, CreationFailingPartWayLeavesNoTable) {
  TTestTempDir dir;
  // The index file's name is taken by a directory: the creation fails after the data file was
  // begun.
  ASSERT_TRUE(fs::create_directory(dir.Path() + "/bad.idx"));
  TDbUser user(dir.Path() + "/");
  EXPECT_ANY_THROW(CreateSampleTable(user.Db(), "bad"));
  EXPECT_FALSE(fs::exists(dir.Path() + "/bad.dat"));
  EXPECT_TRUE(fs::is_directory(dir.Path() + "/bad.idx")) << "what was there stays";
  EXPECT_TRUE(TableNames(dir.Path()).empty());
}

}  // namespace
}  // namespace tb
