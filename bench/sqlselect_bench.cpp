// SELECT execution against SQLite on equal data, each statement prepared and run to its last
// row per iteration:
//   - IndexedEquality: a selective WHERE on an indexed column of a 1,000,000-row table
//     (10 rows qualify);
//   - RangeScan: a range condition on an unindexed column of the same table (1% qualifies);
//   - ThreeTableJoin: 100,000 x 10,000 x 100 rows joined on indexed keys with a WHERE on the
//     small table (10 small rows, 1,000 middle rows, 10,000 big rows).
//   - RangeScanTop: the range under TOP 5,000 (LIMIT in SQLite), checked row by row;
//   - OuterJoinTarget: 100,000 x 10,000 LEFT OUTER JOIN with a WHERE on the target (per row).
//   - TextCodeJoin: 10,000 x 100,000 rows joined on indexed text codes (as account and stock
//     codes are), with a WHERE on the first table (1,000 of its rows, 10,000 joined rows).
//   - SingleTableTerms: five 100-row tables joined by no condition, each with one equality
//     term of its own, the first answered by an index (every term filters its own table before
//     the joins: one row);
//   - InListTerms: the same five tables joined by no condition, each with IN and OR lists of
//     its own on unindexed columns (each list filters its own table before the joins: 8 rows);
//   - TermOrder300 and TermOrder1000: four tables of 300 (1,000) rows joined by three
//     equalities on unindexed columns, written in the order that once left a CARTESIAN link
//     (one row per row of a table; each join's target is read once into its rows by key).
//   - UnindexedCodeJoin: two tables of 1,000 unindexed text codes joined by them (the target
//     read once into its rows by code, as the table's locale compares them).
//   - JoinInto: SELECT ... INTO a working table of the 100,000 x 10,000 join on an indexed key
//     (every big row probes the middle table once), as the reports' data steps write their
//     working tables; CREATE TABLE ... AS SELECT in SQLite. The engine prepares (replacing the
//     table) and executes per iteration, SQLite drops and creates.
// Their Prepared variants leave out the preparation (the opening of the tables).
// The TreeRows variants evaluate the per-row conditions by their expression trees.
// The RangeJoins variants read a join's target rows of one key through the cursor's range
// instead of probing the index (a join on text keys then goes through the join's filter, built
// again for every source row).
// The Unkept variants close their tables' files with their last user instead of keeping them
// open for the next statement (parkedfiles.h).
// The KeptOpen variant keeps the tables open between statements (the database's KeepTablesOpen);
// the InScope variants run every statement inside one work scope.
// The ColdPages variants keep the files but not the block images a statement's tables read
// (keptimages.h): every statement reads its blocks again.
// SQLite runs on a file in the engine's scratch directory, as durable as the engine.
// The engine's result is canned (a result table), as the query component asks by default;
// the Live variants take the live result (the filtered source cursor), the Prepared ones
// prepare once and execute per iteration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/core/cursor/cursorprobe.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/sqlrowcond.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/engine/keptimages.h"
#include "engine/storage/engine/parkedfiles.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kBigRows = 1000000;
constexpr int32_t kJoinBig = 100000, kJoinMid = 10000, kJoinSmall = 100;

struct TColumn {
  const char* Name;
  bool Indexed;
};

// Creates table `name` of `fields` with a secondary index "ix_<field>" on each field numbered
// in `indexed`, and appends `rows` records, `fill(cursor, record, row)` setting their fields.
template <class Fill>
void MakeEngineRows(TDataDirectory& db, const std::string& name,
                    const std::vector<TFieldDefinition>& fields,
                    const std::vector<uint16_t>& indexed, int32_t rows, Fill fill) {
  TTableDefinition definition;
  definition.Fields = fields;
  uint8_t secondary = 0;
  for (const uint16_t field : indexed) {
    TIndexDefinition& index = definition.Indexes[size_t(++secondary)];
    index.Name.Set(std::string("ix_") + fields[field - 1].Name.Get());
    index.FieldNumbers[0] = field;
  }
  definition.SecondaryIndexCount = secondary;
  TDataCursor cursor(db);
  cursor.SetTableName(name);
  cursor.Exclusive = true;
  CreateTable(cursor, definition, true);
  cursor.FieldNumberMode = true;
  cursor.Open();
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  for (int32_t r = 0; r < rows; ++r) {
    cursor.InitRecord(record.data());
    fill(cursor, record.data(), r);
    cursor.AppendRecord(record.data());
  }
  cursor.Close();
}

