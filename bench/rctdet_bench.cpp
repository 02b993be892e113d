// The stock adjustment's save: one adjustment of 200 lines over 200 items costed first in,
// first out (each holding stock in its cost layers), increases, decreases and write-offs in turn,
// written as the entry form's Save writes it: header, lines, one stock movement per line with the
// item's quantity on hand, the cost-refresh flags and the user-log row, in one transaction.
//
//   BM_SaveNewAdjustment   a new adjustment: the number drawn, 200 lines and movements written
//   BM_ChangeAdjustment    the same adjustment saved again with every line changed: its 200
//                          movements reversed and deleted, the lines and movements written anew
//
// Goal: the save in under 1 s. (The save writes no cost layers: the stock-cost refresh values
// the movements later.)
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "bench/documentsbench.h"
#include "documents/rctdetsave.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

constexpr int kLines = 200;

class TAdjustmentWorld {
 public:
  TAdjustmentWorld() {
    Exec("update prefer set nextsano=1, saprefix='SA', salpad=5, rfshcost=False, autoassignonly=False");
    const int32_t batch = company_.AddBatch("SA", "MAY");
    SettingsBlock[slot::CurrentBatchId] = Variant(std::string("MAY"));
    SettingsBlock[slot::CurrentBatchRecord] = Variant(batch);
    SettingsBlock[slot::StockCostMethod] = Variant(std::string("FIFO"));
    SettingsBlock[slot::GstLockOn] = Variant(false);
    InCompanyTransaction({}, [&] {
      auto q = NewQuery();
      for (int i = 0; i < kLines; ++i) {
        SetQuerySql(*q,
                    "insert into stokdat (code, name, ums, qtyonhand, lot1, cost1, lot2, cost2) values (:cCode, "
                    ":cName, 'PCS', 100, 60, 2.00, 40, 2.50)",
                    {{"cCode", Variant("ITEM" + std::to_string(i))}, {"cName", Variant("Item " + std::to_string(i))}});
        q->ExecSQL();
      }
    });
    first_ = IntOf("select min(record) from stokdat where code like 'ITEM%'");
    batch_ = batch;
  }

  // 200 lines, one per item, the kinds in turn; `shift` varies the quantities.
  TStockAdjustment Adjustment(int shift) const {
    TStockAdjustment adj;
    adj.Date = EncodeDate(2026, 5, 15);
    adj.Desc = "Stock count";
    adj.Batch = batch_;
    for (int i = 0; i < kLines; ++i) {
      TAdjustmentLine line;
      line.Item = first_ + i;
      line.Qty = 1 + (i + shift) % 5;
      line.IsIncQty = i % 3 == 0;
      line.IsDecQty = i % 3 == 1;
      line.IsWriteOff = i % 3 == 2;
      if (line.IsIncQty) {
        line.UnitAmt = 2.25;
        line.NetAmt = line.Qty * 2.25;
        line.Expiry = EncodeDate(2027, 1, 31);
      }
      adj.Lines.push_back(line);
    }
    return adj;
  }

  TAdjustmentSaved Save(const TStockAdjustment& adj, bool adding) {
    TAdjustmentSaved saved;
    if (!SaveStockAdjustment(adj, adding, adding ? "Adding Stock Adjustment Data" : "Changing Stock Adjustment Data",
                             saved)) {
      throw std::runtime_error("the adjustment was not saved");
    }
    return saved;
  }

 private:
  bench_documents::TBenchCompany company_;
  int32_t first_ = 0;
  int32_t batch_ = 0;
};

TAdjustmentWorld& World() {
  static TAdjustmentWorld world;
  return world;
}

void BM_SaveNewAdjustment(benchmark::State& state) {
  TAdjustmentWorld& world = World();
  const TStockAdjustment adj = world.Adjustment(0);
  for (auto _ : state) {
    const TAdjustmentSaved saved = world.Save(adj, true);
    if (!saved.NumberAssigned) state.SkipWithError("no number was drawn");
  }
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(kLines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveNewAdjustment)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ChangeAdjustment(benchmark::State& state) {
  TAdjustmentWorld& world = World();
  TStockAdjustment adj = world.Adjustment(0);
  adj.Record = world.Save(adj, true).Record;
  int shift = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TStockAdjustment changed = world.Adjustment(++shift);
    changed.Record = adj.Record;
    changed.Number = "SA-CHANGED";
    state.ResumeTiming();
    world.Save(changed, false);
  }
  const int32_t moves = IntOf("select count(*) from stokmove where tranrecno=:n and trantype like 'STADJ%'",
                              {{"n", Variant(adj.Record)}});
  if (moves != kLines) state.SkipWithError("the change did not leave one movement per line");
  state.counters["lines_per_second"] = benchmark::Counter(
      static_cast<double>(kLines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChangeAdjustment)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace tb::documents
