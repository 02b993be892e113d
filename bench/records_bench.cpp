// The write and read paths of a table through cursors, against SQLite doing the same work with
// the same durability (every commit synced: SQLite with synchronous=FULL and a rollback
// journal, the engine with its commit journal).
//
// Table: five fields (Id INTEGER primary key, Code VARCHAR(20), Qty INTEGER, Price FLOAT,
// Note VARCHAR(40)) with two secondary indexes (Code, Qty), 100,000 records.
// Work: appending them in one transaction; 100,000 random exact look-ups by primary key; a full
// walk in Code order; 10,000 random updates in one transaction; 10,000 random deletes in one
// transaction. Compare each engine's time with SQLite's in the same run.
//
// The multi-user runs repeat the look-ups and the walk while a second process holds the same
// database open and commits a one-record update every 20 ms (this program started again with
// TB_BENCH_USER set), so that the paths that notice other processes' commits are measured too.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/benchtable.h"
#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/keydesc.h"
#include "engine/core/table/datadirectory.h"
#include "engine/core/table/datasession.h"
#include "engine/core/table/datatable.h"
#include "engine/storage/convert/fieldtypes.h"
#include "engine/storage/engine/dataengine.h"
#include "engine/storage/files/indexdef.h"

namespace {

using namespace tb;
using namespace tb::bench;

// Ids run from 1 to kRecords without gaps; the shuffled look-ups and the second user's random ids
// rely on that.
constexpr int32_t kRecords = 100000;
constexpr int32_t kChanges = 10000;

// Spreads the ids over 5,003 codes, so each code is shared by about 20 of the 100,000 records: ids
// 1 and 5004 both give "C2916". The product fits 32 bits up to id 271,181, which limits how far
// kRecords can grow.
std::string CodeOf(int32_t id) { return "C" + std::to_string((id * 7919) % 5003); }
// Gives 0 to 976; id 32 makes 992 and so 15. Update stores this value plus one.
int32_t QtyOf(int32_t id) { return (id * 31) % 977; }

// Shuffles 1 to n and keeps the first count, so no id comes twice and a delete cannot meet a
// record already deleted. The same seed gives the engine and SQLite the same ids in the same
// order. count must not exceed n, or the resize would add zeros, which are no record's Id.
std::vector<int32_t> Shuffled(int32_t n, int32_t count, uint32_t seed) {
  std::vector<int32_t> ids(size_t(n), 0);
  std::iota(ids.begin(), ids.end(), 1);
  std::mt19937 random(seed);
  std::shuffle(ids.begin(), ids.end(), random);
  ids.resize(size_t(count));
  return ids;
}

// --- The engine ----------------------------------------------------------------------------------

class TEngineTable {
public:
  static constexpr const char* kUserKind = "engine";

  // The table has to exist before the cursor opens it, and the record size is asked of the open
  // cursor, so the buffers come last.
  TEngineTable() {
    Create();
    cursor_ = std::make_unique<TDataCursor>(*db_);
    cursor_->SetTableName("items");
    cursor_->Open();
    record_.assign(size_t(cursor_->GetRecordSize()), 0);
    key_.assign(MAX_KEY_SIZE, 0);
  }
  // The database of an existing table (a second user).
  explicit TEngineTable(const std::string& path) : database_(path) {
    // No Create here: the first user has already made and filled the table under this path.
    cursor_ = std::make_unique<TDataCursor>(*db_);
    cursor_->SetTableName("items");
    cursor_->Open();
    record_.assign(size_t(cursor_->GetRecordSize()), 0);
    key_.assign(MAX_KEY_SIZE, 0);
  }
  // The cursor works on the database held by database_, so it is released while that is still
  // open.
  ~TEngineTable() { cursor_.reset(); }

  const std::string& Path() const { return database_.Path(); }

  // The second user's commit: one record's Price (no index) changed.
  void Touch(int32_t id) {
    db_->StartTransaction(false);
    if (!Find(id)) throw std::runtime_error("missing record");
    // Passing true starts the edit that ModifyRecord completes, as in Update.
    cursor_->GetCurrentRecord(record_.data(), true);
    // Fill stores id * 0.25, so id 10 goes from 2.5 to 5.0, and a later touch writes 5.0 again.
    // Code and Qty stay as they are, so the other process's sums and walk order do not change.
    const double price = id * 0.5;
    cursor_->SetField(4, record_.data(), false, false, &price);
    cursor_->ModifyRecord(record_.data(), {.UnlockAfter = true});
    db_->Commit({.ForceFlush = true, .End = true});
  }

