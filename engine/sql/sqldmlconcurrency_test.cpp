// Four processes increment one counter row through a parameterised UPDATE, each 1,000 times,
// every increment inside a transaction of its own started and committed by SQL: no increment
// is lost or doubled, so the counter ends at exactly 4,000.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

constexpr int kWorkers = 4;
constexpr int kIncrements = 1000;

// A worker process with its own session: exits 0 when every increment was committed.
pid_t StartWorker(const std::string& directory) {
  return sqlexectest::StartStatementProcess(directory, [](sqlexectest::TChildStatements& child) {
    auto start = child.Prepare("START TRANSACTION");
    auto update = child.Prepare("UPDATE counter SET n = n + ? WHERE id = 1");
    auto commit = child.Prepare("COMMIT");
    for (int i = 0; i < kIncrements; ++i) {
      start->Execute();
      sqlexectest::ExecuteWithIntegers(*update, {1});
      if (update->RowsAffected != 1) return false;
      commit->Execute();
    }
    return true;
  });
}

class SqlDmlConcurrency : public sqlexectest::TSqlTest {};

TEST_F(SqlDmlConcurrency, FourProcessesIncrementingOneRowLoseNothing) {
  MakeTable("counter", "id INTEGER PK, n INTEGER", {"1|0"});
  std::vector<pid_t> workers;
  for (int w = 0; w < kWorkers; ++w) workers.push_back(StartWorker(Dir() + "/"));
  for (pid_t pid : workers) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TDataCursor cursor(Db());
  cursor.SetTableName("counter");
  cursor.FieldNumberMode = true;
  cursor.Open();
  EXPECT_EQ(sqlexectest::CursorRows(cursor),
            sqlexectest::Lines({"1|4000"}));
}

}  // namespace
}  // namespace tb
