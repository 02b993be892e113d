// Stock items and movements for the stock tests, posted through the real posting primitive
// (PostStockMovement) so that each movement carries the flags and quantity effect posting gives
// it. Not part of the product.
#pragma once

#include <cstdint>
#include <string>

#include "app/posting/postingarray.h"
#include "app/posting/stockpost.h"
#include "app/posting/testing/postingtest.h"
#include "app/services/sqlrun.h"
#include "platform/rtl/currency.h"

namespace tb::stock::testing {

using testing_posting::AddItem;
using testing_posting::IntOf;
using testing_posting::MoneyOf;
using testing_posting::QtyOnHand;

// Whole units and hundredths as Currency.
inline Currency Units(int64_t n) { return Currency::FromInt(n); }
inline Currency Cents(int64_t cents) { return Currency::FromRaw(cents * 100); }

// Day numbers of the tests: the 1st, 2nd, 3rd ... of one month.
inline constexpr double kDay1 = 46023;  // 01/01/2026
inline double Day(int n) { return kDay1 + n - 1; }

// Posts one movement of kind `kind` (APINV, INV, ARCN, STADJ, CSN ...) of qty at unitamt on the
// day; tranrecno links it to its document. The net amount is the rounded product.
inline void PostMove(int32_t item, const std::string& kind, Currency qty, Currency unitamt,
                     double day, int32_t tranrecno = 1) {
  const Currency net =
      Currency::FromExtended(static_cast<double>(qty.ToExtended() * unitamt.ToExtended()));
  PostStockMovement({Variant(item), Variant(int32_t{-1}), Variant::FromDate(day),
                     Variant::FromDate(0), Variant("REF"), Variant("TEST"), Variant(Currency{}),
                     Variant(qty), Variant(unitamt), Variant(Currency{}), Variant(Currency{}),
                     Variant(net), Variant(kind), Variant(tranrecno), Variant(int32_t{-1}),
                     Variant(kind == "STOB"), Variant(Currency{}), Variant(int32_t{0})});
}

// A column of the item's row as Currency.
inline Currency ItemMoney(int32_t item, const std::string& column) {
  return MoneyOf("select " + column + " from stokdat where record=:n", {{"n", Variant(item)}});
}
inline bool ItemFlagged(int32_t item) {
  return IntOf("select count(*) from stokdat where record=:n and rfshcost", {{"n", Variant(item)}}) == 1;
}
inline bool CompanyFlagged() { return IntOf("select count(*) from prefer where rfshcost") > 0; }

// Sets the company's costing method.
inline void UseCostMethod(const std::string& method) {
  auto q = NewQuery();
  SetQuerySql(*q, "update prefer set stkcostmethod=:c", {{"c", Variant(method)}});
  q->ExecSQL();
}

}  // namespace tb::stock::testing
