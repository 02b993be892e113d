#include "app/data/datasql.h"

#include "app/data/dtatemp.h"
#include "engine/components/tabraquery.h"

namespace tb {

std::unique_ptr<TTabraQuery> DataQuery(const std::string& sql, const TDataArgs& args) {
  auto query = std::make_unique<TTabraQuery>();
  query->SetSessionName("Default");
  query->SetDatabaseName(kDataDatabase);
  query->SetSQLText(sql);
  for (const auto& [name, value] : args) query->ParamByName(name)->SetValue(value);
  return query;
}

std::unique_ptr<TTabraQuery> OpenDataQuery(const std::string& sql, const TDataArgs& args) {
  auto query = DataQuery(sql, args);
  query->Open();
  return query;
}

int32_t ExecDataSql(const std::string& sql, const TDataArgs& args) {
  auto query = DataQuery(sql, args);
  query->ExecSQL();
  return query->RowsAffected();
}

int32_t DataScalarInt(const std::string& sql, const std::string& field, const TDataArgs& args) {
  auto query = OpenDataQuery(sql, args);
  if (query->IsEmpty()) return 0;
  return query->FieldByName(field)->AsInteger();
}

}  // namespace tb
