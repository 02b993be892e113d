// TfrmExlimitdet, "Expense Limits": adds, changes or displays one employee's expense limit on
// one GL account (`exlimit`), with the amount the employee has used of it and what remains (on
// yellow when the claims went over). The mode comes from Tag (ExpenseLimitsAdd ..
// ExpenseLimitsDisplay); change and display work on the limit named by SelectedRecord (set by
// the opener, or LimitRecord before the form shows).
//
// Each field is checked when it is left (yellow with its message, Save disabled meanwhile): the
// employee and the account must exist, the account must not be an asset or control account,
// the pair must be unique, the start must not be after the end and the amount must be above
// zero. Save writes the limit and its user-log row in one transaction; a refusal shows its
// message and keeps the fields. Add mode stays open for the next limit with the same dates;
// change mode closes. Display shows a navigator over the list the form was opened from
// (BrowseList): each move shows that row's limit.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "claims/claimlayout.h"
#include "platform/db/datasource.h"
#include "platform/rtl/currency.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmExlimitdet : public TEntryForm {
 public:
  TfrmExlimitdet();
  ~TfrmExlimitdet() override;

  TGroupBox grpData{this, "grpData"};
  TEdit edtEmpcode{&grpData, "edtEmpcode"};
  TLabel lblEmpname{&grpData, "lblEmpname"};
  TLabel staEmpname{&grpData, "staEmpname"};
  TEdit edtGlcode{&grpData, "edtGlcode"};
  TLabel lblGlname{&grpData, "lblGlname"};
  TLabel staGlname{&grpData, "staGlname"};
  TDateEdit datStartdate{&grpData, "datStartdate"};
  TDateEdit datEnddate{&grpData, "datEnddate"};
  TMoneyEdit edtAmt{&grpData, "edtAmt"};
  TLabel lblUsed{&grpData, "lblUsed"};
  TLabel staUsed{&grpData, "staUsed"};
  TLabel lblBal{&grpData, "lblBal"};
  TLabel staBal{&grpData, "staBal"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks BrowseList
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first

  // The limit to change or display (0: SelectedRecord).
  int32_t LimitRecord = 0;
  // The list the form was opened from (rows carry "record"); borrowed, outlives the form.
  TDataSet* BrowseList = nullptr;

  void cmdOKClick();
  void PickEmployee();
  void PickAccount();
  std::string CheckEmpcode();
  std::string CheckGlcode();
  std::string CheckStartdate();
  std::string CheckEnddate();
  std::string CheckAmt();
  // Used and remaining amounts for what the form shows.
  void ShowUsed();
  Currency UsedAmount() const { return used_; }

 protected:
  void FirstShow() override;
  void ShowStoredAgain() override;

 private:
  void DeclareRows();
  void LoadRecord();
  void LoadNew(TDateTime start, TDateTime end);

  int32_t record_ = 0;
  Currency used_;
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::claims
