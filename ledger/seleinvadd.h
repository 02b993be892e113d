// TfrmSeleinvadd, "Add Invoices (Count: n)": invoice references the party's ledger does not hold
// yet, added to the open-invoice selection (TfrmSeleinv) ticked, each with its date, amount and
// the amount to apply (what is still free to apply, lowered by each added invoice). A reference
// the party's ledger holds, or one added before in this run, is refused ("Invoice number already
// present"); the apply amount must not be zero. The dialog stays open for the next invoice;
// Cancel drops the one being typed.
//
// The party's record is the Tag; the selection is borrowed from the opener (SetSelection).
// User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TTabraQuery;
}

namespace tb::ledger {

class TfrmSeleinvadd : public TEntryForm {
 public:
  TfrmSeleinvadd();

  TGroupBox grpInvoice{this, "grpInvoice"};
  TEdit edtInvref{&grpInvoice, "edtInvref"};
  TDateEdit datTrandate{&grpInvoice, "datTrandate"};
  TMoneyEdit edtBal{&grpInvoice, "edtBal"};
  TMoneyEdit edtPay{&grpInvoice, "edtPay"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;  // after the controls: its labels leave first

  // The selection the invoices go into (must outlive the dialog's run).
  void SetSelection(TTabraQuery* selection) { selection_ = selection; }
  void cmdOKClick();
  std::string CheckInvref();

 protected:
  void FirstShow() override;

 private:
  void LoadNew();
  std::vector<std::string> added_;  // references added in this run
  TTabraQuery* selection_ = nullptr;
  Currency free_;
};

}  // namespace tb::ledger
