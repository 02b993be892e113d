// The year-end closing over a company of 200,000 ledger rows, 10,000 invoices (plus 2,000 notes
// and 5,000 GL transactions) and 100,000 stock movements, all in the closed year.
//
//   BM_CloseKeepingData   the closing that keeps the closed data (its profit and loss rows move to
//                         retained earnings); counter close_s.
//   BM_CloseRemovingData  the closing that replaces the closed data by brought-forward rows and
//                         brings the stock ledger forward; counters close_s, then rebuild_s for
//                         the automatic ledger rebuild that follows it in the program, reported
//                         apart, and the rows left (gl_rows, ar_rows, movements).
// Both check that the general ledger still sums to nought.
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>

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

}  // namespace
}  // namespace tb
