/*
 * Runs SQL with named parameters, either once on a query handed to the caller or repeatedly
 * through one prepared statement whose values are bound anew before each run.
 */
#include "company/boundsql.h"

namespace tb {

std::unique_ptr<TTabraQuery> OpenBoundSelect(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q;
}

TBoundStatement::TBoundStatement(const std::string& sql) : q_(NewQuery()) {
  q_->SetSQL({sql});
  q_->Prepare();
}

void TBoundStatement::Bind(const TSqlArgs& args) {
  // A result set left open by an earlier Open is closed before the values change.
  q_->Close();
  for (const auto& [name, value] : args) {
    TTabraParam* p = q_->ParamByName(name);
    if (value.IsNull() && !name.empty() && name.front() == 'd') {
      p->SetDataType(ftDate);
      p->Clear();
    } else {
      p->SetValue(value);
    }
  }
}

void TBoundStatement::Run(const TSqlArgs& args) {
  Bind(args);
  q_->ExecSQL();
}

TTabraQuery& TBoundStatement::Open(const TSqlArgs& args) {
  Bind(args);
  q_->Open();
  return *q_;
}

}  // namespace tb
