// A process killed at every write of a commit that appended records to two tables through
// cursors: afterwards each table is wholly as before the transaction or wholly as after it,
// byte for byte, its indexes and free list sound, for a reader that waited during the commit
// and for one that comes later.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/coretest_util.h"
#include "engine/core/datacursor.h"
#include "engine/core/datadirectory.h"
#include "engine/core/recordtest_util.h"
#include "engine/storage/dataengine.h"
#include "engine/storage/journal.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::ReadPair;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TPairState;
using coretest::TStartedEngine;
using recordtest::AppendItem;
using recordtest::CreateItemsTable;
using recordtest::OpenCursor;
using recordtest::VerifyTable;

constexpr int kCrashExit = 222;
constexpr int kChildFailed = 250;
const char* const kTableFiles[] = {"a.dat", "a.idx", "b.dat", "b.idx"};

using TFiles = std::map<std::string, std::vector<uint8_t>>;

std::vector<uint8_t> ReadBytes(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table files, with the data headers' time of last write (8 bytes at 63) blanked: the only
// bytes that depend on when a commit ran.
TFiles Snapshot(const std::string& dir) {
  TFiles files;
  for (const char* name : kTableFiles) {
    std::vector<uint8_t> bytes = ReadBytes(dir + "/" + name);
    if (std::strstr(name, ".dat") != nullptr && bytes.size() >= 71)
      std::memset(bytes.data() + 63, 0, 8);
    files[name] = std::move(bytes);
  }
  return files;
}

void Restore(const std::string& dir, const TFiles& files) {
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A process that appends through cursors in one transaction over both tables (enough records
// that index pages split) and commits it, ended by the journal's crash hook after `crashAt`
// writes (0: never). Exits with the number of crash points the commit passed, or kCrashExit
// when the hook ended it.
pid_t StartCommitter(const std::string& dir, bool restricted, int64_t crashAt) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = kChildFailed;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    TDbUser user(dir);
    auto a = OpenCursor(user.Db(), "a");
    auto b = OpenCursor(user.Db(), "b");
    if (restricted)
      user.Db().StartTransaction(false, {"a", "b"});
    else
      user.Db().StartTransaction(false);
    for (int i = 0; i < 12; ++i) AppendItem(*a, "TA" + std::to_string(i), i);
    for (int i = 0; i < 20; ++i) AppendItem(*b, "TB" + std::to_string(i), i);
    JournalCrashHook.ExitCode = kCrashExit;
    JournalCrashHook.Points = 0;
    JournalCrashHook.Countdown = crashAt;
    user.Db().Commit(false, true);
    code = static_cast<int>(std::min<int64_t>(JournalCrashHook.Points.load(), kChildFailed - 1));
  } catch (...) {
    code = kChildFailed;
  }
  _exit(code);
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

  static int64_t Encode(const TPairState& pair) { return (pair.A.IdSum << 32) | pair.B.IdSum; }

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
  // Points: the journal's header, each record, the trailer, then each record applied.
  const int records = (points - 2) / 2;
  ASSERT_EQ(points, 2 * records + 2);

  for (const bool restricted : {false, true}) {
    for (const bool reader : {false, true}) {
      for (int k = 1; k <= points; ++k) {
        SCOPED_TRACE(::testing::Message() << "restricted " << restricted << ", reader " << reader
                                          << ", dies after write " << k << " of " << points);
        Restore(dir_.Path(), before_);
        const bool sealed = k >= records + 2;
        // Forked before this process opens anything.
        std::unique_ptr<TDbProcess> waiting;
        if (reader) {
          waiting = std::make_unique<TDbProcess>(dir_.Path());
          ASSERT_EQ(waiting->Do("open"), 0);
        }
        const pid_t committer = StartCommitter(dir_.Path(), restricted, k);
        if (waiting) waiting->Send("pair a,b");
        ASSERT_EQ(ExitCodeOf(committer), kCrashExit);
        if (waiting) {
          const int64_t seen = waiting->Answer();
          EXPECT_TRUE(seen == Encode(beforePair_) || seen == Encode(afterPair)) << seen;
          waiting.reset();
        }
        const TPairState recovered = Recover();
        EXPECT_EQ(recovered, sealed ? afterPair : beforePair_);
        EXPECT_FALSE(OSFileExists(JournalFileName(dir_.Path())));
        EXPECT_EQ(Snapshot(dir_.Path()), sealed ? after : before_);
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace tb
