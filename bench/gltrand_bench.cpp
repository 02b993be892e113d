// The GL transaction entry form on a transaction of 200 lines: opening it in change mode (lines
// copied to the working table, totals), adding the 200th line through the line dialog, changing
// the first line, and recomputing the difference alone.
//
//   BM_GltrandTwoHundredLines   counters: open_ms, add_ms, change_ms, difference_ms (each the
//                               mean over the iterations)
//
// Goal: under 50 ms each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "bench/documentsbench.h"
#include "ledger/gltrand.h"
#include "ledger/gltrand2.h"
#include "ledger/gltranlines.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

void BM_GltrandTwoHundredLines(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  std::string rights = "_";
  for (int32_t c : {code::GlTransactionsChange, code::GlTransactionLinesAdd, code::GlTransactionLinesChange}) {
    rights += std::to_string(c) + "_";
  }
  Exec("update mnpsmain set modules=:m", {{"m", Variant(rights)}});
  const int32_t batch = company.UseBatch("GT", "B1");
  SettingsBlock[slot::GstOn] = Variant(true);
  SettingsBlock[slot::GstLockOn] = Variant(false);
  Exec("insert into glac (glcode, glname, gltype) values ('3100', 'Bank', 'BS')");
  Exec("insert into glac (glcode, glname, gltype) values ('6000', 'Expenses', 'PL')");
  const int32_t bank = IntOf("select record from glac where glcode='3100'");
  const int32_t expenses = IntOf("select record from glac where glcode='6000'");
  Exec("insert into gltran (trantype, trandate, tranno, desc, amt, batchrecno, entrytype, locked, cancelled, printed) "
       "values ('3', '2026-03-10', 'JV-BENCH', 'Bench', 9950.00, :b, 'N', False, False, False)",
       {{"b", Variant(batch)}});
  const int32_t rec = IntOf("select record from gltran where tranno='JV-BENCH'");
  for (int i = 0; i < 199; ++i) {
    const bool debit = i < 100;
    Exec("insert into gltran2 (gltranrecno, glrecno, debit, credit, taxrecno, taxdebit, taxcredit, farecno, "
         "fatrnrecno, isdebit, \"desc\") values (:g, :a, :dr, :cr, 0, 0.00, 0.00, 0, 0, False, 'line')",
         {{"g", Variant(rec)}, {"a", Variant(debit ? expenses : bank)}, {"dr", Variant(debit ? 99.5 : 0.0)},
          {"cr", Variant(debit ? 0.0 : 100.5)}});
  }
  double open = 0, add = 0, change = 0, difference = 0;
  int runs = 0;
  for (auto _ : state) {
    TTabraQuery* list = FindSharedQuery("qryGltran");
    list->Close();
    list->ParamByName("nBatchrecno1")->SetAsInteger(batch);
    list->ParamByName("nBatchrecno2")->SetAsInteger(batch);
    list->Open();
    list->Locate("record", Variant(rec), {});
    auto start = Clock::now();
    auto form = TForm::Create<TfrmGltrand>();
    form->SetTag(code::GlTransactionsChange);
    form->Show();
    open += Ms(start);
    company.Ui().OnModal("frmGltrand2", [&](TForm& f) {
      auto& dlg = static_cast<TfrmGltrand2&>(f);
      dlg.edtGlcode.SetText("3100");
      company.Ui().Click(dlg.cmdOK);  // the 200th line closes the dialog
    });
    start = Clock::now();
    company.Ui().Click(form->cmdAdd);
    add += Ms(start);
    company.Ui().OnModal("frmGltrand2", [&](TForm& f) {
      auto& dlg = static_cast<TfrmGltrand2&>(f);
      dlg.edtDebit.SetValue(Currency::FromInt(100));
      company.Ui().Click(dlg.cmdOK);
    });
    GlLines().First();
    start = Clock::now();
    company.Ui().Click(form->cmdChange);
    change += Ms(start);
    start = Clock::now();
    form->ComputeTotals();
    difference += Ms(start);
    // The 200th line takes the 0.50 that balances the 199; the first line's debit then goes from
    // 99.50 to 100.00, leaving a difference of 0.50.
    if (GlLines().RecordCount() != 200 || std::abs(form->Totals().Difference - 0.5) > 0.001) {
      static std::string why;
      why = "the lines were not kept: " + std::to_string(GlLines().RecordCount()) + " lines, difference " +
            std::to_string(form->Totals().Difference);
      state.SkipWithError(why.c_str());
    }
    company.Ui().ClearMessages();
    form->SetFieldsChanged(false);
    form->Close();
    ++runs;
  }
  state.counters["open_ms"] = open / runs;
  state.counters["add_ms"] = add / runs;
  state.counters["change_ms"] = change / runs;
  state.counters["difference_ms"] = difference / runs;
}
BENCHMARK(BM_GltrandTwoHundredLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tb::ledger
