/*
 * Keeps the rules by which column and index definitions are set, copied and looked up. The setters
 * influence one another: a type resets the size, and fields and descending fields change the index
 * options, so the copying methods call them in a fixed order. Each Add fills a new item inside one
 * collection update and deletes it when a step fails. Errors are raised for the dataset of the
 * collection, which may be null, and a look-up that must succeed raises instead of answering null.
 */
#include "engine/components/tabradefs.h"

#include "platform/db/classes.h"
#include "platform/db/dataset.h"
#include "platform/db/dbdefs.h"
#include "platform/db/dberror.h"
#include "platform/rtl/strutils.h"
#include "engine/components/internal/tabrainternal.h"

namespace tb {

namespace {

// A null collection and one that is not a TDefCollection both give null, as dynamic_cast answers
// null for either.
TDataSet* DataSetOfCollection(TCollection* collection) {
  auto* defs = dynamic_cast<TDefCollection*>(collection);
  return defs != nullptr ? defs->DataSet() : nullptr;
}

// SetSize does not ask for size 0 or for ftUnknown, so the default branch means that a type takes
// no size: ftInteger with 4 is refused here.
bool SizeFitsType(TFieldType type, int size) {
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: case ftGuid: case ftBytes: case ftVarBytes:
      return size >= 1 && size <= 512;
    case ftBCD:
      return size <= 32;
    default:
      return false;
  }
}

}  // namespace

int DefaultFieldSize(TFieldType type) {
  switch (type) {
    case ftString: case ftFixedChar: case ftWideString: return 20;
    case ftBytes: case ftVarBytes: return 16;
    case ftBCD: return 4;
    case ftArray: return 10;
    case ftGuid: return 38;
    default: return 0;
  }
}

// --- TTabraFieldDef ---------------------------------------------------------------------------

TDataSet* TTabraFieldDef::DataSetOf() const { return DataSetOfCollection(Collection()); }

// The default replaces any size set before, so the type has to be set first: a string of size 50
// turned into ftBCD ends up with 4.
void TTabraFieldDef::SetDataType(TFieldType value) {
  dataType_ = value;
  size_ = DefaultFieldSize(value);
  Changed(false);
}

// The check comes last and needs a type; with ftUnknown any size passes. By the time a size is
// refused, the change has already been announced.
void TTabraFieldDef::SetSize(int value) {
  size_ = value;
  Changed(false);
  if (dataType_ != ftUnknown && value != 0 && !SizeFitsType(dataType_, value))
    DatabaseError(SInvalidFieldSize, DataSetOf());
}

void TTabraFieldDef::SetAttributes(TFieldAttributes value) {
  attributes_ = value;
  Changed(false);
}

void TTabraFieldDef::SetRequired(bool value) {
  TFieldAttributes a = attributes_;
  if (value) a.Include(faRequired);
  else a.Exclude(faRequired);
  SetAttributes(a);
}

void TTabraFieldDef::Assign(const TPersistent* source) {
  if (const auto* own = dynamic_cast<const TTabraFieldDef*>(source)) {
    InCollectionUpdate(Collection(), [&] {
      fieldNo_ = own->fieldNo_;
      SetName(own->Name());
      SetDataType(own->dataType_);
      // Has to follow the type, which has just put in its default: a ftString of size 10 passes
      // through 20 before it gets 10.
      SetSize(own->size_);
      SetAttributes(own->attributes_);
      defaultValue_ = own->defaultValue_;
      minValue_ = own->minValue_;
      maxValue_ = own->maxValue_;
      description_ = own->description_;
      charCase_ = own->charCase_;
      compression_ = own->compression_;
    });
    return;
  }
  // Five values are taken over; default, limits, description, character case and compression keep
  // what this item held before.
  if (const auto* platform = dynamic_cast<const TFieldDef*>(source)) {
    InCollectionUpdate(Collection(), [&] {
      fieldNo_ = platform->FieldNo();
      SetName(platform->Name());
      SetDataType(platform->DataType());
      SetSize(platform->Size());
      SetAttributes(platform->Attributes());
    });
    return;
  }
  TNamedItem::Assign(source);
}

