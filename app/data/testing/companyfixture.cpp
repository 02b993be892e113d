#include "app/data/testing/companyfixture.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/firstrun.h"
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

// A template's lock files go along (the slot table the start's openings wrote); the empty
// template's were the creation routine's own.
void CopyDirectory(const std::string& from, const std::string& to, bool withLockFiles) {
  fs::create_directories(to);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (!withLockFiles && entry.path().extension() == ".lck") continue;
    fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
  }
}

// The company and program directories a set of options gives after its start, and what that
// start leaves in memory that a second start on the same directories does not make again.
struct TPreparedCompany {
  TTestTempDir dir;
  std::string Company() const { return dir.Path() + "/company"; }
  std::string Program() const { return dir.Path() + "/program"; }
  Variant CompanyName;  // the report variable coname
};

// Everything the start of a company reads besides its directories: the options, the
// supervisor setting, this workstation's address, the program date and the customer variants.
std::string TemplateKey(const TCompanyOptions& o) {
  std::string key;
  const auto add = [&key](const std::string& part) { key += part + '\x1f'; };
  for (bool on : {o.FirstRun, o.GlModule, o.DebtorsModule, o.CreditorsModule, o.StockModule,
                  o.GstModule, o.DebtorConsignment, o.CreditorConsignment, CustomerVariantA,
                  CustomerVariantB, CustomerVariantC}) {
    add(on ? "1" : "0");
  }
  for (const std::string& module : o.CatalogueModules) add(module);
  add("|");
  add(DefaultSupervisorName());
  add(WorkstationAddress());
  add(std::to_string(ProgramDate));
  add(ProgramVersion);
  return key;
}

// The start writes the scratch tables too (the module codes it adds pass through the first
// one); the routines run again on a copy find nothing to add and leave them otherwise, so they
// get the template's files back.
void RestoreScratchTables(const std::string& from, const std::string& to) {
  for (int i = 1; i <= 11; ++i) {
    const std::string name = SettingsBlock[slot::TempTable(i)].AsString();
    const std::string base = fs::path(name).stem().string();
    if (base.empty()) continue;
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      const fs::path source = fs::path(from) / (base + ext), target = fs::path(to) / (base + ext);
      fs::remove(target);
      if (fs::exists(source)) fs::copy_file(source, target);
    }
  }
}

// TB_TEST_COMPANY_TEMPLATES=0 gives every test a first run of its own (to compare the two ways
// or to rule the templates out).
bool TemplatesOn() {
  static const bool on = [] {
    const char* value = std::getenv("TB_TEST_COMPANY_TEMPLATES");
    return value == nullptr || std::string(value) != "0";
  }();
  return on;
}

// The fixture being torn down to become a template, and where its directories go.
const TCompanyFixture* templateMaker = nullptr;
const TPreparedCompany* templateTarget = nullptr;

// Made on first use by a company of its own with the same options, run in full and torn down.
const TPreparedCompany& PreparedCompany(const TCompanyOptions& options) {
  static std::map<std::string, std::unique_ptr<TPreparedCompany>> made;
  const std::string key = TemplateKey(options);
  auto found = made.find(key);
  if (found != made.end()) return *found->second;
  auto prepared = std::make_unique<TPreparedCompany>();
  TCompanyOptions own = options;
  own.ShareTemplate = false;
  own.CompanyDirectory.clear();  // the template's own, beside its program directory
  {
    TCompanyFixture maker(own);
    prepared->CompanyName = ReportVariables[repvar::coname];
    templateMaker = &maker;
    templateTarget = prepared.get();
  }
  templateMaker = nullptr;
  templateTarget = nullptr;
  return *made.emplace(key, std::move(prepared)).first->second;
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
  const TPreparedCompany* prepared =
      options.ShareTemplate && TemplatesOn() ? &PreparedCompany(options) : nullptr;
  ui_ = std::make_unique<TScriptedFrontEnd>();
  ui_->SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  Application().SetCursor(TCursor::Default);  // whatever an earlier test left
  root_ = state_->root.Path();
  dataDir_ = options.CompanyDirectory.empty() ? root_ + "/company" : options.CompanyDirectory;
  programDir_ = root_ + "/program";
  if (prepared != nullptr) {
    CopyDirectory(prepared->Company(), dataDir_, true);
    CopyDirectory(prepared->Program(), programDir_, true);
  } else {
    CopyDirectory(TemplateDirectory(), dataDir_, false);
    CopyDirectory(TemplateDirectory(), programDir_, false);
  }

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
  if (prepared == nullptr) {
    for (const std::string& module : options.CatalogueModules) {
      const TDataArgs args = {{"cModule", Variant(module)}};
      ExecDataSql("insert into mdaccess (module, moddesc, proc) values (:cModule, :cModule, True)",
                  args);
      ExecDataSql("insert into \"" + programDir_ +
                      "\\mdaccess.dat\" (module, moddesc, proc) values (:cModule, :cModule, True)",
                  args);
    }
  }
  if (options.FirstRun) {
    // On a copy the rows are in place: the same routines make the memory state again.
    EXPECT_TRUE(AllocateTempTables("start"));
    EXPECT_TRUE(OpenTables("all", true, false)) << "first run of the company";
    EXPECT_TRUE(OpenTables("all", false, false));
    if (prepared != nullptr) {
      ReportVariables[repvar::coname] = prepared->CompanyName;
      RestoreScratchTables(prepared->Company(), dataDir_);
    }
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
  if (this == templateMaker) {
    CopyDirectory(dataDir_, templateTarget->Company(), true);
    CopyDirectory(programDir_, templateTarget->Program(), true);
  }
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
