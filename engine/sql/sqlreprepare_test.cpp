// One statement object prepared with one text and then with another: the second text is all
// that runs. Nothing the first statement left (its parsed model, its cursors and result, its
// markers, its kind, table name, row count or plan) may reach the second one. Every kind of
// statement is run after every other kind on the same object, and the second statement's effect
// is read back from the table itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::TLines;

// The "id|v" rows of `rows` whose id passes `keep`.
TLines RowsWhere(const TLines& rows, const std::function<bool(int)>& keep) {
  TLines kept;
  for (const std::string& row : rows)
    if (keep(StrToInt(row.substr(0, row.find('|'))))) kept.push_back(row);
  return kept;
}

// The rows the SELECT INTO kind writes from table t as `before` holds it.
TLines SelectedInto(const TLines& before) {
  return RowsWhere(before, [](int id) { return id <= 2; });
}

class SqlReprepare : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    MakeTable("t", "id INTEGER, v INTEGER", {"1|10", "2|20", "3|30", "4|40"});
    // The table the first position's DROP TABLE removes.
    MakeTable("d", "x INTEGER", {"1"});
  }

public:
  bool Exists(const std::string& table) { return Db().TableExists(table, false, false); }
  TLines Table(const std::string& table) {
    return Exists(table) ? sqlexectest::Sorted(TableRows(table)) : TLines{"(absent)"};
  }
  bool HasIndex(const std::string& table, const std::string& index) {
    TDataCursor cursor(Db());
    cursor.SetTableName(table);
    cursor.ReadOnly = true;
    cursor.Open();
    bool found = false;
    for (int32_t slot = 1; slot <= cursor.GetIndexCount(); ++slot)
      found = found || SameText(cursor.GetIndexDef(slot).Name.Get(), index);
    cursor.Close();
    return found;
  }
};

// What one statement did, seen after it ran: `before` is table t as it was, `result` the rows
// of its result cursor (a SELECT), `rows` the statement's RowsAffected.
struct TRun {
  TLines Before;
  TLines Result;
  int32_t Rows = 0;
};

struct TKind {
  const char* Name;
  bool Live;                 // RequestLive before Prepare
  const char* Sql[2];        // as the first statement, as the second
  // Checks the effect of the statement at `position` (0 first, 1 second) from the tables.
  std::function<void(SqlReprepare&, const TRun&, int position)> Check;
};

std::vector<TKind> Kinds() {
  auto selected = [](SqlReprepare&, const TRun& run, int) {
    const TLines expected = RowsWhere(run.Before, [](int id) { return id >= 2; });
    EXPECT_EQ(sqlexectest::Sorted(run.Result), expected);
    EXPECT_EQ(run.Rows, int32_t(expected.size()));
  };
  return {
      {"SELECT", false, {"SELECT id, v FROM t WHERE id >= 2", "SELECT id, v FROM t WHERE id >= 2"},
       selected},
      {"live SELECT", true, {"SELECT id, v FROM t WHERE id >= 2", "SELECT id, v FROM t WHERE id >= 2"},
       selected},
      {"INSERT", false,
       {"INSERT INTO t (id, v) VALUES (8, 80)", "INSERT INTO t (id, v) VALUES (9, 90)"},
       [](SqlReprepare& test, const TRun& run, int position) {
         TLines expected = run.Before;
         expected.push_back(position == 0 ? "8|80" : "9|90");
         EXPECT_EQ(test.Table("t"), sqlexectest::Sorted(expected));
         EXPECT_EQ(run.Rows, 1);
         EXPECT_TRUE(run.Result.empty());
       }},
      {"UPDATE", false,
       {"UPDATE t SET v = v + 1 WHERE id = 1", "UPDATE t SET v = v + 5 WHERE id = 2"},
       [](SqlReprepare& test, const TRun& run, int position) {
         TLines expected = run.Before;
         for (std::string& row : expected) {
           if (position == 0 && row == "1|10") row = "1|11";
           if (position == 1 && row == "2|20") row = "2|25";
         }
         EXPECT_EQ(test.Table("t"), sqlexectest::Sorted(expected));
         EXPECT_EQ(run.Rows, 1);
       }},
      {"DELETE", false, {"DELETE FROM t WHERE id = 3", "DELETE FROM t WHERE id = 4"},
       [](SqlReprepare& test, const TRun& run, int position) {
         const int gone = position == 0 ? 3 : 4;
         EXPECT_EQ(test.Table("t"), RowsWhere(run.Before, [gone](int id) { return id != gone; }));
         EXPECT_EQ(run.Rows, 1);
       }},
      {"CREATE TABLE", false, {"CREATE TABLE c1 (x INTEGER)", "CREATE TABLE c2 (x INTEGER)"},
       [](SqlReprepare& test, const TRun& run, int position) {
         EXPECT_EQ(test.Table(position == 0 ? "c1" : "c2"), TLines{});
         EXPECT_EQ(test.Table("t"), run.Before);
       }},
      // The second DROP TABLE drops the table the first statement worked on: nothing of the
      // first statement may still hold it open.
      {"DROP TABLE", false, {"DROP TABLE d", "DROP TABLE t"},
       [](SqlReprepare& test, const TRun& run, int position) {
         EXPECT_FALSE(test.Exists(position == 0 ? "d" : "t"));
         if (position == 0) EXPECT_EQ(test.Table("t"), run.Before);
       }},
      {"CREATE INDEX", false, {"CREATE INDEX ix1 ON t (v)", "CREATE INDEX ix2 ON t (id)"},
       [](SqlReprepare& test, const TRun& run, int position) {
         EXPECT_TRUE(test.HasIndex("t", position == 0 ? "ix1" : "ix2"));
         EXPECT_EQ(test.Table("t"), run.Before);
       }},
      {"SELECT INTO", false,
       {"SELECT id, v INTO s1 FROM t WHERE id <= 2", "SELECT id, v INTO s2 FROM t WHERE id <= 2"},
       // The new table is the statement's result and stays open with it: its rows are read
       // through the result here, and from the table once the statement let go of it.
       [](SqlReprepare& test, const TRun& run, int position) {
         EXPECT_TRUE(test.Exists(position == 0 ? "s1" : "s2"));
         EXPECT_EQ(sqlexectest::Sorted(run.Result), SelectedInto(run.Before));
         EXPECT_EQ(test.Table("t"), run.Before);
       }},
  };
}

