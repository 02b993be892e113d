// INSERT, UPDATE and DELETE executed on real tables: the rows they leave, RowsAffected and the
// messages; every qualifying row changed exactly once even when the change moves it in the
// index the search uses; a failure part-way leaves the table as it was inside the statement's
// own transaction and to the caller inside the caller's; a cancel keeps the rows up to the last
// intermediate commit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

class SqlDmlExec : public sqlexectest::TSqlTest {
protected:
  // Runs `sql`: "" or the error, then " rows=" and RowsAffected.
  std::string Outcome(const std::string& sql) {
    const std::string error = Error(sql);
    return error + " rows=" + IntToStr(Statement().RowsAffected);
  }
  static TLines Numbered(int32_t first, int32_t last, const std::string& suffix) {
    TLines rows;
    for (int32_t i = first; i <= last; ++i) rows.push_back(IntToStr(i) + suffix);
    return rows;
  }
};

struct TDmlCase {
  const char* Sql;
  const char* Outcome;
  TLines Rows;  // the table's rows afterwards, sorted
};

void RunCases(SqlDmlExec& test, std::function<std::string(const std::string&)> run,
              std::function<TLines()> rows, const std::vector<TDmlCase>& cases) {
  (void)test;
  for (const TDmlCase& c : cases) {
    EXPECT_EQ(run(c.Sql), c.Outcome) << c.Sql;
    EXPECT_EQ(Sorted(rows()), Sorted(c.Rows)) << c.Sql;
  }
}

TEST_F(SqlDmlExec, StatementsOnOneTable) {
  MakeTable("t", "id INTEGER PK, name VARCHAR(5) IDX, qty SMALLINT, amt FLOAT", {});
  RunCases(*this, [&](const std::string& sql) { return Outcome(sql); },
           [&] { return TableRows("t"); },
           {
               {"INSERT INTO t VALUES (1, 'a', 10, 1.5)", " rows=1", {"1|a|10|1.5"}},
               {"INSERT INTO t (name, id) VALUES ('b', 2)", " rows=1",
                {"1|a|10|1.5", "2|b|NULL|NULL"}},
               // A string longer than the column is cut to it.
               {"INSERT INTO t (id, name, qty) VALUES (3, 'abcdefgh', 1 + 2)", " rows=1",
                {"1|a|10|1.5", "2|b|NULL|NULL", "3|abcde|3|NULL"}},
               {"INSERT INTO t (id, qty) VALUES (4, 100000)",
                "11950 Internal error: type mismatch between column qty and constant value "
                "100000 in INSERT statement rows=0",
                {"1|a|10|1.5", "2|b|NULL|NULL", "3|abcde|3|NULL"}},
               {"UPDATE t SET qty = qty * 2, amt = 7 WHERE id >= 2", " rows=2",
                {"1|a|10|1.5", "2|b|NULL|7", "3|abcde|6|7"}},
               {"UPDATE t SET name = NULL WHERE name = 'zz'", " rows=0",
                {"1|a|10|1.5", "2|b|NULL|7", "3|abcde|6|7"}},
               {"UPDATE t SET qty = 70000 WHERE id = 1",
                "11950 Internal error: type mismatch between column qty and constant value "
                "70000 in UPDATE statement rows=0",
                {"1|a|10|1.5", "2|b|NULL|7", "3|abcde|6|7"}},
               {"DELETE FROM t WHERE qty IS NULL OR name = 'a'", " rows=2", {"3|abcde|6|7"}},
               {"DELETE FROM t", " rows=1", {}},
           });
}

TEST_F(SqlDmlExec, UpdateEvaluatesEveryValueOverTheRowAsItWas) {
  MakeTable("t", "id INTEGER PK, a INTEGER, b INTEGER", {"1|10|20"});
  EXPECT_EQ(Outcome("UPDATE t SET a = b, b = a"), " rows=1");
  EXPECT_EQ(TableRows("t"), Lines({"1|20|10"}));
}

