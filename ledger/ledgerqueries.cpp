#include "ledger/ledgerqueries.h"

#include "platform/db/field.h"

namespace tb::ledger {

std::vector<int32_t> RecordsOf(const std::string& sql, const TSqlArgs& args) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  std::vector<int32_t> records;
  for (; !q->Eof(); q->Next()) records.push_back(q->FieldByName("record")->AsInteger());
  q->Close();
  return records;
}

std::string FirstText(const std::string& sql, const TSqlArgs& args, const std::string& column) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  std::string text = q->Eof() ? std::string() : q->FieldByName(column)->AsString();
  q->Close();
  return text;
}

}  // namespace tb::ledger
