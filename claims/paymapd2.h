// TfrmPaymapdet2, "Processing Dates": adds, changes or displays one processing period of the
// mapping form's working copy: its start month, number of months (end month and total shown),
// monthly and last amounts, and whether the amounts are fixed or computed from another income or
// deduction code at a daily or hourly rate. The mode comes from Tag (PaymapAdd .. PaymapDisplay,
// paymapd.h); change and display work on the copy's current period. Save writes the period into
// the copy only (the mapping's Save stores it). Add mode stays open for the next period. Display
// shows a navigator over the copy's periods: each move shows the period, its code's name and total.
//
// User-interface thread only; the form owns its controls.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "claims/claimlayout.h"
#include "claims/paymaprules.h"
#include "platform/ui/buttons.h"
#include "platform/db/datasource.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmPaymapdet;

class TfrmPaymapdet2 : public TEntryForm {
 public:
  explicit TfrmPaymapdet2(TfrmPaymapdet& mapping);
  ~TfrmPaymapdet2() override;

  TGroupBox grpData{this, "grpData"};
  TDateEdit datStartdate{&grpData, "datStartdate"};
  TLabel lblStartNote{&grpData, "lblStartNote"};
  TSpinEdit spnNomonth{&grpData, "spnNomonth"};
  TLabel lblEnddate{&grpData, "lblEnddate"};
  TLabel staEnddate{&grpData, "staEnddate"};
  TLabel lblEndNote{&grpData, "lblEndNote"};
  TMoneyEdit edtUnitamt{&grpData, "edtUnitamt"};
  TMoneyEdit edtLastunitamt{&grpData, "edtLastunitamt"};
  TLabel lblTotal{&grpData, "lblTotal"};
  TLabel staTotal{&grpData, "staTotal"};
  TCheckBox chkDateforever{&grpData, "chkDateforever"};
  TEdit edtPaycode{&grpData, "edtPaycode"};
  TLabel lblPaycodeNote{&grpData, "lblPaycodeNote"};
  TLabel staPayname{&grpData, "staPayname"};
  TLabel lblCompute{&grpData, "lblCompute"};
  TCheckBox chkDaily{&grpData, "chkDaily"};
  TCheckBox chkHourly{&grpData, "chkHourly"};
  TCheckBox chkComputeonly{&grpData, "chkComputeonly"};
  TDBNavigator dbNav{this, "dbNav"};  // display mode: walks the mapping's periods
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields{WideCaptionGrid()};  // after the controls: its labels leave first

  std::string CheckNomonth();
  std::string CheckAmount(TMoneyEdit& edit);
  std::string CheckPaycode();
  // The end month and the total of what the fields hold.
  void ShowEndAndTotal();
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  void NewPeriod();
  void LoadCurrent();

  TfrmPaymapdet& mapping_;
  TDataSource dtsPeriods_{nullptr};
};

}  // namespace tb::claims
