/*
 * Implements a dataset column that holds no value of its own: reads and writes go through GetData
 * and SetData to the dataset's record buffer. The typed getters and setters here only refuse, and
 * subclasses override those they support. Binding changes such as dataset, name, kind and size
 * need a closed dataset, while presentation setters work on an open one and send it an event.
 * TFields keeps a display-order list and a name index of the same fields, so adding, removing and
 * renaming must go through its methods to keep the two in step.
 */
#include "platform/db/field.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/db/dataset.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"

namespace tb {

TField::TField(TComponent* owner) : TComponent(owner) {}

TField::~TField() {
  // Goes straight to the list instead of through SetDataSet, whose check raises on an open
  // dataset; an exception leaving a destructor would end the program.
  if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
}

// ---------------------------------------------------------------- binding

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Every check comes before the first change, so a refused move leaves the field in its old list.
  // Empty names skip the duplicate check, which lets several unnamed fields share a dataset.
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
  if (dataSet != nullptr) {
    dataSet->CheckInactive();
    if (!fieldName_.empty() && dataSet->FindField(fieldName_) != nullptr)
      DatabaseErrorFmt(SDuplicateFieldName, fieldName_, dataSet);
  }
  if (dataSet_ != nullptr) dataSet_->fields_.Remove(this);
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) dataSet_->fields_.Add(this);
}

void TField::SetFieldName(const std::string& value) {
  if (value == fieldName_) return;
  CheckInactive();
  if (dataSet_ != nullptr && !value.empty()) {
    TField* other = dataSet_->FindField(value);
    // Finding this same field is not a duplicate, as when only the letter case of the name
    // changes.
    if (other != nullptr && other != this) DatabaseErrorFmt(SDuplicateFieldName, value, dataSet_);
  }
  // Renamed needs both names: the old one to drop the index entry filed under it, and the new one,
  // which it reads back from the field. So fieldName_ must already be changed when it is called.
  const std::string oldName = std::exchange(fieldName_, value);
  if (dataSet_ != nullptr) dataSet_->fields_.Renamed(this, oldName);
}

void TField::SetFieldKind(TFieldKind value) {
  if (value == fieldKind_) return;
  CheckInactive();
  fieldKind_ = value;
}

int TField::Index() const { return dataSet_ != nullptr ? dataSet_->fields_.IndexOf(this) : -1; }

void TField::SetIndex(int value) {
  // Without a dataset there is no position to change, so the call does nothing. Unlike name or
  // size, the position may change while the dataset is open, and only then is the event sent.
  if (dataSet_ == nullptr) return;
  dataSet_->fields_.SetFieldIndex(this, value);
  if (dataSet_->Active()) dataSet_->DataEvent(deLayoutChange);
}

void TField::SetSize(int value) {
  if (value == size_) return;
  CheckInactive();
  CheckTypeSize(value);
  size_ = value;
}

void TField::CheckTypeSize(int value) const {
  // The base rule: a field that is not a BLOB takes no size but 0, so SetSize(5) raises unless a
  // subclass overrides this check.
  if (value != 0 && !IsBlob()) DatabaseError(SInvalidFieldSize, dataSet_);
}

bool TField::IsIndexField() const {
  return dataSet_ != nullptr && fieldKind_ == fkData && dataSet_->GetIsIndexField(const_cast<TField*>(this));
}

bool TField::CanModify() const {
  if (readOnly_ || dataSet_ == nullptr) return false;
  // Calculated and lookup fields are refused here, whatever the dataset allows.
  if (fieldKind_ != fkData && fieldKind_ != fkInternalCalc) return false;
  return dataSet_->Active() && dataSet_->CanModify();
}

void TField::CheckInactive() const {
  if (dataSet_ != nullptr) dataSet_->CheckInactive();
}

// ---------------------------------------------------------------- presentation

namespace {
void LayoutChanged(TDataSet* ds) {
  // Setters call this with whatever dataSet_ holds, so null and closed datasets are passed over
  // silently.
  if (ds != nullptr && ds->Active()) ds->DataEvent(deLayoutChange);
}
}  // namespace

