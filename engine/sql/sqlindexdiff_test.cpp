// Differential test of indexed access paths: random statements whose conditions an index
// answers (equality, IN lists, ranges and BETWEEN, on single and compound indexes, primary and
// secondary, a case-insensitive text index) alone or mixed with unindexed terms, OR and NOT,
// over joins on every index kind (a single-column primary key, a compound primary key, a
// single secondary index, the first column of a compound secondary index, a case-insensitive
// text index), run through the engine and through SQLite on the same rows.
//
// The tables are large enough (thousands of records) that the sets of records an index walk
// finds are a small part of the table, as they are in practice, and hold no NULLs (NULL rules
// are the general differential test's). Texts are lower case, so that the case-insensitive
// index orders them as SQLite's binary collation does.
#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <set>
#include <utility>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::SplitText;
using sqlexectest::Sorted;
using sqlexectest::TLines;

constexpr int kRowsP = 3000;  // p: id PK, g, h (compound index g, h), s NOCASE index, w
constexpr int kRowsC = 2000;  // c: (a, b) compound PK, v index, s
constexpr int kRowsQ = 400;   // q: k index, s

const char* const kWords[] = {"amber", "apple", "birch", "cedar", "delta", "ember", "fjord",
                              "grove", "heron", "iris",  "jade",  "kelp",  "lark",  "maple",
                              "north", "oak",   "pearl", "quill", "reed",  "sage"};
constexpr int kWordCount = int(sizeof kWords / sizeof kWords[0]);

class TGenerator {
public:
  explicit TGenerator(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string Num(int n) { return std::to_string(Pick(n)); }
  std::string Word() { return "'" + std::string(kWords[Pick(kWordCount)]) + "'"; }

  std::string Make() {
    const int joins = Pick(3);
    std::string select = "p.id, p.g, p.h, p.s, p.w", from = "p";
    joinedC_ = joinedQ_ = false;
    for (int j = 0; j < joins; ++j) {
      if (!joinedC_ && (Pick(2) == 0 || joinedQ_)) {
        joinedC_ = true;
        select += ", c.a, c.b, c.v";
        static const char* const on[] = {
            "c.a = p.g AND c.b = p.h",  // the compound primary key, whole
            "c.a = p.g",                // its first column
            "c.v = p.id",               // a secondary index against the primary key
            "p.id = c.v",
        };
        from += " JOIN c ON " + std::string(on[Pick(4)]);
      } else if (!joinedQ_) {
        joinedQ_ = true;
        select += ", q.k, q.s";
        static const char* const on[] = {
            "q.s = p.s",  // the case-insensitive text index
            "q.k = p.g",  // a secondary index against the compound index's first column
            "p.h = q.k",
        };
        from += " JOIN q ON " + std::string(on[Pick(3)]);
      }
    }
    // A selective indexed condition on p (or two, either of which may hold) keeps join results
    // small; the terms ANDed to it are random.
    std::string where = IndexedOnP();
    if (Pick(5) == 0) where = "(" + where + " OR " + IndexedOnP() + ")";
    const int extra = Pick(3);
    for (int i = 0; i < extra; ++i)
      where += Pick(4) == 0 ? " AND (" + Term() + " OR " + Term() + ")" : " AND " + Term();
    if (Pick(8) == 0) where = "NOT (" + where + ") AND p.id < " + Num(100);
    return "SELECT " + select + " FROM " + from + " WHERE " + where;
  }

private:
  std::string IndexedOnP() {
    switch (Pick(9)) {
      case 0: return "p.id = " + std::to_string(1 + Pick(kRowsP));
      case 1: return "p.id IN (" + List(kRowsP, 1) + ")";
      case 2: {
        const int low = 1 + Pick(kRowsP);
        return "p.id BETWEEN " + std::to_string(low) + " AND " + std::to_string(low + Pick(40));
      }
      case 3: return "p.g = " + Num(300);
      case 4: return "p.g = " + Num(300) + " AND p.h " + Order() + " " + Num(100);
      case 5: {
        const int low = Pick(100);
        return "p.g = " + Num(300) + " AND p.h BETWEEN " + std::to_string(low) + " AND " +
               std::to_string(low + Pick(30));
      }
      case 6: return "p.g IN (" + List(300, 0) + ")";
      case 7: {
        const int low = Pick(300);
        return "(p.g > " + std::to_string(low) + " AND p.g <= " +
               std::to_string(low + 1 + Pick(3)) + ")";
      }
      default: return "p.s = " + Word() + " AND p.w < " + Num(40);
    }
  }

  std::string Term() {
    switch (Pick(joinedC_ || joinedQ_ ? 8 : 6)) {
      case 0: return "p.w " + Order() + " " + Num(1000);  // unindexed
      case 1: return "p.h IN (" + List(100, 0) + ")";
      case 2: return "p.s IN (" + Word() + ", " + Word() + ")";
      case 3: return "p.s " + Order() + " " + Word();
      case 4: return "p.id <> " + std::to_string(1 + Pick(kRowsP));
      case 5: return "NOT (p.h = " + Num(100) + ")";
      case 6: return joinedC_ ? "c.v " + Order() + " " + Num(1000) : "q.k IN (" + List(300, 0) + ")";
      default: return joinedQ_ ? "q.s >= " + Word() : "c.b BETWEEN 10 AND " + Num(100);
    }
  }

  std::string Order() {
    static const char* const ops[] = {"=", "<", ">", "<=", ">=", "<>"};
    return ops[Pick(6)];
  }

  std::string List(int range, int base) {
    std::string list;
    const int n = 1 + Pick(6);
    for (int i = 0; i < n; ++i)
      list += (i > 0 ? ", " : "") + std::to_string(base + Pick(range));
    return list;
  }

  std::mt19937 random_;
  bool joinedC_ = false;
  bool joinedQ_ = false;
};

class TIndexDifferentialTest : public sqlexectest::TSqlTest {
protected:
  // The same rows in both engines.
  void MakeTables(sqlexectest::TSqlitePeer& sqlite) {
    std::mt19937 data(5959);
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(data); };
    auto both = [&](const char* name, const char* engineColumns, const char* sqliteColumns,
                    const TLines& rows) {
      MakeTable(name, engineColumns, rows);
      sqlite.Exec(std::string("CREATE TABLE ") + name + " (" + sqliteColumns + ")");
      sqlite.Exec("BEGIN");
      for (const std::string& row : rows) {
        std::string values;
        for (const std::string& item : SplitText(row, '|')) {
          const bool text = !item.empty() && std::isalpha(static_cast<unsigned char>(item[0]));
          values += (values.empty() ? "" : ", ") + (text ? "'" + item + "'" : item);
        }
        sqlite.Exec(std::string("INSERT INTO ") + name + " VALUES (" + values + ")");
      }
      sqlite.Exec("COMMIT");
    };
    TLines p, c, q;
    for (int id = 1; id <= kRowsP; ++id)
      p.push_back(sqlexectest::JoinRow({std::to_string(id), std::to_string(pick(300)),
                                        std::to_string(pick(100)), kWords[pick(kWordCount)],
                                        std::to_string(pick(1000))}));
    std::set<std::pair<int, int>> keys;
    while (keys.size() < size_t(kRowsC)) keys.insert({pick(300), pick(100)});
    for (const auto& [a, b] : keys)
      c.push_back(std::to_string(a) + "|" + std::to_string(b) + "|" +
                  std::to_string(1 + pick(kRowsP)));
    for (int r = 0; r < kRowsQ; ++r)
      q.push_back(sqlexectest::JoinRow({std::to_string(pick(300)), kWords[pick(kWordCount)]}));
    both("p", "id INTEGER PK, g INTEGER, h INTEGER, s VARCHAR(8) IDX NOCASE, w INTEGER",
         "id INTEGER, g INTEGER, h INTEGER, s TEXT, w INTEGER", p);
    both("c", "a INTEGER PK, b INTEGER PK, v INTEGER IDX", "a INTEGER, b INTEGER, v INTEGER", c);
    both("q", "k INTEGER IDX, s VARCHAR(8) IDX NOCASE", "k INTEGER, s TEXT", q);
    Rows("CREATE INDEX ix_gh ON p (g, h)");
  }
};

