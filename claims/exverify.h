// TfrmExverify: verification (Tag VerifyExpenseClaims, "Verify Expense Claims") or approval
// (ApproveExpenseClaims, "Approve Expense Claims") of expense claim lines. The list holds the
// lines of unlocked, unposted claims the logged-in user may act on; a filter narrows it by
// employee name, account name, date range and status. Verify / Approve toggle the current line
// (with the questions and refusals of exverifyrules.h), All and None set or clear every listed
// line; each action and its user-log row are one transaction, and the list is read again after.
//
// An approver whose own module list holds the approval right verifies as well.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/screenform.h"
#include "claims/exverifyrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::claims {

class TfrmExverify : public TScreenForm {
 public:
  TfrmExverify();
  ~TfrmExverify() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TGroupBox grpDetails{this, "grpDetails"};
  TEdit staEname{&grpDetails, "staEname"};
  TEdit staDesc{&grpDetails, "staDesc"};
  TLabel lblCaution{this, "lblCaution"};
  TGroupBox grpFilter{this, "grpFilter"};
  TCheckBox chkEmpname{&grpFilter, "chkEmpname"};
  TEdit edtByempname{&grpFilter, "edtByempname"};
  TCheckBox chkGlname{&grpFilter, "chkGlname"};
  TEdit edtByglname{&grpFilter, "edtByglname"};
  TCheckBox chkBydate{&grpFilter, "chkBydate"};
  TDateEdit datStartdate{&grpFilter, "datStartdate"};
  TDateEdit datEnddate{&grpFilter, "datEnddate"};
  TCheckBox chkBystatus{&grpFilter, "chkBystatus"};
  TCheckBox chkVerified{&grpFilter, "chkVerified"};
  TCheckBox chkApproved{&grpFilter, "chkApproved"};
  TButton cmdRefresh{&grpFilter, "cmdRefresh"};
  TButton cmdVerify{this, "cmdVerify"};
  TButton cmdApprove{this, "cmdApprove"};
  TButton cmdAll{this, "cmdAll"};
  TButton cmdNone{this, "cmdNone"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet details;  // after the controls: its labels leave first
  TFieldSet filter;

  TVerifyMode Mode() const { return mode_; }
  bool VerifyAsWell() const { return verifyAsWell_; }
  TTabraQuery& List() const { return *list_; }
  // The filter as the boxes and fields stand.
  TVerifyFilter Filter() const;

  void Refresh();
  void OneLine();
  void AllOrNone(bool set);

 protected:
  void FirstShow() override;

 private:
  void OpenList(int32_t locate);
  void ShowDetails();

  TVerifyMode mode_ = TVerifyMode::Verify;
  bool verifyAsWell_ = false;
  std::unique_ptr<TTabraQuery> list_;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::claims
