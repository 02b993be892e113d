// A second workstation for the bank reconciliation tests: a separate process reconciling the same
// bank account of the same company directory.
//   tb_ledger_bankrecprobe <data dir> <program dir> <gl account record> <from> <to> <gledger record> <clear date>
// Dates as yyyymmdd. Extracts the account's rows of the range into this process's own working
// copy, clears the one row on the date given and writes the marks back; prints "written <n>".
// Exit status 0, or 1 with the error on stderr. Not part of the product.
#include <exception>
#include <iostream>
#include <string>

#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/data/testing/probecompany.h"
#include "app/services/sqlrun.h"
#include "ledger/bankrecrules.h"
#include "platform/rtl/datetime.h"

namespace {

tb::TDateTime DateArg(const std::string& text) {
  const int v = std::stoi(text);
  return tb::EncodeDate(v / 10000, v / 100 % 100, v % 100);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::cerr << "usage: tb_ledger_bankrecprobe <data dir> <program dir> <glrecno> <from> <to> <record> <date>\n";
    return 2;
  }
  try {
    using namespace tb;
    InitialiseGlobals();
    SettingsBlock[slot::DataDir] = Variant(std::string(argv[1]));
    const TProbeCompany company(argv[1], argv[2]);
    if (!AllocateTempTables("start")) throw std::runtime_error("no scratch tables");
    ledger::ExtractBankRows(std::stoi(argv[3]), DateArg(argv[4]), DateArg(argv[5]), ledger::TBankrecStatus::All);
    RunSql("update " + ledger::BankrecWorkTable() + " set cleared=True, cleardate=:d where record=:r",
         {{"r", Variant(std::stoi(argv[6]))}, {"d", Variant::FromDate(DateArg(argv[7]))}});
    std::cout << "written " << ledger::WriteBackMarks() << std::endl;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
