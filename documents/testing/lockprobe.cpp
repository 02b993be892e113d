// A second workstation for the preference editors' tests: a separate process on the same company
// directory that holds the preferences row.
//   tb_documents_lockprobe <data dir> <program dir> hold
//       opens the table prefer, puts its row into edit (the row's lock held), prints "holding"
//       and waits until it is killed.
// Exit status 0 on success, 1 with the error on stderr. Not part of the product.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/probecompany.h"
#include "engine/components/tabratable.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[3]) != "hold") {
    std::cerr << "usage: tb_documents_lockprobe <data dir> <program dir> hold\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    auto prefer = std::make_unique<TTabraTable>();
    prefer->SetDatabaseName(argv[1]);
    prefer->SetTableName("prefer");
    prefer->Open();
    prefer->First();
    prefer->Edit();
    std::cout << "holding" << std::endl;
    for (;;) pause();
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
