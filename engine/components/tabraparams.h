// TTabraParams / TTabraParam: the named parameters of one SQL statement of a query component,
// and their engine form.
//
// A statement's parameters are found by ParseSQL, which scans the text for references (a ":"
// and a name), appends one item per reference and puts the positional marker "?" in their
// place. A name used twice gives two items that act as one: reading an item by position,
// reading DataType, and reading or writing Value all go through the first item of that name
// (the item's parameter reference, resolved on first use and forgotten when the list changes).
//
// Before execution BuildStatementParams gives the statement one typed value per marker, in
// marker order: the engine type and the value in that type's engine form:
//     strings up to 512 bytes   the text and a zero byte (blank-trimmed unless fixed-width; a
//                               blank text is NULL unless fixed-width)
//     longer strings            a memo BLOB: the bytes
//     BLOBs, ftBytes, ftVarBytes  the bytes
//     ftSmallint, ftWord, ftBoolean  16-bit;  ftInteger, ftAutoInc 32-bit;  ftLargeint 64-bit
//     ftFloat, ftCurrency       double;  ftBCD the 34-byte packed decimal, scale 4
//     ftDate                    32-bit day number;  ftTime 32-bit milliseconds of the day
//     ftDateTime                double: milliseconds of the time stamp
//
// LoadDescriptors is the way back: engine events (custom SQL functions) hand values to the
// program as field definitions over a value buffer, per parameter a flag byte at the
// definition's Offset (1 a value, 0 NULL) and then the value as above, except that a BLOB is a
// 32-bit length and the address of the bytes, which the engine keeps for the call.
//
// Ownership: a TTabraParams owns its items; it keeps the component it serves (a query, or none)
// only as the name in front of its error messages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/components/tabratypes.h"
#include "platform/db/classes.h"
#include "platform/db/dbtypes.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/variant.h"

namespace tb {

class TField;
class TTabraParams;

// The most parameters one statement may have: the size of the statement's binding tables.
inline constexpr int32_t MAX_QUERY_PARAMS = 1024;
// Strings longer than this go to the engine as memo BLOBs.
inline constexpr int32_t MAX_PARAM_STRING = 512;

// Texts of the parameter refusals ("%s" the parameter's name).
inline constexpr const char* SNoParameterType = "No parameter type for parameter '%s'";
inline constexpr const char* STooManyParameters =
    "Too many parameters in the statement: at most 1024 are allowed";

class TTabraParam : public TCollectionItem {
 public:
  explicit TTabraParam(TCollection* collection) : TCollectionItem(collection) {}
  std::string ClassName() const override { return "TTabraParam"; }

  const std::string& Name() const { return name_; }
  void SetName(const std::string& value);
  // Through the parameter reference.
  TFieldType DataType() const { return Ref().dataType_; }
  // Stored in the reference; the value is then cleared.
  void SetDataType(TFieldType value);
  bool Bound() const { return bound_; }
  void SetBound(bool value) { bound_ = value; }

  // Through the parameter reference.
  const Variant& Value() const { return Ref().value_; }
  // Goes to the reference: Bound := value not unassigned; null := unassigned or Null; an
  // ftUnknown DataType is taken from the kind (16-bit -> ftSmallint, 32-bit -> ftInteger,
  // 64-bit -> ftLargeint, float -> ftFloat, currency -> ftBCD, date -> ftDateTime, text ->
  // ftString, Boolean -> ftBoolean).
  void SetValue(const Variant& value);
  // The null flag, or a Null or unassigned value (of the reference).
  bool IsNull() const;
  // Null flag set, value unassigned; Bound and DataType unchanged.
  void Clear();

  // Typed setters: this item's DataType as named (without clearing), then Value.
  void SetAsString(const std::string& v) { SetTyped(ftString, Variant(v)); }
  void SetAsInteger(int32_t v) { SetTyped(ftInteger, Variant(v)); }
  void SetAsSmallInt(int32_t v) { SetTyped(ftSmallint, Variant(v)); }
  void SetAsWord(int32_t v) { SetTyped(ftWord, Variant(v)); }
  void SetAsLargeInt(int64_t v) { SetTyped(ftLargeint, Variant(v)); }
  void SetAsFloat(double v) { SetTyped(ftFloat, Variant(v)); }
  void SetAsCurrency(Currency v) { SetTyped(ftCurrency, Variant(v)); }
  void SetAsBCD(Currency v) { SetTyped(ftBCD, Variant(v)); }
  void SetAsBoolean(bool v) { SetTyped(ftBoolean, Variant(v)); }
  void SetAsDate(TDateTime v) { SetTyped(ftDate, Variant::FromDate(v)); }
  void SetAsTime(TDateTime v) { SetTyped(ftTime, Variant::FromDate(v)); }
  void SetAsDateTime(TDateTime v) { SetTyped(ftDateTime, Variant::FromDate(v)); }
  void SetAsMemo(const std::string& v) { SetTyped(ftMemo, Variant(v)); }
  void SetAsBlob(const std::string& bytes) { SetTyped(ftBlob, Variant(bytes)); }
  // Typed getters: a null parameter gives False, 0, 0.0 or ''; Booleans read as text give
  // "True" / "False".
  std::string AsString(const TFormatSettings& fs = DefaultFormatSettings()) const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  Currency AsCurrency() const;
  TDateTime AsDateTime() const;
  bool AsBoolean() const;

