// A second workstation for the GAF and capital goods adjustment tests: a separate process on the
// same company directory, stopped halfway so the test can kill it.
//   tb_reports_gafprobe <data dir> <program dir> gaf <path> <start yyyy-mm-dd> <end yyyy-mm-dd>
//       exports the GAF of the period to path; when the ledger part begins (the purchases and
//       supplies already written) it prints "exporting" and waits until it is killed.
//   tb_reports_gafprobe <data dir> <program dir> cga <asset code>
//       saves the asset's CGA rows again with every input tax incurred raised by 1.00; after the
//       first row is written (the old rows already deleted) it prints "saving" and waits until it
//       is killed.
// Exit status 0 on success, 1 with the error on stderr.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "app/data/settings.h"
#include "app/data/testing/probecompany.h"
#include "app/helpers/datehelp.h"
#include "reports/cgacalcd.h"
#include "reports/expgaf.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::cerr << "usage: tb_reports_gafprobe <data dir> <program dir> gaf <path> <start> <end> | cga <code>\n";
    return 2;
  }
  try {
    using namespace tb;
    const TProbeCompany company(argv[1], argv[2]);
    SettingsBlock[slot::DataDir] = Variant(std::string(argv[1]));
    const std::string mode = argv[3];
    if (mode == "gaf" && argc >= 7) {
      TGafRun run{IsoOrDmyTextToDate(argv[5]), IsoOrDmyTextToDate(argv[6]), argv[4]};
      run.Status = [](const std::string& status) {
        if (status != "Serializing Transactions...") return;
        std::cout << "exporting" << std::endl;
        for (;;) pause();
      };
      ExportGaf(run);
      return 0;
    }
    if (mode == "cga") {
      const TCgaAsset asset = FindCgaAsset(argv[4]);
      TCgaEntry entry = LoadCga(asset.Record, Date());
      for (TCgaInterval& v : entry.Intervals) v.Intaxin += 1;
      RecalcCga(entry);
      SaveCga(entry, [](int) {
        std::cout << "saving" << std::endl;
        for (;;) pause();
      });
      return 0;
    }
    return 2;
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
    return 1;
  }
}
