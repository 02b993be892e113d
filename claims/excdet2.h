// TfrmExcdet2, "Expense Claim Details": one line of the claim open in TfrmExcdet (mode from the
// line code in Tag): date incurred, expense account, description, amount with its GST part and
// tax code. The form works on the claim form's working copy; nothing reaches the tables before
// the claim's Save.
//
// The line must keep to the employee's expense limit on the account: the limit must exist, the
// date must lie in its range, and the amount with what the employee's saved lines already claim
// on the account (less this line's saved amount) may not pass it. Without GST the GST amount and
// tax code are hidden. Display shows a navigator over the claim's lines: each move shows the line it
// stands on.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/forms/entryform.h"
#include "claims/claimlayout.h"
#include "claims/excrules.h"
#include "platform/ui/buttons.h"
#include "platform/db/datasource.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmExcdet;

class TfrmExcdet2 : public TEntryForm {
 public:
  explicit TfrmExcdet2(TfrmExcdet& claim);
  ~TfrmExcdet2() override;

  TGroupBox grpData{this, "grpData"};
  TDateEdit datTrandate{&grpData, "datTrandate"};
  TEdit edtGlcode{&grpData, "edtGlcode"};
  TLabel staGlname{&grpData, "staGlname"};
  TCheckBox chkDesc{&grpData, "chkDesc"};
  TMemo memDesc{&grpData, "memDesc"};
  TMoneyEdit edtAmt{&grpData, "edtAmt"};
  TMoneyEdit edtTaxamt{&grpData, "edtTaxamt"};
  TEdit edtTaxcode{&grpData, "edtTaxcode"};
  TLabel staTaxdesc{&grpData, "staTaxdesc"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the claim's lines
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first

  std::string CheckGlcode();
  std::string CheckTrandate();
  std::string CheckAmt();
  std::string CheckTaxamt();
  std::string CheckTaxcode();
  std::string CheckDesc();
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  void NewLine(TDateTime date);
  void LoadCurrent();
  std::optional<TExpenseLimit> Limit() const;

  TfrmExcdet& claim_;
  int32_t employee_ = 0;
  TClaimLine line_;
  Currency before_;  // the line's saved amount (0 for a line not saved yet)
  TDataSource dtsLines_{nullptr};
};

}  // namespace tb::claims
