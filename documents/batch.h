// TfrmBatch, "Manage Batches": the batches of one module (the module box offers the modules
// switched on) with Add, Add From, Change, Display and Delete (the batch form, batchdet.h), Lock,
// Hide, List and Summary. A batch that any document of its module names is never deleted. Lock
// and Hide each write the flag and their user-log row in one transaction; a failure rolls back and
// says so, and the list is read again after every command, so no row shows what is not stored.
//
// Merge (GT only) writes the transactions of a recurring, unlocked batch into another GT batch as
// new transactions (batchmerge.h): it asks, then enters merge mode, where the other commands are
// disabled and the merge date and target batch appear with "Sta&rt Merge" (enabled while both
// are right); Cancel or Escape leaves merge mode, and so does every merge, done or failed.
//
// Created by the screen registry with code 1000550; modal; the user-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"
#include "platform/ui/lists.h"

namespace tb::documents {

class TfrmBatch : public TBrowseForm {
 public:
  TfrmBatch();

  TLabel lblModule;
  TComboBox cboModule;
  TButton cmdAddfrom;
  TButton cmdLock;
  TButton cmdHide;
  TButton cmdList;
  TButton cmdSummary;
  TButton cmdMerge;
  TLabel lblTrandate;
  TDateEdit datTrandate;
  TLabel lblBatchid;
  TEdit edtBatchid;
  TButton cmdStart;
  TLabel lblMergeStatus;

  // The module of the box ("DI").
  const std::string& Module() const { return module_; }
  // cboModuleChange: the first two characters of the entry.
  void ChooseModule(const std::string& entry);
  void cmdAddfromClick();
  void cmdLockClick() { ToggleFlag(false); }
  void cmdHideClick() { ToggleFlag(true); }
  void cmdListClick();
  void cmdSummaryClick();
  std::string RowStyle(int record);
  // The merge of a recurring GL batch.
  void cmdMergeClick();
  void cmdStartClick();
  void SetMergeMode(bool on);
  bool MergeMode() const { return mergeMode_; }
  // The date and target checks; Start is enabled while both are right.
  void MarkFieldValidity();

 protected:
  void FirstShow() override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;

 private:
  void ToggleFlag(bool hide);
  void PlaceModuleBox();
  void FocusList();
  void PlaceMergeRow();
  std::string module_ = "GT";
  bool mergeMode_ = false;
  int32_t mergeSource_ = 0;  // the recurring batch's record while in merge mode
};

}  // namespace tb::documents
