// A consignment company with debtors' invoices to import consignment documents from, for the
// import's tests. Not part of the product.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "stock/testing/csnworld.h"

namespace tb::stock::testing {

class TImpcsnTest : public TConsignTest {
 protected:
  // An invoice of the debtor on the day with lines of (item, qty); its record.
  int32_t Invoiced(const std::string& invno, int day, const std::vector<std::pair<int32_t, int64_t>>& lines) {
    Run("insert into sales (arprecno, date, invno, netamt) values (:p, :d, :i, 10)",
        {{"p", Variant(debtor)}, {"d", Variant::FromDate(Day(day))}, {"i", Variant(invno)}});
    const int32_t r = LastAutoIncRecord("sales");
    for (const auto& [item, qty] : lines) {
      Run("insert into salesdet (salerecno, stkrecno, maindesc, qty, unitp) values (:s, :k, 'SOLD', :q, 2)",
          {{"s", Variant(r)}, {"k", Variant(item)}, {"q", Variant(Units(qty))}});
    }
    return r;
  }
  // The batch of module DN the import files its deliveries under.
  void Batch() {
    Run("insert into batch (batchid, description, module, startdate, enddate) values ('DN1', 'CSN', 'DN', :a, :b)",
        {{"a", Variant::FromDate(Day(1))}, {"b", Variant::FromDate(Day(28))}});
  }
};

}  // namespace tb::stock::testing
