// TfrmArpgldet, "Invoice Application": adds (2008075) or changes (2008080) one row of the
// invoice-application list the list form (TfrmArpglb) shows: the party, the invoice reference,
// its date and amount, and the amount applied to it. The party must exist, the invoice number
// must not be blank and the applied amount not zero. A new row belongs to the line the list is
// filtered to and offers what remains to apply; each saved application lowers
// ApplicationRemaining. In Add mode the dialog stays open for the next application.
//
// A row that cannot be stored in the list is reported (the form keeps the entries) rather than
// dropped unseen. Nothing here writes a company table. User-interface thread only; the form
// borrows the shared application list.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

inline constexpr const char* SApplicationNotStored =
    "This invoice application could not be stored. Please try again.";

class TfrmArpgldet : public TEntryForm {
 public:
  TfrmArpgldet();

  TGroupBox grpApplication{this, "grpApplication"};
  TEdit edtArpcode{&grpApplication, "edtArpcode"};
  TLabel lblArpname{&grpApplication, "lblArpname"};
  TEdit edtInvref{&grpApplication, "edtInvref"};
  TDateEdit datInvdate{&grpApplication, "datInvdate"};
  TMoneyEdit edtInvamt{&grpApplication, "edtInvamt"};
  TMoneyEdit edtAmt{&grpApplication, "edtAmt"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  void cmdOKClick();
  std::string CheckParty();

 protected:
  void FirstShow() override;

 private:
  void LoadNew();
  void LoadCurrent();
  void PartyExit();
  void Lookup();
  bool StoreRow();

  TTabraQuery* list_ = nullptr;
  int32_t party_ = 0;
  std::string partyName_;
};

}  // namespace tb::ledger
