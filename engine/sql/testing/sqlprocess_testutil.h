// Test support of statements run by other processes: a forked child with the engine restarted
// for it and a session of its own, in which a test's work prepares and executes statements on
// the database the parent made. Included by *_test.cpp files only.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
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

}  // namespace tb::sqlexectest
