/*
 * Holds the named, typed values of a SQL statement and turns them into the form in which the
 * statement binds them. ParseSQL cuts one statement out of a script, puts '?' in place of ':name'
 * and can create the parameters; values are then set, and BuildStatementParams encodes them in
 * list order. A name may occur several times: the first item of that name, case ignored, supplies
 * type and value for the others, and items cache that reference until the collection changes.
 * Parameters can also be filled from an engine row buffer or a binary stream, which share one
 * decoder for values other than blobs.
 */
#include "engine/components/tabraparams.h"

#include <cstring>

#include "engine/components/tabradataset.h"
#include "engine/components/tabratypes.h"
#include "platform/db/dberror.h"
#include "platform/db/field.h"
#include "platform/db/params.h"
#include "platform/rtl/bcd.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"
#include "engine/sql/querystmt.h"

namespace tb {

// ---------------------------------------------------------------- TTabraParam

const TTabraParam& TTabraParam::Ref() const {
  // The reference is looked up on first use and kept until ForgetReferences resets it. The item
  // starts as its own reference, which stands if it has no collection or no name.
  if (ref_ == nullptr) {
    ref_ = const_cast<TTabraParam*>(this);
    auto* list = dynamic_cast<TTabraParams*>(Collection());
    // Unnamed items must be left out: FindParam would match all empty names, and every unnamed
    // parameter would then share the value of the first.
    if (list != nullptr && !name_.empty()) {
      TTabraParam* first = list->FindParam(name_);
      if (first != nullptr) ref_ = first;
    }
  }
  return *ref_;
}

TTabraParam& TTabraParam::Ref() {
  return const_cast<TTabraParam&>(static_cast<const TTabraParam*>(this)->Ref());
}

void TTabraParam::SetName(const std::string& value) {
  // The comparison is case-sensitive, so a change of case is stored too. Changed reports it to the
  // collection, whose Update drops cached references that the new name may have made wrong.
  if (value == name_) return;
  name_ = value;
  Changed(false);
}

void TTabraParam::SetDataType(TFieldType value) {
  TTabraParam& r = Ref();
  r.dataType_ = value;
  // The old value goes with the old type, so callers must set the type before the value; the other
  // order loses the value.
  r.Clear();
}

bool TTabraParam::IsNull() const {
  const TTabraParam& r = Ref();
  // A parameter also counts as null when its flag is clear but its variant is null or empty.
  return r.null_ || r.value_.IsNullOrEmpty();
}

void TTabraParam::Clear() {
  // Clears this item itself, not its reference, and leaves type and bound state as they are.
  null_ = true;
  value_ = Variant();
}

void TTabraParam::SetValue(const Variant& value) {
  TTabraParam& r = Ref();
  // An empty variant unbinds the parameter, whereas a null variant binds it as NULL.
  r.bound_ = !value.IsEmpty();
  r.null_ = value.IsNullOrEmpty();
  // The type is taken from the value only while none is set. A later value of another kind keeps
  // the first type: after an integer, a string is stored in a parameter that is still ftInteger.
  if (r.dataType_ == ftUnknown) {
    switch (value.VarType()) {
      case varSmallint: r.dataType_ = ftSmallint; break;
      case varInteger: r.dataType_ = ftInteger; break;
      case varInt64: r.dataType_ = ftLargeint; break;
      case varDouble: r.dataType_ = ftFloat; break;
      case varCurrency: r.dataType_ = ftBCD; break;
      case varDate: r.dataType_ = ftDateTime; break;
      case varString: r.dataType_ = ftString; break;
      case varBoolean: r.dataType_ = ftBoolean; break;
      // A null value tells nothing about the type, so it stays ftUnknown, and BuildStatementParams
      // refuses the parameter until a type is set.
      default: break;
    }
  }
  r.value_ = value;
  // Bound is also this item's: a value given through a second reference binds it too.
  bound_ = r.bound_;
}

void TTabraParam::SetTyped(TFieldType type, const Variant& value) {
  dataType_ = type;
  SetValue(value);
}

std::string TTabraParam::AsString(const TFormatSettings& fs) const {
  if (IsNull()) return std::string();
  const Variant& v = Value();
  // Booleans get fixed words, independent of the format settings passed in.
  if (v.VarType() == varBoolean) return v.AsBoolean() ? "True" : "False";
  return v.AsString(fs);
}
// These readers answer zero, or false, for a null parameter; only IsNull tells a NULL from a real
// zero.
int32_t TTabraParam::AsInteger() const { return IsNull() ? 0 : Value().AsInteger(); }
int64_t TTabraParam::AsLargeInt() const { return IsNull() ? 0 : Value().AsInt64(); }
double TTabraParam::AsFloat() const { return IsNull() ? 0 : Value().AsDouble(); }
Currency TTabraParam::AsCurrency() const { return IsNull() ? Currency{} : Value().AsCurrency(); }
TDateTime TTabraParam::AsDateTime() const { return IsNull() ? 0 : Value().AsDateTime(); }
bool TTabraParam::AsBoolean() const { return !IsNull() && Value().AsBoolean(); }

void TTabraParam::LoadFromStream(TStream& stream, TFieldType type) {
  SetDataType(type);
  // Reading starts at the beginning whatever the stream's position, so the whole content becomes
  // the value.
  stream.SetPosition(0);
  SetValue(Variant(stream.ReadAll()));
}

void TTabraParam::SaveToStream(TStream& stream) const {
  const std::string text = AsString();
  stream.SetPosition(0);
  stream.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TTabraParam::Assign(const TPersistent* source) {
  if (const auto* p = dynamic_cast<const TTabraParam*>(source)) {
    // The type comes first because setting it clears the value.
    SetDataType(p->DataType());
    if (p->IsNull()) Clear();
    else SetValue(p->Value());
    // Copied after the value, since SetValue derives the bound state from the value and Clear does
    // not touch it. A parameter bound to NULL thus stays bound in the copy.
    bound_ = p->bound_;
    SetName(p->name_);
    return;
  }
  if (const auto* p = dynamic_cast<const TParam*>(source)) {
    SetDataType(p->DataType());
    if (p->IsNull()) Clear();
    else SetValue(p->Value());
    bound_ = p->Bound();
    SetName(p->Name());
    return;
  }
  if (const auto* f = dynamic_cast<const TField*>(source)) {
    AssignField(*f);
    return;
  }
  if (const auto* ds = dynamic_cast<const TTabraDataSet*>(source)) {
    TMemoryStream stream;
    // A dataset is stored whole, as the bytes of its own stream format; AssignTo with a dataset as
    // destination loads the same form back.
    const_cast<TTabraDataSet*>(ds)->SaveToStream(stream);
    SetDataType(ftBlob);
    SetValue(Variant(stream.Bytes()));
    return;
  }
  TCollectionItem::Assign(source);
}

void TTabraParam::AssignField(const TField& field) {
  TFieldType t = field.DataType();
  // Text beyond the string limit still reaches the statement as a memo, because
  // ParamToStatementValue decides that by the length of the value.
  if (t == ftMemo && field.Size() > MAX_PARAM_STRING) t = ftString;
  SetDataType(t);
  if (field.IsNull()) Clear();
  else SetValue(field.IsBlob() ? Variant(field.AsBytes()) : field.AsVariant());
  // A field that is null is still a given value, so the parameter is bound even when it was only
  // cleared above.
  bound_ = true;
  SetName(field.FieldName());
}

void TTabraParam::AssignTo(TPersistent* dest) const {
  if (auto* f = dynamic_cast<TField*>(dest)) {
    if (IsNull()) f->Clear();
    else f->SetAsVariant(Value());
    return;
  }
  if (auto* p = dynamic_cast<TParam*>(dest)) {
    InCollectionUpdate(p->Collection(), [&] {
      p->SetDataType(DataType());
      if (IsNull()) p->Clear();
      else p->SetValue(Value());
      p->SetBound(bound_);
      p->SetName(name_);
    });
    return;
  }
  if (auto* ds = dynamic_cast<TTabraDataSet*>(dest)) {
    // A null parameter gives the dataset an empty stream to load.
    TMemoryStream stream(IsNull() ? std::string() : Value().AsString());
    ds->LoadFromStream(stream);
    return;
  }
  TCollectionItem::AssignTo(dest);
}

std::string TTabraParam::GetDisplayName() const {
  return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

// ---------------------------------------------------------------- engine value form

namespace {

template <typename T>
void AppendValue(std::string& bytes, T value) {
  // The value's in-memory bytes are appended, so the type T alone fixes the width. Callers cast
  // for that reason: a smallint must add 2 bytes, not the 4 of an int.
  bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool IsFixedWidth(const TEngineTypeCode& t) { return t.SubType == FLDSUB_FIXED; }

// One parameter's value as a statement binds it (the layouts at the top of tabraparams.h).
// Raises "Field '%s' is of an unknown type" / "... unsupported type" for the framework types
// without a value form.
void ParamToStatementValue(const TTabraParam& param, TStatementParam& out,
                           const TComponent* errorContext) {
  const TFieldType type = param.DataType();
  TEngineTypeCode engine = FieldTypeToEngine(type);
  if (engine.DataType == FLD_UNKNOWN) {
    if (type == ftUnknown) DatabaseErrorFmt(SUnknownFieldType, param.Name(), errorContext);
    DatabaseErrorFmt(SUnsupportedFieldType, param.Name(), errorContext);
  }
  const bool isNull = param.IsNull();
  out.IsNull = isNull;
  out.Scale = 0;  // only BCD values have one
  // The output entry may be reused from an earlier execution, so its old bytes are dropped before
  // anything is appended.
  out.Value.clear();
  const Variant& v = param.Value();

  if (engine.DataType == FLD_STRING) {
    std::string text = isNull ? std::string() : v.AsString();
    // The length is tested before trailing blanks are trimmed, so they count towards the limit,
    // and a text that exceeds it is sent as a memo with its blanks and without a terminator.
    if (static_cast<int32_t>(text.size()) > MAX_PARAM_STRING) {
      engine = {FLD_BLOB, FLDSUB_MEMO};
      out.Value = std::move(text);
    } else {
      // A blank string is NULL unless the column is fixed-width (CHAR keeps its blanks).
      if (!IsFixedWidth(engine)) text = TrimRight(text);
      // For example, "ab  " becomes "ab" and 3 bytes with the terminator, while "   " becomes
      // NULL. In a fixed-width type "   " stays a value of 4 bytes.
      if (!IsFixedWidth(engine) && text.empty()) out.IsNull = true;
      out.Value = std::move(text);
      out.Value.push_back('\0');
    }
  } else if (engine.DataType == FLD_BLOB) {
    // Blob bytes get no terminator, as they may contain zero bytes themselves; the length of Value
    // is the length of the blob.
    if (!isNull) out.Value = v.AsString();
  } else {
    // A null still writes a zero of the full width for the numeric, date and time types, so the
    // size of Value depends on the type alone; IsNull carries the NULL.
    switch (type) {
      case ftSmallint: AppendValue(out.Value, static_cast<int16_t>(isNull ? 0 : v.AsInteger())); break;
      case ftWord: AppendValue(out.Value, static_cast<uint16_t>(isNull ? 0 : v.AsInteger())); break;
      case ftBoolean: AppendValue(out.Value, static_cast<int16_t>(!isNull && v.AsBoolean() ? 1 : 0)); break;
      case ftInteger: case ftAutoInc: AppendValue(out.Value, isNull ? 0 : v.AsInteger()); break;
      case ftLargeint: AppendValue(out.Value, isNull ? int64_t{0} : v.AsInt64()); break;
      case ftFloat: case ftCurrency: AppendValue(out.Value, isNull ? 0.0 : v.AsDouble()); break;
      case ftBCD: {
        TBcd bcd{};
        if (!isNull) CurrToBCD(v.AsCurrency(), bcd, 32, 4);
        AppendValue(out.Value, bcd);
        // Matches the 4 decimal places passed to CurrToBCD, and is set for a null as well.
        out.Scale = 4;
        break;
      }
      case ftDate: AppendValue(out.Value, isNull ? 0 : DateTimeToTimeStamp(v.AsDateTime()).Date); break;
      case ftTime: AppendValue(out.Value, isNull ? 0 : DateTimeToTimeStamp(v.AsDateTime()).Time); break;
      case ftDateTime:
        // Date and time travel as one count of milliseconds held in a double; ValueFromBuffer
        // turns it back for FLD_TIMESTAMP.
        AppendValue(out.Value, isNull ? 0.0
                                      : static_cast<double>(TimeStampToMSecs(
                                            DateTimeToTimeStamp(v.AsDateTime()))));
        break;
      case ftBytes: case ftVarBytes:
        if (!isNull) out.Value = v.AsString();
        break;
      default: DatabaseErrorFmt(SUnsupportedFieldType, param.Name(), errorContext);
    }
  }
  out.DataType = engine.DataType;
  out.SubType = engine.SubType;
}

}  // namespace

namespace {

// The value of one engine definition read back from its buffer slot (the flag byte set).
Variant ValueFromBuffer(const TFieldDefinition& def, TFieldType type, const uint8_t* value) {
  // Copies the bytes instead of casting the pointer, because a slot need not be aligned for its
  // type. The argument only supplies the type to read.
  auto read = [value](auto sample) {
    decltype(sample) v{};
    std::memcpy(&v, value, sizeof v);
    return v;
  };
  switch (def.DataType) {
    case FLD_STRING:
      // The text ends at the first zero byte or, if it fills the slot, at PhysicalSize.
      return Variant(std::string(reinterpret_cast<const char*>(value),
                                 strnlen(reinterpret_cast<const char*>(value), def.PhysicalSize)));
    case FLD_BLOB: {
      // A blob slot holds a 32-bit length followed directly by a pointer to the data. The data is
      // copied into the variant, so the value does not depend on the engine's memory afterwards.
      const uint32_t length = read(uint32_t{});
      const char* bytes = nullptr;
      std::memcpy(&bytes, value + sizeof(uint32_t), sizeof bytes);
      return Variant(bytes == nullptr ? std::string() : std::string(bytes, length));
    }
    case FLD_SMALLINT: return Variant(read(int16_t{}));
    // Widened to 32 bits so that the upper half of the range stays positive: 65535 does not become
    // -1.
    case FLD_WORD: return Variant(static_cast<int32_t>(read(uint16_t{})));
    case FLD_BOOLEAN: return Variant(read(int16_t{}) != 0);
    case FLD_INTEGER: case 13: return Variant(read(int32_t{}));
    case FLD_LARGEINT: case 19: return Variant(read(int64_t{}));
    case FLD_FLOAT:
      // Currency and float share one engine type, so only the framework type tells which kind of
      // variant to make.
      return type == ftCurrency ? Variant(FloatToCurr(read(double{}))) : Variant(read(double{}));
    case FLD_BCD: {
      TBcd bcd{};
      std::memcpy(&bcd, value, sizeof bcd);
      Currency c;
      BCDToCurr(bcd, c);
      return Variant(c);
    }
    case FLD_DATE: return Variant::FromDate(TimeStampToDateTime({0, read(int32_t{})}));
    // The slot counts milliseconds since midnight and the result is a fraction of a day: 43200000
    // / 86400000 = 0.5, which is noon.
    case FLD_TIME: return Variant::FromDate(read(int32_t{}) / 86400000.0);
    case FLD_TIMESTAMP:
      return Variant::FromDate(
          TimeStampToDateTime(MSecsToTimeStamp(static_cast<int64_t>(read(double{})))));
    case FLD_BYTES: case FLD_VARBYTES:
      // Takes the full physical size, since zero bytes are data here and do not end the value.
      return Variant(std::string(reinterpret_cast<const char*>(value), def.PhysicalSize));
    default: return Variant();
  }
}

}  // namespace

// ---------------------------------------------------------------- TTabraParams

TTabraParams::TTabraParams(TPersistent* owner)
    : TCollection([](TCollection* c) -> TCollectionItem* { return new TTabraParam(c); }),
      owner_(owner) {}

TComponent* TTabraParams::OwnerComponent() const {
  // The owner's kind does not change; the cast is made once, not on every execution.
  if (!ownerComponentKnown_) {
    ownerComponent_ = dynamic_cast<TComponent*>(owner_);
    // A separate flag is needed because null is a valid answer, for an owner that is not a
    // component.
    ownerComponentKnown_ = true;
  }
  return ownerComponent_;
}

TTabraParam* TTabraParams::RawItems(int index) const {
  return static_cast<TTabraParam*>(TCollection::Items(index));
}

// Answers the reference, so two positions with the same name give the same object. Code that needs
// each item's own name or state uses RawItems.
TTabraParam* TTabraParams::Items(int index) const { return &RawItems(index)->Ref(); }

TTabraParam* TTabraParams::CreateParam(TFieldType dataType, const std::string& name) {
  TTabraParam* p = AddParam();
  // The name is set first, so the type goes to the first parameter of that name. If the name
  // exists already, that earlier parameter gets the type and loses its value, while the new item
  // is still the one returned.
  p->SetName(name);
  p->SetDataType(dataType);
  return p;
}

TTabraParam* TTabraParams::FindParam(std::string_view name) const {
  // Works on the raw items because Ref itself calls this to find the reference. The search is
  // linear and the first match wins.
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(RawItems(i)->Name(), name)) return RawItems(i);
  return nullptr;
}

TTabraParam* TTabraParams::ParamByName(std::string_view name) const {
  TTabraParam* p = FindParam(name);
  if (p == nullptr) DatabaseErrorFmt(SParameterNotFound, name, OwnerComponent());
  return p;
}

void TTabraParams::AssignValues(const TTabraParams& other) {
  for (int i = 0; i < other.Count(); ++i) {
    // Values are matched by name, not by position, and names without a counterpart here are
    // skipped. Assign also copies the type, the bound state and the spelling of the name.
    TTabraParam* mine = FindParam(other.RawItems(i)->Name());
    if (mine != nullptr) mine->Assign(other.RawItems(i));
  }
}

bool TTabraParams::IsEqual(const TTabraParams& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i) {
    const TTabraParam* a = RawItems(i);
    const TTabraParam* b = other.RawItems(i);
    const Variant& va = a->Value();
    const Variant& vb = b->Value();
    // The kinds are compared first, so an integer 1 and a float 1.0 make the lists differ. Two
    // empty variants count as equal without comparing them.
    if (va.VarType() != vb.VarType()) return false;
    if (!(va.IsEmpty() && vb.IsEmpty()) && !(va == vb)) return false;
    // Names are compared with their case here, unlike in FindParam.
    if (a->Name() != b->Name() || a->DataType() != b->DataType() ||
        a->IsNull() != b->IsNull() || a->Bound() != b->Bound())
      return false;
  }
  return true;
}

void TTabraParams::ForgetReferences() const {
  // Items being constructed or destroyed are no longer (or not yet) parameters.
  for (TCollectionItem* item : ItemList())
    if (auto* p = dynamic_cast<TTabraParam*>(item)) p->ref_ = nullptr;
}

void TTabraParams::Update(TCollectionItem* item) {
  // Any reported change may alter which item is the first of its name, so all cached references
  // are dropped, not just that of the changed item.
  ForgetReferences();
  TCollection::Update(item);
}

void TTabraParams::Notify(TCollectionItem* item, TCollectionNotification action) {
  // An item leaving the list must not stay the reference of another.
  ForgetReferences();
  TCollection::Notify(item, action);
}

void TTabraParams::AssignTo(TPersistent* dest) const {
  if (auto* other = dynamic_cast<TTabraParams*>(dest)) {
    other->Assign(this);
    return;
  }
  TCollection::AssignTo(dest);
}

void TTabraParams::BuildStatementParams(std::vector<TStatementParam>& out) const {
  // The count is checked before the output is touched, so a refusal here leaves it as it was.
  if (Count() > MAX_QUERY_PARAMS) DatabaseError(STooManyParameters, OwnerComponent());
  const auto count = static_cast<size_t>(Count());
  out.resize(count);
  const TComponent* context = OwnerComponent();
  for (size_t i = 0; i < count; ++i) {
    // Going through the reference gives every occurrence its own entry with the same value: for "a
    // = :X or b = :x" two entries are built, both from the first parameter.
    const TTabraParam& p = *Items(static_cast<int>(i));
    if (FieldTypeToEngine(p.DataType()).DataType == FLD_UNKNOWN)
      DatabaseErrorFmt(SNoParameterType, p.Name(), context);
    ParamToStatementValue(p, out[i], context);
  }
}

void TTabraParams::LoadDescriptors(uint32_t count, const TFieldDefinition* const* definitions,
                                   const uint8_t* buffer) {
  InCollectionUpdate(this, [&] {
    Clear();
    for (uint32_t i = 0; i < count; ++i) {
      const TFieldDefinition& def = *definitions[i];
      TTabraParam* p = AddParam();
      p->SetName(def.Name.Get());
      const TFieldType type = EngineToParamType(def.DataType, def.SubType);
      // Type and value are written to the item directly. SetDataType and SetValue would go through
      // the reference and overwrite an earlier parameter of the same name.
      p->dataType_ = type;
      const uint8_t* slot = buffer + def.Offset;
      // The first byte of a slot tells whether a value is present, and the value itself starts one
      // byte later. With an Offset of 10 the flag is byte 10 and the data begins at byte 11.
      if (slot[0] != 0) {
        p->value_ = ValueFromBuffer(def, type, slot + 1);
        p->null_ = p->value_.IsNullOrEmpty();
      } else {
        p->Clear();
      }
    }
  });
}

void TTabraParams::ReadBinaryData(TStream& stream) {
  auto readInt = [&stream] {
    int32_t n = 0;
    stream.ReadBuffer(&n, sizeof n);
    return n;
  };
  auto readByte = [&stream] {
    uint8_t b = 0;
    stream.ReadBuffer(&b, 1);
    return b;
  };
  InCollectionUpdate(this, [&] {
    Clear();
    // The stream holds a count, then for each parameter the name length, the name and a type byte;
    // for a known type the data size and the data; and last a null byte and a bound byte.
    const int32_t count = readInt();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t nameLength = readInt();
      // Lengths are checked before memory is reserved for them, so a damaged stream ends in a
      // stream error and not in a huge or negative size.
      if (nameLength < 0 || nameLength > 65535) throw EStreamError("Stream read error");
      std::string name(static_cast<size_t>(nameLength), '\0');
      stream.ReadBuffer(name.data(), nameLength);
      TTabraParam* p = AddParam();
      p->SetName(name);
      const uint8_t typeByte = readByte();
      // A byte beyond the last type listed must not be cast to TFieldType.
      if (typeByte > static_cast<uint8_t>(ftWideMemo)) throw EStreamError("Stream read error");
      const auto type = static_cast<TFieldType>(typeByte);
      p->dataType_ = type;
      if (type != ftUnknown) {
        const int32_t size = readInt();
        if (size < 0 || size > (1 << 30)) throw EStreamError("Stream read error");
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        // The data is read even if the type turns out to have no engine form, because the two flag
        // bytes follow it in the stream.
        stream.ReadBuffer(bytes.data(), size);
        const TEngineTypeCode engine = FieldTypeToEngine(type);
        if (IsBlobType(type)) {
          // The stream contains a blob's bytes themselves, not the length and pointer that
          // ValueFromBuffer expects in a blob slot.
          p->value_ = Variant(std::string(bytes.begin(), bytes.end()));
        } else if (engine.DataType != FLD_UNKNOWN) {
          TFieldDefinition def = EmptyFieldDefinition();
          def.DataType = engine.DataType;
          def.SubType = engine.SubType;
          def.PhysicalSize = static_cast<uint16_t>(size);
          // Fixed-size values shorter than their type read as zero bytes beyond the data.
          bytes.resize(std::max<size_t>(bytes.size(), 64), 0);
          p->value_ = ValueFromBuffer(def, type, bytes.data());
        }
        p->null_ = p->value_.IsNullOrEmpty();
      }
      // The null byte overrides any data read before it, and it is present for parameters of
      // unknown type too.
      if (readByte() != 0) p->Clear();
      p->bound_ = readByte() != 0;
    }
  });
}

// ---------------------------------------------------------------- splitting a script

namespace {

bool IsParamNameChar(unsigned char c) {
  // The argument is unsigned so that bytes from 128 on compare as such even where char is signed.
  // Digits may also begin a name, so ":1" is a parameter called 1.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (c >= 128 && c <= 254) ||
         (c >= '0' && c <= '9') || c == '!' || c == '$' || c == '@';
}

// The scanner of ParseSQL: 0-based index into the text, with the line and the index of the
// line's first character kept as characters are passed.
struct TSqlScanner {
  std::string_view text;
  size_t at;
  int32_t line;
  size_t lineStart;
  std::string out;

