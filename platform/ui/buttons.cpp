/*
 * Implements the state changes and the user input of buttons, check boxes, radio buttons and radio
 * groups. Mouse, key and mnemonic handlers lead to the same setters the program calls, and those
 * return early when nothing changes. Otherwise a setter stores the new state first and then
 * reports it, so handlers see the final value.
 */
#include "platform/ui/buttons.h"

#include "platform/ui/form.h"

namespace tb {

// --- TButton ---

void TButton::SetDefault(bool on) {
  if (on == default_) return;
  default_ = on;
  Changed(TChange::Look);
}

void TButton::Click() {
  TControl::Click();
  // Read after the base Click, so a result set by a click handler still counts.
  if (modalResult_ != TModalResult::None) {
    if (TForm* f = ParentForm()) f->SetModalResult(modalResult_);
  }
}

bool TButton::DoKeyDown(uint16_t key, TShiftState shift) {
  if ((key == VK_SPACE || key == VK_RETURN) && shift == 0) {
    Click();
    return true;
  }
  return false;
}

void TButton::DoMnemonic() {
  if (!CanFocus()) return;
  Click();
}

// --- TCheckBox ---

void TCheckBox::SetChecked(bool on) {
  SetState(on ? TCheckBoxState::Checked : TCheckBoxState::Unchecked);
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == state_) return;
  state_ = s;
  Changed(TChange::Selection);
  // OnChange runs before the click. A handler that sets the same state again returns at the check
  // above and does not recurse.
  if (OnChange) OnChange(*this);
  Click();
}

void TCheckBox::Toggle() {
  // Read-only stops the user's toggling only; SetState from the program still works.
  if (readOnly_) return;
  switch (state_) {
    case TCheckBoxState::Unchecked: SetState(TCheckBoxState::Checked); break;
    case TCheckBoxState::Checked:
      SetState(allowGrayed_ ? TCheckBoxState::Grayed : TCheckBoxState::Unchecked);
      break;
    case TCheckBoxState::Grayed: SetState(TCheckBoxState::Unchecked); break;
  }
}

void TCheckBox::UserClick() {
  if (BeginUserAction()) Toggle();
  // Runs even when BeginUserAction refused, so the two calls stay paired.
  EndUserAction();
}

bool TCheckBox::DoKeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_SPACE && shift == 0) {
    Toggle();
    return true;
  }
  return false;
}

void TCheckBox::DoMnemonic() {
  if (!CanFocus()) return;
  SetFocus();
  // Toggles only if the focus really arrived here.
  if (Focused()) Toggle();
}

// --- TRadioButton ---

void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  Changed(TChange::Selection);
  if (!on) return;
  if (TWinControl* p = Parent()) {
    for (TControl* c : p->Controls()) {
      // Unchecking a sibling returns before its own loop and Click, so only the newly checked
      // button reports a click, after the others are off.
      if (auto* r = dynamic_cast<TRadioButton*>(c); r && r != this) r->SetChecked(false);
    }
  }
  Click();
}

void TRadioButton::UserClick() {
  if (BeginUserAction()) SetChecked(true);
  EndUserAction();
}

void TRadioButton::DoMnemonic() {
  if (!CanFocus()) return;
  SetFocus();
  if (Focused()) SetChecked(true);
}

// --- TRadioGroup ---

void TRadioGroup::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // New items all start enabled. The old choice is kept by position if it still fits: index 3 with
  // three items becomes -1, without a click.
  disabled_.assign(items_.size(), false);
  if (itemIndex_ >= int(items_.size())) itemIndex_ = -1;
  Changed(TChange::Items);
}

void TRadioGroup::SetItemIndex(int index) {
  // An index outside the list means no choice.
  if (index < -1 || index >= int(items_.size())) index = -1;
  if (index == itemIndex_) return;
  itemIndex_ = index;
  Changed(TChange::Selection);
  Click();
}

void TRadioGroup::SetColumns(int n) {
  if (n < 1 || n == columns_) return;
  columns_ = n;
  Changed(TChange::Look);
}

void TRadioGroup::SetItemEnabled(int index, bool enabled) {
  if (index < 0 || index >= int(disabled_.size())) return;
  disabled_[size_t(index)] = !enabled;
  Changed(TChange::Items);
}

bool TRadioGroup::ItemEnabled(int index) const {
  return index >= 0 && index < int(disabled_.size()) && !disabled_[size_t(index)];
}

void TRadioGroup::UserSelect(int index) {
  if (BeginUserAction() && ItemEnabled(index)) SetItemIndex(index);
  EndUserAction();
}

bool TRadioGroup::DoKeyDown(uint16_t key, TShiftState /*shift*/) {
  int step = 0;
  if (key == VK_DOWN || key == VK_RIGHT) step = 1;
  if (key == VK_UP || key == VK_LEFT) step = -1;
  if (step == 0 || items_.empty()) return false;
  // Skips disabled items and does not wrap: with item 1 chosen and 2 disabled, Down picks 3. With
  // nothing chosen, Down starts at 0 and Up finds nothing.
  for (int i = itemIndex_ + step; i >= 0 && i < int(items_.size()); i += step) {
    if (ItemEnabled(i)) {
      SetItemIndex(i);
      break;
    }
  }
  return true;
}

}  // namespace tb
