// TfrmExcdet, "Expense Claims": one employee's expense claim, its header (employee, number, date,
// description, the account that pays it and how) above the list of its lines, which the line
// form (TfrmExcdet2, excdet2.h) adds, changes and shows. The mode comes from Tag
// (ExpenseClaimsAdd .. ExpenseClaimsDisplay); change and display work on the claim named by
// ClaimRecord (or SelectedRecord, set by the opener).
//
// The lines are a working copy (the claim's saved lines, edited in memory); Save writes the
// header and the lines in one transaction (StoreClaim, excrules.h), keeping each saved line's
// record with its verification, approval and payment link. A claim without lines is refused, an
// empty number in add mode is drawn from the "EX" series. Add mode stays open for the next
// claim; change mode closes.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "claims/excrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb {
class TTabraQuery;
class TDataSet;
}  // namespace tb

namespace tb::claims {

// The working copy's rows as claim lines, and one line written into the copy's current row (the
// copy in insert or edit state).
std::vector<TClaimLine> ClaimLinesOfCopy(TDataSet& copy);
void PutClaimLine(TDataSet& copy, const TClaimLine& line, const std::string& glname);

class TfrmExcdet : public TEntryForm {
 public:
  TfrmExcdet();
  ~TfrmExcdet() override;

  TGroupBox grpHeader{this, "grpHeader"};
  TEdit edtEmpcode{&grpHeader, "edtEmpcode"};
  TLabel staEmpname{&grpHeader, "staEmpname"};
  TEdit edtTranno{&grpHeader, "edtTranno"};
  TLabel lblAuto{&grpHeader, "lblAuto"};
  TDateEdit datTrandate{&grpHeader, "datTrandate"};
  TEdit edtSdesc{&grpHeader, "edtSdesc"};
  TEdit edtPayglcode{&grpHeader, "edtPayglcode"};
  TLabel staPayglname{&grpHeader, "staPayglname"};
  TComboBox cboPaytype{&grpHeader, "cboPaytype"};
  TCheckBox chkLocked{&grpHeader, "chkLocked"};
  TCheckBox chkPosted{&grpHeader, "chkPosted"};
  TCheckBox chkRemarks{&grpHeader, "chkRemarks"};
  TMemo memRemarks{&grpHeader, "memRemarks"};
  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDisplay{this, "cmdDisplay"};
  TButton cmdDelete{this, "cmdDelete"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The claim to change or display (0: SelectedRecord).
  int32_t ClaimRecord = 0;
  // The list the form was opened from (rows carry "record"); borrowed, outlives the form.
  TDataSet* BrowseList = nullptr;

  int32_t HeaderRecord() const { return record_; }
  TTabraQuery& Lines() const { return *lines_; }
  // The employee of the typed code (0 when none).
  int32_t Employee() const;

  std::string CheckEmpcode();
  std::string CheckTranno();
  std::string CheckSdesc();
  std::string CheckTrandate();
  std::string CheckPayglcode();
  void OpenLine(int32_t code);
  void DeleteLine();
  void cmdOKClick();

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void NewClaim();
  void LoadClaim();
  void OpenLines();
  std::string DuplicateMessage();

  int32_t record_ = 0;
  TDataSource dtsList_{nullptr};
  bool autoOnly_ = false;
  std::unique_ptr<TTabraQuery> lines_;
  TDataSource dtsLines_{nullptr};
};

}  // namespace tb::claims
