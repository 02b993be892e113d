// The fixed cost of a wide one-shot SELECT and of a report's work table, against SQLite:
//   - WideOpen: `select * from prefer` over a one-row table of 337 columns (the settings table's
//     width), run once through the query component (a new query each time, as one-shot SQL
//     runs), every column read; SQLite prepares, steps and reads every column, then finalizes;
//   - WorkTableReplace: `select ... into work from src` over 1,000 rows, replacing the work
//     table each time, then `insert into work ... select` of the same rows: the engine with the
//     table marked as a work table that no crash need keep (argument 1) and as an ordinary
//     durable table (argument 0); SQLite (WAL, synchronous=FULL) drops and re-creates it by
//     CREATE TABLE ... AS SELECT, then INSERT ... SELECT. The counter "syncs" is the engine's
//     syncs per iteration.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrascratch.h"
#include "platform/db/field.h"
#include "platform/os/osfile.h"

namespace tb::bench {
namespace {

constexpr int kColumns = 337;
constexpr int kSourceRows = 1000;

std::string ColumnType(int i) {
  switch (i % 4) {
    case 0: return "varchar(20)";
    case 1: return "integer";
    case 2: return "decimal(12,2)";
    default: return "boolean";
  }
}

std::string ColumnValue(int i) {
  switch (i % 4) {
    case 0: return "'v" + std::to_string(i) + "'";
    case 1: return std::to_string(i);
    case 2: return std::to_string(i) + ".25";
    default: return "true";
  }
}

std::string CreateWide() {
  std::string sql = "create table prefer (";
  for (int i = 1; i <= kColumns; ++i)
    sql += (i > 1 ? ", " : "") + std::string("c") + std::to_string(i) + " " + ColumnType(i);
  return sql + ")";
}

std::string InsertWide() {
  std::string sql = "insert into prefer values (";
  for (int i = 1; i <= kColumns; ++i) sql += (i > 1 ? ", " : "") + ColumnValue(i);
  return sql + ")";
}

std::string CreateSource() {
  return "create table src (id integer, name varchar(20), amt decimal(12,2))";
}

std::atomic<int64_t> syncCount{0};
void CountSyncs(TOSFileEvent event, TOSHandle /*handle*/, const std::string& /*path*/) {
  if (event == TOSFileEvent::Sync || event == TOSFileEvent::SyncDirectory ||
      event == TOSFileEvent::SyncFileSystem)
    ++syncCount;
}

struct TEngineFixture {
  TScratchDir Dir;
  TTabraDatabase Database;
  TEngineFixture() {
    Database.SetDatabaseName("WideBench");
    Database.SetDirectory(Dir.Path());
    Database.Open();
    Database.Execute(CreateWide());
    Database.Execute(InsertWide());
    Database.Execute(CreateSource());
    Database.StartTransaction({"src"});
    for (int i = 1; i <= kSourceRows; ++i)
      Database.Execute("insert into src values (" + std::to_string(i) + ", 'name" +
                       std::to_string(i) + "', " + std::to_string(i) + ".50)");
    Database.Commit();
  }
  ~TEngineFixture() { Database.Close(); }
};

struct TSqliteFixture {
  TScratchDir Dir;
  TSqlitePeer Sqlite{Dir.Path() + "/peer.db", {.Durable = true, .Wal = true}};
  TSqliteFixture() {
    Sqlite.Exec(CreateWide());
    Sqlite.Exec(InsertWide());
    Sqlite.Exec(CreateSource());
    Sqlite.Exec("BEGIN");
    for (int i = 1; i <= kSourceRows; ++i)
      Sqlite.Exec("insert into src values (" + std::to_string(i) + ", 'name" + std::to_string(i) +
                  "', " + std::to_string(i) + ".50)");
    Sqlite.Exec("COMMIT");
  }
};

void EngineWideOpen(benchmark::State& state) {
  TEngineFixture f;
  for (auto _ : state) {
    TTabraQuery query;
    query.SetDatabaseName("WideBench");
    query.SetSQLText("select * from prefer");
    query.Open();
    int64_t sum = 0;
    for (int i = 0; i < query.FieldCount(); ++i)
      sum += int64_t(query.Fields()[i]->AsString().size());
    benchmark::DoNotOptimize(sum);
    if (query.FieldCount() != kColumns) state.SkipWithError("wrong column count");
    query.Close();
  }
}

void SqliteWideOpen(benchmark::State& state) {
  TSqliteFixture f;
  for (auto _ : state) {
    sqlite3_stmt* statement = f.Sqlite.Prepare("select * from prefer");
    int64_t sum = 0;
    if (sqlite3_step(statement) == SQLITE_ROW)
      for (int i = 0; i < sqlite3_column_count(statement); ++i)
        sum += sqlite3_column_bytes(statement, i);
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(statement);
  }
}

void EngineWorkTableReplace(benchmark::State& state) {
  TEngineFixture f;
  const bool marked = state.range(0) != 0;
  MarkScratchTable("work", marked);
  int64_t syncs = 0;
  for (auto _ : state) {
    syncCount = 0;
    SetOSFileObserver(CountSyncs);
    f.Database.Execute("select id, name, amt into work from src");
    f.Database.Execute("insert into work (id, name, amt) select id + 1000, name, amt from src");
    SetOSFileObserver(nullptr);
    syncs += syncCount;
  }
  MarkScratchTable("work", false);
  state.counters["syncs"] = benchmark::Counter(double(syncs), benchmark::Counter::kAvgIterations);
}

void SqliteWorkTableReplace(benchmark::State& state) {
  TSqliteFixture f;
  for (auto _ : state) {
    f.Sqlite.Exec("drop table if exists work");
    f.Sqlite.Exec("create table work as select id, name, amt from src");
    f.Sqlite.Exec("insert into work (id, name, amt) select id + 1000, name, amt from src");
  }
}

}  // namespace

BENCHMARK(EngineWideOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteWideOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineWorkTableReplace)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(SqliteWorkTableReplace)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace tb::bench
