// Allocating the cheque numbers 000001 to 100000 to one new cheque-writing bank and saving the
// bank, as the bank form's Allocate and Save run them (one transaction for the save).
//
//   BM_AllocateAndSaveChequeNumbers/100000  seconds for the allocation and the save together
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/forms/savetx.h"
#include "bench/benchcompany.h"
#include "ledger/cwbanksave.h"

namespace tb {
namespace {

void BM_AllocateAndSaveChequeNumbers(benchmark::State& state) {
  const int32_t last = static_cast<int32_t>(state.range(0));
  char end[16];
  std::snprintf(end, sizeof end, "%06d", last);
  bench::TBenchTables company;
  bool saved = false;
  for (auto _ : state) {
    ledger::TCwbank bank;
    bank.GlRecno = 1;
    ledger::TChequeList list;
    ledger::AllocateChequeNumbers(list, "000001", end);
    saved = SaveInTransaction(ledger::CwbankTables(), [&] { ledger::WriteCwbank(bank, {}, list); }, "not saved");
  }
  if (!saved) state.SkipWithError("the save failed");
}
BENCHMARK(BM_AllocateAndSaveChequeNumbers)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
