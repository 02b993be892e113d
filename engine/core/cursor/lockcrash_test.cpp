// A reader that opened a table before a committer died in its commit, and then takes a lock that
// lets it read (the table lock, a record lock, or the read lock of an ordinary walk): whatever
// write of the commit the committer died after, the walk in index order sees the table wholly as
// before or wholly as after the commit, every record once and in key order, without an engine
// error. Also with a reader that starts while a third process is replaying the journal.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/core/table/testing/crashtest_util.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::ExitCodeOf;
using coretest::TDbUser;
using coretest::TFiles;
using coretest::kChildFailed;
using coretest::kCrashExit;
using recordtest::AppendItem;
using recordtest::OpenCursor;
using recordtest::TRecordImage;
using recordtest::kQty;

constexpr int32_t kByQty = 2;        // index slot of Qty
constexpr int32_t kRecords = 60;     // before the commit
constexpr int32_t kMoved = 24;       // records whose Qty the commit changes
constexpr int32_t kAppended = 16;    // records the commit adds
constexpr int64_t kWalkFault = -1000000;  // a record twice, or keys out of order

// What one walk in Qty order saw: records, the sum of their Qty and of their Ids.
int64_t EncodeWalk(int64_t count, int64_t qtySum, int64_t idSum) {
  return (count << 40) | (qtySum << 20) | idSum;
}

// Walks the table in Qty order; kWalkFault when a record comes twice or a key goes back.
int64_t WalkByQty(TDataCursor& cursor) {
  cursor.SwitchIndex(kByQty);
  cursor.SetToBegin();
  TRecordImage r(cursor);
  std::set<int32_t> seen;
  int64_t qtySum = 0, idSum = 0;
  int32_t lastQty = INT32_MIN;
  bool fault = false;
  while (cursor.GetNextRecord(r.Data()) == 0) {
    const int32_t qty = r.Int(kQty), id = r.Int(recordtest::kId);
    if (qty < lastQty || !seen.insert(id).second) fault = true;
    lastQty = qty;
    qtySum += qty;
    idSum += id;
  }
  cursor.SwitchIndex(0);
  return fault ? kWalkFault : EncodeWalk(static_cast<int64_t>(seen.size()), qtySum, idSum);
}

// A reader process: "open" opens the table and walks it once (its caches hold the table as it
// was), "walk MODE" walks it under MODE: table (the table lock), record (a record lock held
// around the walk), read (the ordinary walk, read lock on a cache miss).
class TWalkerProcess : public coretest::TCommandProcess {
public:
  explicit TWalkerProcess(std::string directory) : directory_(std::move(directory)) { Start(); }

private:
  int64_t Run(const std::string& text) override {
    std::istringstream in(text);
    std::string op, mode;
    in >> op >> mode;
    if (op == "open") {
      GetDataEngine().Start(GetDataEngine().LockFileName);
      user_ = std::make_unique<TDbUser>(directory_);
      cursor_ = OpenCursor(user_->Db(), "a");
      return WalkByQty(*cursor_);
    }
    if (op != "walk") return INT64_MIN;
    TDataCursor& cursor = *cursor_;
    if (mode == "table") {
      cursor.LockTable();
      const int64_t result = WalkByQty(cursor);
      cursor.UnlockTable();
      return result;
    }
    if (mode == "record") {
      cursor.LockRecord(1);
      const int64_t result = WalkByQty(cursor);
      cursor.UnlockRecord(1);
      return result;
    }
    return WalkByQty(cursor);
  }
  void Finish() override {
    cursor_.reset();
    user_.reset();
  }

  std::string directory_;
  std::unique_ptr<TDbUser> user_;
  std::unique_ptr<TDataCursor> cursor_;
};

// A process that moves Qty between pairs of records and appends records in one transaction,
// ended by the journal's crash hook after `crashAt` writes (0: never).
pid_t StartCommitter(const std::string& dir, int64_t crashAt) {
  return coretest::StartCommitter([&] {
    TDbUser user(dir);
    auto a = OpenCursor(user.Db(), "a");
    user.Db().StartTransaction(false);
    for (int32_t i = 0; i < kMoved; ++i) {
      const int32_t slot = 1 + (i * 7) % kRecords;
      a->ReadPhysicalRecord(slot);
      TRecordImage r(*a);
      r.LoadCurrent();
      a->GetCurrentRecord(r.Data(), true);
      r.SetInt(kQty, r.Int(kQty) + ((i % 2) == 0 ? 250 : -250));
      a->ModifyRecord(r.Data(), {.UnlockAfter = true});
    }
    for (int32_t i = 0; i < kAppended; ++i) AppendItem(*a, "N" + std::to_string(i), 500 + i);
    coretest::CommitDyingAfter(user.Db(), crashAt);
  });
}