void TTabraFieldDef::AssignTo(TPersistent* dest) const {
  auto* def = dynamic_cast<TFieldDef*>(dest);
  if (def == nullptr) {
    TNamedItem::AssignTo(dest);
    return;
  }
  InCollectionUpdate(def->Collection(), [&] {
    def->SetFieldNo(fieldNo_);
    def->SetName(Name());
    def->SetDataType(dataType_);
    def->SetSize(size_);
    def->SetPrecision(0);
    def->SetAttributes(attributes_);
    def->SetInternalCalcField(false);
  });
}

// --- TTabraFieldDefs --------------------------------------------------------------------------

TTabraFieldDefs::TTabraFieldDefs(TDataSet* dataSet)
    : TDefCollection(dataSet,
                     [](TCollection* c) -> TCollectionItem* { return new TTabraFieldDef(c); }) {}

TTabraFieldDef* TTabraFieldDefs::Add(const std::string& name, TFieldType dataType,
                                     const TTabraFieldOptions& options) {
  return Add(0, name, dataType, options);
}

TTabraFieldDef* TTabraFieldDefs::Add(int fieldNo, const std::string& name, TFieldType dataType,
                                     const TTabraFieldOptions& options) {
  if (name.empty()) DatabaseError(SFieldNameMissing, DataSet());
  TTabraFieldDef* def = nullptr;
  InCollectionUpdate(this, [&] {
    def = AddFieldDef();
    try {
      def->SetFieldNo(fieldNo);
      def->SetName(name);
      def->SetDataType(dataType);
      // Runs even when the options leave Size at 0, so a string column added without a size ends
      // up with 0, not with the default of 20.
      def->SetSize(options.Size);
      def->SetRequired(options.Required);
      def->SetDefaultValue(options.DefaultValue);
      def->SetMinValue(options.MinValue);
      def->SetMaxValue(options.MaxValue);
      def->SetDescription(options.Description);
      def->SetCharCase(options.CharCase);
      def->SetCompression(options.Compression);
    } catch (...) {
      // Takes the half-filled item out of the collection again before the error goes on to the
      // caller.
      delete def;
      throw;
    }
  });
  return def;
}

TTabraFieldDef* TTabraFieldDefs::Find(std::string_view name) const {
  auto* def = static_cast<TTabraFieldDef*>(TDefCollection::Find(name));
  if (def == nullptr) DatabaseErrorFmt(SFieldNotFound, name, DataSet());
  return def;
}

void TTabraFieldDefs::Update() {
  if (DataSet() == nullptr) return;
  TFieldDefs& platform = DataSet()->FieldDefs();
  platform.SetUpdated(Updated());
  platform.Update();
  SetUpdated(platform.Updated());
}

// --- TTabraIndexDef ---------------------------------------------------------------------------

std::string TTabraIndexDef::Fields() const {
  return options_.Contains(ixExpression) ? std::string() : fields_;
}

// Comparing the text alone would not do: an expression index still stores its text in fields_, so
// setting the same text must go on to drop ixExpression.
void TTabraIndexDef::SetFields(const std::string& value) {
  if (value == fields_ && !options_.Contains(ixExpression)) return;
  options_.Exclude(ixExpression);
  fields_ = value;
  Changed(false);
}

// An empty list clears the descending fields but leaves ixDescending set.
void TTabraIndexDef::SetDescFields(const std::string& value) {
  if (value == descFields_) return;
  if (!value.empty()) options_.Include(ixDescending);
  descFields_ = value;
  Changed(false);
}

void TTabraIndexDef::SetOptions(TIndexOptions value) {
  if (value == options_) return;
  options_ = value;
  // Goes through Fields(), so an expression index gets no descending list, while an index on "A;B"
  // gets "A;B".
  if (options_.Contains(ixDescending) && descFields_.empty()) descFields_ = Fields();
  Changed(false);
}

