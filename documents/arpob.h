// TfrmArpob: the debtors' or creditors' opening items ("Manage Debtors' Opening Balances (...)"),
// a browse of the side's working set (qryArob or qryApob, the shared in-memory result sets the
// GL opening balances form opened). Opened through the screen registry by TfrmGlob's "&DLOB" and
// "&CLOB" with the side's module code in Tag; the control account's opening amount comes in the
// slot ControlOpeningBalance.
//
// Add, Change and Display open TfrmArpobdet; Delete removes an item from the working set after
// the question. Every change sets DetailModified and LineModified, on which the opener re-checks
// its control panel. The status bar compares the control amount with the items' total after
// every change; the browse never prevents closing. Nothing here writes a table: the opener's
// Save does. The list is grouped by party, each party's items closed by a footer with their
// total; while grouped a pop-up offers Expand/Collapse All.
//
// Opened alone (no opener holding the working set), the browse opens the set itself and lets it
// go when it closes, so the items are shown but a change is dropped.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>

#include "app/forms/screenform.h"
#include "documents/arpobrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/menus.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmArpob : public TScreenForm {
 public:
  TfrmArpob();
  ~TfrmArpob() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdClose{this, "cmdClose"};
  TStatusBar staBar{this, "staBar"};
  TPopupMenu popGrid{"popGrid"};
  TMenuItem* mnuExpand = nullptr;
  TMenuItem* mnuCollapse = nullptr;

  void OpenItem(int32_t code);
  void cmdDeleteClick();
  void CheckControl();

  const TArpobSide& Side() const { return *side_; }
  TTabraQuery& Items() const { return *items_; }

 protected:
  void FirstShow() override;

 private:
  const TArpobSide* side_ = &DebtorsSide();
  TTabraQuery* items_ = nullptr;
  bool ownsItems_ = false;
  TDataSource dtsItems_{nullptr};
};

}  // namespace tb::documents
