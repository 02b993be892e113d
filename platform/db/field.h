// TField: one column of a dataset's current record, and TFields, a dataset's list of them.
//
// A field reads and writes its value through its dataset (GetFieldData / SetFieldData of the
// record-buffer protocol, dataset.h) in the field's data format, which every dataset stores
// as is:
//   ftString, ftFixedChar, ftGuid   Size + 1 bytes: Windows-1252 text ending in a zero byte
//   ftWideString                    (Size + 1) x 2 bytes: UTF-16LE char16_t text ending in 0
//   ftSmallint / ftWord             int16_t / uint16_t
//   ftInteger, ftAutoInc            int32_t
//   ftLargeint                      int64_t
//   ftBoolean                       int16_t, 0 or 1
//   ftFloat, ftCurrency             double
//   ftBCD                           TBcd (34 bytes)
//   ftDate                          int32_t day number, 0001-01-01 = 1 (TTimeStamp.Date)
//   ftTime                          int32_t milliseconds of the day (TTimeStamp.Time)
//   ftDateTime, ftTimeStamp         double: TimeStampToMSecs of the moment
//   ftBytes                         Size bytes
//   ftVarBytes                      uint16_t length, then Size bytes
//   BLOB types                      no bytes in the buffer: read and written through the
//                                   dataset's CreateBlobStream
// GetFieldData answers False for a null value (the buffer is then left as it was).
//
// Ownership: a field is a component owned by its Owner (a form or data module for fields
// declared in code, the dataset itself for the default fields it creates). SetDataSet adds the
// field to the dataset's Fields list (not owning); destroying the field removes it from there,
// and destroying the dataset first unbinds its persistent fields (DataSet becomes null).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/classes.h"
#include "platform/db/dberror.h"
#include "platform/db/dbtypes.h"
#include "platform/db/nameindex.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/variant.h"

namespace tb {

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField& sender)>;
// Text: the text to show (start: the field's own text); displayText True for DisplayText,
// False for the edit text.
using TFieldGetTextEvent = std::function<void(TField& sender, std::string& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField& sender, const std::string& text)>;

class TField : public TComponent {
 public:
  explicit TField(TComponent* owner);
  // Leaves its dataset's field list.
  ~TField() override;
  std::string ClassName() const override { return "TField"; }

