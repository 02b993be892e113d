// A second workstation for the consignment tests: a separate process saving one debtor
// consignment sale into the same company directory through the entry form's save
// (SaveConsignmentDocument), retrying while another workstation holds the tables.
//   tb_csn_probe <data dir> <program dir> sell <debtor> <delivery> <stock item> <quantity>
// Prints "saved <record>" or "refused"; exit status 0, or 1 with the error on stderr.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/data/testing/probecompany.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"
#include "stock/csnsave.h"

int main(int argc, char** argv) {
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