  bool AtEnd() const { return at >= text.size(); }
  char Peek(size_t ahead = 0) const {
    // Reading past the end gives a zero character, so callers can look ahead without checking the
    // length.
    return at + ahead < text.size() ? text[at + ahead] : '\0';
  }
  // Passes one character (copied when copy is set), counting LF, CR and CR LF as one line.
  void Pass(bool copy = true) {
    const char c = text[at];
    if (copy) out.push_back(c);
    ++at;
    // A CR directly before an LF is not counted, as the LF that follows will be. CR LF is thus one
    // line, and the next line starts after the LF.
    if (c == '\n' || (c == '\r' && Peek() != '\n')) {
      ++line;
      lineStart = at;
    }
  }
  void CopyBlanksAndComments() {
    while (!AtEnd()) {
      const char c = Peek();
      // Covers the space and all control characters; the cast keeps bytes from 128 on from being
      // taken as negative and therefore blank.
      if (static_cast<unsigned char>(c) < 33) {
        Pass();
      } else if (c == '-' && Peek(1) == '-') {
        while (!AtEnd() && Peek() != '\r' && Peek() != '\n') Pass();
      } else if (c == '/' && Peek(1) == '*') {
        Pass();
        Pass();
        while (!AtEnd() && !(Peek() == '*' && Peek(1) == '/')) Pass();
        if (!AtEnd()) {
          Pass();
          Pass();
        }
      } else {
        return;
      }
    }
  }
  // Copies from an opening character through the closing one; a doubled quote stays inside.
  void CopyQuoted(char close, bool doubling) {
    Pass();
    while (!AtEnd()) {
      const char c = Peek();
      Pass();
      if (c != close) continue;
      // In 'it''s' the second of the two quotes is copied as well and the text goes on. Without a
      // closing character everything up to the end of the script is copied.
      if (doubling && Peek() == close) {
        Pass();
        continue;
      }
      return;
    }
  }
  // The name after ":" (the colon already passed), not copied.
  std::string ReadParamName() {
    std::string name;
    const char c = Peek();
    if (c == '"') {
      Pass(false);
      while (!AtEnd()) {
        const char d = Peek();
        Pass(false);
        if (d == '"') {
          // A doubled quote stands for one quote in the name, so :"a""b" gives a"b; a single one
          // ends it.
          if (Peek() != '"') break;
          Pass(false);
        }
        name.push_back(d);
      }
    } else if (c == '[') {
      Pass(false);
      // Brackets know no doubling: the first "]" ends the name, and :[My Param] gives My Param.
      while (!AtEnd() && Peek() != ']') {
        name.push_back(Peek());
        Pass(false);
      }
      if (!AtEnd()) Pass(false);
    } else {
      while (!AtEnd() && IsParamNameChar(static_cast<unsigned char>(Peek()))) {
        name.push_back(Peek());
        Pass(false);
      }
    }
    return name;
  }
};

}  // namespace

std::string TTabraParams::ParseSQL(std::string_view sql, TScriptPosition& pos, bool create) {
  // Without create only the text is rewritten and the existing parameters keep their values.
  if (create) Clear();
  pos.StartLine = pos.Line;
  pos.StartColumn = pos.Column;
  const size_t start = static_cast<size_t>(std::max(pos.Position, 1) - 1);
  // Positions and columns count from 1, the scanner from 0. With Position 10 and Column 4 the scan
  // starts at index 9, in a line that starts at index 6.
  TSqlScanner s{sql, start, pos.Line, start - static_cast<size_t>(std::max(pos.Column, 1) - 1),
                {}};
  while (!s.AtEnd()) {
    // Comments are copied here and quoted text below, each as a whole, so a colon or semicolon
    // inside them is neither a parameter nor the end of the statement.
    s.CopyBlanksAndComments();
    if (s.AtEnd()) break;
    const char c = s.Peek();
    if (c == '\'' || c == '"') {
      s.CopyQuoted(c, true);
    } else if (c == '[') {
      s.CopyQuoted(']', false);
    } else if (c == ':') {
      s.Pass(false);
      const std::string name = s.ReadParamName();
      // Each occurrence adds an item, even for a repeated name, so that items and question marks
      // stay in step.
      if (create && !name.empty()) AddParam()->SetName(name);
      s.out.push_back('?');
    } else if (c == ';') {
      s.Pass(false);
      // Blanks and comments after the semicolon go with this statement, so the next call starts at
      // real text. For "SELECT :A;  X" the result is "SELECT ?  " and Position becomes 13, that of
      // the X.
      s.CopyBlanksAndComments();
      break;
    } else {
      s.Pass();
    }
  }
  // The position is handed back counted from 1 again, so the same object can be passed to the next
  // call to continue through the script.
  pos.Position = static_cast<int32_t>(s.at) + 1;
  pos.Line = s.line;
  pos.Column = static_cast<int32_t>(s.at - s.lineStart) + 1;
  return s.out;
}

}  // namespace tb
