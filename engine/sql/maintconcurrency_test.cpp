// Table maintenance beside another process that uses the table: while this process alters and
// optimises the table, a child opens it, reads it and inserts into it in a loop. The child sees
// only sharing errors (11013) while a restructure holds the table, every insert it was told
// succeeded is in the table at the end, the table verifies, and a maintenance statement that
// failed changed nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "engine/core/lock/testing/coretest_base.h"
#include "engine/sql/testing/maintprocess_testutil.h"
#include "platform/os/osinfo.h"
#include "platform/os/testtempdir.h"

namespace tb {
namespace {

using namespace mainttest;

// The child's loop: until `stopFile` exists, read the table and insert the next id; each
// acknowledged id and each unexpected error code goes as a line into `logFile`.
void InsertUntilStopped(const std::string& dir, const std::string& stopFile,
                        const std::string& logFile) {
  std::ofstream log(logFile, std::ios::trunc);
  int32_t id = 1000;
  while (!std::filesystem::exists(stopFile)) {
    for (const bool insert : {false, true}) {
      const std::string sql = insert ? "INSERT INTO t (id, name) VALUES (" + std::to_string(id) +
                                           ", 'x" + std::to_string(id) + "')"
                                     : "SELECT COUNT(*) FROM t";
      const int code = SqlError(dir, sql);
      if (code == 0 && insert) {
        log << "ack " << id << "\n" << std::flush;
        ++id;
      } else if (code != 0 && code != TABRA_OSEACCES) {
        log << "error " << code << "\n" << std::flush;
      }
    }
  }
}

class MaintConcurrency : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path() + "/db");
    RunSql(Db(), "CREATE TABLE t (id INTEGER, name VARCHAR(20), note MEMO, PRIMARY KEY (id))");
    RunSql(Db(), "CREATE INDEX ix_name ON t (name)");
    for (int id = 1; id <= 30; ++id)
      RunSql(Db(), "INSERT INTO t VALUES (" + std::to_string(id) + ", 'n" + std::to_string(id) +
                       "', 'memo " + std::to_string(id) + "')");
  }
  std::string Db() const { return dir_.Path() + "/db"; }

  // Lock waits of up to 10 s: a lock held a moment longer on a loaded machine is waited for, so
  // that the child's only refusal is the sharing error of a restructure holding the table.
  coretest::TStartedEngine engine_{10000};
  TTestTempDir dir_;
};

TEST_F(MaintConcurrency, RestructureBesideAnInserterLosesNoAcknowledgedInsert) {
  const std::string stop = dir_.Path() + "/stop";
  const std::string log = dir_.Path() + "/inserter.log";
  const pid_t inserter = StartDying(0, [&] { InsertUntilStopped(Db(), stop, log); });

  const std::vector<std::string> statements = {
      "ALTER TABLE t ADD c1 INTEGER", "OPTIMIZE TABLE t", "ALTER TABLE t ADD c2 INTEGER",
      "OPTIMIZE TABLE t NOBACKUP", "ALTER TABLE t REDEFINE name VARCHAR(30)"};
  int refused = 0;
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    bool done = false;
    for (int attempt = 0; attempt < 400 && !done; ++attempt) {
      sqlexectest::TLines before, after;
      if (FieldsOf(Db(), "t", before) != 0) {
        SleepMilliseconds(2);
        continue;
      }
      const int code = SqlError(Db(), sql);
      if (code == 0) {
        done = true;
        continue;
      }
      // Refused because the other process had the table open: nothing changed.
      ASSERT_EQ(code, TABRA_OSEACCES);
      ++refused;
      for (int read = 0; read < 500 && FieldsOf(Db(), "t", after) != 0; ++read)
        SleepMilliseconds(2);
      EXPECT_EQ(after, before);
      SleepMilliseconds(3);
    }
    EXPECT_TRUE(done) << "never had the table";
  }
  // A few more inserts after the last restructure.
  SleepMilliseconds(100);
  std::ofstream(stop).put('x');
  const int exit = ExitCodeOf(inserter);
  ASSERT_TRUE(exit >= 0 && exit < kChildFailed) << exit;

  std::set<int32_t> acknowledged;
  std::vector<std::string> errors;
  std::ifstream in(log);
  for (std::string word, value; in >> word >> value;) {
    if (word == "ack") acknowledged.insert(std::stoi(value));
    else errors.push_back(value);
  }
  EXPECT_TRUE(errors.empty()) << "first unexpected error: " << errors.front();
  EXPECT_FALSE(acknowledged.empty());
  RecordProperty("acknowledged_inserts", static_cast<int>(acknowledged.size()));
  RecordProperty("refused_statements", refused);
  const TTableShape shape = ShapeOf(Db(), "t");
  EXPECT_TRUE(shape.Sound) << shape;
  std::set<int32_t> present;
  for (const std::string& row : shape.Rows) present.insert(std::stoi(row.substr(0, row.find('|'))));
  for (const int32_t id : acknowledged) EXPECT_EQ(present.count(id), 1u) << "lost insert " << id;
  EXPECT_EQ(present.size(), 30 + acknowledged.size());
  EXPECT_EQ(shape.Fields.size(), 5u);
  for (const std::string& name : FileNames(Db()))
    EXPECT_EQ(name.find(".swj"), std::string::npos) << name;
}

}  // namespace
}  // namespace tb
