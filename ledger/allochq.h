// TfrmAllochq, "Allocate Cheque Numbers": adds a range of cheque numbers to the open number list
// of the cheque-writing bank form. Each range field is six digits above 000000 and the ending is
// not below the starting number; Allocate appends every number of the range not yet listed, logs
// the allocation, tells how many were added and stays open for another range. Nothing is written
// to `cwchq` here: the bank form's Save does that.
//
// User-interface thread only; the form owns its controls, the list is the opener's.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "ledger/cwbankrules.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"

namespace tb::ledger {

class TfrmAllochq : public TEntryForm {
 public:
  explicit TfrmAllochq(TChequeList& list);

  TGroupBox grpNumbers{this, "grpNumbers"};
  TEdit edtStarting{&grpNumbers, "edtStarting"};
  TEdit edtEnding{&grpNumbers, "edtEnding"};
  TLabel lblAllocating{&grpNumbers, "lblAllocating"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  // Numbers added by this dialog so far.
  int32_t AddedTotal() const { return addedTotal_; }

 protected:
  void FirstShow() override;

 private:
  std::string CheckStarting();
  std::string CheckEnding();

  TChequeList& list_;
  int32_t addedTotal_ = 0;
};

}  // namespace tb::ledger
