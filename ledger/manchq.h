// TfrmManchq, "Manual Transactions To Write Cheques": adds, changes or displays one manual item
// of the cheque-writing work list (a cheque not paid through a GL transaction). The mode comes
// from Tag (ManualChequesAdd, ManualChequesChange; any other code displays). Manual items live in
// the work list only; writing a cheque for one logs it (with `manual` True) and touches no GL row.
//
// The date (empty: the program date; after the GST lock date while the lock is on), the payee
// (not blank; F2 picks a payee and amount of an earlier manual cheque of the bank) and the amount
// (above zero) are checked when left. Save appends (Add mode, staying open for the next item) or
// changes (closing) the row of the work list.
//
// User-interface thread only; the form owns its controls; the work list is the opener's.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb {
class TDataSet;
}

namespace tb::ledger {

class TfrmManchq : public TEntryForm {
 public:
  // list: the work list (its current row is the one changed or displayed); bank: the cwbank
  // record of the run.
  TfrmManchq(TDataSet& list, int32_t bank);

  TGroupBox grpItem{this, "grpItem"};
  TDateEdit datTrandate{&grpItem, "datTrandate"};
  TEdit edtPayee{&grpItem, "edtPayee"};
  TMoneyEdit edtCredit{&grpItem, "edtCredit"};
  TCheckBox chkPrintchq{&grpItem, "chkPrintchq"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  void PickPayee();
  std::string CheckDate();

 protected:
  void FirstShow() override;

 private:
  void LoadNew();

  TDataSet& list_;
  int32_t bank_;
};

}  // namespace tb::ledger