// A table of integer columns; `value(row, column)` gives each value.
template <class Value>
void MakeEngineTable(TDataDirectory& db, const std::string& name,
                     const std::vector<TColumn>& columns, int32_t rows, Value value) {
  std::vector<TFieldDefinition> fields;
  std::vector<uint16_t> indexed;
  for (size_t c = 0; c < columns.size(); ++c) {
    fields.push_back(BenchField(int16_t(c + 1), columns[c].Name, FLD_INTEGER, 0));
    if (columns[c].Indexed) indexed.push_back(uint16_t(c + 1));
  }
  MakeEngineRows(db, name, fields, indexed, rows,
                 [&](TDataCursor& cursor, uint8_t* record, int32_t r) {
                   for (size_t c = 0; c < columns.size(); ++c) {
                     const int32_t v = value(r, int(c));
                     cursor.SetField(int32_t(c + 1), record, false, false, &v);
                   }
                 });
}

// A code as the program's account and stock codes look: "AC" and five digits.
std::string TextCode(int32_t n) {
  std::string code = std::to_string(n);
  return "AC" + std::string(code.size() < 5 ? 5 - code.size() : 0, '0') + code;
}

// A table of an integer id, a VARCHAR(12) code (indexed unless `indexed` is false) and an
// integer group (id % 10).
template <class Code>
void MakeEngineCodeTable(TDataDirectory& db, const std::string& name, int32_t rows, Code code,
                         bool indexed = true) {
  const std::vector<TFieldDefinition> fields = {BenchField(1, "id", FLD_INTEGER, 0),
                                                BenchField(2, "code", FLD_STRING, 12),
                                                BenchField(3, "grp", FLD_INTEGER, 0)};
  const std::vector<uint16_t> indexes =
      indexed ? std::vector<uint16_t>{2} : std::vector<uint16_t>{};
  MakeEngineRows(db, name, fields, indexes, rows,
                 [&](TDataCursor& cursor, uint8_t* record, int32_t r) {
                   const int32_t group = r % 10;
                   const std::string text = code(r);
                   cursor.SetField(1, record, false, false, &r);
                   cursor.SetField(2, record, false, false, text.c_str());
                   cursor.SetField(3, record, false, false, &group);
                 });
}

class TSqlite {
public:
  explicit TSqlite(const std::string& file) : peer_(file) {}
  void Exec(const std::string& sql) { peer_.Exec(sql); }
  template <class Value>
  void MakeTable(const std::string& name, const std::vector<TColumn>& columns, int32_t rows,
                 Value value) {
    std::string create = "CREATE TABLE " + name + " (", insert = "INSERT INTO " + name + " VALUES (";
    for (size_t c = 0; c < columns.size(); ++c) {
      create += std::string(c > 0 ? ", " : "") + columns[c].Name + " INTEGER";
      insert += c > 0 ? ", ?" : "?";
    }
    Exec(create + ")");
    peer_.InsertRows(insert + ")", rows, [&](sqlite3_stmt* statement, int32_t r) {
      for (size_t c = 0; c < columns.size(); ++c)
        sqlite3_bind_int(statement, int(c + 1), value(r, int(c)));
    });
    for (const TColumn& column : columns)
      if (column.Indexed)
        Exec("CREATE INDEX ix_" + name + "_" + column.Name + " ON " + name + "(" + column.Name +
             ")");
  }
  template <class Code>
  void MakeCodeTable(const std::string& name, int32_t rows, Code code, bool indexed = true) {
    Exec("CREATE TABLE " + name + " (id INTEGER, code TEXT, grp INTEGER)");
    peer_.InsertRows("INSERT INTO " + name + " VALUES (?, ?, ?)", rows,
                     [&](sqlite3_stmt* statement, int32_t r) {
                       const std::string text = code(r);
                       sqlite3_bind_int(statement, 1, r);
                       sqlite3_bind_text(statement, 2, text.c_str(), int(text.size()),
                                         SQLITE_TRANSIENT);
                       sqlite3_bind_int(statement, 3, r % 10);
                     });
    if (indexed) Exec("CREATE INDEX ix_" + name + "_code ON " + name + "(code)");
  }
  // Reads every column of every row; returns the row count.
  int64_t Run(const std::string& sql) { return peer_.Run<int64_t>(sql); }

private:
  TSqlitePeer peer_;
};

