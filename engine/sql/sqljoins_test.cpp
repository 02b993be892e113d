// Joins on real tables: every join kind against a fixture with missing partners, conditions
// from WHERE becoming joins or per-row checks, the refusals of the join builder, and results
// that do not depend on which table is larger (join ordering).
#include <gtest/gtest.h>

#include "engine/sql/sqlplan.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

class TJoinTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    MakeTable("a", "k INTEGER PK, x VARCHAR(5)", {"1|a1", "2|a2", "3|a3", "5|a5"});
    MakeTable("b", "k INTEGER IDX, y VARCHAR(5)", {"2|b2", "3|b3", "3|b3x", "4|b4"});
    MakeTable("c", "m INTEGER, z VARCHAR(5)", {"3|c3", "4|c4", "9|c9"});
  }
};

TEST_F(TJoinTest, JoinKindsWithMissingPartners) {
  const struct {
    const char* Sql;
    TLines Rows;
  } cases[] = {
      {"SELECT a.k, b.y FROM a JOIN b ON a.k = b.k", {"2|b2", "3|b3", "3|b3x"}},
      {"SELECT a.k, b.y FROM a INNER JOIN b ON b.k = a.k", {"2|b2", "3|b3", "3|b3x"}},
      {"SELECT a.k, b.y FROM a, b WHERE a.k = b.k", {"2|b2", "3|b3", "3|b3x"}},
      {"SELECT a.k, b.y FROM b, a WHERE a.k = b.k", {"2|b2", "3|b3", "3|b3x"}},
      {"SELECT a.k, b.y FROM a LEFT OUTER JOIN b ON a.k = b.k",
       {"1|NULL", "2|b2", "3|b3", "3|b3x", "5|NULL"}},
      {"SELECT a.x, b.k FROM a RIGHT OUTER JOIN b ON a.k = b.k",
       {"a2|2", "a3|3", "a3|3", "NULL|4"}},
      {"SELECT a.k, b.y, c.z FROM a JOIN b ON a.k = b.k JOIN c ON b.k = c.m",
       {"3|b3|c3", "3|b3x|c3"}},
      {"SELECT a.k, b.y, c.z FROM a LEFT OUTER JOIN b ON a.k = b.k "
       "LEFT OUTER JOIN c ON b.k = c.m",
       {"1|NULL|NULL", "2|b2|NULL", "3|b3|c3", "3|b3x|c3", "5|NULL|NULL"}},
      {"SELECT a.k, c.z FROM a LEFT OUTER JOIN c ON a.k = c.m AND c.z <> 'c3'",
       {"1|NULL", "2|NULL", "3|NULL", "5|NULL"}},
      {"SELECT a.k, b.y, c.z FROM a, b, c WHERE a.k = b.k AND b.k = c.m",
       {"3|b3|c3", "3|b3x|c3"}},
      {"SELECT a.k, b.y, c.z FROM a, b, c WHERE a.k = c.m AND b.k = c.m",
       {"3|b3|c3", "3|b3x|c3"}},
      // Post-join: a condition on the target of an OUTER join is checked per joined row.
      {"SELECT a.k, b.y FROM a LEFT OUTER JOIN b ON a.k = b.k WHERE b.y IS NULL",
       {"1|NULL", "5|NULL"}},
      // Scan conditions: an OR over two tables, a comparison with an expression.
      {"SELECT a.k, b.y FROM a, b WHERE a.k = b.k OR b.y = 'b4'",
       {"1|b4", "2|b2", "2|b4", "3|b3", "3|b3x", "3|b4", "5|b4"}},
      {"SELECT a.k, b.y FROM a, b WHERE a.k = b.k + 1", {"3|b2", "5|b4"}},
      {"SELECT a.k, b.y FROM a JOIN b ON a.k = b.k WHERE a.x = 'a3' AND b.y > 'b3'",
       {"3|b3x"}},
      {"SELECT a.k, b.y FROM a, b WHERE a.k = b.k AND 1 = 0", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Sorted(Rows(c.Sql)), Sorted(c.Rows)) << c.Sql;
}

TEST_F(TJoinTest, CartesianProductVariesTheLastTableFastest) {
  EXPECT_EQ(Rows("SELECT a.k, c.m FROM a, c WHERE a.k < 3"),
            Lines({"1|3", "1|4", "1|9", "2|3", "2|4", "2|9"}));
}

TEST_F(TJoinTest, Refusals) {
  const struct {
    const char* Sql;
    const char* Error;
  } cases[] = {
      {"SELECT * FROM a JOIN b ON b.k = 1",
       "11949 JOIN clause expression for table b is invalid in SELECT SQL statement"},
      {"SELECT * FROM a JOIN b ON b.k = c.m JOIN c ON a.k = c.m",
       "11949 Table correlation name c in JOIN clause expression is invalid in SELECT SQL "
       "statement"},
      {"SELECT * FROM a, b LEFT OUTER JOIN c ON b.k = c.m WHERE a.k = c.m",
       "11949 Table correlation name c is the target of multiple join conditions in the WHERE "
       "or JOIN clause in SELECT SQL statement"},
  };
  for (const auto& c : cases) EXPECT_EQ(Error(c.Sql), c.Error) << c.Sql;
}

TEST_F(TJoinTest, ResultDoesNotDependOnWhichTableIsLarger) {
  TLines big, small;
  for (int i = 1; i <= 300; ++i) big.push_back(std::to_string(i % 50) + "|v" + std::to_string(i));
  for (int i = 0; i < 5; ++i) small.push_back(std::to_string(i * 7) + "|w" + std::to_string(i));
  MakeTable("big", "k INTEGER IDX, v VARCHAR(8)", big);
  MakeTable("small", "k INTEGER IDX, w VARCHAR(8)", small);
  MakeTable("bignx", "k INTEGER, v VARCHAR(8)", big);
  const TLines expected = Sorted(Rows("SELECT big.v, small.w FROM big, small "
                                      "WHERE big.k = small.k NOJOINOPTIMIZE"));
  EXPECT_EQ(expected.size(), 30u);
  for (const char* sql :
       {"SELECT big.v, small.w FROM big, small WHERE big.k = small.k",
        "SELECT big.v, small.w FROM small, big WHERE big.k = small.k",
        "SELECT big.v, small.w FROM big JOIN small ON small.k = big.k",
        "SELECT big.v, small.w FROM bignx big, small WHERE big.k = small.k",
        "SELECT big.v, small.w FROM small, bignx big WHERE small.k = big.k AND big.v <> ''"})
    EXPECT_EQ(Sorted(Rows(sql)), expected) << sql;
}

TEST_F(TJoinTest, PlanShowsTheSmallerTableAsNewDriver) {
  TLines big;
  for (int i = 1; i <= 200; ++i) big.push_back(std::to_string(i) + "|v");
  MakeTable("big", "k INTEGER IDX, v VARCHAR(8)", big);
  MakeTable("small", "k INTEGER IDX, w VARCHAR(8)", {"3|w", "4|w"});
  auto plan = [&](const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(&StatementDb());
    statement->SetTableResolver(&StatementDb());
    statement->Prepare(sql);
    statement->GeneratePlan = true;
    statement->Execute();
    return PlanText(statement->PlanLines);
  };
  const std::string reordered = plan("SELECT big.v FROM big, small WHERE big.k = small.k");
  EXPECT_NE(reordered.find("Optimized Join Ordering"), std::string::npos) << reordered;
  const std::string kept =
      plan("SELECT big.v FROM big, small WHERE big.k = small.k NOJOINOPTIMIZE");
  EXPECT_NE(kept.find("NOJOINOPTIMIZE clause"), std::string::npos) << kept;
}

// Rows of equal join keys come in the target's physical order, whichever way the join reaches
// them, and a NULL key meets the NULL keys (comparisons are two-valued). A run that shows its
// plan builds a filter per source row; the same statement without a plan must give the same
// rows in the same order.
TEST_F(TJoinTest, EqualKeysComeInTheTargetsOrderWithOrWithoutPlan) {
  MakeTable("items", "k INTEGER IDX, v VARCHAR(5)",
            {"3|i1", "1|i2", "3|i3", "2|i4", "1|i5", "3|i6", "NULL|i7"});
  MakeTable("refs", "r INTEGER, n VARCHAR(5), s SMALLINT", {"3|r1|3", "NULL|r2|1", "1|r3|1",
                                                            "9|r4|9"});
  MakeTable("docs", "doc INTEGER PK, line INTEGER PK, t VARCHAR(5)",
            {"3|2|d32", "1|1|d11", "3|1|d31", "2|5|d25"});
  MakeTable("pairs", "k INTEGER, m INTEGER, p VARCHAR(5)", {"3|2|p1", "3|1|p2", "1|1|p3"});
  // A freed slot taken again: the new row stands where the deleted one stood.
  Rows("DELETE FROM items WHERE v = 'i3'");
  Rows("INSERT INTO items (k, v) VALUES (3, 'i8')");
  const struct {
    const char* Sql;
    TLines Rows;
  } cases[] = {
      {"SELECT refs.n, items.v FROM refs JOIN items ON items.k = refs.r NOJOINOPTIMIZE",
       {"r1|i1", "r1|i8", "r1|i6", "r2|i7", "r3|i2", "r3|i5"}},
      {"SELECT refs.n, items.v FROM refs LEFT OUTER JOIN items ON refs.r = items.k "
       "NOJOINOPTIMIZE",
       {"r1|i1", "r1|i8", "r1|i6", "r2|i7", "r3|i2", "r3|i5", "r4|NULL"}},
      // The primary index led by the join column finds the rows; they come in physical order.
      {"SELECT refs.n, docs.t FROM refs JOIN docs ON docs.doc = refs.r NOJOINOPTIMIZE",
       {"r1|d32", "r1|d31", "r3|d11"}},
      // Other types, no index on the column, a condition on the target: other ways, same rows.
      {"SELECT refs.n, items.v FROM refs JOIN items ON items.k = refs.s NOJOINOPTIMIZE",
       {"r1|i1", "r1|i8", "r1|i6", "r2|i2", "r2|i5", "r3|i2", "r3|i5"}},
      {"SELECT refs.n, pairs.p FROM refs JOIN pairs ON pairs.k = refs.r NOJOINOPTIMIZE",
       {"r1|p1", "r1|p2", "r3|p3"}},
      {"SELECT refs.n, items.v FROM refs JOIN items ON items.k = refs.r "
       "WHERE items.v <> 'i6' NOJOINOPTIMIZE",
       {"r1|i1", "r1|i8", "r2|i7", "r3|i2", "r3|i5"}},
      // Three tables, the middle one reached by key and joined on again.
      {"SELECT refs.n, items.v, docs.t FROM refs JOIN items ON items.k = refs.r "
       "JOIN docs ON docs.doc = items.k NOJOINOPTIMIZE",
       {"r1|i1|d32", "r1|i1|d31", "r1|i8|d32", "r1|i8|d31", "r1|i6|d32", "r1|i6|d31",
        "r3|i2|d11", "r3|i5|d11"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows(c.Sql), c.Rows) << c.Sql;
    EXPECT_EQ(PlannedRows(c.Sql), c.Rows) << c.Sql;
  }
  // Executed again, a prepared statement starts from the target's own order.
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare(cases[0].Sql);
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()), cases[0].Rows) << run;
  // A key with more rows than the key route holds: the filter takes over, in the same order.
  TLines many;
  for (int i = 0; i < 1100; ++i) many.push_back("3|m" + std::to_string(i));
  AppendRows("items", many);
  const std::string manySql =
      "SELECT refs.n, items.v FROM refs JOIN items ON items.k = refs.r NOJOINOPTIMIZE";
  const TLines manyRows = Rows(manySql);
  EXPECT_EQ(manyRows.size(), 1106u);
  EXPECT_EQ(manyRows, PlannedRows(manySql));
}

}  // namespace
}  // namespace tb
