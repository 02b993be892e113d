// Warranty-claim billing: 5,000 claims under 1,000 warranties of 200 debtors, priced against
// the warranties' limits into unnumbered invoices (one transaction), then every invoice numbered
// and posted to the debtors' ledger, stock and general ledger (one transaction per invoice).
//
//   BM_GenerateAndAssignWarrantyInvoices   counters: generate_s, assign_s, invoices
//
// Goal: under 30 s for both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/documentsbench.h"
#include "claims/genwcbrules.h"
#include "claims/wcbillrules.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

// Seeds a fresh company with accounts, debtors, items, warranties and claims, then times two steps
// over that data: generating the invoices, then assigning them. The order matters, as the second
// step works on the invoices the first leaves. The seeding stands before the state loop, so
// neither counter includes it.
void BM_GenerateAndAssignWarrantyInvoices(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  Exec("insert into glac (glcode, glname, gltype) values ('3300', 'Trade Debtors', 'DL')");
  Exec("insert into glac (glcode, glname, gltype) values ('5000', 'Warranty Recoveries', 'PL')");
  const int32_t debtors = IntOf("select record from glac where glcode='3300'");
  const int32_t sales = IntOf("select record from glac where glcode='5000'");
  Exec("update prefer set defdrctrl=:d, invprefix='INV', nextinvno=1, invlpad=6", {{"d", Variant(debtors)}});
  for (int i = 0; i < 200; ++i)
    Exec("insert into ardata (arpcode, arpname) values (:c, :c)", {{"c", Variant("D" + std::to_string(i))}});
  for (int i = 0; i < 5; ++i)
    Exec("insert into stokdat (code, name, qtyonhand) values (:c, :c, 100000)",
         {{"c", Variant("ITEM" + std::to_string(i))}});
  // The lowest record is the base for the offsets used below, which relies on the inserts above
  // having taken consecutive record numbers.
  const int32_t firstDebtor = IntOf("select min(record) from ardata");
  const int32_t firstItem = IntOf("select min(record) from stokdat");
  // w % 200 deals the warranties round the debtors: debtor 0 gets w = 0, 200, 400, 600 and 800, so
  // each has 5 warranties and 25 claims.
  for (int w = 0; w < 1000; ++w) {
    Exec("insert into warranty (wno, arprecno, stkrecno, pdate, enddate) values (:w, :a, :s, '2026-01-01', "
         "'2026-12-31')",
         {{"w", Variant("W" + std::to_string(10000 + w))},
          {"a", Variant(firstDebtor + w % 200)},
          {"s", Variant(firstItem)}});
    // The newest warranty has the highest record, so this must run before another is inserted.
    const int32_t wrec = IntOf("select max(record) from warranty");
    Exec("insert into wperiod (wrecno, stkrecno, maxqty, unitcost, enddate) values (:w, :s, 2, 50, '2026-09-30')",
         {{"w", Variant(wrec)}, {"s", Variant(firstItem)}});
    // The five claims differ in item and date. c = 0, 2 and 4 name the item of the wperiod row, c
    // = 1 and 3 the next item. The dates run 1 February, April, June, August and October, so c = 4
    // falls after the period's end of 30 September but within the warranty.
    for (int c = 0; c < 5; ++c) {
      Exec("insert into wclaims (tranno, wrecno, stkrecno, trandate, qty, unitcost, totalcost, \"desc\", tobill, "
           "invrecno) values (:t, :w, :s, :d, 1, 60, 60, 'Repair', True, -1)",
           {{"t", Variant("WC" + std::to_string(w * 5 + c))},
            {"w", Variant(wrec)},
            {"s", Variant(firstItem + c % 2)},
            {"d", Variant::FromDate(EncodeDate(2026, 2 + 2 * c, 1))}});
    }
  }
  double generate = 0, assign = 0;
  int invoices = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    TGenerateOptions o;
    o.EndDate = o.DocDate = EncodeDate(2026, 12, 31);
    o.Account = sales;
    invoices = GenerateWarrantyInvoices(o).Documents;
    generate = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    const int assigned = AssignBills(TBillMode::Warranty);
    assign = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One invoice per debtor is expected, and each must also be assigned.
    if (invoices != 200 || assigned != invoices) state.SkipWithError("unexpected invoice count");
  }
  state.counters["generate_s"] = generate;
  state.counters["assign_s"] = assign;
  state.counters["invoices"] = invoices;
}
// A single iteration, because the claims are seeded once and the first pass bills them.
BENCHMARK(BM_GenerateAndAssignWarrantyInvoices)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tb::claims
