// TfrmStmtremarks, "Change Statement Remarks": the remarks printed on the statements of account
// (prefer.stmtremarks), opened by the ledger report dialog's "Remar&ks" once it has checked
// StatementRemarksChange. Save makes up to five attempts while another workstation holds the
// preferences row, asking before each retry; a successful save writes the user-log row
// "CHGREMARKS". The dialog closes after Save in every case, saved or not, except when another
// workstation changed the remarks since the dialog read them: that save is refused and the dialog
// stays open on the remarks as stored.
//
// Ownership: owns its controls. User-interface thread only.
#pragma once

#include "app/forms/loadedrows.h"
#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

class TfrmStmtremarks : public TScreenForm {
 public:
  TfrmStmtremarks();

  TPanel pnlText{this, "pnlText"};
  TMemo memRemarks{&pnlText, "memRemarks"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  // The remarks as stored, kept as loaded.
  void LoadRemarks();
  TLoadedRows remarks_;
};

}  // namespace tb::documents
