// The SQLite peer the engine benchmarks measure against: one connection, statements that throw
// on failure, bulk inserts in one transaction and a "read every column of every row" query.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <benchmark/benchmark.h>

namespace tb::bench {

// Durable: the journal and sync settings that match the engine's commit (a rollback journal and
// a full sync). Every comparison runs SQLite on a file with this durability unless it says
// otherwise: an in-memory database would measure a different thing.
struct TSqliteOpen {
  bool Durable = true;
  // With Durable: a write-ahead log instead of the rollback journal (still a full sync).
  bool Wal = false;
};

class TSqlitePeer {
public:
  // A database file (made if missing).
  explicit TSqlitePeer(const std::string& file, TSqliteOpen open = {}) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
      sqlite3_close(db_);
      throw std::runtime_error("sqlite3_open " + file);
    }
    if (open.Durable) {
      Exec(open.Wal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
      Exec("PRAGMA synchronous=FULL");
    }
  }
  ~TSqlitePeer() { sqlite3_close(db_); }
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  sqlite3* Db() const { return db_; }
  int64_t Changes() const { return sqlite3_changes(db_); }

  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
  }
  // The caller finalizes the statement.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    return statement;
  }
  // Runs a statement that returns no row and resets it for the next binding.
  void Step(sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_reset(statement);
  }
  // Inserts `rows` rows in one transaction; bind(statement, row) binds row 0 .. rows-1.
  template <class Bind>
  void InsertRows(const std::string& sql, int32_t rows, Bind&& bind) {
    Exec("BEGIN");
    sqlite3_stmt* statement = Prepare(sql);
    for (int32_t r = 0; r < rows; ++r) {
      bind(statement, r);
      Step(statement);
    }
    sqlite3_finalize(statement);
    Exec("COMMIT");
  }
  // Prepares, steps to the last row reading every column as Sum, and returns the row count.
  template <class Sum>
  int64_t Run(const std::string& sql) {
    sqlite3_stmt* statement = Prepare(sql);
    int64_t rows = 0;
    Sum sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        if constexpr (std::is_floating_point_v<Sum>)
          sum += sqlite3_column_double(statement, c);
        else
          sum += sqlite3_column_int(statement, c);
      }
      ++rows;
    }
    sqlite3_finalize(statement);
    benchmark::DoNotOptimize(sum);
    return rows;
  }

private:
  sqlite3* db_ = nullptr;
};

}  // namespace tb::bench
