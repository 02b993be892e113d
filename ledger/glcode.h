// TfrmGlcode, "General Ledger Codes": adds, changes or displays one account of the chart.
//
// Opened by the chart browse (TfrmMaingl) on its current row and by the code look-up's Add, with
// its mode in Tag (GlCodesAdd, GlCodesChange, GlCodesDisplay; any other code displays). The
// account's values come from the row the shared account list (qryGlac) stands on; the form
// writes `glac` with one statement of bound values in a transaction with its user-log row and
// hands the saved record to its opener in SelectedRecord (DataChanged set).
//
// Each field is checked when it is left: the code unique, the name not blank, RE, DL and CL held
// by one account each; a wrong field turns yellow with its message and Save stays disabled until
// none is wrong. Only a fixed-asset account carries an accumulated-depreciation link. In Add mode
// the form stays open after each save with the saved code, name and type repeated (so the code
// shows as a duplicate until it is overtyped); a quick add from a look-up closes after its save.
//
// User-interface thread only; the form owns its controls and its private depreciation list.
#pragma once

#include <cstdint>
#include <memory>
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

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

inline constexpr const char* SGlDiscardQuestion =
    "One or more fields have been updated. Are you sure you want to discard these changes?";

class TfrmGlcode : public TEntryForm {
 public:
  TfrmGlcode();
  ~TfrmGlcode() override;

  TGroupBox grpDetails{this, "grpDetails"};
  TEdit edtGlcode{&grpDetails, "edtGlcode"};
  TEdit edtGlname{&grpDetails, "edtGlname"};
  TComboBox cboGltype{&grpDetails, "cboGltype"};
  TGroupBox grpFinancial{this, "grpFinancial"};
  TComboBox cboFincategory{&grpFinancial, "cboFincategory"};
  TSpinEdit spnFinorder{&grpFinancial, "spnFinorder"};
  TDBLookupComboBox cboGrprecno{&grpFinancial, "cboGrprecno"};
  TLabel lblGrpname{&grpFinancial, "lblGrpname"};
  TDBLookupComboBox cboFadepnrecno{&grpFinancial, "cboFadepnrecno"};
  TLabel lblDepnnametxt{&grpFinancial, "lblDepnnametxt"};
  TDBNavigator dbNav{this, "dbNav"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();

  // The checks run when a field is left (the message, "" when right).
  std::string CheckCode();
  std::string CheckName();
  std::string CheckType();
  // Leaving the category: normalised; the depreciation list enabled for fixed assets only.
  void CategoryExit();
  // Leaving a link list: the label beside it shows the linked account's name.
  void LinkExit();

  // The account being edited (0 while adding).
  int32_t EditedRecord() const { return record_; }
  // The type and category codes the lists show.
  std::string GlType() const;
  std::string FinCategory() const;

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void Arrange();
  void LoadFromList();
  void LoadNew(const std::string& code, const std::string& name, const std::string& type);
  void ShowLinkNames();
  void SetDepreciationEnabled(bool on);
  void SaveAccount();
  std::string AccountName(int32_t record) const;

  int32_t record_ = 0;
  bool ownsGlacref_ = false;
  TDataSource dtsGlacref_{nullptr};
  TDataSource dtsDepn_{nullptr};
  TDataSource dtsGlac_{nullptr};
  std::unique_ptr<TTabraQuery> qryDepn_;
};

}  // namespace tb::ledger
