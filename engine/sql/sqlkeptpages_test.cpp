// Statements prepared for each execution hand the blocks their tables read to the next statement
// (keptimages.h). Whatever changed the table in between — another process's commit in place,
// an empty and refill to the same rows, ALTER, OPTIMIZE, a drop and re-create, indexes added,
// dropped, re-made or repaired, memos changed alone, encryption, files copied back over
// themselves, a writer killed in its commit whose journal another process replays, another
// session of this process, our own writes, a rollback — the next statement must read the table as it is
// now; an encrypted table's blocks serve only a session with its password; the budget holds;
// the memory goes with the database and in a forked child.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/table/testing/coretest_util.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlprocess_testutil.h"
#include "engine/storage/engine/keptimages.h"
#include "engine/storage/files/imagecache.h"
#include "engine/storage/engine/parkedfiles.h"
#include "engine/storage/engine/testing/opendescriptors.h"

namespace tb {
namespace {

using enginetest::ReadCalls;
using sqlexectest::ChildRunsStatements;
using sqlexectest::Lines;
using sqlexectest::TLines;

constexpr int kRows = 400;

TLines NumberedRows(const std::string& prefix) {
  TLines rows;
  for (int i = 1; i <= kRows; ++i)
    rows.push_back(std::to_string(i) + "|" + prefix + std::to_string(i));
  return rows;
}

// Runs a statement prepared for it alone on `statements`: its rows, or "error <code>".
TLines RunOnce(TDirectoryStatementDatabase& statements, const std::string& sql) {
  try {
    TQueryStatement statement(&statements);
    statement.SetTableResolver(&statements);
    statement.Prepare(sql);
    TDataCursor* result = statement.Execute();
    return result != nullptr ? sqlexectest::CursorRows(*result) : TLines();
  } catch (const ETabraEngineError& e) {
    return {"error " + std::to_string(e.ErrorCode())};
  }
}

class SqlKeptPages : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    TParkedFiles::Instance().Clear();
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
    TKeptImages::SetProcessLimit(TKeptImages::kMaxProcessBytes);
    GetDataEngine().TableReadLockRetryCount = GetDataEngine().TableWriteLockRetryCount = 60000;
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
  }
  void TearDown() override {
    TKeptImages::SetProcessLimit(TKeptImages::kMaxProcessBytes);
    TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
  }

  TLines Once(const std::string& sql) { return RunOnce(StatementDb(), sql); }
  // The OS reads of one statement run alone, which must give `expected`.
  long ReadsOf(const std::string& sql, const TLines& expected) {
    const long before = ReadCalls();
    EXPECT_EQ(Once(sql), expected);
    return ReadCalls() - before;
  }

  // Reads rows by key (index pages and records through the blocks kept between statements),
  // and checks that blocks were left for the next statement.
  void Warm() {
    ASSERT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"n3"}));
    ASSERT_EQ(Once("SELECT id FROM t WHERE name = 'n250'"), Lines({"250"}));
    ASSERT_GT(TKeptImages::ProcessBytes(), 0);
  }
};

TEST_F(SqlKeptPages, KeptBlocksServeTheNextStatementWithoutReadingThemAgain) {
  Warm();
  const char* const lookUp = "SELECT id FROM t WHERE name >= 'n100' AND name < 'n101'";
  const TLines found = Lines({"100"});
  ReadsOf(lookUp, found);
  const long warm = ReadsOf(lookUp, found);
  TKeptImages::SetProcessLimit(0);
  ReadsOf(lookUp, found);  // leaves nothing
  const long cold = ReadsOf(lookUp, found);
  EXPECT_LT(warm, cold);
}

