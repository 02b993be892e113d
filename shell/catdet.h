// TfrmCatdet, "Categories": adds reminder categories one after another (Tag 2009105) or changes
// the current row of the data module's rmdcat (Tag 2009110). A name must not be blank and must
// be unique without regard to case. Each save writes its log row with the category in one
// transaction. Opened from the reminder form for a name typed there (NewCodeName), it adds that
// one category and closes. A failed save is silent, except that a category another workstation
// changed or deleted since the form loaded it is not written over: the save is refused with its
// message and the category shown as stored.
#pragma once

#include <cstdint>
#include <string>

#include "app/forms/entryform.h"
#include "app/helpers/modulecodes.h"
#include "platform/ui/buttons.h"
#include "platform/ui/edits.h"
#include "platform/ui/labels.h"

namespace tb::shell {

inline constexpr int32_t kCategoryAdd = code::ReminderCategoriesAdd;
inline constexpr int32_t kCategoryChange = code::ReminderCategoriesChange;
inline constexpr int32_t kCategoryDelete = code::ReminderCategoriesDelete;
inline constexpr const char* SDuplicateName = "Duplicate name found";

class TfrmCatdet : public TEntryForm {
 public:
  TfrmCatdet();

  TLabel lblName;
  TEdit edtName;
  TButton cmdOK;
  TButton cmdCancel;

  void FormShow();
  void FormClose();
  void cmdOKClick();
  std::string CheckName();

  // Opened from the reminder form with a name typed there: add it and close.
  bool fromReminder = false;

 protected:
  void ShowStoredAgain() override;

 private:
  void AppendCategory(const std::string& name);
  int32_t record_ = 0;
  bool firstShow_ = true;
};

}  // namespace tb::shell
