// The year-end closing over a company of 200,000 ledger rows, 10,000 invoices (plus 2,000 notes
// and 5,000 GL transactions) and 100,000 stock movements, all in the closed year.
//
//   BM_CloseKeepingData   the closing that keeps the closed data (its profit and loss rows move to
//                         retained earnings); counter close_s.
//   BM_CloseRemovingData  the closing that replaces the closed data by brought-forward rows and
//                         brings the stock ledger forward; counters close_s, then rebuild_s for
//                         the automatic ledger rebuild that follows it in the program, reported
//                         apart, and the rows left (gl_rows, ar_rows, movements).
//   BM_CloseRemovingStaleStock/<items>/<movements>
//                         the same closing (without the rebuild) when as many more items, each
//                         marked for a stock-cost refresh, hold as many more movements (receipts,
//                         issues charged at their selling price and returns), so the closing
//                         values them before bringing them forward; counters close_s, items_left
//                         (still marked afterwards: 0) and movements.
// Both check that the general ledger still sums to nought.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "app/services/sqlrun.h"
#include "bench/validationcompany.h"
#include "maintenance/closeglrules.h"
#include "maintenance/ledgerrebuild.h"

namespace tb {
namespace {

using bench::Exec;
using bench::IntOf;
using bench::TTimedLog;
using bench::TValidationCompany;
using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point from) { return std::chrono::duration<double>(TClock::now() - from).count(); }

// The company closes the calendar year 2026.
void PrepareTheYear() {
  Exec("update prefer set fiscalmonth1=1, currentyear=2026");
}

void CheckBalanced() {
  auto q = NewQuery();
  SetQuerySql(*q, "select sum(debit)-sum(credit) from gledger");
  q->Open();
  if (!q->Eof() && !q->Fields()[0]->IsNull() && q->Fields()[0]->AsCurrency() != Currency{}) {
    throw std::runtime_error("the general ledger no longer sums to nought");
  }
}

void BM_CloseKeepingData(benchmark::State& state) {
  TValidationCompany company;
  PrepareTheYear();
  TTimedLog log;
  double seconds = 0;
  for (auto _ : state) {
    const auto started = TClock::now();
    maintenance::CloseYear({.Date = EncodeDate(2026, 12, 31), .KeepData = true, .Module = "Bench"}, log);
    seconds = Seconds(started);
  }
  CheckBalanced();
  state.counters["close_s"] = seconds;
}
BENCHMARK(BM_CloseKeepingData)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CloseRemovingData(benchmark::State& state) {
  TValidationCompany company;
  PrepareTheYear();
  bench::TRebuildSetup rebuild;
  const maintenance::TValidationSwitches& on = rebuild.On;
  TTimedLog log;
  double closeSeconds = 0, rebuildSeconds = 0;
  for (auto _ : state) {
    const auto started = TClock::now();
    maintenance::CloseYear({.Date = EncodeDate(2026, 12, 31), .KeepData = false, .Module = "Bench"}, log);
    closeSeconds = Seconds(started);
    const auto rebuilding = TClock::now();
    maintenance::RebuildLedgers(log, on);
    rebuildSeconds = Seconds(rebuilding);
  }
  CheckBalanced();
  state.counters["close_s"] = closeSeconds;
  state.counters["rebuild_s"] = rebuildSeconds;
  state.counters["gl_rows"] = IntOf("select count(*) from gledger");
  state.counters["ar_rows"] = IntOf("select count(*) from arledger");
  state.counters["movements"] = IntOf("select count(*) from stokmove");
}
BENCHMARK(BM_CloseRemovingData)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Adds the items marked for a refresh, each with movements / items movements in the closed year:
// receipts of ten, two issues of four charged at three times the cost, and returns of one.
void AddStaleItems(int items, int movements) {
  InCompanyTransaction({"stokdat", "stokmove", "prefer"}, [&] {
    Exec("update prefer set stkcostmethod='FIFO', rfshcost=True");
    const int32_t first = IntOf("select max(record) from stokdat") + 1;
    bench::TInsert item("insert into stokdat (code, name, qtyonhand, nonstock, rfshcost) values (:c, :c, 0, False, "
                        "True)");
    for (int i = 0; i < items; ++i) item.Set("c", Variant("S" + std::to_string(100000 + i))).Run();
    bench::TInsert move("insert into stokmove (stkrecno, trandate, ref, qty, unitamt, netamt, trantype, isin, "
                        "isreceipt, isissue, ob) values (:s, :d, 'M', :q, :u, :n, :t, :in, :r, :out, False)");
    const int perItem = movements / items;
    for (int i = 0; i < items; ++i) {
      for (int m = 0; m < perItem; ++m) {
        const int kind = m % 4;  // receipt, issue, issue, return
        const Currency qty = Currency::FromInt(kind == 0 ? 10 : kind == 3 ? 1 : 4);
        const Currency cost = Currency::FromRaw(10000 + 100 * (m % 37));
        const Currency unit = kind == 3 ? Currency{} : kind == 0 ? cost : cost * Currency::FromInt(3);
        move.Set("s", Variant(first + i)).Set("d", Variant::FromDate(EncodeDate(2026, 1, 1) + m / 4))
            .Set("q", Variant(qty)).Set("u", Variant(unit)).Set("n", Variant(qty * unit))
            .Set("t", Variant(std::string(kind == 0 ? "APINV" : kind == 3 ? "ARCN" : "INV")))
            .Set("in", Variant(kind == 0 || kind == 3)).Set("r", Variant(kind == 0))
            .Set("out", Variant(kind == 1 || kind == 2)).Run();
      }
    }
  });
}

void BM_CloseRemovingStaleStock(benchmark::State& state) {
  TValidationCompany company;
  PrepareTheYear();
  AddStaleItems(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  TTimedLog log;
  double seconds = 0;
  for (auto _ : state) {
    const auto started = TClock::now();
    maintenance::CloseYear({.Date = EncodeDate(2026, 12, 31), .KeepData = false, .Module = "Bench"}, log);
    seconds = Seconds(started);
  }
  state.counters["close_s"] = seconds;
  state.counters["items_left"] = IntOf("select count(*) from stokdat where rfshcost");
  state.counters["movements"] = IntOf("select count(*) from stokmove");
}
BENCHMARK(BM_CloseRemovingStaleStock)->Args({3000, 30000})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tb
