// SELECT execution on real tables: live versus canned results, result names and refusals,
// TOP and MaxRowCount, @@IDENTITY, and that running a prepared SELECT again gives the same rows.
#include <gtest/gtest.h>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

class TSelectTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    MakeTable("items", "id INTEGER PK, name VARCHAR(20) IDX, amt FLOAT, qty SMALLINT",
              {"1|apple|2.5|3", "2|pear|NULL|5", "3|fig|1.25|NULL", "4|kiwi|7|2"});
  }
};

// The visible column names of the last result, joined by ",".
std::string ResultNames(TDataCursor& cursor) {
  std::string names;
  for (int32_t p = 1; p <= cursor.GetFieldCount(); ++p) {
    const TFieldDefinition& def = *cursor.GetFieldDefByPosition(p);
    if (def.Hidden) continue;
    if (!names.empty()) names += ",";
    names += def.Name.Get();
  }
  return names;
}

TEST_F(TSelectTest, LiveResultIsTheSourceCursorWithItsFilteredCount) {
  EXPECT_EQ(Rows("SELECT * FROM items", true),
            Lines({"1|apple|2.5|3", "2|pear|NULL|5", "3|fig|1.25|NULL", "4|kiwi|7|2"}));
  EXPECT_TRUE(Statement().ResultLive);
  EXPECT_TRUE(Statement().ResultIsSourceCursor);
  EXPECT_EQ(Statement().RowsAffected, 4);
  EXPECT_EQ(Rows("SELECT name, qty FROM items WHERE amt > 2", true), Lines({"apple|3", "kiwi|2"}));
  EXPECT_TRUE(Statement().ResultLive);
  EXPECT_EQ(Statement().RowsAffected, 2);
}

TEST_F(TSelectTest, RequestLiveFalseGivesACannedCopy) {
  EXPECT_EQ(Rows("SELECT * FROM items", false).size(), 4u);
  EXPECT_FALSE(Statement().ResultLive);
  EXPECT_EQ(Statement().RowsAffected, 4);
  AppendRows("items", {"5|plum|1|1"});
  // The copy made before the change keeps its rows.
  EXPECT_EQ(sqlexectest::CursorRows(*Statement().GetResultCursor()).size(), 4u);
  EXPECT_EQ(Rows("SELECT * FROM items", false).size(), 5u);
}

TEST_F(TSelectTest, WhatPreventsALiveResult) {
  for (const char* sql : {"SELECT * FROM items i, items j", "SELECT DISTINCT name FROM items",
                          "SELECT COUNT(*) FROM items", "SELECT id, amt FROM items ORDER BY amt",
                          "SELECT id FROM items TOP 2",
                          "SELECT id FROM items WHERE id IN (SELECT qty FROM items)",
                          "SELECT id INTO copy1 FROM items"}) {
    Rows(sql, true);
    EXPECT_FALSE(Statement().ResultLive) << sql;
  }
}

TEST_F(TSelectTest, RunningACannedSelectAgainGivesTheSameRows) {
  const TLines first = Rows("SELECT name FROM items WHERE qty > 2");
  ASSERT_EQ(first, Lines({"apple", "pear"}));
  TDataCursor* again = Statement().Execute();
  EXPECT_EQ(sqlexectest::CursorRows(*again), first);
  EXPECT_EQ(Statement().RowsAffected, 2);
}

TEST_F(TSelectTest, TheResultDatabaseStaysOpenWithTheStatementDatabase) {
  const size_t before = Session().DatabaseCount();
  auto statements = std::make_unique<TDirectoryStatementDatabase>(Db());
  for (const char* sql : {"SELECT name FROM items WHERE qty > 2", "SELECT id FROM items"}) {
    TQueryStatement statement(statements.get());
    statement.SetTableResolver(statements.get());
    statement.Prepare(sql);
    EXPECT_FALSE(sqlexectest::CursorRows(*statement.Execute()).empty());
  }
  // Held past its statements, so that the next one need not open it anew; let go with the
  // statement database.
  EXPECT_EQ(Session().DatabaseCount(), before + 1);
  // The canned results' tables went with their statements.
  for (const auto& entry : std::filesystem::directory_iterator(Dir() + "/private"))
    EXPECT_NE(entry.path().extension(), ".dat") << entry.path();
  statements.reset();
  EXPECT_EQ(Session().DatabaseCount(), before);
}

TEST_F(TSelectTest, ResultColumnNames) {
  const struct {
    const char* Sql;
    const char* Names;
  } cases[] = {
      {"SELECT id, id FROM items", "id,id_1"},
      {"SELECT name AS RecordID FROM items", "RecordID_1"},
      {"SELECT id AS x, name AS x, qty AS x FROM items", "x,x_1,x_2"},
      {"SELECT SUM(amt) FROM items", "Sum Of amt"},
      {"SELECT COUNT(*) FROM items", "Count Of *"},
      {"SELECT id + 1, qty * 2 FROM items", "Expression,Expression_1"},
      {"SELECT * FROM items", "id,name,amt,qty"},
  };
  for (const auto& c : cases) {
    Rows(c.Sql);
    EXPECT_EQ(ResultNames(*Statement().GetResultCursor()), c.Names) << c.Sql;
  }
}

