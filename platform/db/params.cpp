/*
 * Holds the values handed to a query and moves them between parameters, fields and lists. The
 * typed setters go through SetValue, which derives the null and bound flags from the Variant; the
 * typed getters ask IsNull first and convert only a real value. Lists are matched by a linear
 * search on the name. SetFromDataSet fills the parameters that are not bound and leaves them
 * unbound, so that the next master record can replace their values.
 */
#include "platform/db/params.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"

namespace tb {

// ---------------------------------------------------------------- TParam

void TParam::SetDataType(TFieldType value) {
  dataType_ = value;
  Clear();
}

bool TParam::IsNull() const { return null_ || value_.IsNullOrEmpty(); }

void TParam::Clear() {
  null_ = true;
  value_ = Variant();
}

void TParam::SetValue(const Variant& value) {
  bound_ = !value.IsEmpty();
  null_ = value.IsNullOrEmpty();
  // Only an untyped parameter learns its type here: an ftInteger parameter given a string stays
  // ftInteger. A Null or Empty value leaves ftUnknown, so a later value can still decide.
  if (dataType_ == ftUnknown) {
    switch (value.VarType()) {
      case varSmallint: dataType_ = ftSmallint; break;
      case varInteger: dataType_ = ftInteger; break;
      case varInt64: dataType_ = ftLargeint; break;
      case varDouble: dataType_ = ftFloat; break;
      case varCurrency: dataType_ = ftBCD; break;
      case varDate: dataType_ = ftDateTime; break;
      case varString: dataType_ = ftString; break;
      case varBoolean: dataType_ = ftBoolean; break;
      default: break;
    }
  }
  value_ = value;
}

// The type is set before SetValue so that its ftUnknown switch is skipped: SetAsWord stores an
// Integer Variant and keeps ftWord, where the switch would choose ftInteger.
#define TB_PARAM_SETTER(Name, Type, FieldType, Make) \
  void TParam::SetAs##Name(Type v) {                 \
    dataType_ = FieldType;                           \
    SetValue(Make);                                  \
  }
TB_PARAM_SETTER(String, const std::string&, ftString, Variant(v))
TB_PARAM_SETTER(Integer, int32_t, ftInteger, Variant(v))
TB_PARAM_SETTER(SmallInt, int32_t, ftSmallint, Variant(v))
TB_PARAM_SETTER(Word, int32_t, ftWord, Variant(v))
TB_PARAM_SETTER(LargeInt, int64_t, ftLargeint, Variant(v))
TB_PARAM_SETTER(Float, double, ftFloat, Variant(v))
TB_PARAM_SETTER(Currency, Currency, ftCurrency, Variant(v))
TB_PARAM_SETTER(BCD, Currency, ftBCD, Variant(v))
TB_PARAM_SETTER(Boolean, bool, ftBoolean, Variant(v))
TB_PARAM_SETTER(Date, TDateTime, ftDate, Variant::FromDate(v))
TB_PARAM_SETTER(Time, TDateTime, ftTime, Variant::FromDate(v))
TB_PARAM_SETTER(DateTime, TDateTime, ftDateTime, Variant::FromDate(v))
TB_PARAM_SETTER(Memo, const std::string&, ftMemo, Variant(v))
TB_PARAM_SETTER(Blob, const std::string&, ftBlob, Variant(v))
#undef TB_PARAM_SETTER

std::string TParam::AsString(const TFormatSettings& fs) const {
  return IsNull() ? std::string() : value_.AsString(fs);
}
int32_t TParam::AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
int64_t TParam::AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
double TParam::AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
Currency TParam::AsCurrency() const { return IsNull() ? Currency{} : value_.AsCurrency(); }
TDateTime TParam::AsDateTime() const { return IsNull() ? 0 : value_.AsDateTime(); }
bool TParam::AsBoolean() const { return !IsNull() && value_.AsBoolean(); }

void TParam::Assign(const TPersistent* source) {
  if (const auto* p = dynamic_cast<const TParam*>(source)) {
    dataType_ = p->dataType_;
    if (p->IsNull()) Clear();
    else {
      value_ = p->value_;
      null_ = false;
    }
    // Clear leaves this flag alone, so a parameter explicitly given Null is still bound in the
    // copy.
    bound_ = p->bound_;
    name_ = p->name_;
    return;
  }
  if (const auto* f = dynamic_cast<const TField*>(source)) {
    AssignField(*f);
    return;
  }
  TCollectionItem::Assign(source);
}

void TParam::AssignField(const TField& field) {
  TFieldType t = field.DataType();
  // A memo with a size above 512 becomes ftString; one of exactly 512 stays ftMemo.
  if (t == ftMemo && field.Size() > 512) t = ftString;
  // Also clears the old value, so a null field cannot leave the previous one behind.
  SetDataType(t);
  if (!field.IsNull()) {
    value_ = field.IsBlob() ? Variant(field.AsBytes()) : field.AsVariant();
    null_ = false;
  }
  bound_ = true;
  name_ = field.FieldName();
}

void TParam::AssignToField(TField& field) const {
  if (IsNull()) field.Clear();
  else field.SetAsVariant(value_);
}

std::string TParam::GetDisplayName() const {
  return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

// ---------------------------------------------------------------- TParams

TParams::TParams(TPersistent* owner)
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TParam(c); }),
      owner_(owner) {}

// The result is null and unbound, so SetFromDataSet may fill it until a value is set.
TParam* TParams::CreateParam(TFieldType dataType, const std::string& name) {
  TParam* p = AddParam();
  p->SetName(name);
  p->SetDataType(dataType);
  return p;
}

TParam* TParams::FindParam(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(Items(i)->Name(), name)) return Items(i);
  return nullptr;
}

TParam* TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (p == nullptr)
    DatabaseErrorFmt(SParameterNotFound, name, dynamic_cast<const TComponent*>(owner_));
  return p;
}

void TParams::AssignValues(const TParams& other) {
  for (int i = 0; i < other.Count(); ++i) {
    TParam* mine = FindParam(other.Items(i)->Name());
    // Assign copies the name too, so this list takes over the other's spelling: "code" becomes
    // "Code".
    if (mine != nullptr) mine->Assign(other.Items(i));
  }
}

// Compares by position, so the same parameters in another order are not equal. Kinds must agree as
// well as values: an Integer 1 differs from an Int64 1. Names are compared with case, unlike in
// FindParam.
bool TParams::IsEqual(const TParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TParam* a = Items(i);
    const TParam* b = other.Items(i);
    if (a->Value().VarType() != b->Value().VarType()) return false;
    if (!(a->Value().IsEmpty() && b->Value().IsEmpty()) && !(a->Value() == b->Value())) return false;
    if (a->Name() != b->Name() || a->DataType() != b->DataType() || a->IsNull() != b->IsNull() ||
        a->Bound() != b->Bound())
      return false;
  }
  return true;
}

void TParams::SetFromDataSet(TDataSet& dataSet) {
  for (int i = 0; i < Count(); ++i) {
    TParam* p = Items(i);
    if (p->Bound()) continue;
    TField* f = dataSet.FindField(p->Name());
    if (f == nullptr) continue;
    // AssignField turns Bound on. Left on, it would make the next call skip this parameter and
    // keep the value of the earlier master record.
    p->AssignField(*f);
    p->SetBound(false);  // taken from the master, not given by the caller
  }
}

}  // namespace tb
