// TfrmArpglb, "Manage Invoice Applications": the invoice applications of the GL transaction
// line the GL transaction form stands on, with the amount to apply, the amount applied and what
// remains (on yellow while something remains, on lime when nothing does). Add and Change open
// one application (TfrmArpgldet), Invoices the party's open invoices (TfrmSeleinv); Delete and
// Delete All remove rows. The list closes only while nothing remains to apply, except in
// display-only mode, where the commands are hidden.
//
// The list is the GL form's in-memory application working table of the line's side (the shared
// queries qryArpgldr for the debtors' control account, qryArpglcr for the creditors'), open and
// filtered by the opener to "gltranrecno2=" + the line's identifier; the opener also sets
// AllocationSource ("debtor" or "creditor"), ApplicationLineAmount and the settings slot
// ApplicationsDisplayOnly, and puts the transaction's record in Tag. Nothing here writes a
// company table: the GL transaction's save does.
//
// User-interface thread only; the form borrows the shared query.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/screenform.h"
#include "ledger/arpglbrules.h"
#include "platform/db/datasource.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dbgrid.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

// The application list of the current side (qryArpgldr or qryArpglcr); null when not registered.
TTabraQuery* ApplicationList();
bool DebtorsSide();  // AllocationSource is "debtor"
// The line the list is filtered to (its "gltranrecno2=" filter); 0 when none.
int32_t ApplicationLineId();
// A key for an application added to a list: negative (stored applications keep their positive
// records) and never the same twice in a run, as the list's key must be unique.
int32_t NewApplicationRecord();
// The party table of the side ("ardata" or "apdata").
const char* PartyTableOfSide();
// The payee of the GL transaction whose line is applied, set by the opener: Invoices on a line
// without an application starts its party look-up on the party of that name.
extern std::string ApplicationPayee;

class TfrmArpglb : public TScreenForm {
 public:
  TfrmArpglb();
  ~TfrmArpglb() override;

  TDBGrid grdGrid{this, "grdGrid"};
  TButton cmdAdd{this, "cmdAdd"};
  TButton cmdChange{this, "cmdChange"};
  TButton cmdDelete{this, "cmdDelete"};
  TButton cmdDeleteAll{this, "cmdDeleteAll"};
  TButton cmdInvoices{this, "cmdInvoices"};
  TButton cmdClose{this, "cmdClose"};
  TStatusBar staBar{this, "staBar"};

  void cmdAddClick();
  void cmdChangeClick();
  void cmdDeleteClick();
  void cmdDeleteAllClick();
  void cmdInvoicesClick();
  // Recomputes the totals, ApplicationRemaining and the status panel.
  void ShowAppliedTotals();
  const TAppliedTotals& Totals() const { return totals_; }

 protected:
  void FirstShow() override;

 private:
  bool CloseQuery();
  bool CurrentHasParty() const;

  TTabraQuery* list_ = nullptr;
  TDataSource dtsList_{nullptr};
  TAppliedTotals totals_;
  bool displayOnly_ = false;
};

}  // namespace tb::ledger
