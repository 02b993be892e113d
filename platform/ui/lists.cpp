/*
 * Keeps the items, choice and check marks of the list controls, and leads program calls, user
 * picks and keys through the same setters. In the combo box the text decides: ItemIndex is worked
 * out from it, and itemIndex_ is a hint checked against it. The list boxes hold the index itself.
 * User picks run between BeginUserAction and EndUserAction, while the key handlers call the
 * setters directly.
 */
#include "platform/ui/lists.h"

#include <algorithm>

#include "platform/rtl/strutils.h"
#include "platform/ui/form.h"

namespace tb {

// --- TComboBox ---

void TComboBox::Resort() {
  if (sorted_) {
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  }
}

void TComboBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  Resort();
  itemIndex_ = -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == Text()) itemIndex_ = int(i);
  }
  Changed(TChange::Items);
}

void TComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  // The list is moved into the by-value parameter and back, which copies no strings and reuses the
  // sorting, index lookup and notification of SetItems.
  SetItems(std::move(items_));
}

void TComboBox::ClearItems() { SetItems({}); }

int TComboBox::ItemIndex() const {
  // Typed text picks the item it equals.
  if (itemIndex_ >= 0 && itemIndex_ < int(items_.size()) && items_[size_t(itemIndex_)] == Text()) {
    // The remembered index matters when items repeat: with two equal items and the second chosen,
    // the search below would answer 0 instead of 1.
    return itemIndex_;
  }
  auto it = std::find(items_.begin(), items_.end(), Text());
  return it == items_.end() ? -1 : int(it - items_.begin());
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= int(items_.size())) index = -1;
  itemIndex_ = index;
  // Calling the base version skips the lookup in TComboBox::SetText, which would settle on the
  // first of equal items. The index is written again afterwards in case code run by the text
  // change has altered it.
  TCustomEdit::SetText(index >= 0 ? items_[size_t(index)] : std::string());
  itemIndex_ = index;
  Changed(TChange::Selection);
}

void TComboBox::SetStyle(TComboStyle s) {
  if (s == style_) return;
  style_ = s;
  Changed(TChange::Look);
}

void TComboBox::SetSorted(bool on) {
  sorted_ = on;
  // Switching sorting off keeps the present order; the order before sorting is not stored.
  SetItems(std::move(items_));
}

void TComboBox::SetDroppedDown(bool on) {
  if (on == droppedDown_) return;
  // The flag changes before the events run, so a handler that reads DroppedDown sees the new
  // state.
  droppedDown_ = on;
  Changed(TChange::Look);
  if (on && OnDropDown) OnDropDown(*this);
  if (!on && OnCloseUp) OnCloseUp(*this);
}

void TComboBox::SetText(std::string text) {
  if (style_ == TComboStyle::DropDownList) {
    // Only list items: text not in the list clears the choice.
    auto it = std::find(items_.begin(), items_.end(), text);
    if (it == items_.end()) text.clear();
  }
  TCustomEdit::SetText(text);
  itemIndex_ = -1;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == Text()) {
      itemIndex_ = int(i);
      break;
    }
  }
}

void TComboBox::UserSelect(int index) {
  if (BeginUserAction() && index >= 0 && index < int(items_.size())) {
    SetItemIndex(index);
    if (OnSelect) OnSelect(*this);
    // The list closes last, so OnCloseUp already finds the new choice in place.
    SetDroppedDown(false);
  }
  EndUserAction();
}

bool TComboBox::DoKeyDown(uint16_t key, TShiftState shift) {
  // Alt+Down and F4 drop the list and close it again, as every drop-down of the system does.
  if ((key == VK_DOWN && (shift & ssAlt)) || (key == VK_F4 && shift == 0)) {
    SetDroppedDown(!droppedDown_);
    return true;
  }
  if ((key == VK_DOWN || key == VK_UP) && !ReadOnly() && !items_.empty()) {
    const int at = ItemIndex();
    // With nothing chosen (-1), Down gives 0 and Up gives -2, clamped to 0, so both pick the first
    // item. At either end next equals at: no event runs, but the key is still consumed.
    const int next = std::clamp(at + (key == VK_DOWN ? 1 : -1), 0, int(items_.size()) - 1);
    if (next != at) {
      SetItemIndex(next);
      if (OnSelect) OnSelect(*this);
    }
    return true;
  }
  if (style_ == TComboStyle::DropDownList) {
    // No free editing of a list-only box.
    return key == VK_DELETE || key == VK_BACK;
  }
  return TCustomEdit::DoKeyDown(key, shift);
}

