// The stock-cost refresh in all-items mode over a company of 2,000 items and 200,000 movements
// (per item 100: receipts, issues and returns on 25 days), each item reset and replayed in its
// own transaction, as the refresh form's job runs it.
//
//   BM_RefreshAllItems/2000/200000  counters: movements_per_second
#include <benchmark/benchmark.h>

#include <string>

#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "stock/rfshcost.h"

namespace tb {
namespace {

// Times a full stock-cost replay over generated data. Fill writes the costing method, the items
// and their movements in one transaction; the benchmark then refreshes all items and checks the
// returned count against the number asked for. movements must be a multiple of items: 200,000 over
// 2,000 gives 100 each, while a remainder would be dropped by the division and fail that check.
void Fill(int items, int movements) {
  InCompanyTransaction({"stokdat", "stokmove", "prefer"}, [&] {
    RunSql("insert into prefer (stkcostmethod) values ('FIFO')");
    auto item = NewQuery();
    SetQuerySql(*item, "insert into stokdat (code, name) values (:cCode, :cCode)");
    item->Prepare();
    for (int i = 0; i < items; ++i) {
      item->ParamByName("cCode")->SetAsString("S" + std::to_string(100000 + i));
      item->ExecSQL();
    }
    auto move = NewQuery();
    SetQuerySql(*move,
                "insert into stokmove (stkrecno, trandate, qty, unitamt, netamt, trantype, isin, isreceipt, isissue) "
                "values (:nItem, :dDate, :nQty, :nUnit, :nNet, :cType, :lIn, :lReceipt, :lIssue)");
    move->Prepare();
    const int perItem = movements / items;
    for (int i = 0; i < items; ++i) {
      for (int m = 0; m < perItem; ++m) {
        // Each group of four adds 10, takes out 4 twice and brings 1 back, so the stock grows by 3
        // and does not fall below zero: an item ends at 75.
        const int kind = m % 4;  // receipt, issue, issue, return
        const Currency qty = Currency::FromInt(kind == 0 ? 10 : kind == 3 ? 1 : 4);
        // 37 shares no factor with 4, so the 25 receipts of an item (m = 0, 4, up to 96) get 25
        // different unit prices.
        const Currency unit = Currency::FromRaw(10000 + 100 * (m % 37));
        // Counts on the items' record numbers running from 1 in the order they were inserted.
        move->ParamByName("nItem")->SetAsInteger(i + 1);
        // Four movements share a date, so m from 0 to 99 covers 25 days in a row.
        move->ParamByName("dDate")->SetAsDateTime(46023 + m / 4);
        move->ParamByName("nQty")->SetAsBCD(qty);
        move->ParamByName("nUnit")->SetAsBCD(kind == 0 ? unit : Currency{});
        move->ParamByName("nNet")->SetAsBCD(kind == 0 ? qty * unit : Currency{});
        move->ParamByName("cType")->SetAsString(kind == 0 ? "APINV" : kind == 3 ? "ARCN" : "INV");
        move->ParamByName("lIn")->SetAsBoolean(kind == 0 || kind == 3);
        move->ParamByName("lReceipt")->SetAsBoolean(kind == 0);
        move->ParamByName("lIssue")->SetAsBoolean(false);
        move->ExecSQL();
      }
    }
  });
}

void BM_RefreshAllItems(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  const int movements = static_cast<int>(state.range(1));
  bench::TBenchTables company;
  Fill(items, movements);
  stock::TRefreshCount count;
  for (auto _ : state) count = stock::RefreshStockCosts({.AllItems = true}, nullptr);
  if (count.Movements != movements) state.SkipWithError("not every movement was replayed");
  // kIsRate only divides by the time, so the count of one refresh is multiplied by the iterations
  // here.
  state.counters["movements_per_second"] =
      benchmark::Counter(static_cast<double>(count.Movements) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RefreshAllItems)->Args({2000, 200000})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
