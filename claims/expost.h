// TfrmExpost: posting (Tag 0, "Post Expense Claims") or clearing (Tag ClearExpenseClaims,
// "Clear Posted Expense Claims") of expense claims. Posting turns every unposted, unlocked claim
// with verified and approved lines into one GL transaction dated the run's date, in the chosen
// GL batch, bank-paid claims optionally marked for cheque printing (PostExpenseClaims,
// expostrules.h); clearing deletes the posted, unlocked claims dated on or before the cut-off.
// Start is enabled while no field is marked and "YES" is typed; the form closes after a run and
// sets DataChanged when something was written.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include <string>

#include "app/forms/runform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/labels.h"

namespace tb::claims {

class TfrmExpost : public TRunForm {
 public:
  TfrmExpost();

  TDateEdit datTrandate{&grpCriteria, "datTrandate"};
  TCheckBox chkPrnchq{&grpCriteria, "chkPrnchq"};
  TLabel lblPrnchq{&grpCriteria, "lblPrnchq"};

  bool Clearing() const { return clearing_; }
  std::string CheckDate();
  void cmdOKClick() override;

 protected:
  void FirstShow() override;
  void AfterBackup() override;

 private:
  // A run's outcome: whether it ended "Completed" (else "Error"), whether it wrote anything, and
  // its message, a warning or an information.
  struct TOutcome {
    bool Completed = false;
    bool Changed = false;
    bool Warning = false;
    std::string Message;
  };
  TOutcome Post(const TProgressSink& progress);
  TOutcome Clear(const TProgressSink& progress);
  void FocusFirst();

  bool clearing_ = false;
};

}  // namespace tb::claims
