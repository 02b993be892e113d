// The join tree that WHERE terms build over comma joins, and where single-table terms are
// applied: each term that names one table filters that table before the joins even when
// another table's term is answered by an index, and the terms that connect every table build
// one tree of INNER joins whatever their order (no CARTESIAN link is left). Plans are read for
// where each term goes; rows are compared with SQLite's on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/sql/sqlplan.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::Sorted;
using sqlexectest::TLines;

class TJoinTreeTest : public sqlexectest::TSqlTest {
protected:
  // Table `name` (a, b) with `rows` in both engines.
  void MakeBoth(const std::string& name, const TLines& rows) {
    MakeTable(name, "a INTEGER, b INTEGER", rows);
    sqlite_.Exec("CREATE TABLE " + name + " (a INTEGER, b INTEGER)");
    sqlite_.Exec("BEGIN");
    for (const std::string& row : rows) {
      const size_t bar = row.find('|');
      sqlite_.Exec("INSERT INTO " + name + " VALUES (" + row.substr(0, bar) + ", " +
                   row.substr(bar + 1) + ")");
    }
    sqlite_.Exec("COMMIT");
  }

  // The plan of `sql` as one text, every run of blanks and line breaks one blank.
  std::string PlanOf(const std::string& sql) {
    const auto statement = RunWithPlan(sql);
    std::string flat;
    for (const std::string& line : statement->PlanLines)
      for (char ch : " " + line) {
        const bool blank = ch == ' ' || ch == '\r' || ch == '\n';
        if (!blank) flat += ch;
        else if (flat.empty() || flat.back() != ' ') flat += ' ';
      }
    return flat;
  }

  void ExpectRowsOfSqlite(const std::string& sql) {
    EXPECT_EQ(Sorted(Rows(sql)), Sorted(sqlite_.Rows(sql))) << sql;
  }

  sqlexectest::TSqlitePeer sqlite_;
};

TEST_F(TJoinTreeTest, EachSingleTableTermFiltersItsTableBeforeTheJoinsBesideAnIndexedOne) {
  for (int t = 1; t <= 5; ++t) {
    TLines rows;
    for (int a = 1; a <= 100; ++a) rows.push_back(std::to_string(a) + "|" + std::to_string(a % 7));
    MakeBoth("t" + std::to_string(t), rows);
  }
  // Without and with the index on t1: every term goes to its own table before the joins.
  for (bool indexed : {false, true}) {
    if (indexed) Rows("CREATE INDEX i1 ON t1 (a)");
    const std::string sql =
        "SELECT t1.a, t2.a, t3.a, t4.a, t5.a FROM t1, t2, t3, t4, t5 "
        "WHERE t1.a = 1 AND t2.a = 2 AND t3.a = 3 AND t4.a = 4 AND t5.a = 5";
    const std::string plan = PlanOf(sql);
    for (int t = 1; t <= 5; ++t) {
      const std::string name = "t" + std::to_string(t);
      EXPECT_NE(plan.find("will be applied to the " + name + " table (" + name +
                          ") before any joins"),
                std::string::npos)
          << name << (indexed ? " with the index" : "") << "\n" << plan;
    }
    EXPECT_EQ(plan.find("will be applied to each candidate row"), std::string::npos) << plan;
    EXPECT_EQ(Rows(sql), sqlexectest::Lines({"1|2|3|4|5"}));
    ExpectRowsOfSqlite(sql);
    // Unindexed ranges on the joined tables, a range on the indexed column of the driver.
    ExpectRowsOfSqlite(
        "SELECT t1.a, t2.a, t3.b FROM t1, t2, t3 WHERE t1.a < 3 AND t2.b = 4 AND t2.a > 80 "
        "AND t3.a BETWEEN 50 AND 52");
  }
}

