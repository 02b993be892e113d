// A second workstation for the stock item tests: a separate process adding one stock item into
// the same company directory through the item form's save (WriteStockItem in a transaction),
// retrying while another workstation holds the table.
//   tb_stock_probe <data dir> <program dir> add <code>
// Prints "added <record>" or "duplicate"; exit status 0, or 1 with the error on stderr.
#include <chrono>
#include <exception>
#include <iostream>
#include <string>
#include <thread>

#include "app/data/settings.h"
#include "app/data/testing/probecompany.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabratypes.h"
#include "engine/components/tabrasession.h"
#include "stock/stocksave.h"

int main(int argc, char** argv) {
  if (argc < 5 || std::string(argv[3]) != "add") {
    std::cerr << "usage: tb_stock_probe <data dir> <program dir> add <code>\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    stock::TStockItemRow item;
    item.Code = argv[4];
    item.Name = argv[4];
    for (int attempt = 1;; ++attempt) {
      try {
        int32_t record = 0;
        InCompanyTransaction({"stokdat"}, [&] { record = stock::WriteStockItem(item, true, 0); });
        std::cout << "added " << record << std::endl;
        return 0;
      } catch (const stock::EDuplicateStockCode&) {
        std::cout << "duplicate" << std::endl;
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
