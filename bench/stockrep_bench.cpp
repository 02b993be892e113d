// The stock movement report's data step over 100,000 movements of 1,000 items (receipts and
// issues over two years): brought-forward sums, the filter of items without stock and the one
// pass that writes the running quantity and cost into every row; and the valuation's split.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "bench/benchcompany.h"
#include "engine/components/tabraquery.h"
#include "reports/stockrep.h"

namespace tb {
namespace {

// Times ProduceStockReportData for two report codes on one generated company. Company() builds
// that company on its first call and keeps it until the process ends, so both benchmarks read the
// same rows and the build stays outside the timed loop. RunCode finds the report's query by name,
// runs the data step over a fixed period, then closes the query and puts its SQL back.
constexpr int kItems = 1000;
constexpr int kMovements = 100000;

struct TStockCompany {
  TStockCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    // All rows go in as one transaction over the two tables; each insert is prepared once and only
    // its parameters change from row to row.
    InCompanyTransaction({"stokdat", "stokmove"}, [] {
      auto item = NewQuery();
      item->SetSQLText("insert into stokdat (code, name, nonstock) values (:c, :c, False)");
      item->Prepare();
      for (int i = 1; i <= kItems; ++i) {
        // Codes run from S10001 to S11000, all of one length, so their text order is also the
        // order of insertion.
        item->ParamByName("c")->SetAsString("S" + std::to_string(10000 + i));
        item->ExecSQL();
      }
      item->UnPrepare();
      auto move = NewQuery();
      move->SetSQLText("insert into stokmove (stkrecno, trandate, ref, qty, unitamt, netamt, isin, isreceipt, "
                       "isinv, trantype) values (:s, :d, :r, :q, :u, :n, :i, :i, :v, :t)");
      move->Prepare();
      const TDateTime start = EncodeDate(2023, 1, 1);
      for (int m = 0; m < kMovements; ++m) {
        // 1000 leaves 1 when divided by 3, so each item's own movements also cycle through two
        // receipts and one issue: 10 + 10 - 12 adds 8 to its stock every three weeks.
        const bool in = m % 3 != 2;
        const double qty = in ? 10.0 : 12.0;
        // Movements name items by number 1 to 1000, which relies on the items above having
        // received those record numbers in the new table.
        move->ParamByName("s")->SetAsInteger(1 + m % kItems);
        // Each block of 1,000 movements gives every item one movement on the same day, a week
        // after the last block. Movement 99,999 falls 99 * 7 = 693 days after the start, on 24
        // November 2024.
        move->ParamByName("d")->SetAsDate(start + (m / kItems) * 7);
        move->ParamByName("r")->SetAsString("M" + std::to_string(m));
        move->ParamByName("q")->SetAsFloat(qty);
        move->ParamByName("u")->SetAsFloat(5.0 + m % 7);
        move->ParamByName("n")->SetAsFloat(qty * (5.0 + m % 7));
        move->ParamByName("i")->SetAsBoolean(in);
        move->ParamByName("v")->SetAsBoolean(!in);
        move->ParamByName("t")->SetAsString(in ? "APINV" : "INV");
        move->ExecSQL();
      }
      move->UnPrepare();
    });
  }
  // Declared first and so destroyed last, after the data modules below.
  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

TStockCompany& Company() {
  static TStockCompany company;
  return company;
}

void RunCode(benchmark::State& state, int code, const char* query) {
  // Called for its effect only: the company and its data modules must exist before dtaQry is used
  // on the next line.
  Company();
  TTabraQuery& q = dtaQry->Query(query);
  const std::string design = q.SQLText();
  TStockReportRun run;
  run.Code = code;
  // The first 26 weekly blocks, up to 25 June 2023, lie before this date and feed the
  // brought-forward sums; the other 74 fall inside the period.
  run.Date1 = EncodeDate(2023, 7, 1);
  run.Date2 = EncodeDate(2024, 12, 31);
  for (auto _ : state) {
    if (ProduceStockReportData(run, q) != TLedgerOutcome::Ready) state.SkipWithError("no rows");
    q.Close();
    // The query is shared, so it gets its saved text back before another run starts from it.
    q.SetSQLText(design);
  }
}

void BM_StockMovementData(benchmark::State& state) { RunCode(state, code::StockMovementReportPrint, "qrystkmv"); }
BENCHMARK(BM_StockMovementData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StockValuationData(benchmark::State& state) { RunCode(state, code::StockValuationReportPrint, "qryStkv"); }
BENCHMARK(BM_StockValuationData)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
