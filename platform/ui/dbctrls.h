// Data-aware controls: edits, memo, check box and date picker bound to one field of a data
// source; the look-up combo box over a list dataset; the record navigator.
//
// A bound control shows its field's text whenever the data link reports a change or a scroll.
// The user's typing puts the dataset into edit state; the text goes into the field when the
// control is left or the dataset posts (UpdateRecord). A read-only field or an inactive dataset
// makes the control read-only. A data source destroyed first leaves the control unbound.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/dateedit.h"
#include "platform/ui/edits.h"
#include "platform/ui/lists.h"

namespace tb {

class TDataSource;
class TDataSet;
class TField;
class TFieldBinding;  // dbctrls.cpp
class TDataLink;

// The binding half of every data-aware control.
class TDataBound {
 public:
  TDataBound();
  virtual ~TDataBound();
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* source);
  const std::string& DataField() const;
  void SetDataField(std::string field);
  // The bound field (null when unbound, inactive or unknown).
  TField* Field() const;

  // Control side (implemented by each kind): show the field; write the control into the field.
  virtual void LoadFromField() = 0;
  virtual void StoreToField() = 0;

 protected:
  // Puts the dataset into edit state for the user's change (false when it cannot be edited).
  bool BeginFieldEdit();
  std::unique_ptr<TFieldBinding> binding_;
};

class TDBEdit : public TEdit, public TDataBound {
 public:
  TDBEdit(TWinControl* parent, std::string name) : TEdit(parent, std::move(name)) {}
  void LoadFromField() override;
  void StoreToField() override;
  void DoKeyPress(char key) override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoExit() override;
};

class TDBMemo : public TMemo, public TDataBound {
 public:
  TDBMemo(TWinControl* parent, std::string name) : TMemo(parent, std::move(name)) {}
  void LoadFromField() override;
  void StoreToField() override;
  void DoKeyPress(char key) override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoExit() override;
};

class TDBCheckBox : public TCheckBox, public TDataBound {
 public:
  TDBCheckBox(TWinControl* parent, std::string name) : TCheckBox(parent, std::move(name)) {}
  void LoadFromField() override;
  void StoreToField() override;  // the user's toggle writes at once
  void UserClick() override;
};

class TDBDateEdit : public TDateEdit, public TDataBound {
 public:
  TDBDateEdit(TWinControl* parent, std::string name) : TDateEdit(parent, std::move(name)) {}
  void LoadFromField() override;
  void StoreToField() override;
  void DoKeyPress(char key) override;
  void DoExit() override;
};

struct TLookupColumn {
  std::string FieldName;
  int Width = 80;  // pixels in the drop-down
};

// Look-up combo box: the list dataset's rows shown in columns (code and name); the chosen row's
// KeyField value is the value (written to DataField when bound). Typed text must be the first
// column of a row (ignoring case): text not in the list is refused on leaving and the control
// returns to the last good value.
class TDBLookupComboBox : public TCustomEdit, public TDataBound {
 public:
  TDBLookupComboBox(TWinControl* parent, std::string name);
  ~TDBLookupComboBox() override;
  TControlKind Kind() const override { return TControlKind::LookupComboBox; }

  TDataSource* ListSource() const;
  void SetListSource(TDataSource* source);
  const std::string& KeyField() const { return keyField_; }
  void SetKeyField(std::string field) { keyField_ = std::move(field); }
  const std::vector<TLookupColumn>& ListColumns() const { return listColumns_; }
  void SetListColumns(std::vector<TLookupColumn> columns);

  // The drop-down rows (read from the list dataset on each drop-down or list change).
  int ListRowCount() const { return int(list_.size()); }
  std::string ListCell(int row, int column) const;
  void RefreshList();

  const std::string& KeyValue() const { return keyValue_; }
  // Sets the value (and Text, the first column of the row with that key); unknown keys clear.
  void SetKeyValue(const std::string& key);
  // The user picked a drop-down row (focus moves here first).
  void UserSelect(int row);
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool on);

  void LoadFromField() override;
  void StoreToField() override;
  bool DoKeyDown(uint16_t key, TShiftState shift) override;
  void DoExit() override;

  TNotifyEvent OnCloseUp;

 private:
  struct TListRow {
    std::string Key;
    std::vector<std::string> Cells;
  };
  int FindRowByText(std::string_view text) const;
  std::unique_ptr<TDataLink> listLink_;  // follows the list source (null when it goes away)
  std::string keyField_;
  std::vector<TLookupColumn> listColumns_;
  std::vector<TListRow> list_;
  std::string keyValue_;
  bool droppedDown_ = false;
};

enum class TNavigateBtn : uint8_t {
  First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh,
};

// The buttons of a navigator that only moves: first, prior, next and last record (the record
// navigator of an entry form in Display mode).
inline constexpr uint16_t kNavigateMoveButtons = (1 << int(TNavigateBtn::First)) |
                                                 (1 << int(TNavigateBtn::Prior)) |
                                                 (1 << int(TNavigateBtn::Next)) |
                                                 (1 << int(TNavigateBtn::Last));

// Record navigator: buttons that move or change the dataset, enabled by its state.
class TDBNavigator : public TControl, public TDataBound {
 public:
  TDBNavigator(TWinControl* parent, std::string name);
  TControlKind Kind() const override { return TControlKind::Navigator; }
  // Buttons shown (bit 1 << TNavigateBtn).
  uint16_t VisibleButtons() const { return visibleButtons_; }
  void SetVisibleButtons(uint16_t bits);
  bool ButtonVisible(TNavigateBtn b) const { return (visibleButtons_ >> int(b)) & 1; }
  // Enabled by the dataset: moves need records away from that end; Post/Cancel need edit state.
  bool ButtonEnabled(TNavigateBtn b) const;
  // The user pressed a button (shown and enabled only); runs OnNavClick afterwards.
  void UserClickButton(TNavigateBtn b);
  std::function<void(TUiComponent& sender, TNavigateBtn button)> OnNavClick;
  // Delete asks "Delete record?" first when on.
  bool ConfirmDelete = true;

  void LoadFromField() override;  // state change: buttons re-enabled
  void StoreToField() override {}

 private:
  uint16_t visibleButtons_ = 0x3FF;
};

}  // namespace tb
