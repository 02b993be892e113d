// The documents benchmarks' company: a fresh company directory made by the creation routines,
// the engine and its default session started as start-up starts them, the data modules created,
// the first-run rows written, the scripted front end installed, and one user holding every right
// of the document kinds, the batch screens and the stock adjustments' lines. Not part of the
// product; header-only, for bench/*_bench.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/checks/dockinds.h"
#include "app/data/datasql.h"
#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/dtatemp.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "app/services/testing/sqltest.h"
#include "bench/benchcompany.h"
#include "app/schema/companytables.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabraquery.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/scripted.h"

namespace tb::bench_documents {

using testing_sql::Exec;
using testing_sql::IntOf;
using testing_sql::TextOf;

// Sets up a working company for the life of one object and takes it down again. The constructor
// copies empty tables from a template made once per process, points the program's globals at the
// copies, starts the engine, creates the data modules and then adds the user and settings. Nearly
// all of this state is process-wide, so only one object may exist at a time. The destructor undoes
// the steps and resets the globals, so that another company can follow. AddBatch and UseBatch work
// on the open company and make its user the owner.
class TBenchCompany {
 public:
  TBenchCompany() {
    namespace fs = std::filesystem;
    // Comes first, because the settings assigned below must not be reset afterwards.
    InitialiseGlobals();
    ui_ = std::make_unique<TScriptedFrontEnd>();
    // A failure reported by the scripted front end becomes an exception, so the benchmark stops
    // instead of timing a broken run.
    ui_->SetFailureHandler([](const std::string& what) { throw std::runtime_error(what); });
    const std::string data = root_.Path() + "/company", program = root_.Path() + "/program";
    for (const std::string& to : {data, program}) {
      fs::create_directories(to);
      // The first call of Template() uses the engine and stops it when done, so it has to come
      // before the engine is configured and opened below. Both directories receive the same full
      // set of tables.
      for (const auto& entry : fs::directory_iterator(Template())) {
        // Lock files belong to the session that made the template and are left behind.
        if (entry.path().extension() != ".lck") fs::copy_file(entry.path(), fs::path(to) / entry.path().filename());
      }
    }
    ProgramDir = program;
    DataPath = data;
    SettingsBlock[slot::DataDir] = Variant(data);
    ProgramVersion = "2024.07.16";
    GlModuleOn = DebtorsModuleOn = CreditorsModuleOn = StockModuleOn = GstModuleOn = true;
    DebtorConsignmentOn = CreditorConsignmentOn = true;
    TTabraEngine& engine = DefaultEngine();
    engine.SetMaxTableDataBufferSize(131072);
    engine.SetMaxTableIndexBufferSize(131072);
    engine.SetMaxTableBlobBufferSize(131072);
    engine.SetMaxTableDataBufferCount(32768);
    engine.SetMaxTableIndexBufferCount(32768);
    engine.SetMaxTableBlobBufferCount(32768);
    DefaultSession().Open();
    // The session gets the password before OpenTables opens the company's tables.
    DefaultSession().AddPassword(TablePassword);
    temp_ = std::make_unique<TdtaTemp>();
    temp_->SetDirectories(data, program);
    qry_ = std::make_unique<TdtaQry>();
    qry3_ = std::make_unique<TdtaQry3>();
    mod_ = std::make_unique<TdtaMod>();
    // The steps run in this order and || stops at the first that fails, so no later step works on
    // a half-prepared company.
    if (!AllocateTempTables("start") || !OpenTables("all", true, false) || !OpenTables("all", false, false)) {
      throw std::runtime_error("the company's first run failed");
    }
    // Drops what the first run reported, so a caller of Ui() finds only messages from its own
    // work.
    ui_->ClearMessages();

    Exec("insert into mnpsmain (name, realname, override, modules, password) values ('ALI', 'Ali Hassan', False, "
         ":cModules, 'x')",
         {{"cModules", Variant(AllRights())}});
    // The engine assigns the record number, so it is read back; AddBatch stores it as the batch
    // owner through User().
    CurrentUserRecord = IntOf("select record from mnpsmain where name='ALI'");
    CurrentUserName = "ALI";
    // The entry period is the whole of 2026, the range AddBatch also gives its batches, and the
    // program date of 10 March 2026 lies inside it.
    Exec("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31', chgafterprint=False");
    ProgramDate = EncodeDate(2026, 3, 10);
    SettingsBlock[slot::BatchesOn] = Variant(true);
    SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::AllowPrevYearUpdates] = Variant(false);
    SettingsBlock[slot::UserLogOn] = Variant(true);
  }