// The same tables in both engines, made once for the whole run.
struct TFixture {
  TBenchDatabase Engine;
  TDirectoryStatementDatabase Statements{Engine.Db()};
  TSqlite Sqlite{Engine.Path() + "/peer.sqlite"};

  TFixture() {
    // big: id, k (indexed; 100,000 distinct values, 10 rows each), w (unindexed, a permutation).
    const std::vector<TColumn> big = {{"id", false}, {"k", true}, {"w", false}};
    auto bigValue = [](int32_t r, int c) {
      if (c == 0) return r;
      if (c == 1) return r % 100000;
      return int32_t((int64_t(r) * 7919) % kBigRows);
    };
    MakeEngineTable(Engine.Db(), "big", big, kBigRows, bigValue);
    Sqlite.MakeTable("big", big, kBigRows, bigValue);
    // jbig.mk -> jmid.id, jmid.sk -> jsmall.id, jsmall.cat in 0..9.
    const std::vector<TColumn> jbig = {{"id", false}, {"mk", true}};
    const std::vector<TColumn> jmid = {{"id", true}, {"sk", true}};
    const std::vector<TColumn> jsmall = {{"id", true}, {"cat", false}};
    auto jbigValue = [](int32_t r, int c) { return c == 0 ? r : r % kJoinMid; };
    auto jmidValue = [](int32_t r, int c) { return c == 0 ? r : r % kJoinSmall; };
    auto jsmallValue = [](int32_t r, int c) { return c == 0 ? r : r % 10; };
    MakeEngineTable(Engine.Db(), "jbig", jbig, kJoinBig, jbigValue);
    MakeEngineTable(Engine.Db(), "jmid", jmid, kJoinMid, jmidValue);
    MakeEngineTable(Engine.Db(), "jsmall", jsmall, kJoinSmall, jsmallValue);
    Sqlite.MakeTable("jbig", jbig, kJoinBig, jbigValue);
    Sqlite.MakeTable("jmid", jmid, kJoinMid, jmidValue);
    Sqlite.MakeTable("jsmall", jsmall, kJoinSmall, jsmallValue);
    // cmid.code -> cbig.code (10 rows each).
    auto midCode = [](int32_t r) { return TextCode(r); };
    auto bigCode = [](int32_t r) { return TextCode(r % kJoinMid); };
    MakeEngineCodeTable(Engine.Db(), "cmid", kJoinMid, midCode);
    MakeEngineCodeTable(Engine.Db(), "cbig", kJoinBig, bigCode);
    Sqlite.MakeCodeTable("cmid", kJoinMid, midCode);
    Sqlite.MakeCodeTable("cbig", kJoinBig, bigCode);
    // ucode1, ucode2: 1,000 unindexed codes each, every code once, in other orders.
    auto firstCode = [](int32_t r) { return TextCode(r); };
    auto secondCode = [](int32_t r) { return TextCode((r * 7) % 1000); };
    MakeEngineCodeTable(Engine.Db(), "ucode1", 1000, firstCode, false);
    MakeEngineCodeTable(Engine.Db(), "ucode2", 1000, secondCode, false);
    Sqlite.MakeCodeTable("ucode1", 1000, firstCode, false);
    Sqlite.MakeCodeTable("ucode2", 1000, secondCode, false);
    // t1 .. t5: a = 1 .. 100, b = a % 10; an index on t1.a only.
    for (int t = 1; t <= 5; ++t) {
      const std::vector<TColumn> columns = {{"a", t == 1}, {"b", false}};
      auto value = [](int32_t r, int c) { return c == 0 ? r + 1 : (r + 1) % 10; };
      const std::string name = "t" + std::to_string(t);
      MakeEngineTable(Engine.Db(), name, columns, 100, value);
      Sqlite.MakeTable(name, columns, 100, value);
    }
    // p, q, r, s (and p1k .. s1k): a = row, b a permutation of the rows, each table its own.
    for (const int32_t rows : {300, 1000}) {
      const char* const names[] = {"p", "q", "r", "s"};
      for (int t = 0; t < 4; ++t) {
        const std::vector<TColumn> columns = {{"a", false}, {"b", false}};
        auto value = [&](int32_t r, int c) {
          return c == 0 ? r : int32_t((int64_t(r) * 37 + 11 * (t + 1)) % rows);
        };
        const std::string name = names[t] + std::string(rows == 300 ? "" : "1k");
        MakeEngineTable(Engine.Db(), name, columns, rows, value);
        Sqlite.MakeTable(name, columns, rows, value);
      }
    }
  }

