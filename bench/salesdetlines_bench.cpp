// The document entry's lines: 200 lines of a debtors' invoice entered one after another through
// the line dialog, as a person types them (the stock code, a quantity, Save), with the entry
// form's totals recomputed after each kept line over all the lines so far.
//
//   BM_TwoHundredLines   one invoice of 200 lines; counters: ms_per_line (mean over the 200)
//                        and ms_at_200th (the 200th line alone, the slowest: the totals then
//                        walk 200 lines)
//
// Goal: under 20 ms per line at the 200th.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "app/data/settings.h"
#include "bench/documentsbench.h"
#include "documents/salesd2.h"
#include "documents/salesdet.h"
#include "documents/salesdetrules.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

constexpr int kLines = 200;

void BM_TwoHundredLines(benchmark::State& state) {
  bench_documents::TBenchCompany company;
  std::string rights = "_";
  for (const TSalesKind& k : SalesKinds()) {
    for (int32_t c : {k.Add, k.Change, k.Display, k.LineAdd, k.LineChange, k.LineDisplay, k.LineDelete}) {
      if (c != 0) rights += std::to_string(c) + "_";
    }
  }
  Exec("update mnpsmain set modules=:m", {{"m", Variant(rights)}});
  company.UseBatch("DI", "B1");
  SettingsBlock[slot::GstOn] = Variant(true);
  SettingsBlock[slot::GstLockOn] = Variant(false);
  Exec("insert into sp (code, name) values ('S1', 'Ahmad')");
  Exec("insert into ardata (arpcode, arpname, arpsprecno) values ('D001', 'ABC TRADING', :s)",
       {{"s", Variant(IntOf("select record from sp where code='S1'"))}});
  Exec("insert into glac (glcode, glname, gltype) values ('5000', 'Sales', 'PL')");
  Exec("insert into taxcode (type, code, desc, rate, glrecno) values ('SR', 'SR', 'Standard-rated', 6, :g)",
       {{"g", Variant(IntOf("select record from glac where glcode='5000'"))}});
  Exec("update prefer set defsales=:g, defsaletaxrecno=:t",
       {{"g", Variant(IntOf("select record from glac where glcode='5000'"))},
        {"t", Variant(IntOf("select record from taxcode where code='SR'"))}});
  for (int i = 0; i < 20; ++i) {
    Exec("insert into stokdat (code, name, fulldesc, baseprice, ums) values (:c, :n, :n, 12.5, 'PCS')",
         {{"c", Variant("ITEM" + std::to_string(i))}, {"n", Variant("Item " + std::to_string(i))}});
  }
  double perLine = 0, last = 0;
  for (auto _ : state) {
    auto form = TForm::Create<TfrmSalesdet>();
    form->SetTag(SalesKind(TSalesKindId::DebtorInvoice).Add);
    form->Show();
    form->edtArpcode.SetText("D001");
    form->edtArpcodeExit();
    form->MarkField(form->edtArpcode, form->CheckParty());
    form->MarkField(form->cboSprecno, form->CheckSalesman());
    using Clock = std::chrono::steady_clock;
    Clock::time_point start, lineStart;
    company.Ui().OnModal("frmSalesd2", [&](TForm& f) {
      auto& dlg = static_cast<TfrmSalesd2&>(f);
      start = Clock::now();
      for (int i = 0; i < kLines; ++i) {
        lineStart = Clock::now();
        company.Ui().Focus(dlg.edtCode);
        dlg.edtCode.SetText("");
        company.Ui().Type(dlg.edtCode, "ITEM" + std::to_string(i % 20) + "\t");
        company.Ui().Focus(dlg.edtQty);
        dlg.edtQty.SetText("");
        company.Ui().Type(dlg.edtQty, std::to_string(1 + i % 3) + "\t");
        company.Ui().Click(dlg.cmdOK);
        form->RecalcDocumentTotals();
      }
    });
    company.Ui().Click(form->cmdAdd);
    const auto end = Clock::now();
    perLine = std::chrono::duration<double, std::milli>(end - start).count() / kLines;
    last = std::chrono::duration<double, std::milli>(end - lineStart).count();
    if (form->Totals().Gross <= 0) state.SkipWithError("the lines were not kept");
    form->SetFieldsChanged(false);
    form->Close();
  }
  state.counters["ms_per_line"] = perLine;
  state.counters["ms_at_200th"] = last;
}
BENCHMARK(BM_TwoHundredLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tb::documents
