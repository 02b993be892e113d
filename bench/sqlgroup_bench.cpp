// Grouping, ordering and set operations against SQLite on equal data, each statement prepared
// and run to its last row per iteration:
//   - GroupLedger: 1,000,000 ledger-like rows (account code, posting date, amount) grouped into
//     their 1,000 accounts with SUM and COUNT;
//   - OrderUnindexed: 100,000 rows ordered by a column without an index;
//   - UnionResults: the UNION of two 100,000-row results (half of the rows in both);
//   - DistinctLedger: the 1,000 distinct account codes of the 1,000,000 ledger rows.
// SQLite runs on a file in the engine's scratch directory, as durable as the engine.
// The engine's result is canned (a result table), as the query component asks by default.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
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

const char* const kGroupLedger =
    "SELECT acct, SUM(amount), COUNT(*) FROM ledger GROUP BY acct";
const char* const kOrderUnindexed = "SELECT id, w FROM numbers ORDER BY w";
const char* const kDistinctLedger = "SELECT DISTINCT acct FROM ledger";
const char* const kUnionResults =
    "SELECT id, w FROM left_half UNION SELECT id, w FROM right_half";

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

}  // namespace
