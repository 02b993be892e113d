// TfrmGstamt, the header tax code and GST amount of a priced document ("Tax Code And GST Amount
// For Invoice", ...): one tax code for the whole document and one GST amount (THeaderTax, the
// header's taxrecno and htaxamt), handed in with SetTax and given back by Tax after Save. Its Tag
// is the entry form's: debtor documents and quotations compute the amount from TaxableAmount and
// the code's rate, creditor documents and purchase orders let the user type it.
//
// The amount is computed again when the tax code changes (not when the dialog opens, so a typed
// amount survives a later look); Save gives the code's record and the amount; Cancel gives back
// the tax it was handed. User-interface thread.
#pragma once

#include <cstdint>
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

// The GST of a document's header: the tax code's record (taxrecno; 0 for none) and the amount
// (htaxamt).
struct THeaderTax {
  int32_t TaxCode = 0;
  double Amount = 0;
};
// The header tax an entry form's header values hold (0 for a value missing or Null), and the
// header values with that tax put in.
THeaderTax HeaderTaxOf(const std::map<std::string, Variant>& header);
void SetHeaderTax(std::map<std::string, Variant>& header, const THeaderTax& tax);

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

  // The document's tax when the dialog opens (before Show).
  void SetTax(const THeaderTax& tax) { tax_ = tax; }
  // The tax saved; the tax handed in until Save.
  const THeaderTax& Tax() const { return tax_; }
  bool Saved() const { return saved_; }
  bool Computed() const { return computed_; }

  std::string CheckTaxcode();
  std::string CheckTaxamt();
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  THeaderTax tax_;
  bool computed_ = true;
  bool saved_ = false;
  std::string checkedCode_;  // the code the amount was last computed for
};

}  // namespace tb::documents
