// Helpers of the posting tests over a TCompanyFixture company: master rows to post against and
// exact reads of sums. Not part of the product.
#pragma once

#include <cstdint>
#include <string>

#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/currency.h"

namespace tb::testing_posting {

// The first column of the first row of a select with bound values, as Currency (0 for no row
// or a null sum).
inline Currency MoneyOf(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  if (q->Eof() || q->Fields()[0]->IsNull()) return Currency{};
  return q->Fields()[0]->AsCurrency();
}
inline int32_t IntOf(const std::string& sql, const TSqlArgs& args = {}) {
  auto q = NewQuery();
  SetQuerySql(*q, sql, args);
  q->Open();
  return q->Eof() ? 0 : q->Fields()[0]->AsInteger();
}

// A stock item with that code and quantity on hand; its record.
inline int32_t AddItem(const std::string& code, Currency qtyonhand = {}, bool nonstock = false) {
  auto q = NewQuery();
  SetQuerySql(*q,
              "insert into stokdat (code, name, qtyonhand, nonstock, rfshcost) values (:cCode, "
              ":cCode, :nQty, :lNonstock, False)",
              {{"cCode", Variant(code)}, {"nQty", Variant(qtyonhand)},
               {"lNonstock", Variant(nonstock)}});
  q->ExecSQL();
  return IntOf("select record from stokdat where code=:cCode", {{"cCode", Variant(code)}});
}

inline Currency QtyOnHand(int32_t item) {
  return MoneyOf("select qtyonhand from stokdat where record=:n", {{"n", Variant(item)}});
}

inline Currency Cents(int64_t cents) { return Currency::FromRaw(cents * 100); }

}  // namespace tb::testing_posting
