// TfrmTaxdet, "Tax Codes": adds, changes or displays one tax code (`taxcode`) or, in its
// analysis mode, one tax analysis code (`taxanly`). The mode comes from Tag (TaxCodesAdd ..
// TaxCodesDisplay, TaxAnalysisCodesAdd .. TaxAnalysisCodesDisplay; any other code displays a tax
// code). Opened by the code-table browse through the screen registry, standing on the row of
// the shared list (qryTaxcode or qryTaxanly) to change or display.
//
// Tax codes: a purchase type may be claimable, a supply type never is (whatever the box showed);
// the rate is not negative, and a flat-rate code takes the company's flat GST rate and locks the
// rate field; the GL account receiving the tax must exist (F2 picks one); the GST-03 boxes are
// numbers followed by letters. Analysis codes: group and sort order are required; only input tax
// may be claimable.
//
// Each field is checked when it is left (yellow with its message, Save disabled meanwhile). Save
// writes the row with bound values and its user-log row in one transaction and hands the saved
// record to the opener in SelectedRecord (DataChanged set). Add mode stays open for the next
// code; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::ledger {

class TfrmTaxdet : public TEntryForm {
 public:
  TfrmTaxdet();
  ~TfrmTaxdet() override;

  TGroupBox grpTax{this, "grpTax"};
  TComboBox cboType{&grpTax, "cboType"};
  TEdit edtCode{&grpTax, "edtCode"};
  TCheckBox chkShowinhelp{&grpTax, "chkShowinhelp"};
  TEdit edtDesc{&grpTax, "edtDesc"};
  TCheckBox chkClaimable{&grpTax, "chkClaimable"};
  TEdit edtGrp{&grpTax, "edtGrp"};
  TEdit edtSortorder{&grpTax, "edtSortorder"};
  TComboBox cboReptype{&grpTax, "cboReptype"};
  TCheckBox chkIsflatrate{&grpTax, "chkIsflatrate"};
  TMoneyEdit edtRate{&grpTax, "edtRate"};
  TEdit edtGlcode{&grpTax, "edtGlcode"};
  TLabel staGlname{&grpTax, "staGlname"};
  TEdit edtGst03mapexp{&grpTax, "edtGst03mapexp"};
  TEdit edtGst03maptax{&grpTax, "edtGst03maptax"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  bool Analysis() const { return analysis_; }
  // The type code the list shows ("PS", "I" ...).
  std::string TypeCode() const;

  void cmdOKClick();
  // Leaving the type: a default for an empty one, the claimable box set up from it.
  void TypeExit();
  // Ticking or clearing "Flat Rate".
  void chkIsflatrateClick();
  // F2 in the GL code: the account look-up from the typed text.
  void PickGlCode();

  std::string CheckCode();
  std::string CheckDesc();
  std::string CheckRate();
  std::string CheckGlcode();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void DeclareRows();
  void LoadFromList();
  void LoadNew();
  void SetType(const std::string& code);
  void LockRate(bool locked);
  void ShowClaimable();
  bool SaveRow();

  bool analysis_ = false;
  int32_t record_ = 0;
  int32_t anlyrecno_ = 0;
  int32_t suppexporder_ = 1;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::ledger
