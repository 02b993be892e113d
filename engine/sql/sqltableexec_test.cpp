// The table and transaction statements executed on real tables: EMPTY TABLE reports the count
// it removed, DROP and RENAME move the files, DROP INDEX never takes a statement that names no
// index for one that names PRIMARY, and the transaction statements refuse what the database's
// state does not allow with the exact execution error.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

// Runs SQL statements through the fixture and then asks the database what became of the table, its
// indexes and its transaction, so the outcome is judged apart from the error text. That text
// begins with the error number, and an empty string stands for success. The tables of cases run in
// order on one database, each case starting from the state the one before it left, so reordering
// them changes what they expect.
class SqlTableExec : public sqlexectest::TSqlTest {
protected:
  // Gives each test three rows and one secondary index beside the declared primary key, so
  // IndexCount("t") starts at 10.
  void SetUp() override {
    MakeTable("t", "id INTEGER PK, name VARCHAR(20) IDX", {"1|a", "2|b", "3|c"});
  }
  bool Exists(const std::string& name) { return Db().TableExists(name, false, false); }
  // Packs two facts into one number: 10 is one secondary index with a declared primary, 0 is no
  // secondary index with the primary still declared, 1 is neither. The cursor is closed again
  // because the next table statement needs the table for exclusive use.
  int32_t IndexCount(const std::string& name) {
    TDataCursor cursor(Db());
    cursor.SetTableName(name);
    cursor.Open();
    const int32_t count = cursor.GetIndexCount();
    const bool defaultPrimary = cursor.HasDefaultPrimaryIndex();
    cursor.Close();
    return count * 10 + (defaultPrimary ? 1 : 0);
  }
  std::string NoTransaction() {
    return "11950 No transaction in progress for " + Db().GetDatabaseName() + " database";
  }
};

TEST_F(SqlTableExec, EmptyTableReportsTheFormerCountAndKeepsTheStructure) {
  EXPECT_EQ(Error("EMPTY TABLE t"), "");
  // The count is taken before the rows are removed; read afterwards it would be 0.
  EXPECT_EQ(Statement().RowsAffected, 3);
  EXPECT_EQ(TableRows("t"), TLines());
  EXPECT_EQ(IndexCount("t"), 10);  // the secondary index is still there
}

TEST_F(SqlTableExec, DropAndRenameTable) {
  struct TCase {
    const char* Sql;
    const char* Error;
    bool TExists, UExists;
  } cases[] = {
      {"DROP TABLE IF EXISTS nosuch", "", true, false},
      {"DROP TABLE IF EXISTS \"\\Memory\\neverMade\"", "", true, false},
      {"RENAME TABLE t TO u", "", false, true},
      {"RENAME TABLE IF EXISTS t TO v", "", false, true},
      {"DROP TABLE u", "", false, false},
      {"DROP TABLE IF EXISTS u", "", false, false},
  };
  // After the rename t is gone, so RENAME TABLE IF EXISTS t TO v returns before it touches a file
  // and u stays as it was.
  for (const TCase& c : cases) {
    EXPECT_EQ(Error(c.Sql), c.Error) << c.Sql;
    EXPECT_EQ(Exists("t"), c.TExists) << c.Sql;
    EXPECT_EQ(Exists("u"), c.UExists) << c.Sql;
  }
  // Without IF EXISTS the same missing table is an error.
  EXPECT_NE(Error("DROP TABLE u"), "");
}

TEST_F(SqlTableExec, RenamedTableKeepsItsRows) {
  ASSERT_EQ(Error("RENAME TABLE t TO u"), "");
  EXPECT_EQ(TableRows("u"), Lines({"1|a", "2|b", "3|c"}));
}

TEST_F(SqlTableExec, DropTableRefusesATableOpenElsewhere) {
  TDataCursor other(Db());
  other.SetTableName("t");
  // Stays open across the DROP, which asks for exclusive use and must therefore fail with the
  // files left in place.
  other.Open();
  EXPECT_NE(Error("DROP TABLE t"), "");
  EXPECT_TRUE(Exists("t"));
}

TEST_F(SqlTableExec, DropIndex) {
  struct TCase {
    const char* Sql;
    std::string Error;
    int32_t Indexes;  // secondary count * 10 + 1 when the primary is the default one
  } cases[] = {
      {"DROP INDEX IF EXISTS t.nosuch", "", 10},
      {"DROP INDEX t.nosuch", "10022 ", 10},
      // No index name: refused, the primary index stays.
      {"DROP INDEX t", "11950 An index name is required in the DROP INDEX SQL statement for "
                       "the table t", 10},
      {"DROP INDEX IF EXISTS t", "11950 An index name is required in the DROP INDEX SQL "
                                 "statement for the table t", 10},
      {"DROP INDEX t.ix_name", "", 0},
      {"DROP INDEX t.Primary", "", 1},
      {"DROP INDEX IF EXISTS t.PRIMARY", "", 1},
  };
  // The count stays at 10 through the four cases that delete nothing, falls to 0 with ix_name and
  // becomes 1 when the primary returns to the default. The last case finds the default primary
  // already there, and IF EXISTS skips the deletion.
  for (const TCase& c : cases) {
    const std::string error = Error(c.Sql);
    EXPECT_EQ(error.substr(0, c.Error.size()), c.Error) << c.Sql << ": " << error;
    EXPECT_EQ(IndexCount("t"), c.Indexes) << c.Sql;
  }
  EXPECT_EQ(TableRows("t"), Lines({"1|a", "2|b", "3|c"}));
}

