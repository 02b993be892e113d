// TfrmGstamt, the header tax code and GST amount of a priced document ("Tax Code And GST Amount
// For Invoice", ...): one tax code for the whole document and one GST amount, on the header
// values of the entry form (taxrecno, htaxamt), handed in with SetHeader. Its Tag is the entry
// form's: debtor documents and quotations compute the amount from TaxableAmount and the code's
// rate, creditor documents and purchase orders let the user type it.
//
// The amount is computed again when the tax code changes (not when the dialog opens, so a typed
// amount survives a later look); Save stores the code's record; Cancel puts back the amount the
// header had when the dialog opened and leaves the code as it was. User-interface thread.
#pragma once

#include <map>
#include <string>

#include "app/forms/entryform.h"
#include "platform/rtl/variant.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::documents {

class TfrmGstamt : public TEntryForm {
 public:
  TfrmGstamt();

  TGroupBox grpData{this, "grpData"};
  TEdit edtTaxcode{&grpData, "edtTaxcode"};
  TLabel staTaxdesc{&grpData, "staTaxdesc"};
  TMoneyEdit edtTaxamt{&grpData, "edtTaxamt"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  // The entry form's header values (borrowed; must outlive the dialog's run).
  void SetHeader(std::map<std::string, Variant>* header) { header_ = header; }
  bool Computed() const { return computed_; }

  std::string CheckTaxcode();
  std::string CheckTaxamt();
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  std::map<std::string, Variant>* header_ = nullptr;
  bool computed_ = true;
  bool saved_ = false;
  double shownAmount_ = 0;    // the header's amount when the dialog opened
  std::string checkedCode_;  // the code the amount was last computed for
};

}  // namespace tb::documents
