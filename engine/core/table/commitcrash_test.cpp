// A committing process killed at every write of a commit over two tables: afterwards each table
// is wholly as before the transaction or wholly as after it, byte for byte, for a reader that
// was waiting during the commit and for one that comes later.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/core/table/testing/crashtest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CommitDyingAfter;
using coretest::CreateSampleTable;
using coretest::ExitCodeOf;
using coretest::ReadPair;
using coretest::Snapshot;
using coretest::TDbUser;
using coretest::TFiles;
using coretest::TPairState;
using coretest::TStartedEngine;
using coretest::kChildFailed;
using coretest::kCrashExit;

// A process that runs one transaction over both tables and commits it, ended by the journal's
// crash hook after `crashAt` writes (0: never); see coretest::StartCommitter.
pid_t StartCommitter(const std::string& dir, bool restricted, int64_t crashAt) {
  return coretest::StartCommitter([&] {
    TDbUser user(dir);
    if (restricted) {
      user.Db().StartTransaction(false, {"a", "b"});
    } else {
      user.Table("a");
      user.Table("b");
      user.Db().StartTransaction(false);
    }
    AppendRecord(user.Table("a"), 100);
    AppendRecord(user.Table("a"), 200);
    AppendRecord(user.Table("b"), 1000);
    AppendRecord(user.Table("b"), 2000);
    AppendRecord(user.Table("b"), 3000);
    // The index headers change too, so that the commit writes four files.
    user.Table("a").FlushBuffers({.ForceIndexHeader = true});
    user.Table("b").FlushBuffers({.ForceIndexHeader = true});
    CommitDyingAfter(user.Db(), crashAt);
  });
}

class CommitCrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TDbUser setup(dir_.Path());
      CreateSampleTable(setup.Db(), "a");
      CreateSampleTable(setup.Db(), "b");
      for (int32_t id : {1, 2, 3}) AppendRecord(setup.Table("a"), id);
      for (int32_t id : {10, 20, 30}) AppendRecord(setup.Table("b"), id);
      beforePair_ = ReadPair(setup, "a", "b");
    }
    before_ = Snapshot(dir_.Path());
  }

  TPairState Recover() {
    TDbUser user(dir_.Path());
    const TPairState pair = ReadPair(user, "a", "b");
    for (const char* table : {"a", "b"}) {
      const TTableHeadersSound sound = user.Table(table).CheckFileHeaders(nullptr, true);
      EXPECT_TRUE(sound.Data && sound.Index && sound.Blob) << table;
    }
    EXPECT_EQ(pair.A.Count, pair.A.Records);
    EXPECT_EQ(pair.B.Count, pair.B.Records);
    return pair;
  }

  TStartedEngine engine_;
  TTestTempDir dir_;
  TFiles before_;
  TPairState beforePair_;
};

TEST_F(CommitCrashTest, EveryTableIsWhollyBeforeOrAfterWhereverTheCommitDies) {
  // A commit that completes gives the state after, and tells how many writes a commit makes.
  const int points = ExitCodeOf(StartCommitter(dir_.Path(), false, 0));
  ASSERT_GT(points, 4);
  ASSERT_LT(points, kChildFailed - 1);
  const TPairState afterPair = Recover();
  const TFiles after = Snapshot(dir_.Path());
  ASSERT_NE(after, before_);
  ASSERT_EQ(afterPair.A.IdSum, beforePair_.A.IdSum + 300);
  ASSERT_EQ(afterPair.B.IdSum, beforePair_.B.IdSum + 6000);
  coretest::SweepCommitCrashes({.Dir = dir_.Path(),
                                .Points = points,
                                .Before = before_,
                                .After = after,
                                .BeforePair = beforePair_,
                                .AfterPair = afterPair,
                                .StartCommitter =
                                    [&](bool restricted, int64_t crashAt) {
                                      return StartCommitter(dir_.Path(), restricted, crashAt);
                                    },
                                .Recover = [&] { return Recover(); },
                                .JournalLeftWithoutReader = true});
}

TEST_F(CommitCrashTest, CommitThatDiesBeforeTheSealLeavesTheTablesWritable) {
  const pid_t committer = StartCommitter(dir_.Path(), true, 1);
  ASSERT_EQ(ExitCodeOf(committer), kCrashExit);
  TDbUser user(dir_.Path());
  AppendRecord(user.Table("a"), 7);
  AppendRecord(user.Table("b"), 8);
  const TPairState pair = ReadPair(user, "a", "b");
  EXPECT_EQ(pair.A.IdSum, beforePair_.A.IdSum + 7);
  EXPECT_EQ(pair.B.IdSum, beforePair_.B.IdSum + 8);
}

}  // namespace
}  // namespace tb
