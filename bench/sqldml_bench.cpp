// INSERT, UPDATE and DELETE against SQLite on equal data and equal durability (both on disk,
// every commit synced: SQLite with a rollback journal and synchronous=FULL, the engine with its
// commit journal):
//   - ParamInsert: 100,000 INSERTs of one prepared statement with three parameters, in one
//     transaction: QueryParamInsert through the query component (SQL with named parameters,
//     prepared once, the values set and ExecSQL per row, the database component's
//     StartTransaction / Commit), EngineParamInsert on the statement front end directly (what
//     the component adds is the difference of the two);
//   - ParamKeyUpdate: 10,000 single-row UPDATEs of one prepared statement, the indexed key a
//     parameter, in one transaction;
//   - OneShotKeyUpdate: single-row UPDATEs by the indexed key, each prepared and run once;
//   - RangeUpdate: UPDATE of 10 % of a 1,000,000-row table by a range on an indexed column;
//   - RangeDelete: DELETE of 10 % of that table by the same kind of condition (the rows are put
//     back outside the timing after each iteration);
//   - InsertSelect: INSERT INTO t SELECT ... FROM s1, s2, the 300,000 rows of seven columns
//     (many ties) of the cross product of two seed tables, into an empty table without
//     indexes, the statement's own transaction; with TB_BENCH_LARGE also 1,000,000 rows.
//     SqliteInsertSelectStepwise has SQLite take the engine statement's own steps: the SELECT
//     first into a temporary table, then that table read back in order and each row inserted
//     with the MD5 of a record image of the engine's record size beside it (the engine's record
//     hash), a commit after every as many rows as the engine's statement commits. It is what
//     those steps cost at SQLite's pace, beside SQLite's own one-pass statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/components/internal/tabrainternal.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/sql/tablemaint.h"
#include "engine/storage/base/digest.h"
#include "engine/storage/convert/fieldtypes.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kInserts = 100000;
constexpr int32_t kRows = 1000000;
constexpr int32_t kTenth = kRows / 10;

// The row values: id, k (indexed, a permutation of 0 .. kRows - 1), v.
int32_t KeyOf(int32_t id) { return int32_t((int64_t(id) * 7919) % kRows); }

void CreateEngineTable(TDataDirectory& db, const std::string& name) {
  TTableDefinition definition;
  definition.Fields = {BenchField(1, "id", FLD_INTEGER, 0), BenchField(2, "k", FLD_INTEGER, 0),
                       BenchField(3, "v", FLD_INTEGER, 0)};
  definition.Indexes[1].Name.Set("ix_k");
  definition.Indexes[1].FieldNumbers[0] = 2;
  definition.SecondaryIndexCount = 1;
  TDataCursor cursor(db);
  cursor.SetTableName(name);
  cursor.Exclusive = true;
  CreateTable(cursor, definition, true);
}

// Appends the rows whose keys lie in [low, high) (all rows: 0, kRows) in one transaction.
void FillEngineTable(TDataDirectory& db, const std::string& name, int32_t low, int32_t high) {
  TDataCursor cursor(db);
  cursor.SetTableName(name);
  cursor.FieldNumberMode = true;
  cursor.Open();
  db.StartTransaction(false, {name});
  std::vector<uint8_t> record(size_t(cursor.GetRecordSize()));
  for (int32_t id = 0; id < kRows; ++id) {
    const int32_t k = KeyOf(id);
    if (k < low || k >= high) continue;
    const int32_t v = 0;
    cursor.InitRecord(record.data());
    cursor.SetField(1, record.data(), false, false, &id);
    cursor.SetField(2, record.data(), false, false, &k);
    cursor.SetField(3, record.data(), false, false, &v);
    cursor.AppendRecord(record.data());
  }
  db.Commit({.ForceFlush = true, .End = true});
  cursor.Close();
}

class TSqlite : public TSqlitePeer {
public:
  explicit TSqlite(const std::string& file) : TSqlitePeer(file, {.Durable = true}) {}

  // Runs `rows` inside one transaction.
  template <class Rows>
  void InTransaction(Rows&& rows) {
    Exec("BEGIN");
    rows();
    Exec("COMMIT");
  }
  // One execution of a prepared statement, left ready for the next.
  static void Step(sqlite3_stmt* statement) {
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }

  // Each row goes in with its own row id (id + 1, what a fill of the whole table gives it), so
  // that rows put back after a delete take their old places among the others, as the engine's
  // take their freed slots: a later delete of them does the same work as the first one did.
  void Fill(const std::string& name, int32_t low, int32_t high) {
    Exec("BEGIN");
    sqlite3_stmt* insert =
        Prepare("INSERT INTO " + name + " (rowid, id, k, v) VALUES (?, ?, ?, 0)");
    for (int32_t id = 0; id < kRows; ++id) {
      const int32_t k = KeyOf(id);
      if (k < low || k >= high) continue;
      sqlite3_bind_int(insert, 1, id + 1);
      sqlite3_bind_int(insert, 2, id);
      sqlite3_bind_int(insert, 3, k);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
  }
};

// Both engines' databases in one scratch directory, made once for the whole run.
struct TFixture {
  TBenchDatabase Engine;
  TDirectoryStatementDatabase Statements{Engine.Db()};
  TSqlite Sqlite{Engine.Path() + "/peer.sqlite"};

  TFixture() {
    CreateEngineTable(Engine.Db(), "big");
    FillEngineTable(Engine.Db(), "big", 0, kRows);
    CreateEngineTable(Engine.Db(), "ins");
    Sqlite.Exec("CREATE TABLE big (id INTEGER, k INTEGER, v INTEGER)");
    Sqlite.Fill("big", 0, kRows);
    Sqlite.Exec("CREATE INDEX ix_k ON big (k)");
    Sqlite.Exec("CREATE TABLE ins (id INTEGER, k INTEGER, v INTEGER)");
    Sqlite.Exec("CREATE INDEX ix_ins_k ON ins (k)");
  }

  std::unique_ptr<TQueryStatement> Prepared(const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(&Statements);
    statement->SetTableResolver(&Statements);
    statement->Prepare(sql);
    return statement;
  }
  // Runs `rows` inside one transaction started and committed by SQL.
  template <class Rows>
  void InTransaction(Rows&& rows) {
    if (!start_) {
      start_ = Prepared("START TRANSACTION");
      commit_ = Prepared("COMMIT");
    }
    start_->Execute();
    rows();
    commit_->Execute();
  }
  int32_t RunEngine(const std::string& sql) {
    auto statement = Prepared(sql);
    statement->Execute();
    return statement->RowsAffected;
  }

private:
  std::unique_ptr<TQueryStatement> start_, commit_;
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Three INTEGER parameter values as a statement binds them.
struct TIntParams {
  TIntParams() {
    for (TStatementParam& p : Values) {
      p.DataType = FLD_INTEGER;
      p.IsNull = false;
      p.Value.assign(sizeof(int32_t), '\0');
    }
  }
  void Set(int i, int32_t value) { std::memcpy(Values[size_t(i)].Value.data(), &value, 4); }
  std::span<const TStatementParam> First(size_t n) const { return {Values, n}; }
  TStatementParam Values[3];
};

void EngineParamInsert(benchmark::State& state) {
  TFixture& f = Fixture();
  auto insert = f.Prepared("INSERT INTO ins (id, k, v) VALUES (?, ?, ?)");
  auto empty = f.Prepared("EMPTY TABLE ins");
  TIntParams params;
  for (auto _ : state) {
    f.InTransaction([&] {
      for (int32_t i = 0; i < kInserts; ++i) {
        params.Set(0, i);
        params.Set(1, KeyOf(i));
        params.Set(2, i & 7);
        insert->Execute(params.First(3));
      }
    });
    state.PauseTiming();
    insert.reset();  // the table must be free for EMPTY TABLE
    empty->Execute();
    insert = f.Prepared("INSERT INTO ins (id, k, v) VALUES (?, ?, ?)");
    state.ResumeTiming();
  }
}

// The query component's database, in a folder of its own beside the core database's.
struct TQueryFixture {
  TScratchDir Dir;
  TTabraDatabase Database;

  TQueryFixture() {
    Database.SetDatabaseName("DmlBench");
    Database.SetDirectory(Dir.Path());
    Database.Open();
    CreateEngineTable(*EngineDirectoryOf(Database), "ins");
  }
  ~TQueryFixture() { Database.Close(); }
  TQueryFixture(const TQueryFixture&) = delete;
  TQueryFixture& operator=(const TQueryFixture&) = delete;