  // Prepares and executes on the engine, reads every result row; returns the row count.
  int64_t RunEngine(const std::string& sql, bool live) {
    TQueryStatement statement(&Statements);
    statement.SetTableResolver(&Statements);
    statement.RequestLive = live;
    statement.Prepare(sql);
    return ReadAll(statement);
  }

  static int64_t ReadAll(TQueryStatement& statement) {
    TDataCursor* result = statement.Execute();
    std::vector<uint8_t> record(size_t(result->GetRecordSize()));
    int64_t rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) ++rows;
    return rows;
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

const char* const kIndexedEquality = "SELECT id, k, w FROM big WHERE k = 4711";
const char* const kRangeScan = "SELECT id, k, w FROM big WHERE w >= 500000 AND w < 510000";
const char* const kThreeTableJoin =
    "SELECT jbig.id, jmid.id, jsmall.id FROM jbig JOIN jmid ON jbig.mk = jmid.id "
    "JOIN jsmall ON jmid.sk = jsmall.id WHERE jsmall.cat = 3";
// Conditions checked on each row: under TOP (the scan stops at the 5,000th row, about half the
// table), and on the target of an OUTER join (checked per joined row).
const char* const kRangeScanTop =
    "SELECT id, k, w FROM big WHERE w >= 500000 AND w < 510000 TOP 5000";
const char* const kRangeScanLimit =
    "SELECT id, k, w FROM big WHERE w >= 500000 AND w < 510000 LIMIT 5000";
const char* const kOuterJoinTarget =
    "SELECT jbig.id, jmid.id FROM jbig LEFT OUTER JOIN jmid ON jbig.mk = jmid.id "
    "WHERE jmid.sk < 50";

const char* const kTextCodeJoin =
    "SELECT cmid.id, cbig.id FROM cmid JOIN cbig ON cbig.code = cmid.code WHERE cmid.grp = 3";

const char* const kSingleTableTerms =
    "SELECT t1.a, t2.a, t3.a, t4.a, t5.a FROM t1, t2, t3, t4, t5 "
    "WHERE t1.a = 1 AND t2.a = 2 AND t3.a = 3 AND t4.a = 4 AND t5.a = 5";
const char* const kInListTerms =
    "SELECT t1.a, t2.a, t3.a, t4.a, t5.a FROM t1, t2, t3, t4, t5 "
    "WHERE t1.b IN (1, 11) AND t1.a < 20 AND t2.a IN (2, 102, 202) AND (t3.a = 3 OR t3.a = 33) "
    "AND t4.a IN (4, 44) AND (t5.a = 5 OR t5.b = 15)";
const char* const kTermOrder300 =
    "SELECT p.a, q.a, r.a, s.a FROM p, q, r, s WHERE r.b = q.a AND p.b = s.a AND r.a = s.b";
const char* const kTermOrder1000 =
    "SELECT p1k.a, q1k.a, r1k.a, s1k.a FROM p1k, q1k, r1k, s1k "
    "WHERE r1k.b = q1k.a AND p1k.b = s1k.a AND r1k.a = s1k.b";

const char* const kUnindexedCodeJoin =
    "SELECT ucode1.id, ucode2.id FROM ucode1, ucode2 WHERE ucode2.code = ucode1.code";

const char* const kJoinInto =
    "SELECT jbig.id, jmid.sk INTO jinto FROM jbig JOIN jmid ON jbig.mk = jmid.id";
const char* const kJoinIntoSqlite =
    "CREATE TABLE jinto AS SELECT jbig.id, jmid.sk FROM jbig JOIN jmid ON jbig.mk = jmid.id";

void EngineInto(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state) {
    TQueryStatement statement(&fixture.Statements);
    statement.SetTableResolver(&fixture.Statements);
    statement.Prepare(sql);
    statement.Execute();
    if (statement.RowsAffected != expected) state.SkipWithError("wrong row count");
  }
}

