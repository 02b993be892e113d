// Grouping, aggregates, DISTINCT, ORDER BY and set operations on real tables: each case is a
// statement and the rows it must give (or the error it must raise).
#include <gtest/gtest.h>

#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

struct TCase {
  const char* Sql;
  TLines Expected;
  bool SortRows = false;  // compare without regard to order (no ORDER BY fixes it)
};

// The tables are made anew before each test, so no test sees rows or plans left by another.
// Expected results are worked out by hand from the rows in SetUp: changing one row there changes
// the answers of many cases.
class TGroupTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    // The NULLs sit in different rows on purpose: qty is NULL in rows 2 and 6, amt in 4, price in
    // 3 and note in 2, so COUNT of a column differs from COUNT(*). Row 4 is the sole row of
    // account C, which makes that group's SUM(amt) NULL.
    MakeTable("sales",
              "id INTEGER PK, acct VARCHAR(10) IDX, qty SMALLINT, amt BCD(2), price FLOAT, "
              "note VARCHAR(20)",
              {"1|A|2|10.10|1.5|x", "2|B|NULL|0.20|2|NULL", "3|A|5|0.30|NULL|y",
               "4|C|1|NULL|4|y", "5|B|3|1.05|0.5|x", "6|A|NULL|2.00|3|z"});
    MakeTable("empty", "id INTEGER PK, v INTEGER IDX, s VARCHAR(10)", {});
    // f repeats the values of v but has no index, so the same aggregate can be asked with and
    // without one. The 65535 in w pushes SUM(w) to 65563, past what a 16-bit word holds.
    MakeTable("nums", "id INTEGER PK, v INTEGER IDX, f FLOAT, w WORD",
              {"1|2|2|1", "2|4|4|65535", "3|4|4|2", "4|4|4|3", "5|5|5|4", "6|5|5|5",
               "7|7|7|6", "8|9|9|7"});
    // Rows exist but the indexed column has no value in them, unlike the table "empty": COUNT(*)
    // is 2 while MIN and MAX must still be NULL.
    MakeTable("allnull", "id INTEGER PK, v INTEGER IDX", {"1|NULL", "2|NULL"});
    // Copies matter to the ALL operators: a holds 1|p and 3|r twice, while b holds 1|p once and
    // 3|r twice.
    MakeTable("a", "x INTEGER, y VARCHAR(5)", {"1|p", "1|p", "2|q", "3|r", "3|r", "4|s"});
    MakeTable("b", "x INTEGER, y VARCHAR(5)", {"1|p", "3|r", "5|t", "3|r"});
    MakeTable("c", "x INTEGER, y VARCHAR(5)", {"3|r", "4|s", "1|p"});
  }

  // Runs every case even after one fails: an engine error is recorded with its statement and the
  // loop goes on to the next.
  void Check(const std::vector<TCase>& cases) {
    for (const TCase& c : cases) {
      TLines rows;
      try {
        rows = Rows(c.Sql);
      } catch (const ETabraEngineError& e) {
        ADD_FAILURE() << c.Sql << " -> " << e.ErrorCode() << " " << e.Context().Items.Message;
        continue;
      }
      // The order is part of the expectation unless the case waives it; sorting both sides then
      // compares the rows as multisets, so a repeated row still counts.
      if (c.SortRows) EXPECT_EQ(Sorted(rows), Sorted(c.Expected)) << c.Sql;
      else EXPECT_EQ(rows, c.Expected) << c.Sql;
    }
  }
};

