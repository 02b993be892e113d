// INSERT, UPDATE and DELETE prepared and run against a table that changed since the last
// statement: a statement run once, after each kind of change of its table (by this process or
// another), answers as a fresh one would; a preparation refused holds nothing; a target that
// cannot be opened yet gives the error it always gave; a prepared statement kept between runs
// writes each run once.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"

namespace tb {
namespace {

using sqlexectest::TLines;

class SqlDmlPrepareOpen : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    MakeTable("t", "id INTEGER, v INTEGER", {"1|10", "2|20", "3|30"});
    MakeTable("u", "x INTEGER", {"1"});
  }
  // The fixture's statement (which holds its tables) moved off t.
  void LetGoOfT() { Rows("SELECT x FROM u"); }
  std::string Directory() const { return Dir() + "/"; }
  bool OtherProcessRuns(const std::vector<std::string>& statements) {
    return sqlexectest::ChildRunsStatements(Directory(), statements);
  }
};

// Each change of the table, then a data change run once and read back from the table.
TEST_F(SqlDmlPrepareOpen, AStatementRunOnceSeesEveryKindOfChangeOfItsTable) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Change;  // run before the data change
    bool ByOtherProcess;
    const char* DataChange;
    const char* Check;
    TLines Expected;
  };
  const TCase cases[] = {
      {"ALTER adds a column", {"ALTER TABLE t ADD w INTEGER"}, false,
       "INSERT INTO t (id, v, w) VALUES (4, 40, 400)", "SELECT id, w FROM t WHERE id = 4",
       {"4|400"}},
      {"ALTER by another process", {"ALTER TABLE t ADD w INTEGER"}, true,
       "UPDATE t SET w = v * 2 WHERE id = 2", "SELECT id, w FROM t WHERE w IS NOT NULL",
       {"2|40"}},
      {"OPTIMIZE", {"OPTIMIZE TABLE t"}, false, "DELETE FROM t WHERE id = 1",
       "SELECT id FROM t", {"2", "3"}},
      {"REPAIR by another process", {"REPAIR TABLE t"}, true, "DELETE FROM t WHERE v > 15",
       "SELECT id FROM t", {"1"}},
      {"CREATE INDEX", {"CREATE INDEX iv ON t (v)"}, false, "UPDATE t SET v = 5 WHERE v = 30",
       "SELECT id FROM t WHERE v = 5", {"3"}},
      {"DROP INDEX by another process", {"CREATE INDEX iv ON t (v)", "DROP INDEX t.iv"}, true,
       "INSERT INTO t (id, v) VALUES (9, 90)", "SELECT id FROM t WHERE v = 90", {"9"}},
      {"DROP and CREATE with other columns",
       {"DROP TABLE t", "CREATE TABLE t (v VARCHAR(10), id INTEGER)"}, false,
       "INSERT INTO t VALUES ('x', 7)", "SELECT id, v FROM t", {"7|x"}},
      {"DROP and CREATE by another process",
       {"DROP TABLE t", "CREATE TABLE t (k INTEGER, id INTEGER, v INTEGER)"}, true,
       "INSERT INTO t (id, v) VALUES (8, 80)", "SELECT k, id, v FROM t", {"NULL|8|80"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Rows("DROP TABLE t");
    MakeTable("t", "id INTEGER, v INTEGER", {"1|10", "2|20", "3|30"});
    // A first data change leaves nothing of the table's old shape behind.
    Rows("UPDATE t SET v = v WHERE id = 1");
    LetGoOfT();
    if (c.ByOtherProcess) {
      ASSERT_TRUE(OtherProcessRuns(c.Change));
    } else {
      for (const std::string& sql : c.Change) Rows(sql);
    }
    Rows(c.DataChange);
    EXPECT_EQ(sqlexectest::Sorted(Rows(c.Check)), c.Expected);
  }
}

TEST_F(SqlDmlPrepareOpen, APreparationRefusedAfterTheTargetOpenedHoldsNoTable) {
  const char* refused[] = {
      "INSERT INTO t (id, nosuch) VALUES (1, 2)",
      "INSERT INTO t (id, v) VALUES (1)",
      "UPDATE t SET v = 1 WHERE nosuch = 3",
      "DELETE FROM t WHERE nosuch = 3",
  };
  for (const char* sql : refused) {
    SCOPED_TRACE(sql);
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    LetGoOfT();
    EXPECT_THROW(statement.Prepare(sql), ETabraEngineError);
    // The refused statement still exists; the table is not its to hold.
    EXPECT_TRUE(OtherProcessRuns({"OPTIMIZE TABLE t"}));
  }
  EXPECT_EQ(TableRows("t"), (TLines{"1|10", "2|20", "3|30"}));
}

TEST_F(SqlDmlPrepareOpen, AMissingTargetGivesTheErrorADescriptionGives) {
  // The same missing table named by a SELECT (described by opening it) and by each data change.
  const std::string missing = Error("SELECT * FROM nosuch");
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(Error("INSERT INTO nosuch (id) VALUES (1)"), missing);
  EXPECT_EQ(Error("UPDATE nosuch SET id = 1"), missing);
  EXPECT_EQ(Error("DELETE FROM nosuch"), missing);
}

TEST_F(SqlDmlPrepareOpen, APreparedDataChangeKeptBetweenRunsWritesEachRunOnce) {
  TQueryStatement insert(&StatementDb());
  insert.SetTableResolver(&StatementDb());
  insert.Prepare("INSERT INTO t (id, v) VALUES (?, ?)");
  TQueryStatement update(&StatementDb());
  update.SetTableResolver(&StatementDb());
  update.Prepare("UPDATE t SET v = v + 1 WHERE id = ?");
  for (int32_t id = 4; id <= 6; ++id) {
    sqlexectest::ExecuteWithIntegers(insert, {id, id * 10});
    sqlexectest::ExecuteWithIntegers(update, {id});
  }
  EXPECT_EQ(TableRows("t"), (TLines{"1|10", "2|20", "3|30", "4|41", "5|51", "6|61"}));
}

}  // namespace
}  // namespace tb
