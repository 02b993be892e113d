// Work scopes: inside a scope the table objects stay open between statements, and whatever they
// keep never changes an answer. Rows another process commits between two statements of a scope
// are seen by the second; another process's exclusive work on a kept table (a restructure, an
// index, a repair, a drop) is kept out while the scope is open, goes ahead as soon as it ends,
// and is seen by the statements after it. A copy of a result over a kept table replaces it. The
// end of the scope closes what it kept.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/core/table/datatable.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kRows = 200;

TLines NumberedRows(const std::string& prefix) {
  TLines rows;
  for (int i = 1; i <= kRows; ++i)
    rows.push_back(std::to_string(i) + "|" + prefix + std::to_string(i));
  return rows;
}

// What another process does to table t, and a query with what it must answer afterwards.
struct TCase {
  const char* what;
  std::vector<std::string> child;
  const char* query;
  TLines expected;
};

// A pipe between the test and its child, both ends closed with it.
struct TPipe {
  int fd[2] = {-1, -1};
  TPipe() { EXPECT_EQ(pipe(fd), 0); }
  ~TPipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Send() const { ASSERT_EQ(write(fd[1], "x", 1), 1); }
  // This process only reads: a child that ends without sending ends the read.
  void CloseWriteEnd() {
    close(fd[1]);
    fd[1] = -1;
  }
  bool Receive() const {
    char c = 0;
    return read(fd[0], &c, 1) == 1;
  }
};

class SqlWorkScope : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    GetDataEngine().TableReadLockRetryCount = GetDataEngine().TableWriteLockRetryCount = 60000;
  }
  void TearDown() override {
    while (Db().WorkScopes() > 0) Db().EndWorkScope();
  }

  // A statement prepared for one execution, as one-shot SQL runs: its rows, or "error <code>".
  TLines Once(const std::string& sql) {
    try {
      TQueryStatement statement(&StatementDb());
      statement.SetTableResolver(&StatementDb());
      statement.Prepare(sql);
      TDataCursor* result = statement.Execute();
      return result != nullptr ? sqlexectest::CursorRows(*result) : TLines();
    } catch (const ETabraEngineError& e) {
      return {"error " + std::to_string(e.ErrorCode())};
    }
  }

  // The table object of `name` is held open by the database (no statement uses it now).
  bool KeptOpen(const std::string& name) {
    int index = 0;
    return Db().FindTable(name, index) && Db().Table(static_cast<size_t>(index))->IsOpened() &&
           Db().Table(static_cast<size_t>(index))->OpenReferences() == 0;
  }
};

