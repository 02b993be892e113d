/*
 * Keeps the custom function declarations of an engine as nested collections, functions holding
 * parameters, and turns them into the engine's definition records. The setters and Assign methods
 * first ask CheckChangeAllowed, which refuses changes while the engine is active, except during
 * loading. Functions with the same name share one name and result type: Reference finds the first
 * of them and caches it, and reads and writes go there. A change to the collection reaches Update,
 * which drops those caches. BuildDeclarations then checks the types and limits and appends the
 * definitions.
 */
#include "engine/components/tabrafuncs.h"

#include "engine/components/tabraengine.h"
#include "engine/components/tabratypes.h"
#include "platform/db/dberror.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// The declarations collection a parameter belongs to, or null.
const TTabraFunctions* FunctionsOf(const TCollectionItem* item) {
  // Also null when the item sits in a collection of another kind, so such a function can be
  // changed freely.
  return item == nullptr ? nullptr : dynamic_cast<const TTabraFunctions*>(item->Collection());
}

void CheckFunctionChange(const TTabraFunction* function) {
  if (const TTabraFunctions* functions = FunctionsOf(function)) functions->CheckChangeAllowed();
}

// Climbs from the parameter to its function and on to the functions collection, where the engine's
// state is checked.
void CheckParamChange(const TTabraFunctionParam* param) {
  const auto* params = dynamic_cast<const TTabraFunctionParams*>(param->Collection());
  if (params != nullptr) CheckFunctionChange(params->Owner());
}

// The engine type of a declared type: every BLOB-like type is the BLOB type 3 (its subtype kept).
TEngineTypeCode DeclaredType(TFieldType type) {
  TEngineTypeCode code = FieldTypeToEngine(type);
  // The range test depends on the BLOB-like types standing next to each other in TFieldType.
  if (type >= ftBlob && type <= ftTypedBinary) code.DataType = 3;
  return code;
}

}  // namespace

// --- Parameters --------------------------------------------------------------------------------

void TTabraFunctionParam::SetDataType(TFieldType value) {
  // Setting the present value returns before the check, so it raises nothing even on an active
  // engine.
  if (value == dataType_) return;
  CheckParamChange(this);
  dataType_ = value;
  Changed(false);
}

void TTabraFunctionParam::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TTabraFunctionParam*>(source)) {
    // Asked here too because SetDataType skips the check when the types are equal.
    CheckParamChange(this);
    SetDataType(other->DataType());
    return;
  }
  TCollectionItem::Assign(source);
}

TTabraFunctionParams::TTabraFunctionParams(TTabraFunction* owner)
    : TCollection([](TCollection* c) { return new TTabraFunctionParam(c); }), owner_(owner) {}

TTabraFunctionParam* TTabraFunctionParams::Items(int index) const {
  // The cast holds because the constructor's factory creates TTabraFunctionParam items. Items in
  // TTabraFunctions relies on its own factory in the same way.
  return static_cast<TTabraFunctionParam*>(TCollection::Items(index));
}

void TTabraFunctionParams::Assign(const TPersistent* source) {
  // Checked before the base class touches the items, so a refused assignment leaves the list as it
  // was.
  CheckFunctionChange(owner_);
  TCollection::Assign(source);
}

void TTabraFunctionParams::AssignTo(TPersistent* dest) const {
  if (auto* other = dynamic_cast<TTabraFunctionParams*>(dest)) {
    // Goes through the destination's Assign so that the destination's own change check runs.
    other->Assign(this);
    return;
  }
  TCollection::AssignTo(dest);
}

// --- Functions ---------------------------------------------------------------------------------

TTabraFunction::TTabraFunction(TCollection* collection)
    : TCollectionItem(collection), params_(this) {}

// Returns the first function of the same name, or this one if it is unnamed or outside a functions
// collection. With "Calc" declared twice, the second answers with the first one's result type.
TTabraFunction& TTabraFunction::Reference() const {
  auto* self = const_cast<TTabraFunction*>(this);
  if (reference_ != nullptr) return *reference_;
  // A function without a name stands for itself: unnamed declarations must not write into each
  // other while they are being named one by one.
  const TTabraFunctions* functions = FunctionsOf(this);
  TTabraFunction* first = nullptr;
  if (functions != nullptr && !name_.empty()) first = functions->FindFunction(name_);
  reference_ = first != nullptr ? first : self;
  return *reference_;
}

const std::string& TTabraFunction::Name() const { return Reference().name_; }

void TTabraFunction::SetName(const std::string& value) {
  TTabraFunction& target = Reference();
  if (value == target.name_) return;
  CheckFunctionChange(this);
  target.name_ = value;
  Changed(false);
}

TFieldType TTabraFunction::ResultType() const { return Reference().resultType_; }

// Writes to the shared first function, so declarations of one name cannot end up with different
// result types.
void TTabraFunction::SetResultType(TFieldType value) {
  TTabraFunction& target = Reference();
  if (value == target.resultType_) return;
  CheckFunctionChange(this);
  target.resultType_ = value;
  // Reaches the collection's Update, which clears the cached references.
  Changed(false);
}

