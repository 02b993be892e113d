// SQLite as the peer of the differential SQL tests: an in-memory database that runs the same
// statements on the same rows and answers rows as text in the form the engine's tests use
// (columns joined by "|", NULL for a NULL). Included by *_test.cpp files only.
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace tb::sqlexectest {

class TSqlitePeer {
public:
  TSqlitePeer() { sqlite3_open(":memory:", &db_); }
  ~TSqlitePeer() { sqlite3_close(db_); }
  TSqlitePeer(const TSqlitePeer&) = delete;
  TSqlitePeer& operator=(const TSqlitePeer&) = delete;

  void Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(text + " in " + sql);
    }
  }

  std::vector<std::string> Rows(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in " + sql);
    std::vector<std::string> rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string line;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        if (i > 0) line += "|";
        if (sqlite3_column_type(statement, i) == SQLITE_NULL)
          line += "NULL";
        else
          line += reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      }
      rows.push_back(line);
    }
    sqlite3_finalize(statement);
    return rows;
  }

private:
  sqlite3* db_ = nullptr;
};

}  // namespace tb::sqlexectest
