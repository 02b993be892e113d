// The bank reconciliation over one bank account of 50,000 postings: the extraction into the
// working copy (goal 2 s) and the write-back after 100 rows were marked (goal 0.5 s).
//
//   BM_BankrecExtract    the 50,000 rows copied into the working copy
//   BM_BankrecWriteBack  100 marks written back in one transaction
#include <benchmark/benchmark.h>

#include <memory>

#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "ledger/bankrecrules.h"

namespace tb {
namespace {

// Fills one company with postings on a single bank account, then times both directions of its
// reconciliation. Company() builds that data once and both benchmarks share it; ExtractBankRows
// fills the working table and WriteBackMarks takes the marks from there back to the ledger. The
// write-back benchmark therefore extracts first, outside its timed loop. Each benchmark checks its
// row count, so a run that did too little work is reported as an error.
constexpr int kRows = 50000;
const TDateTime kStart = EncodeDate(2024, 1, 1);

struct TBankCompany {
  TBankCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    InCompanyTransaction({"gledger"}, [] {
      auto row = NewQuery();
      row->SetSQLText("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype, cleared) values "
                      "(1, :d, :n, :dr, :cr, 'GLTRAN', False)");
      row->Prepare();
      for (int i = 0; i < kRows; ++i) {
        const bool debit = i % 3 == 0;
        // Dates run from day 0 to day 699 after kStart, so the 800-day window both benchmarks ask
        // for holds every row.
        row->ParamByName("d")->SetAsDate(kStart + i % 700);
        row->ParamByName("n")->SetAsString("JV" + std::to_string(i));
        row->ParamByName("dr")->SetAsFloat(debit ? 10.0 + i % 100 : 0.0);
        row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : 10.0 + i % 100);
        row->ExecSQL();
      }
      row->UnPrepare();
    });
  }
  bench::TBenchTables tables;
};

// Built at the first call, which both benchmarks make before their loops, so the inserts are not
// timed.
TBankCompany& Company() {
  static TBankCompany company;
  return company;
}

void BM_BankrecExtract(benchmark::State& state) {
  Company();
  int32_t rows = 0;
  for (auto _ : state)
    rows = ledger::ExtractBankRows(1, kStart, kStart + 800, ledger::TBankrecStatus::All);
  if (rows != kRows) state.SkipWithError("not every row was extracted");
}
BENCHMARK(BM_BankrecExtract)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_BankrecWriteBack(benchmark::State& state) {
  Company();
  ledger::ExtractBankRows(1, kStart, kStart + 800, ledger::TBankrecStatus::All);
  int32_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto q = NewQuery();
    // Flipping cleared, rather than setting it, makes each of the 100 rows differ from its
    // extracted value. The update runs while the timer is paused, since only the write-back is
    // measured.
    SetQuerySql(*q, "update " + ledger::BankrecWorkTable() +
                        " set cleared=not cleared, cleardate=:d where record<=100",
                {{"d", Variant::FromDate(kStart + 30)}});
    q->ExecSQL();
    state.ResumeTiming();
    written = ledger::WriteBackMarks();
  }
  if (written != 100) state.SkipWithError("not 100 marks written");
}
BENCHMARK(BM_BankrecWriteBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb
