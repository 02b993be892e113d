// A second workstation for the statement tests: a separate process on the same company directory.
//   tb_reports_stmtprobe <data dir> <program dir> stmt <ending date yyyy-mm-dd> [hold]
//       runs the debtors' statement data step for the month of the ending date under the company's
//       statement lock and prints "stmt <arprecno>=<ttl> ..." for the rows it wrote; with "hold"
//       it then prints "holding" and keeps the lock until it is killed. Prints "busy" (exit 3)
//       when another run holds the lock.
//   tb_reports_stmtprobe <data dir> <program dir> rewrite
//       starts the rewrite of stmtage as a statement run does (one transaction: every row
//       deleted, one row written), prints "rewriting" and waits inside it until it is killed.
// Exit status 0 on success, 1 with the error on stderr.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/data/testing/probecompany.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabradatabase.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "reports/ledgerrep.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: tb_reports_stmtprobe <data dir> <program dir> stmt <yyyy-mm-dd> [hold] | rewrite\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    SettingsBlock[slot::DataDir] = Variant(std::string(argv[1]));
    const std::string mode = argv[3];
    if (mode == "rewrite") {
      TTabraDatabase& db = CompanyDatabase();
      db.StartTransaction({"stmtage"});
      RunSql("delete from stmtage ");
      RunSql("insert into stmtage (arprecno, ttl) values (-1, 999.99)");
      std::cout << "rewriting" << std::endl;
      for (;;) pause();
    }
    if (mode != "stmt" || argc < 5) return 2;
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    auto lock = TStatementRunLock::TryAcquire(argv[1]);
    if (!lock) {
      std::cout << "busy" << std::endl;
      return 3;
    }
    TLedgerRun run;
    run.Code = code::DebtorsStatementOfAccountsPrint;
    run.Date2 = IsoOrDmyTextToDate(argv[4]);
    run.Date1 = FirstOfMonth(run.Date2);
    auto query = NewQuery();
    ProduceLedgerData(run, *query);
    query->Close();
    auto rows = NewQuery();
    SetQuerySql(*rows, "select arprecno, ttl from stmtage order by arprecno");
    rows->Open();
    std::cout << "stmt";
    for (rows->First(); !rows->Eof(); rows->Next())
      std::cout << " " << rows->FieldByName("arprecno")->AsInteger() << "="
                << rows->FieldByName("ttl")->AsString();
    std::cout << std::endl;
    rows->Close();
    if (argc > 5 && std::string(argv[5]) == "hold") {
      std::cout << "holding" << std::endl;
      for (;;) pause();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
