// TfrmFastdele, "Fast Price Table Deletions": deletes the price rows of a debtor code range, of a
// stock code range or of a start-date range, as the option chosen ("De&btors", "Stoc&ks",
// "S&tart Dates"); only the chosen option's group is enabled and checked. Codes must be filled
// and known, dates filled and in order; "De&lete" needs "YES" typed as well, also after a field
// was corrected. User-interface thread only; the form owns its controls.
#pragma once

#include "documents/pricebulk.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb::documents {

inline constexpr const char* SFastDeleteNote =
    "This module deletes price table entries in bulk. Ensure that a backup of your data files is made before "
    "using this module. Deleted entries cannot be recovered unless they are restored from backup files.";

class TfrmFastdele : public TPriceBulkForm {
 public:
  TfrmFastdele();

  TRadioGroup rdgOption{this, "rdgOption"};
  TGroupBox grpDebtors{this, "grpDebtors"};
  TEdit edtArpcode1{&grpDebtors, "edtArpcode1"};
  TEdit edtArpcode2{&grpDebtors, "edtArpcode2"};
  TGroupBox grpStocks{this, "grpStocks"};
  TEdit edtCode1{&grpStocks, "edtCode1"};
  TEdit edtCode2{&grpStocks, "edtCode2"};
  TGroupBox grpDates{this, "grpDates"};
  TDateEdit datDate1{&grpDates, "datDate1"};
  TDateEdit datDate2{&grpDates, "datDate2"};

  void rdgOptionClick();
  std::string CheckCode(TEdit& field);
  std::string CheckDate(bool startSide);
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
};

}  // namespace tb::documents