TEST_F(SqlTableExec, TransactionStatementsRefuseWhatTheStateDoesNotAllow) {
  const std::string inProgress =
      "11950 Transaction already in progress for " + Db().GetDatabaseName() + " database";
  struct TCase {
    const char* Sql;
    std::string Error;
    bool InTransaction;
  } cases[] = {
      {"COMMIT", NoTransaction(), false},
      {"ROLLBACK WORK", NoTransaction(), false},
      {"START TRANSACTION", "", true},
      {"START TRANSACTION", inProgress, true},
      {"COMMIT WORK FLUSH", "", false},
      {"START TRANSACTION WITH t", "", true},
      {"ROLLBACK", "", false},
  };
  // The refused second START TRANSACTION must leave the first one running, as the COMMIT after it
  // still needs a transaction to end.
  for (const TCase& c : cases) {
    EXPECT_EQ(Error(c.Sql), c.Error) << c.Sql;
    EXPECT_EQ(Db().InTransaction(), c.InTransaction) << c.Sql;
  }
}

TEST_F(SqlTableExec, StartTransactionWithTablesRestrictsItToThem) {
  MakeTable("u", "id INTEGER", {});
  // Left out of the WITH list, so the count of 2 shows that the restriction takes the named tables
  // and not every table.
  MakeTable("w", "id INTEGER", {});
  ASSERT_EQ(Error("START TRANSACTION WITH t, u"), "");
  EXPECT_TRUE(Db().Restricted());
  EXPECT_EQ(Db().TransactionTables().size(), 2u);
  ASSERT_EQ(Error("ROLLBACK"), "");
}

TEST_F(SqlTableExec, RollbackDropsAndCommitKeepsTheRowsOfTheTransaction) {
  ASSERT_EQ(Error("START TRANSACTION"), "");
  ASSERT_EQ(Error("INSERT INTO t VALUES (4, 'd')"), "");
  ASSERT_EQ(Error("ROLLBACK"), "");
  EXPECT_EQ(TableRows("t"), Lines({"1|a", "2|b", "3|c"}));
  ASSERT_EQ(Error("START TRANSACTION"), "");
  // Uses key 4 again, which the primary key accepts only if the rollback really removed the first
  // row 4.
  ASSERT_EQ(Error("INSERT INTO t VALUES (4, 'd')"), "");
  ASSERT_EQ(Error("COMMIT"), "");
  EXPECT_EQ(TableRows("t"), Lines({"1|a", "2|b", "3|c", "4|d"}));
}

TEST_F(SqlTableExec, TransactionsOfTheInMemoryDatabaseCommitAndRollBackLikeDiskOnes) {
  // The same statements on the in-memory database of the session as on its folder.
  TDataDirectory* memory = Session().OpenDatabase("Memory", "", false, false, false);
  auto closeMemory = ScopeExit([&] { Session().CloseDatabase(memory); });
  TDirectoryStatementDatabase files(*memory);
  // Each call has a statement of its own, so a transaction that spans several calls is held by the
  // database and not by the statement.
  auto run = [&](const std::string& sql) {
    TQueryStatement statement(&files);
    statement.SetTableResolver(&files);
    statement.Prepare(sql);
    TDataCursor* result = statement.Execute();
    return result != nullptr ? sqlexectest::CursorRows(*result) : TLines();
  };
  run("CREATE TABLE mt (id INTEGER, name VARCHAR(10))");
  // Declared after closeMemory, so it runs first, while the database is still open. Errors are
  // swallowed because this runs during scope exit.
  auto dropTable = ScopeExit([&] { SwallowError([&] { run("DROP TABLE mt"); }); });
  run("INSERT INTO mt VALUES (1, 'a')");
  const struct {
    const char* Start;
    const char* Change;
    const char* End;
    TLines Rows;
  } cases[] = {
      {"START TRANSACTION", "INSERT INTO mt VALUES (2, 'b')", "ROLLBACK", {"1|a"}},
      {"START TRANSACTION", "INSERT INTO mt VALUES (2, 'b')", "COMMIT", {"1|a", "2|b"}},
      {"START TRANSACTION", "UPDATE mt SET name = 'z'", "ROLLBACK", {"1|a", "2|b"}},
      {"START TRANSACTION WITH mt", "DELETE FROM mt WHERE id = 1", "ROLLBACK", {"1|a", "2|b"}},
      {"START TRANSACTION WITH mt", "DELETE FROM mt WHERE id = 1", "COMMIT", {"2|b"}},
  };
  // Committed rows carry over: the second case commits row 2, both later rollbacks return to 1|a
  // and 2|b, and the last commit leaves 2|b alone.
  for (const auto& c : cases) {
    run(c.Start);
    EXPECT_TRUE(memory->InTransaction()) << c.Start;
    run(c.Change);
    run(c.End);
    EXPECT_FALSE(memory->InTransaction()) << c.End;
    EXPECT_EQ(run("SELECT id, name FROM mt ORDER BY id"), c.Rows) << c.Change << " " << c.End;
  }
}

}  // namespace
}  // namespace tb
