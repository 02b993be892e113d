// TfrmFastadd, "Fast Stock Price Additions": adds a price row for one stock item for every debtor
// of a code range (both blank: all), with the debtor's salesman (NS, else none, for a debtor
// without one), one price and one period. A debtor that already has a row of that item and
// salesman, whatever its dates, is counted as not added ("3 out of 5 records added").
// User-interface thread only; the form owns its controls.
#pragma once

#include "documents/pricebulk.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb::documents {

class TfrmFastadd : public TPriceBulkForm {
 public:
  TfrmFastadd();

  TGroupBox grpData{this, "grpData"};
  TEdit edtArpcode1{&grpData, "edtArpcode1"};
  TEdit edtArpcode2{&grpData, "edtArpcode2"};
  TLabel lblNote{&grpData, "lblNote"};
  TEdit edtCode{&grpData, "edtCode"};
  TEdit edtName{&grpData, "edtName"};
  TEdit edtPrice{&grpData, "edtPrice"};
  TDateEdit datStartdate{&grpData, "datStartdate"};
  TDateEdit datEnddate{&grpData, "datEnddate"};

  std::string CheckPrice();
  std::string CheckDate(bool startSide);
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
};

}  // namespace tb::documents
