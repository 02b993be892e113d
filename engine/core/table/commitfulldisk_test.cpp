// A commit over two tables on a full disk, at every level of room: a process whose files may
// not grow past a size limit (RLIMIT_FSIZE with SIGXFSZ ignored: a write past it fails as on a
// full disk) commits. What it is told is what every later reader finds: a commit reported
// done is there, byte for byte; one reported failed (9218) never appears, the tables byte for
// byte as before, no journal left; and a commit with room afterwards works.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datatable.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/core/table/testing/crashtest_util.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::ExitCodeOf;
using coretest::ReadPair;
using coretest::Snapshot;
using coretest::TDbUser;
using coretest::TFiles;
using coretest::TPairState;
using coretest::kChildFailed;

// How the committer ended.
enum : int { kCommitted = 0, kJournalRefused = 1, kTableRefused = 2, kOtherError = 3 };

// One sweep: how many records "a" holds before, and how many the commit adds to each table.
// Small tables and a large commit make a journal larger than any table file, so that the
// journal is what a full disk refuses first; a large table and a small commit make the table
// file the one that cannot grow.
struct TSweep {
  const char* Name;
  int32_t RecordsBefore;
  int32_t Added;
  int Refusal;  // the refusal the sweep must meet
};

// Forks a process that commits one transaction over both tables (`added` records in each,
// index headers too), its files limited to `limit` bytes (0: no limit).
pid_t StartCommitter(const std::string& dir, int32_t added, rlim_t limit) {
  return coretest::StartLimitedChild(limit, [&]() -> int {
    TDbUser user(dir);
    user.Table("a");
    user.Table("b");
    user.Db().StartTransaction(false);
    for (int32_t i = 1; i <= added; ++i) {
      AppendRecord(user.Table("a"), 100000 + i);
      AppendRecord(user.Table("b"), 200000 + i);
    }
    user.Table("a").FlushBuffers({.ForceIndexHeader = true});
    user.Table("b").FlushBuffers({.ForceIndexHeader = true});
    try {
      user.Db().Commit({.End = true});
      return static_cast<int>(kCommitted);
    } catch (const ETabraEngineError& e) {
      const std::string text = e.what();
      return static_cast<int>(e.ErrorCode() != TABRA_WRITEERR            ? kOtherError
                              : text.find(".jnl") != std::string::npos ? kJournalRefused
                                                                        : kTableRefused);
    }
  });
}

class CommitFullDiskTest : public ::testing::TestWithParam<TSweep> {
protected:
  void SetUp() override {
    {
      TDbUser setup(dir_.Path());
      CreateSampleTable(setup.Db(), "a");
      CreateSampleTable(setup.Db(), "b");
      for (int32_t id = 1; id <= GetParam().RecordsBefore; ++id) AppendRecord(setup.Table("a"), id);
      for (int32_t id : {10, 20, 30}) AppendRecord(setup.Table("b"), id);
      beforePair_ = ReadPair(setup, "a", "b");
    }
    before_ = Snapshot(dir_.Path());
  }

  TPairState Read() {
    TDbUser user(dir_.Path());
    return ReadPair(user, "a", "b");
  }
  int Commit(rlim_t limit) {
    return ExitCodeOf(StartCommitter(dir_.Path(), GetParam().Added, limit));
  }

  coretest::TStartedEngine engine_;
  TTestTempDir dir_;
  TFiles before_;
  TPairState beforePair_;
};

TEST_P(CommitFullDiskTest, WhatTheCommitterIsToldIsWhatEveryReaderFinds) {
  ASSERT_EQ(Commit(0), kCommitted);
  const TPairState afterPair = Read();
  const TFiles after = Snapshot(dir_.Path());
  ASSERT_NE(after, before_);
  size_t smallest = 0, largest = 0;
  for (const auto& [name, bytes] : before_) smallest = std::max(smallest, bytes.size());
  for (const auto& [name, bytes] : after) largest = std::max(largest, bytes.size());
  // The journal holds every block the commit writes: the levels go past it too.
  largest += static_cast<size_t>(GetParam().Added) * 2 * 512 + 8192;

  int outcomes[4] = {};
  // From the tables' present sizes (a full disk still lets a file be written where it is) to
  // past the largest file the commit makes, in about a hundred levels.
  const size_t step = std::max<size_t>(61, (largest - smallest) / 100 | 1);
  for (size_t limit = smallest; limit <= largest; limit += step) {
    SCOPED_TRACE(::testing::Message() << "files limited to " << limit << " bytes");
    coretest::Restore(dir_.Path(), before_);
    const int code = Commit(static_cast<rlim_t>(limit));
    ASSERT_TRUE(code == kCommitted || code == kJournalRefused || code == kTableRefused) << code;
    ++outcomes[code];
    const bool committed = code == kCommitted;
    EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
    EXPECT_EQ(Read(), committed ? afterPair : beforePair_);
    EXPECT_EQ(Snapshot(dir_.Path()), committed ? after : before_);
    if (!committed) {
      // Room again: the same commit works.
      ASSERT_EQ(Commit(0), kCommitted);
      EXPECT_EQ(Read(), afterPair);
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(outcomes[GetParam().Refusal], 0)
      << "levels " << smallest << ".." << largest << ": committed " << outcomes[kCommitted]
      << ", journal refused " << outcomes[kJournalRefused] << ", table refused "
      << outcomes[kTableRefused];
  EXPECT_GT(outcomes[kCommitted], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, CommitFullDiskTest,
    ::testing::Values(TSweep{"JournalRefused", 3, 600, kJournalRefused},
                      TSweep{"TableRefused", 3000, 3, kTableRefused}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace tb
