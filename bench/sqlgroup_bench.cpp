// Grouping, ordering and set operations against SQLite on equal data, each statement prepared
// and run to its last row per iteration:
//   - GroupLedger: 1,000,000 ledger-like rows (account code, posting date, amount) grouped into
//     their 1,000 accounts with SUM and COUNT;
//   - OrderUnindexed: 100,000 rows ordered by a column without an index;
//   - UnionResults: the UNION of two 100,000-row results (half of the rows in both);
//   - DistinctLedger: the 1,000 distinct account codes of the 1,000,000 ledger rows.
// Over a wide table of 300,000 rows (1,000,000 with TB_BENCH_LARGE set), with many ties:
//   - TopDesc1000, TopAsc5000, Top200000: TOP n (LIMIT n in SQLite) over an order no index
//     gives, 1,000, 5,000 and 200,000 rows;
//   - DistinctOrdered, DistinctPairOrdered: DISTINCT with ORDER BY, most rows distinct (three
//     columns) and few (two).
// SQLite runs on a file in the engine's scratch directory, as durable as the engine.
// The engine's result is canned (a result table), as the query component asks by default.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablemaint.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kLedgerRows = 1000000;
constexpr int32_t kAccounts = 1000;
constexpr int32_t kOrderRows = 100000;
constexpr int32_t kUnionRows = 100000;

std::string AccountCode(int32_t row) {
  char text[16];
  std::snprintf(text, sizeof text, "A%05d", int((int64_t(row) * 7919) % kAccounts));
  return text;
}
int32_t PostingDay(int32_t row) { return 738000 + row % 365; }
double Amount(int32_t row) { return double((int64_t(row) * 31) % 100000) / 100.0; }
int32_t Scrambled(int32_t row, int32_t rows) { return int32_t((int64_t(row) * 7919) % rows); }

// The wide table's rows: t(id INTEGER, a INTEGER, b VARCHAR(20), c FLOAT, d INTEGER,
// e VARCHAR(20), pad VARCHAR(80)), every column but id drawn at random with many ties: 100
// values of a and of d, 400 of b, 40 of e, 20,000 of c (some 90% of the 300,000 rows are
// distinct in (e, b, d), 10,000 pairs (a, d)).
struct TWideRow {
  int32_t Id, A, D;
  double C;
  std::string B, E, Pad;
};
uint64_t Mixed(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
TWideRow WideRow(int32_t r) {
  const auto draw = [r](uint64_t column, uint64_t values) {
    return int32_t(Mixed(uint64_t(r) * 8 + column) % values);
  };
  char text[32];
  TWideRow row;
  row.Id = r;
  row.A = draw(1, 100);
  std::snprintf(text, sizeof text, "b%04d", int(draw(2, 400)));
  row.B = text;
  row.C = double(draw(3, 20000)) / 4.0;
  row.D = draw(4, 100);
  std::snprintf(text, sizeof text, "e%03d", int(draw(5, 40)));
  row.E = text;
  row.Pad = std::string(60, 'x') + std::to_string(draw(6, 1000));
  return row;
}
std::string WideName(int64_t rows) { return "wide" + std::to_string(rows); }

// The engine side: tables written through a cursor, statements run to their last row.
class TEngineSide {
public:
  // ledger(acct VARCHAR(8), posted DATE, amount FLOAT).
  void MakeLedger() {
    TTableDefinition definition;
    definition.Fields = {BenchField(1, "acct", FLD_STRING, 8), BenchField(2, "posted", FLD_DATE, 0),
                         BenchField(3, "amount", FLD_FLOAT, 0)};
    Fill("ledger", definition, kLedgerRows, [](TDataCursor& cursor, uint8_t* record, int32_t r) {
      const std::string code = AccountCode(r);
      const int32_t day = PostingDay(r);
      const double amount = Amount(r);
      cursor.SetField(1, record, false, false, code.c_str());
      cursor.SetField(2, record, false, false, &day);
      cursor.SetField(3, record, false, false, &amount);
    });
  }
  // name(id INTEGER, w INTEGER): id = r + offset, w scrambled.
  void MakeNumbers(const std::string& name, int32_t rows, int32_t offset) {
    TTableDefinition definition;
    definition.Fields = {BenchField(1, "id", FLD_INTEGER, 0), BenchField(2, "w", FLD_INTEGER, 0)};
    Fill(name, definition, rows, [&](TDataCursor& cursor, uint8_t* record, int32_t r) {
      const int32_t id = r + offset, w = Scrambled(r + offset, 2 * rows);
      cursor.SetField(1, record, false, false, &id);
      cursor.SetField(2, record, false, false, &w);
    });
  }
  void MakeWide(int32_t rows) {
    TTableDefinition definition;
    definition.Fields = {BenchField(1, "id", FLD_INTEGER, 0), BenchField(2, "a", FLD_INTEGER, 0),
                         BenchField(3, "b", FLD_STRING, 20),  BenchField(4, "c", FLD_FLOAT, 0),
                         BenchField(5, "d", FLD_INTEGER, 0),  BenchField(6, "e", FLD_STRING, 20),
                         BenchField(7, "pad", FLD_STRING, 80)};
    Fill(WideName(rows), definition, rows, [](TDataCursor& cursor, uint8_t* record, int32_t r) {
      const TWideRow row = WideRow(r);
      cursor.SetField(1, record, false, false, &row.Id);
      cursor.SetField(2, record, false, false, &row.A);
      cursor.SetField(3, record, false, false, row.B.c_str());
      cursor.SetField(4, record, false, false, &row.C);
      cursor.SetField(5, record, false, false, &row.D);
      cursor.SetField(6, record, false, false, row.E.c_str());
      cursor.SetField(7, record, false, false, row.Pad.c_str());
    });
  }
  const std::string& Path() const { return database_.Path(); }
  int64_t Run(const std::string& sql) {
    TQueryStatement statement(&statements_);
    statement.SetTableResolver(&statements_);
    statement.Prepare(sql);
    TDataCursor* result = statement.Execute();
    std::vector<uint8_t> record(size_t(result->GetRecordSize()));
    int64_t rows = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) ++rows;
    return rows;
  }

private:
  template <class F>
  void Fill(const std::string& name, TTableDefinition& definition, int32_t rows, F&& set) {
    TDataCursor cursor(database_.Db());
    cursor.SetTableName(name);
    cursor.Exclusive = true;
    CreateTable(cursor, definition, true);
    cursor.FieldNumberMode = true;
    cursor.Open();
    std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
    for (int32_t r = 0; r < rows; ++r) {
      cursor.InitRecord(record.data());
      set(cursor, record.data(), r);
      cursor.AppendRecord(record.data());
    }
    cursor.Close();
  }

  TBenchDatabase database_;
  TDirectoryStatementDatabase statements_{database_.Db()};
};

