// The transaction manager under load: one batch of debtors' invoices of 3 lines each (10,000 by
// default), each step timed on its own:
//
//   BM_OpenManager/<invoices>   create and show the manager and load the batch (the list shows)
//   BM_PageToEnd/<invoices>     Page Down in the list from the first row to the last
//   BM_Validate/<invoices>      Validate the batch: every invoice and line checked, verdicts written
//
// Each step runs once on a company built before it (one iteration: the set-up takes longer than
// the steps). Goals: the list shows in under 0.5 s, the validation takes under 10 s.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "bench/documentsbench.h"
#include "documents/rctbrow.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

// A company whose "BIG" batch of debtors' invoices holds `invoices` sound invoices.
class TInvoiceBatch {
 public:
  // The company is built before this body runs, so the statements work on its database. Accounts,
  // payment type, salesman, item and debtor go in first, because the invoices refer to them by
  // record number and those numbers exist only after the inserts.
  explicit TInvoiceBatch(int invoices) {
    // The accounts are emptied first, so the two codes added next cannot meet rows already there
    // and each look-up by glcode finds the new row.
    Exec("delete from glac");
    Exec("insert into glac (glcode, glname, gltype) values ('300-000', 'Trade debtors', 'DL')");
    Exec("insert into glac (glcode, glname, gltype) values ('500-000', 'Sales', 'PL')");
    Exec("insert into paytype (code, name) values ('CASH', 'Cash')");
    Exec("insert into sp (code, name) values ('S1', 'Salesman one')");
    Exec("insert into stokdat (code, name) values ('ITEM1', 'Widget')");
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'ABC TRADING')");
    const int32_t debtor = IntOf("select record from ardata where arpcode='D001'");
    const int32_t ctrl = IntOf("select record from glac where glcode='300-000'");
    const int32_t sales = IntOf("select record from glac where glcode='500-000'");
    const int32_t pay = IntOf("select record from paytype where code='CASH'");
    const int32_t sp = IntOf("select record from sp where code='S1'");
    const int32_t item = IntOf("select record from stokdat where code='ITEM1'");
    const int32_t batch = company_.AddBatch("DI", "BIG");
    // One transaction spans the whole batch: 10,000 invoices make 10,000 headers and 30,000 lines,
    // without a commit for each.
    InCompanyTransaction({}, [&] {
      auto header = NewQuery();
      auto line = NewQuery();
      for (int i = 1; i <= invoices; ++i) {
        char number[16];
        // Seven digits with leading zeros: i = 42 gives "B0000042", eight characters and the
        // terminator in a buffer of 16. The fixed width keeps text order the same as number order.
        std::snprintf(number, sizeof number, "B%07d", i);
        // The totals must agree with the lines inserted below: 3 lines of 10.00 with no tax make
        // 30.00 gross and net. Changing the number of lines or their price means changing these
        // amounts too.
        SetQuerySql(*header,
                    "insert into sales (invno, arprecno, date, batchrecno, userrecno, ctrlrecno, payrecno, "
                    "sprecno, grossamt, taxamt, netamt) values (:cNo, :nParty, '2026-03-10', :nBatch, :nUser, "
                    ":nCtrl, :nPay, :nSp, 30.00, 0.00, 30.00)",
                    {{"cNo", Variant(std::string(number))}, {"nParty", Variant(debtor)}, {"nBatch", Variant(batch)},
                     {"nUser", Variant(company_.User())}, {"nCtrl", Variant(ctrl)}, {"nPay", Variant(pay)},
                     {"nSp", Variant(sp)}});
        header->ExecSQL();
        // The lines need their header's record number, so it is read back straight after the
        // insert, before the next header takes a new one.
        const int32_t record = IntOf("select lastautoinc('sales') as record from sales top 1");
        for (int l = 0; l < 3; ++l) {
          SetQuerySql(*line,
                      "insert into salesdet (salerecno, glrecno, stkrecno, maindesc, adddesc, qty, unitp, grossamt, "
                      "taxamt, total) values (:nSale, :nGl, :nItem, 'Widget', 'Blue widget', 1, 10.00, 10.00, "
                      "0.00, 10.00)",
                      {{"nSale", Variant(record)}, {"nGl", Variant(sales)}, {"nItem", Variant(item)}});
          line->ExecSQL();
        }
      }
    });
  }

  bench_documents::TBenchCompany& Company() { return company_; }

  // The form works on this object's company, so the caller has to destroy the form before the
  // batch object.
  std::unique_ptr<TfrmRctbrow> OpenManager() {
    auto f = TForm::Create<TfrmRctbrow>(code::DebtorsInvoicesManage);
    f->Show();
    f->SelectBatch("BIG");
    return f;
  }

 private:
  bench_documents::TBenchCompany company_;
};

// The timed part is OpenManager alone; building the company and tearing it down happen with the
// timer paused.
void BM_OpenManager(benchmark::State& state) {
  const int invoices = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<TInvoiceBatch>(invoices);
    state.ResumeTiming();
    auto f = world->OpenManager();
    state.PauseTiming();
    // The list holds one row per invoice, not per line, so 10,000 are expected here and not
    // 30,000.
    if (f->grdList.RecordCount() != invoices) state.SkipWithError("the list does not hold the batch");
    // The form goes before the company whose data it shows. The timer is then resumed, because the
    // benchmark loop stops it itself on leaving and expects it to be running.
    f->Close();
    f.reset();
    world.reset();
    state.ResumeTiming();
  }
}

void BM_PageToEnd(benchmark::State& state) {
  const int invoices = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<TInvoiceBatch>(invoices);
    auto f = world->OpenManager();
    f->grdList.SetFocus();
    int presses = 0;
    state.ResumeTiming();
    // The count of presses bounds the loop: if a press stopped moving the row, it would end after
    // as many presses as there are invoices and the check below would report it. With one row per
    // press, 9,999 presses already reach the end of 10,000 rows.
    while (f->grdList.FocusedRow() < f->grdList.RowCount() - 1 && presses < invoices) {
      world->Company().Ui().Press(f->grdList, VK_NEXT);
      ++presses;
    }
    state.PauseTiming();
    state.counters["pages"] = presses;
    if (f->grdList.FocusedRow() != f->grdList.RowCount() - 1) state.SkipWithError("the last row was not reached");
    f->Close();
    f.reset();
    world.reset();
    state.ResumeTiming();
  }
}

void BM_Validate(benchmark::State& state) {
  const int invoices = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<TInvoiceBatch>(invoices);
    auto f = world->OpenManager();
    state.ResumeTiming();
    // The handler is called directly, and the verdict is read from the last message as soon as it
    // returns.
    f->cmdValidateClick();
    state.PauseTiming();
    // The text is compared exactly, so rewording the message in the manager makes this run report
    // an error that quotes the new text.
    if (world->Company().Ui().LastMessage().Text != "Validation completed without errors") {
      state.SkipWithError(("unexpected verdict: " + world->Company().Ui().LastMessage().Text).c_str());
    }
    f->Close();
    f.reset();
    world.reset();
    state.ResumeTiming();
  }
  // A rate counter is divided by the measured time: 10,000 invoices in 4 s show as 2,500 per
  // second.
  state.counters["invoices_per_second"] =
      benchmark::Counter(static_cast<double>(invoices) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Real time is used so that waiting for the disk counts, which CPU time would leave out.
BENCHMARK(BM_OpenManager)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PageToEnd)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Validate)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace tb::documents