void SqliteInto(benchmark::State& state, const char* sql) {
  TFixture& fixture = Fixture();
  for (auto _ : state) {
    fixture.Sqlite.Exec("DROP TABLE IF EXISTS jinto");
    fixture.Sqlite.Exec(sql);
  }
}

void Engine(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state)
    if (fixture.RunEngine(sql, false) != expected) state.SkipWithError("wrong row count");
}

// The live result: the source table's cursor with the WHERE filters, no copy.
void EngineLive(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state)
    if (fixture.RunEngine(sql, true) != expected) state.SkipWithError("wrong row count");
}

// Prepared once (the result table made once), executed per iteration.
void EnginePrepared(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  TQueryStatement statement(&fixture.Statements);
  statement.SetTableResolver(&fixture.Statements);
  statement.Prepare(sql);
  for (auto _ : state)
    if (TFixture::ReadAll(statement) != expected) state.SkipWithError("wrong row count");
}

// As Engine, with the per-row conditions evaluated by walking their trees (the comparison for
// the record test of those conditions, in the same run).
void EngineTreeRows(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  SetRowRecordTests(false);
  for (auto _ : state)
    if (fixture.RunEngine(sql, false) != expected) state.SkipWithError("wrong row count");
  SetRowRecordTests(true);
}

// As Engine and EnginePrepared, with joins by key reading their target through the cursor's
// range instead of probing the index (the comparison for the probes, in the same run).
void EngineRangeJoins(benchmark::State& state, const char* sql, int64_t expected) {
  TIndexProbe::Enable(false);
  Engine(state, sql, expected);
  TIndexProbe::Enable(true);
}

void EnginePreparedRangeJoins(benchmark::State& state, const char* sql, int64_t expected) {
  TIndexProbe::Enable(false);
  EnginePrepared(state, sql, expected);
  TIndexProbe::Enable(true);
}

void EngineUnkept(benchmark::State& state, const char* sql, int64_t expected) {
  TParkedFiles::Instance().SetLimit(0);
  Engine(state, sql, expected);
  TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
}

void EngineLiveUnkept(benchmark::State& state, const char* sql, int64_t expected) {
  TParkedFiles::Instance().SetLimit(0);
  EngineLive(state, sql, expected);
  TParkedFiles::Instance().SetLimit(TParkedFiles::kDefaultLimit);
}

