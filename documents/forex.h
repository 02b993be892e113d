// TfrmForex, the foreign-currency amounts of a document line ("Sale Amount Details In Foreign
// Currency" for debtors' invoices, "Purchase Amount Details In Foreign Currency" otherwise):
// country, currency, the amount without GST and the GST in that currency (5 decimals) and the
// customs declaration form. Opened by the line dialog with its own Tag; it edits the line
// buffer's current row (qrySalesdet, being added or edited) directly.
//
// A wrong field turns yellow and disables Close, and the window does not close while Close is
// disabled; Close checks the fields together (ForexCloseCheck) first. Any edit sets
// LineModified for the line dialog. User-interface thread.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmForex : public TEntryForm {
 public:
  TfrmForex();

  TGroupBox grpData{this, "grpData"};
  TEdit edtCountry{&grpData, "edtCountry"};
  TLabel lblCountry{&grpData, "lblCountry"};
  TEdit edtCurrency{&grpData, "edtCurrency"};
  TLabel lblCurrency{&grpData, "lblCurrency"};
  TEdit edtAmt{&grpData, "edtAmt"};
  TEdit edtGst{&grpData, "edtGst"};
  TEdit edtDecl{&grpData, "edtDecl"};
  TLabel lblNote{&grpData, "lblNote"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideLabels()};

  std::string CheckCountry();
  std::string CheckCurrency();
  std::string CheckAmount();
  std::string CheckGst();
  void cmdCancelClick();

 protected:
  void FirstShow() override;
  static TFieldGrid WideLabels();  // room for "Export &Decl. Form:"
  bool ExtraCloseQuery() override { return cmdCancel.Enabled() || readOnly_; }

 private:
  TTabraQuery* Row() const;  // the buffer row when it is being added or edited
  void Store(const char* column, const Variant& value);
  bool readOnly_ = false;
};

}  // namespace tb::documents
