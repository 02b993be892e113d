// Differential test of SELECT: random statements over three small tables (WHERE trees of AND,
// OR and NOT over comparisons, LIKE, IN lists, BETWEEN and IS NULL; joins of two and three
// tables, inner and left outer, written as JOIN clauses or as WHERE comparisons) run through
// the engine and through SQLite on the same rows, and the row multisets compared.
//
// The generator keeps to what both dialects mean alike, and the SQLite text spells out the
// engine's NULL rules where they differ from SQL's three-valued logic: the engine's conditions
// are two-valued; a NULL string compares as the empty string; a NULL number is equal only to
// NULL (so "<>" holds against any number, and a join on NULL keys matches) and is in no order
// with numbers. IS [NOT] NULL stays as written. Left outer joins are chained only from the
// first table, and their WHERE compares no two tables (the engine refuses a second join
// condition on an outer target).
#include <gtest/gtest.h>

#include <random>

#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::Sorted;
using sqlexectest::TLines;

// Each table: an integer key column "a", an integer column, a short text.
struct TTableShape {
  const char* Name;
  const char* IntColumn;
  const char* EngineColumns;
};
constexpr TTableShape kTables[] = {
    {"t1", "b", "a INTEGER IDX, b INTEGER, s VARCHAR(8) IDX"},
    {"t2", "c", "a INTEGER IDX, c INTEGER, s VARCHAR(8)"},
    {"t3", "d", "a INTEGER, d INTEGER IDX, s VARCHAR(8)"},
};
const char* const kTexts[] = {"ab", "abc", "b", "ba", "NULL", "c"};

// One random statement in both dialects.
struct TStatementPair {
  std::string Engine;
  std::string Sqlite;
};

class TGenerator {
public:
  explicit TGenerator(uint32_t seed) : random_(seed) {}

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  TStatementPair Make() {
    tables_ = 1 + Pick(3);
    TStatementPair pair;
    std::string from, sqliteFrom = "t1";
    std::string joinWhere, sqliteJoinWhere;
    const int form = Pick(3);  // 0 commas with WHERE joins, 1 INNER JOIN, 2 LEFT OUTER JOIN
    from = "t1";
    for (int t = 2; t <= tables_; ++t) {
      const std::string name = "t" + std::to_string(t);
      // t2 joins t1 on a; t3 joins t1 (on b = d) or t2 (on c = d).
      const bool fromFirst = t == 2 || Pick(2) == 0 || form == 2;
      const std::string left = t == 2 ? "t1.a" : (fromFirst ? "t1.b" : "t2.c");
      const std::string right = t == 2 ? "t2.a" : "t3.d";
      const std::string on = left + " = " + right;
      const std::string sqliteOn = left + " IS " + right;
      if (form == 0) {
        from += ", " + name;
        sqliteFrom += ", " + name;
        if (Pick(4) != 0) {
          joinWhere += (joinWhere.empty() ? "" : " AND ") + on;
          sqliteJoinWhere += (sqliteJoinWhere.empty() ? "" : " AND ") + sqliteOn;
        }
      } else {
        const std::string kind = form == 1 ? " JOIN " : " LEFT OUTER JOIN ";
        from += kind + name + " ON " + on;
        sqliteFrom += kind + name + " ON " + sqliteOn;
      }
    }
    std::string select;
    for (int t = 1; t <= tables_; ++t) {
      const TTableShape& shape = kTables[t - 1];
      const std::string n = shape.Name;
      select += (t > 1 ? ", " : "") + n + ".a, " + n + "." + shape.IntColumn + ", " + n + ".s";
    }
    outer_ = form == 2 && tables_ > 1;
    TStatementPair where = Condition(2);
    std::string engineWhere = where.Engine, sqliteWhere = where.Sqlite;
    if (!joinWhere.empty()) {
      engineWhere = joinWhere + " AND (" + engineWhere + ")";
      sqliteWhere = sqliteJoinWhere + " AND (" + sqliteWhere + ")";
    }
    pair.Engine = "SELECT " + select + " FROM " + from + " WHERE " + engineWhere;
    pair.Sqlite = "SELECT " + select + " FROM " + sqliteFrom + " WHERE " + sqliteWhere;
    return pair;
  }

private:
  // A text column as the SQLite text compares it: NULL as the empty string.
  static std::string Text(const std::string& column) { return "COALESCE(" + column + ", '')"; }

  // A comparison of numbers in the engine's NULL rules.
  static std::string NumberComparison(const std::string& a, const std::string& op,
                                      const std::string& b) {
    if (op == "=") return "(" + a + " IS " + b + ")";
    if (op == "<>") return "(" + a + " IS NOT " + b + ")";
    return "COALESCE(" + a + " " + op + " " + b + ", 0)";
  }

  std::string IntColumn(int table = 0) {
    const int t = table != 0 ? table : 1 + Pick(tables_);
    const TTableShape& shape = kTables[t - 1];
    return std::string(shape.Name) + "." + (Pick(2) == 0 ? "a" : shape.IntColumn);
  }
  std::string TextColumn(int table = 0) {
    return "t" + std::to_string(table != 0 ? table : 1 + Pick(tables_)) + ".s";
  }
  std::string Int() { return std::to_string(Pick(10)); }

