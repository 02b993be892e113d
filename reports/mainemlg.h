// TfrmMainemaillog, "Manage Email Logs": the runs of the PDF e-mailing, newest first (send time,
// document type, user), and under them the messages of the current run (party code and name,
// address, status; the party columns say "Creditor" on a creditors' run). De&lete (or the
// Delete key) opens the deletion dialog for the current run after the access check; the runs
// are read again when it deleted anything. Esc closes.
//
// User-interface thread only; the two log queries are the query module's (qryEmloghdr,
// qryEmlogdet), opened with the form and closed with it.
#pragma once

#include "app/forms/screenform.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"

namespace tb {

class TfrmMainemaillog : public TScreenForm {
 public:
  TfrmMainemaillog();
  ~TfrmMainemaillog() override;

  TDBGrid grdRuns{this, "grdRuns"};
  TDBGrid grdMessages{this, "grdMessages"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdClose{this, "cmdClose"};

  void cmdDeleteClick();
  // Reads the messages of the current run.
  void RunChanged();

 protected:
  void FirstShow() override;

 private:
  void Release();
  // The messages grid names the run's parties: "Creditor Code" on a creditors' run.
  void MessageColumns(bool creditors);
  TDataSource dtsRuns_{nullptr};
  TDataSource dtsMessages_{nullptr};
};

// Registers TfrmMainemaillog under "TfrmMainemaillog".
void RegisterEmailLogScreen();

}  // namespace tb
