// TfrmStkobdet, "Opening Stock Balances": adds, changes or displays one line of the opening
// stock working copy (the shared query qryStokob the browse TfrmStkob holds open), with its mode
// in Tag (StockOpeningBalancesAdd, ...Change; any other code displays). Nothing here writes a
// table: the browse's Save does.
//
// The item is typed as a code or a barcode (replaced by the item's code) or picked with F2; an
// unknown code opens the look-up, and a non-stock item is refused. Each field is checked when it
// is left (stkobrules.h); the net amount follows the quantity and the unit amount.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
}

namespace tb::stock {

class TfrmStkobdet : public TEntryForm {
 public:
  TfrmStkobdet();
  ~TfrmStkobdet() override;

  TGroupBox grpLine{this, "grpLine"};
  TEdit edtCode{&grpLine, "edtCode"};
  TEdit edtName{&grpLine, "edtName"};
  TEdit edtUms{&grpLine, "edtUms"};
  TDateEdit datTrandate{&grpLine, "datTrandate"};
  TEdit edtRef{&grpLine, "edtRef"};
  TEdit edtDesc{&grpLine, "edtDesc"};
  TEdit edtQty{&grpLine, "edtQty"};
  TEdit edtUnitamt{&grpLine, "edtUnitamt"};
  TEdit edtNetamt{&grpLine, "edtNetamt"};
  TDateEdit datExpdate{&grpLine, "datExpdate"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  std::string CheckCode();
  int32_t Item() const { return item_; }

 protected:
  void FirstShow() override;

 private:
  void LoadNew();
  void LoadCurrent();
  void ShowItem(int32_t record);
  bool FindItem(const std::string& code);
  void Lookup();
  void ShowNet();
  std::string CheckDate(TDateEdit& date, bool blankAllowed);

  TTabraQuery* stokob_ = nullptr;
  TDataSource dtsStokob_{nullptr};
  int32_t item_ = 0;
  bool nonstock_ = false;
  bool looking_ = false;  // the look-up of an unknown code is open
};

}  // namespace tb::stock
