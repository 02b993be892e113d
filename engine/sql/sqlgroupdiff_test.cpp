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

#include <array>
#include <random>

#include "engine/sql/sqlresultview.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"
#include "platform/rtl/cleanup.h"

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

class TGroupDifferentialTest : public sqlexectest::TSqlTest {
protected:
  // Table `name` (k INTEGER, v INTEGER, s text) with `count` rows, row r holding the values
  // value(r) gives ("NULL" for NULL), in the engine (with `columns`) and in SQLite.
  template <class F>
  void MakeBothTables(sqlexectest::TSqlitePeer& sqlite, const std::string& name,
                      const std::string& columns, int count, F&& value) {
    TLines rows;
    sqlite.Exec("CREATE TABLE " + name + " (k INTEGER, v INTEGER, s TEXT)");
    for (int r = 0; r < count; ++r) {
      const auto [k, v, s] = value(r);
      rows.push_back(k + "|" + v + "|" + s);
      sqlite.Exec("INSERT INTO " + name + " VALUES (" + k + ", " + v + ", " +
                  (s == "NULL" ? s : "'" + s + "'") + ")");
    }
    MakeTable(name, columns, rows);
  }
};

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

// Groups kept in memory go to the result table in the order of their key when the cache is
// full and at the end; a later group of a key already written is merged into the stored row.
// With a cache of a few groups every statement takes that path: the groups, their totals and
// their order (the key's, without ORDER BY) must not change.
TEST_F(TGroupDifferentialTest, GroupsWrittenFromAFullCacheKeepTheirTotalsAndOrder) {
  sqlexectest::TSqlitePeer sqlite;
  MakeBothTables(sqlite, "m", "k INTEGER, v INTEGER, s VARCHAR(8)", 600, [](int r) {
    return std::array<std::string, 3>{
        r % 11 == 0 ? "NULL" : std::to_string((r * 37) % 97),
        r % 5 == 0 ? "NULL" : std::to_string((r * 13) % 50 - 20), kTexts[r % 6]};
  });
  struct TCase {
    const char* Engine;
    const char* Sqlite;
  } const cases[] = {
      {"SELECT k, SUM(v), COUNT(*), MIN(v), MAX(v) FROM m GROUP BY k",
       "SELECT k, SUM(v), COUNT(*), MIN(v), MAX(v) FROM m GROUP BY k ORDER BY k"},
      {"SELECT s, k, COUNT(v) FROM m GROUP BY s, k",
       "SELECT s, k, COUNT(v) FROM m GROUP BY s, k ORDER BY s, k"},
      {"SELECT k, AVG(v) FROM m WHERE v >= 0 GROUP BY k",
       "SELECT k, CAST(AVG(v) AS INTEGER) FROM m WHERE v >= 0 GROUP BY k ORDER BY k"},
      {"SELECT k, SUM(v), COUNT(*) FROM m GROUP BY k HAVING COUNT(*) > 6 ORDER BY 2 DESC, 1",
       "SELECT k, SUM(v), COUNT(*) FROM m GROUP BY k HAVING COUNT(*) > 6 ORDER BY 2 DESC, 1"},
      {"SELECT s, MAX(k) FROM m GROUP BY s", "SELECT s, MAX(k) FROM m GROUP BY s ORDER BY s"},
  };
  for (const size_t cacheBytes : {MaxGroupCacheBytes, size_t{1024}}) {
    SCOPED_TRACE(::testing::Message() << "group cache of " << cacheBytes << " bytes");
    const size_t saved = MaxGroupCacheBytes;
    MaxGroupCacheBytes = cacheBytes;
    auto restore = ScopeExit([&] { MaxGroupCacheBytes = saved; });
    for (const TCase& c : cases) EXPECT_EQ(Rows(c.Engine), sqlite.Rows(c.Sqlite)) << c.Engine;
  }
}