TEST_F(SqlKeptPages, AnotherProcessChangesTheTableBetweenOurStatementsAndWeSeeIt) {
  struct Case {
    const char* what;
    std::vector<std::string> child;
    const char* query;
    TLines expected;
  };
  std::vector<std::string> refill = {"EMPTY TABLE t"};
  for (int i = 1; i <= kRows; ++i)
    refill.push_back("INSERT INTO t VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) +
                     "')");
  const Case cases[] = {
      {"commit in place", {"UPDATE t SET name = 'z' WHERE id = 3"},
       "SELECT id, name FROM t WHERE id >= 2 AND id <= 4", Lines({"2|n2", "3|z", "4|n4"})},
      {"rows added and removed", {"INSERT INTO t VALUES (401, 'n3')", "DELETE FROM t WHERE id = 3"},
       "SELECT id FROM t WHERE name = 'n3'", Lines({"401"})},
      {"emptied and refilled with the same keys", refill,
       "SELECT id, name FROM t WHERE id = 3 OR id = 250", Lines({"3|r3", "250|r250"})},
      {"altered", {"ALTER TABLE t ADD extra INTEGER"}, "SELECT * FROM t WHERE id = 3",
       Lines({"3|n3|NULL"})},
      {"changed and optimised", {"UPDATE t SET name = 'o' WHERE id = 250", "OPTIMIZE TABLE t"},
       "SELECT id FROM t WHERE name = 'o'", Lines({"250"})},
      {"dropped and re-created",
       {"DROP TABLE t", "CREATE TABLE t (id INTEGER, name VARCHAR(10), PRIMARY KEY (id))",
        "CREATE INDEX ix_name ON t (name)", "INSERT INTO t VALUES (3, 'q')"},
       "SELECT id, name FROM t WHERE id = 3", Lines({"3|q"})},
      {"index added", {"CREATE INDEX ix_both ON t (name, id)"},
       "SELECT id FROM t WHERE name = 'n250'", Lines({"250"})},
      {"index dropped", {"DROP INDEX t.ix_name"}, "SELECT id FROM t WHERE name = 'n250'",
       Lines({"250"})},
      {"index dropped and made again on other columns, its pages reused",
       {"DROP INDEX t.ix_name", "CREATE INDEX ix_name ON t (name, id)",
        "CREATE INDEX ix_other ON t (id, name)"},
       "SELECT id FROM t WHERE name >= 'n250' AND name < 'n251'", Lines({"250"})},
      {"indexes rebuilt by repair", {"REPAIR TABLE t FORCEINDEXREBUILD"},
       "SELECT id FROM t WHERE name = 'n250'", Lines({"250"})},
      {"changed inside a transaction rolled back",
       {"START TRANSACTION", "UPDATE t SET name = 'x' WHERE id = 3", "ROLLBACK"},
       "SELECT id, name FROM t WHERE id = 3 OR name = 'x'", Lines({"3|n3"})},
      {"changed inside a transaction committed",
       {"START TRANSACTION", "UPDATE t SET name = 'x' WHERE id = 3", "COMMIT"},
       "SELECT id, name FROM t WHERE id = 3 OR name = 'n3'", Lines({"3|x"})},
      // Last: the table stays behind a password this process does not know.
      {"encrypted", {"ALTER TABLE t ENCRYPTED WITH 'pw'"}, "SELECT name FROM t WHERE id = 3",
       Lines({"error 10498"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
    Warm();
    ASSERT_TRUE(ChildRunsStatements(Dir() + "/", c.child));
    EXPECT_EQ(Once(c.query), c.expected);
    EXPECT_EQ(Once(c.query), c.expected);
  }
}

// What a statement reads with the blocks kept from the last one must be what a statement reads
// with nothing kept.
#define EXPECT_SAME_AS_COLD_READ(sql)                                     \
  do {                                                                  \
    const TLines warm = Once(sql);                                      \
    TParkedFiles::Instance().Clear();                                   \
    EXPECT_EQ(warm, Once(sql)) << "kept blocks served stale rows: " << (sql); \
  } while (false)

// A table whose data file is larger than a file's chunks may hold keeps the records a look-up
// read, one block each: the next statement reads no more than one that finds no record, and
// another process's commit between two statements is seen.
TEST_F(SqlKeptPages, ALargeTablesRecordsFoundByKeyServeTheNextStatementUntilAnotherProcessCommits) {
  constexpr int kPad = 512;
  const int rows = int(TBlockImageCache::kMaxFileBytes / (4 * kPad)) + 100;
  TLines numbered;
  for (int i = 1; i <= rows; ++i)
    numbered.push_back(std::to_string(i) + "|n" + std::to_string(i));
  MakeTable("big",
            "id INTEGER PK, name VARCHAR(10) IDX, p1 CHAR(512), p2 CHAR(512), p3 CHAR(512), "
            "p4 CHAR(512)",
            numbered);
  ASSERT_GT(std::filesystem::file_size(Dir() + "/big.dat"),
            uint64_t(TBlockImageCache::kMaxFileBytes));
  Warm();
  const char* const onBig = "SELECT id FROM big WHERE name = 'n4711' OR name = 'n77'";
  const TLines found = Lines({"77", "4711"});
  ReadsOf(onBig, found);
  const long withRows = ReadsOf(onBig, found);
  const char* const noRow = "SELECT id FROM big WHERE name = 'nx' OR name = 'ny'";
  ReadsOf(noRow, TLines());
  EXPECT_EQ(withRows, ReadsOf(noRow, TLines()));  // the records found cost no read
  ASSERT_TRUE(ChildRunsStatements(Dir() + "/", {"UPDATE big SET name = 'z' WHERE id = 4711"}));
  EXPECT_EQ(Once(onBig), Lines({"77"}));
  EXPECT_EQ(Once("SELECT id, name FROM big WHERE id = 4711 OR name = 'n77'"),
            Lines({"77|n77", "4711|z"}));
  EXPECT_SAME_AS_COLD_READ("SELECT id, name FROM big WHERE id = 4711 OR id = 78");
}

TEST_F(SqlKeptPages, AnotherProcessChangesOnlyMemosAndWeSeeThem) {
  auto memo = [](char c, int i) { return std::string(300, c) + std::to_string(i); };
  TLines rows;
  for (int i = 1; i <= 60; ++i) rows.push_back(std::to_string(i) + "|" + memo('a', i));
  struct Case {
    const char* what;
    std::vector<std::string> child;
    TLines expected;
  };
  const Case cases[] = {
      {"same length in place", {"UPDATE m SET note = '" + memo('b', 3) + "' WHERE id = 3"},
       TLines({"3|" + memo('b', 3), "4|" + memo('a', 4)})},
      {"longer", {"UPDATE m SET note = '" + memo('c', 3) + memo('c', 3) + "' WHERE id = 3"},
       TLines({"3|" + memo('c', 3) + memo('c', 3), "4|" + memo('a', 4)})},
      {"emptied and set again",
       {"UPDATE m SET note = NULL WHERE id = 4", "UPDATE m SET note = '" + memo('d', 4) +
                                                     "' WHERE id = 4"},
       TLines({"3|" + memo('a', 3), "4|" + memo('d', 4)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTable("m", "id INTEGER PK, note MEMO", rows);
    const char* const query = "SELECT id, note FROM m WHERE id >= 3 AND id <= 4";
    ASSERT_EQ(Once(query), TLines({"3|" + memo('a', 3), "4|" + memo('a', 4)}));
    ASSERT_GT(TKeptImages::ProcessBytes(), 0);
    ASSERT_TRUE(ChildRunsStatements(Dir() + "/", c.child));
    EXPECT_EQ(Once(query), c.expected);
    EXPECT_EQ(Once(query), c.expected);
  }
}

TEST_F(SqlKeptPages, TableFilesCopiedBackOverThemselvesAreReadAsCopied) {
  // A restore by copying: the same files (same inodes, kept descriptors still naming them)
  // rewritten with an earlier state of the table.
  Warm();
  TParkedFiles::Instance().Clear();
  const mainttest::TDirFiles saved = mainttest::SaveDir(Dir());
  ASSERT_EQ(Once("UPDATE t SET name = 'w' WHERE id = 3"), TLines());
  ASSERT_EQ(Once("DELETE FROM t WHERE id = 250"), TLines());
  EXPECT_EQ(Once("SELECT id, name FROM t WHERE id = 3 OR name = 'n250'"), Lines({"3|w"}));
  ASSERT_GT(TParkedFiles::Instance().Count(), 0u);
  // The copy also puts back the times of modification the files had (as a copy keeping times
  // does): only the time of the inode's change says that they changed.
  for (const auto& [name, bytes] : saved) {
    const std::string path = Dir() + "/" + name;
    const auto modified = std::filesystem::last_write_time(path);
    {
      std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
      ASSERT_TRUE(out.good()) << name;
      out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::last_write_time(path, modified);
  }
  EXPECT_EQ(Once("SELECT id, name FROM t WHERE id = 3 OR name = 'n250'"),
            Lines({"3|n3", "250|n250"}));
  EXPECT_SAME_AS_COLD_READ("SELECT id, name FROM t WHERE id = 3 OR name = 'n250'");
}

TEST_F(SqlKeptPages, AWriterKilledInItsCommitWhoseJournalAThirdProcessReplays) {
  const std::string update = "UPDATE t SET name = 'k' WHERE id >= 100 AND id < 300";
  const char* const query = "SELECT COUNT(*), MIN(name), MAX(name) FROM t WHERE id >= 90";
  const char* const byName = "SELECT id FROM t WHERE name = 'k' AND id = 150";
  // The writer: a process of its own (the parent's open files are not its to share).
  auto writer = [&] {
    TDataEngine& engine = GetDataEngine();
    engine.Stop();
    engine.Start(engine.LockFileName);
    engine.TableReadLockRetryCount = engine.TableWriteLockRetryCount = 60000;
    mainttest::RunSql(Dir(), update);
  };
  // The crash points of the update's commit, counted on a copy of the table.
  TParkedFiles::Instance().Clear();
  const int commitPoints = mainttest::ExitCodeOf(
      mainttest::StartDying(0, writer));
  ASSERT_GT(commitPoints, 1);
  ASSERT_LT(commitPoints, mainttest::kChildFailed - 1);
  std::set<std::string> outcomes;
  for (const int k : mainttest::CrashPointsToTry(commitPoints, 12)) {
    SCOPED_TRACE(::testing::Message() << "killed at point " << k << " of " << commitPoints);
    MakeTable("t", "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("n"));
    Warm();
    EXPECT_EQ(Once(query), Lines({"311|n100|n99"}));
    ASSERT_EQ(mainttest::ExitCodeOf(mainttest::StartDying(k, writer)),
              mainttest::kCrashExit);
    ASSERT_TRUE(ChildRunsStatements(Dir() + "/", {"SELECT COUNT(*) FROM t"}));
    const TLines seen = Once(query);
    EXPECT_TRUE(seen == Lines({"311|k|n99"}) || seen == Lines({"311|n100|n99"})) << seen[0];
    outcomes.insert(seen.empty() ? std::string() : seen[0]);
    EXPECT_SAME_AS_COLD_READ(query);
    EXPECT_SAME_AS_COLD_READ(byName);
  }
  EXPECT_EQ(outcomes.size(), 2u);  // kills met the commit before and after its journal was whole
}

TEST_F(SqlKeptPages, ChangesOfThisProcessAreSeenByTheNextStatement) {
  Warm();
  // Our own write: the blocks left after it hold what it wrote.
  ASSERT_EQ(Once("UPDATE t SET name = 'w' WHERE id = 3"), TLines());
  EXPECT_GT(TKeptImages::ProcessBytes(), 0);
  EXPECT_EQ(Once("SELECT name FROM t WHERE id = 3"), Lines({"w"}));
  EXPECT_EQ(Once("SELECT id FROM t WHERE name = 'w'"), Lines({"3"}));
  // Another session of this process writes while our blocks are kept.
  {
    coretest::TDbUser other(Dir() + "/");
    TDirectoryStatementDatabase otherStatements(other.Db());
    ASSERT_EQ(RunOnce(otherStatements, "UPDATE t SET name = 'v' WHERE id = 250"), TLines());
  }
  EXPECT_EQ(Once("SELECT name FROM t WHERE id = 250"), Lines({"v"}));
  // A change rolled back.
  ASSERT_EQ(Once("START TRANSACTION"), TLines());
  ASSERT_EQ(Once("UPDATE t SET name = 'x' WHERE id = 4"), TLines());
  EXPECT_EQ(Once("SELECT name FROM t WHERE id = 4"), Lines({"x"}));
  ASSERT_EQ(Once("ROLLBACK"), TLines());
  EXPECT_EQ(Once("SELECT name FROM t WHERE id = 4"), Lines({"n4"}));
  EXPECT_EQ(Once("SELECT id FROM t WHERE name = 'x'"), TLines());
  // Emptied and refilled by this process.
  ASSERT_EQ(Once("EMPTY TABLE t"), TLines());
  ASSERT_EQ(Once("INSERT INTO t VALUES (3, 'e')"), TLines());
  EXPECT_EQ(Once("SELECT id, name FROM t WHERE id >= 1 AND id <= 300"), Lines({"3|e"}));
}

TEST_F(SqlKeptPages, EncryptedTableBlocksServeOnlyASessionWithThePassword) {
  TTableDefinition definition;
  definition.Fields.push_back(sqlexectest::ParseColumnSpec("id INTEGER", 1).Field);
  definition.Fields.push_back(sqlexectest::ParseColumnSpec("name VARCHAR(10)", 2).Field);
  definition.Indexes[0].FieldNumbers[0] = 1;
  definition.Encrypted = true;
  definition.Password = "s3cret";
  {
    TDataCursor cursor(Db());
    cursor.SetTableName("e");
    cursor.Exclusive = true;
    CreateTable(cursor, definition, true);  // this session now knows the password
  }
  for (int i = 1; i <= 50; ++i)
    ASSERT_EQ(Once("INSERT INTO e VALUES (" + std::to_string(i) + ", 'p" + std::to_string(i) +
                   "')"),
              TLines());
  EXPECT_EQ(Once("SELECT name FROM e WHERE id = 7"), Lines({"p7"}));
  ASSERT_EQ(Once("UPDATE e SET name = 'u' WHERE id = 8"), TLines());
  EXPECT_EQ(Once("SELECT id, name FROM e WHERE id >= 7 AND id <= 9"),
            Lines({"7|p7", "8|u", "9|p9"}));
  ASSERT_GT(TKeptImages::ProcessBytes(), 0);
  coretest::TDbUser stranger(Dir() + "/");
  stranger.Session().SetPrivateDir(Dir() + "/private/");
  TDirectoryStatementDatabase strangerStatements(stranger.Db());
  EXPECT_EQ(RunOnce(strangerStatements, "SELECT name FROM e WHERE id = 8"),
            Lines({"error 10498"}));
  stranger.Session().AddPassword("s3cret");
  EXPECT_EQ(RunOnce(strangerStatements, "SELECT name FROM e WHERE id = 8"), Lines({"u"}));
}

TEST_F(SqlKeptPages, TheBudgetHoldsAndTheMemoryGoesWithTheDatabaseAndInAChild) {
  for (const char* name : {"a", "b", "c"})
    MakeTable(name, "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows(name));
  const int64_t limit = 3 * 16384;
  TKeptImages::SetProcessLimit(limit);
  for (const char* name : {"a", "b", "c", "t", "a"}) {
    SCOPED_TRACE(name);
    const std::string prefix = std::string(name) == "t" ? "n" : name;
    EXPECT_EQ(Once(std::string("SELECT id FROM ") + name + " WHERE name = '" + prefix + "7'"),
              Lines({"7"}));
    EXPECT_GT(TKeptImages::ProcessBytes(), 0);
    EXPECT_LE(TKeptImages::ProcessBytes(), limit);
  }
  TKeptImages::SetProcessLimit(TKeptImages::kMaxProcessBytes);
  Warm();
  // A forked child keeps none of the parent's kept files, nor their blocks.
  const pid_t pid = fork();
  if (pid == 0)
    _exit(TParkedFiles::Instance().Count() == 0 && TKeptImages::ProcessBytes() == 0 ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(TKeptImages::ProcessBytes(), 0);
  // Another database object on the directory: its close lets go of every kept block there.
  {
    coretest::TDbUser other(Dir() + "/");
    TDirectoryStatementDatabase otherStatements(other.Db());
    EXPECT_EQ(RunOnce(otherStatements, "SELECT name FROM t WHERE id = 5"), Lines({"n5"}));
  }
  EXPECT_EQ(TKeptImages::ProcessBytes(), 0);
}

TEST_F(SqlKeptPages, TheOldestKeptBlocksGoFirstWhenTheBudgetIsSpent) {
  for (const char* name : {"a", "b"})
    MakeTable(name, "id INTEGER PK, name VARCHAR(10) IDX", NumberedRows("x"));
  auto lookUp = [&](const char* table) {
    return std::string("SELECT id FROM ") + table + " WHERE name >= 'x100' AND name < 'x101'";
  };
  TParkedFiles::Instance().Clear();
  ASSERT_EQ(TKeptImages::ProcessBytes(), 0);
  ReadsOf(lookUp("a"), Lines({"100"}));
  const int64_t oneTable = TKeptImages::ProcessBytes();
  ASSERT_GT(oneTable, 0);
  // Room for one table's blocks: b's statement must push out a's, not its own.
  TKeptImages::SetProcessLimit(oneTable);
  ReadsOf(lookUp("b"), Lines({"100"}));
  EXPECT_EQ(TKeptImages::ProcessBytes(), oneTable);
  const long warmB = ReadsOf(lookUp("b"), Lines({"100"}));
  const long coldA = ReadsOf(lookUp("a"), Lines({"100"}));
  EXPECT_LT(warmB, coldA);
  EXPECT_LE(TKeptImages::ProcessBytes(), oneTable);
}

}  // namespace
}  // namespace tb