// Without GROUP BY the filtered rows form one group and give one line. Averages divide by the
// non-NULL count: 13.65 / 5 = 2.73. STDDEV is the sample deviation: v has mean 5 and squared
// deviations adding up to 32, so the result is the root of 32 / 7, and a single row gives 0.
TEST_F(TGroupTest, AggregatesOfOneGroup) {
  Check({
      {"SELECT COUNT(*) FROM sales", {"6"}},
      {"SELECT COUNT(qty) FROM sales", {"4"}},
      {"SELECT COUNT(*), COUNT(amt), COUNT(note) FROM sales", {"6|5|5"}},
      {"SELECT SUM(qty), MIN(qty), MAX(qty) FROM sales", {"11|1|5"}},
      // BCD sums are exact: 10.10 + 0.20 + 0.30 + 1.05 + 2.00.
      {"SELECT SUM(amt) FROM sales", {"13.65"}},
      {"SELECT AVG(amt) FROM sales", {"2.73"}},
      {"SELECT MIN(acct), MAX(acct) FROM sales", {"A|C"}},
      {"SELECT MIN(note), MAX(note) FROM sales", {"x|z"}},
      // An integer average stays an integer: (2 + 5 + 1 + 3) / 4.
      {"SELECT AVG(qty) FROM sales", {"2"}},
      {"SELECT AVG(price) FROM sales", {"2.2"}},
      {"SELECT SUM(price) FROM sales WHERE acct = 'A'", {"4.5"}},
      {"SELECT COUNT(*) FROM sales WHERE acct = 'B'", {"2"}},
      {"SELECT COUNT(*) FROM sales WHERE note = 'y' AND price > 1", {"1"}},
      {"SELECT STDDEV(v) FROM nums", {"2.1380899352994"}},
      {"SELECT STDDEV(v) FROM nums WHERE id = 1", {"0"}},
      {"SELECT MAX(v) FROM allnull", {"NULL"}},
      {"SELECT MIN(v), COUNT(v), COUNT(*) FROM allnull", {"NULL|0|2"}},
      {"SELECT SUM(w) FROM nums", {"65563"}},
      {"SELECT SUM(v) + 1, COUNT(*) * 2 FROM nums", {"41|16"}},
  });
}

// An aggregate without GROUP BY gives one row even for no input, with COUNT 0 and the others NULL;
// with GROUP BY there are no groups and so no rows.
TEST_F(TGroupTest, AggregatesOfAnEmptyTable) {
  Check({
      {"SELECT COUNT(*) FROM empty", {"0"}},
      {"SELECT COUNT(v), SUM(v), MIN(s), AVG(v) FROM empty", {"0|NULL|NULL|NULL"}},
      {"SELECT MAX(v) FROM empty", {"NULL"}},
      {"SELECT acct, COUNT(*) FROM sales WHERE id > 100 GROUP BY acct", {}},
  });
}

TEST_F(TGroupTest, FastAggregatesAnswerFromTheIndexOrTheCount) {
  // The index on v gives MIN and MAX from one end; COUNT(*) is the filtered count.
  Check({
      {"SELECT MAX(v) FROM nums", {"9"}},
      {"SELECT MIN(v) FROM nums", {"2"}},
      {"SELECT MIN(v) FROM nums WHERE id > 1", {"4"}},
      {"SELECT MAX(v) FROM nums WHERE v < 5", {"4"}},
      {"SELECT COUNT(*) FROM nums WHERE v = 4", {"3"}},
  });
  // Rows leaves its statement readable through Statement(), so each flag must be checked before
  // the next call to Rows.
  Rows("SELECT MAX(v) FROM nums");
  EXPECT_TRUE(Statement().Query->FastAggregate);
  Rows("SELECT MAX(f) FROM nums");
  EXPECT_FALSE(Statement().Query->FastAggregate);
}

