// WHERE conditions on real tables: the same rows whether an index answers a condition or a
// record scan does, the NULL rules of the expression language, and IN (SELECT ...) evaluated
// for many outer rows through the sub-query filter (live and canned sub-query results).
#include <gtest/gtest.h>

#include "engine/sql/sqlplan.h"
#include "engine/sql/testing/sqlexec_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::Sorted;
using sqlexectest::TLines;

const TLines kItems = {"1|apple|2.5|3", "2|pear|NULL|5", "3|fig|1.25|NULL", "4|kiwi|7|2",
                       "5|Plum|0|3",    "6|NULL|4|1"};

class TWhereTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    // The same rows twice: every column indexed, and no index at all.
    MakeTable("ix", "id INTEGER PK, name VARCHAR(20) IDX, amt FLOAT IDX, qty SMALLINT IDX",
              kItems);
    MakeTable("nx", "id INTEGER, name VARCHAR(20), amt FLOAT, qty SMALLINT", kItems);
  }
};

TEST_F(TWhereTest, IndexedAndScannedConditionsGiveTheSameRows) {
  const struct {
    const char* Where;
    TLines Ids;
  } cases[] = {
      {"name = 'fig'", {"3"}},
      {"name > 'fig'", {"2", "4"}},  // locale 0 compares bytes: 'Plum' < 'fig'
      {"name LIKE 'p%'", {"2"}},
      {"UPPER(name) = 'PLUM'", {"5"}},
      {"qty BETWEEN 2 AND 3", {"1", "4", "5"}},
      {"qty IN (2, 5)", {"2", "4"}},
      {"qty IS NULL", {"3"}},
      {"name IS NOT NULL AND qty IS NOT NULL AND amt IS NOT NULL", {"1", "4", "5"}},
      {"qty > 0", {"1", "2", "4", "5", "6"}},
      // Two-valued logic: NULL = 3 is false, so NOT (NULL = 3) is true.
      {"NOT (qty = 3)", {"2", "3", "4", "6"}},
      {"amt >= 2.5 AND qty < 5", {"1", "4", "6"}},
      {"name = 'apple' OR qty = 2", {"1", "4"}},
      {"amt > 2 AND NOT (name = 'kiwi')", {"1", "6"}},
      {"id = 3 OR id = 6", {"3", "6"}},
      {"1 = 0", {}},
      {"1 = 1", {"1", "2", "3", "4", "5", "6"}},
      {"amt * 2 > 5", {"4", "6"}},
  };
  for (const auto& c : cases) {
    const std::string tail = std::string(" WHERE ") + c.Where;
    const TLines indexed = Sorted(Rows("SELECT id FROM ix" + tail));
    EXPECT_EQ(indexed, Sorted(Rows("SELECT id FROM nx" + tail))) << c.Where;
    EXPECT_EQ(Sorted(Rows("SELECT id FROM ix" + tail, true)), indexed) << "live " << c.Where;
    EXPECT_EQ(indexed, Sorted(c.Ids)) << c.Where;
    // Without an index a simple condition becomes the table's filter, tested on the record
    // bytes; under TOP it is evaluated row by row: the same rows in the same order.
    EXPECT_EQ(Rows("SELECT id FROM nx" + tail), Rows("SELECT id FROM nx" + tail + " TOP 100"))
        << "TOP " << c.Where;
  }
}

TEST_F(TWhereTest, InSubQueryOverManyOuterRows) {
  TLines outer;
  for (int i = 1; i <= 300; ++i) outer.push_back(std::to_string(i) + "|" + std::to_string(i % 7));
  MakeTable("outer1", "id INTEGER PK, g INTEGER", outer);
  MakeTable("inner1", "v INTEGER IDX, w INTEGER", {"0|1", "3|1", "3|2", "NULL|3"});
  auto count = [&](const std::string& sql) { return Rows(sql).size(); };
  const size_t expected = 300 / 7 + 300 / 7 + 1;  // g = 0: 42 rows; g = 3: 43 rows
  EXPECT_EQ(count("SELECT id FROM outer1 WHERE g IN (SELECT v FROM inner1)"), expected);
  // A computed sub-query column gives a canned sub-query result.
  EXPECT_EQ(count("SELECT id FROM outer1 WHERE g IN (SELECT v + 0 FROM inner1)"), expected);
  EXPECT_EQ(count("SELECT id FROM outer1 WHERE g IN (SELECT v FROM inner1 WHERE w = 2)"),
            size_t(43));
  EXPECT_EQ(count("SELECT id FROM outer1 WHERE g NOT IN (SELECT v FROM inner1)"),
            300 - expected);
  EXPECT_EQ(count("SELECT id FROM outer1 WHERE id < 10 AND g IN (SELECT v FROM inner1)"),
            size_t(2));
  // Executing the statement again starts the sub-query filter afresh.
  Rows("SELECT id FROM outer1 WHERE g IN (SELECT v FROM inner1)");
  EXPECT_EQ(sqlexectest::CursorRows(*Statement().Execute()).size(), expected);
}

TEST_F(TWhereTest, PlanTellsWhereEachConditionWent) {
  auto plan = [&](const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(&StatementDb());
    statement->SetTableResolver(&StatementDb());
    statement->Prepare(sql);
    statement->GeneratePlan = true;
    statement->Execute();
    return PlanText(statement->PlanLines);
  };
  const std::string single = plan("SELECT id FROM nx WHERE amt * 2 > 5");
  EXPECT_NE(single.find("is UN-OPTIMIZED and will be applied to each candidate row in the nx"),
            std::string::npos)
      << single;
  const std::string tested = plan("SELECT id FROM nx WHERE amt > 5 AND name LIKE 'k%'");
  EXPECT_NE(tested.find("is UN-OPTIMIZED, covers"), std::string::npos) << tested;
  EXPECT_NE(tested.find("before any joins"), std::string::npos) << tested;
  const std::string indexed = plan("SELECT id FROM ix WHERE qty = 3");
  EXPECT_NE(indexed.find("is OPTIMIZED"), std::string::npos) << indexed;
  const std::string outer =
      plan("SELECT ix.id FROM nx LEFT OUTER JOIN ix ON nx.id = ix.id WHERE ix.qty = 3");
  EXPECT_NE(outer.find("being the target of an OUTER join"), std::string::npos) << outer;
}

}  // namespace
}  // namespace tb