// Terms that connect every table, in every order: one tree of INNER joins, no CARTESIAN link,
// and SQLite's rows.
TEST_F(TJoinTreeTest, EveryOrderOfConnectingTermsBuildsATreeWithoutACartesianLink) {
  std::mt19937 random(1090);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> names = {"p", "q", "r", "s", "u"};
  for (const std::string& name : names) {
    TLines rows;
    for (int i = 0; i < 16; ++i)
      rows.push_back(std::to_string(pick(8)) + "|" + std::to_string(pick(8)));
    MakeBoth(name, rows);
  }
  auto check = [&](std::vector<std::string> terms, const std::string& select,
                   const std::string& from) {
    std::sort(terms.begin(), terms.end());
    do {
      std::string where;
      for (const std::string& term : terms) where += (where.empty() ? "" : " AND ") + term;
      const std::string sql = "SELECT " + select + " FROM " + from + " WHERE " + where;
      const std::string plan = PlanOf(sql);
      EXPECT_EQ(plan.find("CARTESIAN"), std::string::npos) << sql << "\n" << plan;
      ExpectRowsOfSqlite(sql);
    } while (std::next_permutation(terms.begin(), terms.end()));
  };
  // The reported case: three terms over four tables, a chain s - p and s - r - q.
  check({"r.b = q.a", "p.b = s.a", "r.a = s.b"}, "p.a, q.a, r.a, s.a", "p, q, r, s");
  // A star around r, and a chain with a term that closes a cycle (it is checked per row).
  check({"p.a = r.a", "q.b = r.b", "s.a = r.b"}, "p.a, q.a, r.a, s.a", "p, q, r, s");
  check({"p.a = q.b", "q.a = r.b", "r.a = s.b", "s.a = p.b"}, "p.a, q.a, r.a, s.b", "p, q, r, s");
  // Random spanning trees over five tables, each term in a random direction.
  for (int round = 0; round < 4; ++round) {
    std::vector<std::string> terms;
    for (size_t t = 1; t < names.size(); ++t) {
      const std::string& other = names[size_t(pick(int(t)))];
      const std::string left = names[t] + (pick(2) == 0 ? ".a" : ".b");
      const std::string right = other + (pick(2) == 0 ? ".a" : ".b");
      terms.push_back(pick(2) == 0 ? left + " = " + right : right + " = " + left);
    }
    check(terms, "p.a, q.b, r.a, s.b, u.a", "p, q, r, s, u");
  }
}

// Terms that leave tables apart, in every order, where the terms turn a tree around so that
// the FROM order's CARTESIAN link to it would come from inside it: every table still hangs
// from the driver, and the rows are SQLite's.
TEST_F(TJoinTreeTest, TermsThatLeaveTablesApartStillJoinEveryTableToTheDriver) {
  const struct {
    TLines P, Q, R, S;
    const char* Expected;
  } sets[] = {
      {{"3|1"}, {"3|2"}, {"3|3"}, {}, nullptr},
      {{"1|3"}, {"3|2"}, {"1|1"}, {"2|1"}, "1|3|1|2"},
  };
  // Each data set has tables of its own (the last statement still holds the ones before).
  int number = 0;
  for (const auto& set : sets) {
    const std::string n = std::to_string(++number);
    MakeBoth("p" + n, set.P);
    MakeBoth("q" + n, set.Q);
    MakeBoth("r" + n, set.R);
    MakeBoth("s" + n, set.S);
    for (const char* where : {"s.b = r.a AND q.b = s.a", "q.b = s.a AND s.b = r.a"}) {
      const std::string sql = "SELECT p.a, q.a, r.a, s.a FROM p" + n + " p, q" + n + " q, r" +
                              n + " r, s" + n + " s WHERE " + where;
      const TLines expected =
          set.Expected != nullptr ? sqlexectest::Lines({set.Expected}) : TLines();
      EXPECT_EQ(Rows(sql), expected) << sql;
      ExpectRowsOfSqlite(sql);
    }
  }
  std::mt19937 random(1091);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::string> names = {"p", "q", "r", "s", "u"};
  for (const std::string& name : names) {
    TLines rows;
    for (int i = 0; i < 4; ++i)
      rows.push_back(std::to_string(pick(3)) + "|" + std::to_string(pick(3)));
    MakeBoth(name, rows);
  }
  for (int round = 0; round < 8; ++round) {
    std::vector<std::string> terms;
    for (size_t t = 1; t < names.size(); ++t) {
      if (pick(3) == 0) continue;  // this table is left apart from the ones before it
      const std::string left = names[t] + (pick(2) == 0 ? ".a" : ".b");
      const std::string right = names[size_t(pick(int(t)))] + (pick(2) == 0 ? ".a" : ".b");
      terms.push_back(pick(2) == 0 ? left + " = " + right : right + " = " + left);
    }
    if (terms.empty()) continue;
    std::sort(terms.begin(), terms.end());
    do {
      std::string where;
      for (const std::string& term : terms) where += (where.empty() ? "" : " AND ") + term;
      ExpectRowsOfSqlite("SELECT p.a, q.b, r.a, s.b, u.a FROM p, q, r, s, u WHERE " + where);
    } while (std::next_permutation(terms.begin(), terms.end()));
  }
}

