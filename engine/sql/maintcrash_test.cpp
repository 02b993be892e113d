// Table maintenance killed part-way: a child process runs ALTER TABLE, OPTIMIZE TABLE, CREATE
// INDEX or REPAIR ... FORCEINDEXREBUILD and is killed at each of its crash points in turn (the
// commit journal's writes, every record copied into a work table, every step of the swap of the
// table's files). Afterwards the table opens, verifies and is exactly as before or exactly as
// after the statement (fields, indexes, rows), and the directory holds nothing but the table's
// files and their backups.
//
// CI tries a bounded sample of the points of each statement; TB_MAINT_CRASH_SWEEP=all tries
// every one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/tabletransfer.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using namespace mainttest;

constexpr int kPointBudget = 24;
// Room an import's caches are given where their filling is to end its batches.
constexpr int64_t kSmallImportCaches = 160 * 1024;

struct TMaintCase {
  const char* Name;
  const char* Sql;
  bool Changes = true;  // the statement changes fields, indexes or rows
};

class MaintCrashBase : public ::testing::Test {
protected:
  void SetUp() override {
    SCOPED_TRACE("setup");
    std::vector<std::string> sqls = {
        "CREATE TABLE t (id INTEGER, name VARCHAR(20), note MEMO, amt FLOAT, PRIMARY KEY (id))",
        "CREATE INDEX ix_name ON t (name)"};
    for (int id = 1; id <= 12; ++id) {
      const std::string note = id % 3 == 0 ? "NULL" : "'memo of " + std::to_string(id) + "'";
      sqls.push_back("INSERT INTO t VALUES (" + std::to_string(id) + ", 'n" +
                     std::to_string(13 - id) + "', " + note + ", " + std::to_string(id * 2) +
                     ".5)");
    }
    RunSqls(dir_.Path(), sqls);
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
};

class MaintCrash : public MaintCrashBase, public ::testing::WithParamInterface<TMaintCase> {};

TEST_P(MaintCrash, TableIsWhollyOldOrNewWhereverTheStatementDies) {
  const std::string& dir = dir_.Path();
  const std::string sql = GetParam().Sql;
  const TTableShape before = ShapeOf(dir, "t");
  ASSERT_TRUE(before.Sound) << before;
  const TDirFiles saved = SaveDir(dir);

  // A run to the end tells how many points the statement passes, and gives the state after.
  const int points = ExitCodeOf(StartDying(0, [&] { RunSql(dir, sql); }));
  ASSERT_GT(points, 2);
  ASSERT_LT(points, kChildFailed - 1);
  const TTableShape after = ShapeOf(dir, "t");
  ASSERT_TRUE(after.Sound) << after;
  if (GetParam().Changes) ASSERT_NE(after, before);
  std::set<std::string> allowed;
  for (const auto& [name, bytes] : saved) allowed.insert(name);
  for (const std::string& name : FileNames(dir)) allowed.insert(name);

  for (const int k : CrashPointsToTry(points, kPointBudget)) {
    SCOPED_TRACE(::testing::Message() << sql << ": dies at point " << k << " of " << points);
    RestoreDir(dir, saved);
    ASSERT_EQ(ExitCodeOf(StartDying(k, [&] { RunSql(dir, sql); })), kCrashExit);
    TTableShape found;
    ASSERT_NO_THROW(found = ShapeOf(dir, "t"));
    EXPECT_TRUE(found.Sound) << found;
    EXPECT_TRUE(found == before || found == after) << found << "\nbefore: " << before
                                                   << "\nafter: " << after;
    for (const std::string& name : FileNames(dir))
      EXPECT_TRUE(allowed.count(name) == 1) << "left behind: " << name;
    if (::testing::Test::HasFailure()) return;
  }
}

// An import of 2,500 lines (ids 101 .. 2600) into t, run to its end once and then killed at each
// point tried. Killed anywhere, it leaves the table sound, holding the file's rows up to some
// line (every batch committed before the kill and nothing of the one under way), and nothing
// behind in the directory. Returns the numbers of the file's rows the killed runs left.
class MaintCrashImport : public MaintCrashBase {
protected:
  std::set<size_t> KillImport() {
    const std::string& dir = dir_.Path();
    {
      std::ofstream csv(dir + "/in.csv", std::ios::binary);
      for (int id = 101; id <= 2600; ++id) csv << id << ",imported " << id << "," << id << "\r\n";
    }
    const std::string sql = "IMPORT TABLE t FROM \"in.csv\" COLUMNS (id, name, amt)";
    const TTableShape before = ShapeOf(dir, "t");
    const TDirFiles saved = SaveDir(dir);
    const int points = ExitCodeOf(StartDying(0, [&] { RunSql(dir, sql); }));
    EXPECT_GT(points, 2);
    EXPECT_LT(points, kChildFailed - 1);
    const TTableShape after = ShapeOf(dir, "t");
    EXPECT_EQ(after.Rows.size(), before.Rows.size() + 2500);
    std::set<size_t> imported;
    if (::testing::Test::HasFailure()) return imported;
    for (const int k : CrashPointsToTry(points, kPointBudget)) {
      SCOPED_TRACE(::testing::Message() << "dies at point " << k << " of " << points);
      RestoreDir(dir, saved);
      EXPECT_EQ(ExitCodeOf(StartDying(k, [&] { RunSql(dir, sql); })), kCrashExit);
      TTableShape found;
      EXPECT_NO_THROW(found = ShapeOf(dir, "t"));
      EXPECT_TRUE(found.Sound) << found;
      const size_t rows = std::clamp(found.Rows.size(), before.Rows.size(), after.Rows.size());
      EXPECT_EQ(found.Rows, sqlexectest::TLines(after.Rows.begin(),
                                                after.Rows.begin() + std::ptrdiff_t(rows)));
      imported.insert(rows - before.Rows.size());
      for (const std::string& name : FileNames(dir))
        EXPECT_TRUE(saved.count(name) == 1) << "left behind: " << name;
      if (::testing::Test::HasFailure()) break;
    }
    return imported;
  }
};

// The batches: 1,000 records, then 2,000 (cut short by the end of the file).
TEST_F(MaintCrashImport, KilledImportLeavesWholeBatches) {
  const std::set<size_t> imported = KillImport();
  for (const size_t n : imported) EXPECT_TRUE(n == 0 || n == 1000 || n == 2500) << n;
  EXPECT_GE(imported.size(), 2u);  // the kills met the import before and after a commit
}

// With caches allowed little memory the batches end where the caches fill, and each commit ends
// the transaction and starts another.
TEST_F(MaintCrashImport, KilledImportWithFullCachesLeavesTheFilesFirstRows) {
  SetImportHeldBytesForTest(kSmallImportCaches);
  auto reset = ScopeExit([] { SetImportHeldBytesForTest(0); });
  const std::set<size_t> imported = KillImport();
  EXPECT_GE(imported.size(), 3u);  // the kills met the import between several commits
  // and the caches, not the record counts alone, ended some of the batches
  EXPECT_TRUE(std::any_of(imported.begin(), imported.end(),
                          [](size_t n) { return n != 0 && n != 1000 && n != 2500; }));
}

// CREATE INDEX killed after its journal is sealed leaves a journal that the next open replays.
// The open that replays must go on to open the table as the replay left it (and not fail on the
// header it read before), whichever way the table is first opened: shared, exclusive, or by a
// statement.
TEST_F(MaintCrashBase, TheFirstOpenAfterAKilledCreateIndexOpensTheTable) {
  const std::string& dir = dir_.Path();
  std::vector<std::string> inserts;
  for (int id = 13; id <= 400; ++id)
    inserts.push_back("INSERT INTO t VALUES (" + std::to_string(id) + ", 'name " +
                      std::to_string(id) + "', NULL, " + std::to_string(id % 7) + ".25)");
  RunSqls(dir, inserts);
  const std::string sql = "CREATE INDEX ix_amt ON t (amt)";
  const TTableShape before = ShapeOf(dir, "t");
  const TDirFiles saved = SaveDir(dir);
  const int points = ExitCodeOf(StartDying(0, [&] { RunSql(dir, sql); }));
  ASSERT_GT(points, 2);
  ASSERT_LT(points, kChildFailed - 1);
  const TTableShape after = ShapeOf(dir, "t");
  ASSERT_TRUE(after.Sound) << after;

  enum class TFirstOpen { Shared, Exclusive, Statement };
  const auto firstOpen = [&](TFirstOpen how) {
    WithDatabase(dir, [&](TDataDirectory& db) {
      if (how == TFirstOpen::Statement) {
        TDirectoryStatementDatabase statements(db);
        TQueryStatement statement(&statements);
        statement.SetTableResolver(&statements);
        statement.Prepare("SELECT COUNT(*) FROM t");
        statement.Execute();
        return;
      }
      TDataCursor cursor(db);
      cursor.SetTableName("t");
      cursor.Exclusive = how == TFirstOpen::Exclusive;
      cursor.Open();
      cursor.SetToBegin();
      cursor.Close();
    });
  };
  for (const TFirstOpen how : {TFirstOpen::Shared, TFirstOpen::Exclusive, TFirstOpen::Statement}) {
    for (int k = 1; k <= points; ++k) {
      SCOPED_TRACE(::testing::Message() << "first open " << int(how) << ", dies at point " << k
                                        << " of " << points);
      RestoreDir(dir, saved);
      ASSERT_EQ(ExitCodeOf(StartDying(k, [&] { RunSql(dir, sql); })), kCrashExit);
      EXPECT_NO_THROW(firstOpen(how));
      TTableShape found;
      ASSERT_NO_THROW(found = ShapeOf(dir, "t"));
      EXPECT_TRUE(found.Sound) << found;
      EXPECT_TRUE(found == before || found == after) << found;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, MaintCrash,
    ::testing::Values(TMaintCase{"AlterAddColumn", "ALTER TABLE t ADD extra INTEGER"},
                      TMaintCase{"AlterWidenColumn", "ALTER TABLE t REDEFINE name VARCHAR(30)"},
                      TMaintCase{"Optimize", "OPTIMIZE TABLE t", false},
                      TMaintCase{"OptimizeNoBackup", "OPTIMIZE TABLE t NOBACKUP", false},
                      TMaintCase{"AlterTextIndex", "ALTER TABLE t TEXT INDEX (name)"},
                      TMaintCase{"CreateIndex", "CREATE INDEX ix_amt ON t (amt)"},
                      TMaintCase{"DropIndex", "DROP INDEX t.ix_name"},
                      TMaintCase{"DropPrimaryIndex", "DROP INDEX t.primary"},
                      TMaintCase{"RepairForceIndexRebuild", "REPAIR TABLE t FORCEINDEXREBUILD",
                                 false}),
    [](const ::testing::TestParamInfo<TMaintCase>& info) { return info.param.Name; });

}  // namespace
}  // namespace tb
