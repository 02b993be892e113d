// TfrmReset: empties the current company's transaction tables, and on request its master codes,
// so that the company can start afresh. Not reversible: the Start button waits for a backup taken
// from this window, at least one option and a six-digit number typed back (the run dialog's
// confirmation, TRunForm). After a reset the
// first-run rows are written again and the program closes (settings slot DataChanged).
//
// The reset needs the company to itself: while another workstation has it open nothing is
// touched. In developer mode nothing is touched at all (the run only walks through its steps),
// and only there may a file "testreset." in the data directory stand in for the backup.
#pragma once

#include <string>
#include <vector>

#include "app/forms/runform.h"
#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb {

inline constexpr int32_t kResetModule = code::ResetDataFiles;
inline constexpr const char* SResetDone = "The reset process has completed successfully and TALLO BREMO will now close";
inline constexpr const char* SResetFailed =
    "The reset process could not be carried out at this time. Please try again later.";

// The options of a reset and the statement texts each group runs, in order.
struct TResetOptions {
  bool GlCodes = true, DebtorCodes = true, CreditorCodes = true, StockCodes = true, Misc = true;
};
struct TResetGroup {
  std::string Status;                  // "Resetting GL Tables..."
  std::vector<std::string> SqlTexts;   // one execution each
};
std::vector<TResetGroup> ResetGroups(const TResetOptions& options);

// The run dialog of the reset: the warning above the note, the options and the completion
// status, the number to type back where "YES" stands in other runs, Backup, Start and Cancel.
class TfrmReset : public TRunForm {
 public:
  TfrmReset();

  TLabel lblWarning{this, "lblWarning"};
  TGroupBox grpReset{this, "grpReset"};
  TCheckBox chkGlcode{&grpReset, "chkGlcode"}, chkArcode{&grpReset, "chkArcode"}, chkApcode{&grpReset, "chkApcode"},
      chkStkcode{&grpReset, "chkStkcode"}, chkMisc{&grpReset, "chkMisc"};
  TGroupBox grpList{this, "grpList"};
  TCheckBox chkGlgr{&grpList, "chkGlgr"}, chkArlgr{&grpList, "chkArlgr"}, chkAplgr{&grpList, "chkAplgr"},
      chkStklgr{&grpList, "chkStklgr"}, chkPrefer{&grpList, "chkPrefer"};
  THtmlLabel lblNumber{&pnlConfirm, "lblNumber"};
  TEdit& edtNumber = edtYes;  // the number is typed into the run's confirmation

  void chkArcodeClick();
  void cmdOKClick() override;

  // The number to type back ("000042"); drawn on the first show unless chosen before.
  const std::string& ConfirmationText() const { return ConfirmText(); }
  // Tests choose the number instead of drawing it.
  void SetConfirmationNumber(int number);

 protected:
  void FirstShow() override;
  // Start also needs an option and the backup taken from this window.
  void UpdateStart() override;
  void AfterBackup() override;

 private:
  bool StartAllowed();
  bool numberChosen_ = false;
};

}  // namespace tb
