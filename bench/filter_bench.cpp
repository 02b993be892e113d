// A filter on an indexed column that keeps 1% of 100,000 records: answered from the index, the
// same condition on an unindexed copy of the column (the record-by-record scan), and SQLite
// running the same WHERE with the same index, each then reading every record it selected.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datatable.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kRecords = 100000;
// ValueOf multiplies by 7919, which shares no factor with 100,000, so ids 1 to 100,000 yield each
// value from 0 to 99,999 exactly once (id 1 gives 7919, id 13 gives 2947). Exactly 1,000 of them
// are below 1000, which is what the three benchmarks check.
constexpr int32_t kSelected = kRecords / 100;

// Values 0..99,999 spread over the records, so that "< 1000" keeps every hundredth.
int32_t ValueOf(int32_t id) { return int32_t((int64_t(id) * 7919) % kRecords); }

// Id INTEGER primary, Value INTEGER (indexed), Copy INTEGER (the same value, no index),
// Note VARCHAR(40).
class TFilterTable {
public:
  TFilterTable() {
    std::vector<TFieldDefinition> fields = {
        BenchField(1, "Id", FLD_INTEGER, 0), BenchField(2, "Value", FLD_INTEGER, 0),
        BenchField(3, "Copy", FLD_INTEGER, 0), BenchField(4, "Note", FLD_STRING, 40)};
    AssignFieldOffsets(fields);
    // Field numbers start at 1 and the vector at 0, hence the shift by one; numbers outside the
    // list give nullptr. The lambda refers to the local vector, so it must not outlive this
    // constructor.
    TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
    };
    // The unnamed index on field 1 is the primary one and ByValue covers field 2. Copy must stay
    // without an index, or the scan benchmark would no longer measure a scan.
    const std::vector<TIndexDefinition> indexes = {BenchIndex(lookup, "", 1, true, true),
                                                   BenchIndex(lookup, "ByValue", 2, false, false)};
    TTableCreateSettings settings;
    settings.Fields = fields;
    settings.Indexes = indexes;
    TDataDirectory& db = database_.Db();
    // The handle returned by CreateTable is released at once, because the cursor below opens the
    // table by name.
    db.ReleaseTable(db.CreateTable("items", std::string(), settings));
    cursor_ = std::make_unique<TDataCursor>(db);
    cursor_->SetTableName("items");
    cursor_->Open();
    // The record size is asked for only after the cursor is open. The same buffer serves for
    // loading here and for reading in Select.
    record_.assign(size_t(cursor_->GetRecordSize()), 0);
    db.StartTransaction(false);
    for (int32_t id = 1; id <= kRecords; ++id) {
      uint8_t* r = record_.data();
      // The buffer is reused for every record, so it is cleared first to keep the previous
      // record's contents out of the new one.
      cursor_->ClearRecord(r);
      const int32_t value = ValueOf(id);
      const std::string note = "record " + std::to_string(id);
      cursor_->SetField(1, r, false, false, &id);
      cursor_->SetField(2, r, false, false, &value);
      cursor_->SetField(3, r, false, false, &value);
      cursor_->SetField(4, r, false, false, note.c_str());
      cursor_->AppendRecord(r, {.ComputeHash = true});
    }
    db.Commit({.ForceFlush = true, .End = true});
  }
  // The cursor works on a table of database_, so it has to go first. The order of the members
  // gives the same sequence.
  ~TFilterTable() { cursor_.reset(); }

  // Activates the filter, reads every record it keeps, drops it; the number read.
  int32_t Select(const std::string& text) {
    // Adding and dropping the filter on each call means every timed pass includes the cost of
    // preparing it, as the SQLite version prepares its statement each time. The cursor is sent to
    // the beginning after activation, so the count starts from the first record kept.
    TFilter* filter = cursor_->AddFilter(text, {.EstimateCosts = true}, nullptr, nullptr);
    cursor_->ActivateFilter(filter);
    cursor_->SetToBegin();
    int32_t n = 0;
    while (cursor_->GetNextRecord(record_.data()) == 0) ++n;
    cursor_->DropFilter(filter);
    return n;
  }

private:
  TBenchDatabase database_;
  std::unique_ptr<TDataCursor> cursor_;
  std::vector<uint8_t> record_;
};

class TSqliteFilterTable {
public:
  TSqliteFilterTable() {
    if (sqlite3_open((dir_.Path() + "/items.db").c_str(), &db_) != SQLITE_OK)
      throw std::runtime_error("sqlite3_open");
    Exec("CREATE TABLE items(Id INTEGER PRIMARY KEY, Value INTEGER, Copy INTEGER, Note TEXT)");
    Exec("CREATE INDEX ByValue ON items(Value)");
    Exec("BEGIN");
    sqlite3_stmt* s = nullptr;
    // One prepared statement serves all the inserts; its parameters are numbered from 1.
    sqlite3_prepare_v2(db_, "INSERT INTO items VALUES(?, ?, ?, ?)", -1, &s, nullptr);
    for (int32_t id = 1; id <= kRecords; ++id) {
      const std::string note = "record " + std::to_string(id);
      sqlite3_bind_int(s, 1, id);
      sqlite3_bind_int(s, 2, ValueOf(id));
      sqlite3_bind_int(s, 3, ValueOf(id));
      // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not
      // depend on note, which lives for one pass only.
      sqlite3_bind_text(s, 4, note.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(s);
      // A stepped statement has to be reset before new values can be bound to it.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }
  // The destructor body runs before the members are destroyed, so the database file is closed
  // before its scratch directory goes.
  ~TSqliteFilterTable() { sqlite3_close(db_); }

  int32_t Select(const char* where) {
    const std::string sql = std::string("SELECT Id, Value, Copy, Note FROM items WHERE ") + where;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    int32_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_finalize(s);
    return n;
  }

private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }

  TScratchDir dir_;
  sqlite3* db_ = nullptr;
};

void BM_FilterFromIndex(benchmark::State& state) {
  TFilterTable table;
  for (auto _ : state)
    if (table.Select("Value < 1000") != kSelected) state.SkipWithError("wrong record count");
}

// Copy holds the same numbers as Value, so the same 1,000 records are expected and only the way of
// finding them differs. The table is filled before the loop and is not timed.
void BM_FilterByScan(benchmark::State& state) {
  TFilterTable table;
  for (auto _ : state)
    if (table.Select("Copy < 1000") != kSelected) state.SkipWithError("wrong record count");
}

void BM_SqliteWhereWithIndex(benchmark::State& state) {
  TSqliteFilterTable table;
  for (auto _ : state)
    if (table.Select("Value < 1000") != kSelected) state.SkipWithError("wrong record count");
}

BENCHMARK(BM_FilterFromIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterByScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteWhereWithIndex)->Unit(benchmark::kMillisecond);

}  // namespace