TEST_F(SqlWorkScope, RowsAnotherProcessCommitsBetweenStatementsOfAScopeAreSeen) {
  const TCase cases[] = {
      {"commit in place", {"UPDATE t SET name = 'z' WHERE id = 3"},
       "SELECT id, name FROM t WHERE id >= 2 AND id <= 4", Lines({"2|n2", "3|z", "4|n4"})},
      {"rows added and removed",
       {"INSERT INTO t VALUES (401, 'n3')", "DELETE FROM t WHERE id = 3"},
       "SELECT id FROM t WHERE name = 'n3'", Lines({"401"})},
      {"every row removed and others added",
       {"DELETE FROM t", "INSERT INTO t VALUES (3, 'r3')", "INSERT INTO t VALUES (150, 'r150')"},
       "SELECT id, name FROM t WHERE id = 3 OR id = 150", Lines({"3|r3", "150|r150"})},
      {"changed inside a transaction committed",
       {"START TRANSACTION", "UPDATE t SET name = 'x' WHERE id = 3", "COMMIT"},
       "SELECT id, name FROM t WHERE id = 3 OR name = 'n3'", Lines({"3|x"})},
      {"changed inside a transaction rolled back",
       {"START TRANSACTION", "UPDATE t SET name = 'x' WHERE id = 3", "ROLLBACK"},
       "SELECT id, name FROM t WHERE id = 3 OR name = 'x'", Lines({"3|n3"})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
    Db().BeginWorkScope();
    ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
    ASSERT_EQ(Once("SELECT id FROM t WHERE name = 'n150'"), Lines({"150"}));
    EXPECT_TRUE(KeptOpen("t"));
    ASSERT_TRUE(sqlexectest::ChildRunsStatements(Dir() + "/", c.child));
    EXPECT_EQ(Once(c.query), c.expected);
    EXPECT_EQ(Once(c.query), c.expected);
    EXPECT_TRUE(KeptOpen("t"));
    Db().EndWorkScope();
    int index = 0;
    EXPECT_FALSE(Db().FindTable("t", index)) << "the end of the scope closes what it kept";
  }
}

TEST_F(SqlWorkScope, ExclusiveWorkOfAnotherProcessWaitsForTheScopeAndIsSeenAfterIt) {
  const TCase cases[] = {
      {"altered", {"ALTER TABLE t ADD extra INTEGER"}, "SELECT * FROM t WHERE id = 3",
       Lines({"3|n3|NULL"})},
      {"optimised", {"OPTIMIZE TABLE t"}, "SELECT id FROM t WHERE name = 'n150'",
       Lines({"150"})},
      {"repaired", {"REPAIR TABLE t FORCEINDEXREBUILD"}, "SELECT id FROM t WHERE name = 'n150'",
       Lines({"150"})},
      {"index added", {"CREATE INDEX ix_both ON t (name, id)"},
       "SELECT id FROM t WHERE name >= 'n150' AND name < 'n151'", Lines({"150"})},
      {"index dropped", {"DROP INDEX t.ix_name"}, "SELECT id FROM t WHERE name = 'n150'",
       Lines({"150"})},
      {"dropped and re-created",
       {"DROP TABLE t", "CREATE TABLE t (id INTEGER, name VARCHAR(10), PRIMARY KEY (id))",
        "INSERT INTO t VALUES (3, 'q')"},
       "SELECT id, name FROM t WHERE id = 3", Lines({"3|q"})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
    Db().BeginWorkScope();
    ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
    ASSERT_TRUE(KeptOpen("t"));
    // The child runs its statements; the first one refused because the table is in use tells
    // the test so and waits for the word to try again, which must then succeed.
    TPipe refused, go;
    const pid_t pid =
        sqlexectest::StartStatementProcess(Dir() + "/", [&](sqlexectest::TChildStatements& child) {
          bool waited = false;
          for (const std::string& sql : c.child) {
            for (;;) {
              try {
                child.Prepare(sql.c_str())->Execute();
                break;
              } catch (const ETabraEngineError& e) {
                if (e.ErrorCode() != TABRA_OSEACCES || waited) throw;
                waited = true;
                refused.Send();
                if (!go.Receive()) return false;
              }
            }
          }
          return waited;
        });
    refused.CloseWriteEnd();
    ASSERT_TRUE(refused.Receive()) << "the child's exclusive work went ahead inside the scope";
    // Still the table as the scope found it, for every statement of the scope.
    EXPECT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
    Db().EndWorkScope();
    go.Send();
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's work did not go ahead once the scope ended";
    Db().BeginWorkScope();
    EXPECT_EQ(Once(c.query), c.expected);
    EXPECT_EQ(Once(c.query), c.expected);
    Db().EndWorkScope();
  }
}

TEST_F(SqlWorkScope, OwnExclusiveWorkInsideAScopeUsesTheKeptTable) {
  MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
  Db().BeginWorkScope();
  Db().BeginWorkScope();  // scopes nest
  ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
  EXPECT_EQ(Once("ALTER TABLE t ADD extra INTEGER"), TLines());
  EXPECT_EQ(Once("SELECT * FROM t WHERE id = 3"), Lines({"3|n3|NULL"}));
  EXPECT_EQ(Once("CREATE INDEX ix_both ON t (name, id)"), TLines());
  EXPECT_EQ(Once("UPDATE t SET name = 'u' WHERE id = 3"), TLines());
  EXPECT_EQ(Once("SELECT id FROM t WHERE name = 'u'"), Lines({"3"}));
  EXPECT_TRUE(KeptOpen("t"));
  EXPECT_EQ(Once("DROP TABLE t"), TLines());
  EXPECT_EQ(Once("SELECT id FROM t"), Lines({"error 11010"}));
  Db().EndWorkScope();
  EXPECT_EQ(Db().WorkScopes(), 1);
  EXPECT_EQ(Once("CREATE TABLE t (id INTEGER, PRIMARY KEY (id))"), TLines());
  EXPECT_EQ(Once("INSERT INTO t VALUES (7)"), TLines());
  EXPECT_EQ(Once("SELECT id FROM t"), Lines({"7"}));
  Db().EndWorkScope();
  EXPECT_EQ(Db().TableCount(), 0u);
}

TEST_F(SqlWorkScope, ACopyOverATableTheScopeKeepsReplacesIt) {
  MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
  MakeTable("u", "id INTEGER PK, name VARCHAR(10) IDX", Lines({"1|old"}));
  Db().BeginWorkScope();
  ASSERT_EQ(Once("SELECT name FROM u WHERE id = 1"), Lines({"old"}));
  EXPECT_TRUE(KeptOpen("u"));
  TDataCursor source(Db());
  source.SetTableName("t");
  source.Open();
  CopyTable(source, Db(), "u", true);
  source.Close();
  EXPECT_EQ(Once("SELECT name FROM u WHERE id = 1 OR id = 150"), Lines({"n1", "n150"}));
  EXPECT_EQ(Once("SELECT id FROM u WHERE name = 'old'"), TLines());
  EXPECT_TRUE(KeptOpen("u"));
  Db().EndWorkScope();
  EXPECT_EQ(Db().TableCount(), 0u);
}

TEST_F(SqlWorkScope, ATransactionInsideAScopeCommitsAndItsTablesStayKept) {
  MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
  Db().BeginWorkScope();
  ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
  Db().StartTransaction(false);
  EXPECT_EQ(Once("UPDATE t SET name = 'c' WHERE id = 3"), TLines());
  Db().Commit({.ForceFlush = true, .End = true});
  EXPECT_TRUE(KeptOpen("t"));
  Db().StartTransaction(false, {"t"});
  EXPECT_EQ(Once("UPDATE t SET name = 'r' WHERE id = 4"), TLines());
  Db().Rollback();
  EXPECT_TRUE(KeptOpen("t"));
  EXPECT_EQ(Once("SELECT id, name FROM t WHERE id = 3 OR id = 4"), Lines({"3|c", "4|n4"}));
  Db().EndWorkScope();
  EXPECT_EQ(Db().TableCount(), 0u);
  // Another process sees the commit.
  ASSERT_TRUE(sqlexectest::ChildRunsStatements(Dir() + "/", {"DELETE FROM t WHERE name = 'c'"}));
  EXPECT_EQ(Once("SELECT id FROM t WHERE id = 3"), TLines());
}

}  // namespace
}  // namespace tb
