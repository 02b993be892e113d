// TfrmCsndet2, one line of the consignment document open in TfrmCsndet (kind from the entry
// form, mode from the line code in Tag): the stock item, the consignment it comes from (not for
// receipts) and the quantity; a debtor sale line also shows the price, gross, GST, net, tax code
// and GL account it takes from its delivery line. The form works on the entry form's working
// copy; nothing reaches the tables before the entry form's Save. The duplicate test looks at the
// working copy (every line of the document as the user has it now).
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/db/datasource.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "stock/csnsave.h"

namespace tb::stock {

class TfrmCsndet;

class TfrmCsndet2 : public TEntryForm {
 public:
  explicit TfrmCsndet2(TfrmCsndet& entry);
  ~TfrmCsndet2() override;

  TGroupBox grpLine{this, "grpLine"};
  TEdit edtCode{&grpLine, "edtCode"};
  TEdit edtCsnno{&grpLine, "edtCsnno"};
  TEdit edtMaindesc{&grpLine, "edtMaindesc"};
  TEdit edtQty{&grpLine, "edtQty"};
  TLabel lblUms{&grpLine, "lblUms"};
  TEdit dbtUnitp{&grpLine, "dbtUnitp"};
  TEdit dbtGrossamt{&grpLine, "dbtGrossamt"};
  TEdit lblTaxcode{&grpLine, "lblTaxcode"};
  TEdit dbtTaxamt{&grpLine, "dbtTaxamt"};
  TEdit dbtTotal{&grpLine, "dbtTotal"};
  TEdit lblGlcode{&grpLine, "lblGlcode"};
  TLabel lblGlname{&grpLine, "lblGlname"};
  TEdit edtInvno{&grpLine, "edtInvno"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  std::string CheckCode();
  std::string CheckCsnno();
  std::string CheckQty();
  void cmdOKClick();
  const TConsignLine& Line() const { return line_; }

 protected:
  void FirstShow() override;

 private:
  void NewLine();
  void LoadCurrent();
  void ShowLine();
  void ShowLabels();
  std::vector<TConsignLine> OtherLines() const;
  void Lookup(TEdit& field, int32_t kind);

  TfrmCsndet& entry_;
  TConsignKind kind_;
  TConsignLine line_;
  size_t index_ = std::string::npos;  // the line being changed in the working copy
  TDataSource dtsLines_{nullptr};
};

}  // namespace tb::stock
