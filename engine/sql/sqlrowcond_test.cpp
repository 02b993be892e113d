// Conditions checked row by row (under TOP and a row limit, on OUTER join targets, with joins):
// the record test of their one-table terms must give exactly the tree's answer. Each statement
// runs with the record test off (the tree alone) and on; the results, their order or the error
// must be the same, and the fast path must be taken where the test says it is.
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/sqlrowcond.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::TLines;

class TRowConditionTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    MakeTable("t",
              "id INTEGER PK, n INTEGER, f FLOAT, b BCD(2), d DATE, s VARCHAR(10), c CHAR(4), "
              "flag BOOLEAN",
              {"1|1|0.5|1.25|2024-01-01|ecole|ab|True",
               "2|2|1.5|2.50|2024-02-01|Ecole|abc|False",
               "3|NULL|NULL|NULL|NULL|NULL|NULL|NULL",
               "4|4|2.5|-1.00|2024-03-01|\xC9" "cole|AB|True",
               "5|5|3.5|0.00|2024-04-01|\xE9" "cole|ab|False",
               "6|6|-0.5|9.99|2024-05-01|\xFF" "z|zz|True",
               "7|7|2|3|2024-06-01|zz|x|False",
               "8|3|7.25|7.25|2024-07-01|\xE0 la|\xE9t\xE9|True"});
    MakeTable("u", "id INTEGER PK, tid INTEGER, v VARCHAR(8), m INTEGER",
              {"1|1|a1|1", "2|1|b1|3", "3|2|a2|NULL", "4|4|NULL|4", "5|9|a9|2",
               "6|6|\xC9t|5"});
  }
  void TearDown() override { SetRowRecordTests(true); }

  // The rows in the result's order, or the error.
  std::string Outcome(const std::string& sql, int32_t maxRows) {
    try {
      std::string text;
      for (const std::string& row : Rows(sql, false, maxRows)) text += row + "\n";
      return text;
    } catch (const ETabraEngineError& e) {
      return "error " + std::to_string(e.ErrorCode());
    }
  }

  struct TCase {
    const char* Sql;
    // Whether some term is tested on record bytes; an inner join's one-table terms become
    // filters of their tables or per-row checks by their estimated costs: either.
    enum { No, Yes, Either } Taken;
    int32_t MaxRows = -1;
  };

  int32_t found_ = 0;  // statements that found rows (not empty, not refused)

  void Compare(const TCase& c) {
    SetRowRecordTests(false);
    const std::string tree = Outcome(c.Sql, c.MaxRows);
    SetRowRecordTests(true);
    const int64_t before = RowRecordTestsBuilt();
    const std::string fast = Outcome(c.Sql, c.MaxRows);
    EXPECT_EQ(fast, tree) << c.Sql;
    if (!fast.empty() && fast.rfind("error", 0) != 0) ++found_;
    if (c.Taken != TCase::Either)
      EXPECT_EQ(RowRecordTestsBuilt() > before, c.Taken == TCase::Yes) << c.Sql;
  }
};

TEST_F(TRowConditionTest, UnderTopAndRowLimitsTheRecordTestAnswersAsTheTree) {
  const TCase cases[] = {
      {"SELECT id FROM t WHERE n > 3 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n <> 5 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n BETWEEN 2 AND 6 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n NOT BETWEEN 2 AND 6 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE NOT (n > 4) OR s = 'ecole' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n IN (1, 3, 7) TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n NOT IN (1, 3, 7) TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n IS NULL TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s IS NOT NULL AND f >= 1.5 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE f < 2.5 AND b > 0 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE b >= 1.25 AND b <= 7.25 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE b = 3 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE flag = True TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE flag <> False AND n > 1 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE c = 'ab' TOP 50", TCase::Yes},
      // Text ordered with the bytes above 127 (code-page letters), NULL text, empty text.
      {"SELECT id FROM t WHERE s > '\xC9' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s < 'f' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s >= '\xE0' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s IN ('ecole', '\xE9" "cole') TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s LIKE '\xC9%' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s LIKE '%cole' AND f < 3 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE s NOT LIKE '%cole' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE d >= '2024-03-01' TOP 50", TCase::Yes},
      // Case-insensitive text goes through functions: the tree's, beside record-tested terms.
      {"SELECT id FROM t WHERE UPPER(s) = 'ECOLE' TOP 50", TCase::No},
      {"SELECT id FROM t WHERE UPPER(s) = '\xC9" "COLE' OR LOWER(s) = 'ecole' TOP 50", TCase::No},
      {"SELECT id FROM t WHERE n > 1 AND UPPER(s) = 'ECOLE' TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE UPPER(s) LIKE 'E%' AND n < 5 TOP 50", TCase::Yes},
      {"SELECT id FROM t WHERE n + 1 > 4 TOP 50", TCase::No},
      // A TOP that stops the scan early, and a row limit.
      {"SELECT id FROM t WHERE n > 1 TOP 2", TCase::Yes},
      {"SELECT id FROM t WHERE n > 1", TCase::Yes, 3},
      {"SELECT id, s FROM t WHERE s >= 'e'", TCase::Yes, 2},
      // Grouped rows under TOP.
      {"SELECT n, COUNT(*) FROM t WHERE f > 0 GROUP BY n TOP 3", TCase::Yes},
  };
  for (const TCase& c : cases) Compare(c);
  EXPECT_GE(found_, 28);
}

