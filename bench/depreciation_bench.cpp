// The depreciation run over 1,000 assets taken over with opening balances, charged for the 12
// months of 2026 in one run (12,000 asset-months: each one GL transaction of two lines, its two
// ledger rows, an asset-ledger row and the asset's update, one engine transaction each).
//
//   BM_DepreciationRun  one whole run on a fresh company; counter: asset_months_per_second
//                       (goal: at least 200).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/documentsbench.h"
#include "maintenance/assetrules.h"
#include "maintenance/compdpnrules.h"

namespace tb {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

constexpr int kAssets = 1000, kMonths = 12;

void Seed() {
  for (const char* code : {"OB", "NEW", "DEPN"}) {
    Exec("insert into atrntype (code, name) values (:c, :c)", {{"c", Variant(code)}});
  }
  Exec("insert into glac (glcode, glname, gltype, fincategory) values ('1510', 'Accumulated', 'BS', 'AD')");
  Exec("insert into glac (glcode, glname, gltype) values ('6100', 'Depreciation', 'PL')");
  Exec("insert into assetcat (code, name, depnrate, depnrated, odepnrate, depnrecno, dprovrecno, catnextno, catlpad) "
       "values ('PLANT', 'Plant', 20, '2000-01-01', 20, :d, :p, 1, 5)",
       {{"d", Variant(IntOf("select record from glac where glcode='6100'"))},
        {"p", Variant(IntOf("select record from glac where glcode='1510'"))}});
  const int32_t plant = IntOf("select record from assetcat where code='PLANT'");
  InCompanyTransaction(maintenance::AssetSaveTables(), [&] {
    for (int i = 0; i < kAssets; ++i) {
      maintenance::TAssetData a;
      a.Catrecno = plant;
      a.Code = "A" + std::to_string(i);
      a.Name = a.Code;
      a.Pdate = a.Keyindate = EncodeDate(2025, 1, 1);
      a.Pcost = 12000 + i;
      a.Ob = true;
      maintenance::SaveAsset(a);
    }
  });
}

void BM_DepreciationRun(benchmark::State& state) {
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bench_documents::TBenchCompany company;
    SettingsBlock[slot::BatchesOn] = Variant(false);
    Seed();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    const int32_t processed =
        maintenance::RunDepreciation({.Start = EncodeDate(2026, 1, 1), .End = EncodeDate(2026, 12, 31)});
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(processed);
  }
  state.counters["asset_months_per_second"] =
      benchmark::Counter(static_cast<double>(kAssets) * kMonths * static_cast<double>(state.iterations()) / seconds);
}
BENCHMARK(BM_DepreciationRun)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tb
