// Table maintenance on a full disk: a child process whose files may not grow past a size limit
// (RLIMIT_FSIZE, SIGXFSZ ignored: a write past it fails as on a full disk) runs ALTER TABLE,
// OPTIMIZE TABLE or CREATE INDEX. The statement fails with a file error naming the table, and
// leaves the table as it was and no file behind. A commit whose tables cannot grow reports the
// failure and never appears.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "platform/os/osfile.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/cleanup.h"

namespace tb {
namespace {

using namespace mainttest;

// In the child: files written from now on may not grow past `bytes`.
void LimitFileSize(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
}

// "code message" of an engine error `work` raises in a child limited to `bytes` per file, or
// "" when it succeeds.
std::string ChildError(const std::string& resultFile, rlim_t bytes,
                       const std::function<void()>& work) {
  const pid_t child = StartDying(0, [&] {
    std::ofstream result(resultFile, std::ios::trunc);
    LimitFileSize(bytes);
    try {
      work();
    } catch (const ETabraEngineError& e) {
      result << e.ErrorCode() << " " << e.what();
    }
  });
  const int code = ExitCodeOf(child);
  EXPECT_TRUE(code >= 0 && code < kChildFailed) << code;
  std::ifstream in(resultFile);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MaintFullDisk : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(Db());
    RunSql(Db(), "CREATE TABLE t (id INTEGER, name CHAR(200), note MEMO, amt FLOAT, "
                 "PRIMARY KEY (id))");
    for (int id = 1; id <= 300; ++id)
      RunSql(Db(), "INSERT INTO t VALUES (" + std::to_string(id) + ", 'name " +
                       std::to_string(id * 7919 % 300) + "', 'memo " + std::to_string(id) +
                       "', " + std::to_string(id) + ".25)");
  }
  std::string Db() const { return dir_.Path() + "/db"; }
  std::string Result() const { return dir_.Path() + "/result"; }
  int64_t SizeOf(const std::string& name) const {
    return static_cast<int64_t>(std::filesystem::file_size(Db() + "/" + name));
  }

  coretest::TStartedEngine engine_{50};
  TTestTempDir dir_;
};

TEST_F(MaintFullDisk, FailedRestructureLeavesTheTableAndNoFiles) {
  struct TCase {
    const char* Sql;
    rlim_t Limit;
  } cases[] = {
      {"ALTER TABLE t ADD extra CHAR(100)", static_cast<rlim_t>(SizeOf("t.dat") / 2)},
      {"ALTER TABLE t REDEFINE name CHAR(240)", static_cast<rlim_t>(SizeOf("t.dat") / 2)},
      {"OPTIMIZE TABLE t", static_cast<rlim_t>(SizeOf("t.dat") / 2)},
      {"CREATE INDEX ix_name ON t (name)", 8192},
  };
  const TTableShape before = ShapeOf(Db(), "t");
  ASSERT_TRUE(before.Sound) << before;
  const std::vector<std::string> names = FileNames(Db());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    for (int retry = 0; retry < 2; ++retry) {
      const std::string error = ChildError(Result(), c.Limit, [&] { RunSql(Db(), c.Sql); });
      EXPECT_FALSE(error.empty());
      EXPECT_EQ(error.find("_recovered"), std::string::npos) << error;
      // The table (or the database's commit journal), never a work table.
      EXPECT_TRUE(error.find("'t'") != std::string::npos ||
                  error.find(".jnl'") != std::string::npos)
          << error;
      EXPECT_EQ(ShapeOf(Db(), "t"), before);
      EXPECT_EQ(FileNames(Db()), names);
    }
  }
  // With room the same statements succeed.
  EXPECT_EQ(SqlError(Db(), "OPTIMIZE TABLE t NOBACKUP"), 0);
  EXPECT_EQ(ShapeOf(Db(), "t").Rows, before.Rows);
}

// A copy whose destination reaches the size limit part-way is told as the copy's, with that
// cause, not as its sound source's; the source is as it was and nothing of the copy is left.
TEST_F(MaintFullDisk, ACopyThatReachesTheSizeLimitNamesTheCopyAndTheLimit) {
  const std::string dest = dir_.Path() + "/dest";
  std::filesystem::create_directories(dest);
  const TTableShape before = ShapeOf(Db(), "t");
  const std::string error = ChildError(Result(), static_cast<rlim_t>(SizeOf("t.dat") / 2), [&] {
    WithDatabase(Db(), [&](TDataDirectory& db) {
      TDataCursor cursor(db);
      cursor.SetTableName("t");
      cursor.Open();
      auto close = ScopeExit([&] { cursor.Close(); });
      CopyTable(cursor, dest, "copy", true);
    });
  });
  EXPECT_EQ(error,
            "9218 TABRA Engine Error # 9218 Error writing to the table or backup file 'copy' - "
            "the file reached the size limit this process may write");
  EXPECT_EQ(ShapeOf(Db(), "t"), before);
  for (const std::string& name : FileNames(dest)) {
    EXPECT_FALSE(name.ends_with(".dat") || name.ends_with(".idx") || name.ends_with(".blb"))
        << name;
  }
}

TEST_F(MaintFullDisk, CommitThatCannotBeAppliedIsReportedAndNeverAppears) {
  const TTableShape before = ShapeOf(Db(), "t");
  // The journal of the transaction stays well below the limit; the data file must grow past it.
  const auto limit = static_cast<rlim_t>(SizeOf("t.dat") + 2000);
  const std::string error = ChildError(Result(), limit, [&] {
    WithDatabase(Db(), [&](TDataDirectory& db) {
      db.StartTransaction(false);
      TDirectoryStatementDatabase statements(db);
      for (int id = 1001; id <= 1030; ++id) {
        TQueryStatement statement(&statements);
        statement.SetTableResolver(&statements);
        statement.Prepare("INSERT INTO t (id, name) VALUES (" + std::to_string(id) + ", 'late')");
        statement.Execute();
      }
      db.Commit({.End = true});
    });
  });
  EXPECT_EQ(error.substr(0, 5), "9218 ") << error;
  // Reported failed, so never applied: the journal went before any table was touched.
  EXPECT_FALSE(OSFileExists(JournalFileName(Db() + "/")));
  EXPECT_EQ(ShapeOf(Db(), "t"), before);
}

}  // namespace
}  // namespace tb
