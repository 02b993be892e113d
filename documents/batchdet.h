// TfrmBatchdet, the batch form: adds, copies (Add From), changes or shows one batch of the module
// in the settings slot CurrentTranType, with its owner and the users allowed besides the owner.
// The mode comes from the Tag (1000555 add, 1000560 add from, 1000565 change, 1000570 display).
// Add stays open after each save with a fresh default batch and counts on; Change and Add From
// close after the save. The save writes the row and its user-log row in one transaction and puts
// the saved record into SelectedRecord for the manager to stand on.
//
// Display shows the batch read-only with a navigator over the module's batches in the manager's
// order; the fields and the allowed-users list follow the row it moves to. Enter moves to the
// next control.
//
// Created by the batch manager (with the record of its current row) or by name through the
// screen registry; modal; the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/checks/batchctx.h"
#include "app/forms/entryform.h"
#include "platform/ui/buttons.h"
#include "platform/db/datasource.h"
#include "platform/ui/containers.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/dbctrls.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

class TfrmBatchdet : public TEntryForm {
 public:
  // source: the batch changed, shown or copied (0 when adding).
  explicit TfrmBatchdet(int32_t source = 0);
  ~TfrmBatchdet() override;

  TPanel pnlBatch;
  TEdit edtBatchid;
  TEdit edtDescription;
  TComboBox cboUserrecno;
  TDateEdit datStartdate;
  TDateEdit datEnddate;
  TCheckBox chkLocked;
  TCheckBox chkRecurring;
  TCheckListBox chkAllowedusers;
  TRadioButton rdbAll;    // "&All Users"
  TRadioButton rdbOwner;  // "Ow&ner Only"
  TDBNavigator dbNav;     // Display only
  TButton cmdOK;
  TButton cmdCancel;

  // The checks (each "" when right).
  std::string CheckBatchId();
  std::string CheckStartDate();
  std::string CheckEndDate();
  void cmdOKClick();
  // The allowed-users list: every entry, or the owner's only.
  void TickAll(bool all);
  const std::string& Module() const { return module_; }
  // The batch shown (Change and Display; 0 while adding).
  int32_t Record() const { return record_; }

 protected:
  void ShowStoredAgain() override;

 private:
  void KeepStoredBatch(int32_t record);
  void FormShow();
  void LoadBatch(const TBatchRow& batch);
  void AppendDefaultBatch();
  bool IsBatchIdFree(const std::string& id) const;
  int32_t OwnerRecord() const;
  std::vector<TAllowedUser> AllowedList() const;
  void SetCaptionForMode();
  void OpenNavigation();
  void dbNavRowChanged();

  TFieldSet fields_;
  int32_t source_ = 0;
  int32_t record_ = 0;      // the row changed (0 while adding)
  bool addFrom_ = false;
  std::string sourceId_;
  std::string module_;
  std::vector<std::pair<int32_t, std::string>> users_;  // record and real name, by name
  std::unique_ptr<TTabraQuery> list_;                     // the navigator's batches (Display)
  TDataSource dtsList_{nullptr};
};

}  // namespace tb::documents
