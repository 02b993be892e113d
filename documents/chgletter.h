// TfrmChgLetter, "Change Body Section For Reminder Letter n": the body section of one of the
// three reminder letters (prefer.rmdtext1..3, n from the settings slot ReminderLetterNo), opened
// by the ledger report dialog's "Chan&ge" once it has checked ReminderLetterTextChange. Under the
// memo a line names the codes the letter report fills in. Save refuses a blank body and a body
// with both cut-off codes, then writes the text with its user-log row "CHGRMDLTR" in one
// transaction and closes; a failed save leaves the dialog open for another try. A body another
// workstation changed since the dialog read it is not written over: the save is refused and the
// body shown as stored.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::documents {

class TfrmChgLetter : public TEntryForm {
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
  void ShowStoredAgain() override;

 private:
  // The letter's body as stored, kept as loaded.
  void LoadBody();
  int letter_ = 1;
};

}  // namespace tb::documents
