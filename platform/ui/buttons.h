// Buttons, check boxes, radio buttons and radio groups.
//
// Check boxes raise OnClick also when the program changes their state (forms rely on it while they
// set themselves up); a radio button checked unchecks its siblings in the same container.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/control.h"

namespace tb {

class TButton : public TControl {
 public:
  TButton(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::Button; }
  bool Focusable() const override { return true; }

  // Enter on the form clicks it (unless another button has the focus).
  bool Default() const { return default_; }
  void SetDefault(bool on);
  // Esc on the form clicks it.
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on) { cancel_ = on; }
  // Set on the form after OnClick (ends a modal run).
  TModalResult ModalResult() const { return modalResult_; }
  void SetModalResult(TModalResult r) { modalResult_ = r; }
  // Glyph of a picture button (file name of the implementer's picture); empty when none.
  std::string Glyph;
  // Its letter pressed while it shows but is disabled: the key presses nothing, and the form may
  // say here why the button is held back.
  TNotifyEvent OnHeldAccelerator;

  void Click() override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Space and Enter click
  void DoMnemonic() override;

 private:
  bool default_ = false;
  bool cancel_ = false;
  TModalResult modalResult_ = TModalResult::None;
};

enum class TCheckBoxState : uint8_t { Unchecked, Checked, Grayed };

class TCheckBox : public TControl {
 public:
  TCheckBox(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::CheckBox; }
  bool Focusable() const override { return true; }

  bool Checked() const { return state_ == TCheckBoxState::Checked; }
  // Runs OnClick when the state changes.
  void SetChecked(bool on);
  TCheckBoxState State() const { return state_; }
  void SetState(TCheckBoxState s);
  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool on) { allowGrayed_ = on; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }

  // The user's click toggles (unchecked -> checked -> grayed when allowed -> unchecked).
  void UserClick() override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // Space toggles
  void DoMnemonic() override;

 protected:
  void Toggle();

 private:
  TCheckBoxState state_ = TCheckBoxState::Unchecked;
  bool allowGrayed_ = false;
  bool readOnly_ = false;
};

class TRadioButton : public TControl {
 public:
  TRadioButton(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::RadioButton; }
  bool Focusable() const override { return true; }
  bool Checked() const { return checked_; }
  // Checking unchecks the other radio buttons of the same container; runs OnClick when it
  // becomes checked.
  void SetChecked(bool on);
  void UserClick() override;
  void DoMnemonic() override;

 private:
  bool checked_ = false;
};

// A framed group of radio items; ItemIndex -1 when none is chosen. OnClick runs on a change.
class TRadioGroup : public TControl {
 public:
  TRadioGroup(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}
  TControlKind Kind() const override { return TControlKind::RadioGroup; }
  bool Focusable() const override { return true; }
  bool WantsArrows() const override { return true; }

  const std::vector<std::string>& Items() const { return items_; }
  void SetItems(std::vector<std::string> items);
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  void SetColumns(int n);
  // Items shown but not choosable.
  void SetItemEnabled(int index, bool enabled);
  bool ItemEnabled(int index) const;

  // The user chose an item (focus moves here first).
  void UserSelect(int index);
  bool DoKeyDown(uint16_t key, TShiftState shift) override;  // arrows move the choice

 private:
  std::vector<std::string> items_;
  std::vector<bool> disabled_;
  int itemIndex_ = -1;
  int columns_ = 1;
};

}  // namespace tb