std::string TTabraIndexDef::GetDisplayName() const {
  if (Name().empty() && options_.Contains(ixPrimary)) return "<Primary>";
  return TNamedItem::GetDisplayName();
}

// Options come last because SetFields drops ixExpression and SetDescFields adds ixDescending; the
// final call restores the source's own set. The raw fields_ is read, as Fields() would answer an
// empty string for an expression index.
void TTabraIndexDef::Assign(const TPersistent* source) {
  if (const auto* own = dynamic_cast<const TTabraIndexDef*>(source)) {
    SetName(own->Name());
    SetFields(own->fields_);
    SetDescFields(own->descFields_);
    SetOptions(own->options_);
    compression_ = own->compression_;
    return;
  }
  if (const auto* platform = dynamic_cast<const TIndexDef*>(source)) {
    SetName(platform->Name());
    SetFields(platform->Fields());
    SetDescFields(platform->DescFields());
    SetOptions(platform->Options());
    compression_ = icNone;
    return;
  }
  TNamedItem::Assign(source);
}

void TTabraIndexDef::AssignTo(TPersistent* dest) const {
  auto* def = dynamic_cast<TIndexDef*>(dest);
  if (def == nullptr) {
    TNamedItem::AssignTo(dest);
    return;
  }
  def->SetName(Name());
  def->SetFields(fields_);
  def->SetDescFields(descFields_);
  def->SetOptions(options_);
}

// --- TTabraIndexDefs --------------------------------------------------------------------------

TTabraIndexDefs::TTabraIndexDefs(TDataSet* dataSet)
    : TDefCollection(dataSet,
                     [](TCollection* c) -> TCollectionItem* { return new TTabraIndexDef(c); }) {}

TTabraIndexDef* TTabraIndexDefs::Add(const std::string& name, const std::string& fields,
                                     TIndexOptions options, const std::string& descFields,
                                     TIndexCompression compression) {
  if (IndexOf(name) >= 0) DatabaseErrorFmt(SDuplicateIndexName, name, DataSet());
  TTabraIndexDef* def = nullptr;
  InCollectionUpdate(this, [&] {
    def = AddIndexDef();
    try {
      def->SetName(name);
      def->SetFields(fields);
      def->SetDescFields(descFields);
      // SetOptions replaces the whole set, so the ixDescending that SetDescFields has just added
      // is merged in first. Without this, fields "C" with no options and descending fields "C"
      // would lose the flag.
      TIndexOptions all = options;
      if (def->Options().Contains(ixDescending)) all.Include(ixDescending);
      def->SetOptions(all);
      def->SetCompression(compression);
    } catch (...) {
      delete def;
      throw;
    }
  });
  return def;
}

TTabraIndexDef* TTabraIndexDefs::Find(std::string_view name) const {
  auto* def = static_cast<TTabraIndexDef*>(TDefCollection::Find(name));
  if (def == nullptr) DatabaseErrorFmt(SIndexNotFound, name, DataSet());
  return def;
}

void TTabraIndexDefs::Update() {
  if (OnRefresh) OnRefresh();
}

// The pointers are gathered after Update, because OnRefresh may change the collection; ones
// gathered before could be stale.
TTabraIndexDef* TTabraIndexDefs::GetIndexForFields(std::string_view fields, bool caseInsensitive) {
  Update();
  std::vector<TTabraIndexDef*> defs;
  for (int i = 0; i < Count(); ++i) defs.push_back(Items(i));
  return ChooseIndexForFields(defs, fields, caseInsensitive);
}

TTabraIndexDef* TTabraIndexDefs::FindIndexForFields(std::string_view fields) {
  TTabraIndexDef* def = GetIndexForFields(fields, false);
  if (def == nullptr) DatabaseErrorFmt(SNoIndexForFields, fields, DataSet());
  return def;
}

}  // namespace tb
