// A second process for the rebuild tests: "Rebuild Followed By Validation"'s rebuild run on a
// company directory by another program, so that a test can kill it at any point of the run.
//   tb_maintenance_rebuildprobe <data dir> <program dir>
//       opens the company as a workstation does (every module on), prints "ready", rebuilds the
//       ledgers and prints "rebuilt".
// Exit status 0 on success, 1 with the error on stderr.
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/data/testing/probecompany.h"
#include "maintenance/ledgerrebuild.h"

namespace {

class TQuietLog : public tb::maintenance::TRunLog {
 public:
  void Status(const std::string&) override {}
  void AddLine(const std::string&) override {}
  void FinishLine(const std::string&) override {}
  void Gauge(const std::string&, int64_t) override {}
  void QueryProgress(bool) override {}
  void StatementProgress(int) override {}
  void ErrorListChanged(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: tb_maintenance_rebuildprobe <data dir> <program dir>\n";
    return 2;
  }
  try {
    using namespace tb;
    InitialiseGlobals();
    SettingsBlock[slot::DataDir] = Variant(std::string(argv[1]));
    GlModuleOn = DebtorsModuleOn = CreditorsModuleOn = StockModuleOn = GstModuleOn = true;
    DebtorConsignmentOn = CreditorConsignmentOn = true;
    const TProbeCompany company(argv[1], argv[2]);
    TdtaQry qry;
    TdtaQry3 qry3;
    TdtaMod mod;
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    maintenance::TValidationSwitches on;
    on.ClearedRowsTable = SettingsBlock[slot::TempTable1].AsString();
    std::cout << "ready" << std::endl;
    TQuietLog log;
    maintenance::RebuildLedgers(log, on);
    std::cout << "rebuilt" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "rebuild probe: " << e.what() << "\n";
    return 1;
  }
}
