// TfrmClearsales, "Clear Invoice Data": deletes the debtors' invoices dated within a range, and
// every invoice line left without its invoice, once the user has typed "YES"
// (clearsalesrules.h). Ledger rows, stock movements and applications stay.
//
// The dates are checked on every change (blank, order); Start is enabled only while both are
// right and the confirmation reads exactly "YES". Backup opens the backup window in its backup
// mode with the program-wide flag set that makes it close itself after a completed backup.
//
// The form owns its controls. User-interface thread.
#pragma once

#include <string>

#include "app/forms/runform.h"
#include "platform/ui/dateedit.h"

namespace tb::documents {

inline constexpr const char* SClearsalesNote =
    "This module clears invoice data for a range of dates. Ensure that a backup of your data files is made "
    "before using this module. Cleared invoice data cannot be recovered unless they are restored from backup "
    "files.";

class TfrmClearsales : public TRunForm {
 public:
  TfrmClearsales();

  TDateEdit datStarting{&grpCriteria, "datStarting"};
  TDateEdit datEnding{&grpCriteria, "datEnding"};

  void cmdOKClick() override;
  void cmdBackupClick();
  // Marks both dates by their checks and enables Start.
  void MarkFieldValidity();

 protected:
  void FirstShow() override;
  void UpdateStart() override { MarkFieldValidity(); }
};

}  // namespace tb::documents
