// Posting debtors' invoices through the posting primitives, as a document save does: each
// invoice in a transaction of its own; per line a GL credit, a debtors' ledger row (with the
// invoice group's remaining amount recomputed) and a stock movement (with the item's quantity
// on hand updated); per invoice a GL debit on the control account.
//
//   BM_PostInvoices/<lines per invoice>  10,000 lines a run; counter lines_per_second
//   BM_PostGeneralLedger                  one gledger row a call, no transaction of the caller's
//   BM_PostArApLedger                     one arledger row of a new group a call
//   BM_PostStockMovement                  one movement of one item a call
//   BM_Commit                             an empty transaction over the invoice's tables
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/data/datasql.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/stockpost.h"
#include "app/posting/testing/postdocs.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"

namespace tb {
namespace {

// A fresh company directory with every table, the data-directory database connected, 20 items.
class TPostingCompany : public bench::TBenchTables {
 public:
  TPostingCompany() {
    for (int i = 0; i < 20; ++i) {
      ExecDataSql("insert into stokdat (code, qtyonhand) values ('ITEM" + std::to_string(i) +
                  "', 1000000)");
    }
  }
};

testing_posting::TInvoice Invoice(int32_t record, int lines) {
  testing_posting::TInvoice inv;
  inv.Record = record;
  inv.Number = "INV" + std::to_string(record);
  inv.Party = 1 + record % 50;
  inv.Date = 46000 + record % 300;
  inv.SalesAccount = 101;
  inv.ControlAccount = 102;
  for (int l = 0; l < lines; ++l) {
    inv.Lines.push_back({1 + (record + l) % 20, Currency::FromInt(1 + l % 3),
                         Currency::FromRaw(int64_t{100} * (1234 + 17 * l))});
  }
  return inv;
}

void BM_PostInvoices(benchmark::State& state) {
  const int perInvoice = static_cast<int>(state.range(0));
  constexpr int kLines = 10000;
  int64_t lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto company = std::make_unique<TPostingCompany>();
    state.ResumeTiming();
    for (int32_t record = 1; record <= kLines / perInvoice; ++record) {
      testing_posting::PostInvoice(Invoice(record, perInvoice), 1);
    }
    lines += kLines;
    state.PauseTiming();
    company.reset();
    state.ResumeTiming();
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PostInvoices)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1)
    ->UseRealTime();

// The primitives one at a time on one company (rows accumulate across iterations).
TPostingCompany& SharedCompany() {
  static TPostingCompany company;
  return company;
}

void BM_PostGeneralLedger(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostGeneralLedger({Variant(int32_t{101}), Variant::FromDate(46000), Variant("INV"),
                       Variant(""), Variant("DEBTOR"), Variant(""), Variant(Currency{}),
                       Variant(Currency::FromInt(12)), Variant(Currency{}), Variant(Currency{}),
                       Variant(int32_t{0}), Variant("INV"), Variant(n), Variant(int32_t{1}),
                       Variant(false), Variant(int32_t{0}), Variant(int32_t{1})});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostGeneralLedger)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_PostArApLedger(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostArApLedger({Variant(int32_t{1 + n % 50}), Variant::FromDate(46000),
                    Variant("B" + std::to_string(n)), Variant("B"), Variant(""),
                    Variant(Currency{}), Variant(Currency::FromInt(12)), Variant(Currency{}),
                    Variant("INV"), Variant(n), Variant(int32_t{1}), Variant(false),
                    Variant(int32_t{0}), Variant("ar")});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostArApLedger)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_PostStockMovement(benchmark::State& state) {
  SharedCompany();
  int32_t n = 0;
  for (auto _ : state) {
    ++n;
    PostStockMovement({Variant(int32_t{1 + n % 20}), Variant(int32_t{1}), Variant::FromDate(46000),
                       Variant::FromDate(0), Variant("INV"), Variant("DEBTOR"),
                       Variant(Currency{}), Variant(Currency::FromInt(1)), Variant(Currency{}),
                       Variant(Currency{}), Variant(Currency{}), Variant(Currency::FromInt(12)),
                       Variant("INV"), Variant(n), Variant(int32_t{1}), Variant(false),
                       Variant(Currency{}), Variant(int32_t{0})});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PostStockMovement)->Unit(benchmark::kMicrosecond)->Iterations(3000)->UseRealTime();

void BM_Commit(benchmark::State& state) {
  SharedCompany();
  for (auto _ : state) {
    InCompanyTransaction(testing_posting::InvoiceTables(), [] {});
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Commit)->Unit(benchmark::kMicrosecond)->Iterations(1000)->UseRealTime();

}  // namespace
}  // namespace tb
