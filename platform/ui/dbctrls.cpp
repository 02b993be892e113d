/*
 * Ties single controls to dataset fields through a binding object that each control owns. Data
 * events reach the binding, which has the control show its field again. In the other direction a
 * user's change goes through BeginFieldEdit, which puts the dataset into edit state and marks the
 * control modified, and a later UpdateRecord leads to StoreToField. Without that mark nothing is
 * written back. The look-up combo box has a second link for its list, which it copies into rows of
 * text; the navigator uses its binding for the data source and for state changes only.
 */
#include "platform/ui/dbctrls.h"

#include "platform/db/datasource.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/datasetwalk.h"
#include "platform/ui/form.h"
#include "platform/ui/frontend.h"

namespace tb {

// The data link of one bound control: shows the field on every change and writes the control
// back when the dataset asks for its data (UpdateRecord).
class TFieldBinding : public TDataLink {
 public:
  explicit TFieldBinding(TDataBound& owner) : owner_(owner) {}
  std::string FieldName;
  // The user changed the control since it last showed the field.
  bool Modified = false;
  // The control is writing its field: the change it causes is not shown back.
  bool Storing = false;

  // Looked up by name on each call, so no field pointer is kept here across a close or a change of
  // the dataset's fields.
  TField* Field() const {
    TDataSet* ds = DataSet();
    if (!ds || !Active() || FieldName.empty()) return nullptr;
    return ds->FindField(FieldName);
  }
  void Load() {
    // Writing the field can report a change back; loading at that moment would overwrite the
    // control in the middle of its own store.
    if (Storing) return;
    Modified = false;
    owner_.LoadFromField();
  }

 protected:
  void ActiveChanged() override { Load(); }
  void LayoutChanged() override { Load(); }
  void EditingChanged() override { Load(); }
  void RecordChanged(TField* field) override {
    // With no field given the control reloads in any case; otherwise only a change of its own
    // field concerns it.
    if (!field || field == Field()) Load();
  }
  void UpdateData() override {
    // An untouched control writes nothing, so a post does not push display text back into fields
    // the user never changed.
    if (!Modified) return;
    Storing = true;
    try {
      owner_.StoreToField();
    } catch (...) {
      // Modified stays set after a failure, so the user's change is still pending and the next
      // UpdateData tries it again.
      Storing = false;
      throw;
    }
    Storing = false;
    Modified = false;
  }

 private:
  TDataBound& owner_;
};

// --- TDataBound ---

TDataBound::TDataBound() : binding_(std::make_unique<TFieldBinding>(*this)) {}
// Defined here, where TFieldBinding is a complete type, because the unique_ptr has to delete it.
TDataBound::~TDataBound() = default;

TDataSource* TDataBound::DataSource() const { return binding_->DataSource(); }

void TDataBound::SetDataSource(TDataSource* source) {
  binding_->SetDataSource(source);
  binding_->Load();
}

const std::string& TDataBound::DataField() const { return binding_->FieldName; }

void TDataBound::SetDataField(std::string field) {
  binding_->FieldName = std::move(field);
  binding_->Load();
}

TField* TDataBound::Field() const { return binding_->Field(); }

bool TDataBound::BeginFieldEdit() {
  TField* f = Field();
  if (!f || !f->CanModify()) return false;
  if (!binding_->Editing() && !binding_->Edit()) return false;
  // Marked only after Edit: entering edit state can come back through EditingChanged to Load,
  // which clears the mark.
  binding_->Modified = true;
  return true;
}

namespace {

// Typing and deleting keys change the text; they first put the dataset into edit state.
bool ChangesText(uint16_t key) { return key == VK_DELETE; }
// Backspace lies below 32 and is named separately. The cast keeps accented bytes as text where
// char is signed: 0xE9 would compare as -23, but becomes 233.
bool ChangesText(char key) { return key == '\b' || static_cast<unsigned char>(key) >= 32; }

}  // namespace

// --- TDBEdit and TDBMemo ---

void TDBEdit::LoadFromField() {
  TField* f = Field();
  // A focused control shows the field's editing form, an unfocused one the formatted display form.
  TEdit::SetText(f ? (Focused() ? f->Text() : f->DisplayText()) : std::string());
  SetModified(false);
}

void TDBEdit::StoreToField() {
  if (TField* f = Field()) f->SetText(Text());
}

void TDBEdit::DoKeyPress(char key) {
  // An unbound control has no field and takes typing freely; a bound one drops the key when the
  // dataset cannot be edited.
  if (ChangesText(key) && Field() && !BeginFieldEdit()) return;
  TEdit::DoKeyPress(key);
}

bool TDBEdit::DoKeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_ESCAPE && binding_->Modified) {
    // Load also clears Modified, so the discarded text is not written later. The dataset itself is
    // not cancelled here.
    binding_->Load();  // Esc takes back what was typed
    return true;
  }
  if (ChangesText(key) && Field() && !BeginFieldEdit()) return true;
  return TEdit::DoKeyDown(key, shift);
}