TEST_F(TRowConditionTest, JoinedRowsAndMissingOuterRowsAnswerAsTheTree) {
  const TCase cases[] = {
      // Terms on the target of an OUTER join are checked per joined row; a missing target row
      // is all NULL.
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE u.m > 2", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE u.m IS NULL", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE u.v <> 'x'", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE NOT (u.m > 2)", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid "
       "WHERE u.v LIKE 'a%' OR u.v IS NULL",
       TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE u.m IN (1, 3)", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid "
       "WHERE u.v >= '\xC9' AND t.n > 0",
       TCase::Yes},
      {"SELECT t.id, u.v FROM t RIGHT OUTER JOIN u ON t.id = u.tid WHERE t.s = 'ecole'", TCase::Yes},
      {"SELECT t.id, u.v FROM t RIGHT OUTER JOIN u ON t.id = u.tid WHERE t.n IS NULL", TCase::Yes},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid "
       "WHERE UPPER(u.v) = 'A1'",
       TCase::No},
      // Joins under TOP; a comparison of two tables stays with the tree.
      {"SELECT t.id, u.id FROM t JOIN u ON t.id = u.tid WHERE t.n > 1 AND u.m < 4 TOP 5",
       TCase::Either},
      {"SELECT t.id, u.id FROM t JOIN u ON t.id = u.tid WHERE t.s LIKE '%cole' TOP 5",
       TCase::Either},
      {"SELECT t.id, u.id FROM t, u WHERE t.n > u.m TOP 5", TCase::No},
      {"SELECT t.id, u.id FROM t LEFT OUTER JOIN u ON t.id = u.tid "
       "WHERE u.m >= 1 OR t.n = 3 TOP 5",
       TCase::No},
      {"SELECT t.id, u.id FROM t JOIN u ON t.id = u.tid WHERE u.m > 0", TCase::Either, 2},
      // Grouped joined rows.
      {"SELECT t.n, COUNT(*) FROM t LEFT OUTER JOIN u ON t.id = u.tid WHERE u.m >= 1 "
       "GROUP BY t.n",
       TCase::Yes},
  };
  for (const TCase& c : cases) Compare(c);
  EXPECT_GE(found_, 14);
}

// One statement prepared once and executed with other parameter values: the record-tested terms
// take each execution's values.
TEST_F(TRowConditionTest, APreparedStatementTestsEachExecutionsParameters) {
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare("SELECT id FROM t WHERE n > ? TOP 50");
  for (int32_t limit : {0, 4, 7, 2, 4}) {
    TStatementParam param{.DataType = FLD_INTEGER, .IsNull = false};
    param.Value.assign(reinterpret_cast<const char*>(&limit), sizeof limit);
    const TLines fast = sqlexectest::CursorRows(*statement.Execute({&param, 1}));
    TLines expected;
    for (const std::string& row : Rows("SELECT id FROM t WHERE n > " + std::to_string(limit)))
      expected.push_back(row);
    EXPECT_EQ(fast, expected) << limit;
    EXPECT_EQ(fast.empty(), limit >= 7) << limit;
  }
}

}  // namespace
}  // namespace tb
