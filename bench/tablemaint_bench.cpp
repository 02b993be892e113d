// Table maintenance against SQLite on equal data:
//   - RepairRebuild: REPAIR with a forced rebuild of every index of a 1,000,000-record table with
//     three indexes (the primary key, an integer and a string index);
//   - CreateIndex: a fourth index, on the string column, added to that table;
//   - Export: the table's rows written as delimited text (SQLite: a SELECT of every row written
//     to the file with the same quoting);
//   - Import: that text appended to an empty table (SQLite: the parsed rows inserted with one
//     prepared INSERT in one transaction, as its shell's import does).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/tablemaint.h"
#include "engine/sql/tablerepair.h"
#include "engine/sql/tabletransfer.h"

namespace {

using namespace tb;
using namespace tb::bench;

// Runs the same maintenance jobs on two separate stores, an engine directory and a SQLite
// database, filled from the same id, KeyOf and NameOf values. EngineDb and SqliteDb build table t
// on first use and return that same table afterwards, so a benchmark that changes t must undo the
// change. The imports write to a second table, u, made anew while the timer is paused. Exports and
// imports compare their row count with kRows and mark the run as failed when it differs.
constexpr int32_t kRows = 1000000;

// Scatters the keys so that the index on k is not filled in ascending order. 7919 shares no factor
// with 1,000,000, so ids 1 to 1,000,000 give each key from 0 to 999,999 exactly once; id 127 gives
// 1,005,713 and so key 5713. The product reaches about 7.9 billion, hence the 64-bit step.
int32_t KeyOf(int32_t id) { return int32_t((int64_t(id) * 7919) % kRows); }
// Takes the key modulo 50,000, which leaves 50,000 different names with 20 rows each, so the
// string indexes hold many duplicates. Id 127 has key 5713 and gets "name 5713".
std::string NameOf(int32_t id) { return "name " + std::to_string(KeyOf(id) % 50000); }

void CreateEngineTable(TDataDirectory& db, const std::string& name) {
  TTableDefinition definition;
  definition.Fields = {BenchField(1, "id", FLD_INTEGER, 0), BenchField(2, "k", FLD_INTEGER, 0),
                       BenchField(3, "name", FLD_STRING, 20)};
  // Entry 0 is the primary key, on id. The secondary indexes follow from entry 1, and
  // SecondaryIndexCount counts only those, so it is 2 for three indexes.
  definition.Indexes[0].FieldNumbers[0] = 1;
  definition.Indexes[1].Name.Set("ix_k");
  definition.Indexes[1].FieldNumbers[0] = 2;
  definition.Indexes[2].Name.Set("ix_name");
  definition.Indexes[2].FieldNumbers[0] = 3;
  definition.SecondaryIndexCount = 2;
  TDataCursor cursor(db);
  cursor.SetTableName(name);
  cursor.Exclusive = true;
  CreateTable(cursor, definition, true);
}

// Returns a cursor that is set up but not yet open. RepairRebuild passes it on in that state; the
// other callers open it themselves.
std::unique_ptr<TDataCursor> ExclusiveCursor(TDataDirectory& db, const std::string& name) {
  auto cursor = std::make_unique<TDataCursor>(db);
  cursor->SetTableName(name);
  cursor->Exclusive = true;
  return cursor;
}

// Appends the rows in id order through one record buffer, which is sized after Open and
// initialised again for each row. SetField takes the address of the value, an int32_t for the
// integers and a C string for the name, so the computed values are held in locals first.
void FillEngineTable(TDataDirectory& db, const std::string& name) {
  auto cursor = ExclusiveCursor(db, name);
  cursor->Open();
  std::vector<uint8_t> record(size_t(cursor->GetRecordSize()));
  for (int32_t id = 1; id <= kRows; ++id) {
    cursor->InitRecord(record.data());
    const int32_t k = KeyOf(id);
    const std::string text = NameOf(id);
    cursor->SetField(1, record.data(), false, false, &id);
    cursor->SetField(2, record.data(), false, false, &k);
    cursor->SetField(3, record.data(), false, false, text.c_str());
    cursor->AppendRecord(record.data(), {.ComputeHash = true});
  }
  cursor->Close();
}

// The shared engine table, built once for every benchmark of the run.
TBenchDatabase& EngineDb() {
  static TBenchDatabase db;
  static bool filled = false;
  if (!filled) {
    CreateEngineTable(db.Db(), "t");
    FillEngineTable(db.Db(), "t");
    filled = true;
  }
  return db;
}

// Names the three columns in table order. Export and import both use this list, so the text is
// read back in the column order in which it was written.
TTransferSettings Settings(const std::string& file) {
  TTransferSettings s;
  s.FileName = file;
  for (const char* name : {"id", "k", "name"}) {
    TFieldDefinition f = EmptyFieldDefinition();
    f.Name.Set(name);
    s.Fields.push_back(f);
  }
  return s;
}

void RepairRebuild(benchmark::State& state) {
  TBenchDatabase& db = EngineDb();
  for (auto _ : state) {
    // A new cursor for each pass, handed over unopened; its creation is part of the measured time.
    auto cursor = ExclusiveCursor(db.Db(), "t");
    if (!RepairTable(*cursor, {.ForceIndexRebuild = true}))
      state.SkipWithError("the repair found a problem in a sound table");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void EngineExport(benchmark::State& state) {
  TBenchDatabase& db = EngineDb();
  const std::string file = db.Path() + "/export.txt";
  for (auto _ : state) {
    auto cursor = ExclusiveCursor(db.Db(), "t");
    cursor->Open();
    // The return value is the number of rows written. Opening and closing the cursor are timed
    // with the export.
    if (ExportTable(*cursor, Settings(file)) != kRows) state.SkipWithError("rows missing");
    cursor->Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void EngineImport(benchmark::State& state) {
  TBenchDatabase& db = EngineDb();
  const std::string file = db.Path() + "/export.txt";
  {
    // Writes its own input before the timed loop, so this benchmark does not depend on
    // EngineExport having run.
    auto cursor = ExclusiveCursor(db.Db(), "t");
    cursor->Open();
    ExportTable(*cursor, Settings(file));
    cursor->Close();
  }
  for (auto _ : state) {
    state.PauseTiming();
    // u gets the same three indexes as t, so the time of the import includes keeping them up to
    // date.
    CreateEngineTable(db.Db(), "u");
    state.ResumeTiming();
    auto cursor = ExclusiveCursor(db.Db(), "u");
    cursor->Open();
    if (ImportTable(*cursor, Settings(file)) != kRows) state.SkipWithError("rows missing");
    cursor->Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// A secondary index on the string column added to the filled table and dropped again outside
// the timing.
void EngineCreateIndex(benchmark::State& state) {
  TBenchDatabase& db = EngineDb();
  TIndexDefinition index = EmptyIndexDefinition();
  index.Name.Set("ix_name2");
  index.FieldNumbers[0] = 3;
  for (auto _ : state) {
    auto cursor = ExclusiveCursor(db.Db(), "t");
    cursor->Open();
    cursor->AddSecondaryIndex(index, false, false, false);
    state.PauseTiming();
    // Puts t back to its two secondary indexes, both for the next pass and for the benchmarks that
    // use t later.
    cursor->DeleteIndex("ix_name2");
    cursor->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// --- SQLite --------------------------------------------------------------------------------

void Check(int rc, sqlite3* db) {
  // sqlite3_step reports success as ROW or DONE and the other calls as OK, so one check serves
  // them all. Any other code throws with the connection's current message.
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(sqlite3_errmsg(db));
}

// Owns the scratch directory and the connection to the database file in it. The destructor closes
// the connection in its body, before the directory member is destroyed.
struct TSqlite {
  TScratchDir dir;
  sqlite3* db = nullptr;
  TSqlite() {
    Check(sqlite3_open((dir.Path() + "/bench.db").c_str(), &db), db);
    // Commits wait until the data has reached the disk, and the rollback journal is deleted at the
    // end of each transaction. Both costs are therefore part of the timed SQLite writes.
    Exec("PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;");
  }
  ~TSqlite() { sqlite3_close(db); }
  void Exec(const char* sql) { Check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
  // Drops an earlier table of that name first, so it can be called again for a fresh one. INTEGER
  // PRIMARY KEY makes id the row's own key in SQLite, without a separate index; only k and name
  // get index trees of their own.
  void CreateTable(const char* name) {
    const std::string n = name;
    Exec(("DROP TABLE IF EXISTS " + n + "; CREATE TABLE " + n +
          " (id INTEGER PRIMARY KEY, k INTEGER, name VARCHAR(20));"
          "CREATE INDEX " + n + "_k ON " + n + " (k); CREATE INDEX " + n + "_name ON " + n +
          " (name);")
             .c_str());
  }
};

TSqlite& SqliteDb() {
  static TSqlite db;
  static bool filled = false;
  if (!filled) {
    db.CreateTable("t");
    // One transaction for the whole fill; without it each INSERT would be committed and synced by
    // itself.
    db.Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db.db, "INSERT INTO t VALUES (?, ?, ?)", -1, &insert, nullptr), db.db);
    for (int32_t id = 1; id <= kRows; ++id) {
      const std::string text = NameOf(id);
      sqlite3_bind_int(insert, 1, id);
      sqlite3_bind_int(insert, 2, KeyOf(id));
      sqlite3_bind_text(insert, 3, text.c_str(), -1, SQLITE_TRANSIENT);
      Check(sqlite3_step(insert), db.db);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    db.Exec("COMMIT");
    filled = true;
  }
  return db;
}

void SqliteCreateIndex(benchmark::State& state) {
  TSqlite& db = SqliteDb();
  for (auto _ : state) {
    // Runs outside an explicit transaction, so the commit is timed together with the building of
    // the index.
    db.Exec("CREATE INDEX t_name2 ON t (name)");
    state.PauseTiming();
    db.Exec("DROP INDEX t_name2");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void SqliteExport(benchmark::State& state) {
  TSqlite& db = SqliteDb();
  const std::string file = db.dir.Path() + "/export.txt";
  for (auto _ : state) {
    FILE* out = fopen(file.c_str(), "wb");
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db.db, "SELECT id, k, name FROM t", -1, &select, nullptr), db.db);
    int64_t rows = 0;
    std::string line;
    while (sqlite3_step(select) == SQLITE_ROW) {
      // Numbers are written bare and the name in quotes: id 1 gives 1,7919,"name 7919" followed by
      // CR LF.
      line = std::to_string(sqlite3_column_int(select, 0)) + "," +
             std::to_string(sqlite3_column_int(select, 1)) + ",\"";
      for (const char* p = reinterpret_cast<const char*>(sqlite3_column_text(select, 2)); *p; ++p) {
        line += *p;
        // A quote inside the text is written twice, which lets a reader tell it from the closing
        // one.
        if (*p == '"') line += '"';
      }
      line += "\"\r\n";
      fwrite(line.data(), 1, line.size(), out);
      ++rows;
    }
    sqlite3_finalize(select);
    fclose(out);
    // The loop above ends on any result other than a row, an error included; the count is what
    // shows that it stopped early.
    if (rows != kRows) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void SqliteImport(benchmark::State& state) {
  TSqlite& db = SqliteDb();
  // The engine's export of the same rows is the input of both imports.
  TBenchDatabase& engine = EngineDb();
  const std::string file = engine.Path() + "/sqlite_import.txt";
  {
    auto cursor = ExclusiveCursor(engine.Db(), "t");
    cursor->Open();
    ExportTable(*cursor, Settings(file));
    cursor->Close();
  }
  for (auto _ : state) {
    state.PauseTiming();
    db.CreateTable("u");
    state.ResumeTiming();
    // Reading the file into memory is timed as part of the import. Binary mode keeps the CR LF
    // pairs that the search below looks for.
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    db.Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db.db, "INSERT INTO u VALUES (?, ?, ?)", -1, &insert, nullptr), db.db);
    size_t pos = 0;
    int64_t rows = 0;
    std::string value;
    while (pos < text.size()) {
      const size_t end = text.find("\r\n", pos);
      // A last line without CR LF runs to the end of the text, and pos then moves there and ends
      // the loop.
      const size_t stop = end == std::string::npos ? text.size() : end;
      const std::string_view line(text.data() + pos, stop - pos);
      pos = end == std::string::npos ? text.size() : end + 2;
      int column = 1;
      size_t i = 0;
      // Quoting decides the type: a quoted field is bound as text, a bare one as an integer. In
      // 1,7919,"name 7919" the fields start at 0, 2 and 7; the closing quote leaves i at 18, the
      // length of the line, and column becomes 4, which ends the loop.
      while (i <= line.size() && column <= 3) {
        value.clear();
        if (i < line.size() && line[i] == '"') {
          for (++i; i < line.size(); ++i) {
            if (line[i] == '"') {
              // Two quotes in a row stand for one in the value; a single one closes the field and
              // i moves past it. Commas between the quotes are kept as text.
              if (i + 1 < line.size() && line[i + 1] == '"') { value += '"'; ++i; continue; }
              ++i;
              break;
            }
            value += line[i];
          }
          sqlite3_bind_text(insert, column, value.c_str(), -1, SQLITE_TRANSIENT);
        } else {
          const size_t comma = line.find(',', i);
          // An offset within line, unlike the outer stop, which is an offset within text. The
          // field must hold a number, as std::stoi throws on an empty one.
          const size_t stop = comma == std::string_view::npos ? line.size() : comma;
          sqlite3_bind_int(insert, column, std::stoi(std::string(line.substr(i, stop - i))));
          i = stop;
        }
        ++i;  // past the comma
        ++column;
      }
      Check(sqlite3_step(insert), db.db);
      sqlite3_reset(insert);
      ++rows;
    }
    sqlite3_finalize(insert);
    db.Exec("COMMIT");
    if (rows != kRows) state.SkipWithError("rows missing");
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// One iteration each, so a reported time is a single pass and not an average.
BENCHMARK(RepairRebuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineCreateIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SqliteCreateIndex)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SqliteExport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(EngineImport)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(SqliteImport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