void TField::SetDisplayLabel(const std::string& value) {
  // A label equal to the field name is stored as empty, so it keeps following the name: label
  // "Code" on field "Code", later renamed to "Id", shows "Id".
  displayLabel_ = value == fieldName_ ? std::string() : value;
  LayoutChanged(dataSet_);
}

void TField::SetDisplayWidth(int value) {
  displayWidth_ = value;
  LayoutChanged(dataSet_);
}

void TField::SetAlignment(TAlignment value) {
  alignment_ = value;
  LayoutChanged(dataSet_);
}

void TField::SetVisible(bool value) {
  visible_ = value;
  LayoutChanged(dataSet_);
}

void TField::SetReadOnly(bool value) {
  readOnly_ = value;
  if (dataSet_ != nullptr && dataSet_->Active()) dataSet_->DataEvent(deDataSetChange);
}

const TFormatSettings& TField::FormatSettings() const {
  // Copied once, at the first call from a field without a dataset; being static, it can be
  // returned by reference.
  static const TFormatSettings kDefault = DefaultFormatSettings();
  return dataSet_ != nullptr ? dataSet_->FormatSettings() : kDefault;
}

void TField::SetLookupDataSet(TDataSet* value) {
  if (value == lookupDataSet_) return;
  CheckInactive();
  if (lookupDataSet_ != nullptr) RemoveFreeNotification(lookupDataSet_);
  lookupDataSet_ = value;
  if (value != nullptr) FreeNotification(value);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Drops the pointer when the lookup dataset is destroyed, so that it never dangles.
  if (operation == opRemove && component == lookupDataSet_) lookupDataSet_ = nullptr;
}

// ---------------------------------------------------------------- value

bool TField::GetData(void* buffer) const {
  // Two members are needed because a null validateBuffer_ alone could mean either that no
  // validation is running or that null is being assigned.
  if (validateBuffer_ != nullptr || validatingNull_) {
    // OnValidate reads the value being assigned.
    if (validatingNull_) return false;
    // A null buffer only asks whether there is a value, which is how IsNull uses this method.
    if (buffer != nullptr) std::memcpy(buffer, validateBuffer_, static_cast<size_t>(DataSize()));
    return true;
  }
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  // Records are read while the cursor opens too (calculated fields of the first buffers).
  if (!dataSet_->Active() && !dataSet_->IsCursorOpen()) DatabaseError(SDataSetClosed, dataSet_);
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  if (!dataSet_->Active() && !dataSet_->IsCursorOpen()) DatabaseError(SDataSetClosed, dataSet_);
  dataSet_->SetFieldData(this, buffer);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The buffer is borrowed for the length of the handler only. Both members are reset on the
  // normal and the throwing path; otherwise later reads would keep returning the pending value
  // from memory that may be gone.
  validateBuffer_ = buffer;
  validatingNull_ = buffer == nullptr;
  try {
    OnValidate(*this);
  } catch (...) {
    validateBuffer_ = nullptr;
    validatingNull_ = false;
    throw;
  }
  validateBuffer_ = nullptr;
  validatingNull_ = false;
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError("Cannot access field '" + DisplayName() + "' as type " + typeName);
}

// The accessors below are refusals for subclasses to override. AccessError is noreturn, so the
// getters need no return statement.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int32_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::AsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
Currency TField::AsCurrency() const { AccessError("Currency"); }
void TField::SetAsCurrency(Currency) { AccessError("Currency"); }
TBcd TField::AsBCD() const { AccessError("BCD"); }
void TField::SetAsBCD(const TBcd&) { AccessError("BCD"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
std::string TField::AsBytes() const { AccessError("Bytes"); }
void TField::SetAsBytes(std::string_view) { AccessError("Bytes"); }
Variant TField::AsVariant() const { AccessError("Variant"); }
// The one setter here that does not refuse outright: it ends in Clear or in the virtual
// SetAsString, so a subclass that parses text gets variant assignment too.
void TField::SetAsVariant(const Variant& value) { SetVarValue(value); }

void TField::SetVarValue(const Variant& value) {
  if (value.IsNullOrEmpty()) Clear();
  else SetAsString(value.AsString(FormatSettings()));
}

Variant TField::OldValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  return dataSet_->GetStateFieldValue(dsOldValue, const_cast<TField*>(this));
}

Variant TField::NewValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  return dataSet_->GetStateFieldValue(dsNewValue, const_cast<TField*>(this));
}

