// TfrmExpost: posting (Tag 0, "Post Expense Claims") or clearing (Tag ClearExpenseClaims,
// "Clear Posted Expense Claims") of expense claims. Posting turns every unposted, unlocked claim
// with verified and approved lines into one GL transaction dated the run's date, in the chosen
// GL batch, bank-paid claims optionally marked for cheque printing (PostExpenseClaims,
// expostrules.h); clearing deletes the posted, unlocked claims dated on or before the cut-off.
// Start is enabled while no field is marked and "YES" is typed; the form closes after a run and
// sets DataChanged when something was written.
//
// Ownership: owns its controls and the batch list. User-interface thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::claims {

class TfrmExpost : public TEntryForm {
 public:
  TfrmExpost();

  TMemo memMsg{this, "memMsg"};
  TGroupBox grpCriteria{this, "grpCriteria"};
  TComboBox cboBatch{&grpCriteria, "cboBatch"};
  TEdit staBatchdesc{&grpCriteria, "staBatchdesc"};
  TDateEdit datTrandate{&grpCriteria, "datTrandate"};
  TCheckBox chkPrnchq{&grpCriteria, "chkPrnchq"};
  TLabel lblPrnchq{&grpCriteria, "lblPrnchq"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdBackup{this, "cmdBackup"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};
  TFieldSet fields;

  bool Clearing() const { return clearing_; }
  int32_t BatchRecord() const { return batchRecord_; }
  std::string CheckDate();
  void cmdOKClick();

 protected:
  void FirstShow() override;

 private:
  void UpdateStart();
  void BatchChanged();
  void LoadBatches();
  void Post();
  void Clear();

  bool clearing_ = false;
  int32_t batchRecord_ = 0;
  std::vector<std::pair<std::string, std::pair<int32_t, std::string>>> batches_;  // id -> record, description
};

}  // namespace tb::claims
