// TfrmBdebts, "Manage Bad Debts": the browse of the GST bad-debt records (the shared list
// qryBdebts, by invoice date and number), opened from the main window with BadDebtsManage.
// Add, Change and Display open TfrmBdebtsdet after the mode's access check; Delete removes a
// record with its user-log row in one transaction.
//
// Ownership: the list base (browseform.h) owns the grid and buttons. User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "app/forms/browseform.h"

namespace tb::documents {

class TfrmBdebts : public TBrowseForm {
 public:
  TfrmBdebts();

 protected:
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
};

}  // namespace tb::documents
