// Single-row writes outside a transaction, each its own unit of work, against SQLite's
// autocommit statements on the same rows:
//   - the engine: SQL INSERT ... VALUES, each statement prepared and run once (as the program's
//     one-row saves are); a cursor's append; a cursor's edit (the pessimistic edit's lock, the
//     post, the unlock); a cursor's delete. Table t (id INTEGER primary key, grp INTEGER
//     indexed, pad VARCHAR(200) indexed), as the rows the program saves one at a time.
//   - SQLite: autocommit INSERT, UPDATE by key and DELETE by key of a prepared statement, with a
//     rollback journal (journal_mode=DELETE) and synchronous=FULL (what a durable commit
//     costs), and with synchronous=OFF (nothing synced: what the engine's writes outside a
//     transaction were before they went through the commit journal).
// The directory is TMPDIR's (a real disk or /dev/shm, as the run chooses).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kRowsPerRefill = 2000;

std::string PadOf(int32_t id) {
  return "pad text of row " + std::to_string(id * 7919 % 100003) + " for the index";
}

struct TFixture {
  TBenchDatabase Engine;
  TDirectoryStatementDatabase Statements{Engine.Db()};
  std::unique_ptr<TSqlitePeer> Full, Off;
  int32_t NextId = 1;

  TFixture() {
    for (const char* table : {"t", "e", "d"}) {
      Run(std::string("CREATE TABLE ") + table +
          " (id INTEGER, grp INTEGER, pad VARCHAR(200), PRIMARY KEY (id))");
      Run(std::string("CREATE INDEX ") + table + "_grp ON " + table + " (grp)");
      Run(std::string("CREATE INDEX ") + table + "_pad ON " + table + " (pad)");
    }
    for (const char* name : {"full", "off"}) {
      auto peer = std::make_unique<TSqlitePeer>(Engine.Path() + "/" + name + ".sqlite");
      if (std::string(name) == "off") peer->Exec("PRAGMA synchronous=OFF");
      peer->Exec("CREATE TABLE t (id INTEGER PRIMARY KEY, grp INTEGER, pad VARCHAR(200))");
      peer->Exec("CREATE INDEX t_grp ON t (grp)");
      peer->Exec("CREATE INDEX t_pad ON t (pad)");
      (std::string(name) == "off" ? Off : Full) = std::move(peer);
    }
  }
  void Run(const std::string& sql) {
    TQueryStatement statement(&Statements);
    statement.SetTableResolver(&Statements);
    statement.Prepare(sql);
    statement.Execute();
  }
  std::string InsertSql(const char* table, int32_t id) {
    return std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(id) + ", " +
           std::to_string(id % 97) + ", '" + PadOf(id) + "')";
  }
  // kRowsPerRefill rows into `table` in one transaction (outside the timing).
  void Refill(const char* table) {
    Engine.Db().StartTransaction(false, {table});
    for (int32_t i = 0; i < kRowsPerRefill; ++i) Run(InsertSql(table, NextId++));
    Engine.Db().Commit({.ForceFlush = true, .End = true});
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

std::unique_ptr<TDataCursor> OpenCursor(const char* table) {
  auto cursor = std::make_unique<TDataCursor>(Fixture().Engine.Db());
  cursor->SetTableName(table);
  cursor->FieldNumberMode = true;
  cursor->Open();
  return cursor;
}

void FillRecord(TDataCursor& cursor, std::vector<uint8_t>& record, int32_t id) {
  const int32_t grp = id % 97;
  const std::string pad = PadOf(id);
  cursor.InitRecord(record.data());
  cursor.SetField(1, record.data(), false, false, &id);
  cursor.SetField(2, record.data(), false, false, &grp);
  cursor.SetField(3, record.data(), false, false, pad.c_str());
}

void EngineSqlInsertValues(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) f.Run(f.InsertSql("t", f.NextId++));
}

void EngineCursorAppend(benchmark::State& state) {
  TFixture& f = Fixture();
  auto cursor = OpenCursor("t");
  std::vector<uint8_t> record(size_t(cursor->GetRecordSize()));
  for (auto _ : state) {
    FillRecord(*cursor, record, f.NextId++);
    cursor->AppendRecord(record.data());
  }
}

void EngineCursorEdit(benchmark::State& state) {
  TFixture& f = Fixture();
  f.Refill("e");
  auto cursor = OpenCursor("e");
  std::vector<uint8_t> record(size_t(cursor->GetRecordSize()));
  int32_t slot = 0;
  int32_t grp = 0;
  for (auto _ : state) {
    slot = slot % kRowsPerRefill + 1;
    cursor->ReadPhysicalRecord(slot);
    std::memcpy(record.data(), cursor->CurrentRecord()->Data(), record.size());
    cursor->GetCurrentRecord(record.data(), true);
    grp = (grp + 1) % 97;
    cursor->SetField(2, record.data(), false, false, &grp);
    cursor->ModifyRecord(record.data(), {.UnlockAfter = true});
  }
}

void EngineCursorDelete(benchmark::State& state) {
  TFixture& f = Fixture();
  auto cursor = OpenCursor("d");
  std::vector<uint8_t> record(size_t(cursor->GetRecordSize()));
  int32_t left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      cursor->Close();
      f.Run("EMPTY TABLE d");
      f.Refill("d");
      cursor = OpenCursor("d");
      left = kRowsPerRefill;
      state.ResumeTiming();
    }
    cursor->ReadPhysicalRecord(left--);
    std::memcpy(record.data(), cursor->CurrentRecord()->Data(), record.size());
    cursor->DeleteRecord(record.data(), false);
  }
}

