// Several processes appending to one table at once, each through its own session and cursor,
// part of the time inside transactions: no record is lost or doubled, every record keeps the
// values it was given and draws its own identifiers, and every index holds each record once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/cursor/testing/recordtest_util.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/testing/coretest_util.h"
#include "engine/storage/engine/dataengine.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using coretest::RaisedCode;
using coretest::TDbUser;
using coretest::TStartedEngine;
using recordtest::AppendItem;
using recordtest::CreateItemsTable;
using recordtest::kCode;
using recordtest::kId;
using recordtest::kQty;
using recordtest::OpenCursor;
using recordtest::TLiveRecord;
using recordtest::TRecordImage;
using recordtest::VerifyTable;

constexpr int kWorkers = 4;
constexpr int kRecordsPerWorker = 500;
constexpr int kBlock = 25;  // records per transaction, and per run outside one

std::string CodeOf(int worker, int i) { return "w" + std::to_string(worker) + "-" + std::to_string(i); }

// A worker process: appends its records in blocks, every other block inside a transaction.
// Exits 0 when every append succeeded, 1 otherwise.
pid_t StartWorker(const std::string& dir, int worker) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 1;
  try {
    GetDataEngine().Start(GetDataEngine().LockFileName);
    TDbUser user(dir);
    auto cursor = OpenCursor(user.Db(), "items");
    for (int first = 0; first < kRecordsPerWorker; first += kBlock) {
      const bool transaction = (first / kBlock) % 2 == worker % 2;
      if (transaction) user.Db().StartTransaction(false, {"items"});
      for (int i = first; i < first + kBlock; ++i)
        AppendItem(*cursor, CodeOf(worker, i), worker * 10000 + i);
      if (transaction) user.Db().Commit({.End = true});
    }
    code = 0;
  } catch (...) {
    code = 1;
  }
  _exit(code);
}

class RecordConcurrencyTest : public ::testing::Test {
protected:
  TStartedEngine engine_;
  TTestTempDir dir_;
};

TEST_F(RecordConcurrencyTest, FourProcessesAppendingTogetherLoseAndDoubleNothing) {
  {
    TDbUser setup(dir_.Path());
    CreateItemsTable(setup.Db(), "items");
  }
  // Forked while this process holds no file of the database.
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) workers.push_back(StartWorker(dir_.Path(), w));
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  TDbUser user(dir_.Path());
  auto cursor = OpenCursor(user.Db(), "items");
  std::vector<TLiveRecord> live;
  EXPECT_EQ(VerifyTable(*cursor, &live), "");
  ASSERT_EQ(live.size(), size_t(kWorkers * kRecordsPerWorker));
  EXPECT_EQ(cursor->GetTableRecordCount(), kWorkers * kRecordsPerWorker);

  std::map<std::string, int32_t> qtyByCode;
  std::set<int32_t> ids, recordIds;
  for (const TLiveRecord& r : live) {
    TRecordImage image(*cursor);
    std::memcpy(image.Data(), r.Image.data(), r.Image.size());
    EXPECT_TRUE(qtyByCode.emplace(image.Text(kCode), image.Int(kQty)).second)
        << image.Text(kCode);
    ids.insert(image.Int(kId));
    recordIds.insert(image.RecordID());
  }
  for (int w = 0; w < kWorkers; ++w)
    for (int i = 0; i < kRecordsPerWorker; ++i) {
      auto it = qtyByCode.find(CodeOf(w, i));
      ASSERT_NE(it, qtyByCode.end()) << CodeOf(w, i);
      EXPECT_EQ(it->second, w * 10000 + i);
    }
  // Identifiers drawn one after another: 1 .. 2000 each once.
  EXPECT_EQ(ids.size(), live.size());
  EXPECT_EQ(*ids.begin(), 1);
  EXPECT_EQ(*ids.rbegin(), kWorkers * kRecordsPerWorker);
  EXPECT_EQ(recordIds.size(), live.size());
  EXPECT_EQ(*recordIds.rbegin(), kWorkers * kRecordsPerWorker);
  EXPECT_EQ(cursor->GetLastAutoInc(), kWorkers * kRecordsPerWorker);
}

// A unique index's check must see what another process committed between two of our appends,
// although our own first append has just walked and changed the same tree and holds its pages.
TEST_F(RecordConcurrencyTest, KeyAnotherProcessCommittedBetweenTwoOfOurAppendsIsADuplicate) {
  {
    TDbUser setup(dir_.Path());
    CreateItemsTable(setup.Db(), "items");
  }
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  // Forked while this process holds no file of the database; it appends when told to.
  const pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      char signal = 0;
      if (read(go[0], &signal, 1) == 1) {
        GetDataEngine().Start(GetDataEngine().LockFileName);
        TDbUser user(dir_.Path());
        auto cursor = OpenCursor(user.Db(), "items");
        for (int i = 0; i < 40; ++i) AppendItem(*cursor, "c" + std::to_string(i), i);
        code = 0;
      }
    } catch (...) {
      code = 1;
    }
    const char answer = char(code);
    _exit(write(done[1], &answer, 1) == 1 ? code : 1);
  }
  TDbUser user(dir_.Path());
  auto cursor = OpenCursor(user.Db(), "items");
  // Ours on both sides of the child's keys, so that theirs land in the leaves we walk.
  for (int i = 0; i < 40; ++i) AppendItem(*cursor, "b" + std::to_string(i), i);
  for (int i = 0; i < 40; ++i) AppendItem(*cursor, "d" + std::to_string(i), i);
  ASSERT_EQ(write(go[1], "x", 1), 1);
  char answer = 1;
  ASSERT_EQ(read(done[0], &answer, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 && answer == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) close(fd);

  for (int i = 0; i < 40; i += 7)
    EXPECT_EQ(RaisedCode([&] { AppendItem(*cursor, "c" + std::to_string(i), 100 + i); }), 9729)
        << i;
  EXPECT_EQ(RaisedCode([&] { AppendItem(*cursor, "b3", 1); }), 9729);
  AppendItem(*cursor, "c40", 40);
  AppendItem(*cursor, "c", 41);
  std::vector<TLiveRecord> live;
  EXPECT_EQ(VerifyTable(*cursor, &live), "");
  EXPECT_EQ(live.size(), size_t(40 * 3 + 2));
}

}  // namespace
}  // namespace tb