class TSqliteSide {
public:
  explicit TSqliteSide(const std::string& file) : peer_(file) {}
  void MakeLedger() {
    peer_.Exec("CREATE TABLE ledger (acct TEXT, posted INTEGER, amount REAL)");
    peer_.InsertRows("INSERT INTO ledger VALUES (?, ?, ?)", kLedgerRows,
                     [](sqlite3_stmt* s, int32_t r) {
                       const std::string code = AccountCode(r);
                       sqlite3_bind_text(s, 1, code.c_str(), -1, SQLITE_TRANSIENT);
                       sqlite3_bind_int(s, 2, PostingDay(r));
                       sqlite3_bind_double(s, 3, Amount(r));
                     });
  }
  void MakeNumbers(const std::string& name, int32_t rows, int32_t offset) {
    peer_.Exec("CREATE TABLE " + name + " (id INTEGER, w INTEGER)");
    peer_.InsertRows("INSERT INTO " + name + " VALUES (?, ?)", rows,
                     [&](sqlite3_stmt* s, int32_t r) {
                       sqlite3_bind_int(s, 1, r + offset);
                       sqlite3_bind_int(s, 2, Scrambled(r + offset, 2 * rows));
                     });
  }
  void MakeWide(int32_t rows) {
    peer_.Exec("CREATE TABLE " + WideName(rows) +
               " (id INTEGER, a INTEGER, b TEXT, c REAL, d INTEGER, e TEXT, pad TEXT)");
    peer_.InsertRows("INSERT INTO " + WideName(rows) + " VALUES (?, ?, ?, ?, ?, ?, ?)", rows,
                     [](sqlite3_stmt* s, int32_t r) {
                       const TWideRow row = WideRow(r);
                       sqlite3_bind_int(s, 1, row.Id);
                       sqlite3_bind_int(s, 2, row.A);
                       sqlite3_bind_text(s, 3, row.B.c_str(), -1, SQLITE_TRANSIENT);
                       sqlite3_bind_double(s, 4, row.C);
                       sqlite3_bind_int(s, 5, row.D);
                       sqlite3_bind_text(s, 6, row.E.c_str(), -1, SQLITE_TRANSIENT);
                       sqlite3_bind_text(s, 7, row.Pad.c_str(), -1, SQLITE_TRANSIENT);
                     });
  }
  // Reads every column of every row; returns the row count.
  int64_t Run(const std::string& sql) { return peer_.Run<double>(sql); }

private:
  TSqlitePeer peer_;
};