// The reported statement at the size of the report: three hundred rows a table, both orders.
TEST_F(TJoinTreeTest, TheReportedTermOrderJoinsAsFastAsTheOtherOrder) {
  std::mt19937 random(300);
  for (const char* name : {"p", "q", "r", "s"}) {
    TLines rows;
    for (int i = 0; i < 300; ++i)
      rows.push_back(std::to_string(random() % 300) + "|" + std::to_string(random() % 300));
    MakeBoth(name, rows);
  }
  for (const char* where : {"r.b = q.a AND p.b = s.a AND r.a = s.b",
                            "p.b = s.a AND r.a = s.b AND r.b = q.a"}) {
    const std::string sql = std::string("SELECT p.a, q.a, r.a, s.a FROM p, q, r, s WHERE ") + where;
    const std::string plan = PlanOf(sql);
    EXPECT_EQ(plan.find("CARTESIAN"), std::string::npos) << plan;
    // Every join's target is read once into its rows by key (no column is indexed).
    size_t notes = 0;
    const std::string note = "once into its rows by key value";
    for (size_t at = plan.find(note); at != std::string::npos; at = plan.find(note, at + 1))
      ++notes;
    EXPECT_EQ(notes, 3u) << plan;
    ExpectRowsOfSqlite(sql);
  }
}

// The reported comma join over sixty random data sets of zero to three rows a table (the first
// two are the reported crash and the reported wrong row), with its terms in both orders and
// with the joins left in their declared order: SQLite's rows every time.
TEST_F(TJoinTreeTest, TheReportedCommaJoinOverRandomDataSetsAnswersAsSqliteInBothOrders) {
  const char* const names[] = {"p", "q", "r", "s"};
  for (const char* name : names) MakeBoth(name, {});
  std::mt19937 random(101);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const std::vector<std::vector<TLines>> reported = {
      {{"3|1"}, {"3|2"}, {"3|3"}, {}},
      {{"1|3"}, {"3|2"}, {"1|1"}, {"2|1"}},
  };
  for (int set = 0; set < 60; ++set) {
    std::vector<TLines> tables(4);
    if (set < int(reported.size())) tables = reported[size_t(set)];
    else
      for (TLines& rows : tables)
        for (int row = pick(4); row > 0; --row)
          rows.push_back(std::to_string(pick(4)) + "|" + std::to_string(pick(4)));
    for (size_t t = 0; t < 4; ++t) {
      const std::string name = names[t];
      Rows("DELETE FROM " + name);
      sqlite_.Exec("DELETE FROM " + name);
      for (const std::string& row : tables[t]) {
        const std::string values = "(" + row.substr(0, row.find('|')) + ", " +
                                   row.substr(row.find('|') + 1) + ")";
        Rows("INSERT INTO " + name + " VALUES " + values);
        sqlite_.Exec("INSERT INTO " + name + " VALUES " + values);
      }
    }
    for (const char* where : {"s.b = r.a AND q.b = s.a", "q.b = s.a AND s.b = r.a"})
      for (const char* option : {"", " NOJOINOPTIMIZE"}) {
        const std::string sql =
            std::string("SELECT p.a, q.a, r.a, s.a FROM p, q, r, s WHERE ") + where;
        EXPECT_EQ(Sorted(Rows(sql + option)), Sorted(sqlite_.Rows(sql)))
            << "data set " << set << ": " << sql << option;
      }
    if (set == 1)
      EXPECT_EQ(Rows("SELECT p.a, q.a, r.a, s.a FROM p, q, r, s WHERE s.b = r.a AND q.b = s.a"),
                sqlexectest::Lines({"1|3|1|2"}));
  }
}

// A join tree that goes round a cycle (none the statement can build any more) is refused with
// the join optimization error, both when the joins are ordered and when a table is made the
// root, instead of being followed round for ever.
TEST_F(TJoinTreeTest, ACycleOfJoinsRaisesTheJoinOptimizationError) {
  for (const char* name : {"p", "q", "r", "s"}) MakeBoth(name, {"1|1", "2|2"});
  for (bool execute : {true, false}) {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(
        "SELECT p.a, q.a, r.a, s.a FROM p, q, r, s WHERE p.b = q.a AND q.b = r.a AND r.b = s.a");
    TDataQuery& query = *statement.Query;
    auto table = [&](const char* name) {
      for (const auto& source : query.SourceTables)
        if (source->CorrelationName == name) return source.get();
      throw std::logic_error(name);
    };
    // p > q > r > s becomes q > r > s > q, which nothing joins to the driver p.
    table("p")->Joins.clear();
    table("s")->AddJoin(TJoinKind::Inner, nullptr, table("q"));
    try {
      if (execute) statement.Execute();
      else query.ReRootJoins(TJoinKind::Inner, table("r"));
      ADD_FAILURE() << "a cycle of joins was accepted";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Internal error: join optimization error"),
                std::string::npos)
          << e.what();
    }
  }
}

