// The invoice print over 1,000 invoices of 5 lines each (standard-rated, zero-rated, exempt and
// out-of-scope lines): the data pass (the print query, the copy into the scratch table, the amount
// in words and the GST summary of every invoice) and, separately, the invoices' PDF.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "bench/documentsbench.h"
#include "engine/components/tabraquery.h"
#include "platform/report/report.h"
#include "reports/docprint.h"
#include "reports/repcon.h"
#include "reports/reports.h"

namespace tb {
namespace {

using bench_documents::Exec;
using bench_documents::IntOf;

// Times the two halves of printing invoices on a company that Company() seeds on its first call
// and keeps. Both benchmarks show a reports form tagged for the invoice print and call
// ProduceDocumentPrint, which leaves its rows in qrySales. The data benchmark times that call
// together with its clean-up. The PDF benchmark makes the call once before its loop, times only
// the report, and cleans up afterwards, since the report still needs the rows.
constexpr int kInvoices = 1000;
constexpr int kLines = 5;

struct TPrintCompany {
  TPrintCompany() {
    // Created in the body because it takes the data modules, which exist only once the company
    // member has been constructed.
    repcon = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    SettingsBlock[slot::GstOn] = Variant(true);
    // TBenchCompany turns batches and the user log on; both are switched off again here.
    SettingsBlock[slot::BatchesOn] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(false);
    Exec("update prefer set gstrate=6, coname='BENCH TRADING SDN BHD'");
    const char* codes[][2] = {{"SR", "SS"}, {"ZR", "SZ"}, {"ES", "SE"}, {"OS", "OS"}};
    for (const auto& c : codes)
      Exec("insert into taxcode (code, type, rate) values (:cCode, :cType, 6)",
           {{"cCode", Variant(std::string(c[0]))}, {"cType", Variant(std::string(c[1]))}});
    int32_t tax[4];
    // tax keeps the order of codes: 0 is SR, 1 is ZR, 2 is ES and 3 is OS. The line loop below
    // relies on these positions.
    for (int i = 0; i < 4; ++i)
      tax[i] = IntOf("select record from taxcode where code=:cCode", {{"cCode", Variant(std::string(codes[i][0]))}});
    Exec("insert into ardata (arpcode, arpname) values ('D001', 'Kedai Bench')");
    const int32_t debtor = IntOf("select record from ardata where arpcode='D001'");
    // One transaction covers all 1,000 headers and 5,000 lines, which spares a commit for each
    // insert.
    InCompanyTransaction({"sales", "salesdet"}, [&] {
      auto head = NewQuery();
      // The fixed amounts must agree with the lines below: five lines of 100 make 500, two of them
      // carry 6 tax each, 12 in all, and the net is 512. Changing kLines or the standard-rated
      // count means changing these too.
      head->SetSQLText("insert into sales (invno, date, arprecno, grossamt, taxamt, netamt) values (:c, "
                       "'2026-03-05', :a, 500, 12, 512)");
      // Prepared once and run again with new parameters, so the statement is not parsed for every
      // invoice.
      head->Prepare();
      auto line = NewQuery();
      line->SetSQLText("insert into salesdet (salerecno, maindesc, qty, unitp, grossamt, total, taxamt, taxrecno) "
                       "values (:s, :m, 1, 100, 100, :t, :g, :x)");
      line->Prepare();
      for (int i = 1; i <= kInvoices; ++i) {
        const std::string no = "INV" + std::to_string(100000 + i);
        head->ParamByName("c")->SetAsString(no);
        head->ParamByName("a")->SetAsInteger(debtor);
        head->ExecSQL();
        // The lines need the header's record number, which is read back by the invoice number,
        // unique within this loop.
        const int32_t rec = IntOf("select record from sales where invno=:c", {{"c", Variant(no)}});
        for (int l = 0; l < kLines; ++l) {
          const bool standard = l < 2;
          line->ParamByName("s")->SetAsInteger(rec);
          line->ParamByName("m")->SetAsString("Line " + std::to_string(l + 1));
          line->ParamByName("t")->SetAsFloat(standard ? 106.0 : 100.0);
          line->ParamByName("g")->SetAsFloat(standard ? 6.0 : 0.0);
          line->ParamByName("x")->SetAsInteger(tax[l < 2 ? 0 : l - 1]);
          line->ExecSQL();
        }
      }
      head->UnPrepare();
      line->UnPrepare();
    });
  }
  // Declared before repcon, so it is constructed first and destroyed last, after the object that
  // uses its data modules.
  bench_documents::TBenchCompany company;
  std::unique_ptr<TfrmRepcon> repcon;
};

TPrintCompany& Company() {
  static TPrintCompany company;
  return company;
}

void BM_InvoicePrintData(benchmark::State& state) {
  // Called for its effect: the first call creates the data modules that dtaQry refers to below.
  Company();
  TfrmReports d;
  d.SetTag(code::DebtorsInvoicesPrint);
  d.FormShow();
  TTabraQuery& q = dtaQry->Query("qrySales");
  int rows = 0;
  for (auto _ : state) {
    if (!ProduceDocumentPrint(d)) state.SkipWithError("no invoices");
    // The count has to be read before Close; AfterOutput is optional and runs only where it is
    // set.
    rows = q.RecordCount();
    if (d.AfterOutput) d.AfterOutput();
    q.Close();
  }
  state.counters["rows"] = rows;
  d.FormClose();
}
BENCHMARK(BM_InvoicePrintData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_InvoicePrintPdf(benchmark::State& state) {
  TPrintCompany& co = Company();
  TfrmReports d;
  d.SetTag(code::DebtorsInvoicesPrint);
  d.FormShow();
  if (!ProduceDocumentPrint(d)) state.SkipWithError("no invoices");
  report::Report rep;
  // The report holds a pointer to the pipelines of the static company, which outlives it.
  rep.SetPipelines(&co.repcon->Pipelines());
  rep.SetTemplateFile(std::string(TB_FORM_TEMPLATE_DIR) + "/repInv.rtm");
  rep.SetMainPipeline("pDbOPR");
  rep.Passes = 2;
  rep.SetDevice(report::DeviceKind::PDFFile);
  rep.SetOutputFile(SettingsBlock[slot::DataDir].AsString() + "/INVOICE.PDF");
  for (auto _ : state) {
    // Reset comes before each Print so that a repeated iteration starts the report afresh.
    rep.Reset();
    if (!rep.Print()) state.SkipWithError("not printed");
  }
  state.counters["pages"] = rep.Pages().PageCount();
  if (d.AfterOutput) d.AfterOutput();
  dtaQry->Query("qrySales").Close();
  d.FormClose();
}
BENCHMARK(BM_InvoicePrintPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
