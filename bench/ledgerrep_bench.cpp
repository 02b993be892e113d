// The debtors' statements and the debtors' ageing report over 2,000 debtors and 200,000 ledger
// rows (50 invoices and 50 part payments each, over two years): the data step (ledger rows into
// the scratch tables, ageing, stmtage rewritten) and, separately, the PDF of the statements and
// of the ageing report; the statement's data step also tells its peak memory. With TB_BENCH_LARGE set in the environment the company has ten times as
// many debtors (20,000, 2,000,000 ledger rows), to show how the steps grow with the ledger.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>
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
#include "reports/ledgerrep.h"
#include "reports/repcon.h"
#include "reports/rtmgen.h"

namespace tb {
namespace {

const int kDebtors = std::getenv("TB_BENCH_LARGE") != nullptr ? 20000 : 2000;
constexpr int kItemsEach = 50;  // invoices, each with one part payment

struct TLedgerCompany {
  TLedgerCompany() {
    SettingsBlock[slot::DataDir] = Variant(tables.Dir());
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    repcon = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
    RunSql("update prefer set coname='BENCH TRADING SDN BHD', age1=30, age2=60, age3=90, age4=120, age5=150");
    InCompanyTransaction({"ardata", "arledger"}, [] {
      auto party = NewQuery();
      party->SetSQLText("insert into ardata (arpcode, arpname, arpterms) values (:c, :n, 30)");
      party->Prepare();
      auto row = NewQuery();
      row->SetSQLText("insert into arledger (arprecno, trandate, trantype, invref, ref, debit, discamt) "
                      "values (:p, :d, :t, :i, :r, :a, 0.00)");
      row->Prepare();
      const TDateTime start = EncodeDate(2023, 1, 1);
      for (int p = 1; p <= kDebtors; ++p) {
        const std::string code = "D" + std::to_string(10000 + p);
        party->ParamByName("c")->SetAsString(code);
        party->ParamByName("n")->SetAsString("DEBTOR " + code);
        party->ExecSQL();
        for (int i = 0; i < kItemsEach; ++i) {
          const std::string inv = "I" + std::to_string(p) + "-" + std::to_string(i);
          const TDateTime date = start + (p * 7 + i * 14) % 720;
          row->ParamByName("p")->SetAsInteger(p);
          row->ParamByName("d")->SetAsDate(date);
          row->ParamByName("t")->SetAsString("INV");
          row->ParamByName("i")->SetAsString(inv);
          row->ParamByName("r")->SetAsString(inv);
          row->ParamByName("a")->SetAsFloat(100.0 + i);
          row->ExecSQL();
          row->ParamByName("d")->SetAsDate(date + 20);
          row->ParamByName("t")->SetAsString("RT");
          row->ParamByName("r")->SetAsString("R" + std::to_string(p) + "-" + std::to_string(i));
          row->ParamByName("a")->SetAsFloat(-60.0);
          row->ExecSQL();
        }
      }
      party->UnPrepare();
      row->UnPrepare();
    });
  }
  TLedgerRun Run(int code) const {
    TLedgerRun run;
    run.Code = code;
    run.Date1 = EncodeDate(2024, 12, 1);
    run.Date2 = EncodeDate(2024, 12, 31);
    return run;
  }

  bench::TBenchTables tables;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
  std::unique_ptr<TfrmRepcon> repcon;
};

// The wall time of each step of a data step, by its status text, as benchmark counters (s).
class TStepClock {
 public:
  std::function<void(const std::string&)> Status() {
    return [this](const std::string& text) { Step(text); };
  }
  void Finish(benchmark::State& state) {
    Step("");
    for (const auto& [name, seconds] : spent_) state.counters[name] = seconds;
  }

