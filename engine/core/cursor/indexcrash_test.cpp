// A secondary index added to a table of records (what CREATE INDEX runs) by a process killed
// after each write of its commit, or refused room at every level of a full disk: the first
// process that opens the table afterwards opens it (replaying the journal where it was
// sealed) and finds it sound, with the new index where the commit happened and wholly without
// it where it did not.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/core/table/testing/crashtest_util.h"
#include "engine/storage/engine/journal.h"
#include "platform/os/osfile.h"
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

constexpr int32_t kRecords = 2000;  // an index of a few hundred pages
constexpr int32_t kIndexesBefore = 2;  // secondary indexes: ByCode, ByQty
constexpr int kIndexerFailed = 1;      // the indexer's engine error
// What the first open after the indexer found.
enum : int { kWithoutIndex = 0, kWithIndex = 1, kUnsound = 2, kOpenFailed = 3 };

TFiles ItemFiles(const std::string& dir) {
  TFiles files;
  for (const char* name : {"items.dat", "items.idx"})
    files[name] = coretest::ReadBytes(dir + "/" + name);
  return files;
}

// Forks a process that adds the index ByName to "items", ended by the journal's crash hook
// after `crashAt` writes (0: never), its files limited to `limit` bytes each (0: no limit). It
// exits with 0 (its points written to `pointsFile`), kCrashExit, kIndexerFailed or kChildFailed.
pid_t StartIndexer(const std::string& dir, int64_t crashAt, rlim_t limit,
                   const std::string& pointsFile) {
  return coretest::StartLimitedChild(limit, [&]() -> int {
    TDbUser user(dir);
    auto cursor = OpenCursor(user.Db(), "items", true);
    TIndexDefinition definition = EmptyIndexDefinition();
    definition.Name.Set("ByName");
    definition.FieldNumbers[0] = recordtest::kName;
    definition.FieldCount = 1;
    JournalCrashHook.ExitCode = kCrashExit;
    JournalCrashHook.Points = 0;
    JournalCrashHook.Countdown = crashAt;
    try {
      cursor->AddSecondaryIndex(definition, false, false, false);
    } catch (const ETabraEngineError&) {
      return kIndexerFailed;
    }
    std::ofstream(pointsFile, std::ios::trunc) << JournalCrashHook.Points.load();
    return 0;
  });
}

// The first open after the indexer, in a process of its own that opens the table as any
// workstation does (not exclusively) and checks it.
int FirstOpen(const std::string& dir) {
  return ExitCodeOf(coretest::StartLimitedChild(0, [&]() -> int {
    try {
      TDbUser user(dir);
      auto cursor = OpenCursor(user.Db(), "items", false);
      const int32_t indexes = cursor->Table()->IndexFile().GetIndexCount();
      const bool sound = recordtest::VerifyTable(*cursor).empty() &&
                         cursor->Table()->DataFile().GetRecordCount() == kRecords;
      return !sound                           ? kUnsound
             : indexes == kIndexesBefore + 1 ? kWithIndex
             : indexes == kIndexesBefore     ? kWithoutIndex
                                             : kUnsound;
    } catch (const ETabraEngineError&) {
      return static_cast<int>(kOpenFailed);
    }
  }));
}

class IndexCrashTest : public ::testing::Test {
protected:
  void SetUp() override {
    {
      TDbUser setup(dir_.Path());
      recordtest::CreateItemsTable(setup.Db(), "items");
      auto cursor = OpenCursor(setup.Db(), "items", true);
      for (int32_t i = 0; i < kRecords; ++i)
        AppendItem(*cursor, "C" + std::to_string(i), i % 17,
                   "name " + std::to_string(i * 7919 % kRecords));
    }
    before_ = ItemFiles(dir_.Path());
  }
  void Restore() {
    coretest::Restore(dir_.Path(), before_);
    DeleteOSFile(JournalFileName(dir_.Path()));
  }

  coretest::TStartedEngine engine_;
  TTestTempDir dir_;
  TTestTempDir scratch_;
  TFiles before_;
};

TEST_F(IndexCrashTest, TheFirstOpenAfterAKillAtAnyWriteOpensTheTable) {
  const std::string points = scratch_ / "points";
  ASSERT_EQ(ExitCodeOf(StartIndexer(dir_.Path(), 0, 0, points)), 0);
  int64_t total = 0;
  std::ifstream(points) >> total;
  ASSERT_GT(total, 4);
  ASSERT_EQ(FirstOpen(dir_.Path()), kWithIndex);
  const int64_t records = (total - 2) / 2;
  // About sixty kill points spread over the commit, and every one around its seal and end.
  const int64_t stride = std::max<int64_t>(1, total / 60);
  for (int64_t k = 1; k <= total; ++k) {
    const bool nearSeal = k >= records && k <= records + 3;
    if (k % stride != 0 && !nearSeal && k != 1 && k != total) continue;
    SCOPED_TRACE(::testing::Message() << "indexer dies after write " << k << " of " << total);
    Restore();
    ASSERT_EQ(ExitCodeOf(StartIndexer(dir_.Path(), k, 0, points)), kCrashExit);
    EXPECT_EQ(FirstOpen(dir_.Path()), k >= records + 2 ? kWithIndex : kWithoutIndex);
    EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
    if (HasFailure()) return;
  }
}

TEST_F(IndexCrashTest, AnIndexRefusedRoomIsNeverAppliedAndTheTableOpens) {
  const std::string points = scratch_ / "points";
  ASSERT_EQ(ExitCodeOf(StartIndexer(dir_.Path(), 0, 0, points)), 0);
  const int64_t largest = static_cast<int64_t>(
      std::max({coretest::ReadBytes(dir_ / "items.dat").size(),
                coretest::ReadBytes(dir_ / "items.idx").size()}));
  int64_t smallest = 0;
  for (const auto& [name, bytes] : before_) smallest = std::max<int64_t>(smallest, bytes.size());
  // About forty levels from the size the files have (a full disk still lets them be written
  // where they are) to past the largest the build makes, journal included.
  int failed = 0, done = 0;
  const int64_t step = std::max<int64_t>(1024, (largest + 8192 - smallest) / 40);
  for (int64_t limit = smallest; limit <= largest + 8192; limit += step) {
    SCOPED_TRACE(::testing::Message() << "files limited to " << limit << " bytes");
    Restore();
    const int code =
        ExitCodeOf(StartIndexer(dir_.Path(), 0, static_cast<rlim_t>(limit), points));
    ASSERT_TRUE(code == 0 || code == kIndexerFailed) << code;
    (code == 0 ? done : failed)++;
    // What the indexer was told is what the next process finds.
    EXPECT_EQ(FirstOpen(dir_.Path()), code == 0 ? kWithIndex : kWithoutIndex);
    if (code != 0) EXPECT_EQ(ItemFiles(dir_.Path()), before_);
    EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
    if (HasFailure()) return;
  }
  EXPECT_GT(failed, 0);
  EXPECT_GT(done, 0);
}

}  // namespace
}  // namespace tb