  // Both ends are included. All the records share one transaction, so the forced flush is paid
  // once, at the commit.
  void Append(int32_t first, int32_t last) {
    db_->StartTransaction(false);
    for (int32_t id = first; id <= last; ++id) {
      Fill(id);
      cursor_->AppendRecord(record_.data(), {.ComputeHash = true});
    }
    db_->Commit({.ForceFlush = true, .End = true});
  }

  // Positions on the record with that Id; false when there is none.
  bool Find(int32_t id) {
    // Builds the key from a record that holds just the Id, cleared first so that nothing of the
    // previous record remains. The key is for the primary index, so the cursor must be on index 0.
    // The contents of record_ are lost, which is why callers read the record again after finding
    // it.
    cursor_->ClearRecord(record_.data());
    cursor_->SetField(1, record_.data(), false, false, &id);
    cursor_->BuildKey(record_.data(), key_.data());
    return cursor_->FindExactKey(key_.data());
  }

  // Reading and summing Qty makes each look-up fetch its record and decode a field, not merely
  // find a key. SQLite's version returns the same sum for the same ids.
  int64_t LookUp(const std::vector<int32_t>& ids) {
    int64_t sum = 0;
    for (int32_t id : ids) {
      if (!Find(id)) throw std::runtime_error("missing record");
      if (cursor_->GetCurrentRecord(record_.data(), false) != 0)
        throw std::runtime_error("no current record");
      bool isNull = false;
      int32_t qty = 0;
      cursor_->GetField(3, record_.data(), isNull, &qty);
      sum += qty;
    }
    return sum;
  }

  int64_t WalkByCode() {
    // Indexes are numbered in the order Create lists them: 0 is the primary key, 1 is ByCode, 2 is
    // ByQty.
    cursor_->SwitchIndex(1);
    cursor_->SetToBegin();
    int64_t n = 0;
    while (cursor_->GetNextRecord(record_.data()) == 0) ++n;
    // Back to the primary index, on which Find depends.
    cursor_->SwitchIndex(0);
    return n;
  }

  void Update(const std::vector<int32_t>& ids) {
    db_->StartTransaction(false);
    for (int32_t id : ids) {
      if (!Find(id)) throw std::runtime_error("missing record");
      // As an editor does: the record read, then the edit started on what was read.
      cursor_->GetCurrentRecord(record_.data(), false);
      cursor_->GetCurrentRecord(record_.data(), true);
      // Qty is in the ByQty index, so each update moves an index entry as well as changing the
      // record. The value comes from the id and not from the stored Qty, so updating a record
      // twice leaves it at the same figure.
      const int32_t qty = QtyOf(id) + 1;
      cursor_->SetField(3, record_.data(), false, false, &qty);
      cursor_->ModifyRecord(record_.data(), {.UnlockAfter = true});
    }
    db_->Commit({.ForceFlush = true, .End = true});
  }

  // The ids must be distinct and present: a repeated one would not be found the second time and
  // would throw with the transaction still open.
  void Delete(const std::vector<int32_t>& ids) {
    db_->StartTransaction(false);
    for (int32_t id : ids) {
      if (!Find(id)) throw std::runtime_error("missing record");
      cursor_->GetCurrentRecord(record_.data(), false);
      cursor_->DeleteRecord(record_.data(), false);
    }
    db_->Commit({.ForceFlush = true, .End = true});
  }

private:
  void Create() {
    std::vector<TFieldDefinition> fields = {
        BenchField(1, "Id", FLD_INTEGER, 0), BenchField(2, "Code", FLD_STRING, 20),
        BenchField(3, "Qty", FLD_INTEGER, 0), BenchField(4, "Price", FLD_FLOAT, 0),
        BenchField(5, "Note", FLD_STRING, 40)};
    // The offsets are set before the fields are copied into the settings below, so the table is
    // created with them.
    AssignFieldOffsets(fields);
    // Field numbers start at 1 and the vector at 0, so field 2 is fields[1]; numbers outside the
    // list give null. The pointers lead into fields itself, which must not grow while the lookup
    // is in use.
    TFieldLookup lookup = [&fields](int32_t n) -> const TFieldDefinition* {
      return n >= 1 && size_t(n) <= fields.size() ? &fields[size_t(n - 1)] : nullptr;
    };
    const std::vector<TIndexDefinition> indexes = {BenchIndex(lookup, "", 1, true, true),
                                                   BenchIndex(lookup, "ByCode", 2, false, false),
                                                   BenchIndex(lookup, "ByQty", 3, false, false)};
    TTableCreateSettings settings;
    settings.Fields = fields;
    settings.Indexes = indexes;
    // The table handed back by the creation is released at once; the constructor's cursor opens it
    // again by name.
    db_->ReleaseTable(db_->CreateTable("items", std::string(), settings));
  }