  ~TBenchCompany() {
    // Everything is closed while all the modules still exist; they are then destroyed in the
    // reverse of their creation order.
    mod_->CloseAll();
    qry3_->CloseAll();
    qry_->CloseAll();
    mod_.reset();
    qry3_.reset();
    qry_.reset();
    temp_.reset();
    FinaliseGlobals();
    // The engine stops only after the modules and their queries are gone, and the front end
    // outlasts both, so its failure handler stays in place throughout.
    bench::StopEngine();
    ui_.reset();
    InitialiseGlobals();
  }

  TScriptedFrontEnd& Ui() { return *ui_; }
  int32_t User() const { return CurrentUserRecord; }

  int32_t AddBatch(const std::string& module, const std::string& id) {
    Exec("insert into batch (module, batchid, userrecno, allowedusers, locked, hide, description, startdate, "
         "enddate) values (:cModule, :cId, :nOwner, '_', False, False, :cId, '2026-01-01', '2026-12-31')",
         {{"cModule", Variant(module)}, {"cId", Variant(id)}, {"nOwner", Variant(User())}});
    // Module and id together find the new row, so the pair should not have been used before in
    // this company; a repeat would no longer identify one batch.
    return IntOf("select record from batch where module=:cModule and batchid=:cId",
                 {{"cModule", Variant(module)}, {"cId", Variant(id)}});
  }
  // A new batch of the module made the current one, as choosing it in the batch list does.
  int32_t UseBatch(const std::string& module, const std::string& id) {
    const int32_t batch = AddBatch(module, id);
    SettingsBlock[slot::CurrentBatchId] = Variant(id);
    SettingsBlock[slot::CurrentBatchRecord] = Variant(batch);
    // These dates repeat the ones AddBatch writes to the row; the two must be changed together.
    SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2026, 12, 31));
    return batch;
  }

 private:
  static const std::string& Template() {
    static TTestTempDir dir;
    // The static initialiser runs once, so later companies pay only for copying the files.
    static const bool made = [] {
      company::CreateMissingTables(dir.Path());
      company::CreateShippedTables(dir.Path());
      // Stopping the engine closes the new tables before their files are copied.
      bench::StopEngine();
      return true;
    }();
    (void)made;
    return dir.Path();
  }

  static std::string AllRights() {
    // Every code has an underscore on both sides: 12 and 345 give _12_345_. A search for _12_
    // therefore cannot match inside 112 or 123.
    std::string modules = "_";
    auto add = [&](int32_t c) {
      // A document kind may have zero for a function's code, which adds nothing. Repeated codes
      // are not filtered out.
      if (c != 0) modules += std::to_string(c) + "_";
    };
    for (const TDocKindRow& k : DocKinds()) {
      for (int32_t c : {k.BrowseCode, k.Codes.Add, k.Codes.AddFrom, k.Codes.Change, k.Codes.Display,
                        k.Codes.Cancel, k.Codes.Delete, k.Codes.Lock, k.Codes.Transfer, k.Codes.List,
                        k.Codes.Print}) {
        add(c);
      }
    }
    for (int32_t c : {code::BatchesManage, code::BatchesAdd, code::BatchesChange, code::BatchesDisplay,
                      code::StockAdjustmentLinesAdd, code::StockAdjustmentLinesChange,
                      code::StockAdjustmentLinesDisplay, code::StockAdjustmentLinesDelete}) {
      add(c);
    }
    return modules;
  }

  // Declared first and so destroyed last: the directory outlives the members that work with files
  // in it.
  TTestTempDir root_;
  std::unique_ptr<TScriptedFrontEnd> ui_;
  std::unique_ptr<TdtaTemp> temp_;
  std::unique_ptr<TdtaQry> qry_;
  std::unique_ptr<TdtaQry3> qry3_;
  std::unique_ptr<TdtaMod> mod_;
};

}  // namespace tb::bench_documents
