// A second workstation for the consignment tests: a separate process saving one debtor
// consignment sale into the same company directory through the entry form's save
// (SaveConsignmentDocument), retrying while another workstation holds the tables.
//   tb_csn_probe <data dir> <program dir> sell <debtor> <delivery> <stock item> <quantity>
// Prints "saved <record>" or "refused"; exit status 0, or 1 with the error on stderr.
//   tb_csn_probe <data dir> <program dir> gencsn <batch> <invoice date>
// Generates the invoices of every uninvoiced consignment sale; once the last one is written it
// prints "holding" and waits inside the transaction until it is killed.
//   tb_csn_probe <data dir> <program dir> import <invoice record>:<C|S> ...
// Imports the invoices as consignment documents; after the copies it prints "holding" and waits
// inside the transaction until it is killed.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/data/testing/probecompany.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"
#include "stock/csnsave.h"
#include "stock/gencsnrules.h"
#include "stock/impcsnrules.h"

namespace {

[[noreturn]] void Hold() {
  std::cout << "holding" << std::endl;
  for (;;) pause();
}

int Generate(char** argv) {
  using namespace tb;
  const TProbeCompany company(argv[1], argv[2]);
  stock::TGencsnCriteria c;
  c.Date1 = 0;
  c.Date2 = 2958465;
  c.Batch = std::stoi(argv[4]);
  c.InvoiceDate = std::stod(argv[5]);
  const int32_t total = static_cast<int32_t>(stock::SelectConsignmentSales(c).size());
  stock::TGencsnRun run;
  run.AfterInvoice = [&](int32_t n) {
    if (n == total) Hold();
  };
  stock::GenerateConsignmentInvoices(c, run);
  return 0;
}

int Import(int argc, char** argv) {
  using namespace tb;
  const TProbeCompany company(argv[1], argv[2]);
  stock::TImportRun run;
  for (int i = 4; i < argc; ++i) {
    const std::string mark = argv[i];
    const size_t colon = mark.find(':');
    run.Marks.push_back({std::stoi(mark.substr(0, colon)), mark.substr(colon + 1)});
  }
  run.StartingNumber = 1;
  run.AfterCopies = [] { Hold(); };
  stock::ImportConsignments(run);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 6 && std::string(argv[3]) == "gencsn") return Generate(argv);
    if (argc >= 4 && std::string(argv[3]) == "import") return Import(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  if (argc < 8 || std::string(argv[3]) != "sell") {
    std::cerr << "usage: tb_csn_probe <data dir> <program dir> sell <debtor> <delivery> <item> <qty>\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    for (int attempt = 1;; ++attempt) {
      stock::TConsignHeader header;
      header.Record = -1;
      header.Arprecno = std::stoi(argv[4]);
      header.Date = 46024;
      stock::TConsignLine line;
      line.Csnrecno = std::stoi(argv[5]);
      line.Stkrecno = std::stoi(argv[6]);
      line.Qty = Currency::FromInt(std::stoi(argv[7]));
      std::vector<stock::TConsignLine> lines = {line};
      try {
        // The form's check before the transaction, then the save (which checks again inside).
        if (stock::CheckConsignmentBalances(TConsignKind::DebtorSale, -1, lines) > 0) {
          std::cout << "refused" << std::endl;
          return 0;
        }
        const auto result = stock::SaveConsignmentDocument(TConsignKind::DebtorSale, header, lines);
        std::cout << "saved " << result.Record << std::endl;
        return 0;
      } catch (const stock::EConsignBalance&) {
        std::cout << "refused" << std::endl;
        return 0;
      } catch (const ETabraEngineError& e) {
        const bool locked = e.ErrorCode() == kTableLockedCode || e.ErrorCode() == kRecordLockedCode;
        if (!locked || attempt >= 400) throw;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
