// OPTIMIZE, EXPORT, IMPORT, VERIFY, REPAIR and UPGRADE TABLE executed as statements: their
// settings reach the operation, their lines and progress reach the statement's callbacks, and
// IF EXISTS on a missing table does nothing, and VERIFY or REPAIR of a table that cannot be read
// fails with the line that says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/files/datafile.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

// What the callbacks received during the latest Execute, in order of arrival. A step is stored as
// its name and percentage, such as "Verifying headers 0".
struct TCallbacks {
  std::vector<std::string> Log;
  std::vector<std::string> Steps;
  std::vector<int32_t> Progress;
};

class SqlMaintExec : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    // The rows are chosen for the transfer tests: a name with quotes inside, amounts with and
    // without decimals, and a NULL name.
    MakeTable("t", "id INTEGER PK, name VARCHAR(20) IDX, amount FLOAT", {});
    Execute("INSERT INTO t VALUES (1, 'a \"x\"', 1.5)");
    Execute("INSERT INTO t VALUES (2, 'b', 2.25)");
    Execute("INSERT INTO t VALUES (3, NULL, 3)");
    // INSERT stores each record's hash, so a verify right after finds nothing to repair.
  }
  // Prepares and executes with the callbacks attached; "" or "code message".
  std::string Execute(const std::string& sql) {
    // Cleared first, so that a test sees only the lines of its latest statement, and an empty log
    // means that this statement wrote none.
    calls_ = {};
    statement_ = std::make_unique<TQueryStatement>(&StatementDb());
    statement_->SetTableResolver(&StatementDb());
    statement_->LogCallback = [this](const std::string& text) { calls_.Log.push_back(text); };
    statement_->MaintenanceProgressCallback = [this](const std::string& step, int32_t percent) {
      calls_.Steps.push_back(step + " " + std::to_string(percent));
    };
    statement_->ProgressCallback = [this](int32_t percent) { calls_.Progress.push_back(percent); };
    // Only engine errors become text. Another exception leaves the helper and fails the test.
    try {
      statement_->Prepare(sql);
      statement_->Execute();
    } catch (const ETabraEngineError& e) {
      return std::to_string(e.ErrorCode()) + " " + e.Context().Items.Message;
    }
    return "";
  }
  // Read as binary so that the "\r\n" line ends are compared as written. A file that cannot be
  // opened gives an empty string.
  std::string FileText(const std::string& name) {
    std::ifstream in(Dir() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Declared before statement_ and so destroyed after it: the statement's callbacks write here.
  TCallbacks calls_;
  std::unique_ptr<TQueryStatement> statement_;
};

TEST_F(SqlMaintExec, VerifyOfSoundTableLogsStartAndEndOnly) {
  ASSERT_EQ(Execute("VERIFY TABLE t"), "");
  ASSERT_EQ(calls_.Log.size(), 2u);
  // rfind from position 0 tests for a prefix; the rest of the line is the start time, which
  // varies.
  EXPECT_EQ(calls_.Log[0].rfind("Verification of table t started at ", 0), 0u);
  EXPECT_EQ(calls_.Steps.front(), "Verifying headers 0");
  EXPECT_EQ(calls_.Steps.back(), "Verifying index data 100");
}

TEST_F(SqlMaintExec, RepairIfExistsWithAPathAndForcedRebuild) {
  const std::string sql = "REPAIR TABLE IF EXISTS \"" + Dir() + "/t\" FORCEINDEXREBUILD";
  ASSERT_EQ(Execute(sql), "");
  ASSERT_EQ(calls_.Log.size(), 2u);
  EXPECT_EQ(calls_.Log[0].rfind("Repair of table t started at ", 0), 0u);
  EXPECT_NE(std::find(calls_.Steps.begin(), calls_.Steps.end(), "Rebuilding indexes 100"),
            calls_.Steps.end());
  // The missing table ends the statement before its callbacks are attached, so it succeeds and
  // logs nothing. Without IF EXISTS the same name is an error.
  EXPECT_EQ(Execute("REPAIR TABLE IF EXISTS nosuch FORCEINDEXREBUILD"), "");
  EXPECT_TRUE(calls_.Log.empty());
  EXPECT_NE(Execute("VERIFY TABLE nosuch"), "");
}

TEST_F(SqlMaintExec, ExportThenImportWithHeaders) {
  ASSERT_EQ(Execute("EXPORT TABLE t TO \"out.csv\" WITH HEADERS"), "");
  EXPECT_EQ(statement_->RowsAffected, 3);
  // The bare file name lands in the database's directory, where FileText looks. Quotes inside a
  // value are doubled, and the NULL name is an empty field without quotes.
  EXPECT_EQ(FileText("out.csv"),
            "id,name,amount\r\n1,\"a \"\"x\"\"\",1.5\r\n2,\"b\",2.25\r\n3,,3\r\n");
  EXPECT_EQ(calls_.Progress.back(), 100);
  MakeTable("u", "id INTEGER PK, name VARCHAR(20), amount FLOAT", {});
  ASSERT_EQ(Execute("IMPORT TABLE u FROM \"out.csv\" WITH HEADERS"), "");
  EXPECT_EQ(statement_->RowsAffected, 3);
  EXPECT_EQ(TableRows("u"), TableRows("t"));
}

TEST_F(SqlMaintExec, TransferOptionsReachTheFile) {
  ASSERT_EQ(Execute("EXPORT TABLE t TO [semi.txt] DELIMITER ';' COLUMNS (amount, id) "
                    "DECIMAL ','"),
            "");
  // The fields follow the COLUMNS list, not the table: row 2 (id 2, amount 2.25) becomes "2,25;2".
  // The import needs the same list and separators to read it back, and name, which is not in the
  // file, stays NULL.
  EXPECT_EQ(FileText("semi.txt"), "1,5;1\r\n2,25;2\r\n3;3\r\n");
  EXPECT_EQ(Execute("EXPORT TABLE t TO \"x.txt\" COLUMNS (nosuch)").substr(0, 4), "9985");
  MakeTable("u", "id INTEGER PK, name VARCHAR(20), amount FLOAT", {});
  ASSERT_EQ(Execute("IMPORT TABLE u FROM [semi.txt] DELIMITER ';' COLUMNS (amount, id) "
                    "DECIMAL ','"),
            "");
  EXPECT_EQ(TableRows("u"), Lines({"1|NULL|1.5", "2|NULL|2.25", "3|NULL|3"}));
}

TEST_F(SqlMaintExec, OptimizeReportsTheRowsCopied) {
  ASSERT_EQ(Execute("OPTIMIZE TABLE t ON ix_name NOBACKUP"), "");
  EXPECT_EQ(statement_->RowsAffected, 3);
  // Verifying afterwards must log just the start and end lines, which shows that the rewritten
  // table has no problems to report.
  ASSERT_EQ(Execute("VERIFY TABLE t"), "");
  EXPECT_EQ(calls_.Log.size(), 2u);
}

TEST_F(SqlMaintExec, UpgradeOfCurrentTableOnlyLogs) {
  ASSERT_EQ(Execute("UPGRADE TABLE t"), "");
  bool already = false;
  for (const std::string& line : calls_.Log)
    if (line.find("already at the highest table version") != std::string::npos) already = true;
  EXPECT_TRUE(already);
}


TEST_F(SqlMaintExec, VerifyAndRepairOfATableThatCannotBeReadFailAndSaySo) {
  const std::string file = Dir() + "/t.dat";
  // The intact bytes are kept so that each statement starts from the same damage, whatever the one
  // before wrote to the file.
  const std::string sound = FileText("t.dat");
  for (const char* sql : {"VERIFY TABLE t", "REPAIR TABLE t", "REPAIR TABLE t FORCEINDEXREBUILD"}) {
    SCOPED_TRACE(sql);
    // The first field definition zeroed: no repair can tell what the field was.
    std::string damaged = sound;
    std::fill_n(damaged.begin() + DATA_HEADER_SIZE, 256, '\0');
    // The temporary stream closes at the end of this line, so the damaged bytes are in the file
    // before the statement opens the table.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    const std::string answer = Execute(sql);
    const auto line = std::find_if(calls_.Log.begin(), calls_.Log.end(), [](const std::string& l) {
      return l.rfind("Table t cannot be read: ", 0) == 0;
    });
    // Must stop the test here when no line was found, because the next check dereferences the
    // iterator.
    ASSERT_NE(line, calls_.Log.end());
    // The caller who takes no log lines hears the same.
    EXPECT_EQ(answer, std::to_string(TABRA_SQLEXEC) + " " + *line);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << sound;
  }
  // With the original bytes back the table verifies again, so the failures above came from the
  // damage alone.
  EXPECT_EQ(Execute("VERIFY TABLE t"), "");
}

}  // namespace
}  // namespace tb