// DISTINCT and UNION drop repeated rows through the digests of the rows kept, or through the
// result's digest index (under TOP with an order, where kept rows are dropped again, and past
// the rows whose digests memory holds): NULLs in every column, many repeats, joins, and set
// operations over DISTINCT operands.
TEST_F(TGroupDifferentialTest, DistinctWithNullsRepeatsOrderAndTopAgreesWithSqlite) {
  sqlexectest::TSqlitePeer sqlite;
  MakeBothTables(sqlite, "d", "k INTEGER IDX, v INTEGER, s VARCHAR(8)", 400, [](int r) {
    return std::array<std::string, 3>{r % 7 == 0 ? "NULL" : std::to_string(r % 5),
                                      r % 3 == 0 ? "NULL" : std::to_string(r % 4),
                                      kTexts[r % 6]};
  });
  struct TCase {
    const char* Engine;
    const char* Sqlite;
    bool Ordered;
  } const cases[] = {
      {"SELECT DISTINCT k, v, s FROM d", "SELECT DISTINCT k, v, s FROM d", false},
      {"SELECT DISTINCT v FROM d", "SELECT DISTINCT v FROM d", false},
      {"SELECT DISTINCT k, v FROM d ORDER BY k, v", "SELECT DISTINCT k, v FROM d ORDER BY k, v",
       true},
      {"SELECT DISTINCT k, v FROM d ORDER BY v DESC, k TOP 4",
       "SELECT DISTINCT k, v FROM d ORDER BY v DESC, k LIMIT 4", true},
      {"SELECT DISTINCT s FROM d WHERE k > 1", "SELECT DISTINCT s FROM d WHERE k > 1", false},
      // Join keys without NULL: the engine's join matches a NULL key with a NULL key.
      {"SELECT DISTINCT a.k, b.v FROM d a JOIN d b ON a.k = b.k WHERE a.v = 1 AND a.k >= 0",
       "SELECT DISTINCT a.k, b.v FROM d a JOIN d b ON a.k = b.k WHERE a.v = 1 AND a.k >= 0",
       false},
      {"SELECT DISTINCT k, s FROM d UNION SELECT DISTINCT v, s FROM d",
       "SELECT DISTINCT k, s FROM d UNION SELECT DISTINCT v, s FROM d", false},
      {"SELECT DISTINCT k FROM d EXCEPT SELECT DISTINCT v FROM d",
       "SELECT DISTINCT k FROM d EXCEPT SELECT DISTINCT v FROM d", false},
      {"SELECT DISTINCT v FROM d INTERSECT SELECT DISTINCT k FROM d",
       "SELECT DISTINCT v FROM d INTERSECT SELECT DISTINCT k FROM d", false},
      // Grouped queries of a set operation hand their groups over in memory.
      {"SELECT k, COUNT(*) FROM d GROUP BY k UNION SELECT v, COUNT(*) FROM d GROUP BY v",
       "SELECT k, COUNT(*) FROM d GROUP BY k UNION SELECT v, COUNT(*) FROM d GROUP BY v", false},
      {"SELECT k, SUM(v) FROM d GROUP BY k EXCEPT SELECT v, SUM(k) FROM d GROUP BY v",
       "SELECT k, SUM(v) FROM d GROUP BY k EXCEPT SELECT v, SUM(k) FROM d GROUP BY v", false},
      {"SELECT s, MIN(k) FROM d GROUP BY s INTERSECT SELECT s, MIN(v) FROM d GROUP BY s",
       "SELECT s, MIN(k) FROM d GROUP BY s INTERSECT SELECT s, MIN(v) FROM d GROUP BY s", false},
      {"SELECT k, MAX(s) FROM d GROUP BY k UNION ALL SELECT k, MIN(s) FROM d WHERE v = 1 "
       "GROUP BY k ORDER BY 1, 2",
       "SELECT k, MAX(s) FROM d GROUP BY k UNION ALL SELECT k, MIN(s) FROM d WHERE v = 1 "
       "GROUP BY k ORDER BY 1, 2",
       true},
  };
  // With the rows in memory, then with every row hash in one of two chains (only the full
  // comparison tells rows apart), then spilling to the result's index after a few rows.
  const struct {
    int64_t MaxRows;
    uint64_t HashMask;
  } modes[] = {{MaxDigestRows, ~uint64_t(0)}, {MaxDigestRows, 1}, {3, ~uint64_t(0)}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(::testing::Message() << "rows in memory up to " << mode.MaxRows
                                      << ", hash mask " << mode.HashMask);
    const TRowMemoryScope limits(mode.MaxRows, mode.HashMask);
    for (const TCase& c : cases) {
      const TLines expected = sqlite.Rows(c.Sqlite);
      const TLines actual = Rows(c.Engine);
      if (c.Ordered) EXPECT_EQ(actual, expected) << c.Engine;
      else EXPECT_EQ(Sorted(actual), Sorted(expected)) << c.Engine;
    }
  }
}

}  // namespace
}  // namespace tb
