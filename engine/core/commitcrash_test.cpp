// A committing process killed at every write of a commit over two tables: afterwards each table
// is wholly as before the transaction or wholly as after it, byte for byte, for a reader that
// was waiting during the commit and for one that comes later.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/core/coretest_util.h"
#include "engine/core/datadirectory.h"
#include "engine/core/datatable.h"
#include "engine/storage/dataengine.h"
#include "engine/storage/journal.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::AppendRecord;
using coretest::CreateSampleTable;
using coretest::ReadPair;
using coretest::TDbProcess;
using coretest::TDbUser;
using coretest::TPairState;
using coretest::TStartedEngine;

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
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A process that runs one transaction over both tables and commits it, ended by the journal's
// crash hook after `crashAt` writes (0: never). Exits with the number of crash points the
// commit passed, or kCrashExit when the hook ended it.
pid_t StartCommitter(const std::string& dir, bool restricted, int64_t crashAt) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = kChildFailed;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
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
    user.Table("a").FlushBuffers(false, false, false, false, true);
    user.Table("b").FlushBuffers(false, false, false, false, true);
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

  static int64_t Encode(const TPairState& pair) { return (pair.A.IdSum << 32) | pair.B.IdSum; }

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
  // Points: the journal's header, each record, the trailer, then each record applied. Up to the
  // trailer the journal is incomplete and dropped; from it on the commit is replayed.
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
        } else {
          EXPECT_TRUE(OSFileExists(JournalFileName(dir_.Path())));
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
