// A second workstation for the posting tests: a separate process posting invoices into the same
// company directory.
//   tb_app_posting_probe <data dir> <program dir> post <worker> <count> <party> <item> <sales>
//                        <control> [hold]
//       posts <count> invoices numbered W<worker>-<n> (tranrecno worker x 100000 + n), each in
//       its own transaction, two lines of 1 and 2 units at 10.01 and 20.02; prints "posted <n>"
//       after each commit. With "hold" it then starts one more invoice, posts half of its rows,
//       prints "holding" and waits inside the transaction until it is killed.
// Exit status 0 on success, 1 with the error on stderr.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/probecompany.h"
#include "app/posting/arappost.h"
#include "app/posting/glpost.h"
#include "app/posting/testing/postdocs.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabrasession.h"

namespace {

tb::testing_posting::TInvoice ProbeInvoice(int worker, int n, char** argv) {
  using namespace tb;
  testing_posting::TInvoice inv;
  inv.Record = worker * 100000 + n;
  inv.Number = "W" + std::to_string(worker) + "-" + std::to_string(n);
  inv.Party = std::stoi(argv[6]);
  inv.Date = 46000 + n % 28;
  inv.SalesAccount = std::stoi(argv[8]);
  inv.ControlAccount = std::stoi(argv[9]);
  const int32_t item = std::stoi(argv[7]);
  inv.Lines = {{item, Currency::FromInt(1), Currency::FromRaw(100100)},
               {item, Currency::FromInt(2), Currency::FromRaw(200200)}};
  return inv;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 10 || std::string(argv[3]) != "post") {
    std::cerr << "usage: tb_app_posting_probe <data dir> <program dir> post <worker> <count> "
                 "<party> <item> <sales> <control> [hold]\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    const int worker = std::stoi(argv[4]);
    const int count = std::stoi(argv[5]);
    for (int n = 1; n <= count; ++n) {
      testing_posting::PostInvoice(ProbeInvoice(worker, n, argv));
      std::cout << "posted " << n << std::endl;
    }
    if (argc > 10 && std::string(argv[10]) == "hold") {
      const testing_posting::TInvoice inv = ProbeInvoice(worker, count + 1, argv);
      TTabraDatabase& db = CompanyDatabase();
      db.StartTransaction(testing_posting::InvoiceTables());
      testing_posting::TInvoice half = inv;
      half.Lines.resize(1);
      testing_posting::PostInvoiceRows(half);
      std::cout << "holding" << std::endl;
      for (;;) pause();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
  return 0;
}
