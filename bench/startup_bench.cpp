// Start-up to the main window: the program's start-up steps and the main window's first showing
// on one company directory with an unchanged version, on a new company and on one holding
// 100,000 sales lines; and the creation of a company by the first start on an empty company
// directory (BM_FirstStartNewCompany). The login is the developer-mode one (no dialog): what is
// measured is the program's own work, not a person typing.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/data/settings.h"
#include "app/services/sqlrun.h"
#include "app/schema/codetables.h"
#include "app/schema/companytables.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"
#include "shell/main.h"
#include "shell/startrules.h"
#include "shell/startup.h"

namespace tb::shell {
namespace {

void StopEngine() {
  DefaultSession().SetKeepConnections(false);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

// A program directory and a company made by a first start (version path), in developer mode.
// A program directory with its tables and code tables, and an empty company directory.
void MakeDirectories(const std::string& program, const std::string& data) {
  ::mkdir(program.c_str(), 0777);
  ::mkdir(data.c_str(), 0777);
  InitialiseGlobals();
  DefaultSession().SetActive(true);
  DefaultSession().AddPassword(TablePassword);
  company::CreateMissingTables(program);
  company::CopyMissingCodeTables(TB_PROGRAM_DIR, program);
}

struct TCompany {
  TTestTempDir root;
  std::string program = root.Path() + "/program";
  std::string data = root.Path() + "/company";

  explicit TCompany(int salesLines) {
    MakeDirectories(program, data);
    TScriptedFrontEnd ui;
    {
      TProgram p(TStartupOptions{{"tallobremo"}, program, data});
      p.Start();
    }
    StopEngine();
    FillSales(salesLines);
    std::ofstream(data + "/" + kDeveloperMarker) << "\n";
  }

  void FillSales(int lines) {
    if (lines == 0) return;
    DefaultSession().SetActive(true);
    DefaultSession().AddPassword(TablePassword);
    {
      TTabraDatabase db;
      db.SetDatabaseName("Fill");
      db.SetDirectory(data);
      db.Open();
      auto q = NewQuery("Default", "Fill");
      SetQuerySql(*q,
                  "insert into salesdet (salerecno, invno, invdate, maindesc, qty, unitp, grossamt) "
                  "values (:nSale, :cInvno, :dDate, :cDesc, 2, 12.5, 25)");
      q->Prepare();
      const int perTransaction = 5000;
      for (int i = 0; i < lines; i += perTransaction) {
        db.StartTransaction();
        for (int j = i; j < i + perTransaction && j < lines; ++j) {
          q->ParamByName("nSale")->SetAsInteger(j / 10 + 1);
          q->ParamByName("cInvno")->SetAsString("INV" + std::to_string(j / 10 + 1));
          q->ParamByName("dDate")->SetAsDateTime(EncodeDate(2024, 1, 1) + (j % 365));
          q->ParamByName("cDesc")->SetAsString("Item line " + std::to_string(j));
          q->ExecSQL();
        }
        db.Commit(true);
      }
    }
    StopEngine();
  }
};

// The creation of a company: the program's first start on an empty company directory (its
// tables, the code tables copied, the first-run rows, the work tables registered). The program
// directory is made beforehand, untimed; a new one each run.
void BM_FirstStartNewCompany(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<TTestTempDir>();
    const std::string program = root->Path() + "/program", data = root->Path() + "/company";
    MakeDirectories(program, data);
    StopEngine();
    InitialiseGlobals();
    state.ResumeTiming();
    {
      TScriptedFrontEnd ui;
      TProgram p(TStartupOptions{{"tallobremo"}, program, data});
      p.Start();
    }
    state.PauseTiming();
    StopEngine();
    root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstStartNewCompany)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void RunStartup(benchmark::State& state, int salesLines) {
  TCompany company(salesLines);
  for (auto _ : state) {
    InitialiseGlobals();
    TScriptedFrontEnd ui;
    {
      TProgram p(TStartupOptions{{"tallobremo"}, company.program, company.data});
      p.Start();
      p.MainForm().Show();
      if (!p.MainForm().Visible() || !AccessGranted) state.SkipWithError("the main window did not open");
    }
    StopEngine();
  }
}

void BM_StartupNewCompany(benchmark::State& state) { RunStartup(state, 0); }
void BM_StartupWith100000SalesLines(benchmark::State& state) { RunStartup(state, 100000); }

BENCHMARK(BM_StartupNewCompany)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StartupWith100000SalesLines)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace tb::shell