// Seven comma-joined tables of a hundred rows whose only terms are IN and OR lists on their
// own unindexed columns: each list filters its own table before the joins (the reported
// statement took minutes when the lists were checked on every joined candidate).
TEST_F(TJoinTreeTest, InAndOrListsOfOneTableEachFilterTheirTableBeforeTheJoins) {
  std::string select, from, where;
  for (int t = 1; t <= 7; ++t) {
    TLines rows;
    for (int a = 1; a <= 100; ++a)
      rows.push_back(std::to_string(a) + "|" + std::to_string((a * 7 + t) % 100));
    const std::string name = "t" + std::to_string(t);
    MakeBoth(name, rows);
    select += (t > 1 ? ", " : "") + name + ".a";
    from += (t > 1 ? ", " : "") + name;
    where += t > 1 ? " AND " : "";
    where += t % 2 == 0 ? name + ".b IN (" + std::to_string(t) + ", " + std::to_string(t + 20) +
                              ", " + std::to_string(t + 40) + ", 99)"
                        : "(" + name + ".a = " + std::to_string(t) + " OR " + name + ".a = " +
                              std::to_string(t + 50) + " OR " + name + ".b = 3)";
  }
  const std::string sql = "SELECT " + select + " FROM " + from + " WHERE " + where;
  const std::string plan = PlanOf(sql);
  for (int t = 1; t <= 7; ++t) {
    const std::string name = "t" + std::to_string(t);
    EXPECT_NE(plan.find("will be applied to the " + name + " table (" + name +
                        ") before any joins"),
              std::string::npos)
        << name << "\n" << plan;
  }
  EXPECT_EQ(plan.find("will be applied to each candidate row"), std::string::npos) << plan;
  ExpectRowsOfSqlite(sql);
}

// A one-table term of a joined table whose filter the cost rule refuses is checked on each of
// that table's records as the join reads them (the plan says so), not on each joined row, and
// the rows are SQLite's.
TEST_F(TJoinTreeTest, ARefusedTermOfAJoinedTableIsCheckedAsItsRecordsAreRead) {
  TLines small, big;
  for (int a = 1; a <= 20; ++a) small.push_back(std::to_string(a) + "|" + std::to_string(a % 4));
  for (int a = 1; a <= 400; ++a) big.push_back(std::to_string(a % 20) + "|" + std::to_string(a));
  MakeBoth("p", small);
  MakeBoth("q", big);
  MakeBoth("r", big);
  const std::string sql =
      "SELECT p.a, q.b, r.b FROM p, q, r WHERE p.a = q.a AND q.a = r.a AND p.b = 1 AND "
      "(q.b * 3 > 600 OR q.b IN (1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233)) AND r.b < 50";
  const std::string plan = PlanOf(sql + " NOJOINOPTIMIZE");
  EXPECT_EQ(plan.find("will be applied to each candidate row"), std::string::npos) << plan;
  EXPECT_NE(plan.find("as the record is read for the joins"), std::string::npos) << plan;
  ExpectRowsOfSqlite(sql);
  EXPECT_EQ(Sorted(Rows(sql + " NOJOINOPTIMIZE")), Sorted(sqlite_.Rows(sql)));
}