// The walk finds rows by the key being changed: each row moves ahead of the walk, and is
// still changed once.
TEST_F(SqlDmlExec, UpdateOfTheSearchedKeyChangesEachRowOnce) {
  TLines rows;
  for (int i = 1; i <= 200; ++i) rows.push_back(IntToStr(i) + "|x");
  MakeTable("t", "k INTEGER IDX, name VARCHAR(5) IDX", rows);
  EXPECT_EQ(Outcome("UPDATE t SET k = k + 1 WHERE k >= 1"), " rows=200");
  EXPECT_EQ(Sorted(TableRows("t")), Sorted(Numbered(2, 201, "|x")));
  EXPECT_EQ(Outcome("UPDATE t SET k = k + 1000 WHERE k > 100"), " rows=101");
  EXPECT_EQ(Outcome("UPDATE t SET name = 'y' WHERE name = 'x'"), " rows=200");
}

TEST_F(SqlDmlExec, KeyViolationPartWayLeavesTheTableAsItWas) {
  MakeTable("t", "k INTEGER PK, v INTEGER", {"1|1", "2|2", "3|3"});
  EXPECT_EQ(Outcome("UPDATE t SET k = 5").substr(0, 5), "9729 ");
  EXPECT_EQ(Sorted(TableRows("t")), Lines({"1|1", "2|2", "3|3"}));
  EXPECT_FALSE(Db().InTransaction());
}

TEST_F(SqlDmlExec, KeyViolationInTheCallersTransactionIsTheCallersToRollBack) {
  MakeTable("t", "k INTEGER PK, v INTEGER", {"1|1", "2|2", "3|3"});
  ASSERT_EQ(Error("START TRANSACTION"), "");
  EXPECT_EQ(Outcome("UPDATE t SET k = 5").substr(0, 5), "9729 ");
  EXPECT_TRUE(Db().InTransaction());
  ASSERT_EQ(Error("ROLLBACK"), "");
  EXPECT_EQ(Sorted(TableRows("t")), Lines({"1|1", "2|2", "3|3"}));
}

class SqlDmlJoins : public SqlDmlExec {
protected:
  void SetUp() override {
    MakeTable("a", "k INTEGER PK, v INTEGER", {"1|0", "2|0", "3|0"});
    MakeTable("b", "id INTEGER PK, k INTEGER IDX, w INTEGER", {"1|1|5", "2|1|6", "3|1|7", "4|3|9"});
  }
};

TEST_F(SqlDmlJoins, UpdateAndDeleteChangeEachTargetRowOnce) {
  const TLines b = {"1|1|5", "2|1|6", "3|1|7", "4|3|9"};
  RunCases(*this, [&](const std::string& sql) { return Outcome(sql); },
           [&] { return TableRows("a"); },
           {
               // The first joined row of a target row gives its values.
               {"UPDATE a SET v = b.w FROM a, b WHERE a.k = b.k AND b.w > 5", " rows=2",
                {"1|6", "2|0", "3|9"}},
               {"UPDATE a SET v = b.w + 100 FROM a INNER JOIN b ON a.k = b.k", " rows=2",
                {"1|105", "2|0", "3|109"}},
               {"UPDATE a SET v = b.w FROM a LEFT OUTER JOIN b ON a.k = b.k WHERE a.k > 1",
                " rows=2", {"1|105", "2|NULL", "3|9"}},
               // A condition that would make b the driver if a were not the target.
               {"DELETE FROM a, b WHERE b.k = a.k AND b.id = 4", " rows=1", {"1|105", "2|NULL"}},
               // Three b rows join the one a row: deleted once.
               {"DELETE FROM a, b WHERE a.k = b.k", " rows=1", {"2|NULL"}},
           });
  EXPECT_EQ(Sorted(TableRows("b")), b);
}

