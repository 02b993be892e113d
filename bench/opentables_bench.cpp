// Opening every shared table (OpenTables "all") and every browse query (OpenQueries) of a
// company, as start-up does after a version change and forms do afterwards: on a fresh company
// (the first opening writes the first-run rows) and on one that holds 100,000 sales lines.
//
//   BM_FirstOpening         a fresh copy of an empty company each iteration: open "all" with
//                           the first-run rows, close "all"
//   BM_OpenTables/<lines>   open and close "all" tables of a company already opened once
//   BM_OpenQueries/<lines>  open and close every browse query
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/schema/companytables.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

const char* const kQueryKeys[] = {
    "apcn2",    "apdata",   "apinv",    "apinv2",   "apcn",     "apdn",     "apdn2",
    "arcn",     "arcn2",    "ardn",     "ardn2",    "ardata",   "area",     "arinv",
    "arinv2",   "arptype",  "arship",   "bankname", "batch",    "bdebts",   "classify",
    "umstype",  "colist",   "conames",  "consign",  "consign2", "cosele",   "country",
    "csnretn",  "csnretn2", "csncret",  "csncret2", "csncrct",  "csncrct2", "csncsal",
    "csncsal2", "csnsale",  "csnsale2", "currency", "dorder",   "dorder2",  "einvtype",
    "emailcnt", "emaillog", "finstmt",  "glac",     "glacref",  "glacref2", "glacwork",
    "glformat", "gltran",   "gltran2",  "gltype",   "gstsub",   "indcode",  "item2inv",
    "mnmodcod", "mnpsmain", "order",    "payment",  "payment2", "paytype",  "porder",
    "porder2",  "prefer",   "price",    "quote",    "quote2",   "receipt",  "receipt2",
    "remind",   "repctrl",  "replist",  "rorder",   "rorder2",  "sales",    "salesdet",
    "sp",       "stmtage",  "stokadj",  "stokadj2", "stokrct",  "stokrct2", "stokbal",
    "stokcat",  "stokdat",  "stokloc",  "stokgrp",  "stokob",   "taxanly",  "taxcode",
    "taxtype",  "tfilelst"};

void StopEngine() {
  DefaultSession().SetKeepConnections(true);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

// An empty company and program directory, made once by the creation routines.
const std::string& Template() {
  static TTestTempDir dir;
  static const bool made = [] {
    company::CreateMissingTables(dir.Path());
    company::CreateShippedTables(dir.Path());
    StopEngine();
    return true;
  }();
  (void)made;
  return dir.Path();
}

void CopyDirectory(const std::string& from, const std::string& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() != ".lck") {
      fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
    }
  }
}

// The program's shared state over one company directory, as start-up makes it.
class TCompany {
 public:
  explicit TCompany(const std::string& root) {
    InitialiseGlobals();
    ProgramDir = root + "/program";
    DataPath = root + "/company";
    CopyDirectory(Template(), ProgramDir);
    CopyDirectory(Template(), DataPath);
    GlModuleOn = DebtorsModuleOn = CreditorsModuleOn = StockModuleOn = GstModuleOn = true;
    DebtorConsignmentOn = CreditorConsignmentOn = true;
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    temp = std::make_unique<TdtaTemp>();
    temp->SetDirectories(DataPath, ProgramDir);
    qry = std::make_unique<TdtaQry>();
    qry3 = std::make_unique<TdtaQry3>();
    mod = std::make_unique<TdtaMod>();
    SetWorkstationAddress("10.0.0.1");
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
  }
  ~TCompany() {
    mod.reset();
    qry3.reset();
    qry.reset();
    temp.reset();
    FinaliseGlobals();
    StopEngine();
  }

  TScriptedFrontEnd ui;
  std::unique_ptr<TdtaTemp> temp;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

void OpenAllTables(benchmark::State& state) {
  if (!OpenTables("all", true, false) || !OpenTables("all", false, false)) {
    state.SkipWithError("OpenTables failed");
  }
}

// Writes `lines` sales lines over lines / 10 invoices by doubling blocks of rows.
void AddSalesLines(int lines) {
  ExecDataSql("insert into sales (invno, netamt) values ('INV', 100)");
  ExecDataSql("insert into salesdet (salerecno, qty, unitp, total, maindesc) values "
              "(1, 1, 10, 10, 'Line')");
  int have = 1;
  while (have * 2 <= lines) {
    ExecDataSql("insert into salesdet (salerecno, qty, unitp, total, maindesc) select "
                "salerecno + record, qty, unitp, total, maindesc from salesdet");
    have *= 2;
  }
  if (have < lines) {
    ExecDataSql("insert into salesdet (salerecno, qty, unitp, total, maindesc) select "
                "salerecno, qty, unitp, total, maindesc from salesdet top " +
                std::to_string(lines - have));
  }
  for (int i = 0; i < lines / 10 - 1; i += 1000) {
    ExecDataSql("insert into sales (invno, netamt) select 'INV', total from salesdet top 1000");
  }
}

void BM_FirstOpening(benchmark::State& state) {
  TTestTempDir root;
  for (auto _ : state) {
    state.PauseTiming();
    auto company = std::make_unique<TCompany>(root.Path());
    state.ResumeTiming();
    OpenAllTables(state);
    state.PauseTiming();
    company.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

// One company per size, opened once so that the first-run rows are in. It goes before the
// engine's own statics do (atexit after they were made).
std::unique_ptr<TCompany>& SharedCompany() {
  static std::unique_ptr<TCompany> company;
  return company;
}

TCompany& CompanyWith(int lines) {
  static TTestTempDir root;
  static int made = -1;
  auto& company = SharedCompany();
  if (made != lines) {
    company.reset();
    company = std::make_unique<TCompany>(root.Path());
    if (made < 0) std::atexit([] { SharedCompany().reset(); });
    if (!OpenTables("all", true, false) || !OpenTables("all", false, false)) {
      throw std::runtime_error("first opening failed");
    }
    if (lines > 0) AddSalesLines(lines);
    made = lines;
  }
  return *company;
}

void BM_OpenTables(benchmark::State& state) {
  CompanyWith(static_cast<int>(state.range(0)));
  for (auto _ : state) OpenAllTables(state);
}
BENCHMARK(BM_OpenTables)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_OpenQueries(benchmark::State& state) {
  CompanyWith(static_cast<int>(state.range(0)));
  // The browse queries that open on this company (a query whose table the company lacks is
  // named once on stderr and left out).
  std::vector<const char*> keys;
  for (const char* key : kQueryKeys) {
    if (OpenQueries(key, true)) {
      keys.push_back(key);
    } else {
      std::fprintf(stderr, "browse query of '%s' does not open\n", key);
    }
    OpenQueries(key, false);
  }
  for (auto _ : state) {
    for (const char* key : keys) OpenQueries(key, true);
    for (const char* key : keys) OpenQueries(key, false);
  }
  state.counters["queries"] = static_cast<double>(keys.size());
}
BENCHMARK(BM_OpenQueries)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tb
