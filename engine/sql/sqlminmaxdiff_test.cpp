// Differential test of MIN, MAX and COUNT standing alone in a SELECT over one table (the
// statements that may read their answer from one end of an index): random tables under every
// shape of index on the aggregated column (none, ascending, descending, leading or following
// in a compound index, with either direction in the other field), with and without WHERE
// terms on the indexed and on other columns, run through the engine and through SQLite on the
// same rows. Values repeat and some are NULL, so ties and NULLs at both ends of an index occur.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::Lines;
using sqlexectest::TLines;

class TMinMaxDifferentialTest : public sqlexectest::TSqlTest {
protected:
  // Table `name` (a, b, c) with `rows` in both engines and the index of `indexColumns` (none
  // when empty) in both.
  void MakeBoth(sqlexectest::TSqlitePeer& sqlite, const std::string& name, const TLines& rows,
                const std::string& indexColumns) {
    MakeTable(name, "a INTEGER, b INTEGER, c INTEGER", rows);
    sqlite.Exec("CREATE TABLE " + name + " (a INTEGER, b INTEGER, c INTEGER)");
    sqlite.Exec("BEGIN");
    for (const std::string& row : rows) {
      std::string values = row;
      for (char& ch : values)
        if (ch == '|') ch = ',';
      sqlite.Exec("INSERT INTO " + name + " VALUES (" + values + ")");
    }
    sqlite.Exec("COMMIT");
    if (indexColumns.empty()) return;
    Rows("CREATE INDEX i ON " + name + " (" + indexColumns + ")");
    sqlite.Exec("CREATE INDEX i_" + name + " ON " + name + " (" + indexColumns + ")");
  }
};

TEST_F(TMinMaxDifferentialTest, MaxAndMinOverADescendingIndexAnswerTheirOwnEnd) {
  sqlexectest::TSqlitePeer sqlite;
  MakeBoth(sqlite, "t", {"1|10|0", "3|20|0", "2|30|0"}, "a DESC");
  const struct {
    const char* Sql;
    const char* Row;
  } cases[] = {
      {"SELECT MAX(a) FROM t", "3"},
      {"SELECT MIN(a) FROM t", "1"},
      {"SELECT MAX(a) FROM t WHERE a < 3", "2"},
      {"SELECT MAX(a) FROM t WHERE b < 25", "3"},
      {"SELECT MIN(a), MAX(a) FROM t", "1|3"},
      {"SELECT MAX(a) + 0 FROM t", "3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rows(c.Sql), Lines({c.Row})) << c.Sql;
    EXPECT_EQ(sqlite.Rows(c.Sql), Lines({c.Row})) << c.Sql;
  }
}

TEST_F(TMinMaxDifferentialTest, LoneMinMaxAndCountOverEveryIndexShapeAgreeWithSqlite) {
  sqlexectest::TSqlitePeer sqlite;
  const char* const shapes[] = {"",          "a",          "a DESC",     "a, b",
                                "a DESC, b", "a DESC, b DESC", "a, b DESC", "b DESC, a",
                                "b, a DESC"};
  const char* const aggregates[] = {"MIN(a)", "MAX(a)", "COUNT(*)", "COUNT(a)", "MIN(b)",
                                    "MAX(b)"};
  std::mt19937 random(109);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  auto value = [&](int range) {
    return pick(6) == 0 ? std::string("NULL") : std::to_string(pick(range) - range / 3);
  };
  int compared = 0;
  for (const char* shape : shapes) {
    for (int dataset = 0; dataset < 4; ++dataset) {
      TLines rows;
      const int count = dataset == 0 ? 0 : 1 + pick(40);
      for (int r = 0; r < count; ++r) {
        // One draw after another: the operands of a + chain have no fixed order of evaluation.
        const std::string a = value(30);
        const std::string b = value(30);
        rows.push_back(a + "|" + b + "|" + value(5));
      }
      // Each data set has a table of its own: the last statement still holds the one before.
      const std::string table = "t" + std::to_string(compared);
      MakeBoth(sqlite, table, rows, shape);
      const std::string k = std::to_string(pick(30) - 10);
      const std::string m = std::to_string(pick(30) - 10);
      const std::string wheres[] = {"",
                                    " WHERE a < " + k,
                                    " WHERE a >= " + k,
                                    " WHERE a = " + k,
                                    " WHERE b < " + m,
                                    " WHERE b >= " + m,
                                    " WHERE a > " + k + " AND b <= " + m,
                                    " WHERE c = " + std::to_string(pick(5) - 1),
                                    " WHERE a IS NULL",
                                    " WHERE a BETWEEN " + m + " AND " + k};
      for (const char* aggregate : aggregates)
        for (const std::string& where : wheres) {
          const std::string sql = std::string("SELECT ") + aggregate + " FROM " + table + where;
          EXPECT_EQ(Rows(sql), sqlite.Rows(sql)) << sql << " (index " << shape << ")";
          ++compared;
        }
    }
  }
  EXPECT_EQ(compared, 9 * 4 * 6 * 10);
}

}  // namespace
}  // namespace tb