TEST_F(TSelectTest, Refusals) {
  const struct {
    const char* Sql;
    const char* Error;
  } cases[] = {
      {"SELECT NULL FROM items", "11949 Invalid column expression in SELECT SQL statement"},
      {"SELECT SUM(amt), name FROM items",
       "11949 Invalid use of aggregate function(s), the necessary GROUP BY clause is missing in "
       "SELECT SQL statement"},
      {"SELECT * FROM items a, items b LEFT OUTER JOIN items c ON b.id = c.id "
       "WHERE a.qty = c.qty",
       "11949 Table correlation name c is the target of multiple join conditions in the WHERE "
       "or JOIN clause in SELECT SQL statement"},
      {"SELECT * FROM items a JOIN items b ON a.id = 1",
       "11949 JOIN clause expression for table b is invalid in SELECT SQL statement"},
  };
  for (const auto& c : cases) EXPECT_EQ(Error(c.Sql), c.Error) << c.Sql;
}

TEST_F(TSelectTest, MoreThan1024ResultColumnsAreRefused) {
  std::string columns;
  for (int i = 1; i <= 400; ++i) columns += (i > 1 ? ", c" : "c") + std::to_string(i) + " INTEGER";
  MakeTable("wide", columns, {});
  EXPECT_EQ(Error("SELECT * FROM wide a, wide b"), "");
  EXPECT_EQ(Error("SELECT * FROM wide a, wide b, wide c"),
            "11949 Maximum number of columns (1024) exceeded in SELECT SQL statement");
}

TEST_F(TSelectTest, EmptyStringConstantIsA512CharacterColumn) {
  Rows("SELECT '' AS e FROM items");
  const TFieldDefinition& def = *Statement().GetResultCursor()->GetFieldDefByPosition(1);
  EXPECT_EQ(def.DataType, FLD_STRING);
  EXPECT_EQ(int(def.Size), 512);
}

TEST_F(TSelectTest, TopAndMaxRowCount) {
  EXPECT_EQ(Rows("SELECT name, amt FROM items ORDER BY amt TOP 2"), Lines({"pear|NULL", "fig|1.25"}));
  EXPECT_EQ(Rows("SELECT id FROM items ORDER BY id DESC TOP 3"), Lines({"4", "3", "2"}));
  EXPECT_EQ(Rows("SELECT id FROM items TOP 3"), Lines({"1", "2", "3"}));
  EXPECT_EQ(Rows("SELECT id FROM items TOP 0"), Lines({}));
  TLines many;
  for (int i = 1; i <= 1000; ++i) many.push_back(std::to_string(i) + "|n" + std::to_string(i));
  MakeTable("big", "id INTEGER PK, name VARCHAR(10)", many);
  EXPECT_EQ(Rows("SELECT id FROM big", false, 10).size(), 10u);
  EXPECT_EQ(Statement().RowsAffected, 10);
  EXPECT_EQ(Rows("SELECT id, name FROM big ORDER BY name TOP 3"),
            Lines({"1|n1", "10|n10", "100|n100"}));
}

TEST_F(TSelectTest, SelectIdentityGivesTheSessionsLastIdentity) {
  Session().LastAutoInc = 42;
  EXPECT_EQ(Rows("SELECT @@IDENTITY"), Lines({"42"}));
  EXPECT_EQ(ResultNames(*Statement().GetResultCursor()), "Identity");
}

TEST_F(TSelectTest, LastAutoIncAndIdentCurrentReadTheNamedTablesCounter) {
  MakeTable("orders", "no AUTOINC PK, what VARCHAR(10)", {});
  for (int i = 0; i < 3; ++i) Rows("INSERT INTO orders (what) VALUES ('x')");
  const char* sql = "SELECT id, LASTAUTOINC('orders'), IDENT_CURRENT('orders') FROM items "
                    "WHERE id = 1";
  EXPECT_EQ(Rows(sql), Lines({"1|3|3"}));
  // The counter is read afresh at each execution of a prepared statement.
  TQueryStatement prepared(&StatementDb());
  prepared.SetTableResolver(&StatementDb());
  prepared.Prepare(sql);
  EXPECT_EQ(sqlexectest::CursorRows(*prepared.Execute()), Lines({"1|3|3"}));
  Rows("INSERT INTO orders (what) VALUES ('y')");
  EXPECT_EQ(sqlexectest::CursorRows(*prepared.Execute()), Lines({"1|4|4"}));
  Rows("INSERT INTO items (id, name) VALUES (LASTAUTOINC('orders') + 10, 'counted')");
  EXPECT_EQ(Rows("SELECT id FROM items WHERE name = 'counted'"), Lines({"14"}));
  EXPECT_NE(Error("SELECT LASTAUTOINC('nosuchtable') FROM items"), "");
  // INSERT ... VALUES has no row to take columns from.
  EXPECT_EQ(Error("INSERT INTO items (id, name) VALUES (qty, 'x')").substr(0, 6), "11949 ");
}