  std::unique_ptr<TTabraQuery> PreparedInsert() {
    auto query = std::make_unique<TTabraQuery>();
    query->SetDatabaseName("DmlBench");
    query->SetSQLText("INSERT INTO ins (id, k, v) VALUES (:id, :k, :v)");
    query->Prepare();
    return query;
  }
  // Read from the table itself: the check must not depend on the SELECT path it does not time.
  int32_t RowCount() {
    TDataCursor cursor(*EngineDirectoryOf(Database));
    cursor.SetTableName("ins");
    cursor.Open();
    return cursor.GetRecordCount();
  }
};

void QueryParamInsert(benchmark::State& state) {
  TQueryFixture f;
  std::unique_ptr<TTabraQuery> insert;
  TTabraParam *id = nullptr, *k = nullptr, *v = nullptr;
  auto prepare = [&] {
    insert = f.PreparedInsert();
    id = insert->ParamByName("id");
    k = insert->ParamByName("k");
    v = insert->ParamByName("v");
  };
  prepare();
  for (auto _ : state) {
    f.Database.StartTransaction({"ins"});
    for (int32_t i = 0; i < kInserts; ++i) {
      id->SetAsInteger(i);
      k->SetAsInteger(KeyOf(i));
      v->SetAsInteger(i & 7);
      insert->ExecSQL();
    }
    f.Database.Commit();
    state.PauseTiming();
    if (insert->RowsAffected() != 1 || f.RowCount() != kInserts)
      state.SkipWithError("wrong row count");
    insert.reset();  // the table must be free for EMPTY TABLE
    f.Database.Execute("EMPTY TABLE ins");
    prepare();
    state.ResumeTiming();
  }
}

void SqliteParamInsert(benchmark::State& state) {
  TFixture& f = Fixture();
  sqlite3_stmt* insert = f.Sqlite.Prepare("INSERT INTO ins (id, k, v) VALUES (?, ?, ?)");
  for (auto _ : state) {
    f.Sqlite.InTransaction([&] {
      for (int32_t i = 0; i < kInserts; ++i) {
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_int(insert, 2, KeyOf(i));
        sqlite3_bind_int(insert, 3, i & 7);
        TSqlite::Step(insert);
      }
    });
    state.PauseTiming();
    f.Sqlite.Exec("DELETE FROM ins");
    state.ResumeTiming();
  }
  sqlite3_finalize(insert);
}

// KeyUpdate: 10,000 single-row UPDATEs of one prepared statement by the indexed key, in one
// transaction, the key a parameter.
constexpr int32_t kKeyUpdates = 10000;

int32_t UpdatedKey(int32_t i) { return int32_t((int64_t(i) * 104729) % kRows); }

void EngineParamKeyUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  auto update = f.Prepared("UPDATE big SET v = v + 1 WHERE k = ?");
  TIntParams params;
  for (auto _ : state) {
    f.InTransaction([&] {
      for (int32_t i = 0; i < kKeyUpdates; ++i) {
        params.Set(0, UpdatedKey(i));
        update->Execute(params.First(1));
        if (update->RowsAffected != 1) state.SkipWithError("wrong row count");
      }
    });
  }
}

void SqliteParamKeyUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  sqlite3_stmt* update = f.Sqlite.Prepare("UPDATE big SET v = v + 1 WHERE k = ?");
  for (auto _ : state) {
    f.Sqlite.InTransaction([&] {
      for (int32_t i = 0; i < kKeyUpdates; ++i) {
        sqlite3_bind_int(update, 1, UpdatedKey(i));
        TSqlite::Step(update);
        if (f.Sqlite.Changes() != 1) state.SkipWithError("wrong row count");
      }
    });
  }
  sqlite3_finalize(update);
}

// OneShotKeyUpdate: 1,000 single-row UPDATEs by the indexed key, each text prepared, run once and
// freed (the key written into the text), in one transaction: what a statement run once costs.
constexpr int32_t kOneShotUpdates = 1000;

std::string OneShotUpdate(int32_t i) {
  return "UPDATE big SET v = v + 1 WHERE k = " + std::to_string(UpdatedKey(i));
}

void EngineOneShotKeyUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.InTransaction([&] {
      for (int32_t i = 0; i < kOneShotUpdates; ++i)
        if (f.RunEngine(OneShotUpdate(i)) != 1) state.SkipWithError("wrong row count");
    });
  }
}

void SqliteOneShotKeyUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  for (auto _ : state) {
    f.Sqlite.InTransaction([&] {
      for (int32_t i = 0; i < kOneShotUpdates; ++i) {
        sqlite3_stmt* update = f.Sqlite.Prepare(OneShotUpdate(i));
        sqlite3_step(update);
        sqlite3_finalize(update);
        if (f.Sqlite.Changes() != 1) state.SkipWithError("wrong row count");
      }
    });
  }
}

// 10 % of the keys: [low, low + kTenth), moving through the table from one iteration to the next.
int32_t RangeLow(int64_t iteration) { return int32_t((iteration * 3 % 10) * kTenth); }

std::string RangeCondition(int32_t low) {
  return " WHERE k >= " + std::to_string(low) + " AND k < " + std::to_string(low + kTenth);
}

void EngineRangeUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  int64_t i = 0;
  for (auto _ : state) {
    const int32_t low = RangeLow(i++);
    if (f.RunEngine("UPDATE big SET v = v + 1" + RangeCondition(low)) != kTenth)
      state.SkipWithError("wrong row count");
  }
}

void SqliteRangeUpdate(benchmark::State& state) {
  TFixture& f = Fixture();
  int64_t i = 0;
  for (auto _ : state) {
    const int32_t low = RangeLow(i++);
    f.Sqlite.Exec("UPDATE big SET v = v + 1" + RangeCondition(low));
    if (f.Sqlite.Changes() != kTenth) state.SkipWithError("wrong row count");
  }
}

void EngineRangeDelete(benchmark::State& state) {
  TFixture& f = Fixture();
  int64_t i = 0;
  for (auto _ : state) {
    const int32_t low = RangeLow(i++);
    if (f.RunEngine("DELETE FROM big" + RangeCondition(low)) != kTenth)
      state.SkipWithError("wrong row count");
    state.PauseTiming();
    FillEngineTable(f.Engine.Db(), "big", low, low + kTenth);
    state.ResumeTiming();
  }
}

void SqliteRangeDelete(benchmark::State& state) {
  TFixture& f = Fixture();
  int64_t i = 0;
  for (auto _ : state) {
    const int32_t low = RangeLow(i++);
    f.Sqlite.Exec("DELETE FROM big" + RangeCondition(low));
    if (f.Sqlite.Changes() != kTenth) state.SkipWithError("wrong row count");
    state.PauseTiming();
    f.Sqlite.Fill("big", low, low + kTenth);
    state.ResumeTiming();
  }
}

// --- INSERT ... SELECT ------------------------------------------------------------------------

// The seed tables of a size: s1 of Seed1 rows, s2 of Seed2, their cross product the rows.
struct TSeedSize {
  int32_t Seed1, Seed2;
};

TSeedSize SeedSize(int64_t rows) {
  return rows == 300000 ? TSeedSize{600, 500} : TSeedSize{1000, 1000};
}

// s1 (i, a, b, pad), s2 (j, d, e, c): a, b, d and e of few distinct values (ties), c a float
// of many; the row's id is i * Seed2 + j.
std::string SeedRow1(int32_t i) {
  return std::to_string(i) + ", " + std::to_string(i % 97) + ", 'b" + std::to_string(i % 53) +
         "', 'pad " + std::to_string(i) + " of the row of the first seed table'";
}
std::string SeedRow2(int32_t j) {
  return std::to_string(j) + ", " + std::to_string(j % 31) + ", 'e" + std::to_string(j % 211) +
         "', " + std::to_string(double(j * 37 % 1009) / 8.0);
}

const char* const kSeed1 = "(i INTEGER, a INTEGER, b VARCHAR(20), pad VARCHAR(80))";
const char* const kSeed2 = "(j INTEGER, d INTEGER, e VARCHAR(20), c FLOAT)";
const char* const kTarget =
    "(id INTEGER, a INTEGER, b VARCHAR(20), c FLOAT, d INTEGER, e VARCHAR(20), pad VARCHAR(80))";
// SQLite's target of the stepwise run: the same columns and the record's digest.
const char* const kHashedTarget =
    "(id INTEGER, a INTEGER, b VARCHAR(20), c FLOAT, d INTEGER, e VARCHAR(20), pad VARCHAR(80), "
    "h BLOB)";

