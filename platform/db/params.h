// TParam / TParams: named, typed values handed to a query (or taken from an engine event).
//
// A parameter has a Name, a DataType, a Value (a Variant), a null flag and Bound (a value was
// given explicitly rather than taken from a master dataset). The typed setters set DataType
// and Value together; the typed getters of a null parameter give False, 0, 0.0 or ''.
// Ownership: TParams owns its items (TCollection); it keeps the component it serves (a query,
// or none) for the prefix of its error messages.
#pragma once

#include <string>
#include <string_view>

#include "platform/db/classes.h"
#include "platform/db/dbtypes.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"

namespace tb {

class TDataSet;
class TField;
class TParams;

class TParam : public TCollectionItem {
 public:
  explicit TParam(TCollection* collection) : TCollectionItem(collection) {}
  std::string ClassName() const override { return "TParam"; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& value) { name_ = value; }
  TFieldType DataType() const { return dataType_; }
  // Stores the type and clears the value.
  virtual void SetDataType(TFieldType value);
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }
  // Null flag set or the value Null / Empty.
  bool IsNull() const;
  // Null; DataType and Bound unchanged.
  void Clear();

  const Variant& Value() const { return value_; }
  // Bound := not Empty; null := Empty or Null; an ftUnknown DataType is taken from the kind:
  // Smallint -> ftSmallint, Integer -> ftInteger, Int64 -> ftLargeint, Double -> ftFloat,
  // Currency -> ftBCD, Date -> ftDateTime, String -> ftString, Boolean -> ftBoolean.
  virtual void SetValue(const Variant& value);

  // Typed setters: DataType as named (without clearing), then Value.
  void SetAsString(const std::string& v);       // ftString
  void SetAsInteger(int32_t v);                 // ftInteger
  void SetAsSmallInt(int32_t v);                // ftSmallint
  void SetAsWord(int32_t v);                    // ftWord
  void SetAsLargeInt(int64_t v);                // ftLargeint
  void SetAsFloat(double v);                    // ftFloat
  void SetAsCurrency(Currency v);               // ftCurrency
  void SetAsBCD(Currency v);                    // ftBCD
  void SetAsBoolean(bool v);                    // ftBoolean
  void SetAsDate(TDateTime v);                  // ftDate
  void SetAsTime(TDateTime v);                  // ftTime
  void SetAsDateTime(TDateTime v);              // ftDateTime
  void SetAsMemo(const std::string& v);         // ftMemo
  void SetAsBlob(const std::string& bytes);     // ftBlob
  // Typed getters (texts with fs; Booleans as "True" / "False").
  std::string AsString(const TFormatSettings& fs = DefaultFormatSettings()) const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  // From another TParam: DataType, value (or Clear), Bound, Name; from a field: AssignField.
  void Assign(const TPersistent* source) override;
  // DataType from the field (ftFixedChar for a fixed string), its value (or Clear), Bound,
  // Name := the field's name.
  void AssignField(const TField& field);
  // Puts the value into a field (Null clears it).
  void AssignToField(TField& field) const;

 protected:
  std::string GetDisplayName() const override;

 private:
  std::string name_;
  Variant value_;
  TFieldType dataType_ = ftUnknown;
  bool null_ = true;
  bool bound_ = false;
};

class TParams : public TCollection {
 public:
  explicit TParams(TPersistent* owner = nullptr);
  std::string ClassName() const override { return "TParams"; }

  TParam* Items(int index) const { return static_cast<TParam*>(TCollection::Items(index)); }
  TParam* AddParam() { return static_cast<TParam*>(TCollection::Add()); }
  TParam* CreateParam(TFieldType dataType, const std::string& name);
  // First parameter of that name (case-insensitive), or null.
  TParam* FindParam(std::string_view name) const;
  // Else EDatabaseError "Parameter '%s' not found" with the owner's name in front.
  TParam* ParamByName(std::string_view name) const;
  // Assigns each parameter of other to the first of this list with the same name.
  void AssignValues(const TParams& other);
  bool IsEqual(const TParams& other) const;
  // Every unbound parameter takes the value of dataSet's field of the same name (a detail
  // query following its master); parameters without such a field are left alone.
  void SetFromDataSet(TDataSet& dataSet);
  TPersistent* Owner() const { return owner_; }

 private:
  TPersistent* owner_;  // not owned: the component the list serves
};

}  // namespace tb