  // --- binding ---
  TDataSet* DataSet() const { return dataSet_; }
  // Moves the field to another dataset's list (null: none). Both datasets must be closed
  // ("Cannot perform this operation on an open dataset"); a name already in the target's list
  // raises "Duplicate field name '%s'".
  virtual void SetDataSet(TDataSet* dataSet);
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value);  // dataset closed
  // The dataset's number of the column (1-based) for data fields bound to an open dataset;
  // 0 or below for calculated and lookup fields.
  int FieldNo() const { return fieldNo_; }
  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind value);  // dataset closed
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  void SetCalculated(bool value) { SetFieldKind(value ? fkCalculated : fkData); }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  void SetLookup(bool value) { SetFieldKind(value ? fkLookup : fkData); }
  // Position in the dataset's Fields (-1 without a dataset); SetIndex moves it.
  int Index() const;
  void SetIndex(int value);
  // Length of strings (bytes) and byte fields, characters of wide strings, digits of BCD.
  int Size() const { return size_; }
  virtual void SetSize(int value);  // dataset closed; CheckTypeSize
  // Bytes of the field's value in a record buffer (see the top).
  virtual int DataSize() const { return 0; }
  // Offset of the presence byte of a calculated or lookup field in the calculated-fields area
  // (set by the dataset at open).
  int Offset() const { return offset_; }
  virtual bool IsBlob() const { return false; }
  bool IsIndexField() const;
  // Dataset open, dataset CanModify, field not ReadOnly, and (lookup) not a lookup field.
  bool CanModify() const;

  // --- presentation ---
  // The label, or the field name when no label was given.
  std::string DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  void SetDisplayLabel(const std::string& value);
  std::string DisplayName() const { return DisplayLabel(); }
  // Characters shown in a grid (type default unless set).
  int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
  void SetDisplayWidth(int value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment value);
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  bool Required() const { return required_; }
  void SetRequired(bool value) { required_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  const std::string& Origin() const { return origin_; }
  void SetOrigin(const std::string& value) { origin_ = value; }
  const std::string& DefaultExpression() const { return defaultExpression_; }
  void SetDefaultExpression(const std::string& value) { defaultExpression_ = value; }
  // The dataset's format settings (the program default without a dataset).
  const TFormatSettings& FormatSettings() const;

  // --- look-up fields: KeyFields of this dataset select the LookupDataSet record whose
  // LookupKeyFields match; the value is its LookupResultField. ---
  TDataSet* LookupDataSet() const { return lookupDataSet_; }
  void SetLookupDataSet(TDataSet* value);  // dataset closed; free-notified
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(const std::string& value) { keyFields_ = value; }
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(const std::string& value) { lookupKeyFields_ = value; }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(const std::string& value) { lookupResultField_ = value; }

  // --- value ---
  // A field without a dataset, or of a closed dataset, raises "Cannot perform this operation on
  // a closed dataset"; a getter of a kind the field cannot give raises "Cannot access field '%s'
  // as type %s". Setters outside an edit state raise the dataset's refusal; each successful
  // set runs OnValidate, stores the value and fires OnChange.
  bool IsNull() const;
  virtual void Clear();  // sets null
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual int32_t AsInteger() const;
  virtual void SetAsInteger(int32_t value);
  virtual int64_t AsLargeInt() const;
  virtual void SetAsLargeInt(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual Currency AsCurrency() const;
  virtual void SetAsCurrency(Currency value);
  virtual TBcd AsBCD() const;
  virtual void SetAsBCD(const TBcd& value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  // Bytes of byte, var-bytes and BLOB fields; the text's bytes for string fields.
  virtual std::string AsBytes() const;
  virtual void SetAsBytes(std::string_view value);
  // Null for a null value, else the value in the field's own kind.
  virtual Variant AsVariant() const;
  virtual void SetAsVariant(const Variant& value);  // Null / Empty clear the field
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  // The value of the record before the current edit (dsOldValue), the value being assigned
  // (dsNewValue) and the stored value (dsCurValue), through the dataset's state-field values.
  Variant OldValue() const;
  Variant NewValue() const;
  void SetNewValue(const Variant& value);
  Variant CurValue() const;

  // Texts: DisplayText is what a grid shows (DisplayFormat, OnGetText with True); Text is the
  // edit text (EditFormat, OnGetText with False); SetText parses it (OnSetText when set, else
  // SetAsString). A null value gives ''.
  std::string DisplayText() const { return GetText(true); }
  std::string Text() const { return GetText(false); }
  void SetText(const std::string& value);

  // --- the value's bytes (record-buffer protocol) ---
  // Reads the field's data into buffer (DataSize bytes); False when null.
  bool GetData(void* buffer) const;
  // Writes it (null buffer: null) after OnValidate; the dataset fires OnChange.
  void SetData(const void* buffer);
  // Copies another field's value (Null stays Null).
  void Assign(const TPersistent* source) override;

  // Events.
  TFieldNotifyEvent OnChange;
  TFieldNotifyEvent OnValidate;
  TFieldGetTextEvent OnGetText;
  TFieldSetTextEvent OnSetText;

  // Called by the dataset: binding at open / close, and change notification.
  void Bind(bool binding);
  void SetFieldNo(int value) { fieldNo_ = value; }
  void SetOffset(int value) { offset_ = value; }
  virtual void Change();       // fires OnChange
  virtual void Validate(const void* buffer);  // fires OnValidate (buffer: the new value or null)
  // Type and size checks before a field of this class is bound to a definition.
  virtual void CheckTypeSize(int value) const;

 protected:
  // The text of the value without events: display or edit form; '' for a null value unless
  // the class shows nulls otherwise.
  virtual std::string GetTextOf(bool displayText) const { (void)displayText; return AsString(); }
  std::string GetText(bool displayText) const;
  virtual int DefaultWidth() const { return 10; }
  void SetDataType(TFieldType value) { dataType_ = value; }
  // Raises "Cannot access field '%s' as type %s".
  [[noreturn]] void AccessError(const char* typeName) const;
  // Raises "Cannot perform this operation on an open dataset" when the dataset is open.
  void CheckInactive() const;
  void Notification(TComponent* component, TOperation operation) override;
  // A value of the field's own kind from a Variant, for the subclasses' SetAsVariant.
  void SetVarValue(const Variant& value);

 private:
  friend class TDataSet;
  friend class TFields;
  TDataSet* dataSet_ = nullptr;  // not owned; tells us when it goes
  std::string fieldName_;
  std::string displayLabel_;
  std::string origin_;
  std::string defaultExpression_;
  std::string keyFields_, lookupKeyFields_, lookupResultField_;
  TDataSet* lookupDataSet_ = nullptr;  // not owned; free-notified
  TFieldType dataType_ = ftUnknown;
  TFieldKind fieldKind_ = fkData;
  TAlignment alignment_ = taLeftJustify;
  int fieldNo_ = 0;
  int size_ = 0;
  int offset_ = 0;
  int displayWidth_ = 0;
  bool required_ = false;
  bool readOnly_ = false;
  bool visible_ = true;
  // While OnValidate runs, reads give the value being assigned (null when validatingNull_).
  mutable const void* validateBuffer_ = nullptr;
  mutable bool validatingNull_ = false;
};

// The fields of one dataset in display order. Does not own the fields.
class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : dataSet_(dataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;

  int Count() const { return static_cast<int>(list_.size()); }
  // "Field index out of range" outside 0..Count-1.
  TField* Fields(int index) const;
  TField* operator[](int index) const { return Fields(index); }
  // Case-insensitive; null when absent.
  TField* FindField(std::string_view name) const;
  // "Field '%s' not found" (for the dataset) when absent.
  TField* FieldByName(std::string_view name) const;
  // The data field of that FieldNo, null when none.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;
  TDataSet* DataSet() const { return dataSet_; }
  auto begin() const { return list_.begin(); }
  auto end() const { return list_.end(); }

  // Maintained by TField::SetDataSet and the dataset.
  void Add(TField* field);
  void Remove(TField* field);
  void Clear() {
    list_.clear();
    names_.Clear();
  }
  void SetFieldIndex(TField* field, int value);
  // A field of the list renamed from `oldName` (TField::SetFieldName).
  void Renamed(TField* field, std::string_view oldName);

 private:
  TDataSet* dataSet_;          // the owner of this list
  std::vector<TField*> list_;  // not owned
  TNameIndex<TField> names_;
};

}  // namespace tb
