// Two processes on one table: one updates random records in transactions (never an indexed
// column), the other walks the table in index order again and again. Every walk returns each
// record exactly once, in key order, and each record wholly as some committed transaction left
// it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/testing/coretest_util.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::TDbUser;
using recordtest::OpenCursor;
using recordtest::TRecordImage;
using recordtest::kCode;
using recordtest::kName;

constexpr int32_t kRecords = 400;
constexpr int kTransactions = 150;
constexpr int kPerTransaction = 40;
constexpr int32_t kByCode = 1;  // index slot of Code

std::string CodeOf(int32_t i) {
  std::string code = std::to_string(i);
  return "C" + std::string(4 - code.size(), '0') + code;
}

// In a child: kTransactions transactions, each giving kPerTransaction random records the name
// "<code>:<transaction>" and committing. Exits 0 when all went through.
pid_t StartUpdater(const std::string& dir) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 1;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    TDbUser user(dir);
    auto cursor = OpenCursor(user.Db(), "t");
    std::mt19937 random(5);
    for (int t = 1; t <= kTransactions; ++t) {
      user.Db().StartTransaction(false);
      std::set<int32_t> done;
      while (static_cast<int>(done.size()) < kPerTransaction) {
        const int32_t slot = static_cast<int32_t>(random() % kRecords) + 1;
        if (!done.insert(slot).second) continue;
        cursor->ReadPhysicalRecord(slot);
        TRecordImage r(*cursor);
        r.LoadCurrent();
        cursor->GetCurrentRecord(r.Data(), true);
        r.SetText(kName, r.Text(kCode) + ":" + std::to_string(t));
        cursor->ModifyRecord(r.Data(), {.UnlockAfter = true});
      }
      user.Db().Commit({.End = true});
    }
    code = 0;
  } catch (...) {
    code = 2;
  }
  _exit(code);
}

// One walk in Code order: what is wrong with it, empty when nothing is.
std::string WalkProblems(TDataCursor& cursor) {
  cursor.SwitchIndex(kByCode);
  cursor.SetToBegin();
  TRecordImage r(cursor);
  std::set<int32_t> ids;
  std::string last, problems;
  while (cursor.GetNextRecord(r.Data()) == 0) {
    const std::string code = r.Text(kCode), name = r.Text(kName);
    if (!ids.insert(r.Int(recordtest::kId)).second) problems += "twice " + code + "; ";
    if (code <= last) problems += "out of order " + code + "; ";
    const bool original = name == "item";
    if (!original && (name.rfind(code + ":", 0) != 0 ||
                      std::stoi(name.substr(code.size() + 1)) > kTransactions))
      problems += "record " + code + " holds " + name + "; ";
    last = code;
  }
  if (ids.size() != static_cast<size_t>(kRecords))
    problems += "walk saw " + std::to_string(ids.size()) + " records; ";
  cursor.SwitchIndex(0);
  return problems;
}

TEST(WalkUpdateTest, EveryWalkSeesEachRecordOnceAndWhollyCommitted) {
  coretest::TStartedEngine engine;
  TTestTempDir dir;
  {
    TDbUser setup(dir.Path());
    recordtest::CreateItemsTable(setup.Db(), "t");
    auto cursor = OpenCursor(setup.Db(), "t");
    setup.Db().StartTransaction(false);
    // Codes in reverse order of the slots, so that the walk jumps about the data file.
    for (int32_t i = 0; i < kRecords; ++i)
      recordtest::AppendItem(*cursor, CodeOf(kRecords - i), i % 7);
    setup.Db().Commit({.End = true});
  }
  const pid_t updater = StartUpdater(dir.Path());
  int walks = 0;
  {
    TDbUser user(dir.Path());
    auto cursor = OpenCursor(user.Db(), "t");
    for (;;) {
      int status = 0;
      const bool finished = waitpid(updater, &status, WNOHANG) == updater;
      const std::string problems = WalkProblems(*cursor);
      ++walks;
      ASSERT_EQ(problems, "") << "walk " << walks;
      if (finished) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        break;
      }
    }
  }
  RecordProperty("walks", walks);
  EXPECT_GT(walks, 1);
}

}  // namespace
}  // namespace tb