  // DataType := type, the whole stream (from its start) as the value's text; and back.
  void LoadFromStream(TStream& stream, TFieldType type);
  void SaveToStream(TStream& stream) const;

  // From a TTabraParam or the framework's TParam: DataType, value (or Clear), Bound, Name; from
  // a field: AssignField; from an engine dataset: its saved table as an ftBlob value.
  void Assign(const TPersistent* source) override;
  // DataType from the field (fixed strings ftFixedChar, a memo above 512 ftString), its value
  // (or Clear), Bound True, Name := the field's name.
  void AssignField(const TField& field);

 protected:
  // To a field (its value), to the framework's TParam (DataType, value, Bound, Name in one
  // update bracket of its list), to an engine dataset (the value loaded as its table).
  void AssignTo(TPersistent* dest) const override;
  std::string GetDisplayName() const override;

 private:
  friend class TTabraParams;
  // The first item of this name in the list (this one when unnamed or outside a list).
  const TTabraParam& Ref() const;
  TTabraParam& Ref();
  void SetTyped(TFieldType type, const Variant& value);

  mutable TTabraParam* ref_ = nullptr;  // cached; forgotten by every change of the list
  Variant value_;
  bool null_ = true;
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  bool bound_ = false;
};

// Where the splitting of a script stands: all 1-based. Position: the next character to read;
// Line / Column: its place in the script; StartLine / StartColumn: where the statement last
// split off began.
struct TScriptPosition {
  int32_t Position = 1;
  int32_t Line = 1;
  int32_t Column = 1;
  int32_t StartLine = 1;
  int32_t StartColumn = 1;
};

class TTabraParams : public TCollection {
 public:
  explicit TTabraParams(TPersistent* owner = nullptr);
  std::string ClassName() const override { return "TTabraParams"; }

  // Through the parameter reference: the first item of that position's name.
  TTabraParam* Items(int index) const;
  // The item itself, not its reference.
  TTabraParam* RawItems(int index) const;
  TTabraParam* AddParam() { return static_cast<TTabraParam*>(TCollection::Add()); }
  TTabraParam* CreateParam(TFieldType dataType, const std::string& name);
  // First item of that name (case-insensitive), null when none.
  TTabraParam* FindParam(std::string_view name) const;
  // Else "Parameter '%s' not found" with the owner's name in front.
  TTabraParam* ParamByName(std::string_view name) const;
  // Each parameter of other assigns the first of this list with its name; others ignored.
  void AssignValues(const TTabraParams& other);
  // Same count and, position by position, the same variant kind, equal values (unless both
  // unassigned), the same name (case-sensitive), DataType, null state and Bound.
  bool IsEqual(const TTabraParams& other) const;
  TPersistent* Owner() const { return owner_; }

  // Splits one statement off a script at pos (the create flag clears the list first and adds
  // one item per reference) and answers its text with "?" for every reference. pos moves to
  // the next statement; StartLine / StartColumn say where this one began.
  std::string ParseSQL(std::string_view sql, TScriptPosition& pos, bool create);
  // The values a statement binds, in list order, into `out` (its storage reused: a query run
  // many times builds them without allocating). "No parameter type for parameter '%s'" for a
  // parameter without an engine type; more than MAX_QUERY_PARAMS parameters are refused.
  void BuildStatementParams(std::vector<TStatementParam>& out) const;
  // Clears the list, then one parameter per definition: its name, the framework type of its
  // engine type, the value read from buffer when its flag byte is non-zero, else cleared.
  void LoadDescriptors(uint32_t count, const TFieldDefinition* const* definitions,
                       const uint8_t* buffer);
  // Reads the binary "Data" property of older stored forms (never written):
  //   32-bit count; per parameter: 32-bit name length and the name; one byte DataType; unless
  //   ftUnknown, a 32-bit value size and the value bytes (BLOB types raw, the others in the
  //   buffer layouts above); one byte null flag (non-zero: null); one byte Bound.
  void ReadBinaryData(TStream& stream);

 protected:
  // Forgets every item's parameter reference, then the base's update.
  void Update(TCollectionItem* item) override;
  void Notify(TCollectionItem* item, TCollectionNotification action) override;
  // Copies into another TTabraParams; else the base's refusal.
  void AssignTo(TPersistent* dest) const override;

 private:
  void ForgetReferences() const;
  TComponent* OwnerComponent() const;

  TPersistent* owner_;  // not owned: the component the list serves, for messages
  mutable TComponent* ownerComponent_ = nullptr;  // owner_ as a component, once cast
  mutable bool ownerComponentKnown_ = false;
};

}  // namespace tb
