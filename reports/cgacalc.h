// TfrmCgacalc, "Manage Capital Goods Adjustment (CGA) Data" (module 4000925): the assets that
// have CGA rows, with Add (4000905), Change (4000910), Display (4000915) and Delete (4000920)
// through the entry form TfrmCgacalcd (cgacalcd.h), and Print, which opens the report selection
// dialog with 4000925. Deleting an asset's CGA removes all its rows in one transaction.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"

namespace tb {

class TfrmCgacalc : public TBrowseForm {
 public:
  TfrmCgacalc();
  TButton cmdPrint{this, "cmdPrint"};
  void cmdPrintClick();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
};

// Registers the CGA list with the screen registry.
void RegisterCgaScreens();

}  // namespace tb
