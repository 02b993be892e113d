/*
 * Holds the named definitions of a dataset's fields and indexes, and builds live fields from them.
 * Definitions sit in a collection whose names_ lookup must match the names of its items; SetName
 * and the destructor keep it so. Setters report a change through Changed, and Add groups several
 * of them inside InCollectionUpdate. Setting a field's type resets its size and precision, which
 * fixes the order of calls in Add and Assign. The dataset is asked to update its index definitions
 * before one is chosen by its fields.
 */
#include "platform/db/dbdefs.h"

#include "platform/db/dataset.h"
#include "platform/db/dberror.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

int DefaultSizeOf(TFieldType t) {
  switch (t) {
    case ftString: case ftFixedChar: case ftWideString: return 20;
    case ftBytes: case ftVarBytes: return 16;
    case ftBCD: return 4;
    case ftArray: return 10;
    case ftGuid: return 38;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------- TNamedItem / TDefCollection

void TNamedItem::SetName(const std::string& value) {
  if (value == name_) return;
  auto* defs = dynamic_cast<TDefCollection*>(Collection());
  // Several items may stay unnamed, so an empty name skips the duplicate test. An item that finds
  // itself is no clash. The test precedes the changes below, so a refused name leaves both the
  // item and the lookup as they were.
  if (defs != nullptr && !value.empty()) {
    TNamedItem* other = defs->Find(value);
    if (other != nullptr && other != this)
      throw EDatabaseError(DatabaseErrorText(
          "Duplicate name '" + value + "' in " + defs->ClassName(), defs->DataSet()));
  }
  if (defs != nullptr) {
    // The old entry has to go while name_ still holds its key.
    defs->names_.Remove(name_, this);
    defs->names_.Add(value, this);
  }
  name_ = value;
  Changed(false);
}

// Takes the name out of the lookup, so Find cannot return a destroyed item.
TNamedItem::~TNamedItem() {
  // A collection being torn down has let go of its items first.
  if (auto* defs = dynamic_cast<TDefCollection*>(Collection()); defs != nullptr)
    defs->names_.Remove(name_, this);
}

std::string TNamedItem::GetDisplayName() const {
  return name_.empty() ? TCollectionItem::GetDisplayName() : name_;
}

TDefCollection::TDefCollection(TDataSet* dataSet,
                               std::function<TCollectionItem*(TCollection*)> itemFactory)
    : TCollection(std::move(itemFactory)), dataSet_(dataSet) {}

int TDefCollection::IndexOf(std::string_view name) const {
  const TNamedItem* item = Find(name);
  return item == nullptr ? -1 : item->Index();
}

TNamedItem* TDefCollection::Find(std::string_view name) const {
  // The empty name is answered by a scan that returns the first unnamed item, or null when all
  // have names.
  if (!name.empty()) return names_.Find(name);
  for (int i = 0; i < Count(); ++i) {
    auto* item = static_cast<TNamedItem*>(Items(i));
    if (item->Name().empty()) return item;
  }
  return nullptr;
}

std::vector<std::string> TDefCollection::GetItemNames() const {
  std::vector<std::string> names;
  for (int i = 0; i < Count(); ++i) names.push_back(static_cast<TNamedItem*>(Items(i))->Name());
  return names;
}

void TDefCollection::Update(TCollectionItem* item) {
  updated_ = false;
  if (OnUpdate) OnUpdate(*this);
  TCollection::Update(item);
}

// ---------------------------------------------------------------- TFieldDef(s)

void TFieldDef::SetDataType(TFieldType value) {
  dataType_ = value;
  // Size and precision belong to the old type. A caller must therefore set the type first:
  // SetSize(50) followed by SetDataType(ftString) leaves 20.
  precision_ = 0;
  size_ = DefaultSizeOf(value);
  Changed(false);
}

void TFieldDef::SetSize(int value) {
  size_ = value;
  Changed(false);
}

void TFieldDef::SetAttributes(TFieldAttributes value) {
  attributes_ = value;
  Changed(false);
}

void TFieldDef::SetRequired(bool value) {
  TFieldAttributes a = attributes_;
  value ? a.Include(faRequired) : a.Exclude(faRequired);
  SetAttributes(a);
}

TField* TFieldDef::CreateField(TComponent* owner) {
  auto* defs = dynamic_cast<TDefCollection*>(Collection());
  TDataSet* ds = defs != nullptr ? defs->DataSet() : nullptr;
  TFieldClass make = DefaultFieldClass(dataType_);
  if (ds != nullptr) make = ds->GetFieldClass(dataType_);
  if (make == nullptr) DatabaseErrorFmt(SUnknownFieldType, Name(), ds);
  TField* f = make(owner);
  try {
    f->CheckTypeSize(size_);
    f->SetSize(size_);
    f->SetFieldName(Name());
    f->SetRequired(Required());
    if (attributes_.Contains(faReadonly)) f->SetReadOnly(true);
    if (internalCalcField_) f->SetFieldKind(fkInternalCalc);
    if (auto* bcd = dynamic_cast<TBCDField*>(f); bcd != nullptr && precision_ > 0)
      bcd->SetPrecision(precision_);
    // Joined last, so the dataset receives a fully set up field; if a step fails, the field is
    // deleted rather than left with its owner.
    f->SetDataSet(ds);
  } catch (...) {
    delete f;
    throw;
  }
  return f;
}

void TFieldDef::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TFieldDef*>(source);
  if (other == nullptr) {
    TNamedItem::Assign(source);
    return;
  }
  auto apply = [&] {
    fieldNo_ = other->fieldNo_;
    SetName(other->Name());
    // Type before size and precision, since SetDataType overwrites both.
    SetDataType(other->dataType_);
    SetSize(other->size_);
    SetPrecision(other->precision_);
    SetAttributes(other->attributes_);
    internalCalcField_ = other->internalCalcField_;
  };
  InCollectionUpdate(Collection(), apply);
}

TFieldDefs::TFieldDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, [](TCollection* c) -> TCollectionItem* { return new TFieldDef(c); }) {}

