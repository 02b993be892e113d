// A second workstation for the statement tests: a separate process printing the profit and loss
// account of one month ended to a PDF file, again and again, while the test's other workstation
// prints another month into the same company directory.
//   tb_statements_bsplprobe <data dir> <program dir> <month ended yyyymmdd> <pdf file> <runs> <address>
// The address stands for the workstation's network address: scratch tables belong to an address.
// Prints "printed" after the last run. Exit status 0, or 1 with the error (or the message the
// run would have shown) on stderr. Not part of the product.
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/data/dtamod.h"
#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/data/testing/probecompany.h"
#include "engine/components/tabraquery.h"
#include "platform/ui/scripted.h"
#include "reports/repcon.h"
#include "statements/bsplrules.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::cerr << "usage: tb_statements_bsplprobe <data dir> <program dir> <yyyymmdd> <pdf> <runs> <address>\n";
    return 2;
  }
  try {
    using namespace tb;
    TScriptedFrontEnd ui;
    InitialiseGlobals();
    SettingsBlock[slot::DataDir] = Variant(std::string(argv[1]));
    const TProbeCompany company(argv[1], argv[2]);
    SetWorkstationAddress(argv[6]);
    TdtaQry qry;
    TdtaQry3 qry3;
    TdtaMod mod;
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    TfrmRepcon repcon(nullptr, dtaQry, dtaQry3);
    for (const char* name : {"qryPrefer", "qryRepctrl"})
      if (TTabraQuery* q = FindSharedQuery(name)) q->Open();
    const int day = std::stoi(argv[3]);
    statements::TStatementRun run;
    run.Calc.Kind = statements::TStatementKind::ProfitLoss;
    run.Calc.MonthEnded = EncodeDate(day / 10000, day / 100 % 100, day % 100);
    run.Output = {OutputKind::File, argv[4]};
    for (int i = std::stoi(argv[5]); i > 0; --i) {
      report::Report report;
      const statements::TRunResult r = statements::RunStatement(run, report, repcon.Pipelines());
      if (r.Outcome != statements::TRunOutcome::Printed) throw std::runtime_error("not printed: " + r.Message);
    }
    std::cout << "printed" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "statement probe: " << e.what() << "\n";
    return 1;
  }
}
