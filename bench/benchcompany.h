// A benchmark's bare company: a fresh company directory with every table, the engine started on
// it with the data-directory database connected, the temporary tables' module ready and user 1
// current. A benchmark derives from it (or holds one) and fills the rows its own work needs.
// Not part of the product; header-only, for bench/*_bench.cpp.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/schema/companytables.h"
#include "engine/components/tabraengine.h"
#include "engine/components/tabrasession.h"
#include "platform/os/testtempdir.h"
#include "platform/ui/scripted.h"

namespace tb::bench {

// Lets go of every table and stops the engine, so the next session starts afresh.
inline void StopEngine() {
  DefaultSession().SetKeepConnections(true);
  DefaultSession().DropConnections();
  DefaultEngine().SetActive(false);
}

class TBenchTables {
 public:
  // moreTables, when given, runs on the directory after the company's tables are made and
  // before the engine stops (code tables, shipped tables).
  explicit TBenchTables(const std::function<void(const std::string& dir)>& moreTables = {}) {
    InitialiseGlobals();
    company::CreateMissingTables(dir_.Path());
    if (moreTables) moreTables(dir_.Path());
    StopEngine();
    ProgramDir = DataPath = dir_.Path();
    CurrentUserRecord = 1;
    DefaultSession().Open();
    DefaultSession().AddPassword(TablePassword);
    temp_ = std::make_unique<TdtaTemp>();
    temp_->SetDirectories(DataPath, ProgramDir);
  }
  ~TBenchTables() {
    temp_.reset();
    FinaliseGlobals();
    StopEngine();
  }
  TBenchTables(const TBenchTables&) = delete;
  TBenchTables& operator=(const TBenchTables&) = delete;

  const std::string& Dir() const { return dir_.Path(); }

 private:
  TScriptedFrontEnd ui_;
  TTestTempDir dir_;
  std::unique_ptr<TdtaTemp> temp_;
};

}  // namespace tb::bench