std::string InsertSelectQuery(TSeedSize size) {
  return "SELECT s1.i * " + std::to_string(size.Seed2) +
         " + s2.j, s1.a, s1.b, s2.c, s2.d, s2.e, s1.pad FROM s1, s2";
}
std::string InsertSelectSql(TSeedSize size) { return "INSERT INTO t " + InsertSelectQuery(size); }

// Both engines' seed tables and empty target, in a scratch directory of their own per size.
struct TInsertSelectFixture {
  TBenchDatabase Engine;
  TDirectoryStatementDatabase Statements{Engine.Db()};
  TSqlite Sqlite{Engine.Path() + "/peer.sqlite"};
  TSeedSize Size;
  int32_t RecordSize = 0;  // of the engine's target

  explicit TInsertSelectFixture(int64_t rows) : Size(SeedSize(rows)) {
    RunEngine(std::string("CREATE TABLE s1 ") + kSeed1);
    RunEngine(std::string("CREATE TABLE s2 ") + kSeed2);
    RunEngine(std::string("CREATE TABLE t ") + kTarget);
    Sqlite.Exec(std::string("CREATE TABLE s1 ") + kSeed1);
    Sqlite.Exec(std::string("CREATE TABLE s2 ") + kSeed2);
    Sqlite.Exec(std::string("CREATE TABLE t ") + kTarget);
    Sqlite.Exec(std::string("CREATE TABLE th ") + kHashedTarget);
    TDataCursor target(Engine.Db());
    target.SetTableName("t");
    target.Open();
    RecordSize = target.GetTableRecordSize();
    target.Close();
    RunEngine("START TRANSACTION");
    Sqlite.Exec("BEGIN");
    for (int32_t i = 0; i < Size.Seed1; ++i) {
      RunEngine("INSERT INTO s1 VALUES (" + SeedRow1(i) + ")");
      Sqlite.Exec("INSERT INTO s1 VALUES (" + SeedRow1(i) + ")");
    }
    for (int32_t j = 0; j < Size.Seed2; ++j) {
      RunEngine("INSERT INTO s2 VALUES (" + SeedRow2(j) + ")");
      Sqlite.Exec("INSERT INTO s2 VALUES (" + SeedRow2(j) + ")");
    }
    RunEngine("COMMIT");
    Sqlite.Exec("COMMIT");
  }
  int32_t RunEngine(const std::string& sql) {
    TQueryStatement statement(&Statements);
    statement.SetTableResolver(&Statements);
    statement.Prepare(sql);
    statement.Execute();
    return statement.RowsAffected;
  }
};

TInsertSelectFixture& InsertSelectFixture(int64_t rows) {
  // The engine is made before the map so that it is destroyed after it: the fixtures close
  // their databases on the way out.
  GetDataEngine();
  static std::map<int64_t, std::unique_ptr<TInsertSelectFixture>> fixtures;
  std::unique_ptr<TInsertSelectFixture>& fixture = fixtures[rows];
  if (!fixture) fixture = std::make_unique<TInsertSelectFixture>(rows);
  return *fixture;
}

void EngineInsertSelect(benchmark::State& state) {
  TInsertSelectFixture& f = InsertSelectFixture(state.range(0));
  const std::string sql = InsertSelectSql(f.Size);
  for (auto _ : state) {
    if (f.RunEngine(sql) != state.range(0)) state.SkipWithError("wrong row count");
    state.PauseTiming();
    f.RunEngine("EMPTY TABLE t");
    state.ResumeTiming();
  }
}

void SqliteInsertSelect(benchmark::State& state) {
  TInsertSelectFixture& f = InsertSelectFixture(state.range(0));
  const std::string sql = InsertSelectSql(f.Size);
  for (auto _ : state) {
    f.Sqlite.Exec(sql);
    if (f.Sqlite.Changes() != state.range(0)) state.SkipWithError("wrong row count");
    state.PauseTiming();
    f.Sqlite.Exec("DELETE FROM t");
    state.ResumeTiming();
  }
}