// Groups come out in key order with NULL first, even without ORDER BY, so these cases compare in
// order. RUNSUM carries on from group to group: 7, 7 + 3 = 10, 10 + 1 = 11.
TEST_F(TGroupTest, GroupByColumnsNumbersAndHaving) {
  Check({
      {"SELECT acct, COUNT(*), SUM(amt) FROM sales GROUP BY acct",
       {"A|3|12.4", "B|2|1.25", "C|1|NULL"}},
      {"SELECT acct, COUNT(*) FROM sales GROUP BY 1", {"A|3", "B|2", "C|1"}},
      // An expression column grouped by its number and by its name.
      {"SELECT LOWER(acct) AS a, COUNT(*) FROM sales GROUP BY 1", {"a|3", "b|2", "c|1"}},
      {"SELECT qty * 2 AS dbl, COUNT(*) FROM sales GROUP BY dbl",
       {"NULL|2", "2|1", "4|1", "6|1", "10|1"}},
      {"SELECT acct, COUNT(qty) FROM sales GROUP BY acct", {"A|2", "B|1", "C|1"}},
      {"SELECT acct, MAX(price), MIN(price) FROM sales GROUP BY acct",
       {"A|3|1.5", "B|2|0.5", "C|4|4"}},
      {"SELECT acct, AVG(qty) FROM sales GROUP BY acct", {"A|3", "B|3", "C|1"}},
      {"SELECT note, acct, COUNT(*) FROM sales GROUP BY note, acct",
       {"NULL|B|1", "x|A|1", "x|B|1", "y|A|1", "y|C|1", "z|A|1"}},
      {"SELECT acct, COUNT(*) FROM sales GROUP BY acct HAVING COUNT(*) > 1",
       {"A|3", "B|2"}},
      {"SELECT acct, SUM(amt) AS total FROM sales GROUP BY acct HAVING SUM(amt) > 1 AND "
       "acct <> 'A'",
       {"B|1.25"}},
      {"SELECT acct, COUNT(*) FROM sales GROUP BY acct ORDER BY 2 DESC",
       {"A|3", "B|2", "C|1"}},
      {"SELECT acct, COUNT(*) + 10 FROM sales GROUP BY acct", {"A|13", "B|12", "C|11"}},
      {"SELECT acct, RUNSUM(qty) FROM sales GROUP BY acct", {"A|7", "B|10", "C|11"}},
      {"SELECT acct, SUM(qty) FROM sales GROUP BY acct ORDER BY 2 DESC TOP 2",
       {"A|7", "B|3"}},
  });
}

TEST_F(TGroupTest, HavingAggregateMustBeASelectedColumn) {
  EXPECT_EQ(Error("SELECT acct FROM sales GROUP BY acct HAVING COUNT(*) > 1"),
            "11949 Expression in HAVING clause not found in source columns in SELECT SQL "
            "statement");
}

// The third argument of Rows is the limit. The first four rows belong to A, B, A and C, hence
// counts of 2, 1 and 1.
TEST_F(TGroupTest, GroupByUnderMaxRowCountAggregatesTheFirstSourceRows) {
  // The limit counts source rows taken, not groups.
  EXPECT_EQ(Rows("SELECT acct, COUNT(*) FROM sales GROUP BY acct", false, 4),
            Lines({"A|2", "B|1", "C|1"}));
  EXPECT_EQ(Rows("SELECT COUNT(*), SUM(qty) FROM sales", false, 2), Lines({"2|2"}));
}

// NULL sorts as the lowest value, first ascending and last descending, and DISTINCT treats it as
// one value of its own. TOP cuts after sorting.
TEST_F(TGroupTest, DistinctAndOrderBy) {
  Check({
      {"SELECT DISTINCT acct FROM sales", {"A", "B", "C"}, true},
      {"SELECT DISTINCT note FROM sales", {"x", "NULL", "y", "z"}, true},
      {"SELECT DISTINCT acct, note FROM sales ORDER BY acct, note",
       {"A|x", "A|y", "A|z", "B|NULL", "B|x", "C|y"}},
      {"SELECT id, price FROM sales ORDER BY price",
       {"3|NULL", "5|0.5", "1|1.5", "2|2", "6|3", "4|4"}},
      {"SELECT id, price FROM sales ORDER BY price DESC",
       {"4|4", "6|3", "2|2", "1|1.5", "5|0.5", "3|NULL"}},
      {"SELECT id, acct FROM sales ORDER BY acct DESC, id",
       {"4|C", "2|B", "5|B", "1|A", "3|A", "6|A"}},
      {"SELECT id, amt FROM sales ORDER BY amt DESC TOP 3", {"1|10.1", "6|2", "5|1.05"}},
      {"SELECT acct, id FROM sales ORDER BY acct TOP 2", {"A|1", "A|3"}},
      {"SELECT DISTINCT acct FROM sales ORDER BY acct DESC TOP 2", {"C", "B"}},
  });
}

TEST_F(TGroupTest, DistinctTopWithoutOrderByStopsAtTopRows) {
  // The first n distinct rows read are the result: TOP must not be ignored for want of an order.
  Check({
      {"SELECT DISTINCT acct FROM sales TOP 2", {"A", "B"}},
      {"SELECT DISTINCT acct FROM sales TOP 1", {"A"}},
      {"SELECT DISTINCT acct FROM sales TOP 0", {}},
      {"SELECT DISTINCT acct FROM sales TOP 9", {"A", "B", "C"}, true},
      {"SELECT DISTINCT x, y FROM a TOP 3", {"1|p", "2|q", "3|r"}, true},
  });
  // Which two depends on the access path; that there are two does not.
  const TLines two = Rows("SELECT DISTINCT note FROM sales WHERE acct <> 'A' TOP 2");
  // Outside account A there are three distinct notes (NULL, y, x), so TOP 2 really has to cut.
  EXPECT_EQ(two.size(), 2u);
  EXPECT_NE(two.front(), two.back());
}

