// TfrmRctdet, the stock adjustment entry form: adds (Tag StockAdjustmentsAdd), changes
// (StockAdjustmentsChange) or displays (StockAdjustmentsDisplay) one stock adjustment: its header
// (date, number, additional reference, description, remarks) and its lines, kept in the shared
// result set qryStokadjdet and edited by the line dialog TfrmRctdet2. Opened by the transaction
// manager (kind SA) and by the audit of posted transactions, standing on the adjustment in the
// shared list qryStokadj.
//
// The header's field checks mark wrong fields (rctdetrules.h); the lines check shows
// "There are no item details with amounts" and keeps Save disabled while the quantities sum to 0.
// Save writes the adjustment, its lines and its stock movements in one transaction (rctdetsave.h),
// drawing the next SA number when the number is blank; in add mode the form then starts the next
// adjustment (" (Count: n)"), in change mode it closes. DataChanged tells the opener. A number
// drawn by the save shows lime until its message is answered. Display moves through the
// manager's list with a navigator: header, status and lines follow the row.
//
// The form owns its controls; the buffers belong to the query modules. User-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "documents/rctdetrules.h"
#include "documents/rctdetsave.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmRctdet : public TEntryForm {
 public:
  TfrmRctdet();
  ~TfrmRctdet() override;

  TGroupBox grpHeader{this, "grpHeader"};
  TDateEdit datDate{&grpHeader, "datDate"};
  TEdit edtTranno{&grpHeader, "edtTranno"};
  TLabel lblAuto{&grpHeader, "lblAuto"};
  TEdit edtAddref{&grpHeader, "edtAddref"};
  TEdit edtArpcode{&grpHeader, "edtArpcode"};  // the description
  TLabel lblStatus{&grpHeader, "lblStatus"};
  TGroupBox grpLines{this, "grpLines"};
  TDBGrid grdGrid{&grpLines, "grdGrid"};
  TButton cmdAdd{&grpLines, "cmdAdd"};
  TButton cmdChange{&grpLines, "cmdChange"};
  TButton cmdDisplay{&grpLines, "cmdDisplay"};
  TButton cmdDelete{&grpLines, "cmdDelete"};
  TLabel lblCount{&grpLines, "lblCount"};
  TLabel lblDiff{&grpLines, "lblDiff"};
  TGroupBox grpRemarks{this, "grpRemarks"};
  TMemo memRemarks{&grpRemarks, "memRemarks"};
  TCheckBox chkRemarks{&grpRemarks, "chkRemarks"};
  TPanel pnlStatus{this, "pnlStatus"};
  TLabel staStatus{&pnlStatus, "staStatus"};  // the header's validation text
  TDBNavigator dbNav{this, "dbNav"};           // Display: the manager's list
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // --- Checks ("" when right)
  std::string CheckDate();
  std::string CheckNumber();
  std::string CheckDesc();
  // The lines check: lblDiff and the Save button follow the quantities.
  void CheckLineTotals();
  // Display: the navigator moved to another adjustment of the list.
  void dbNavRowChanged();

  // --- Commands
  void OpenLine(TEntryMode mode);  // Add, Change, Display of a line
  void cmdDeleteClick();
  void cmdOKClick();
  void cmdCancelClick();

  // The adjustment as the form holds it (header fields and buffered lines).
  TStockAdjustment Adjustment();
  int32_t Record() const { return record_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  TTabraQuery& Lines() const;
  void OpenLines(int32_t tranrecno);
  void LoadHeader();
  void LoadNewHeader(TDateTime date);
  void ShowStatus();
  void SetUpGrid();
  void PlaceControls();
  bool HasCurrentLine();

  int32_t record_ = 0;
  bool autoAssignOnly_ = false;
  TStockAdjustment header_;  // the values the fields do not show (amount, flags, batch)
  std::string valerror_;
  TDataSource dtsLines_{nullptr};
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