// The engine statement's steps, taken by SQLite (see the head of the file) at its best: each
// interval's rows go in one INSERT ... SELECT over the temporary table's rowid range, the digest
// made by a function of SQLite's own. The record image holds each column's value in a slot of
// its declared size and a null flag, zeros after, of the engine's record size.
void RowHash(sqlite3_context* context, int count, sqlite3_value** values) {
  // id, a, b, c, d, e, pad: the slots' sizes (a string's with its terminating zero).
  constexpr size_t kSlots[7] = {4, 4, 21, 8, 4, 21, 81};
  auto& image = *static_cast<std::vector<uint8_t>*>(sqlite3_user_data(context));
  std::memset(image.data(), 0, image.size());
  size_t offset = 0;
  for (int c = 0; c < count && c < 7; ++c) {
    sqlite3_value* value = values[c];
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
      const int32_t n = sqlite3_value_int(value);
      std::memcpy(image.data() + offset, &n, sizeof n);
    } else if (sqlite3_value_type(value) == SQLITE_FLOAT) {
      const double x = sqlite3_value_double(value);
      std::memcpy(image.data() + offset, &x, sizeof x);
    } else {
      const size_t n = std::min(size_t(sqlite3_value_bytes(value)), kSlots[c] - 1);
      std::memcpy(image.data() + offset, sqlite3_value_text(value), n);
    }
    offset += kSlots[c] + 1;
  }
  const TDigest digest = MD5DigestBuffer(image.data(), image.size());
  sqlite3_result_blob(context, digest.data(), int(digest.size()), SQLITE_TRANSIENT);
}

void SqliteInsertSelectStepwise(benchmark::State& state) {
  TInsertSelectFixture& f = InsertSelectFixture(state.range(0));
  const TDataEngine& engine = GetDataEngine();
  const int32_t interval = int32_t(std::max<int64_t>(
      1, std::min<int64_t>(2 * int64_t(engine.MaxTableDataBufferSize) / f.RecordSize,
                           engine.MaxTableDataBufferCount)));
  state.counters["commit_interval"] = interval;
  std::vector<uint8_t> image(size_t(std::max(f.RecordSize - RECORD_HEADER_SIZE, 150)));
  if (sqlite3_create_function(f.Sqlite.Db(), "rowhash", 7, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                              &image, RowHash, nullptr, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(f.Sqlite.Db()));
  for (auto _ : state) {
    f.Sqlite.Exec(std::string("CREATE TEMP TABLE r ") + kTarget);
    f.Sqlite.Exec("INSERT INTO r " + InsertSelectQuery(f.Size));
    sqlite3_stmt* insert = f.Sqlite.Prepare(
        "INSERT INTO th SELECT *, rowhash(id, a, b, c, d, e, pad) FROM r "
        "WHERE rowid >= ? AND rowid < ?");
    int64_t rows = 0;
    for (int64_t low = 1; low <= state.range(0); low += interval) {
      f.Sqlite.Exec("BEGIN");
      sqlite3_bind_int64(insert, 1, low);
      sqlite3_bind_int64(insert, 2, low + interval);
      TSqlite::Step(insert);
      rows += f.Sqlite.Changes();
      f.Sqlite.Exec("COMMIT");
    }
    sqlite3_finalize(insert);
    f.Sqlite.Exec("DROP TABLE r");
    if (rows != state.range(0)) state.SkipWithError("wrong row count");
    state.PauseTiming();
    f.Sqlite.Exec("DELETE FROM th");
    state.ResumeTiming();
  }
}

// 300,000 rows always; 1,000,000 only with TB_BENCH_LARGE (too long for CI).
void InsertSelectSizes(benchmark::internal::Benchmark* b) {
  b->Arg(300000);
  if (std::getenv("TB_BENCH_LARGE") != nullptr) b->Arg(1000000);
}

BENCHMARK(QueryParamInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineParamInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteParamInsert)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineParamKeyUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteParamKeyUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineOneShotKeyUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(SqliteOneShotKeyUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(EngineRangeUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteRangeUpdate)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(EngineRangeDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(SqliteRangeDelete)->Unit(benchmark::kMillisecond)->Iterations(3);
// CPU of the whole process: the engine's commits sync the table files on threads of their own.
BENCHMARK(EngineInsertSelect)
    ->Apply(InsertSelectSizes)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SqliteInsertSelect)
    ->Apply(InsertSelectSizes)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(SqliteInsertSelectStepwise)
    ->Apply(InsertSelectSizes)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
