// A prepared statement keeps its tables open from Prepare until it is freed and runs on them
// again at every execution. Against other processes that must still hold: each execution sees
// what another process committed since the last one, and the table is let go of when the
// statement is freed, so another process's exclusive maintenance then succeeds. While the
// statement lives its shared open stands against an exclusive one, which is refused with the
// sharing error and changes nothing (the rule for any table another process has open). A
// statement whose preparation was refused holds nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

// Runs `sql` in another process; its exit status says whether it ended with `expectedCode`
// (0: no error).
bool OtherProcessRuns(const std::string& directory, const char* sql, int expectedCode) {
  const pid_t child = sqlexectest::StartStatementProcess(
      directory, [sql, expectedCode](sqlexectest::TChildStatements& statements) {
        try {
          statements.Prepare(sql)->Execute();
        } catch (const ETabraEngineError& e) {
          if (e.ErrorCode() != expectedCode) throw;
          return true;
        }
        return expectedCode == 0;
      });
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class SqlPreparedReuse : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    sqlexectest::TLines rows;
    for (int i = 1; i <= 200; ++i)
      rows.push_back(std::to_string(i) + "|" + std::to_string(i % 10) + "|" + std::to_string(i));
    MakeTable("t", "id INTEGER, k INTEGER IDX, w INTEGER", rows);
  }
  std::string Directory() const { return Dir() + "/"; }
};

struct TReuseCase {
  const char* Name;
  const char* Sql;
  bool Live;
};

TEST_F(SqlPreparedReuse, ExecutedAgainAPreparedStatementSeesTheOtherProcessesCommits) {
  const TReuseCase cases[] = {
      {"canned equality", "SELECT id, k FROM t WHERE k = 3", false},
      {"live equality", "SELECT id, k FROM t WHERE k = 3", true},
      {"canned join", "SELECT a.id FROM t a JOIN t b ON a.id = b.w WHERE a.k = 3", false},
  };
  int next = 1000;
  for (const TReuseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.RequestLive = c.Live;
    statement.Prepare(c.Sql);
    const size_t before = sqlexectest::CursorRows(*statement.Execute()).size();
    ASSERT_EQ(before, 20u + size_t(next - 1000));

    const std::string insert = "INSERT INTO t (id, k, w) VALUES (" + std::to_string(next) +
                               ", 3, " + std::to_string(next) + ")";
    ASSERT_TRUE(OtherProcessRuns(Directory(), insert.c_str(), 0));
    ++next;
    EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), before + 1);
    // Once more with nothing changed between: the same rows again.
    EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), before + 1);
  }
}

TEST_F(SqlPreparedReuse, AFreedStatementLetsAnotherProcessesExclusiveMaintenanceRun) {
  const sqlexectest::TLines original = TableRows("t");
  {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare("SELECT id FROM t WHERE k = 3");
    ASSERT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), 20u);
    // Between executions the statement still holds the table: the exclusive open is refused
    // at once, and the table is as it was.
    EXPECT_TRUE(OtherProcessRuns(Directory(), "ALTER TABLE t ADD extra INTEGER", TABRA_OSEACCES));
    EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), 20u);
    EXPECT_EQ(TableRows("t"), original);
  }
  // Freed, the statement no longer holds the files.
  EXPECT_TRUE(OtherProcessRuns(Directory(), "OPTIMIZE TABLE t", 0));
  EXPECT_TRUE(OtherProcessRuns(Directory(), "ALTER TABLE t ADD extra INTEGER", 0));
  EXPECT_EQ(Rows("SELECT COUNT(*) FROM t WHERE extra IS NULL"), sqlexectest::TLines{"200"});
}

TEST_F(SqlPreparedReuse, APreparationRefusedForABadColumnHoldsNoTable) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  EXPECT_THROW(statement.Prepare("SELECT id FROM t WHERE nosuch = 3"), ETabraEngineError);
  // The refused statement still exists; the table is not its to hold.
  EXPECT_TRUE(OtherProcessRuns(Directory(), "OPTIMIZE TABLE t", 0));
  statement.Prepare("SELECT id FROM t WHERE k = 3");
  EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), 20u);
}

}  // namespace
}  // namespace tb
