// Joins whose target rows are read by probing an index: the rows and their order must be those
// of the join's filter (what a run that shows its plan uses) and of the cursor's range, for keys whose duplicates span
// several index leaves, source rows in and out of key order, NULL keys, a compound primary
// index probed by its first column, and targets changed between two executions of one prepared
// statement (the leaf a probe keeps must not outlive the change). Case-insensitive and
// descending indexes, which the probe does not serve, give the filter's rows too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "engine/core/cursor/cursorprobe.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"

namespace tb {
namespace {

using sqlexectest::SplitText;
using sqlexectest::TLines;

constexpr int kSpanningKey = 7;

class TJoinProbeTest : public sqlexectest::TSqlTest {
protected:
  void SetUp() override {
    // t: k indexed with one key spanning several leaves, keys 0..1999 otherwise (some twice),
    // NULL keys; d under a descending index; s under a case-insensitive one.
    TLines target;
    std::mt19937 random(59);
    for (int i = 0; i < 3000; ++i) {
      const int k = i % 3 == 0 ? kSpanningKey : int(random() % 2000);
      const std::string key = i % 97 == 5 ? "NULL" : std::to_string(k);
      target.push_back(key + "|" + std::to_string(k % 50) + "|S" + std::to_string(k % 40) +
                       (i % 2 == 0 ? "a" : "A") + "|v" + std::to_string(i));
    }
    MakeBoth("t", "k INTEGER IDX, d INTEGER, s VARCHAR(8) IDX NOCASE, v VARCHAR(8)",
             "k INTEGER, d INTEGER, s TEXT, v TEXT", target);
    Rows("CREATE INDEX ix_d ON t (d DESC)");
    // Freed slots taken again: record numbers and the index's order among equal keys differ.
    ExecBoth("DELETE FROM t WHERE v IN ('v3', 'v9', 'v30', 'v31', 'v600')");
    AppendBoth("t", {"7|7|S7a|w1", "7|7|S7A|w2", "NULL|1|S1a|w3", "1500|0|S0a|w4"});
    // cp: a compound primary index, probed by its first column.
    TLines compound;
    for (int a = 0; a < 400; ++a)
      for (int b = 0; b < (a == kSpanningKey ? 700 : 3); ++b)
        compound.push_back(std::to_string(a) + "|" + std::to_string(1000 - b) + "|c" +
                           std::to_string(a) + "_" + std::to_string(b));
    std::shuffle(compound.begin(), compound.end(), random);
    MakeBoth("cp", "a INTEGER PK, b INTEGER PK, w VARCHAR(10)", "a INTEGER, b INTEGER, w TEXT",
             compound);
    // src: keys out of order, repeated, missing from the targets, NULL; srcasc: in key order.
    TLines source, ascending;
    for (int n = 0; n < 240; ++n) {
      const int r = n % 40 == 0 ? kSpanningKey : int(random() % 2100);
      const std::string key = n % 37 == 0 ? "NULL" : std::to_string(r);
      source.push_back(std::to_string(n) + "|" + key + "|S" + std::to_string(r % 45) + "a");
    }
    for (int n = 0; n < 2100; n += 3)
      ascending.push_back(std::to_string(n) + "|" + std::to_string(n) + "|S0a");
    const char* sourceColumns = "n INTEGER, r INTEGER, txt VARCHAR(8)";
    MakeBoth("src", sourceColumns, "n INTEGER, r INTEGER, txt TEXT", source);
    MakeBoth("srcasc", sourceColumns, "n INTEGER, r INTEGER, txt TEXT", ascending);
    sqlite_.Exec("CREATE INDEX peer_tk ON t (k)");
    sqlite_.Exec("CREATE INDEX peer_cpa ON cp (a)");
  }

  // The rows in SQLite too (texts start with a letter; NULL stays NULL).
  void InsertIntoPeer(const std::string& name, const TLines& rows) {
    sqlite_.Exec("BEGIN");
    for (const std::string& row : rows) {
      std::string values;
      for (const std::string& item : SplitText(row, '|')) {
        const bool text = item != "NULL" && !item.empty() && !std::isdigit(uint8_t(item[0]));
        values += (values.empty() ? "" : ", ") + (text ? "'" + item + "'" : item);
      }
      sqlite_.Exec("INSERT INTO " + name + " VALUES (" + values + ")");
    }
    sqlite_.Exec("COMMIT");
  }
  void MakeBoth(const std::string& name, const char* columns, const char* peerColumns,
                const TLines& rows) {
    MakeTable(name, columns, rows);
    sqlite_.Exec("CREATE TABLE " + name + " (" + peerColumns + ")");
    InsertIntoPeer(name, rows);
  }
  void AppendBoth(const std::string& name, const TLines& rows) {
    AppendRows(name, rows);
    InsertIntoPeer(name, rows);
  }
  void ExecBoth(const std::string& sql) {
    Rows(sql);
    sqlite_.Exec(sql);
  }

  sqlexectest::TSqlitePeer sqlite_;

