// A general-ledger workload against SQLite, both on disk with equal durability (SQLite with a
// rollback journal and synchronous=FULL, the engine with its commit journal), all through SQL:
//   - Posting: 200,000 ledger rows INSERTed by one prepared statement with five parameters,
//     committed in batches of 1,000 rows (a day's postings per transaction);
//   - TrialBalance: the debit and credit totals of each of the 1,000 accounts by GROUP BY;
//   - RunningBalance: every row in account and date order, the running balance of each account
//     carried along the walk.
// The two reads run over ledgers of 20,000 and 200,000 rows (the argument), and of 2,000,000 rows
// when TB_BENCH_LARGE is set in the environment (posting that ledger takes a while), so that
// their growth with the ledger shows beside SQLite's.
// The ledger table has an index on (acct, posted); the engine's result is canned, as the query
// component asks by default.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "bench/benchtable.h"
#include "bench/sqlitepeer.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/sql/querystmt.h"
#include "engine/sql/sqldirectory.h"
#include "engine/storage/engine/dataengine.h"

namespace {

using namespace tb;
using namespace tb::bench;

constexpr int32_t kLedgerRows = 200000;
constexpr int32_t kBatch = 1000;
constexpr int32_t kAccounts = 1000;

// Row r: account, day, debit or credit (one of the two is zero), document number.
int32_t AccountOf(int32_t r) { return 1000 + int32_t((int64_t(r) * 7919) % kAccounts); }
int32_t DayOf(int32_t r) { return 46000 + r / 600; }
double AmountOf(int32_t r) { return double((int64_t(r) * 31) % 100000) / 100.0; }
double DebitOf(int32_t r) { return (r & 1) == 0 ? AmountOf(r) : 0.0; }
double CreditOf(int32_t r) { return (r & 1) != 0 ? AmountOf(r) : 0.0; }

const char* const kCreate =
    "CREATE TABLE %s (acct INTEGER, posted INTEGER, debit FLOAT, credit FLOAT, doc INTEGER)";
const char* const kInsert = "INSERT INTO %s (acct, posted, debit, credit, doc) VALUES (?, ?, ?, ?, ?)";
const char* const kTrialBalance =
    "SELECT acct, SUM(debit), SUM(credit) FROM gledger GROUP BY acct";
const char* const kWalk =
    "SELECT acct, posted, debit, credit FROM gledger ORDER BY acct, posted";

std::string Named(const char* pattern, const std::string& table) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, table);
  return out;
}

// The row's five values as a statement binds them.
class TRowParams {
public:
  void Set(int32_t r) {
    Put(0, FLD_INTEGER, AccountOf(r));
    Put(1, FLD_INTEGER, DayOf(r));
    Put(2, FLD_FLOAT, DebitOf(r));
    Put(3, FLD_FLOAT, CreditOf(r));
    Put(4, FLD_INTEGER, r / 4);
  }
  std::span<const TStatementParam> All() const { return values_; }

private:
  template <class T>
  void Put(size_t i, uint8_t type, T value) {
    values_[i].DataType = type;
    values_[i].IsNull = false;
    values_[i].Value.assign(sizeof value, '\0');
    std::memcpy(values_[i].Value.data(), &value, sizeof value);
  }
  TStatementParam values_[5];
};

class TEngineSide {
public:
  explicit TEngineSide(int32_t rows) {
    Prepared(Named(kCreate, "gledger"))->Execute();
    Prepared("CREATE INDEX ix_acct ON gledger (acct, posted)")->Execute();
    Prepared(Named(kCreate, "posting"))->Execute();
    Prepared("CREATE INDEX ix_pacct ON posting (acct, posted)")->Execute();
    Post("gledger", rows);
  }
  const std::string& Path() const { return database_.Path(); }

  void Post(const std::string& table, int32_t rows = kLedgerRows) {
    auto insert = Prepared(Named(kInsert, table));
    auto start = Prepared("START TRANSACTION");
    auto commit = Prepared("COMMIT");
    TRowParams params;
    for (int32_t r = 0; r < rows; ++r) {
      if (r % kBatch == 0) start->Execute();
      params.Set(r);
      insert->Execute(params.All());
      if (r % kBatch == kBatch - 1) commit->Execute();
    }
  }
  void Empty(const std::string& table) { Prepared("EMPTY TABLE " + table)->Execute(); }

  // Every row read; returns the row count.
  int64_t TrialBalance() {
    auto statement = Prepared(kTrialBalance);
    TDataCursor* result = statement->Execute();
    std::vector<uint8_t> record(size_t(result->GetRecordSize()));
    int64_t rows = 0;
    double debit = 0, credit = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      bool null = false;
      double value = 0;
      result->GetField(2, record.data(), null, &value);
      debit += value;
      result->GetField(3, record.data(), null, &value);
      credit += value;
      ++rows;
    }
    benchmark::DoNotOptimize(debit + credit);
    return rows;
  }
  int64_t RunningBalance() {
    auto statement = Prepared(kWalk);
    TDataCursor* result = statement->Execute();
    std::vector<uint8_t> record(size_t(result->GetRecordSize()));
    int64_t rows = 0;
    int32_t account = -1;
    double balance = 0, sum = 0;
    result->SetToBegin();
    while (result->GetNextRecord(record.data()) == 0) {
      bool null = false;
      int32_t acct = 0;
      double debit = 0, credit = 0;
      result->GetField(1, record.data(), null, &acct);
      result->GetField(3, record.data(), null, &debit);
      result->GetField(4, record.data(), null, &credit);
      if (acct != account) {
        sum += balance;
        account = acct;
        balance = 0;
      }
      balance += debit - credit;
      ++rows;
    }
    benchmark::DoNotOptimize(sum + balance);
    return rows;
  }