void TDBEdit::DoExit() {
  // The write must come before the reload, because Load clears Modified and replaces the text, and
  // the typed value would be lost.
  binding_->UpdateRecord();
  binding_->Load();
}

void TDBMemo::LoadFromField() {
  TField* f = Field();
  TMemo::SetText(f ? f->AsString() : std::string());
  SetModified(false);
}

void TDBMemo::StoreToField() {
  if (TField* f = Field()) f->SetAsString(Text());
}

void TDBMemo::DoKeyPress(char key) {
  // Return adds a line in a memo, so it needs edit state like a printable character, though
  // ChangesText does not count it.
  if ((ChangesText(key) || key == '\r') && Field() && !BeginFieldEdit()) return;
  TMemo::DoKeyPress(key);
}

bool TDBMemo::DoKeyDown(uint16_t key, TShiftState shift) {
  if (ChangesText(key) && Field() && !BeginFieldEdit()) return true;
  return TMemo::DoKeyDown(key, shift);
}

void TDBMemo::DoExit() { binding_->UpdateRecord(); }

// --- TDBCheckBox ---

void TDBCheckBox::LoadFromField() {
  TField* f = Field();
  // A null field, like a missing one, shows as an unticked box.
  const bool on = f && !f->IsNull() && f->AsBoolean();
  if (on != Checked()) SetChecked(on);
}

void TDBCheckBox::StoreToField() {
  if (TField* f = Field()) f->SetAsBoolean(Checked());
}

void TDBCheckBox::UserClick() {
  if (Field() && !ReadOnly()) {
    // Checked before BeginFieldEdit, so that a click on a hidden or disabled box does not put the
    // dataset into edit state.
    if (!Showing() || !IsEnabled() || !BeginFieldEdit()) return;
  }
  // The box toggles after edit state is entered, since a reload on entering would undo a tick made
  // earlier. The new state is then written at once instead of on leaving.
  TCheckBox::UserClick();
  if (Field() && binding_->Modified) binding_->UpdateRecord();
}

// --- TDBDateEdit ---

void TDBDateEdit::LoadFromField() {
  TField* f = Field();
  if (!f || f->IsNull()) {
    SetBlank();
  } else {
    SetDate(f->AsDateTime());
  }
}

void TDBDateEdit::StoreToField() {
  TField* f = Field();
  if (!f) return;
  if (IsBlank()) {
    f->Clear();
  } else {
    f->SetAsDateTime(Date());
  }
}

void TDBDateEdit::DoKeyPress(char key) {
  if (ChangesText(key) && Field() && !BeginFieldEdit()) return;
  TDateEdit::DoKeyPress(key);
}

void TDBDateEdit::DoExit() {
  // The text must be parsed first, because StoreToField writes the parsed Date and not the text.
  TDateEdit::DoExit();
  binding_->UpdateRecord();
}

// --- TDBLookupComboBox ---

TDBLookupComboBox::TDBLookupComboBox(TWinControl* parent, std::string name)
    : TCustomEdit(parent, std::move(name)), listLink_(std::make_unique<TDataLink>()) {}

TDBLookupComboBox::~TDBLookupComboBox() = default;

TDataSource* TDBLookupComboBox::ListSource() const { return listLink_->DataSource(); }