// A process that only opens the database and takes a lock of table "a", so recovering a
// journal, ended by the crash hook after `crashAt` writes of the replay.
pid_t StartRecoverer(const std::string& dir, int64_t crashAt) {
  return coretest::StartCommitter([&] {
    JournalCrashHook.ExitCode = kCrashExit;
    JournalCrashHook.Points = 0;
    JournalCrashHook.Countdown = crashAt;
    TDbUser user(dir);
    auto a = OpenCursor(user.Db(), "a");
    a->Refresh();
  });
}

class LockCrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TDbUser setup(dir_.Path());
      recordtest::CreateItemsTable(setup.Db(), "a");
      auto a = OpenCursor(setup.Db(), "a");
      for (int32_t i = 0; i < kRecords; ++i)
        AppendItem(*a, "A" + std::to_string(i), 1000 + (i * 37) % 400);
      before_ = WalkByQty(*a);
    }
    beforeFiles_ = coretest::Snapshot(dir_.Path());
  }

  // Every engine error or fault of a walk shows as a value that is neither state.
  void ExpectWholeState(int64_t seen) {
    EXPECT_TRUE(seen == before_ || seen == after_) << seen << " (before " << before_
                                                   << ", after " << after_ << ")";
  }

  // The committed state and the commit's number of crash points.
  int MeasureCommit() {
    const int points = ExitCodeOf(StartCommitter(dir_.Path(), 0));
    EXPECT_GT(points, 6);
    EXPECT_LT(points, kChildFailed - 1);
    {
      TDbUser user(dir_.Path());
      auto a = OpenCursor(user.Db(), "a");
      after_ = WalkByQty(*a);
    }
    EXPECT_NE(after_, before_);
    EXPECT_EQ(after_ >> 40, kRecords + kAppended);
    return points;
  }

  coretest::TStartedEngine engine_;
  TTestTempDir dir_;
  TFiles beforeFiles_;
  int64_t before_ = 0, after_ = 0;
};

// One case per lock the reader walks under: each tries every write of the commit, so the cases
// are the long ones of this program and run apart.
class LockCrashWalkTest : public LockCrashTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockCrashWalkTest, AReaderOfTheTableSeesItWhollyBeforeOrAfterWhereverTheCommitDies) {
  const int points = MeasureCommit();
  ASSERT_FALSE(HasFailure());
  const std::string mode = GetParam();
  for (int k = 1; k <= points; ++k) {
    SCOPED_TRACE(::testing::Message() << "walk under " << mode << ", committer dies after write "
                                      << k << " of " << points);
    coretest::Restore(dir_.Path(), beforeFiles_);
    TWalkerProcess reader(dir_.Path());
    ASSERT_EQ(reader.Do("open"), before_);
    ASSERT_EQ(ExitCodeOf(StartCommitter(dir_.Path(), k)), kCrashExit);
    ExpectWholeState(reader.Do("walk " + mode));
    // Once a lock found the journal, the files are whole again for everyone.
    ExpectWholeState(reader.Do("walk table"));
    EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Locks, LockCrashWalkTest, ::testing::Values("table", "record", "read"),
                         [](const auto& info) { return std::string(info.param); });

TEST_F(LockCrashTest, AReaderWaitsForAReplayInProgressAndThenSeesTheCommit) {
  const int points = MeasureCommit();
  ASSERT_FALSE(HasFailure());
  // The last write before the seal leaves nothing to replay; each one from the trailer on does.
  const int records = (points - 2) / 2;
  for (int k = records + 2; k < points; ++k) {
    SCOPED_TRACE(::testing::Message() << "committer dies after write " << k << " of " << points);
    coretest::Restore(dir_.Path(), beforeFiles_);
    TWalkerProcess reader(dir_.Path());
    ASSERT_EQ(reader.Do("open"), before_);
    ASSERT_EQ(ExitCodeOf(StartCommitter(dir_.Path(), k)), kCrashExit);
    // A recoverer replaying the journal while the reader asks for the table lock, and one that
    // dies part-way through its replay: the reader finishes the replay itself.
    const pid_t recoverer = StartRecoverer(dir_.Path(), (k % 2) == 0 ? 0 : 1 + k % 3);
    reader.Send("walk table");
    const int code = ExitCodeOf(recoverer);
    EXPECT_TRUE(code == kCrashExit || (code >= 0 && code < kChildFailed)) << code;
    EXPECT_EQ(reader.Answer(), after_);
    EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace tb