  // The numbers passed to SetField are the ones Create gives the fields. TSqliteTable::Append
  // computes the same values, so a change here has to be made there too.
  void Fill(int32_t id) {
    uint8_t* r = record_.data();
    cursor_->ClearRecord(r);
    const std::string code = CodeOf(id), note = "note of record " + std::to_string(id);
    const int32_t qty = QtyOf(id);
    const double price = id * 0.25;
    cursor_->SetField(1, r, false, false, &id);
    cursor_->SetField(2, r, false, false, code.c_str());
    cursor_->SetField(3, r, false, false, &qty);
    cursor_->SetField(4, r, false, false, &price);
    cursor_->SetField(5, r, false, false, note.c_str());
  }

  // Must stay declared before db_, whose initializer takes the directory from it.
  TBenchDatabase database_;
  TDataDirectory* db_ = &database_.Db();
  std::unique_ptr<TDataCursor> cursor_;
  // One buffer shared by the methods: Find, Fill and the reads all overwrite it.
  std::vector<uint8_t> record_;
  std::vector<uint8_t> key_;
};

// --- SQLite --------------------------------------------------------------------------------------

class TSqliteTable {
public:
  static constexpr const char* kUserKind = "sqlite";

  TSqliteTable() {
    OpenFile(Path());
    // In SQLite an INTEGER PRIMARY KEY is the row id itself, so look-ups by Id go straight to the
    // table's own tree, without a separate index.
    Exec("CREATE TABLE items(Id INTEGER PRIMARY KEY, Code VARCHAR(20), Qty INTEGER, "
         "Price REAL, Note VARCHAR(40))");
    Exec("CREATE INDEX ByCode ON items(Code)");
    Exec("CREATE INDEX ByQty ON items(Qty)");
  }
  // The database of an existing table (a second user).
  explicit TSqliteTable(const std::string& path) { OpenFile(path); }
  // sqlite3_close refuses to close while statements are open, so the methods finalize theirs
  // before they return.
  ~TSqliteTable() { sqlite3_close(db_); }

  std::string Path() const { return dir_.Path() + "/items.db"; }

  void Touch(int32_t id) {
    // There is no BEGIN, so SQLite commits the statement by itself as the step completes; this is
    // the one-record commit of the second user.
    sqlite3_stmt* s = Prepare("UPDATE items SET Price = ? WHERE Id = ?");
    sqlite3_bind_double(s, 1, id * 0.5);
    sqlite3_bind_int(s, 2, id);
    Step(s);
    sqlite3_finalize(s);
  }

