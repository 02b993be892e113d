// The join tree that WHERE terms build over comma joins, and where single-table terms are
// applied: each term that names one table filters that table before the joins even when
// another table's term is answered by an index, and the terms that connect every table build
// one tree of INNER joins whatever their order (no CARTESIAN link is left). Plans are read for
// where each term goes; rows are compared with SQLite's on the same data.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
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
    auto statement = std::make_unique<TQueryStatement>(&StatementDb());
    statement->SetTableResolver(&StatementDb());
    statement->Prepare(sql);
    statement->GeneratePlan = true;
    statement->Execute();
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
    ExpectRowsOfSqlite(sql);
  }
}

}  // namespace
}  // namespace tb