void TTabraFunction::SetParams(const TTabraFunctionParams& value) { params_.Assign(&value); }

void TTabraFunction::Assign(const TPersistent* source) {
  if (const auto* other = dynamic_cast<const TTabraFunction*>(source)) {
    CheckFunctionChange(this);
    // Set before the name: once the name matches an earlier function, Reference would send this
    // write to that one.
    SetResultType(other->ResultType());
    SetName(other->Name());
    params_.Assign(&other->Params());
    return;
  }
  TCollectionItem::Assign(source);
}

std::string TTabraFunction::GetDisplayName() const {
  const std::string& name = Name();
  return name.empty() ? TCollectionItem::GetDisplayName() : name;
}

// --- The collection ------------------------------------------------------------------------

TTabraFunctions::TTabraFunctions(TTabraEngine* engine)
    : TCollection([](TCollection* c) { return new TTabraFunction(c); }), engine_(engine) {}

TTabraFunction* TTabraFunctions::Items(int index) const {
  return static_cast<TTabraFunction*>(TCollection::Items(index));
}

void TTabraFunctions::CheckChangeAllowed() const {
  // A collection without an engine has nothing to protect and can be changed at will.
  if (engine_ == nullptr) return;
  // While the component is loading, Active may already be set when the declarations arrive, so
  // they are let in.
  if (engine_->Active() && !engine_->ComponentState().Contains(csLoading)) {
    DatabaseError(SEngineActive);
  }
}

TTabraFunction* TTabraFunctions::FindFunction(const std::string& name) const {
  for (int i = 0; i < Count(); ++i) {
    TTabraFunction* f = Items(i);
    // Compares name_ itself, not Name(), which would call Reference and come back here. Case is
    // ignored, and the lowest index wins.
    if (AnsiSameText(f->name_, name)) return f;
  }
  return nullptr;
}

TTabraFunction& TTabraFunctions::FunctionByName(const std::string& name) const {
  TTabraFunction* f = FindFunction(name);
  if (f == nullptr) DatabaseErrorFmt(SFunctionNotFound, name, engine_);
  return *f;
}

void TTabraFunctions::Assign(const TPersistent* source) {
  CheckChangeAllowed();
  TCollection::Assign(source);
}

void TTabraFunctions::AssignTo(TPersistent* dest) const {
  if (auto* other = dynamic_cast<TTabraFunctions*>(dest)) {
    other->Assign(this);
    return;
  }
  TCollection::AssignTo(dest);
}

// Clears the cached references after a change, since an item may have been removed or renamed and
// a cached pointer could then name the wrong function or a deleted one.
void TTabraFunctions::Update(TCollectionItem* item) {
  // An item being added is still under construction here: only finished functions are touched.
  for (TCollectionItem* each : ItemList()) {
    if (auto* f = dynamic_cast<TTabraFunction*>(each)) f->reference_ = nullptr;
  }
  TCollection::Update(item);
}

// Appends one definition for each function to out without clearing it, and returns how many were
// added. An error raised midway leaves the earlier entries in out.
uint16_t TTabraFunctions::BuildDeclarations(std::vector<TCustomFunctionDef>& out) const {
  uint16_t count = 0;
  for (int i = 0; i < Count(); ++i) {
    const TTabraFunction& f = *Items(i);
    TCustomFunctionDef d;
    // Longer names are cut to the limit, not refused.
    d.Name = f.Name().substr(0, MaxFunctionNameLength);
    const TEngineTypeCode result = DeclaredType(f.ResultType());
    // Type code 0 means the declared type has no engine counterpart, as when no result type was
    // set. Parameters get the same test below.
    if (result.DataType == 0) DatabaseErrorFmt(SNoFunctionResultType, f.Name());
    d.ResultType = result.DataType;
    d.ResultSubType = result.SubType;
    // The declaration has room for 64 parameters; more would be cut off silently.
    if (static_cast<size_t>(f.Params().Count()) > MaxFunctionParams) {
      DatabaseErrorFmt(STooManyFunctionParams, f.Name());
    }
    // The count fits the byte because larger ones were refused above. Parameters are this
    // function's own, even when its name and result type come from Reference.
    d.ParamCount = static_cast<uint8_t>(f.Params().Count());
    for (int p = 0; p < f.Params().Count(); ++p) {
      const TEngineTypeCode type = DeclaredType(f.Params().Items(p)->DataType());
      if (type.DataType == 0) DatabaseErrorFmt(SFunctionParamTypeMissing, f.Name());
      d.ParamTypes[static_cast<size_t>(p)] = type.DataType;
      d.ParamSubTypes[static_cast<size_t>(p)] = type.SubType;
    }
    out.push_back(std::move(d));
    ++count;
  }
  return count;
}

}  // namespace tb
