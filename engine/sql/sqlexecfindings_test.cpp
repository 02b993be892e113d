// Statements the execution fuzzer (fuzz/sqlexec_fuzz.cpp) found mishandled, each run on real
// tables: every one must give its rows or the engine error a user would see, never an internal
// error, a crash or a wrong result.
#include <gtest/gtest.h>

#include "engine/sql/tablerepair.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

class TExecFindings : public sqlexectest::TSqlTest {
protected:
  // The complaints of a verify of the table (none for a sound one).
  TLines VerifyComplaints(const std::string& table) {
    TDataCursor cursor(Db());
    cursor.SetTableName(table);
    cursor.Exclusive = true;
    TLines complaints;
    cursor.OnLog = [&complaints](const std::string& line) {
      if (line.rfind("Verification of table ", 0) != 0) complaints.push_back(line);
    };
    RepairTable(cursor, {.VerifyOnly = true});
    return complaints;
  }

  void SetUp() override {
    MakeTable("t1", "id INTEGER PK, name VARCHAR(20) IDX NOCASE, amt FLOAT, qty SMALLINT",
              {"1|apple|2.5|3", "2|pear|NULL|5", "3|NULL|1.25|NULL", "4|kiwi|7|2"});
    MakeTable("t2", "code VARCHAR(10) PK, id INTEGER IDX, total BCD(2)",
              {"c1|1|10.5", "c2|3|NULL", "c3|NULL|4", "c4|3|1"});
  }
};

// A single-table UPDATE or DELETE whose WHERE holds IN (SELECT ...) hands the whole condition to
// a filter of its write cursor, where the sub-query reads the outer column through a source
// cursor the statement never opened: the statement fails with "Internal error: column id has no
// source table".
TEST_F(TExecFindings, UpdateWithInSubQueryChangesOnlyTheNamedRows) {
  EXPECT_EQ(Error("UPDATE t1 SET qty = 0 WHERE id IN (SELECT id FROM t2)"), "");
  EXPECT_EQ(Statement().RowsAffected, 2);
  EXPECT_EQ(Error("UPDATE t1 SET qty = 1 WHERE amt > 2 AND id IN (SELECT id FROM t2)"), "");
  EXPECT_EQ(Statement().RowsAffected, 1);
  EXPECT_EQ(TableRows("t1"),
            Lines({"1|apple|2.5|1", "2|pear|NULL|5", "3|NULL|1.25|0", "4|kiwi|7|2"}));
}

TEST_F(TExecFindings, DeleteWithInSubQueryDeletesOnlyTheNamedRows) {
  EXPECT_EQ(Error("DELETE FROM t1 WHERE qty > 0 AND id NOT IN (SELECT id FROM t2)"), "");
  EXPECT_EQ(Statement().RowsAffected, 2);
  EXPECT_EQ(TableRows("t1"), Lines({"1|apple|2.5|3", "3|NULL|1.25|NULL"}));
}

// Arithmetic that leaves its result type raises the runtime library's math error, which reached
// the statement's caller as it was instead of as the execution error every failure of a
// statement is.
TEST_F(TExecFindings, ArithmeticOverflowIsAnExecutionError) {
  EXPECT_EQ(Error("SELECT id * 2000000000 FROM t1"), "11950 Integer overflow");
  EXPECT_EQ(Error("UPDATE t1 SET id = id * 2000000000 WHERE id > 1"),
            "11950 Integer overflow");
  // The statement's own transaction is rolled back: no row changed.
  EXPECT_EQ(TableRows("t1"),
            Lines({"1|apple|2.5|3", "2|pear|NULL|5", "3|NULL|1.25|NULL", "4|kiwi|7|2"}));
}

// SELECT ... INTO writes a table of the database, yet its plain and grouped rows were appended
// without their record hash (only rows that a set operation merges got one): VERIFY TABLE then
// reported every record of the new table as corrupted.
TEST_F(TExecFindings, SelectIntoWritesATableThatVerifiesClean) {
  for (const char* sql : {"SELECT id, name INTO plain FROM t1",
                          "SELECT name, COUNT(*) INTO grouped FROM t1 GROUP BY name",
                          "SELECT COUNT(*), SUM(amt) INTO single FROM t1",
                          "SELECT DISTINCT name INTO distinct1 FROM t1"}) {
    ASSERT_EQ(Error(sql), "") << sql;
  }
  Rows("SELECT id FROM t2");  // frees the last statement, which holds its table open
  for (const char* table : {"plain", "grouped", "single", "distinct1"})
    EXPECT_EQ(VerifyComplaints(table), TLines()) << table;
}

}  // namespace
}  // namespace tb
