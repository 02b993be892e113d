// Creating a company's tables against SQLite creating equivalent ones, both durably:
//   - Engine: every table of the company schema created in a fresh directory, as a new company
//     is made (fields, indexes, creation parameters);
//   - Sqlite: the same tables with the same columns and secondary indexes in a fresh database
//     file, each table with its indexes one transaction (rollback journal, synchronous=FULL).
// A new directory per iteration on both sides; the counter tables gives the table count.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"

namespace {

using namespace tb;
using namespace tb::bench;
using namespace tb::company;

// "a;b;c" as "a, b, c" with the engine's own row number column dropped (SQLite has its rowid).
std::string ColumnList(std::string_view fields) {
  std::string out;
  size_t start = 0;
  while (start <= fields.size()) {
    size_t end = fields.find(';', start);
    if (end == std::string_view::npos) end = fields.size();
    std::string_view name = fields.substr(start, end - start);
    if (!name.empty() && name != "RecordID") out += (out.empty() ? "" : ", ") + std::string(name);
    start = end + 1;
  }
  return out;
}

std::string SqliteType(FieldKind kind) {
  switch (kind) {
    case FieldKind::AutoInc:
    case FieldKind::Integer:
    case FieldKind::Boolean:
    case FieldKind::Date: return "INTEGER";
    case FieldKind::Bcd:
    case FieldKind::Float:
    case FieldKind::Timestamp: return "REAL";
    case FieldKind::String:
    case FieldKind::Memo: return "TEXT";
  }
  return "TEXT";
}

void CreateInSqlite(TSqlitePeer& peer, const TableDef& table) {
  std::string create = "CREATE TABLE \"" + std::string(table.Name) + "\" (";
  for (size_t f = 0; f < table.Fields.size(); ++f) {
    create += (f > 0 ? ", \"" : "\"") + std::string(table.Fields[f].Name) + "\" " +
              SqliteType(table.Fields[f].Kind);
  }
  peer.Exec("BEGIN");
  peer.Exec(create + ")");
  int number = 0;
  for (const IndexDef& index : table.Indexes) {
    const std::string columns = ColumnList(index.Fields);
    if (columns.empty()) continue;
    peer.Exec(std::string(index.Options.Unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") +
              "\"" + std::string(table.Name) + "_" + std::to_string(++number) + "\" ON \"" +
              std::string(table.Name) + "\" (" + columns + ")");
  }
  peer.Exec("COMMIT");
}

void Engine(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<TScratchDir>();
    state.ResumeTiming();
    CreateMissingTables(dir->Path());
    state.PauseTiming();
    DefaultSession().SetKeepConnections(true);
    DefaultSession().DropConnections();
    dir.reset();
    state.ResumeTiming();
  }
  state.counters["tables"] = double(CompanyTables().size());
}

void Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<TScratchDir>();
    state.ResumeTiming();
    {
      TSqlitePeer peer(dir->Path() + "/company.sqlite");
      for (const TableDef* table : CompanyTables()) CreateInSqlite(peer, *table);
    }
    state.PauseTiming();
    dir.reset();
    state.ResumeTiming();
  }
  state.counters["tables"] = double(CompanyTables().size());
}

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(Sqlite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