 private:
  void Step(const std::string& text) {
    const auto now = std::chrono::steady_clock::now();
    spent_[current_] += std::chrono::duration<double>(now - since_).count();
    current_ = text.substr(0, text.find(' '));
    since_ = now;
  }
  std::map<std::string, double> spent_;
  std::string current_ = "Extracting";
  std::chrono::steady_clock::time_point since_ = std::chrono::steady_clock::now();
};

// A digest of every row and column a query yields, in its order, and of stmtage: a change of
// the data step that changes its output shows as a changed digest (counters "digest", "rows").
void CountOutput(benchmark::State& state, TTabraQuery& q, bool withStmtage) {
  state.PauseTiming();
  uint64_t h = 1469598103934665603ull;
  const auto mix = [&h](const std::string& text) {
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0xff) * 1099511628211ull;
  };
  int64_t rows = 0;
  const auto walk = [&](TTabraQuery& query) {
    for (query.First(); !query.Eof(); query.Next()) {
      for (int i = 0; i < query.FieldCount(); ++i) mix(query.Fields()[i]->AsString());
      ++rows;
    }
  };
  walk(q);
  if (withStmtage) {
    auto aged = NewQuery();
    aged->SetSQLText("select * from stmtage order by arprecno");
    aged->Open();
    walk(*aged);
    aged->Close();
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["digest"] = static_cast<double>(h % 1000000000ull);
  state.ResumeTiming();
}

// The process's peak resident memory from here on (counters startMB, what the process holds
// before the step, and peakMB): the heap's free memory goes back to the system and the kernel's
// high-water mark is reset, so that the memory the making of the company took is not counted.
void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

TLedgerCompany& Company() {
  static TLedgerCompany company;
  return company;
}

void BM_StatementData(benchmark::State& state) {
  TLedgerCompany& co = Company();
  TTabraQuery& q = dtaQry->Query("qryDstmt");
  for (auto _ : state) {
    auto lock = TStatementRunLock::TryAcquire(co.tables.Dir());
    TStepClock clock;
    ResetPeakMemory();
    state.counters["startMB"] = PeakMegabytes();
    if (ProduceLedgerData(co.Run(code::DebtorsStatementOfAccountsPrint), q, clock.Status()) !=
        TLedgerOutcome::Ready)
      state.SkipWithError("no statement rows");
    clock.Finish(state);
    state.counters["peakMB"] = PeakMegabytes();
    CountOutput(state, q, true);
    q.Close();
  }
}
BENCHMARK(BM_StatementData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_AgeingData(benchmark::State& state) {
  TLedgerCompany& co = Company();
  TTabraQuery& q = dtaQry->Query("qryDageing");
  TLedgerRun run = co.Run(code::DebtorsAgeingReportPrint);
  run.Unpaid = true;
  for (auto _ : state) {
    TStepClock clock;
    if (ProduceLedgerData(run, q, clock.Status()) != TLedgerOutcome::Ready)
      state.SkipWithError("no ageing rows");
    clock.Finish(state);
    CountOutput(state, q, false);
    q.Close();
  }
}
BENCHMARK(BM_AgeingData)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StatementPdf(benchmark::State& state) {
  TLedgerCompany& co = Company();
  TTabraQuery& q = dtaQry->Query("qryDstmt");
  auto lock = TStatementRunLock::TryAcquire(co.tables.Dir());
  ProduceLedgerData(co.Run(code::DebtorsStatementOfAccountsPrint), q);
  for (const char* name : {"qryPrefer", "qryRepctrl", "qryStmtage"})
    if (TTabraQuery* shared = FindSharedQuery(name); shared && !shared->Active()) shared->Open();
  SettingsBlock[slot::DetailSyncOn] = Variant(true);
  report::Report rep;
  rep.SetPipelines(&co.repcon->Pipelines());
  rep.SetTemplateFile(std::string(TB_FORM_TEMPLATE_DIR) + "/repDstmt.rtm");
  rep.Passes = 2;
  rep.SetDevice(report::DeviceKind::PDFFile);
  rep.SetOutputFile(co.tables.Dir() + "/DSTMT.PDF");
  for (auto _ : state) {
    rep.Reset();
    if (!rep.Print()) state.SkipWithError("not printed");
  }
  state.counters["pages"] = rep.Pages().PageCount();
  SettingsBlock[slot::DetailSyncOn] = Variant(false);
  q.Close();
}
BENCHMARK(BM_StatementPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

// The ageing report by days, its template generated from the catalogue as the build does.
void BM_AgeingPdf(benchmark::State& state) {
  TLedgerCompany& co = Company();
  std::ifstream in(std::string(TB_FORM_TEMPLATE_DIR) + "/catalog.tsv");
  std::stringstream catalogue;
  catalogue << in.rdbuf();
  const std::string file = co.tables.Dir() + "/repdaged.rtm";
  std::ofstream(file, std::ios::binary) << GenerateListTemplates(catalogue.str()).at("repdaged.rtm");
  TTabraQuery& q = dtaQry->Query("qryDageing");
  TLedgerRun run = co.Run(code::DebtorsAgeingReportPrint);
  run.Unpaid = true;
  ProduceLedgerData(run, q);
  for (const char* name : {"qryPrefer", "qryRepctrl"})
    if (TTabraQuery* shared = FindSharedQuery(name); shared && !shared->Active()) shared->Open();
  report::Report rep;
  rep.SetPipelines(&co.repcon->Pipelines());
  rep.SetMainPipeline("pDbdlgr");
  rep.SetTemplateFile(file);
  rep.SetDevice(report::DeviceKind::PDFFile);
  rep.SetOutputFile(co.tables.Dir() + "/DAGEING.PDF");
  for (auto _ : state) {
    rep.Reset();
    if (!rep.Print()) state.SkipWithError("not printed");
  }
  state.counters["pages"] = rep.Pages().PageCount();
  q.Close();
}
BENCHMARK(BM_AgeingPdf)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tb
