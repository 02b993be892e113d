// A statement as long as a client may send in one request, for the tests of what a statement
// holds in memory. Included by *_test.cpp files only (engine/sql and server/).
#pragma once

#include <string>

namespace tb::sqlexectest {

// "SELECT Id FROM items WHERE Id IN (1, 2, ...)" of 64 KB: more than 11,000 values.
inline std::string LongInStatement() {
  std::string sql = "SELECT Id FROM items WHERE Id IN (1";
  for (int i = 2;; ++i) {
    const std::string item = ", " + std::to_string(i);
    if (sql.size() + item.size() + 1 > 65536) break;
    sql += item;
  }
  return sql + ")";
}

}  // namespace tb::sqlexectest