TEST_F(TSelectTest, AStatementPreparedWithoutItsTablesCannotExecute) {
  TQueryStatement statement(&StatementDb());
  statement.Prepare("SELECT id FROM items");
  try {
    statement.Execute();
    FAIL() << "executed";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_SQLEXEC);
  }
}

// A run of rows reads each column node's source field through the definition found at the
// node's first read: every value is that of the field the node names, in the table it names
// (two tables whose fields have the same numbers, one table twice), for fields of each kind,
// NULLs among them, and with more column nodes in a row than the run keeps.
TEST_F(TSelectTest, ComputedColumnsReadTheFieldsTheirNodesName) {
  MakeTable("p", "i INTEGER, s VARCHAR(6), f FLOAT, m MEMO",
            {"1|ab|1.5|memo one", "2|NULL|2.25|NULL", "3|cd|NULL|x"});
  MakeTable("q", "i INTEGER, s VARCHAR(6)", {"10|xy", "20|NULL"});
  struct TCase {
    const char* Sql;
    TLines Expected;
  };
  const std::vector<TCase> cases = {
      {"SELECT p.i * 100 + q.i, p.s + q.s, q.s + p.s FROM p, q",
       Lines({"110|abxy|xyab", "120|ab|ab", "210|xy|xy", "220|NULL|NULL", "310|cdxy|xycd",
              "320|cd|cd"})},
      {"SELECT a.i * 10 + b.i, a.f + b.f, a.i FROM p a, p b WHERE b.i = 2",
       Lines({"12|3.75|1", "22|4.5|2", "32|NULL|3"})},
      {"SELECT UPPER(m), f * 2, i + i + i FROM p",
       Lines({"MEMO ONE|3|3", "NULL|4.5|6", "X|NULL|9"})},
      {"SELECT i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i + i, "
       "f + f + f + f, s FROM p",
       Lines({"20|6|ab", "40|9|NULL", "60|NULL|cd"})},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Rows(c.Sql), c.Expected);
    // Again on the same statement text: a new run finds the fields again.
    EXPECT_EQ(Rows(c.Sql), c.Expected);
  }
}

// Computed columns of whole-number arithmetic worked out on the stored values give what the
// evaluator gives for the same expression (the twin below ends in "- 0", which the plan does not
// take): operands of two tables with the same field numbers, NULLs, constants, the bounds of
// INTEGER and steps beyond them, fields of other whole types and more steps than are planned.
TEST_F(TSelectTest, WholeNumberColumnsGiveWhatTheEvaluatorGives) {
  MakeTable("p", "i INTEGER, n INTEGER, s SMALLINT, l LARGEINT",
            {"1|5|2|10", "2|NULL|3|20", "2147483647|1|4|30", "-7|-3|5|40", "-2147483648|0|6|50"});
  MakeTable("q", "i INTEGER, n INTEGER", {"10|100", "-20|NULL"});
  const std::vector<std::string> expressions = {
      "p.i * 100 + q.i",
      "p.n * q.n + p.i * 0",
      "p.i + q.i",
      "2 * 3 + p.n * 4",
      "p.i * 2",
      "p.i + 1",
      "p.n * -2147483647 * q.n",
      "p.s * 2 + p.n",
      "p.l + p.n",
      "p.n + p.n + p.n + p.n + p.n + p.n + p.n + p.n + p.n + p.n",
  };
  for (const std::string& expression : expressions) {
    SCOPED_TRACE(expression);
    const std::string planned = "SELECT " + expression + ", p.n FROM p, q";
    const std::string evaluated = "SELECT " + expression + " - 0, p.n FROM p, q";
    const std::string error = Error(planned);
    EXPECT_EQ(error, Error(evaluated));
    if (error.empty()) EXPECT_EQ(Rows(planned), Rows(evaluated));
  }
  EXPECT_EQ(Rows("SELECT p.i * 100 + q.i FROM p, q WHERE p.i = 1"), Lines({"110", "80"}));
}

TEST_F(TSelectTest, IntoATableKeepsTheResult) {
  Rows("SELECT id, name INTO kept FROM items WHERE qty >= 3");
  EXPECT_EQ(Rows("SELECT * FROM kept"), Lines({"1|apple", "2|pear"}));
}

}  // namespace
}  // namespace tb
