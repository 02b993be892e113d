// TfrmClosegl, "Perform Year-End Closing": the closing date, the unused codes to remove, whether
// the closed data is kept, the confirmation "YES", a backup button, and the run (closeglrules.h)
// with its status text and gauge. The same form brings the stock ledger forward (Tag
// BringForwardStockLedger) or removes the cheque-writing history log (Tag
// RemoveChequeWritingHistoryLog).
//
// Start needs "YES", a valid date, a backup made since the form opened (settings slot
// BackupDone) and, for a closing, "Data Validated". A closing and a bring-forward need the
// company to themselves. A run that ends sets the settings slot DialogResult to 1 (the main
// window then rebuilds the ledgers or refreshes the stock costs); one that fails changes nothing,
// says why, and leaves DialogResult as it was. The form closes after a run either way.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <string>

#include "app/forms/runform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/labels.h"

namespace tb::maintenance {

inline constexpr const char* SCloseglCaption = "Perform Year-End Closing";
inline constexpr const char* SBringForwardCaption = "Bring Forward Stock Ledger";
inline constexpr const char* SRemoveChequeLogCaption = "Remove Cheque Writing History Log";
// The start of the message of a run that failed; the engine's message follows.
inline constexpr const char* SClosingNotCompleted =
    "The process could not be completed. Nothing was changed.";

class TfrmClosegl : public TRunForm {
 public:
  TfrmClosegl();

  TDateEdit datClosedate{&grpCriteria, "datClosedate"};
  THtmlLabel lblPeriod{&grpCriteria, "lblPeriod"};
  TCheckBox chkRemglcode{&grpCriteria, "chkRemglcode"};
  TCheckBox chkRemarcode{&grpCriteria, "chkRemarcode"};
  TCheckBox chkRemapcode{&grpCriteria, "chkRemapcode"};
  TCheckBox chkRemstkcode{&grpCriteria, "chkRemstkcode"};
  TCheckBox chkKeepdata{&grpCriteria, "chkKeepdata"};
  TLabel lblKeepdata{&grpCriteria, "lblKeepdata"};
  TCheckBox chkValidated{&grpCriteria, "chkValidated"};
  TLabel lblValidated{&grpCriteria, "lblValidated"};

  void cmdOKClick() override;
  // Start also needs a right date, a backup made and, for a closing, "Data Validated".
  void UpdateStart() override;
  // The message of the closing date ("" when right); a blank date gets the mode's default.
  std::string DateCheck();

  bool Closing() const;
  bool BringingForward() const;

 protected:
  void FirstShow() override;
  void AfterBackup() override;

 private:
  TDateTime DefaultDate() const;
};

void RegisterCloseglScreen();

}  // namespace tb::maintenance
