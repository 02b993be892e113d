// The general-ledger reports' data steps over 200,000 postings of 500 accounts (two years and a
// half of postings): the trend analysis (one pass over the postings into 25 month columns), the
// trial balance and the general ledger of one month.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <string>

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
#include "platform/os/osfile.h"
#include "reports/glrep.h"

namespace tb {
namespace {

constexpr int kAccounts = 500;
constexpr int kPostings = 200000;

struct TGlCompany {
  TGlCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    InCompanyTransaction({"glac", "gledger"}, [] {
      auto account = NewQuery();
      account->SetSQLText("insert into glac (glcode, glname, gltype, fincategory) values (:c, :n, :t, 'CA')");
      account->Prepare();
      for (int a = 1; a <= kAccounts; ++a) {
        account->ParamByName("c")->SetAsString(std::to_string(10000 + a));
        account->ParamByName("n")->SetAsString("ACCOUNT " + std::to_string(a));
        account->ParamByName("t")->SetAsString(a == 1 ? "RE" : a % 2 ? "PL" : "BS");
        account->ExecSQL();
      }
      account->UnPrepare();
      auto row = NewQuery();
      row->SetSQLText("insert into gledger (glrecno, trandate, tranno, debit, credit, trantype) values "
                      "(:g, :d, :n, :dr, :cr, 'GLTRAN')");
      row->Prepare();
      const TDateTime start = EncodeDate(2022, 1, 1);
      for (int i = 0; i < kPostings; ++i) {
        const bool debit = i % 2 == 0;
        row->ParamByName("g")->SetAsInteger(1 + (i * 7919) % kAccounts);
        row->ParamByName("d")->SetAsDate(start + (i / 2) % 900);
        row->ParamByName("n")->SetAsString("JV" + std::to_string(i / 2));
        row->ParamByName("dr")->SetAsFloat(debit ? 10.0 + i % 100 : 0.0);
        row->ParamByName("cr")->SetAsFloat(debit ? 0.0 : 10.0 + (i - 1) % 100);
        row->ExecSQL();
      }
      row->UnPrepare();
    });
  }
  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

// The syncs of the data steps: the wall time of a step that syncs is the disk's, not its work.
std::atomic<int64_t> syncCount{0};
void CountSyncs(TOSFileEvent event, TOSHandle /*handle*/, const std::string& /*path*/) {
  if (event == TOSFileEvent::Sync || event == TOSFileEvent::SyncDirectory ||
      event == TOSFileEvent::SyncFileSystem)
    ++syncCount;
}

TGlCompany& Company() {
  static TGlCompany company;
  return company;
}

void RunCode(benchmark::State& state, int code, const char* query, TDateTime d1, TDateTime d2) {
  Company();
  TTabraQuery& q = dtaQry->Query(query);
  const std::string design = q.SQLText();
  TGlReportRun run;
  run.Code = code;
  run.Date1 = d1;
  run.Date2 = d2;
  syncCount = 0;
  SetOSFileObserver(CountSyncs);
  for (auto _ : state) {
    if (ProduceGlReportData(run, q) != TLedgerOutcome::Ready) state.SkipWithError("no rows");
    q.Close();
    q.SetSQLText(design);
  }
  SetOSFileObserver(nullptr);
  state.counters["syncs"] =
      benchmark::Counter(double(syncCount), benchmark::Counter::kAvgIterations);
}

void BM_TrendData(benchmark::State& state) {
  RunCode(state, code::TrendAnalysisReportPrint, "qryTrend", EncodeDate(2024, 6, 15), 0);
}
BENCHMARK(BM_TrendData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrialBalanceData(benchmark::State& state) {
  RunCode(state, code::TrialBalancePrint, "qryTb", EncodeDate(2024, 1, 1), EncodeDate(2024, 6, 30));
}
BENCHMARK(BM_TrialBalanceData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneralLedgerData(benchmark::State& state) {
  RunCode(state, code::GeneralLedgerPrint, "qryGlgr", EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 30));
}
BENCHMARK(BM_GeneralLedgerData)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
