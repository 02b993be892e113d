// TfrmCategory, "Manage Reminder Categories": the reminder categories (the data module's rmdcat)
// with Add, Change and Delete; a category some reminder still uses cannot be deleted, and a
// deletion goes with its log row in one transaction.
//
// Created without an owner by the reminder list's Categories command, run modally and freed.
#pragma once

#include "platform/ui/buttons.h"
#include "platform/ui/dbgrid.h"
#include "platform/ui/form.h"

namespace tb::shell {

inline constexpr const char* SCategoryInUse = "This category cannot be deleted because it is being used";

class TfrmCategory : public TForm {
 public:
  TfrmCategory();
  ~TfrmCategory() override;

  TDBGrid grdGrid;
  TButton cmdAdd;
  TButton cmdChange;
  TButton cmdDelete;
  TButton cmdCancel;

  void FormShow();
  void FormClose();
  void grdGridKeyDown(uint16_t& key);
  void cmdAddClick(const TButton& sender);
  void cmdDeleteClick();

 private:
  int32_t CurrentRecord() const;
  bool firstShow_ = true;
  bool closed_ = false;
};

}  // namespace tb::shell
