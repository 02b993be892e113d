// TfrmGltrand2, the GL transaction line dialog: adds (Tag GlTransactionLinesAdd), changes
// (GlTransactionLinesChange) or displays (GlTransactionLinesDisplay) one line of the GL
// transaction open in TfrmGltrand, on the line working table (gltranlines.h). It writes no company
// table: the transaction's save writes the lines.
//
// A line is an account, a debit or a credit, a GST amount with its tax code, remarks and the GST
// transaction type (gltrand2rules.h). Add keeps one line after another (" (Count: n)") until the
// user closes the dialog or the table holds 200 lines. The entry methods: Normal pre-fills each
// new line with the amount that balances the transaction so far; Corresponding appends a contra
// line on the default account after every line; Multi-Journal starts lines at zero and, when the
// dialog closes after adding, appends one contra line on the default account for the running net.
// New lines take identifiers from the session counter (TakeNewGlLineId).
//
// Display shows a navigator over the transaction's lines: each move shows the line it stands on.
//
// Created and run modally by TfrmGltrand (SetHeaderFacts first); the dialog owns its controls.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/gltrand2rules.h"
#include "ledger/gltranlines.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::ledger {

class TfrmGltrand2 : public TEntryForm {
 public:
  TfrmGltrand2();
  ~TfrmGltrand2() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtGlcode{&grpData, "edtGlcode"};
  TEdit edtGlname{&grpData, "edtGlname"};  // shown
  TMoneyEdit edtDebit{&grpData, "edtDebit"};
  TMoneyEdit edtCredit{&grpData, "edtCredit"};
  TMoneyEdit edtTaxdebit{&grpData, "edtTaxdebit"};
  TCheckBox chkIsdebit{&grpData, "chkIsdebit"};
  TEdit edtTaxcode{&grpData, "edtTaxcode"};
  TEdit edtTaxdesc{&grpData, "edtTaxdesc"};  // shown
  TCheckBox chkRemarks{&grpData, "chkRemarks"};
  TMemo memDesc{&grpData, "memDesc"};
  TLabel lblTabexit{&grpData, "lblTabexit"};
  TRadioGroup rgpGsttype{this, "rgpGsttype"};  // "GL Transaction Type": the offered types
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the transaction's lines
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // What the dialog needs of the header: the source document of its type (RT disables the GST
  // types), its description (new lines of GL transactions start with it) and whether it is an
  // expense-claim payment.
  void SetHeaderFacts(const std::string& sourceDocument, const std::string& description, bool expensePayment);

  // --- Checks ("" when right)
  std::string CheckGlcode();
  std::string CheckAmount(TMoneyEdit& edit);
  std::string CheckTaxcode();

  // The GST type the buttons choose (a line's kept type when none of the offered is chosen).
  TGstLineType LineType() const;
  void SetLineType(TGstLineType type);
  double RunningNet() const { return runningNet_; }

  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  TDataSource dtsLines_{nullptr};
  // An amount row's value (debit, credit or taxdebit).
  double Amount(const char* column) const;
  // The blocks stacked and Save/Cancel under them (again once the GST rows are hidden).
  void LayOut();
  void FillFromRow();
  void FillNewLine();
  void ShowAccount();
  void ShowTax();
  void FollowAmounts(TMoneyEdit& edited);
  void WriteRow();
  void AppendContra(const std::string& desc);
  void AfterClose();
  void PickGlcode();
  void PickTaxcode();

  std::string sourceDocument_;
  std::string headerDesc_;
  bool expensePayment_ = false;
  double runningNet_ = 0;
  TGlAccount nextAccount_;
  std::string nextDesc_;
  TGstLineType keptType_ = TGstLineType::Normal;
  int32_t drctrl_ = 0, crctrl_ = 0;
  bool linesAdded_ = false;
};

}  // namespace tb::ledger