TSqlitePeer& Peer(int64_t full) { return full ? *Fixture().Full : *Fixture().Off; }

void SqliteInsert(benchmark::State& state) {
  TFixture& f = Fixture();
  TSqlitePeer& peer = Peer(state.range(0));
  sqlite3_stmt* insert = peer.Prepare("INSERT INTO t VALUES (?, ?, ?)");
  for (auto _ : state) {
    const int32_t id = f.NextId++;
    const std::string pad = PadOf(id);
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int(insert, 2, id % 97);
    sqlite3_bind_text(insert, 3, pad.c_str(), -1, SQLITE_TRANSIENT);
    peer.Step(insert);
  }
  sqlite3_finalize(insert);
}

// The ids SQLite's UPDATE and DELETE take: rows put in, in one transaction, outside the timing.
int32_t SqliteRefill(TSqlitePeer& peer) {
  TFixture& f = Fixture();
  const int32_t first = f.NextId;
  peer.Exec("BEGIN");
  sqlite3_stmt* insert = peer.Prepare("INSERT INTO t VALUES (?, ?, ?)");
  for (int32_t i = 0; i < kRowsPerRefill; ++i) {
    const int32_t id = f.NextId++;
    const std::string pad = PadOf(id);
    sqlite3_bind_int(insert, 1, id);
    sqlite3_bind_int(insert, 2, id % 97);
    sqlite3_bind_text(insert, 3, pad.c_str(), -1, SQLITE_TRANSIENT);
    peer.Step(insert);
  }
  sqlite3_finalize(insert);
  peer.Exec("COMMIT");
  return first;
}

void SqliteUpdate(benchmark::State& state) {
  TSqlitePeer& peer = Peer(state.range(0));
  const int32_t first = SqliteRefill(peer);
  sqlite3_stmt* update = peer.Prepare("UPDATE t SET grp = ? WHERE id = ?");
  int32_t i = 0;
  for (auto _ : state) {
    i = (i + 1) % kRowsPerRefill;
    sqlite3_bind_int(update, 1, i % 97);
    sqlite3_bind_int(update, 2, first + i);
    peer.Step(update);
  }
  sqlite3_finalize(update);
}

void SqliteDelete(benchmark::State& state) {
  TSqlitePeer& peer = Peer(state.range(0));
  sqlite3_stmt* remove = peer.Prepare("DELETE FROM t WHERE id = ?");
  int32_t first = 0;
  int32_t left = 0;
  for (auto _ : state) {
    if (left == 0) {
      state.PauseTiming();
      first = SqliteRefill(peer);
      left = kRowsPerRefill;
      state.ResumeTiming();
    }
    sqlite3_bind_int(remove, 1, first + --left);
    peer.Step(remove);
  }
  sqlite3_finalize(remove);
}

BENCHMARK(EngineSqlInsertValues)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineCursorAppend)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineCursorEdit)->Unit(benchmark::kMicrosecond);
BENCHMARK(EngineCursorDelete)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteInsert)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteUpdate)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(SqliteDelete)->ArgName("full")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