TEST_F(SqlDmlJoins, InsertSelectCopiesTheRowsOfTheSelect) {
  MakeTable("c", "k INTEGER, v INTEGER", {});
  RunCases(*this, [&](const std::string& sql) { return Outcome(sql); },
           [&] { return TableRows("c"); },
           {
               {"INSERT INTO c SELECT * FROM a", " rows=3", {"1|0", "2|0", "3|0"}},
               {"INSERT INTO c (v, k) SELECT w * 2, id + 10 FROM b WHERE k = 1", " rows=3",
                {"1|0", "2|0", "3|0", "11|10", "12|12", "13|14"}},
               {"DELETE FROM c WHERE k > 10", " rows=3", {"1|0", "2|0", "3|0"}},
               // The table the rows come from and go to: each source row copied once.
               {"INSERT INTO c SELECT k + 3, v FROM c", " rows=3",
                {"1|0", "2|0", "3|0", "4|0", "5|0", "6|0"}},
           });
}

// Values that name a result column of the target column's own type, from a canned result (a
// join) and from a live one (one table), beside values that convert or compute: a string is cut
// to a narrower column, upper-cased by a CHARCASE UPPER one, NULL stays NULL.
TEST_F(SqlDmlJoins, InsertSelectWritesResultColumnsAsTheirValues) {
  MakeTable("src", "id INTEGER, s VARCHAR(10), f FLOAT, n SMALLINT",
            {"1|abcdefgh|1.5|7", "2|NULL|NULL|NULL", "3|x y|-2|0"});
  MakeTable("one", "z INTEGER", {"0"});
  ASSERT_EQ(Error("CREATE TABLE dst (id INTEGER, narrow VARCHAR(4), up VARCHAR(10) CHARCASE "
                  "UPPER, wide VARCHAR(30), f FLOAT, n SMALLINT, wider INTEGER, calc FLOAT)"),
            "");
  const TLines rows = {"1|abcd|ABCDEFGH|abcdefgh|1.5|7|7|2.5",
                       "2|NULL|NULL|NULL|NULL|NULL|NULL|NULL", "3|x y|X Y|x y|-2|0|0|-1"};
  for (const char* from : {"src, one", "src"}) {
    SCOPED_TRACE(from);
    EXPECT_EQ(Outcome(std::string("INSERT INTO dst SELECT src.id, src.s, src.s, src.s, src.f, "
                                  "src.n, src.n, src.f + 1 FROM ") +
                      from),
              " rows=3");
    EXPECT_EQ(Sorted(TableRows("dst")), rows);
    ASSERT_EQ(Error("DELETE FROM dst"), "");
  }
}

// The cross product of three tables, the joined ones walked again for each row they join to
// and their first and last records deleted: each combination of live rows once, in the order
// a SELECT of the same rows gives, and a second execution gives the same.
TEST_F(SqlDmlJoins, InsertSelectOfACrossProductTakesEachCombinationOfLiveRowsOnce) {
  MakeTable("p", "x INTEGER", {"1", "2", "3"});
  MakeTable("q", "y INTEGER", {"1", "2", "3", "4"});
  MakeTable("r", "z INTEGER, t VARCHAR(8)", {"1|one", "2|two  ", "3|three", "4|four", "5|five"});
  ASSERT_EQ(Error("DELETE FROM q WHERE y = 1 OR y = 4"), "");
  ASSERT_EQ(Error("DELETE FROM r WHERE z = 1 OR z = 5"), "");
  MakeTable("xyz", "n INTEGER, t VARCHAR(8)", {});
  const std::string select = "SELECT p.x * 100 + q.y * 10 + r.z, r.t FROM p, q, r";
  const std::pair<const char*, const char*> liveR[] = {{"2", "two"}, {"3", "three"}, {"4", "four"}};
  TLines expected;
  for (const char* x : {"1", "2", "3"})
    for (const char* y : {"2", "3"})
      for (const auto& [z, t] : liveR) expected.push_back(std::string(x) + y + z + "|" + t);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Outcome("INSERT INTO xyz " + select), " rows=18");
    EXPECT_EQ(Sorted(TableRows("xyz")), Sorted(expected));
    EXPECT_EQ(TableRows("xyz"), Rows(select));
    ASSERT_EQ(Error("DELETE FROM xyz"), "");
  }
}

TEST_F(SqlDmlJoins, InsertSelectKeyViolationLeavesTheTableAsItWas) {
  EXPECT_EQ(Outcome("INSERT INTO a SELECT id + 2, w FROM b").substr(0, 5), "9729 ");
  EXPECT_EQ(Sorted(TableRows("a")), Lines({"1|0", "2|0", "3|0"}));
}

