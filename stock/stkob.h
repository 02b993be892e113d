// TfrmStkob, "Manage Opening Stock Balances": the browse of the opening stock lines, working on
// an in-memory copy (the shared query qryStokob) that its entry form TfrmStkobdet edits; "Sa&ve"
// replaces every opening line and movement with the copy in one transaction (stkobsave.h) and
// closes; a failed save shows SStkobNotSaved and leaves the copy as it was, for another try.
// Lines another workstation changed since the copy was read are not written over: the save is
// refused and the lines as stored are read again.
//
// Opened by the main window's "Manage &Opening Balances" with Tag StockOpeningBalancesManage
// after the access check; Add, Change, Display and Delete check their own module codes. Every
// save of the entry form and every deletion sets DetailModified; closing while it is set asks
// SStkobDiscardQuestion. The fixed-asset Tags are answered "This function is not available yet"
// by the screen registration, before the form is made.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"

namespace tb {
class TTabraQuery;
}

namespace tb::stock {

class TfrmStkob : public TEntryForm {
 public:
  TfrmStkob();
  ~TfrmStkob() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};

  void OpenLine(int32_t code);  // Add, Change or Display by module code
  void cmdDeleteClick();
  void cmdOKClick();
  TTabraQuery& Lines() const { return *stokob_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  // The stored lines kept as loaded (the save replaces them all), then the working copy read.
  void LoadLines();
  TTabraQuery* stokob_ = nullptr;
  TDataSource dtsStokob_{nullptr};
};

void RegisterStkobScreens();

}  // namespace tb::stock
