// Differential test of grouping, aggregates, DISTINCT, ORDER BY, TOP and set operations: random
// statements over two small tables run through the engine and through SQLite on the same rows.
// Where ORDER BY fixes the order (every selected column takes part in it, so ties are equal
// lines) the rows are compared in order, else as multisets.
//
// The generator keeps to what both dialects mean alike: integer columns and short texts (an
// empty text is NULL in the engine, so none is stored), WHERE comparisons of a column with a
// constant by "=", "<", ">", "<=", ">=" (false for NULL in both), integer AVG written for SQLite
// as its truncated value, TOP n as LIMIT n, and only the set operations SQLite knows (UNION,
// UNION ALL, INTERSECT, EXCEPT).
#include <gtest/gtest.h>

#include <random>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::Sorted;
using sqlexectest::TLines;

const char* const kTexts[] = {"ab", "abc", "b", "ba", "NULL", "c"};

struct TStatementPair {
  std::string Engine;
  std::string Sqlite;
  bool Ordered = false;
};

class TGroupGenerator {
public:
  explicit TGroupGenerator(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  TStatementPair Make() {
    switch (Pick(6)) {
      case 0: return Grouped();
      case 1: return Single();
      case 2: return Distinct();
      case 3: return Ordered();
      default: return SetOperation();
    }
  }

private:
  std::string Where(const std::string& table = "g") {
    if (Pick(3) == 0) return "";
    static const char* const ops[] = {"=", "<", ">", "<=", ">="};
    const char* column = Pick(2) == 0 ? "k" : "v";
    return " WHERE " + table + "." + column + " " + ops[Pick(5)] + " " + std::to_string(Pick(8));
  }

  // Aggregates of v in both dialects.
  std::pair<std::string, std::string> Aggregate() {
    switch (Pick(7)) {
      case 0: return {"COUNT(*)", "COUNT(*)"};
      case 1: return {"COUNT(v)", "COUNT(v)"};
      case 2: return {"SUM(v)", "SUM(v)"};
      case 3: return {"MIN(v)", "MIN(v)"};
      case 4: return {"MAX(s)", "MAX(s)"};
      case 5: return {"AVG(v)", "CAST(AVG(v) AS INTEGER)"};
      default: return {"MIN(s)", "MIN(s)"};
    }
  }

  TStatementPair Grouped() {
    const char* key = Pick(2) == 0 ? "k" : "s";
    auto [a1, s1] = Aggregate();
    auto [a2, s2] = Aggregate();
    const std::string where = Where();
    std::string engine = std::string("SELECT ") + key + ", " + a1 + ", " + a2 + " FROM g" +
                         where + " GROUP BY " + key;
    std::string sqlite = std::string("SELECT ") + key + ", " + s1 + ", " + s2 + " FROM g" +
                         where + " GROUP BY " + key;
    if (Pick(2) == 0) {
      const std::string having = " HAVING COUNT(*) > " + std::to_string(Pick(3));
      engine = std::string("SELECT ") + key + ", " + a1 + ", COUNT(*) FROM g" + where +
               " GROUP BY " + key + having;
      sqlite = std::string("SELECT ") + key + ", " + s1 + ", COUNT(*) FROM g" + where +
               " GROUP BY " + key + having;
    }
    // The grouping order is the key's: NULL first, as SQLite sorts it.
    return {engine, sqlite + " ORDER BY " + key, true};
  }

  TStatementPair Single() {
    auto [a1, s1] = Aggregate();
    auto [a2, s2] = Aggregate();
    const std::string where = Where();
    return {"SELECT " + a1 + ", " + a2 + " FROM g" + where,
            "SELECT " + s1 + ", " + s2 + " FROM g" + where, true};
  }

  TStatementPair Distinct() {
    const char* columns = Pick(2) == 0 ? "k, s" : "v";
    const std::string where = Where();
    const std::string text = std::string("SELECT DISTINCT ") + columns + " FROM g" + where;
    return {text, text, false};
  }

  TStatementPair Ordered() {
    const bool descending = Pick(2) == 0;
    const std::string order = descending ? " ORDER BY v DESC, k" : " ORDER BY v, k DESC";
    const std::string where = Where();
    std::string engine = "SELECT v, k FROM g" + where + order;
    std::string sqlite = engine;
    if (Pick(2) == 0) {
      const std::string n = std::to_string(1 + Pick(5));
      engine += " TOP " + n;
      sqlite += " LIMIT " + n;
    }
    return {engine, sqlite, true};
  }

  TStatementPair SetOperation() {
    static const char* const ops[] = {"UNION", "UNION ALL", "INTERSECT", "EXCEPT"};
    const std::string first = "SELECT k, s FROM g" + Where("g");
    std::string text = first;
    const int operands = 1 + Pick(2);
    for (int i = 0; i < operands; ++i)
      text += std::string(" ") + ops[Pick(4)] + " SELECT k, s FROM h" + Where("h");
    return {text, text, false};
  }

  std::mt19937 random_;
};

class TGroupDifferentialTest : public sqlexectest::TSqlTest {};

TEST_F(TGroupDifferentialTest, ThreeHundredRandomGroupingsAgreeWithSqlite) {
  sqlexectest::TSqlitePeer sqlite;
  std::mt19937 data(2131);
  auto value = [&](int nullOneIn, int range) {
    return std::uniform_int_distribution<int>(0, nullOneIn - 1)(data) == 0
               ? std::string("NULL")
               : std::to_string(std::uniform_int_distribution<int>(0, range - 1)(data));
  };
  for (const char* name : {"g", "h"}) {
    TLines rows;
    sqlite.Exec(std::string("CREATE TABLE ") + name + " (k INTEGER, v INTEGER, s TEXT)");
    for (int r = 0; r < 20; ++r) {
      const std::string k = value(6, 5), v = value(4, 9);
      const std::string s = kTexts[std::uniform_int_distribution<int>(0, 5)(data)];
      rows.push_back(k + "|" + v + "|" + s);
      sqlite.Exec(std::string("INSERT INTO ") + name + " VALUES (" + k + ", " + v + ", " +
                  (s == "NULL" ? s : "'" + s + "'") + ")");
    }
    MakeTable(name, "k INTEGER IDX, v INTEGER, s VARCHAR(8)", rows);
  }
  TGroupGenerator generator(31);
  int compared = 0;
  for (int i = 0; i < 300; ++i) {
    const TStatementPair pair = generator.Make();
    TLines expected = sqlite.Rows(pair.Sqlite);
    TLines actual;
    try {
      actual = Rows(pair.Engine);
    } catch (const ETabraEngineError& e) {
      ADD_FAILURE() << pair.Engine << "\n  " << e.what();
      continue;
    }
    if (pair.Ordered) EXPECT_EQ(actual, expected) << pair.Engine;
    else EXPECT_EQ(Sorted(actual), Sorted(expected)) << pair.Engine;
    ++compared;
  }
  EXPECT_EQ(compared, 300);
}

}  // namespace
}  // namespace tb