private:
  std::unique_ptr<TQueryStatement> Prepared(const std::string& sql) {
    auto statement = std::make_unique<TQueryStatement>(&statements_);
    statement->SetTableResolver(&statements_);
    statement->Prepare(sql);
    return statement;
  }

  TBenchDatabase database_;
  TDirectoryStatementDatabase statements_{database_.Db()};
};

class TSqliteSide {
public:
  TSqliteSide(const std::string& file, int32_t rows) : peer_(file) {
    peer_.Exec(Named(kCreate, "gledger"));
    peer_.Exec("CREATE INDEX ix_acct ON gledger (acct, posted)");
    peer_.Exec(Named(kCreate, "posting"));
    peer_.Exec("CREATE INDEX ix_pacct ON posting (acct, posted)");
    Post("gledger", rows);
  }
  void Post(const std::string& table, int32_t rows = kLedgerRows) {
    sqlite3_stmt* insert = peer_.Prepare(Named(kInsert, table));
    for (int32_t r = 0; r < rows; ++r) {
      if (r % kBatch == 0) peer_.Exec("BEGIN");
      sqlite3_bind_int(insert, 1, AccountOf(r));
      sqlite3_bind_int(insert, 2, DayOf(r));
      sqlite3_bind_double(insert, 3, DebitOf(r));
      sqlite3_bind_double(insert, 4, CreditOf(r));
      sqlite3_bind_int(insert, 5, r / 4);
      peer_.Step(insert);
      if (r % kBatch == kBatch - 1) peer_.Exec("COMMIT");
    }
    sqlite3_finalize(insert);
  }
  void Empty(const std::string& table) { peer_.Exec("DELETE FROM " + table); }

  int64_t TrialBalance() { return peer_.Run<double>(kTrialBalance); }
  int64_t RunningBalance() {
    sqlite3_stmt* statement = peer_.Prepare(kWalk);
    int64_t rows = 0;
    int32_t account = -1;
    double balance = 0, sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const int32_t acct = sqlite3_column_int(statement, 0);
      benchmark::DoNotOptimize(sqlite3_column_int(statement, 1));
      if (acct != account) {
        sum += balance;
        account = acct;
        balance = 0;
      }
      balance += sqlite3_column_double(statement, 2) - sqlite3_column_double(statement, 3);
      ++rows;
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum + balance);
    return rows;
  }

private:
  TSqlitePeer peer_;
};

// Both ledgers of one size made and posted once for the whole run, SQLite's file beside the
// engine's tables.
struct TFixture {
  explicit TFixture(int32_t rows) : Engine(rows), Sqlite(Engine.Path() + "/peer.sqlite", rows) {}
  TEngineSide Engine;
  TSqliteSide Sqlite;
};

TFixture& Fixture(int32_t rows = kLedgerRows) {
  // The engine first, so that it outlives the fixtures at exit.
  static TDataEngine& engine = GetDataEngine();
  (void)engine;
  static std::map<int32_t, std::unique_ptr<TFixture>> fixtures;
  auto& fixture = fixtures[rows];
  if (!fixture) fixture = std::make_unique<TFixture>(rows);
  return *fixture;
}

// The ledger sizes of the reads.
void LedgerSizes(benchmark::internal::Benchmark* b) {
  b->Arg(kLedgerRows / 10)->Arg(kLedgerRows);
  if (std::getenv("TB_BENCH_LARGE") != nullptr) b->Arg(kLedgerRows * 10);
}

template <class Side>
void Posting(benchmark::State& state, Side TFixture::*side) {
  Side& s = Fixture().*side;
  for (auto _ : state) {
    s.Post("posting");
    state.PauseTiming();
    s.Empty("posting");
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLedgerRows);
}

template <class Side>
void TrialBalance(benchmark::State& state, Side TFixture::*side) {
  Side& s = Fixture(int32_t(state.range(0))).*side;
  for (auto _ : state)
    if (s.TrialBalance() != kAccounts) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

template <class Side>
void RunningBalance(benchmark::State& state, Side TFixture::*side) {
  Side& s = Fixture(int32_t(state.range(0))).*side;
  for (auto _ : state)
    if (s.RunningBalance() != state.range(0)) state.SkipWithError("wrong row count");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(Posting, Engine, &TFixture::Engine)->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(Posting, Sqlite, &TFixture::Sqlite)->Unit(benchmark::kMillisecond)
    ->Iterations(2)->UseRealTime();
BENCHMARK_CAPTURE(TrialBalance, Engine, &TFixture::Engine)->Unit(benchmark::kMillisecond)
    ->Apply(LedgerSizes);
BENCHMARK_CAPTURE(TrialBalance, Sqlite, &TFixture::Sqlite)->Unit(benchmark::kMillisecond)
    ->Apply(LedgerSizes);
BENCHMARK_CAPTURE(RunningBalance, Engine, &TFixture::Engine)->Unit(benchmark::kMillisecond)
    ->Apply(LedgerSizes);
BENCHMARK_CAPTURE(RunningBalance, Sqlite, &TFixture::Sqlite)->Unit(benchmark::kMillisecond)
    ->Apply(LedgerSizes);

}  // namespace