void TField::SetNewValue(const Variant& value) {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  dataSet_->SetStateFieldValue(dsNewValue, this, value);
}

Variant TField::CurValue() const {
  if (dataSet_ == nullptr) DatabaseErrorFmt(SDataSetMissing, DisplayName());
  return dataSet_->GetStateFieldValue(dsCurValue, const_cast<TField*>(this));
}

std::string TField::GetText(bool displayText) const {
  // Each class writes its null value itself ('' for values, "(memo)" for BLOBs).
  std::string text = GetTextOf(displayText);
  // The handler receives the field's own text and may replace it; what it leaves there is
  // returned.
  if (OnGetText) OnGetText(const_cast<TField&>(*this), text, displayText);
  return text;
}

void TField::SetText(const std::string& value) {
  // A handler takes the place of SetAsString entirely, so it has to store the value itself.
  if (OnSetText) OnSetText(*this, value);
  else SetAsString(value);
}

void TField::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TField*>(source);
  if (other == nullptr) {
    TComponent::Assign(source);
    return;
  }
  // Null is handled first, so no getter of the source runs without a value. A BLOB on either side
  // makes the copy go by bytes, other pairs by variant.
  if (other->IsNull()) Clear();
  else if (IsBlob() || other->IsBlob()) SetAsBytes(other->AsBytes());
  else SetAsVariant(other->AsVariant());
}

void TField::Bind(bool binding) {
  // Only lookup fields being bound are checked; unbinding never raises here.
  if (!binding || fieldKind_ != fkLookup) return;
  if (lookupDataSet_ == nullptr || keyFields_.empty() || lookupKeyFields_.empty() ||
      lookupResultField_.empty())
    DatabaseErrorFmt(SLookupInfoError, DisplayName(), dataSet_);
}

// ---------------------------------------------------------------- TFields

TField* TFields::Fields(int index) const {
  if (index < 0 || index >= Count()) DatabaseError(SFieldIndexError, dataSet_);
  return list_[static_cast<size_t>(index)];
}

TField* TFields::FindField(std::string_view name) const {
  if (!name.empty()) return names_.Find(name);
  // The empty name is not looked up in the index: the first unnamed field in display order is
  // returned.
  for (TField* f : list_)
    if (f->FieldName().empty()) return f;
  return nullptr;
}

TField* TFields::FieldByName(std::string_view name) const {
  TField* f = FindField(name);
  if (f == nullptr) DatabaseErrorFmt(SFieldNotFound, name, dataSet_);
  return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo() == fieldNo && f->FieldKind() == fkData) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* field) const {
  auto it = std::find(list_.begin(), list_.end(), field);
  return it == list_.end() ? -1 : static_cast<int>(it - list_.begin());
}

void TFields::Add(TField* field) {
  // No duplicate check here; SetDataSet has made it before calling.
  list_.push_back(field);
  names_.Add(field->FieldName(), field);
}

void TFields::Remove(TField* field) {
  auto it = std::find(list_.begin(), list_.end(), field);
  if (it == list_.end()) return;
  list_.erase(it);
  // The index entry is removed under the current name, which works only if each rename went
  // through Renamed.
  names_.Remove(field->FieldName(), field);
}

void TFields::Renamed(TField* field, std::string_view oldName) {
  names_.Remove(oldName, field);
  names_.Add(field->FieldName(), field);
}

void TFields::SetFieldIndex(TField* field, int value) {
  int current = IndexOf(field);
  // Leaving here for an unknown field also guarantees Count() is at least 1 below, since
  // std::clamp needs its upper bound not below the lower one.
  if (current < 0) return;
  value = std::clamp(value, 0, Count() - 1);
  list_.erase(list_.begin() + current);
  // The value is the final position, counted after the removal: in A, B, C, moving A to 2 gives B,
  // C, then B, C, A. A value of 99 is clamped to 2 with the same result.
  list_.insert(list_.begin() + value, field);
}

}  // namespace tb
