// Statements with bound values and single values read back, for tests and benchmarks over a
// company's tables. Not part of the product.
#pragma once

#include <cstdint>
#include <string>

#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"

namespace tb::testing_sql {

inline void Exec(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->ExecSQL();
}
// The first column of the first row, as text ("" for no row or null).
inline std::string TextOf(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q->Eof() || q->Fields()[0]->IsNull() ? std::string() : q->Fields()[0]->AsString();
}
// The first column of the first row as a number (0 for no row or no value).
inline int32_t IntOf(const std::string& sql, const TSqlArgs& args = {}) {
  const std::string t = TextOf(sql, args);
  return t.empty() ? 0 : std::stoi(t);
}

}  // namespace tb::testing_sql