  TStatementPair Atom() {
    static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
    const bool integer = Pick(3) != 0;
    const std::string column = integer ? IntColumn() : TextColumn();
    const std::string op = ops[Pick(integer ? 4 : 6)];
    switch (Pick(8)) {
      case 0:
      case 1: {
        if (integer) {
          const std::string value = Int();
          return {column + " " + op + " " + value, NumberComparison(column, op, value)};
        }
        const std::string value = "'" + std::string(kTexts[Pick(4)]) + "'";
        return {column + " " + op + " " + value, Text(column) + " " + op + " " + value};
      }
      case 2: {
        // Two columns; under outer joins both of one table.
        const int table = outer_ ? std::stoi(column.substr(1, 1)) : 0;
        const std::string other = integer ? IntColumn(table) : TextColumn(table);
        return {column + " " + op + " " + other,
                integer ? NumberComparison(column, op, other)
                        : Text(column) + " " + op + " " + Text(other)};
      }
      case 3: {
        if (integer) {
          const std::string tail = " IN (" + Int() + ", " + Int() + ", " + Int() + ")";
          return {column + tail, "COALESCE(" + column + tail + ", 0)"};
        }
        const std::string tail = " LIKE '" + std::string(Pick(2) == 0 ? "a" : "b") + "%'";
        return {column + tail, Text(column) + tail};
      }
      case 4: {
        const std::string tail = Pick(2) == 0 ? " IS NULL" : " IS NOT NULL";
        return {column + tail, column + tail};
      }
      case 5: {
        if (integer) {
          const int low = Pick(8);
          const std::string tail = " BETWEEN " + std::to_string(low) + " AND " +
                                   std::to_string(low + Pick(4));
          return {column + tail, "COALESCE(" + column + tail + ", 0)"};
        }
        return {column + " IN ('ab', 'b')", Text(column) + " IN ('ab', 'b')"};
      }
      default: {
        if (integer) {
          const std::string value = Int();
          return {column + " = " + value, NumberComparison(column, "=", value)};
        }
        return {column + " = 'b'", Text(column) + " = 'b'"};
      }
    }
  }

  TStatementPair Condition(int depth) {
    const int kind = depth == 0 ? 0 : Pick(5);
    if (kind <= 1) return Atom();
    if (kind == 4) {
      TStatementPair inner = Condition(depth - 1);
      return {"NOT (" + inner.Engine + ")", "NOT (" + inner.Sqlite + ")"};
    }
    TStatementPair left = Condition(depth - 1);
    TStatementPair right = Condition(depth - 1);
    const char* op = kind == 2 ? " AND " : " OR ";
    return {"(" + left.Engine + op + right.Engine + ")",
            "(" + left.Sqlite + op + right.Sqlite + ")"};
  }

  std::mt19937 random_;
  int tables_ = 1;
  bool outer_ = false;
};

class TSelectDifferentialTest : public sqlexectest::TSqlTest {};

TEST_F(TSelectDifferentialTest, FiveHundredRandomSelectsAgreeWithSqlite) {
  sqlexectest::TSqlitePeer sqlite;
  std::mt19937 data(2121);
  auto value = [&](int nullOneIn) {
    return std::uniform_int_distribution<int>(0, nullOneIn - 1)(data) == 0
               ? std::string("NULL")
               : std::to_string(std::uniform_int_distribution<int>(0, 9)(data));
  };
  for (const TTableShape& shape : kTables) {
    TLines rows;
    sqlite.Exec(std::string("CREATE TABLE ") + shape.Name + " (a INTEGER, " + shape.IntColumn +
                " INTEGER, s TEXT)");
    for (int r = 0; r < 12; ++r) {
      const std::string a = value(8), n = value(5);
      const std::string s = kTexts[std::uniform_int_distribution<int>(0, 5)(data)];
      rows.push_back(a + "|" + n + "|" + s);
      sqlite.Exec(std::string("INSERT INTO ") + shape.Name + " VALUES (" + a + ", " + n + ", " +
                  (s == "NULL" ? s : "'" + s + "'") + ")");
    }
    MakeTable(shape.Name, shape.EngineColumns, rows);
  }
  TGenerator generator(21);
  int compared = 0;
  for (int i = 0; i < 500; ++i) {
    const TStatementPair pair = generator.Make();
    const TLines expected = Sorted(sqlite.Rows(pair.Sqlite));
    TLines actual;
    try {
      actual = Sorted(Rows(pair.Engine));
    } catch (const ETabraEngineError& e) {
      ADD_FAILURE() << pair.Engine << "\n  " << e.what();
      continue;
    }
    EXPECT_EQ(actual, expected) << pair.Engine;
    ++compared;
  }
  EXPECT_EQ(compared, 500);
}

}  // namespace
}  // namespace tb
