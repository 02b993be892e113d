// TfrmBatch, "Manage Batches": the batches of one module (the module box offers the modules
// switched on) with Add, Add From, Change, Display and Delete (the batch form, batchdet.h), Lock,
// Hide, List and Summary. A batch that any document of its module names is never deleted. Lock
// and Hide each write the flag and their user-log row in one transaction; a failure rolls back and
// says so, and the list is read again after every command, so no row shows what is not stored.
//
// Created by the screen registry with code 1000550; modal; the user-interface thread only. The
// merge of a recurring GL batch belongs to the GL transaction save and is not offered yet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/forms/browseform.h"
#include "platform/ui/buttons.h"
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

 protected:
  void FirstShow() override;
  bool MayOpenDetail(TEntryMode mode, int64_t code) override;
  std::unique_ptr<TForm> NewDetailForm(TEntryMode mode, int32_t key) override;

 private:
  void ToggleFlag(bool hide);
  void PlaceModuleBox();
  void FocusList();
  std::string module_ = "GT";
};

}  // namespace tb::documents
