#include "app/data/testing/companyfixture.h"

#include <filesystem>
#include <mutex>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/schema/companytables.h"
#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/application.h"

namespace tb {
namespace {

namespace fs = std::filesystem;

// Ends every connection of the default session and stops the engine: the next start is cold.
void StopEngine() {
  DefaultSession().SetKeepConnections(true);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

// The engine settings start-up gives before the session is activated.
void ConfigureEngine() {
  TTabraEngine& engine = DefaultEngine();
  engine.SetMaxTableDataBufferSize(131072);
  engine.SetMaxTableIndexBufferSize(131072);
  engine.SetMaxTableBlobBufferSize(131072);
  engine.SetMaxTableDataBufferCount(32768);
  engine.SetMaxTableIndexBufferCount(32768);
  engine.SetMaxTableBlobBufferCount(32768);
}

// One empty company directory made once per test program by the creation routines; each test
// copies its files.
const std::string& TemplateDirectory() {
  static TTestTempDir dir;
  static std::once_flag made;
  std::call_once(made, [] {
    company::CreateMissingTables(dir.Path());
    company::CreateShippedTables(dir.Path());
    StopEngine();
  });
  return dir.Path();
}

void CopyTemplate(const std::string& to) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(TemplateDirectory())) {
    if (entry.path().extension() == ".lck") continue;
    fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
  }
}

}  // namespace

struct TCompanyFixture::State {
  TTestTempDir root;
  std::unique_ptr<TdtaTemp> temp;
  std::unique_ptr<TdtaQry> qry;
  std::unique_ptr<TdtaQry3> qry3;
  std::unique_ptr<TdtaMod> mod;
};

TCompanyFixture::TCompanyFixture(TCompanyOptions options) : state_(std::make_unique<State>()) {
  InitialiseGlobals();
  ui_ = std::make_unique<TScriptedFrontEnd>();
  ui_->SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  Application().SetCursor(TCursor::Default);  // whatever an earlier test left
  root_ = state_->root.Path();
  dataDir_ = root_ + "/company";
  programDir_ = root_ + "/program";
  CopyTemplate(dataDir_);
  CopyTemplate(programDir_);

  tb::ProgramDir = programDir_;
  DataPath = dataDir_;
  SettingsBlock[slot::DataDir] = Variant(dataDir_);
  ProgramVersion = "2024.07.16";
  GlModuleOn = options.GlModule;
  DebtorsModuleOn = options.DebtorsModule;
  CreditorsModuleOn = options.CreditorsModule;
  StockModuleOn = options.StockModule;
  GstModuleOn = options.GstModule;
  DebtorConsignmentOn = options.DebtorConsignment;
  CreditorConsignmentOn = options.CreditorConsignment;

  ConfigureEngine();
  DefaultSession().Open();
  DefaultSession().AddPassword(TablePassword);
  state_->temp = std::make_unique<TdtaTemp>();
  state_->temp->SetDirectories(dataDir_, programDir_);
  state_->qry = std::make_unique<TdtaQry>();
  state_->qry3 = std::make_unique<TdtaQry3>();
  state_->mod = std::make_unique<TdtaMod>();

  // The module catalogue, in the company and in the program directory.
  for (const std::string& module : options.CatalogueModules) {
    const TDataArgs args = {{"cModule", Variant(module)}};
    ExecDataSql("insert into mdaccess (module, moddesc, proc) values (:cModule, :cModule, True)",
                args);
    ExecDataSql("insert into \"" + programDir_ +
                    "\\mdaccess.dat\" (module, moddesc, proc) values (:cModule, :cModule, True)",
                args);
  }
  if (options.FirstRun) {
    EXPECT_TRUE(AllocateTempTables("start"));
    EXPECT_TRUE(OpenTables("all", true, false)) << "first run of the company";
    EXPECT_TRUE(OpenTables("all", false, false));
    ui_->ClearMessages();
  }
}

TCompanyFixture::~TCompanyFixture() {
  if (state_->mod) state_->mod->CloseAll();
  if (state_->qry3) state_->qry3->CloseAll();
  if (state_->qry) state_->qry->CloseAll();
  state_->mod.reset();
  state_->qry3.reset();
  state_->qry.reset();
  state_->temp.reset();
  FinaliseGlobals();
  StopEngine();
  ui_.reset();
  InitialiseGlobals();
}

TdtaTemp& TCompanyFixture::Temp() { return *state_->temp; }
TdtaMod& TCompanyFixture::Mod() { return *state_->mod; }

int TCompanyFixture::RowCount(const std::string& table) {
  return std::stoi(Scalar("select count(*) from " + table));
}

std::string TCompanyFixture::Scalar(const std::string& sql) {
  auto query = OpenDataQuery(sql);
  return query->IsEmpty() ? std::string() : query->Fields()[0]->AsString();
}

void TCompanyFixture::Exec(const std::string& sql) { ExecDataSql(sql); }

}  // namespace tb