void TDBLookupComboBox::SetListSource(TDataSource* source) {
  listLink_->SetDataSource(source);
  RefreshList();
}

void TDBLookupComboBox::SetListColumns(std::vector<TLookupColumn> columns) {
  listColumns_ = std::move(columns);
  RefreshList();
}

void TDBLookupComboBox::RefreshList() {
  list_.clear();
  TDataSet* ds = ListSource() ? ListSource()->DataSet() : nullptr;
  // The key field is best set before the list source or the columns: those setters refresh the
  // list, while SetKeyField does not.
  if (ds && ds->Active() && !keyField_.empty()) {
    // Created before First, so that it remembers the record the list dataset stood on and Finish
    // can return there.
    TDataSetWalk walk(*ds);
    TField* key = ds->FieldByName(keyField_);
    std::vector<TField*> cells;
    for (const TLookupColumn& c : listColumns_) cells.push_back(ds->FieldByName(c.FieldName));
    for (ds->First(); !ds->Eof(); ds->Next()) {
      TListRow row{key->AsString(), {}};
      for (TField* f : cells) row.Cells.push_back(f->AsString());
      list_.push_back(std::move(row));
    }
    walk.Finish();
  }
  Changed(TChange::Items);
}

std::string TDBLookupComboBox::ListCell(int row, int column) const {
  return list_.at(size_t(row)).Cells.at(size_t(column));
}

int TDBLookupComboBox::FindRowByText(std::string_view text) const {
  for (size_t i = 0; i < list_.size(); ++i) {
    // Only the first column is compared, and the first matching row wins when several share the
    // same text.
    if (!list_[i].Cells.empty() && SameText(list_[i].Cells[0], text)) return int(i);
  }
  return -1;
}

// Keys compare exactly, unlike typed text. A row without cells shows its key as the text; a key
// that is not in the list clears both value and text.
void TDBLookupComboBox::SetKeyValue(const std::string& key) {
  for (const TListRow& row : list_) {
    if (row.Key == key) {
      keyValue_ = key;
      TCustomEdit::SetText(row.Cells.empty() ? key : row.Cells[0]);
      Changed(TChange::Value);
      return;
    }
  }
  keyValue_.clear();
  TCustomEdit::SetText({});
  Changed(TChange::Value);
}

void TDBLookupComboBox::SetDroppedDown(bool on) {
  if (on == droppedDown_) return;
  if (on) RefreshList();
  droppedDown_ = on;
  Changed(TChange::Look);
  if (!on && OnCloseUp) OnCloseUp(*this);
}

void TDBLookupComboBox::UserSelect(int row) {
  if (BeginUserAction() && row >= 0 && row < int(list_.size()) && !ReadOnly()) {
    // Edit state comes first, because entering it can reload the field's old key over a fresh
    // choice. When editing is refused the value stays, but the list still closes.
    if (!Field() || BeginFieldEdit()) {
      SetKeyValue(list_[size_t(row)].Key);
      if (Field()) binding_->UpdateRecord();
    }
    SetDroppedDown(false);
  }
  EndUserAction();
}

void TDBLookupComboBox::LoadFromField() {
  TField* f = Field();
  // SetKeyValue clears any key it cannot find, so the list has to be read before the field's key
  // is shown.
  if (list_.empty()) RefreshList();
  SetKeyValue(f && !f->IsNull() ? f->AsString() : std::string());
}

void TDBLookupComboBox::StoreToField() {
  TField* f = Field();
  if (!f) return;
  if (keyValue_.empty()) {
    f->Clear();
  } else {
    f->SetAsString(keyValue_);
  }
}

