// Four processes increment one counter row through a parameterised UPDATE, each 1,000 times,
// every increment inside a transaction of its own started and committed by SQL: no increment
// is lost or doubled, so the counter ends at exactly 4,000.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

constexpr int kWorkers = 4;
constexpr int kIncrements = 1000;

// Executes `statement` with one INTEGER parameter.
void ExecuteWith(TQueryStatement& statement, int32_t value) {
  TStatementParam param{.DataType = FLD_INTEGER, .IsNull = false};
  param.Value.assign(reinterpret_cast<const char*>(&value), sizeof value);
  statement.Execute({&param, 1});
}

// A worker process with its own session: exits 0 when every increment was committed.
pid_t StartWorker(const std::string& directory) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  int code = 1;
  try {
    TDataEngine& engine = GetDataEngine();
    engine.Stop();  // the parent's open files are not this process's to share
    engine.Start(engine.LockFileName);
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount =
        engine.TableTransLockRetryCount = 60000;
    auto* session = static_cast<TDataSession*>(
        engine.AddSession(std::make_unique<TDataSession>(engine)));
    TDataDirectory* database = session->OpenDatabase("Data", directory, false, false, false);
    TDirectoryStatementDatabase statements(*database);
    auto prepared = [&](const char* sql) {
      auto statement = std::make_unique<TQueryStatement>(&statements);
      statement->SetTableResolver(&statements);
      statement->Prepare(sql);
      return statement;
    };
    auto start = prepared("START TRANSACTION");
    auto update = prepared("UPDATE counter SET n = n + ? WHERE id = 1");
    auto commit = prepared("COMMIT");
    for (int i = 0; i < kIncrements; ++i) {
      start->Execute();
      ExecuteWith(*update, 1);
      if (update->RowsAffected != 1) break;
      commit->Execute();
      if (i == kIncrements - 1) code = 0;
    }
  } catch (const std::exception& e) {
    fprintf(stderr, "worker: %s\n", e.what());
  }
  _exit(code);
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
