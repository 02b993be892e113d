// The audit of posted transactions on a GL account of 200,000 postings: the form opened on the
// account until its first page of rows is on display (the grid's first 30 rows read) with the
// footer's count and sums, and a change of the date range reloading it. Goal: 1 s each.
//
//   BM_DrilldownFirstPage   counters: show_ms (the form shown on the account, first page read),
//                           range_ms (the range narrowed to one year and the first page read)
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/services/sqlrun.h"
#include "bench/documentsbench.h"
#include "engine/components/tabraquery.h"
#include "ledger/drilldown.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 200000;
constexpr int kPage = 30;

double Ms(Clock::time_point from) { return std::chrono::duration<double, std::milli>(Clock::now() - from).count(); }

void ReadFirstPage(TfrmDrilldown& form) {
  for (int r = 0; r < kPage; ++r) benchmark::DoNotOptimize(form.grdGrid.RecordValue(r, "tranno"));
}

void BM_DrilldownFirstPage(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  const int32_t batch = company.AddBatch("GT", "B1");
  Exec("update prefer set fiscalmonth1=1, currentyear=2020");
  ProgramDate = EncodeDate(2026, 3, 10);
  Exec("insert into glac (glcode, glname, gltype) values ('100-000', 'SALES', 'PL')");
  Exec("insert into glac (glcode, glname, gltype) values ('200-000', 'BANK', 'BS')");
  const int32_t account = IntOf("select record from glac where glcode='100-000'");
  const TDateTime start = EncodeDate(2020, 1, 1);
  InCompanyTransaction({"gledger"}, [&] {
    auto row = NewQuery();
    row->SetSQLText("insert into gledger (glrecno, trandate, tranno, sdesc, debit, credit, trantype, tranrecno, "
                    "batchrecno) values (:g, :d, :n, :s, :dr, :cr, 'GLTRAN', :t, :b)");
    row->Prepare();
    for (int i = 0; i < kRows; ++i) {
      const bool debit = i % 3 == 0;
      row->ParamByName("g")->SetAsInteger(account);
      row->ParamByName("d")->SetAsDate(start + i % 2200);
      row->ParamByName("n")->SetAsString("JV" + std::to_string(i));
      row->ParamByName("s")->SetAsString("Posting " + std::to_string(i));
      row->ParamByName("dr")->SetAsFloat(debit ? 10.0 + i % 100 : 0.0);
      row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : 10.0 + i % 100);
      row->ParamByName("t")->SetAsInteger(i + 1);
      row->ParamByName("b")->SetAsInteger(batch);
      row->ExecSQL();
    }
    row->UnPrepare();
  });
  double show = 0, range = 0;
  int runs = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    auto form = TForm::Create<TfrmDrilldown>();
    form->Show();
    ReadFirstPage(*form);
    show += Ms(t);
    if (form->Rows()->RecordCount() != kRows) state.SkipWithError("not every posting is listed");
    t = Clock::now();
    form->datDate1.SetFocus();
    form->datDate1.SetDate(EncodeDate(2024, 1, 1));
    form->grdGrid.SetFocus();
    ReadFirstPage(*form);
    range += Ms(t);
    form->Close();
    ++runs;
  }
  state.counters["show_ms"] = show / runs;
  state.counters["range_ms"] = range / runs;
}
BENCHMARK(BM_DrilldownFirstPage)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace tb::ledger
