// TfrmReset: empties the current company's transaction tables, and on request its master codes,
// so that the company can start afresh. Not reversible: the Start button waits for a backup taken
// from this window, at least one option and a six-digit number typed back. After a reset the
// first-run rows are written again and the program closes (settings slot DataChanged).
//
// The reset needs the company to itself: while another workstation has it open nothing is
// touched. In developer mode nothing is touched at all (the run only walks through its steps),
// and only there may a file "testreset." in the data directory stand in for the backup.
#pragma once

#include <string>
#include <vector>

#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/form.h"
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

class TfrmReset : public TForm {
 public:
  TfrmReset();

  TLabel lblWarning;
  TMemo memMsg;
  TGroupBox grpReset;
  TCheckBox chkGlcode, chkArcode, chkApcode, chkStkcode, chkMisc;
  TGroupBox grpList;
  TCheckBox chkGlgr, chkArlgr, chkAplgr, chkStklgr, chkPrefer;
  THtmlLabel lblNumber;
  TEdit edtNumber;
  TButton cmdBackup, cmdOK, cmdCancel;
  TStatusBar staMsg;
  TProgressBar gauPrg;

  void FormShow();
  void FormKeyPress(char& key);
  void edtNumberChange();
  void chkArcodeClick();
  void cmdBackupClick();
  void cmdOKClick();
  void cmdCancelClick();

  // The number to type back ("000042"); fixed by FormShow.
  const std::string& ConfirmationText() const { return confirmation_; }
  // Tests choose the number instead of drawing it.
  void SetConfirmationNumber(int number);

 private:
  bool firstShow_ = true;
  std::string confirmation_;
};

}  // namespace tb
