// A statement holds the read locks of the tables it reads from its start to its end, a SELECT
// INTO a working table as much as a SELECT: another process's writer is refused while the
// statement is half-way through its rows, a patient one goes ahead as soon as the statement
// ends, and a statement that raises in the middle leaves no lock behind. The middle of the
// statement is a custom function in its select list, called for each row it writes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"
#include "engine/storage/engine/enginehooks.h"

namespace tb {
namespace {

constexpr int kRows = 50;

// A writer in another process, driven through two pipes: for each command it inserts one row
// into table a and answers with the engine error code (0 once committed). 't' tries the locks
// once, without waiting; 'w' waits for them as long as it takes.
class TWriterProcess {
public:
  explicit TWriterProcess(const std::string& directory) {
    if (pipe(commands_) != 0 || pipe(answers_) != 0) ADD_FAILURE() << "no pipe";
    auto work = [this](sqlexectest::TChildStatements& child) {
      close(commands_[1]);
      close(answers_[0]);
      auto insert = child.Prepare("INSERT INTO a (id, grp) VALUES (?, 1)");
      int32_t id = 1000;
      char command = 0;
      while (read(commands_[0], &command, 1) == 1 && command != 'q') {
        TDataEngine& engine = GetDataEngine();
        const uint16_t retries = command == 't' ? 0 : 60000;
        engine.TableWriteLockRetryCount = engine.TableTransLockRetryCount = retries;
        int32_t code = 0;
        try {
          sqlexectest::ExecuteWithIntegers(*insert, {++id});
        } catch (const ETabraEngineError& e) {
          code = e.ErrorCode();
        }
        if (write(answers_[1], &code, sizeof code) != ssize_t(sizeof code)) return false;
      }
      return true;
    };
    pid_ = sqlexectest::StartStatementProcess(directory, work);
    close(commands_[0]);
    close(answers_[1]);
  }
  ~TWriterProcess() {
    Send('q');
    close(commands_[1]);
    int status = 0;
    EXPECT_EQ(waitpid(pid_, &status, 0), pid_);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(answers_[0]);
  }
  TWriterProcess(const TWriterProcess&) = delete;
  TWriterProcess& operator=(const TWriterProcess&) = delete;

  void Send(char command) {
    if (write(commands_[1], &command, 1) != 1) ADD_FAILURE() << "the writer is gone";
  }
  // Waits for the answer to the oldest command not yet answered.
  int32_t Answer() {
    int32_t code = -1;
    if (read(answers_[0], &code, sizeof code) != ssize_t(sizeof code)) ADD_FAILURE() << "no answer";
    return code;
  }

private:
  int commands_[2] = {-1, -1};
  int answers_[2] = {-1, -1};
  pid_t pid_ = -1;
};

class SqlReadHold : public sqlexectest::TJoinedTablesTest {
protected:
  void SetUp() override {
    savedFunctions_ = GetDataEngine().CustomFunctions;
    savedHook_ = GetDataEngine().Hooks.OnCustomFunction;
    TCustomFunctionDef midway;
    midway.Name = "MIDWAY";
    midway.ResultType = FLD_INTEGER;
    midway.ParamCount = 1;
    midway.ParamTypes[0] = FLD_INTEGER;
    GetDataEngine().CustomFunctions = {midway};
    // MIDWAY(x) answers 0, and runs the test's step at its first call once armed.
    GetDataEngine().Hooks.OnCustomFunction = [this](const TCustomFunctionCall&,
                                                   std::vector<uint8_t>& result) {
      if (armed_ && calls_++ == 0) midway_();
      result.assign(4, 0);
      return true;
    };
  }
  void TearDown() override {
    GetDataEngine().CustomFunctions = savedFunctions_;
    GetDataEngine().Hooks.OnCustomFunction = savedHook_;
  }

  // Prepares `sql`, then executes it with `midway` run at the first row it computes; the
  // engine error code the execution raised (0 for none) and, in rows, the rows it wrote.
  int32_t ExecuteWithMidway(const std::string& sql, std::function<void()> midway, int32_t& rows) {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(sql);
    midway_ = std::move(midway);
    armed_ = true;
    calls_ = 0;
    int32_t code = 0;
    try {
      statement.Execute();
      rows = statement.RowsAffected;
    } catch (const ETabraEngineError& e) {
      code = e.ErrorCode();
    }
    armed_ = false;
    EXPECT_GT(calls_, 0) << sql << ": the statement never reached its rows";
    return code;
  }

private:
  std::vector<TCustomFunctionDef> savedFunctions_;
  std::function<bool(const TCustomFunctionCall&, std::vector<uint8_t>&)> savedHook_;
  std::function<void()> midway_;
  bool armed_ = false;
  int calls_ = 0;
};

TEST_F(SqlReadHold, AWriterWaitsForTheWholeStatementAndGoesAheadWhenItEndsAlsoOnAnError) {
  struct TCase {
    const char* Sql;
    int32_t Error;  // raised half-way through the rows (0: none)
  };
  // MIDWAY comes first in each select list, so the row on which a later column overflows has
  // called it already.
  const TCase cases[] = {
      {"SELECT MIDWAY(a.id) AS m, a.id, b.grp INTO r FROM a LEFT OUTER JOIN b ON a.id = b.aid", 0},
      {"SELECT MIDWAY(a.id) AS m, a.id, b.grp INTO r FROM a JOIN b ON b.aid = a.id "
       "WHERE a.id IN (SELECT aid FROM b)",
       0},
      {"SELECT MIDWAY(a.id) AS m, a.id * 2000000000 AS big INTO r FROM a JOIN b ON a.id = b.aid",
       TABRA_SQLEXEC},
      {"SELECT MIDWAY(a.id) AS m, a.id, b.grp FROM a LEFT OUTER JOIN b ON a.id = b.aid", 0},
      {"SELECT MIDWAY(a.id) AS m, a.id * 2000000000 AS big FROM a JOIN b ON a.id = b.aid",
       TABRA_SQLEXEC},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    MakeJoinedTables(kRows);
    TWriterProcess writer(Dir() + "/");
    int32_t rows = -1;
    const int32_t error = ExecuteWithMidway(
        c.Sql,
        [&] {
          // Half-way through the statement: a writer that does not wait is refused, and a
          // patient one starts waiting.
          writer.Send('t');
          EXPECT_EQ(writer.Answer(), TABRA_WRITELOCK);
          writer.Send('w');
        },
        rows);
    EXPECT_EQ(error, c.Error);
    // The patient writer's row came after the statement's: it is not among the rows written.
    if (c.Error == 0) EXPECT_EQ(rows, kRows);
    // The statement ended, whichever way: the waiting writer commits, and one that does not
    // wait finds no lock left either.
    EXPECT_EQ(writer.Answer(), 0);
    writer.Send('t');
    EXPECT_EQ(writer.Answer(), 0);
  }
}

}  // namespace
}  // namespace tb