  // The rows of `sql` read through the join's filter (a run showing its plan).
  TLines Planned(const std::string& sql) {
    TQueryStatement statement(&StatementDb());
    statement.SetTableResolver(&StatementDb());
    statement.Prepare(sql);
    statement.GeneratePlan = true;
    return sqlexectest::CursorRows(*statement.Execute());
  }
};

TEST_F(TJoinProbeTest, ProbedRowsAndOrderAreTheFiltersOnEveryIndexKind) {
  const struct {
    const char* Sql;
    bool Probed;  // the probe serves this join
  } cases[] = {
      {"SELECT src.n, t.v FROM src JOIN t ON t.k = src.r NOJOINOPTIMIZE", true},
      {"SELECT src.n, t.v FROM src LEFT OUTER JOIN t ON src.r = t.k NOJOINOPTIMIZE", true},
      {"SELECT srcasc.n, t.v FROM srcasc JOIN t ON t.k = srcasc.r NOJOINOPTIMIZE", true},
      {"SELECT src.n, t.v FROM src LEFT OUTER JOIN t ON src.r = t.k WHERE t.d < 20 "
       "NOJOINOPTIMIZE",
       true},
      {"SELECT src.n, cp.b, cp.w FROM src JOIN cp ON cp.a = src.r NOJOINOPTIMIZE", true},
      {"SELECT srcasc.n, cp.w FROM srcasc LEFT OUTER JOIN cp ON cp.a = srcasc.r "
       "NOJOINOPTIMIZE",
       true},
      // Three tables: the second is probed and probed from again.
      {"SELECT src.n, t.v, cp.w FROM src JOIN t ON t.k = src.r JOIN cp ON cp.a = t.d "
       "WHERE src.n > 0 AND src.n < 40 NOJOINOPTIMIZE",
       true},
      {"SELECT src.n, t.v FROM src JOIN t ON t.d = src.r NOJOINOPTIMIZE", false},
      {"SELECT src.n, t.v FROM src JOIN t ON t.s = src.txt WHERE src.n < 60 NOJOINOPTIMIZE",
       false},
  };
  for (const auto& c : cases) {
    const int64_t before = TIndexProbe::ProbesMade();
    const TLines probed = Rows(c.Sql);
    EXPECT_EQ(TIndexProbe::ProbesMade() > before, c.Probed) << c.Sql;
    const TLines filtered = Planned(c.Sql);
    EXPECT_FALSE(filtered.empty()) << c.Sql;
    EXPECT_EQ(probed, filtered) << c.Sql;
    TIndexProbe::Enable(false);
    EXPECT_EQ(Rows(c.Sql), probed) << c.Sql;
    TIndexProbe::Enable(true);
  }
}

// SQLite gives the same rows where the two agree on the rules: SQLite matches no NULL key,
// this engine matches NULL keys with each other, so the source rows with NULL keys stay out.
TEST_F(TJoinProbeTest, ProbedJoinsAgreeWithSqliteWithoutNullKeys) {
  const char* const cases[] = {
      "SELECT src.n, t.v FROM src JOIN t ON t.k = src.r WHERE src.r IS NOT NULL",
      "SELECT src.n, t.v FROM src LEFT OUTER JOIN t ON src.r = t.k WHERE src.r IS NOT NULL",
      "SELECT srcasc.n, t.v, t.d FROM srcasc LEFT OUTER JOIN t ON t.k = srcasc.r",
      "SELECT src.n, cp.b, cp.w FROM src JOIN cp ON cp.a = src.r WHERE src.r IS NOT NULL",
      "SELECT srcasc.n, cp.w FROM srcasc LEFT OUTER JOIN cp ON cp.a = srcasc.r",
      ("SELECT src.n, t.v, cp.w FROM src JOIN t ON t.k = src.r JOIN cp ON cp.a = t.d "
       "WHERE src.r IS NOT NULL AND src.n > 0 AND src.n < 40"),
  };
  for (const char* sql : cases) {
    const int64_t before = TIndexProbe::ProbesMade();
    const TLines rows = sqlexectest::Sorted(Rows(std::string(sql) + " NOJOINOPTIMIZE"));
    EXPECT_GT(TIndexProbe::ProbesMade(), before) << sql;
    EXPECT_FALSE(rows.empty()) << sql;
    EXPECT_EQ(rows, sqlexectest::Sorted(sqlite_.Rows(sql))) << sql;
  }
}

// Source rows in key order find their next key on the leaf the previous probe walked.
TEST_F(TJoinProbeTest, KeysInOrderReuseTheLeaf) {
  const int64_t before = TIndexProbe::KeptLeafProbes();
  const int64_t probes = TIndexProbe::ProbesMade();
  const std::string sql = "SELECT srcasc.n, t.v FROM srcasc JOIN t ON t.k = srcasc.r "
                          "NOJOINOPTIMIZE";
  EXPECT_EQ(Rows(sql), Planned(sql));
  const int64_t made = TIndexProbe::ProbesMade() - probes;
  EXPECT_EQ(made, 700);
  EXPECT_GT(TIndexProbe::KeptLeafProbes() - before, made / 2);
}

// One prepared statement executed, the target changed on the leaves the probes kept (rows
// added to and removed from the spanning key and to keys between), executed again: the second
// run sees the change exactly.
TEST_F(TJoinProbeTest, ChangedTargetBetweenExecutionsIsSeen) {
  const std::string sql =
      "SELECT srcasc.n, t.v FROM srcasc LEFT OUTER JOIN t ON t.k = srcasc.r NOJOINOPTIMIZE";
  TQueryStatement statement(&StatementDb());
  statement.SetTableResolver(&StatementDb());
  statement.Prepare(sql);
  EXPECT_EQ(sqlexectest::CursorRows(*statement.Execute()), Planned(sql));
  AppendRows("t", {"3|0|S0a|x1", "6|0|S0a|x2", "9|0|S0a|x3", "2097|0|S0a|x4"});
  Rows("DELETE FROM t WHERE v IN ('v0', 'v300', 'v2997')");
  Rows("UPDATE t SET k = 12 WHERE v = 'v6'");
  const TLines again = sqlexectest::CursorRows(*statement.Execute());
  EXPECT_EQ(again, Planned(sql));
  EXPECT_NE(std::find(again.begin(), again.end(), "2097|x4"), again.end());
}

}  // namespace
}  // namespace tb
