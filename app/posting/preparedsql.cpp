/*
 * Keeps one query per statement text and thread, so callers using the same text share it and each
 * call closes the rows the last one left open.
 */
#include "app/posting/preparedsql.h"

#include <memory>
#include <unordered_map>

#include "app/services/sqlrun.h"

namespace tb {

namespace {

std::unordered_map<std::string, std::unique_ptr<TTabraQuery>>& Cache() {
  thread_local std::unordered_map<std::string, std::unique_ptr<TTabraQuery>> cache;
  return cache;
}

}  // namespace

TTabraQuery& PreparedSql(const std::string& sql) {
  // The queries live on the heap, so a returned reference stays good while the map grows, until
  // ReleasePreparedSql clears it.
  std::unique_ptr<TTabraQuery>& query = Cache()[sql];
  if (!query) {
    query = NewQuery();
    query->SetSQL({sql});
  }
  query->Close();
  if (!query->Prepared()) query->Prepare();
  return *query;
}

TTabraQuery& PreparedSql(const std::string& sql, const TSqlArgs& args) {
  TTabraQuery& query = PreparedSql(sql);
  for (const TSqlArg& arg : args) BindSqlArg(query, arg);
  return query;
}

void ReleasePreparedSql() { Cache().clear(); }

int32_t PreparedLastAutoIncRecord(const std::string& table) {
  TTabraQuery& q = PreparedSql(LastAutoIncSql(table));
  q.Open();
  const int32_t record = LastAutoIncOf(q, table);
  q.Close();
  return record;
}

}  // namespace tb