bool TComboBox::AcceptChar(char& c) {
  if (style_ != TComboStyle::DropDownList) return true;
  // Picks the next item starting with the letter.
  const int n = int(items_.size());
  for (int k = 1; k <= n; ++k) {
    // The search starts behind the current item and wraps: with three items and index 2 it tries
    // 0, 1, then 2 itself.
    const int i = (std::max(ItemIndex(), -1) + k) % n;
    if (!items_[size_t(i)].empty() && SameText(items_[size_t(i)].substr(0, 1), std::string(1, c))) {
      SetItemIndex(i);
      if (OnSelect) OnSelect(*this);
      break;
    }
  }
  // The letter has served as a search key and must not be typed into the text.
  return false;
}

// --- TListBox ---

void TListBox::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // The index survives a new list as long as it is in range, even if another item now stands
  // there.
  if (itemIndex_ >= int(items_.size())) itemIndex_ = -1;
  Changed(TChange::Items);
}

void TListBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Changed(TChange::Items);
}

void TListBox::ClearItems() { SetItems({}); }

void TListBox::SetItemIndex(int index) {
  if (index < -1 || index >= int(items_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::Selection);
  Click();
}

void TListBox::UserSelect(int index) {
  if (BeginUserAction()) SetItemIndex(index);
  EndUserAction();
}

bool TListBox::DoKeyDown(uint16_t key, TShiftState /*shift*/) {
  if (items_.empty()) return false;
  const int last = int(items_.size()) - 1;
  switch (key) {
    // From -1, Down and Up both land on item 0; at the ends the index stays put and SetItemIndex
    // returns without a click.
    case VK_DOWN: SetItemIndex(std::min(itemIndex_ + 1, last)); return true;
    case VK_UP: SetItemIndex(std::max(itemIndex_ - 1, 0)); return true;
    case VK_HOME: SetItemIndex(0); return true;
    case VK_END: SetItemIndex(last); return true;
    default: return false;
  }
}

// --- TCheckListBox ---

void TCheckListBox::SetItems(std::vector<std::string> items) {
  // The marks are sized first, because the move on the next line empties items.
  checked_.assign(items.size(), false);
  TListBox::SetItems(std::move(items));
}

bool TCheckListBox::Checked(int index) const {
  return index >= 0 && index < int(checked_.size()) && checked_[size_t(index)];
}

void TCheckListBox::SetChecked(int index, bool on) {
  if (index < 0 || index >= int(items_.size())) {
    throw EUiError("List index out of bounds (" + IntToStr(index) + ")");
  }
  // AddItem does not extend checked_, so the marks are brought to the length of the list before
  // one is indexed.
  checked_.resize(items_.size(), false);
  if (checked_[size_t(index)] == on) return;
  checked_[size_t(index)] = on;
  Changed(TChange::Items);
  if (OnClickCheck) OnClickCheck(*this);
}

void TCheckListBox::UserToggle(int index) {
  if (BeginUserAction() && index >= 0 && index < int(items_.size())) {
    // The item becomes current before its mark flips, so OnClickCheck can read ItemIndex to learn
    // which one changed.
    SetItemIndex(index);
    SetChecked(index, !Checked(index));
  }
  EndUserAction();
}

bool TCheckListBox::DoKeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_SPACE && itemIndex_ >= 0) {
    SetChecked(itemIndex_, !Checked(itemIndex_));
    return true;
  }
  return TListBox::DoKeyDown(key, shift);
}

}  // namespace tb
