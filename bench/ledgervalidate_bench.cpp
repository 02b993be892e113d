// "Validate Only" of the ledger validation over a company of 10,000 debtors' invoices of three
// lines, 2,000 credit and debit notes, 5,000 GL transactions of two lines, 100,000 stock
// movements and 200,000 ledger rows (150,000 GL rows, 50,000 debtors' ledger rows), all sound.
//
//   BM_ValidateOnly  one whole validation; counters: the seconds of each step that took at
//                    least a tenth of a second (step_<n>, named in the log printed to stderr) and
//                    faults (valerror rows, 0 on this company).
//   BM_ValidateWithFaults  the same with 2,000 orphaned invoices and 2,000 GL transactions without
//                    a description: 4,000 rows of valerror and 2,000 verdicts written.
//   BM_RebuildAndValidate  "Rebuild Followed By Validation" on the same company: the rebuild
//                    (removal, re-posting, costs, marks; one transaction) then the validation;
//                    counters: rebuild_s, validate_s, posted (GL, debtors' and stock rows written
//                    by the re-posting) and posted_per_s over the rebuild.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "bench/validationcompany.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraquery.h"
#include "maintenance/ledgerrebuild.h"
#include "maintenance/ledgervalidate.h"
#include "platform/rtl/datetime.h"

namespace tb {
namespace {

using bench::IntOf;
using bench::TTimedLog;
using bench::TValidationCompany;

// One validation of the company, its steps' seconds printed and counted.
void RunValidation(benchmark::State& state) {
  maintenance::TValidationSwitches on;
  on.ClearedRowsTable = "valbench";
  on.Gst = false;
  TTimedLog log;
  for (auto _ : state) {
    log.Steps.clear();
    benchmark::DoNotOptimize(maintenance::ValidateLedgers(log, on, false));
  }
  for (size_t i = 0; i < log.Steps.size(); ++i) {
    std::fprintf(stderr, "step_%zu %8.3f s  %s\n", i, log.Steps[i].second, log.Steps[i].first.c_str());
    if (log.Steps[i].second >= 0.1) state.counters["step_" + std::to_string(i)] = log.Steps[i].second;
  }
  state.counters["faults"] = IntOf("select count(*) from valerror");
}

void BM_ValidateOnly(benchmark::State& state) {
  TValidationCompany company;
  RunValidation(state);
}
BENCHMARK(BM_ValidateOnly)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same on the company with 2,000 debtors' invoices outside every batch (orphans: a row of
// valerror each) and 2,000 GL transactions without a description (the verdict written into the
// transaction and a row of valerror each); counters: faults.
void BM_ValidateWithFaults(benchmark::State& state) {
  TValidationCompany company;
  {
    auto q = NewQuery();
    q->SetSQL({"update sales set batchrecno=0 where record<=2000"});
    q->ExecSQL();
    q->SetSQL({"update gltran set \"desc\"='' where record<=2000"});
    q->ExecSQL();
  }
  RunValidation(state);
}
BENCHMARK(BM_ValidateWithFaults)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int32_t PostedRows() {
  return IntOf("select count(*) from gledger") + IntOf("select count(*) from arledger") +
         IntOf("select count(*) from stokmove");
}

void BM_RebuildAndValidate(benchmark::State& state) {
  TValidationCompany company;
  bench::TRebuildSetup rebuild;
  const maintenance::TValidationSwitches& on = rebuild.On;
  TTimedLog log;
  double rebuildSeconds = 0, validateSeconds = 0;
  for (auto _ : state) {
    log.Steps.clear();
    const auto started = TTimedLog::TClock::now();
    maintenance::RebuildLedgers(log, on);
    const auto rebuilt = TTimedLog::TClock::now();
    benchmark::DoNotOptimize(maintenance::ValidateLedgers(log, on, true));
    rebuildSeconds = std::chrono::duration<double>(rebuilt - started).count();
    validateSeconds = std::chrono::duration<double>(TTimedLog::TClock::now() - rebuilt).count();
  }
  for (size_t i = 0; i < log.Steps.size(); ++i) {
    std::fprintf(stderr, "step_%zu %8.3f s  %s\n", i, log.Steps[i].second, log.Steps[i].first.c_str());
  }
  // The opening and external rows the removal keeps are not re-posted; this company has none.
  const int32_t posted = PostedRows();
  state.counters["rebuild_s"] = rebuildSeconds;
  state.counters["validate_s"] = validateSeconds;
  state.counters["posted"] = posted;
  state.counters["posted_per_s"] = rebuildSeconds > 0 ? posted / rebuildSeconds : 0;
  state.counters["faults"] = IntOf("select count(*) from valerror");
}
BENCHMARK(BM_RebuildAndValidate)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace tb
