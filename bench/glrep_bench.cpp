// The general-ledger reports' data steps over 200,000 postings of 500 accounts (two years and a
// half of postings): the trend analysis (one pass over the postings into 25 month columns), the
// trial balance and the general ledger of one month.
//
// The argument is the company's postings, all written by one transaction (a rebuild or an import
// of a large company writes its ledger so). With TB_BENCH_LARGE set the trial balance also runs
// over 2,000,000 postings; the counters then tell what that transaction cost: fill_s its time,
// dat_MB, idx_MB and blb_MB the ledger table's files afterwards, peak_MB the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
constexpr int kLargePostings = 2000000;

struct TGlCompany {
  explicit TGlCompany(int postings) : Postings(postings) {
    const auto started = std::chrono::steady_clock::now();
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    InCompanyTransaction({"glac", "gledger"}, [postings] {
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
      for (int i = 0; i < postings; ++i) {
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
    FillSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (const auto& entry : std::filesystem::directory_iterator(tables.Dir()))
      if (entry.path().stem() == "gledger")
        LedgerFiles.emplace_back(entry.path().extension().string().substr(1) + "_MB",
                                 double(entry.file_size()) / 1e6);
  }
  int Postings;
  double FillSeconds = 0;
  std::vector<std::pair<std::string, double>> LedgerFiles;  // extension_MB, size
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

// One company at a time: another count of postings replaces it. The company goes at exit before
// the globals its making set up (registered after them).
TGlCompany& Company(int postings) {
  static std::unique_ptr<TGlCompany> company;
  if (!company || company->Postings != postings) {
    company.reset();
    company = std::make_unique<TGlCompany>(postings);
    static const bool registered = [] {
      std::atexit([] { company.reset(); });
      return true;
    }();
    (void)registered;
  }
  return *company;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

void RunCode(benchmark::State& state, int code, const char* query, TDateTime d1, TDateTime d2) {
  const TGlCompany& company = Company(int(state.range(0)));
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
  state.counters["fill_s"] = company.FillSeconds;
  for (const auto& [name, megabytes] : company.LedgerFiles) state.counters[name] = megabytes;
  state.counters["peak_MB"] = PeakMegabytes();
}

void BM_TrendData(benchmark::State& state) {
  RunCode(state, code::TrendAnalysisReportPrint, "qryTrend", EncodeDate(2024, 6, 15), 0);
}
BENCHMARK(BM_TrendData)->Arg(kPostings)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrialBalanceData(benchmark::State& state) {
  RunCode(state, code::TrialBalancePrint, "qryTb", EncodeDate(2024, 1, 1), EncodeDate(2024, 6, 30));
}
BENCHMARK(BM_TrialBalanceData)->Arg(kPostings)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GeneralLedgerData(benchmark::State& state) {
  RunCode(state, code::GeneralLedgerPrint, "qryGlgr", EncodeDate(2024, 6, 1), EncodeDate(2024, 6, 30));
}
BENCHMARK(BM_GeneralLedgerData)->Arg(kPostings)->Unit(benchmark::kMillisecond)->Iterations(1);

// The large company last, after the others have used the ordinary one.
[[maybe_unused]] const auto* largeCompany =
    std::getenv("TB_BENCH_LARGE") == nullptr
        ? nullptr
        : benchmark::RegisterBenchmark("BM_TrialBalanceData", BM_TrialBalanceData)
              ->Arg(kLargePostings)
              ->Unit(benchmark::kMillisecond)
              ->Iterations(1);

}  // namespace
}  // namespace tb