// The same tables in both, made once for the whole run.
struct TFixture {
  TEngineSide Engine;
  TSqliteSide Sqlite{Engine.Path() + "/peer.sqlite"};
  TFixture() {
    Engine.MakeLedger();
    Sqlite.MakeLedger();
    Engine.MakeNumbers("numbers", kOrderRows, 0);
    Sqlite.MakeNumbers("numbers", kOrderRows, 0);
    Engine.MakeNumbers("left_half", kUnionRows, 0);
    Sqlite.MakeNumbers("left_half", kUnionRows, 0);
    Engine.MakeNumbers("right_half", kUnionRows, kUnionRows / 2);
    Sqlite.MakeNumbers("right_half", kUnionRows, kUnionRows / 2);
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// The wide table of `rows` rows in both, made on first use.
TFixture& WideFixture(int64_t rows) {
  static std::map<int64_t, bool> made;
  TFixture& fixture = Fixture();
  if (!made[rows]) {
    fixture.Engine.MakeWide(int32_t(rows));
    fixture.Sqlite.MakeWide(int32_t(rows));
    made[rows] = true;
  }
  return fixture;
}

const char* const kGroupLedger =
    "SELECT acct, SUM(amount), COUNT(*) FROM ledger GROUP BY acct";
const char* const kOrderUnindexed = "SELECT id, w FROM numbers ORDER BY w";
const char* const kDistinctLedger = "SELECT DISTINCT acct FROM ledger";
const char* const kUnionResults =
    "SELECT id, w FROM left_half UNION SELECT id, w FROM right_half";

// A statement over the wide table: "%" stands for its name; the engine's form ends in TOP n,
// SQLite's in LIMIT n.
struct TWideQuery {
  const char* Sql;
  int32_t Top;  // -1: none
};
const TWideQuery kTopDesc1000{"SELECT id, a, b FROM % ORDER BY a DESC, b, id", 1000};
const TWideQuery kTopAsc5000{"SELECT a, b, id FROM % ORDER BY a, b", 5000};
const TWideQuery kTop200000{"SELECT c, id, b FROM % ORDER BY c, id", 200000};
const TWideQuery kDistinctOrdered{"SELECT DISTINCT e, b, d FROM % ORDER BY e DESC, b, d DESC", -1};
const TWideQuery kDistinctPairOrdered{"SELECT DISTINCT a, d FROM % ORDER BY a DESC, d", -1};

std::string WideSql(const TWideQuery& query, int64_t rows, const char* limitWord) {
  std::string sql = query.Sql;
  sql.replace(sql.find('%'), 1, WideName(rows));
  if (query.Top >= 0) sql += std::string(" ") + limitWord + " " + std::to_string(query.Top);
  return sql;
}

// The row count SQLite gives, which the engine must give too.
int64_t WideExpected(const TWideQuery& query, int64_t rows) {
  static std::map<std::pair<const TWideQuery*, int64_t>, int64_t> counts;
  const auto key = std::make_pair(&query, rows);
  if (counts.count(key) == 0)
    counts[key] = WideFixture(rows).Sqlite.Run(WideSql(query, rows, "LIMIT"));
  return counts[key];
}

// The wide statement run by one side (`limitWord`: how it writes TOP n).
template <class Side>
void RunWide(benchmark::State& state, const TWideQuery& query, Side TFixture::*side,
             const char* limitWord) {
  const int64_t rows = state.range(0);
  Side& s = WideFixture(rows).*side;
  const int64_t expected = WideExpected(query, rows);
  const std::string sql = WideSql(query, rows, limitWord);
  for (auto _ : state)
    if (s.Run(sql) != expected) state.SkipWithError("wrong row count");
}

void EngineWide(benchmark::State& state, const TWideQuery& query) {
  RunWide(state, query, &TFixture::Engine, "TOP");
}

void SqliteWide(benchmark::State& state, const TWideQuery& query) {
  RunWide(state, query, &TFixture::Sqlite, "LIMIT");
}

// 300,000 rows; 1,000,000 as well with TB_BENCH_LARGE set (minutes of the engine's time each).
void WideSizes(benchmark::internal::Benchmark* b) {
  b->Arg(300000);
  if (std::getenv("TB_BENCH_LARGE") != nullptr) b->Arg(1000000);
  b->Unit(benchmark::kMillisecond);
}

void Engine(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state)
    if (fixture.Engine.Run(sql) != expected) state.SkipWithError("wrong row count");
}

void Sqlite(benchmark::State& state, const char* sql, int64_t expected) {
  TFixture& fixture = Fixture();
  for (auto _ : state)
    if (fixture.Sqlite.Run(sql) != expected) state.SkipWithError("wrong row count");
}

BENCHMARK_CAPTURE(Engine, GroupLedger, kGroupLedger, kAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, GroupLedger, kGroupLedger, kAccounts)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, OrderUnindexed, kOrderUnindexed, kOrderRows)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, OrderUnindexed, kOrderUnindexed, kOrderRows)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, DistinctLedger, kDistinctLedger, kAccounts)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, DistinctLedger, kDistinctLedger, kAccounts)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, UnionResults, kUnionResults, kUnionRows * 3 / 2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, UnionResults, kUnionResults, kUnionRows * 3 / 2)
    ->Unit(benchmark::kMillisecond);
#define TB_WIDE_BENCH(name)                                  \
  BENCHMARK_CAPTURE(EngineWide, name, k##name)->Apply(WideSizes); \
  BENCHMARK_CAPTURE(SqliteWide, name, k##name)->Apply(WideSizes)
TB_WIDE_BENCH(TopDesc1000);
TB_WIDE_BENCH(TopAsc5000);
TB_WIDE_BENCH(Top200000);
TB_WIDE_BENCH(DistinctOrdered);
TB_WIDE_BENCH(DistinctPairOrdered);
#undef TB_WIDE_BENCH

}  // namespace
