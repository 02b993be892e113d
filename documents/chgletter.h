// TfrmChgLetter, "Change Body Section For Reminder Letter n": the body section of one of the
// three reminder letters (prefer.rmdtext1..3, n from the settings slot ReminderLetterNo), opened
// by the ledger report dialog's "Chan&ge" once it has checked ReminderLetterTextChange. Under the
// memo a line names the codes the letter report fills in. Save refuses a blank body and a body
// with both cut-off codes, then writes the text with its user-log row "CHGRMDLTR" in one
// transaction and closes; a failed save leaves the dialog open for another try.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::documents {

class TfrmChgLetter : public TScreenForm {
 public:
  TfrmChgLetter();

  TPanel pnlText{this, "pnlText"};
  TMemo memText{&pnlText, "memText"};
  THtmlLabel lblCodes{&pnlText, "lblCodes"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  int Letter() const { return letter_; }

 protected:
  void FirstShow() override;

 private:
  int letter_ = 1;
};

}  // namespace tb::documents