// Joins on unindexed integral and date columns read each target once into its rows by key:
// the rows and their order are those of the join's filter (what a run showing its plan uses),
// with repeated keys, NULL keys, freed slots taken again, a filter of the target's own, an
// index on another column, a LEFT OUTER join and a prepared statement run again after its
// target changed; without NULL keys they are SQLite's rows.
TEST_F(TJoinTreeTest, JoinsOnUnindexedKeysGiveTheFiltersRowsInItsOrder) {
  std::mt19937 random(1092);
  TLines target, source;
  for (int i = 0; i < 600; ++i) {
    const int k = int(random() % 150);
    target.push_back((i % 41 == 3 ? std::string("NULL") : std::to_string(k)) + "|" +
                     std::to_string(k % 7) + "|" + std::to_string(i) + "|" +
                     std::to_string(int64_t(k) * 5000000000LL) + "|2026-0" +
                     std::to_string(1 + k % 9) + "-1" + std::to_string(k % 10));
  }
  for (int n = 0; n < 200; ++n) {
    const int r = int(random() % 170);
    source.push_back(std::to_string(n) + "|" +
                     (n % 29 == 0 ? std::string("NULL") : std::to_string(r)) + "|" +
                     std::to_string(r % 7) + "|" + std::to_string(int64_t(r) * 5000000000LL) +
                     "|2026-0" + std::to_string(1 + r % 9) + "-1" + std::to_string(r % 10));
  }
  MakeTable("ht", "k INTEGER, s SMALLINT, v INTEGER IDX, l LARGEINT, d DATE", target);
  MakeTable("hs", "n INTEGER, r INTEGER, s SMALLINT, l LARGEINT, d DATE", source);
  Rows("DELETE FROM ht WHERE v IN (5, 6, 77, 300)");
  AppendRows("ht", {"7|0|1000|35000000000|2026-08-17", "NULL|1|1001|0|2026-01-10"});
  for (const char* sql : {
           "SELECT hs.n, ht.v FROM hs, ht WHERE hs.r = ht.k",
           "SELECT hs.n, ht.v FROM hs, ht WHERE ht.k = hs.r AND ht.v < 400",
           "SELECT hs.n, ht.v FROM hs, ht WHERE hs.s = ht.s AND hs.n < 20",
           "SELECT hs.n, ht.v FROM hs, ht WHERE hs.l = ht.l",
           "SELECT hs.n, ht.v FROM hs, ht WHERE hs.d = ht.d AND hs.n < 40",
           "SELECT hs.n, ht.v FROM hs LEFT OUTER JOIN ht ON hs.r = ht.k",
           "SELECT hs.n, ht.v FROM hs JOIN ht ON ht.k = hs.r WHERE ht.s = 3 ORDER BY hs.n DESC",
       })
    EXPECT_EQ(Rows(sql), PlannedRows(sql)) << sql;
  // A prepared statement sees the target as it is at each execution.
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  const std::string join = "SELECT hs.n, ht.v FROM hs, ht WHERE hs.r = ht.k";
  statement.Prepare(join);
  const TLines first = sqlexectest::CursorRows(*statement.Execute());
  EXPECT_EQ(first, PlannedRows(join));
  Rows("UPDATE ht SET k = 7 WHERE v < 100");
  Rows("DELETE FROM ht WHERE v > 500");
  const TLines second = sqlexectest::CursorRows(*statement.Execute());
  EXPECT_NE(second, first);
  EXPECT_EQ(second, PlannedRows(join));
  // Without NULL keys: SQLite's rows.
  Rows("DELETE FROM ht WHERE k IS NULL");
  Rows("DELETE FROM hs WHERE r IS NULL");
  for (const char* name : {"ht", "hs"}) {
    const bool isTarget = std::string(name) == "ht";
    sqlite_.Exec(std::string("CREATE TABLE ") + name +
                 (isTarget ? " (k INTEGER, s INTEGER, v INTEGER, l INTEGER, d TEXT)"
                           : " (n INTEGER, r INTEGER, s INTEGER, l INTEGER, d TEXT)"));
    sqlite_.Exec("BEGIN");
    for (const std::string& row : TableRows(name)) {
      std::vector<std::string> items;
      for (size_t start = 0;;) {
        const size_t bar = row.find('|', start);
        items.push_back(row.substr(start, bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
      }
      items.back() = "'" + items.back() + "'";
      std::string values;
      for (const std::string& item : items) values += (values.empty() ? "" : ", ") + item;
      sqlite_.Exec(std::string("INSERT INTO ") + name + " VALUES (" + values + ")");
    }
    sqlite_.Exec("COMMIT");
  }
  ExpectRowsOfSqlite("SELECT hs.n, ht.v FROM hs, ht WHERE hs.r = ht.k");
  ExpectRowsOfSqlite("SELECT hs.n, ht.v FROM hs, ht WHERE hs.d = ht.d AND hs.l = ht.l");
  ExpectRowsOfSqlite("SELECT hs.n, ht.v FROM hs LEFT OUTER JOIN ht ON hs.s = ht.s AND ht.v < 50");
}

}  // namespace
}  // namespace tb
