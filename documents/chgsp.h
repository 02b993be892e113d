// TfrmChgsp, "Change Salesman": moves every price row of one salesman ("&From:") to another
// ("&To:"), both chosen by name and starting at the salesman of the browse's current row. The
// two must differ ("Existing and new salesman cannot be the same"). A row whose debtor and item
// the new salesman already has stays where it was; the message says how many rows changed and
// how many were left. User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>

#include "documents/pricebulk.h"
#include "platform/ui/lists.h"

namespace tb::documents {

class TfrmChgsp : public TPriceBulkForm {
 public:
  TfrmChgsp();

  TGroupBox grpData{this, "grpData"};
  TComboBox cboFrom{&grpData, "cboFrom"};
  TComboBox cboTo{&grpData, "cboTo"};

  // The salesman of the browse's current row (both lists start on it).
  int32_t CurrentSalesman = 0;

  void cboChange(TComboBox& left);
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
};

}  // namespace tb::documents