TEST_F(TIndexDifferentialTest, IndexedConditionsAndJoinsOnEveryIndexKindAgreeWithSqlite) {
  sqlexectest::TSqlitePeer sqlite;
  MakeTables(sqlite);
  TGenerator generator(59);
  int compared = 0, nonEmpty = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string sql = generator.Make();
    const TLines expected = Sorted(sqlite.Rows(sql));
    TLines actual;
    try {
      actual = Sorted(Rows(sql));
    } catch (const ETabraEngineError& e) {
      ADD_FAILURE() << sql << "\n  " << e.what();
      continue;
    }
    EXPECT_EQ(actual, expected) << sql;
    ++compared;
    nonEmpty += expected.empty() ? 0 : 1;
  }
  EXPECT_EQ(compared, 300);
  EXPECT_GT(nonEmpty, 150);  // the statements find rows, not only empty results
}

// One statement prepared once and executed with each parameter value: the index walk of every
// execution finds that execution's records, not the previous one's.
TEST_F(TIndexDifferentialTest, APreparedIndexedStatementFindsEachExecutionsOwnRecords) {
  sqlexectest::TSqlitePeer sqlite;
  MakeTables(sqlite);
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare("SELECT p.id, c.a, c.b FROM p JOIN c ON c.v = p.id WHERE p.g = ? AND p.h >= 20");
  for (int g : {0, 7, 299, 150, 7, 1000}) {
    TStatementParam param{.DataType = FLD_INTEGER, .IsNull = false};
    param.Value.assign(reinterpret_cast<const char*>(&g), sizeof g);
    TDataCursor* result = statement.Execute({&param, 1});
    const std::string text = "SELECT p.id, c.a, c.b FROM p JOIN c ON c.v = p.id WHERE p.g = " +
                             std::to_string(g) + " AND p.h >= 20";
    EXPECT_EQ(Sorted(sqlexectest::CursorRows(*result)), Sorted(sqlite.Rows(text))) << g;
  }
}

}  // namespace
}  // namespace tb
