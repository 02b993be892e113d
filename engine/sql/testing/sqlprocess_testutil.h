// Test support of statements run by other processes: a forked child with the engine restarted
// for it and a session of its own, in which a test's work prepares and executes statements on
// the database the parent made. Included by *_test.cpp files only.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb::sqlexectest {

// Executes `statement` with INTEGER parameters, in order.
inline void ExecuteWithIntegers(TQueryStatement& statement,
                                std::initializer_list<int32_t> values) {
  std::vector<TStatementParam> params;
  for (int32_t value : values) {
    TStatementParam param{.DataType = FLD_INTEGER, .IsNull = false};
    param.Value.assign(reinterpret_cast<const char*>(&value), sizeof value);
    params.push_back(param);
  }
  statement.Execute(params);
}

// The child's statements on the database at the directory it was started on.
class TChildStatements {
public:
  explicit TChildStatements(TDirectoryStatementDatabase& statements) : statements_(statements) {}
  std::unique_ptr<TQueryStatement> Prepare(const char* sql) {
    auto statement = std::make_unique<TQueryStatement>(&statements_);
    statement->SetTableResolver(&statements_);
    statement->Prepare(sql);
    return statement;
  }

private:
  TDirectoryStatementDatabase& statements_;
};

// Forks a child that opens `directory` ("/"-terminated) in a session of its own, with lock
// retries patient enough to wait out the parent, and runs `work`: the child exits 0 when work
// returns true, 1 when it returns false or fails (the error printed). The parent gets the pid.
inline pid_t StartStatementProcess(const std::string& directory,
                                   const std::function<bool(TChildStatements&)>& work) {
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
    TChildStatements child(statements);
    if (work(child)) code = 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "child process: %s\n", e.what());
  }
  _exit(code);
}

// Runs `statements` in a child process of its own, in order; True when all succeeded.
inline bool ChildRunsStatements(const std::string& directory,
                                const std::vector<std::string>& statements) {
  const pid_t pid = StartStatementProcess(directory, [&](TChildStatements& child) {
    for (const std::string& sql : statements) child.Prepare(sql.c_str())->Execute();
    return true;
  });
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A fixture with the two tables of the tests that join while another process writes: a (id
// INTEGER IDX, grp INTEGER) and b (id INTEGER, aid INTEGER IDX, grp INTEGER), ids 1..rows of
// group 0 each, b.aid naming a.id.
class TJoinedTablesTest : public TSqlTest {
protected:
  void MakeJoinedTables(int rows) {
    TLines rowsA, rowsB;
    for (int i = 1; i <= rows; ++i) {
      rowsA.push_back(std::to_string(i) + "|0");
      rowsB.push_back(std::to_string(i) + "|" + std::to_string(i) + "|0");
    }
    MakeTable("a", "id INTEGER IDX, grp INTEGER", rowsA);
    MakeTable("b", "id INTEGER, aid INTEGER IDX, grp INTEGER", rowsB);
  }
};

// A reader's check of a writer process that commits "no batch" or "one whole batch" at a time:
// `statements` run in turn (through `rows`) until the writer exits or maxReads results were
// read; the rows of each result are counted by the group in column `groupColumn`. Every result
// must hold all fixedRows rows of group "0", and besides them no NULL group and at most one
// other group, with all batchRows of its rows. The writer must exit 0. Returns the results
// read and, in withBatch, how many held a batch.
inline int ReadWhileWriterCommits(pid_t writer, const std::vector<std::string>& statements,
                                  const std::function<TLines(const std::string&)>& rows,
                                  size_t groupColumn, int fixedRows, int batchRows,
                                  int maxReads, int& withBatch) {
  int reads = 0;
  withBatch = 0;
  int status = 0;
  pid_t done = 0;
  while ((done = waitpid(writer, &status, WNOHANG)) == 0 && reads < maxReads) {
    const std::string& sql = statements[size_t(reads) % statements.size()];
    std::map<std::string, int> groups;  // group -> rows
    for (const std::string& row : rows(sql)) ++groups[SplitText(row, '|').at(groupColumn)];
    ++reads;
    EXPECT_EQ(groups["0"], fixedRows) << sql << " read " << reads;
    groups.erase("0");
    EXPECT_EQ(groups.count("NULL"), 0u) << sql << ": a batch row without its other half";
    EXPECT_LE(groups.size(), 1u) << sql << ": rows of two batches at once";
    if (!groups.empty()) {
      EXPECT_EQ(groups.begin()->second, batchRows)
          << sql << ": part of batch " << groups.begin()->first;
      ++withBatch;
    }
    if (::testing::Test::HasFailure()) break;
  }
  if (done == 0) EXPECT_EQ(waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return reads;
}

}  // namespace tb::sqlexectest