TRun RunOn(SqlReprepare& test, TQueryStatement& statement, const TKind& kind, int position) {
  TRun run;
  run.Before = test.Table("t");
  statement.RequestLive = kind.Live;
  statement.Prepare(kind.Sql[position]);
  TDataCursor* result = statement.Execute();
  if (result != nullptr) run.Result = sqlexectest::CursorRows(*result);
  run.Rows = statement.RowsAffected;
  return run;
}

TEST_F(SqlReprepare, EveryKindPreparedAfterEveryOtherKindOnOneStatementDoesOnlyItsOwnWork) {
  const std::vector<TKind> kinds = Kinds();
  for (const TKind& first : kinds) {
    for (const TKind& second : kinds) {
      SCOPED_TRACE(std::string(first.Name) + " then " + second.Name);
      SetUp();
      for (const char* name : {"c1", "c2", "s1", "s2"})
        if (Exists(name)) Db().DeleteTable(name);
      const auto isKind = [](const TKind& kind, const char* name) {
        return std::string(kind.Name) == name;
      };
      TRun one;
      TRun two;
      {
        TQueryStatement statement(&StatementDb());
        statement.SetTableResolver(&StatementDb());
        one = RunOn(*this, statement, first, 0);
        first.Check(*this, one, 0);
        two = RunOn(*this, statement, second, 1);
        second.Check(*this, two, 1);
        // What the statement reports is the second text's.
        if (!isKind(second, "SELECT") && !isKind(second, "live SELECT") &&
            !isKind(second, "SELECT INTO"))
          EXPECT_EQ(statement.GetResultCursor(), nullptr);
        EXPECT_EQ(statement.ParameterCount, 0);
        // Preparing the second text let go of the first one's result table.
        if (isKind(first, "SELECT INTO")) EXPECT_EQ(Table("s1"), SelectedInto(one.Before));
      }
      if (isKind(second, "SELECT INTO")) EXPECT_EQ(Table("s2"), SelectedInto(two.Before));
      if (HasFailure()) return;
    }
  }
}

TEST_F(SqlReprepare, MarkersAndTheirCountAreTheNewTextsOnly) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  auto integer = [](int32_t n) {
    TStatementParam p;
    p.DataType = FLD_INTEGER;
    p.IsNull = false;
    p.Value.assign(reinterpret_cast<const char*>(&n), sizeof n);
    return p;
  };
  statement.Prepare("SELECT id FROM t WHERE id = ? OR id = ? OR id = ?");
  ASSERT_EQ(statement.ParameterCount, 3);
  const TStatementParam three[] = {integer(1), integer(2), integer(3)};
  EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute(three)).size(), 3u);

  statement.Prepare("INSERT INTO t (id, v) VALUES (?, ?)");
  EXPECT_EQ(statement.ParameterCount, 2);
  const TStatementParam two[] = {integer(7), integer(70)};
  EXPECT_EQ(statement.Execute(two), nullptr);
  EXPECT_EQ(statement.RowsAffected, 1);
  EXPECT_EQ(Table("t"), sqlexectest::Lines({"1|10", "2|20", "3|30", "4|40", "7|70"}));
}

TEST_F(SqlReprepare, AfterARefusedPrepareExecuteRunsNeitherTheOldNorTheHalfParsedStatement) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.GeneratePlan = true;
  statement.Prepare("SELECT id FROM t");
  ASSERT_EQ(sqlexectest::CursorRows(*statement.Execute()).size(), 4u);
  ASSERT_FALSE(statement.PlanLines.empty());

  EXPECT_THROW(statement.Prepare("INSERT INTO t (id, nosuch) VALUES (5, 6)"), ETabraEngineError);
  // Nothing of the SELECT is left to report or to run.
  EXPECT_EQ(statement.StatementKind, TStatementKind::None);
  EXPECT_EQ(statement.GetResultCursor(), nullptr);
  EXPECT_EQ(statement.RowsAffected, 0);
  EXPECT_TRUE(statement.PlanLines.empty());
  try {
    statement.Execute();
    ADD_FAILURE() << "a statement whose Prepare failed executed";
  } catch (const ETabraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), TABRA_SQLEXEC);
    EXPECT_EQ(e.Context().Items.Message, SStatementNotPrepared);
  }
  EXPECT_EQ(Table("t"), sqlexectest::Lines({"1|10", "2|20", "3|30", "4|40"}));

  // A good text afterwards prepares and runs as on a new statement.
  statement.Prepare("DELETE FROM t WHERE id = 1");
  statement.Execute();
  EXPECT_EQ(statement.RowsAffected, 1);
  EXPECT_EQ(Table("t"), sqlexectest::Lines({"2|20", "3|30", "4|40"}));
}

}  // namespace
}  // namespace tb
