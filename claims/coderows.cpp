/*
 * Turns record numbers into codes with one-row queries, and wraps that in a pair of conversions
 * for field rows. The way back, from a typed code to its record, goes through the look-ups of
 * exlimitrules.h. Null and empty values are made 0 or "" before either look-up runs.
 */
#include "claims/coderows.h"

#include "app/services/sqlrun.h"
#include "claims/exlimitrules.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb::claims {

namespace {

// Gives the first column of the row found, trimmed; a record of 0 or less gives "" without a
// query.
std::string CodeOfRecord(const char* sql, int32_t record) {
  if (record <= 0) return {};
  auto q = NewQuery();
  SetQuerySql(*q, sql, {{"nRecord", Variant(record)}});
  q->Open();
  return q->Eof() ? std::string() : Trim(q->Fields()[0]->AsString());
}

int32_t RecordOfValue(const Variant& v) { return v.IsNullOrEmpty() ? 0 : v.AsInteger(); }
std::string CodeOfValue(const Variant& v) { return v.IsNullOrEmpty() ? std::string() : Trim(v.AsString()); }

}  // namespace

std::string EmployeeCodeOf(int32_t emprecno) {
  return CodeOfRecord("select eno from employee where record=:nRecord", emprecno);
}

std::string AccountCodeOf(int32_t glrecno) {
  return CodeOfRecord("select glcode from glac where record=:nRecord", glrecno);
}

TFieldRow& ShowsEmployeeCode(TFieldRow& row) {
  // The first function serves loading and the second saving, so the column keeps a record number
  // while the user sees a code.
  return row.Maps([](const Variant& record) { return Variant(EmployeeCodeOf(RecordOfValue(record))); },
                  [](const Variant& code) { return Variant(EmployeeRecordOf(CodeOfValue(code))); });
}

TFieldRow& ShowsAccountCode(TFieldRow& row) {
  return row.Maps([](const Variant& record) { return Variant(AccountCodeOf(RecordOfValue(record))); },
                  [](const Variant& code) { return Variant(AccountRecordOf(CodeOfValue(code))); });
}

}  // namespace tb::claims
