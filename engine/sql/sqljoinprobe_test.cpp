// Joins whose target rows are read by probing an index: the rows and their order must be those
// of the join's filter (what a run that shows its plan uses) and of the route without probes,
// for keys whose duplicates span several index leaves, source rows in and out of key order,
// NULL keys, a compound primary index probed by its first column, and targets changed between
// two executions of one prepared statement (the leaf a probe keeps must not outlive the
// change) or inside an open transaction (a record the cache holds changed must not be read
// from the file's stored bytes); and for every kind of key: texts compared bytewise and under a table locale, on
// ascending, descending and case-insensitive indexes, with trailing blanks, letter case,
// accented letters, empty and NULL texts, texts longer than the target's column, descending
// integers and a compound text and integer key.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>

#include "engine/core/cursor/cursorprobe.h"
#include "engine/sql/sqlmodel.h"
#include "engine/sql/testing/sqlexec_testutil.h"
#include "engine/storage/files/imagecache.h"
#include "engine/sql/testing/sqlitepeer_testutil.h"
#include "platform/os/ostext.h"

namespace tb {
namespace {

using sqlexectest::SplitText;
using sqlexectest::TLines;

constexpr int kSpanningKey = 7;

// Tables in the engine and in SQLite, and the rows of a join read three ways.
class TProbeFixture : public sqlexectest::TSqlTest {
protected:
  // The rows in SQLite too (texts start with a letter; NULL stays NULL).
  void InsertIntoPeer(const std::string& name, const TLines& rows) {
    sqlite_.Exec("BEGIN");
    for (const std::string& row : rows) {
      std::string values;
      for (const std::string& item : SplitText(row, '|')) {
        const bool text = item != "NULL" && !item.empty() && !std::isdigit(uint8_t(item[0])) &&
                          item[0] != '-';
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


  // The rows of `sql` with the probes, checked to be probed (or not) and to be those of the
  // filter and of the route without probes, in the same order.
  TLines Checked(const std::string& sql, bool probed) {
    const int64_t before = TIndexProbe::ProbesMade();
    const TLines rows = Rows(sql);
    EXPECT_EQ(TIndexProbe::ProbesMade() > before, probed) << sql;
    EXPECT_EQ(rows, PlannedRows(sql)) << sql;
    TIndexProbe::Enable(false);
    EXPECT_EQ(Rows(sql), rows) << sql;
    TIndexProbe::Enable(true);
    return rows;
  }
};

class TJoinProbeTest : public TProbeFixture {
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
      // A descending index; a text on a case-insensitive one.
      {"SELECT src.n, t.v FROM src JOIN t ON t.d = src.r NOJOINOPTIMIZE", true},
      {"SELECT src.n, t.v FROM src JOIN t ON t.s = src.txt WHERE src.n < 60 NOJOINOPTIMIZE",
       true},
      // A condition on the target alone filters it: the probe reads what the filter lets by.
      {"SELECT src.n, t.v FROM src JOIN t ON t.k = src.r AND t.d < 9 NOJOINOPTIMIZE", true},
      {"SELECT src.n, t.v FROM src JOIN t ON t.s = src.txt WHERE t.d > 30 AND src.n < 60 "
       "NOJOINOPTIMIZE",
       true},
      // Not one equality of two columns: the filter.
      {"SELECT src.n, t.v FROM src JOIN t ON t.k = src.r AND t.d < src.n NOJOINOPTIMIZE",
       false},
      {"SELECT src.n, t.v FROM src LEFT OUTER JOIN t ON t.k = src.r AND t.d < 9 "
       "NOJOINOPTIMIZE",
       false},
  };
  for (const auto& c : cases) EXPECT_FALSE(Checked(c.Sql, c.Probed).empty()) << c.Sql;
}

// Three tables with a condition on the middle one, whose key is probed on its descending
// index from the first table (the probe reads only the rows its WHERE lets through) and which
// is probed from on the compound primary index of the third: the filter route this join took
// before was built again for every source row.
TEST_F(TJoinProbeTest, ThreeTablesWithAConditionOnTheMiddleOneProbeBothJoins) {
  const std::string select =
      "SELECT src.n, t.v, cp.w FROM src JOIN t ON t.d = src.r JOIN cp ON cp.a = t.k "
      "WHERE src.n < 200 AND t.k < 40 AND t.k <> 7";
  const TLines sources = Rows("SELECT n FROM src WHERE n < 200 AND r IS NOT NULL");
  for (const char* order : {"", " NOJOINOPTIMIZE"}) {
    const int64_t before = TIndexProbe::ProbesMade();
    const TLines rows = Checked(select + order, true);
    EXPECT_GT(TIndexProbe::ProbesMade() - before, int64_t(sources.size()));
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(sqlexectest::Sorted(rows), sqlexectest::Sorted(sqlite_.Rows(select)));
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
  EXPECT_EQ(Rows(sql), PlannedRows(sql));
  const int64_t made = TIndexProbe::ProbesMade() - probes;
  EXPECT_EQ(made, 700);
  EXPECT_GT(TIndexProbe::KeptLeafProbes() - before, made / 2);
}

// One prepared statement executed, the target changed on the leaves the probes kept (rows
// added to and removed from the spanning key and to keys between), executed again: the second
// run sees the change exactly.
TEST_F(TJoinProbeTest, ChangedTargetBetweenExecutionsIsSeen) {
  // The second statement's target is filtered by its WHERE: its filter is built again for
  // each execution, and the probe reads only what it lets through.
  const std::string outer =
      "SELECT srcasc.n, t.v FROM srcasc LEFT OUTER JOIN t ON t.k = srcasc.r NOJOINOPTIMIZE";
  const std::string filtered =
      "SELECT srcasc.n, t.v FROM srcasc JOIN t ON t.k = srcasc.r WHERE t.d < 25 NOJOINOPTIMIZE";
  TQueryStatement first(&StatementDb()), second(&StatementDb());
  for (TQueryStatement* statement : {&first, &second}) {
    statement->SetTableResolver(&StatementDb());
    statement->Prepare(statement == &first ? outer : filtered);
  }
  EXPECT_EQ(sqlexectest::CursorRows(*first.Execute()), PlannedRows(outer));
  EXPECT_EQ(sqlexectest::CursorRows(*second.Execute()), PlannedRows(filtered));
  AppendRows("t", {"3|0|S0a|x1", "6|0|S0a|x2", "9|0|S0a|x3", "2097|0|S0a|x4"});
  Rows("DELETE FROM t WHERE v IN ('v0', 'v300', 'v2997')");
  Rows("UPDATE t SET k = 12 WHERE v = 'v6'");
  Rows("UPDATE t SET d = 40 WHERE v IN ('v1', 'v2', 'v4')");
  const TLines again = sqlexectest::CursorRows(*first.Execute());
  EXPECT_EQ(again, PlannedRows(outer));
  EXPECT_NE(std::find(again.begin(), again.end(), "2097|x4"), again.end());
  const TLines filteredAgain = sqlexectest::CursorRows(*second.Execute());
  EXPECT_EQ(filteredAgain, PlannedRows(filtered));
  EXPECT_NE(std::find(filteredAgain.begin(), filteredAgain.end(), "2097|x4"),
            filteredAgain.end());
}

TEST_F(TJoinProbeTest, RecordsChangedInATransactionAreReadAsChangedAndAsBeforeAfterRollback) {
  // A probed record that the table's cache holds changed and not yet written must come from
  // the cache, not from the file's stored bytes; after the rollback the stored ones again.
  const std::string sql = "SELECT src.n, t.v, t.d FROM src JOIN t ON t.k = src.r NOJOINOPTIMIZE";
  const TLines before = Checked(sql, true);
  Rows("START TRANSACTION");
  Rows("UPDATE t SET v = 'u', d = d + 100 WHERE d < 20");
  const TLines changed = Checked(sql, true);
  const auto low = [](const std::string& row) {
    return std::stoi(row.substr(row.rfind('|') + 1)) < 20;
  };
  const auto renamed = [](const std::string& row) {
    return row.find("|u|") != std::string::npos;
  };
  ASSERT_EQ(changed.size(), before.size());
  EXPECT_GT(std::count_if(before.begin(), before.end(), low), 0);
  EXPECT_EQ(std::count_if(changed.begin(), changed.end(), low), 0);
  EXPECT_EQ(std::count_if(changed.begin(), changed.end(), renamed),
            std::count_if(before.begin(), before.end(), low));
  Rows("ROLLBACK");
  EXPECT_EQ(Checked(sql, true), before);
}

TEST_F(TJoinProbeTest, RecordImagesFoundAheadAreNotUsedAfterTheirChunkLeft) {
  // The 1,000 records of the spanning key lie across the whole data file: looking their images
  // up ahead reads chunk after chunk, and with the process's budget nearly spent each read
  // makes room by dropping the chunk an earlier image lies in. Those images must be looked up
  // again, not copied from freed memory (the sanitizer build sees it) or from another block.
  const std::string sql = "SELECT src.n, t.v, t.d FROM src JOIN t ON t.k = src.r NOJOINOPTIMIZE";
  const TLines expected = Checked(sql, true);
  struct TRestoreLimit {
    ~TRestoreLimit() { TBlockImageCache::SetProcessLimit(TBlockImageCache::kMaxProcessBytes); }
  } restore;
  for (const int chunks : {1, 2, 3, 4, 5, 6, 8}) {
    // A rolled back change drops every chunk of the table's files: the probe reads them again.
    Rows("START TRANSACTION");
    Rows("UPDATE t SET d = d + 1 WHERE v = 'v1'");
    Rows("ROLLBACK");
    TBlockImageCache::SetProcessLimit(TBlockImageCache::ProcessBytes() +
                                      chunks * TBlockImageCache::kChunkBytes + 512);
    EXPECT_EQ(Rows(sql), expected) << chunks << " chunks of room";
  }
}

// Texts of join keys (Windows-1252): letter case, accented letters and their plain and
// upper-case forms, a sharp s and the "ss" it equals under a table locale, a feminine ordinal
// and the "a" it equals there, a ligature, blanks at the end (a VARCHAR drops them when it
// stores a text, a CHAR keeps them), the empty text (stored as NULL), NULL, the longest text a
// VARCHAR(8) holds, and texts longer than that.
const char* const kKeyTexts[] = {
    "A1",     "a1",  "A1 ",     "abc",  "ABC",   "Abc",    "\xE9t\xE9", "\xC9T\xC9", "ete",
    "ETE",    "\xDF", "ss",     "SS",   "\xAA",  "a",      "A",        "\xE6",      "ae",
    "",       "NULL", "ABCDEFG", "Z",   "zz top", "\xC4pfel", "\xE4pfel", "apfel",
};
// Only in the source: longer than the target's columns.
const char* const kLongTexts[] = {"ABCDEFGH", "ABCDEFGHIJ", "ssssssssss"};

class TJoinKeyKindTest : public TProbeFixture {
protected:
  // kt: one text column per index kind (ascending, case-insensitive, descending,
  // case-insensitive descending), a descending integer; kc: a compound primary index of a text
  // and an integer; ks: the source, with a long VARCHAR, a CHAR (keeping its blanks) and an
  // integer. The SQLite peer gets the rows as the engine stored them.
  void MakeTables(uint32_t locale) {
    const std::string on = " LOCALE CODE " + std::to_string(locale) + ")";
    Rows("CREATE TABLE kt (id INTEGER, c VARCHAR(8), ci VARCHAR(8), cd VARCHAR(8), "
         "cid VARCHAR(8), nd INTEGER, v VARCHAR(8)" + on);
    Rows("CREATE INDEX kt_c ON kt (c)");
    Rows("CREATE NOCASE INDEX kt_ci ON kt (ci)");
    Rows("CREATE INDEX kt_cd ON kt (cd DESC)");
    Rows("CREATE NOCASE INDEX kt_cid ON kt (cid DESC)");
    Rows("CREATE INDEX kt_nd ON kt (nd DESC)");
    Rows("CREATE TABLE kc (code VARCHAR(6), seq INTEGER, w VARCHAR(8), PRIMARY KEY (code, seq)" +
         on);
    Rows("CREATE TABLE ks (n INTEGER, s VARCHAR(20), f CHAR(4), r INTEGER" + on);
    const size_t texts = std::size(kKeyTexts);
    TLines target, compound, source;
    for (size_t i = 0; i < 3 * texts; ++i) {
      // Each column takes the texts in another order, so that equal keys lie apart.
      auto text = [&](size_t step) { return std::string(kKeyTexts[(i * step) % texts]); };
      const std::string nd = i % 11 == 4 ? "NULL" : std::to_string(int(i % 7) - 3);
      target.push_back(std::to_string(i) + "|" + text(1) + "|" + text(5) + "|" + text(7) + "|" +
                       text(11) + "|" + nd + "|v" + std::to_string(i));
      if (std::string(kKeyTexts[i % texts]).size() <= 5)
        compound.push_back(text(1) + "|" + std::to_string(100 - int(i)) + "|w" +
                           std::to_string(i));
    }
    for (size_t i = 0; i < texts + std::size(kLongTexts); ++i) {
      const std::string s = i < texts ? kKeyTexts[i] : kLongTexts[i - texts];
      const std::string f = i < texts ? kKeyTexts[(i * 3) % texts] : "A1  ";
      const std::string r = i % 9 == 2 ? "NULL" : std::to_string(int(i % 9) - 4);
      source.push_back(std::to_string(i) + "|" + s + "|" + f + "|" + r);
    }
    AppendRows("kt", target);
    AppendRows("kc", compound);
    AppendRows("ks", source);
    if (locale != 0) return;
    sqlite_.Exec("CREATE TABLE kt (id INTEGER, c TEXT, ci TEXT, cd TEXT, cid TEXT, nd INTEGER, "
                 "v TEXT)");
    sqlite_.Exec("CREATE TABLE kc (code TEXT, seq INTEGER, w TEXT)");
    sqlite_.Exec("CREATE TABLE ks (n INTEGER, s TEXT, f TEXT, r INTEGER)");
    for (const char* name : {"kt", "kc", "ks"}) InsertIntoPeer(name, TableRows(name));
  }

  struct TCase {
    const char* Target;  // table.column of the target
    const char* Source;  // ks's column
    bool Outer;
  };
  static std::string Join(const TCase& c, bool peer) {
    const std::string target = c.Target;
    const std::string table = target.substr(0, target.find('.'));
    const std::string source = std::string("ks.") + c.Source;
    const std::string columns = table == "kc" ? "kc.w, kc.seq" : "kt.v";
    std::string on = target + " = " + source;
    // SQLite's comparison with NULL is never true; the engine's NULL equals NULL.
    if (peer) on = "(" + on + " OR (" + target + " IS NULL AND " + source + " IS NULL))";
    return "SELECT ks.n, " + columns + " FROM ks " + (c.Outer ? "LEFT OUTER " : "") + "JOIN " +
           table + " ON " + on;
  }

  void CheckEveryKind(bool withPeer) {
    const TCase cases[] = {
        {"kt.c", "s", false},   {"kt.ci", "s", false}, {"kt.cd", "s", false},
        {"kt.cid", "s", false}, {"kt.c", "f", false},  {"kt.ci", "f", true},
        {"kt.cid", "f", false}, {"kt.c", "s", true},   {"kt.cid", "s", true},
        {"kt.nd", "r", false},  {"kt.nd", "r", true},  {"kc.code", "s", false},
        {"kc.code", "f", true},
    };
    for (const TCase& c : cases) {
      const std::string sql = Join(c, false);
      const TLines rows = Checked(sql + " NOJOINOPTIMIZE", true);
      EXPECT_FALSE(rows.empty()) << sql;
      if (withPeer)
        EXPECT_EQ(sqlexectest::Sorted(rows), sqlexectest::Sorted(sqlite_.Rows(Join(c, true))))
            << sql;
    }
  }
};

// Bytewise texts (no table locale): the rows of the filter, of the route without probes and of
// SQLite (with the engine's NULL rule spelt out) for every kind of key.
TEST_F(TJoinKeyKindTest, EveryKeyKindGivesTheFiltersRowsBytewise) {
  MakeTables(0);
  CheckEveryKind(true);
}

// Texts under a table locale, compared by its collation, where texts of other bytes are equal:
// the rows of the filter and of the route without probes. A case-insensitive index keeps the
// texts upper-cased, and there a sharp s and "ss" (or a feminine ordinal and "a") no longer
// compare equal although the texts do: the probe must still find them.
TEST_F(TJoinKeyKindTest, EveryKeyKindGivesTheFiltersRowsUnderALocale) {
  ASSERT_EQ(LocaleCompareStr(1033, "\xDF", "ss", false, 0), 0);
  ASSERT_NE(LocaleCompareStr(1033, "\xDF", "SS", false, 0), 0);
  MakeTables(1033);
  CheckEveryKind(false);
  const TLines rows = Rows("SELECT ks.s, kt.cid FROM ks JOIN kt ON kt.cid = ks.s WHERE ks.s = 'ss'");
  EXPECT_NE(std::find(rows.begin(), rows.end(), "ss|\xDF"), rows.end());
}

// Joins on unindexed text columns (a VARCHAR and a CHAR keeping its blanks, from both kinds of
// source column, inner, outer and as a comma join) read their target once into its rows by key,
// grouped as the table's locale compares the texts: the rows and their order are the filter's,
// and bytewise SQLite's (with the engine's NULL rule spelt out).
TEST_F(TJoinKeyKindTest, UnindexedTextKeysGiveTheFiltersRows) {
  for (const uint32_t locale : {0u, 1033u}) {
    SCOPED_TRACE(locale);
    if (locale != 0) {
      for (const char* name : {"kt", "kc", "ks", "ku"}) Rows(std::string("DROP TABLE ") + name);
    }
    MakeTables(locale);
    Rows("CREATE TABLE ku (id INTEGER, c VARCHAR(8), f CHAR(4) LOCALE CODE " +
         std::to_string(locale) + ")");
    const size_t texts = std::size(kKeyTexts);
    TLines rows;
    for (size_t i = 0; i < 4 * texts; ++i) {
      const std::string f = kKeyTexts[(i * 5) % texts];
      rows.push_back(std::to_string(i) + "|" + kKeyTexts[(i * 3) % texts] + "|" +
                     (f.size() <= 4 ? f : "NULL"));
    }
    AppendRows("ku", rows);
    if (locale == 0) {
      sqlite_.Exec("CREATE TABLE ku (id INTEGER, c TEXT, f TEXT)");
      InsertIntoPeer("ku", TableRows("ku"));
    }
    struct TTextJoin {
      const char* Target;  // ku's column
      const char* Source;  // ks's column
      const char* Kind;    // "JOIN", "LEFT OUTER JOIN" or "," (a comma join)
    };
    for (const TTextJoin& c : {TTextJoin{"c", "s", "JOIN"}, TTextJoin{"c", "f", "JOIN"},
                               TTextJoin{"f", "f", "LEFT OUTER JOIN"},
                               TTextJoin{"c", "s", "LEFT OUTER JOIN"}, TTextJoin{"f", "s", ","}}) {
      const std::string target = std::string("ku.") + c.Target;
      const std::string source = std::string("ks.") + c.Source;
      auto sql = [&](bool peer) {
        std::string on = target + " = " + source;
        if (peer) on = "(" + on + " OR (" + target + " IS NULL AND " + source + " IS NULL))";
        const std::string head = "SELECT ks.n, ku.id FROM ks";
        return std::string(c.Kind) == ","
                   ? head + ", ku WHERE " + on + " AND ku.id < 90"
                   : head + " " + c.Kind + " ku ON " + on;
      };
      const int64_t before = JoinKeyTablesBuilt();
      const TLines joined = Rows(sql(false));
      EXPECT_GT(JoinKeyTablesBuilt(), before) << sql(false);
      EXPECT_FALSE(joined.empty()) << sql(false);
      EXPECT_EQ(joined, PlannedRows(sql(false))) << sql(false);
      if (locale == 0)
        EXPECT_EQ(sqlexectest::Sorted(joined), sqlexectest::Sorted(sqlite_.Rows(sql(true))))
            << sql(false);
    }
  }
}

// Wide text keys make a tree of three levels (a dozen keys a page): keys out of order descend
// through its branches, the seven rows of a key often span two leaves, and the rows are the
// filter's.
TEST_F(TJoinKeyKindTest, ATallIndexGivesTheFiltersRows) {
  const std::string pad(200, 'x');
  auto code = [&](int n) { return "K" + std::to_string(1000 + n) + pad; };
  TLines target, source;
  for (int i = 0; i < 2000; ++i) target.push_back(code(i % 700) + "|" + std::to_string(i));
  std::mt19937 random(7);
  for (int n = 0; n < 300; ++n)
    source.push_back(std::to_string(n) + "|" + code(int(random() % 800)));
  MakeTable("wide", "code VARCHAR(250) IDX, id INTEGER", target);
  MakeTable("wsrc", "n INTEGER, code VARCHAR(250)", source);
  const TLines rows =
      Checked("SELECT wsrc.n, wide.id FROM wsrc JOIN wide ON wide.code = wsrc.code "
              "NOJOINOPTIMIZE",
              true);
  EXPECT_GT(rows.size(), 500u);
}

}  // namespace
}  // namespace tb
