// TfrmRctdet2, the stock adjustment line dialog: one line of a stock adjustment (the item, the
// kind of adjustment, the quantity, and for an increase the unit price, the expiry date and the
// total). Opened by the adjustment form (TfrmRctdet) with Tag StockAdjustmentLinesAdd, -Change or
// -Display on the adjustment's line buffer, the shared result set qryStokadjdet: it edits the
// buffer in memory only; the adjustment's save writes the lines and posts them.
//
// Add keeps one line after another (the dialog stays open, " (Count: n)" counts them) until 200
// lines are in the buffer; Change keeps the current line and closes; Display shows it. A new line
// starts with quantity 1, "&Write-Off" chosen and the increase-only fields (unit price, total,
// expiry date) disabled; choosing another kind than an increase clears them. The code field takes
// a stock code (F2 opens the stock look-up) or a barcode, which it replaces by the item's code.
//
// The form owns its controls; the buffer belongs to the query module. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "documents/rctdetrules.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/db/datasource.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmRctdet2 : public TEntryForm {
 public:
  TfrmRctdet2();
  ~TfrmRctdet2() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtInvno{&grpData, "edtInvno"};      // stock code
  TEdit edtInvdate{&grpData, "edtInvdate"};  // stock name (shown)
  TEdit edtUms{&grpData, "edtUms"};          // unit of measure (shown)
  TGroupBox grpAdjtype{this, "grpAdjtype"};
  TRadioButton rdbIsincqty{&grpAdjtype, "rdbIsincqty"};
  TRadioButton rdbIsdecqty{&grpAdjtype, "rdbIsdecqty"};
  TRadioButton rdbIswriteoff{&grpAdjtype, "rdbIswriteoff"};
  TGroupBox grpAmounts{this, "grpAmounts"};
  TMoneyEdit edtInvamt{&grpAmounts, "edtInvamt"};    // quantity
  TMoneyEdit edtDiscamt{&grpAmounts, "edtDiscamt"};  // unit price
  TMoneyEdit edtPaid{&grpAmounts, "edtPaid"};        // total
  TDateEdit datExpdate{&grpAmounts, "datExpdate"};
  TLabel lblIncqty{&grpAmounts, "lblIncqty"};
  TDBNavigator dbNav{this, "dbNav"};  // Display: the adjustment's lines
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The kind the buttons choose.
  TAdjKind LineKind() const;
  // The checks of the code and the quantity ("" when right).
  std::string CheckCode();
  std::string CheckQuantity();
  // A kind button was clicked: the increase-only fields follow the kind.
  void ApplyLineKind();
  void RecomputeTotal();
  void PickStockCode();  // F2
  void cmdOKClick();
  // Display: the navigator moved to another line.
  void dbNavRowChanged();
  // The lines kept into the buffer in this run.
  int KeptLines() const { return kept_; }

 protected:
  void FirstShow() override;

 private:
  TTabraQuery& Lines() const;
  void LoadLine(bool fresh);
  void ShowItem();
  void SetKindButtons(TAdjKind kind);
  bool WriteLine();
  void NewLine();

  int kept_ = 0;
  TDataSource dtsLines_{nullptr};
};

}  // namespace tb::documents
