// A process killed at every write of a commit that appended records to two tables through
// cursors: afterwards each table is wholly as before the transaction or wholly as after it,
// byte for byte, its indexes and free list sound, for a reader that waited during the commit
// and for one that comes later.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/core/table/testing/crashtest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::CommitDyingAfter;
using coretest::ExitCodeOf;
using coretest::ReadPair;
using coretest::Snapshot;
using coretest::TDbUser;
using coretest::TFiles;
using coretest::TPairState;
using coretest::TStartedEngine;
using coretest::kChildFailed;
using recordtest::AppendItem;
using recordtest::CreateItemsTable;
using recordtest::OpenCursor;
using recordtest::VerifyTable;

// A process that appends through cursors in one transaction over both tables (enough records
// that index pages split) and commits it, ended by the journal's crash hook after `crashAt`
// writes (0: never); see coretest::StartCommitter.
pid_t StartCommitter(const std::string& dir, bool restricted, int64_t crashAt) {
  return coretest::StartCommitter([&] {
    TDbUser user(dir);
    auto a = OpenCursor(user.Db(), "a");
    auto b = OpenCursor(user.Db(), "b");
    if (restricted)
      user.Db().StartTransaction(false, {"a", "b"});
    else
      user.Db().StartTransaction(false);
    for (int i = 0; i < 12; ++i) AppendItem(*a, "TA" + std::to_string(i), i);
    for (int i = 0; i < 20; ++i) AppendItem(*b, "TB" + std::to_string(i), i);
    CommitDyingAfter(user.Db(), crashAt);
  });
}

class RecordCrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TDbUser setup(dir_.Path());
      CreateItemsTable(setup.Db(), "a");
      CreateItemsTable(setup.Db(), "b");
      auto a = OpenCursor(setup.Db(), "a");
      auto b = OpenCursor(setup.Db(), "b");
      for (int i = 0; i < 20; ++i) AppendItem(*a, "A" + std::to_string(i), i % 3);
      for (int i = 0; i < 10; ++i) AppendItem(*b, "B" + std::to_string(i), i % 4);
      // Free slots, so that the transaction reuses some and extends the files with others.
      for (int32_t slot : {3, 7}) {
        a->ReadPhysicalRecord(slot);
        recordtest::TRecordImage r(*a);
        r.LoadCurrent();
        a->DeleteRecord(r.Data(), false);
      }
      a.reset();
      b.reset();
      beforePair_ = ReadPair(setup, "a", "b");
    }
    before_ = Snapshot(dir_.Path());
  }

  // What a later reader finds: both tables read at once, and each one sound.
  TPairState Recover() {
    TDbUser user(dir_.Path());
    const TPairState pair = ReadPair(user, "a", "b");
    for (const char* table : {"a", "b"}) {
      auto cursor = OpenCursor(user.Db(), table);
      EXPECT_EQ(VerifyTable(*cursor), "") << table;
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

TEST_F(RecordCrashTest, EveryTableIsWhollyBeforeOrAfterWhereverTheCommitOfAppendsDies) {
  const int points = ExitCodeOf(StartCommitter(dir_.Path(), false, 0));
  RecordProperty("points", points);
  ASSERT_GT(points, 6);
  ASSERT_LT(points, kChildFailed - 1);
  const TPairState afterPair = Recover();
  const TFiles after = Snapshot(dir_.Path());
  ASSERT_NE(after, before_);
  ASSERT_EQ(afterPair.A.Records, beforePair_.A.Records + 12);
  ASSERT_EQ(afterPair.B.Records, beforePair_.B.Records + 20);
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
                                .Recover = [&] { return Recover(); }});
}

}  // namespace
}  // namespace tb
