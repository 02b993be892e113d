// The sales analyses' data over 100,000 invoices of 2,000 debtors (one line each, 500 items, 20
// salesmen, the 10 first states): the summary by debtors and by stocks (grouped, copied to a scratch table,
// empty groups dropped) and the detailed list by debtors; and a fast price addition for one item
// over 5,000 debtors.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/modulecodes.h"
#include "app/schema/codetables.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "documents/pricerules.h"
#include "engine/components/tabraquery.h"
#include "reports/lstanaly.h"

namespace tb {
namespace {

// Sales reach only the first 2,000 of the 5,000 debtors, 50 invoices each; debtors 2,001 to 5,000
// exist for the price addition alone.
constexpr int kDebtors = 2000;
constexpr int kInvoices = 100000;
constexpr int kItems = 500;
constexpr int kFastDebtors = 5000;

// Prepares the statement once and runs it n times, with `bind` setting the parameters for row i.
// Rows count from 1, so that i can stand for the record number in the tables that refer to the
// row.
void Fill(const std::string& sql, int n, const std::function<void(TTabraQuery&, int)>& bind) {
  auto q = NewQuery();
  q->SetSQLText(sql);
  q->Prepare();
  for (int i = 1; i <= n; ++i) {
    bind(*q, i);
    q->ExecSQL();
  }
  q->UnPrepare();
}

// Built in the order directory, data modules, scratch tables, rows; a failed scratch allocation
// throws before any row is written.
struct TSalesCompany {
  TSalesCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    // One transaction covers all 205,520 rows, so they are not committed one by one. The list
    // names the five tables filled inside.
    InCompanyTransaction({"ardata", "stokdat", "sp", "sales", "salesdet"}, [] {
      Fill("insert into sp (code, name) values (:c, :c)", 20,
           [](TTabraQuery& q, int i) { q.ParamByName("c")->SetAsString("S" + std::to_string(100 + i)); });
      Fill("insert into ardata (arpcode, arpname, arpsprecno) values (:c, :c, :s)", kFastDebtors,
           [](TTabraQuery& q, int i) {
             // The base of 100000 keeps the codes equally long, D100001 to D105000, so text order
             // is also numeric order.
             q.ParamByName("c")->SetAsString("D" + std::to_string(100000 + i));
             // Every third debtor gets 0 in place of a salesman's record: debtor 3 has 0, debtor 4
             // has 5.
             q.ParamByName("s")->SetAsInteger(i % 3 == 0 ? 0 : 1 + i % 20);
           });
      Fill("insert into stokdat (code, name) values (:c, :c)", kItems,
           [](TTabraQuery& q, int i) { q.ParamByName("c")->SetAsString("I" + std::to_string(10000 + i)); });
      const TDateTime start = EncodeDate(2024, 1, 1);
      Fill("insert into sales (invno, date, arprecno, sprecno, arearecno, netamt, grossamt) values (:n, :d, :a, :s, "
           ":r, :v, :v)",
           kInvoices, [start](TTabraQuery& q, int i) {
             q.ParamByName("n")->SetAsString("INV" + std::to_string(1000000 + i));
             // Offsets 0 to 359 give 1 January to 25 December 2024, all inside the period
             // RunAnalysis asks for.
             q.ParamByName("d")->SetAsDate(start + i % 360);
             // The moduli 20, 10 and 500 all divide 2,000, so a debtor's invoices share one
             // salesman, one area and one item: invoices 4 and 2004 both go to debtor 5, salesman
             // 5, area 5, item 5. Changing a count can break this and alter the number of groups.
             q.ParamByName("a")->SetAsInteger(1 + i % kDebtors);
             q.ParamByName("s")->SetAsInteger(1 + i % 20);
             q.ParamByName("r")->SetAsInteger(1 + i % 10);
             q.ParamByName("v")->SetAsFloat(10.0 + i % 97);
           });
      Fill("insert into salesdet (salerecno, stkrecno, qty, unitp, grossamt, total, taxamt) values (:s, :i, 1, :v, "
           ":v, :v, 0)",
           kInvoices, [](TTabraQuery& q, int i) {
             // Relies on invoice i having record i, so sales must be filled from empty and in
             // order.
             q.ParamByName("s")->SetAsInteger(i);
             q.ParamByName("i")->SetAsInteger(1 + i % kItems);
             // Same formula as the invoice's amount, 10 to 106, so each invoice equals its single
             // line.
             q.ParamByName("v")->SetAsFloat(10.0 + i % 97);
           });
    });
  }
  // The states, MSIC codes and the other shipped tables the analyses join.
  bench::TBenchTables tables{[](const std::string& dir) { company::BuildCodeTables(dir, TB_CODE_DATA_DIR); }};
  // Declared after `tables`, so the modules are destroyed before the directory they work on.
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

// Built on the first call and shared by the benchmarks below, which call it ahead of their loops
// to keep the filling out of the timing.
TSalesCompany& Company() {
  static TSalesCompany company;
  return company;
}

void RunAnalysis(benchmark::State& state, int code, bool summary) {
  Company();
  TTabraQuery& q = *FindSharedQuery("qrySanaly");
  for (auto _ : state) {
    if (!SalesAnalysisData({code, summary, false, false}, "!!", "zz", EncodeDate(2024, 1, 1),
                           EncodeDate(2024, 12, 31), q))
      state.SkipWithError("no rows");
    // Read before Close, while the result is still open; closing is part of the timed run.
    state.counters["rows"] = q.RecordCount();
    q.Close();
  }
}

void BM_SummaryByDebtors(benchmark::State& state) { RunAnalysis(state, code::SalesAnalysisByDebtorsPrint, true); }
BENCHMARK(BM_SummaryByDebtors)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SummaryByStocks(benchmark::State& state) { RunAnalysis(state, code::SalesAnalysisByStocksPrint, true); }
BENCHMARK(BM_SummaryByStocks)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DetailedByDebtors(benchmark::State& state) { RunAnalysis(state, code::SalesAnalysisByDebtorsPrint, false); }
BENCHMARK(BM_DetailedByDebtors)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FastAdd5000Debtors(benchmark::State& state) {
  Company();
  for (auto _ : state) {
    // Empties the price table so that each run adds a price for all 5,000 debtors; the deletion is
    // timed too.
    RunSql("delete from price");
    documents::TFastAddition run;
    run.Item = 1;
    // Must be the code of item record 1, which the fill makes as 10000 + 1.
    run.ItemCode = "I10001";
    run.Start = EncodeDate(2025, 1, 1);
    run.End = documents::PriceEndDefault();
    run.Price = 9.9;
    const documents::TFastAddResult r = documents::FastAddPrices(run);
    if (r.Added != kFastDebtors) state.SkipWithError("not every debtor added");
  }
}
BENCHMARK(BM_FastAdd5000Debtors)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
