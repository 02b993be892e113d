/*
 * Runs SQL texts with named arguments against the data database, using a new query object for each
 * call. DataQuery builds and binds a query without running it; OpenDataQuery and ExecDataSql start
 * from it, and DataScalarInt reads one field through OpenDataQuery. SqlMemo marks an argument as a
 * memo, and BindSqlArg acts on that mark when it sets the parameter. InDataTransaction stands
 * beside these and runs a caller's function as one unit on the database it is given.
 */
#include "app/data/datasql.h"

#include "app/data/dtatemp.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

// Null, empty or all-blank text becomes a plain empty string without the memo mark. Other text is
// passed on whole, trailing spaces included, because the trimmed form serves only for the test:
// "ab " stays "ab ".
TSqlArg SqlMemo(std::string name, const Variant& text) {
  const bool blank = text.IsNullOrEmpty() || TrimRight(text.AsString()).empty();
  TSqlArg arg(std::move(name), Variant(blank ? std::string() : text.AsString()));
  arg.Memo = !blank;
  return arg;
}

void BindSqlArg(TTabraQuery& query, const TSqlArg& arg) {
  TTabraParam* param = query.ParamByName(arg.first);
  if (arg.Memo) param->SetAsMemo(arg.second.AsString());
  // A parameter bound to a memo before (a kept statement run again) goes back to text.
  else if (param->DataType() == ftMemo && arg.second.VarType() == varString) param->SetAsString(arg.second.AsString());
  else param->SetValue(arg.second);
}

// The query comes back bound but not opened. The text is set before the arguments, since binding
// looks the parameters up by name.
std::unique_ptr<TTabraQuery> DataQuery(const std::string& sql, const TDataArgs& args) {
  auto query = std::make_unique<TTabraQuery>();
  query->SetSessionName("Default");
  query->SetDatabaseName(kDataDatabase);
  query->SetSQLText(sql);
  for (const TSqlArg& arg : args) BindSqlArg(*query, arg);
  return query;
}

std::unique_ptr<TTabraQuery> OpenDataQuery(const std::string& sql, const TDataArgs& args) {
  auto query = DataQuery(sql, args);
  query->Open();
  return query;
}

// The row count is read while the query still exists; it is destroyed on return.
int32_t ExecDataSql(const std::string& sql, const TDataArgs& args) {
  auto query = DataQuery(sql, args);
  query->ExecSQL();
  return query->RowsAffected();
}

// Reads the first row only. No row gives 0, which a caller cannot tell from a stored 0.
int32_t DataScalarInt(const std::string& sql, const std::string& field, const TDataArgs& args) {
  auto query = OpenDataQuery(sql, args);
  if (query->IsEmpty()) return 0;
  return query->FieldByName(field)->AsInteger();
}

// Inside an open transaction fn simply joins it: the table list is then ignored, and commit or
// rollback is left to the outer caller, whose own list has to cover the tables fn writes.
void InDataTransaction(TTabraDatabase& database, const std::vector<std::string>& tables,
                       const std::function<void()>& fn) {
  if (database.InTransaction()) {
    fn();
    return;
  }
  database.StartTransaction(tables);
  // A failed commit may leave the transaction open: it is rolled back as a failed write is.
  auto undo = ScopeFail([&] {
    // The test avoids a rollback when fn or the failed commit has already ended the transaction.
    // The guard is set up after StartTransaction, so a failed start does not reach it.
    if (database.InTransaction()) database.Rollback();
  });
  fn();
  database.Commit(true);
}

}  // namespace tb
