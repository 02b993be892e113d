// Differential test of SELECT: random statements over three small tables (WHERE trees of AND,
// OR and NOT over comparisons, LIKE, IN lists, BETWEEN and IS NULL; joins of two and three
// tables, inner and left outer, written as JOIN clauses or as WHERE comparisons) run through
// the engine and through SQLite on the same rows, and the row multisets compared.
//
// The generator keeps to what both dialects mean alike. The engine's conditions are two-valued:
// in its expression language NULL compares as the lowest value and equal to NULL (as its
// indexes order keys), so a join on NULL keys matches and NULL < 'b' holds. The SQLite text
// gives every compared column that meaning with COALESCE(column, lowest value) and keeps
// IS [NOT] NULL as written. Left outer joins are chained only from the first table, and their
// WHERE compares no two tables (the engine refuses a second join condition on an outer
// target).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "engine/sql/testing/sqlexec_testutil.h"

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

class TSqliteDb {
public:
  TSqliteDb() { sqlite3_open(":memory:", &db_); }
  ~TSqliteDb() { sqlite3_close(db_); }
  TSqliteDb(const TSqliteDb&) = delete;
  TSqliteDb& operator=(const TSqliteDb&) = delete;

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text + " in " + sql);
    }
  }
  TLines Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    TLines rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) line += "|";
        if (sqlite3_column_type(statement, i) == SQLITE_NULL)
          line += "NULL";
        else
          line += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
      rows.push_back(line);
    }
    sqlite3_finalize(statement);
    return rows;
  }

private:
  sqlite3* db_ = nullptr;
};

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
      const std::string sqliteOn = Lowest(left, true) + " = " + Lowest(right, true);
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
  // A column as the SQLite text compares it: NULL as the lowest value.
  static std::string Lowest(const std::string& column, bool integer) {
    return "COALESCE(" + column + (integer ? ", -1000000)" : ", '')");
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
    const std::string lowest = Lowest(column, integer);
    auto both = [&](const std::string& tail) -> TStatementPair {
      return {column + tail, lowest + tail};
    };
    switch (Pick(8)) {
      case 0:
      case 1: {
        const std::string value = integer ? Int() : "'" + std::string(kTexts[Pick(4)]) + "'";
        return both(std::string(" ") + ops[Pick(6)] + " " + value);
      }
      case 2: {
        // Two columns; under outer joins both of one table.
        const int table = outer_ ? std::stoi(column.substr(1, 1)) : 0;
        const std::string other = integer ? IntColumn(table) : TextColumn(table);
        const std::string op = ops[Pick(6)];
        return {column + " " + op + " " + other,
                lowest + " " + op + " " + Lowest(other, integer)};
      }
      case 3:
        if (integer) return both(" IN (" + Int() + ", " + Int() + ", " + Int() + ")");
        return both(" LIKE '" + std::string(Pick(2) == 0 ? "a" : "b") + "%'");
      case 4: {
        const std::string tail = Pick(2) == 0 ? " IS NULL" : " IS NOT NULL";
        return {column + tail, column + tail};
      }
      case 5:
        if (integer) {
          const int low = Pick(8);
          return both(" BETWEEN " + std::to_string(low) + " AND " +
                      std::to_string(low + Pick(4)));
        }
        return both(" IN ('ab', 'b')");
      default:
        return both(integer ? " = " + Int() : " = 'b'");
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
  TSqliteDb sqlite;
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