void EngineColdPages(benchmark::State& state, const char* sql, int64_t expected) {
  TKeptImages::SetProcessLimit(0);
  Engine(state, sql, expected);
  TKeptImages::SetProcessLimit(TKeptImages::kMaxProcessBytes);
}

// As Engine, with the database keeping its tables open between statements (KeepTablesOpen):
// what a statement costs without opening and closing its tables, which other processes'
// exclusive work (ALTER, OPTIMIZE, REPAIR, a restore) would then be refused for.
void EngineKeptOpen(benchmark::State& state, const char* sql, int64_t expected) {
  TDataDirectory& db = Fixture().Engine.Db();
  db.KeepTablesOpen = true;
  Engine(state, sql, expected);
  db.KeepTablesOpen = false;
  db.ReleaseUnusedTables();
}

// As Engine, every statement inside one work scope of the database (as business code runs its
// statements around one user action): the tables stay open between statements and are checked
// by their headers' change stamps instead of opened again.
void EngineInScope(benchmark::State& state, const char* sql, int64_t expected) {
  TDataDirectory& db = Fixture().Engine.Db();
  db.BeginWorkScope();
  Engine(state, sql, expected);
  db.EndWorkScope();
}

void Sqlite(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state)
    if (fixture.Sqlite.Run(sql) != expected) state.SkipWithError("wrong row count");
}

BENCHMARK_CAPTURE(Engine, IndexedEquality, kIndexedEquality, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineLive, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EnginePrepared, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineInScope, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineUnkept, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineLiveUnkept, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(EngineColdPages, IndexedEquality, kIndexedEquality, 10)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Sqlite, IndexedEquality, kIndexedEquality, 10)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Engine, RangeScan, kRangeScan, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineLive, RangeScan, kRangeScan, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, RangeScan, kRangeScan, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, ThreeTableJoin, kThreeTableJoin, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineRangeJoins, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePreparedRangeJoins, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineTreeRows, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineUnkept, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineColdPages, ThreeTableJoin, kThreeTableJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, ThreeTableJoin, kThreeTableJoin, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, RangeScanTop, kRangeScanTop, 5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineTreeRows, RangeScanTop, kRangeScanTop, 5000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, RangeScanTop, kRangeScanLimit, 5000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, OuterJoinTarget, kOuterJoinTarget, 50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineRangeJoins, OuterJoinTarget, kOuterJoinTarget, 50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineTreeRows, OuterJoinTarget, kOuterJoinTarget, 50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, OuterJoinTarget, kOuterJoinTarget, 50000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, TextCodeJoin, kTextCodeJoin, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, TextCodeJoin, kTextCodeJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineRangeJoins, TextCodeJoin, kTextCodeJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePreparedRangeJoins, TextCodeJoin, kTextCodeJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineColdPages, TextCodeJoin, kTextCodeJoin, 10000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, TextCodeJoin, kTextCodeJoin, 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, SingleTableTerms, kSingleTableTerms, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, SingleTableTerms, kSingleTableTerms, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, SingleTableTerms, kSingleTableTerms, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineInScope, SingleTableTerms, kSingleTableTerms, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineKeptOpen, SingleTableTerms, kSingleTableTerms, 1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, InListTerms, kInListTerms, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, InListTerms, kInListTerms, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineInScope, InListTerms, kInListTerms, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, InListTerms, kInListTerms, 8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, TermOrder300, kTermOrder300, 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, TermOrder300, kTermOrder300, 300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, TermOrder300, kTermOrder300, 300)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, TermOrder1000, kTermOrder1000, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePrepared, TermOrder1000, kTermOrder1000, 1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, TermOrder1000, kTermOrder1000, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, UnindexedCodeJoin, kUnindexedCodeJoin, 1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, UnindexedCodeJoin, kUnindexedCodeJoin, 1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EngineInto, JoinInto, kJoinInto, kJoinBig)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SqliteInto, JoinInto, kJoinIntoSqlite)
    ->Unit(benchmark::kMillisecond);

}  // namespace