bool TDBLookupComboBox::DoKeyDown(uint16_t key, TShiftState shift) {
  // Alt+Down and F4 drop the list and close it again, as every drop-down of the system does.
  if ((key == VK_DOWN && (shift & ssAlt)) || (key == VK_F4 && shift == 0)) {
    SetDroppedDown(!droppedDown_);
    return true;
  }
  if ((key == VK_DOWN || key == VK_UP) && !list_.empty() && !ReadOnly()) {
    int at = -1;
    for (size_t i = 0; i < list_.size(); ++i) {
      if (list_[i].Key == keyValue_) at = int(i);
    }
    // Without a current row at is -1, so Down gives 0 and Up gives -2, clamped to 0: both choose
    // the first row. On the last of three rows Down gives 3, clamped to 2, and nothing changes.
    const int next = std::clamp(at + (key == VK_DOWN ? 1 : -1), 0, int(list_.size()) - 1);
    if (next != at && (!Field() || BeginFieldEdit())) SetKeyValue(list_[size_t(next)].Key);
    return true;
  }
  return TCustomEdit::DoKeyDown(key, shift);
}

void TDBLookupComboBox::DoExit() {
  const std::string typed = Trim(Text());
  const int row = FindRowByText(typed);
  const std::string before = keyValue_;
  if (typed.empty()) {
    // Empty text is accepted as no value, which StoreToField writes as a cleared field.
    keyValue_.clear();
  } else if (row >= 0) {
    keyValue_ = list_[size_t(row)].Key;
  }
  // Text not in the list is refused: the last good value comes back.
  SetKeyValue(keyValue_);
  if (Field() && keyValue_ != before && BeginFieldEdit()) binding_->UpdateRecord();
}

// --- TDBNavigator ---

TDBNavigator::TDBNavigator(TWinControl* parent, std::string name) : TControl(parent, std::move(name)) {}

void TDBNavigator::SetVisibleButtons(uint16_t bits) {
  visibleButtons_ = bits;
  Changed(TChange::Items);
}

bool TDBNavigator::ButtonEnabled(TNavigateBtn b) const {
  TDataSource* src = DataSource();
  TDataSet* ds = src ? src->DataSet() : nullptr;
  if (!ds || !ds->Active() || !IsEnabled()) return false;
  // A pending edit or insert blocks everything except Post and Cancel, so the user settles the
  // record before moving or refreshing.
  const bool editing = ds->State() == dsEdit || ds->State() == dsInsert;
  switch (b) {
    case TNavigateBtn::First:
    case TNavigateBtn::Prior: return !editing && !ds->Bof();
    case TNavigateBtn::Next:
    case TNavigateBtn::Last: return !editing && !ds->Eof();
    case TNavigateBtn::Insert: return !editing && ds->CanModify();
    case TNavigateBtn::Delete:
    // These need an existing record, while Insert also works on an empty dataset.
    case TNavigateBtn::Edit: return !editing && ds->CanModify() && !ds->IsEmpty();
    case TNavigateBtn::Post:
    case TNavigateBtn::Cancel: return editing;
    case TNavigateBtn::Refresh: return !editing;
  }
  return false;
}

void TDBNavigator::UserClickButton(TNavigateBtn b) {
  if (!ButtonVisible(b) || !ButtonEnabled(b) || !BeginUserAction()) return;
  // ButtonEnabled has already established that there is a data source with an active dataset.
  TDataSet& ds = *DataSource()->DataSet();
  switch (b) {
    case TNavigateBtn::First: ds.First(); break;
    case TNavigateBtn::Prior: ds.Prior(); break;
    case TNavigateBtn::Next: ds.Next(); break;
    case TNavigateBtn::Last: ds.Last(); break;
    case TNavigateBtn::Insert: ds.Insert(); break;
    case TNavigateBtn::Edit: ds.Edit(); break;
    case TNavigateBtn::Post: ds.Post(); break;
    case TNavigateBtn::Cancel: ds.Cancel(); break;
    case TNavigateBtn::Refresh: ds.Refresh(); break;
    case TNavigateBtn::Delete:
      if (!ConfirmDelete ||
          MessageDlg("Delete record?", TMsgDlgType::Confirmation, mbOKCancel) == TModalResult::OK) {
        ds.Delete();
      }
      break;
  }
  // Runs after the action, and also when the user declined the deletion; an action that throws
  // does not get here.
  if (OnNavClick) OnNavClick(*this, b);
  EndUserAction();
}

void TDBNavigator::LoadFromField() { Changed(TChange::Look); }

}  // namespace tb