TFieldDef* TFieldDefs::Add(const std::string& name, TFieldType dataType, int size, bool required) {
  if (name.empty()) DatabaseError(SFieldNameMissing, DataSet());
  return InCollectionUpdate(this, [&] {
    TFieldDef* def = AddFieldDef();
    // The item is created before its name is tested, so a duplicate name fails inside SetName and
    // the item must be deleted again. The given size replaces the type's default even when 0: a
    // string added with size 0 gets 0, not 20.
    try {
      def->SetName(name);
      def->SetDataType(dataType);
      def->SetSize(size);
      def->SetRequired(required);
    } catch (...) {
      delete def;
      throw;
    }
    return def;
  });
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  auto* def = static_cast<TFieldDef*>(TDefCollection::Find(name));
  if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, name, DataSet());
  return def;
}

// Not the Update(item) override, which reacts to a change: this one goes to the dataset for the
// definitions.
void TFieldDefs::Update() {
  if (DataSet() != nullptr) DataSet()->InitFieldDefs();
}

// ---------------------------------------------------------------- TIndexDef(s)

void TIndexDef::SetFields(const std::string& value) {
  fields_ = value;
  Changed(false);
}

void TIndexDef::SetDescFields(const std::string& value) {
  descFields_ = value;
  Changed(false);
}

void TIndexDef::SetOptions(TIndexOptions value) {
  options_ = value;
  Changed(false);
}

void TIndexDef::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TIndexDef*>(source);
  if (other == nullptr) {
    TNamedItem::Assign(source);
    return;
  }
  // Goes first because a duplicate name raises here, before the other properties change. The rest
  // is written directly and reported once.
  SetName(other->Name());
  fields_ = other->fields_;
  descFields_ = other->descFields_;
  caseInsFields_ = other->caseInsFields_;
  expression_ = other->expression_;
  source_ = other->source_;
  options_ = other->options_;
  Changed(false);
}

TIndexDefs::TIndexDefs(TDataSet* dataSet)
    : TDefCollection(dataSet, [](TCollection* c) -> TCollectionItem* { return new TIndexDef(c); }) {}

TIndexDef* TIndexDefs::Add(const std::string& name, const std::string& fields,
                           TIndexOptions options) {
  // An empty name counts too: once one unnamed index is present, IndexOf finds it and a second is
  // refused.
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, name, DataSet());
  return InCollectionUpdate(this, [&] {
    TIndexDef* def = AddIndexDef();
    try {
      def->SetName(name);
      def->SetFields(fields);
      def->SetOptions(options);
    } catch (...) {
      delete def;
      throw;
    }
    return def;
  });
}

TIndexDef* TIndexDefs::Find(std::string_view name) const {
  auto* def = static_cast<TIndexDef*>(TDefCollection::Find(name));
  if (def == nullptr) DatabaseErrorFmt(SIndexNotFound, name, DataSet());
  return def;
}

TIndexDef* TIndexDefs::FindIndexForFields(std::string_view fields) {
  TIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, fields, DataSet());
  return def;
}

TIndexDef* TIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
  // Refreshed on each call so the choice is made from the dataset's current indexes. No match
  // gives null, which FindIndexForFields turns into an error.
  Update();
  std::vector<TIndexDef*> defs;
  for (int i = 0; i < Count(); ++i) defs.push_back(Items(i));
  return ChooseIndexForFields(defs, fields, caseInsensitive);
}

void TIndexDefs::Update() {
  if (DataSet() != nullptr) DataSet()->UpdateIndexDefs();
}

}  // namespace tb