// Passing true to Rows asks for a live result. If no index fits the order, the rows must still be
// right, but the result is no longer live.
TEST_F(TGroupTest, OrderByIndexChoice) {
  // An index that serves the order makes the live result possible; a descending request does
  // not fit an ascending index.
  EXPECT_EQ(Rows("SELECT acct, id FROM sales ORDER BY acct", true),
            Lines({"A|1", "A|3", "A|6", "B|2", "B|5", "C|4"}));
  EXPECT_TRUE(Statement().ResultLive);
  EXPECT_TRUE(Statement().Query->OrderByIndexed);
  EXPECT_EQ(Rows("SELECT acct FROM sales ORDER BY acct DESC", true),
            Lines({"C", "B", "B", "A", "A", "A"}));
  EXPECT_FALSE(Statement().ResultLive);
  EXPECT_EQ(Rows("SELECT id, note FROM sales ORDER BY note", true).size(), 6u);
  EXPECT_FALSE(Statement().Query->OrderByIndexed);
}

// Mixed operators apply left to right: the UNION gives five rows, from which EXCEPT takes the
// three of c. Doing the EXCEPT first would leave all five.
TEST_F(TGroupTest, SetOperations) {
  Check({
      {"SELECT x, y FROM a UNION SELECT x, y FROM b",
       {"1|p", "2|q", "3|r", "4|s", "5|t"}, true},
      {"SELECT x, y FROM a UNION ALL SELECT x, y FROM b",
       {"1|p", "1|p", "2|q", "3|r", "3|r", "4|s", "1|p", "3|r", "5|t", "3|r"}, true},
      {"SELECT x, y FROM a INTERSECT SELECT x, y FROM b", {"1|p", "3|r"}, true},
      // A row twice in a and once in b is kept once; 3|r twice in both stays twice.
      {"SELECT x, y FROM a INTERSECT ALL SELECT x, y FROM b", {"1|p", "3|r", "3|r"}, true},
      {"SELECT x, y FROM a EXCEPT SELECT x, y FROM b", {"2|q", "4|s"}, true},
      // One copy of a row of a goes per copy in b.
      {"SELECT x, y FROM a EXCEPT ALL SELECT x, y FROM b", {"1|p", "2|q", "4|s"}, true},
      // Several INTERSECT operands: a row must match each of them.
      {"SELECT x, y FROM a INTERSECT SELECT x, y FROM b INTERSECT SELECT x, y FROM c",
       {"1|p", "3|r"}, true},
      {"SELECT x, y FROM a INTERSECT SELECT x, y FROM c INTERSECT SELECT x, y FROM b",
       {"1|p", "3|r"}, true},
      {"SELECT x FROM a UNION SELECT x FROM b ORDER BY 1 DESC", {"5", "4", "3", "2", "1"}},
      {"SELECT x, y FROM a UNION SELECT x, y FROM b EXCEPT SELECT x, y FROM c",
       {"2|q", "5|t"}, true},
  });
}

// Group totals must start afresh on each Execute of a prepared statement; carried over, A would
// show 14 the second time. C, with a sum of 1, fails the HAVING.
TEST_F(TGroupTest, RunningTheSameGroupingTwiceGivesTheSameRows) {
  auto statement = std::make_unique<TQueryStatement>(&StatementDb());
  statement->SetTableResolver(&StatementDb());
  statement->Prepare("SELECT acct, SUM(qty) FROM sales GROUP BY acct HAVING SUM(qty) > 2");
  EXPECT_EQ(sqlexectest::CursorRows(*statement->Execute()), Lines({"A|7", "B|3"}));
  EXPECT_EQ(sqlexectest::CursorRows(*statement->Execute()), Lines({"A|7", "B|3"}));
}

}  // namespace
}  // namespace tb
