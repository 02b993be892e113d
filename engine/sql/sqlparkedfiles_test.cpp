// Statements prepared for each execution find their tables' files kept open by the process
// between them (parkedfiles.h). Another process must still be able to alter, optimise, drop and
// re-create the table right after our statement ends, and our next statement must see what it
// did; a table this process drops and re-creates between two statements is read afresh; and
// statement after statement leaks no descriptor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"
#include "engine/storage/engine/parkedfiles.h"
#include "engine/storage/engine/testing/opendescriptors.h"

namespace tb {
namespace {

using enginetest::OpenDescriptors;

using sqlexectest::ChildRunsStatements;
using sqlexectest::Lines;
using sqlexectest::TLines;

class SqlParkedFiles : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
    GetDataEngine().TableReadLockRetryCount = GetDataEngine().TableWriteLockRetryCount = 60000;
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX",
              {"1|a", "2|b", "3|c", "4|d", "5|e"});
  }
  void TearDown() override { TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit); }

  // Prepares, executes and frees a statement: its rows, or "error <code>".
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
};

TEST_F(SqlParkedFiles, AnotherProcessChangesTheTableRightAfterOurStatementAndWeSeeIt) {
  struct Case {
    const char* what;
    std::vector<std::string> child;
    const char* query;
    TLines expected;  // empty: the error a fresh open reports
  };
  const Case cases[] = {
      {"commit", {"INSERT INTO t VALUES (6, 'f')", "DELETE FROM t WHERE id = 1"},
       "SELECT id, name FROM t", Lines({"2|b", "3|c", "4|d", "5|e", "6|f"})},
      {"alter", {"ALTER TABLE t ADD extra INTEGER"}, "SELECT * FROM t WHERE id = 3",
       Lines({"3|c|NULL"})},
      {"fewer rows, optimised", {"DELETE FROM t WHERE id > 2", "OPTIMIZE TABLE t"},
       "SELECT id, name FROM t WHERE name >= 'a'", Lines({"1|a", "2|b"})},
      {"dropped and re-created",
       {"DROP TABLE t", "CREATE TABLE t (id INTEGER, other VARCHAR(5), PRIMARY KEY (id))",
        "INSERT INTO t VALUES (9, 'z')"},
       "SELECT * FROM t", Lines({"9|z"})},
      {"dropped", {"DROP TABLE t"}, "SELECT * FROM t WHERE id = 3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", {"1|a", "2|b", "3|c", "4|d", "5|e"});
    ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"c"}));
    ASSERT_GE(TParkedFiles::Instance().Count(), 2u);
    ASSERT_TRUE(ChildRunsStatements(Dir() + "/", c.child));
    const TLines seen = Once(c.query);
    if (!c.expected.empty()) {
      EXPECT_EQ(seen, c.expected);
      EXPECT_EQ(Once(c.query), c.expected);
      continue;
    }
    // Gone: the same error as with no file kept.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rfind("error ", 0), 0u) << seen[0];
    TParkedFiles::Instance().SetLimit(0);
    EXPECT_EQ(Once(c.query), seen);
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
  }
}

TEST_F(SqlParkedFiles, ExclusiveMaintenanceWaitsOnlyForTheStatementItself) {
  {
    TQueryStatement held(&StatementDb());
    held.SetTableResolver(&StatementDb());
    held.Prepare("SELECT name FROM t WHERE id = 2");
    held.Execute();
    EXPECT_FALSE(ChildRunsStatements(Dir() + "/", {"ALTER TABLE t ADD refused INTEGER"}));
  }
  EXPECT_TRUE(ChildRunsStatements(Dir() + "/", {"ALTER TABLE t ADD taken INTEGER"}));
  EXPECT_EQ(Once("SELECT * FROM t WHERE id = 2"), Lines({"2|b|NULL"}));
}

TEST_F(SqlParkedFiles, TableThisProcessReCreatesBetweenStatementsIsReadAfresh) {
  EXPECT_EQ(Once("SELECT * FROM t WHERE id = 4"), Lines({"4|d"}));
  // The same name, the same sizes of header and definitions, other columns and rows.
  MakeTable("t", "id INTEGER PK, other VARCHAR(10) IDX", {"4|x", "7|y"});
  EXPECT_EQ(Once("SELECT * FROM t WHERE other = 'x'"), Lines({"4|x"}));
  EXPECT_EQ(Once("SELECT id FROM t WHERE id > 3"), Lines({"4", "7"}));
  EXPECT_EQ(Once("DROP TABLE t"), TLines());
  EXPECT_EQ(TParkedFiles::Instance().Count(), 0u);
  const TLines gone = Once("SELECT * FROM t");
  ASSERT_EQ(gone.size(), 1u);
  EXPECT_EQ(gone[0].rfind("error ", 0), 0u);
}

TEST_F(SqlParkedFiles, StatementAfterStatementLeaksNoDescriptor) {
  ASSERT_EQ(Once("SELECT name FROM t WHERE id = 5"), Lines({"e"}));
  const int start = OpenDescriptors();
  for (int i = 0; i < 10000; ++i) {
    const TLines rows = Once("SELECT name FROM t WHERE id = " + std::to_string(i % 5 + 1));
    if (rows.size() != 1) {
      ADD_FAILURE() << "statement " << i;
      break;
    }
  }
  // A leak shows as more descriptors; fewer is no leak (files an earlier test of the program
  // left to close may close meanwhile).
  EXPECT_LE(OpenDescriptors(), start);
  EXPECT_LE(TParkedFiles::Instance().Count(), TParkedFiles::kDefaultLimit);
}

// A kept file hands back its bytes to any session of the process: an encrypted table's password
// is still asked of each session that opens it.
TEST_F(SqlParkedFiles, EncryptedTableStillWantsThePasswordOfEachSession) {
  TTableDefinition definition;
  definition.Fields.push_back(sqlexectest::ParseColumnSpec("id INTEGER", 1).Field);
  definition.Encrypted = true;
  definition.Password = "s3cret";
  {
    TDataCursor cursor(Db());
    cursor.SetTableName("e");
    cursor.Exclusive = true;
    CreateTable(cursor, definition, true);  // this session now knows the password
  }
  EXPECT_EQ(Once("INSERT INTO e VALUES (7)"), TLines());
  EXPECT_EQ(Once("SELECT id FROM e"), Lines({"7"}));
  ASSERT_GE(TParkedFiles::Instance().Count(), 2u);
  coretest::TDbUser stranger(Dir() + "/");
  stranger.Session().SetPrivateDir(Dir() + "/private/");
  TDirectoryStatementDatabase strangerStatements(stranger.Db());
  auto strangerRuns = [&] {
    try {
      TQueryStatement statement(&strangerStatements);
      statement.SetTableResolver(&strangerStatements);
      statement.Prepare("SELECT id FROM e");
      return sqlexectest::CursorRows(*statement.Execute());
    } catch (const ETabraEngineError& e) {
      return TLines{"error " + std::to_string(e.ErrorCode())};
    }
  };
  const TLines refused = strangerRuns();
  EXPECT_EQ(refused, Lines({"error 10498"}));
  stranger.Session().AddPassword("s3cret");
  EXPECT_EQ(strangerRuns(), Lines({"7"}));
  // And the same refusal with every file opened afresh.
  stranger.Session().RemovePassword("s3cret");
  TParkedFiles::Instance().SetLimit(0);
  EXPECT_EQ(strangerRuns(), refused);
}

}  // namespace
}  // namespace tb
