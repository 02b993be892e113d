// Lists: combo box, list box and check-list box.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/edits.h"

namespace tb {

enum class TComboStyle : uint8_t { DropDown, DropDownList };

// A drop-down list. DropDown: free text with a list to pick from; DropDownList: only list items
// (typing a letter picks the next item starting with it). Picking runs OnChange and OnSelect.
class TComboBox : public TCustomEdit {
 public:
  TComboBox(TWinControl* parent, std::string name) : TCustomEdit(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::ComboBox; }

  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  void AddItem(std::string item);
  void ClearItems();
  // Index of Text in Items (-1 when not in the list); setting it sets Text.
  int ItemIndex() const;
  void SetItemIndex(int index);
  TComboStyle Style() const { return style_; }
  void SetStyle(TComboStyle s);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  int DropDownCount() const { return dropDownCount_; }
  void SetDropDownCount(int n) { dropDownCount_ = n; }
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool on);

  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;

  void SetText(std::string text) override;
  // The user picked an item from the list (focus moves here first).
  virtual void UserSelect(int index);
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Up/Down pick, Alt+Down drops

 protected:
  bool AcceptChar(char& c) override;

 private:
  void Resort();
  std::vector<std::string> items_;
  int itemIndex_ = -1;
  TComboStyle style_ = TComboStyle::DropDown;
  bool sorted_ = false;
  int dropDownCount_ = 8;
  bool droppedDown_ = false;
};

class TListBox : public TControl {
 public:
  TListBox(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::ListBox; }
  bool Focusable() const override { return true; }
  bool WantsArrows() const override { return true; }

  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  void AddItem(std::string item);
  void ClearItems();
  int ItemIndex() const { return itemIndex_; }
  // Runs OnClick when the index changes (as the classic list).
  void SetItemIndex(int index);
  void UserSelect(int index);
  bool DoKeyDown(uint16_t key, TShiftState shift) override;

 protected:
  std::vector<std::string> items_;
  int itemIndex_ = -1;
};

class TCheckListBox : public TListBox {
 public:
  TCheckListBox(TWinControl* parent, std::string name) : TListBox(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::CheckListBox; }
  bool Checked(int index) const;
  // Runs OnClickCheck when the mark changes.
  void SetChecked(int index, bool on);
  void SetItems(std::vector<std::string> items);
  TNotifyEvent OnClickCheck;
  // The user toggled an item's box.
  void UserToggle(int index);
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Space toggles the current item

 private:
  std::vector<bool> checked_;
};

}  // namespace tb