// A cancel through the query-progress callback at a given percentage.

class SqlDmlCancel : public SqlDmlExec {
protected:
  void SetUp() override {
    Session().SetProgressSteps(100);  // a report every percent
    MakeTable("t", "k INTEGER PK, v INTEGER", Numbered(1, 3000, "|0"));
  }
  // Prepares `sql`, executes it with a cancel at `percent`; "completed" or "cancelled", and
  // RowsAffected.
  std::string RunCancelled(const std::string& sql, int32_t percent) {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(sql);
    statement.QueryProgressCallback = [percent](int32_t done, bool& abort) {
      abort = done >= percent;
    };
    bool completed = true;
    statement.Execute({}, &completed);
    return std::string(completed ? "completed" : "cancelled") + " " +
           IntToStr(statement.RowsAffected);
  }
  int32_t ChangedRows() {
    int32_t changed = 0;
    for (const std::string& row : TableRows("t"))
      if (row.substr(row.find('|')) != "|0") ++changed;
    return changed;
  }
};

TEST_F(SqlDmlCancel, KeepsTheRowsUpToTheLastIntermediateCommit) {
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 1 COMMIT INTERVAL 1000", 50), "cancelled 1000");
  EXPECT_EQ(ChangedRows(), 1000);
  EXPECT_FALSE(Db().InTransaction());
  EXPECT_EQ(RunCancelled("DELETE FROM t WHERE v = 0 COMMIT INTERVAL 700", 50), "cancelled 700");
  EXPECT_EQ(TableRows("t").size(), 2300u);
}

TEST_F(SqlDmlCancel, DefaultIntervalFollowsTheEngineBufferSettings) {
  TDataEngine& engine = GetDataEngine();
  const int32_t savedSize = engine.MaxTableDataBufferSize;
  const int32_t savedCount = engine.MaxTableDataBufferCount;
  TDataCursor cursor(Db());
  cursor.SetTableName("t");
  cursor.Open();
  const int32_t recordSize = cursor.GetTableRecordSize();
  cursor.Close();
  // Twice the buffer size holds 250 records; the buffer count does not cap that.
  engine.MaxTableDataBufferSize = recordSize * 125;
  engine.MaxTableDataBufferCount = 8192;
  // Cancelled before the 1500th row: the commits after rows 250, 500, ..., 1250 stay.
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 1", 50), "cancelled 1250");
  EXPECT_EQ(ChangedRows(), 1250);
  // The count caps it.
  engine.MaxTableDataBufferCount = 200;
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 2", 50), "cancelled 1400");
  engine.MaxTableDataBufferSize = savedSize;
  engine.MaxTableDataBufferCount = savedCount;
}

TEST_F(SqlDmlCancel, InTheCallersTransactionRowsAffectedCountsToTheLastRow) {
  ASSERT_EQ(Error("START TRANSACTION"), "");
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 1", 50), "cancelled 1499");
  EXPECT_TRUE(Db().InTransaction());
  ASSERT_EQ(Error("COMMIT"), "");
  EXPECT_EQ(ChangedRows(), 1499);
}

TEST_F(SqlDmlCancel, CompletedStatementReportsOneHundredPercent) {
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 1 WHERE k <= 10", 100), "cancelled 0");
  EXPECT_EQ(ChangedRows(), 0);
  EXPECT_EQ(RunCancelled("UPDATE t SET v = 1 WHERE k <= 10", 101), "completed 10");
  EXPECT_EQ(ChangedRows(), 10);
}

TEST_F(SqlDmlCancel, InsertSelectKeepsTheRowsUpToTheLastIntermediateCommit) {
  MakeTable("c", "k INTEGER, v INTEGER", {});
  EXPECT_EQ(RunCancelled("INSERT INTO c SELECT * FROM t COMMIT INTERVAL 400", 50),
            "cancelled 1200");
  EXPECT_EQ(TableRows("c").size(), 1200u);
}

}  // namespace
}  // namespace tb