  void Append(int32_t first, int32_t last) {
    // Without the explicit transaction each insert would be a commit of its own and wait for the
    // disk.
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("INSERT INTO items VALUES(?, ?, ?, ?, ?)");
    for (int32_t id = first; id <= last; ++id) {
      const std::string code = CodeOf(id), note = "note of record " + std::to_string(id);
      sqlite3_bind_int(s, 1, id);
      // SQLITE_TRANSIENT makes SQLite copy the text, and -1 makes it read up to the terminator.
      sqlite3_bind_text(s, 2, code.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(s, 3, QtyOf(id));
      sqlite3_bind_double(s, 4, id * 0.25);
      sqlite3_bind_text(s, 5, note.c_str(), -1, SQLITE_TRANSIENT);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }

  int64_t LookUp(const std::vector<int32_t>& ids) {
    sqlite3_stmt* s = Prepare("SELECT Id, Code, Qty, Price, Note FROM items WHERE Id = ?");
    int64_t sum = 0;
    for (int32_t id : ids) {
      sqlite3_bind_int(s, 1, id);
      if (sqlite3_step(s) != SQLITE_ROW) throw std::runtime_error("missing row");
      // Result columns count from 0 and parameters from 1, so column 2 is Qty.
      sum += sqlite3_column_int(s, 2);
      // The statement must be reset before the next id is bound; SQLite rejects binding to one
      // that is still on a row.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    return sum;
  }

  int64_t WalkByCode() {
    // INDEXED BY holds SQLite to the ByCode index, as the engine's walk is; without it the planner
    // could read the table and sort. Taking all five columns makes it fetch the row behind each
    // index entry.
    sqlite3_stmt* s =
        Prepare("SELECT Id, Code, Qty, Price, Note FROM items INDEXED BY ByCode ORDER BY Code");
    int64_t n = 0;
    while (sqlite3_step(s) == SQLITE_ROW) ++n;
    sqlite3_finalize(s);
    return n;
  }

  void Update(const std::vector<int32_t>& ids) {
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("UPDATE items SET Qty = ? WHERE Id = ?");
    for (int32_t id : ids) {
      sqlite3_bind_int(s, 1, QtyOf(id) + 1);
      sqlite3_bind_int(s, 2, id);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }

  void Delete(const std::vector<int32_t>& ids) {
    Exec("BEGIN");
    sqlite3_stmt* s = Prepare("DELETE FROM items WHERE Id = ?");
    for (int32_t id : ids) {
      sqlite3_bind_int(s, 1, id);
      Step(s);
    }
    sqlite3_finalize(s);
    Exec("COMMIT");
  }

private:
  void OpenFile(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
    sqlite3_busy_timeout(db_, 10000);
    Exec("PRAGMA journal_mode=DELETE");
    // This setting belongs to the connection and not to the file, so the second user's connection
    // has to set it as well.
    Exec("PRAGMA synchronous=FULL");
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message belongs to SQLite, so it is copied before being freed and thrown.
      std::string text = error != nullptr ? error : "sqlite3_exec";
      sqlite3_free(error);
      throw std::runtime_error(text);
    }
  }
  // The caller owns the statement and must finalize it.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return s;
  }
  // For statements that return no rows: a SELECT would yield SQLITE_ROW and throw. The reset makes
  // the statement ready for the next record's values.
  void Step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }

  TScratchDir dir_;
  sqlite3* db_ = nullptr;
};

// --- The second user ----------------------------------------------------------------------------

volatile std::sig_atomic_t stopSecondUser = 0;

// Commits a one-record update every 20 ms until SIGTERM.
template <class Table>
[[noreturn]] void RunSecondUser(const std::string& path) {
  int code = 0;
  try {
    // The handler just sets a flag, so a signal that arrives during a commit lets it finish. It is
    // installed before the table is opened, so an early SIGTERM is not lost to the default action,
    // which would kill the process.
    signal(SIGTERM, [](int) { stopSecondUser = 1; });
    // Declared inside the try so that the table is closed before _exit, which runs no destructors.
    Table table(path);
    std::mt19937 random(3);
    while (stopSecondUser == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      // The remainder is 0 to 99,999, so adding one gives an Id that exists. The flag is tested at
      // the top of the loop, so one more commit can follow the signal.
      table.Touch(static_cast<int32_t>(random() % kRecords) + 1);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "second user: %s\n", e.what());
    code = 1;
  }
  // Ends the process here, during static initialization, so main and the benchmarks do not run in
  // the second user.
  _exit(code);
}

// This program started as a second user ("engine:<directory>" or "sqlite:<file>") serves as
// one before main runs.
[[maybe_unused]] const bool secondUserChecked = [] {
  const char* user = std::getenv("TB_BENCH_USER");
  if (user == nullptr) return true;
  const std::string text = user;
  // Splits at the first colon, so a path may hold colons itself: "engine:/tmp/x" gives the kind
  // "engine" and the path "/tmp/x". A kind other than the engine's is taken as SQLite.
  const size_t colon = text.find(':');
  if (text.compare(0, colon, TEngineTable::kUserKind) == 0)
    RunSecondUser<TEngineTable>(text.substr(colon + 1));
  RunSecondUser<TSqliteTable>(text.substr(colon + 1));
}();

// A second process on the table's database for as long as the object lives.
class TSecondUser {
public:
  TSecondUser(const char* kind, const std::string& path) {
    // The variable goes into the child's copy of the environment alone; this process's own stays
    // unchanged. The string has to outlive the spawn call, because the list holds a pointer into
    // it.
    const std::string variable = std::string("TB_BENCH_USER=") + kind + ":" + path;
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char name[] = "records_bench";
    char* argv[] = {name, nullptr};
    // /proc/self/exe is the running program itself, wherever it was started from. The call returns
    // without waiting for the child to open the table, so the first reads may precede its first
    // commit.
    if (posix_spawn(&pid_, "/proc/self/exe", nullptr, nullptr, argv, environment.data()) != 0)
      throw std::runtime_error("posix_spawn");
  }
  ~TSecondUser() {
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting reaps the child and makes sure it has left the database before the table is
    // destroyed.
    waitpid(pid_, &status, 0);
  }
  // A copy would signal and wait for the same process a second time.
  TSecondUser(const TSecondUser&) = delete;
  TSecondUser& operator=(const TSecondUser&) = delete;

private:
  pid_t pid_ = -1;
};

// --- The runs ------------------------------------------------------------------------------------

template <class Table>
void BM_Append(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration needs an empty table, since appending the same Ids again would break the
    // primary key. Creating and destroying it is not timed.
    auto table = std::make_unique<Table>();
    state.ResumeTiming();
    table->Append(1, kRecords);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Table>
void BM_LookUp(benchmark::State& state) {
  // The look-ups change nothing, so one table serves all the iterations.
  Table table;
  table.Append(1, kRecords);
  const std::vector<int32_t> ids = Shuffled(kRecords, kRecords, 7);
  for (auto _ : state) benchmark::DoNotOptimize(table.LookUp(ids));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Table>
void BM_WalkByCode(benchmark::State& state) {
  Table table;
  table.Append(1, kRecords);
  // The count is checked on every pass, so a walk that skips or repeats records fails instead of
  // looking fast.
  for (auto _ : state)
    if (table.WalkByCode() != kRecords) state.SkipWithError("walk lost records");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Table>
void BM_Update(benchmark::State& state) {
  Table table;
  table.Append(1, kRecords);
  uint32_t seed = 11;
  for (auto _ : state) {
    state.PauseTiming();
    // A new seed for each iteration (11, 12, 13 over three) picks other records; with the same ids
    // again, Qty would already hold the new value and the index would have nothing to move.
    const std::vector<int32_t> ids = Shuffled(kRecords, kChanges, seed++);
    state.ResumeTiming();
    table.Update(ids);
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}

template <class Table>
void BM_Delete(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // The seed is fixed, so the same records are deleted each time and the table has to be filled
    // anew for them to be there.
    auto table = std::make_unique<Table>();
    table->Append(1, kRecords);
    const std::vector<int32_t> ids = Shuffled(kRecords, kChanges, 13);
    state.ResumeTiming();
    table->Delete(ids);
    state.PauseTiming();
    table.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kChanges);
}

template <class Table>
void BM_LookUpShared(benchmark::State& state) {
  Table table;
  table.Append(1, kRecords);
  // Started after the append, so that it finds every Id it may pick, and declared after the table,
  // so that it is stopped before the table goes.
  TSecondUser other(Table::kUserKind, table.Path());
  // The seed of BM_LookUp, so the two runs differ just by the second process.
  const std::vector<int32_t> ids = Shuffled(kRecords, kRecords, 7);
  for (auto _ : state) benchmark::DoNotOptimize(table.LookUp(ids));
  state.SetItemsProcessed(state.iterations() * kRecords);
}

template <class Table>
void BM_WalkByCodeShared(benchmark::State& state) {
  Table table;
  table.Append(1, kRecords);
  TSecondUser other(Table::kUserKind, table.Path());
  // The second user changes Price alone, so the walk must still count every record while commits
  // go on.
  for (auto _ : state)
    if (table.WalkByCode() != kRecords) state.SkipWithError("walk lost records");
  state.SetItemsProcessed(state.iterations() * kRecords);
}

// Registers a run for the engine and then for SQLite, so their results stand next to each other,
// with three iterations each for equal work. The templates call Append, LookUp, WalkByCode,
// Update, Delete, Path and kUserKind by name, so a further table type needs them all, besides
// Touch and a constructor from a path for the second user.
#define TB_BENCH_PAIR(fn)                                                                      \
  BENCHMARK_TEMPLATE(fn, TEngineTable)->Unit(benchmark::kMillisecond)->Iterations(3);         \
  BENCHMARK_TEMPLATE(fn, TSqliteTable)->Unit(benchmark::kMillisecond)->Iterations(3)

TB_BENCH_PAIR(BM_Append);
TB_BENCH_PAIR(BM_LookUp);
TB_BENCH_PAIR(BM_WalkByCode);
TB_BENCH_PAIR(BM_Update);
TB_BENCH_PAIR(BM_Delete);
TB_BENCH_PAIR(BM_LookUpShared);
TB_BENCH_PAIR(BM_WalkByCodeShared);

}  // namespace
