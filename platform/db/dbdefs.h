// Definitions that describe a dataset's structure: TNamedItem, TDefCollection, TFieldDef(s),
// TIndexDef(s).
//
// Ownership: a TDefCollection is owned by the dataset it describes (TDataSet holds its
// FieldDefs and subclasses hold their IndexDefs); the collection owns its items. The dataset
// must outlive the collection (it does, being the owner).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/classes.h"
#include "platform/db/dbtypes.h"
#include "platform/db/nameindex.h"
#include "platform/rtl/strutils.h"

namespace tb {

class TDataSet;
class TField;
class TComponent;

// A collection item with a Name. Inside a TDefCollection names are unique (case-insensitive):
// a duplicate raises EDatabaseError "Duplicate name '%s' in %s" (the collection's class name).
class TNamedItem : public TCollectionItem {
 public:
  explicit TNamedItem(TCollection* collection) : TCollectionItem(collection) {}
  ~TNamedItem() override;
  std::string ClassName() const override { return "TNamedItem"; }
  const std::string& Name() const { return name_; }
  virtual void SetName(const std::string& value);

 protected:
  // The name, or the base display name when the name is empty.
  std::string GetDisplayName() const override;
  void SetDisplayName(const std::string& value) override { SetName(value); }

 private:
  std::string name_;
};

// The collection of definitions of one dataset. Updated says the definitions are those of the
// dataset's current structure (cleared by every change of the list).
class TDefCollection : public TCollection {
 public:
  TDefCollection(TDataSet* dataSet, std::function<TCollectionItem*(TCollection*)> itemFactory);
  std::string ClassName() const override { return "TDefCollection"; }

  TDataSet* DataSet() const { return dataSet_; }
  bool Updated() const { return updated_; }
  void SetUpdated(bool value) { updated_ = value; }
  // Position of the item of that name (case-insensitive), -1 when none.
  int IndexOf(std::string_view name) const;
  TNamedItem* Find(std::string_view name) const;
  std::vector<std::string> GetItemNames() const;

  // Fired after each change of the list (the dataset refreshes its field list here).
  std::function<void(TDefCollection&)> OnUpdate;

 protected:
  // Clears Updated (outside dataset-driven refreshes), fires OnUpdate, then the base.
  void Update(TCollectionItem* item) override;

 private:
  friend class TNamedItem;
  TDataSet* dataSet_;  // not owned: the owner of this collection
  bool updated_ = false;
  TNameIndex<TNamedItem> names_;  // kept by TNamedItem's SetName and destructor
};

// One column of a dataset's structure.
class TFieldDef : public TNamedItem {
 public:
  explicit TFieldDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TFieldDef"; }

  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int value) { fieldNo_ = value; }
  TFieldType DataType() const { return dataType_; }
  // Stores the type and the type's default size: 20 for ftString, ftFixedChar, ftWideString;
  // 16 for ftBytes, ftVarBytes; 4 for ftBCD; 10 for ftArray; 38 for ftGuid; 0 otherwise.
  virtual void SetDataType(TFieldType value);
  int Size() const { return size_; }
  virtual void SetSize(int value);
  int Precision() const { return precision_; }
  void SetPrecision(int value) { precision_ = value; Changed(false); }
  TFieldAttributes Attributes() const { return attributes_; }
  virtual void SetAttributes(TFieldAttributes value);
  bool Required() const { return attributes_.Contains(faRequired); }
  void SetRequired(bool value);
  bool InternalCalcField() const { return internalCalcField_; }
  void SetInternalCalcField(bool value) { internalCalcField_ = value; }

  // Creates the field this definition describes (class by DataType through the dataset's
  // GetFieldClass), owned by owner, bound to the collection's dataset. A type without a field
  // class raises "Field '%s' is of an unknown type".
  TField* CreateField(TComponent* owner);
  void Assign(const TPersistent* source) override;

 private:
  int fieldNo_ = 0;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int precision_ = 0;
  TFieldAttributes attributes_;
  bool internalCalcField_ = false;
};

class TFieldDefs : public TDefCollection {
 public:
  explicit TFieldDefs(TDataSet* dataSet);
  std::string ClassName() const override { return "TFieldDefs"; }

  TFieldDef* Items(int index) const { return static_cast<TFieldDef*>(TCollection::Items(index)); }
  // A definition appended in one update bracket; an empty name raises "Field name missing".
  TFieldDef* Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
  TFieldDef* AddFieldDef() { return static_cast<TFieldDef*>(TCollection::Add()); }
  // The definition of that name, else "Field '%s' not found" (for the dataset).
  TFieldDef* Find(std::string_view name) const;
  // Refreshes the definitions from the open or openable dataset (its InitFieldDefs) unless
  // they are Updated.
  virtual void Update();

 protected:
  using TDefCollection::Update;
};

class TIndexDef : public TNamedItem {
 public:
  explicit TIndexDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TIndexDef"; }

  // Field names separated by ";".
  const std::string& Fields() const { return fields_; }
  virtual void SetFields(const std::string& value);
  const std::string& DescFields() const { return descFields_; }
  virtual void SetDescFields(const std::string& value);
  const std::string& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(const std::string& value) { caseInsFields_ = value; Changed(false); }
  const std::string& Expression() const { return expression_; }
  void SetExpression(const std::string& value) { expression_ = value; Changed(false); }
  TIndexOptions Options() const { return options_; }
  virtual void SetOptions(TIndexOptions value);
  const std::string& Source() const { return source_; }
  void SetSource(const std::string& value) { source_ = value; }
  void Assign(const TPersistent* source) override;

 private:
  std::string fields_;
  std::string descFields_;
  std::string caseInsFields_;
  std::string expression_;
  std::string source_;
  TIndexOptions options_;
};

// The index that serves a field list ("A;B"), shared by every kind of index definition (Def
// has Fields() and Options()): candidates are the definitions in order without ixDescending and
// ixExpression (with caseInsensitive, only those with ixCaseInsensitive); the first whose Fields
// equal the list (case-insensitive) answers; else the first whose Fields begin with the list
// followed by ";"; else null.
template <typename Def>
Def* ChooseIndexForFields(const std::vector<Def*>& defs, std::string_view fields,
                          bool caseInsensitive) {
  std::vector<Def*> candidates;
  for (Def* def : defs) {
    const TIndexOptions o = def->Options();
    if (o.Contains(ixDescending) || o.Contains(ixExpression)) continue;
    if (caseInsensitive && !o.Contains(ixCaseInsensitive)) continue;
    candidates.push_back(def);
  }
  for (Def* def : candidates)
    if (SameText(def->Fields(), fields)) return def;
  for (Def* def : candidates) {
    const std::string f = def->Fields();
    if (f.size() > fields.size() && f[fields.size()] == ';' &&
        SameText(std::string_view(f).substr(0, fields.size()), fields))
      return def;
  }
  return nullptr;
}

class TIndexDefs : public TDefCollection {
 public:
  explicit TIndexDefs(TDataSet* dataSet);
  std::string ClassName() const override { return "TIndexDefs"; }

  TIndexDef* Items(int index) const { return static_cast<TIndexDef*>(TCollection::Items(index)); }
  // An existing name raises "Duplicate index name '%s'".
  TIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options);
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  // Else "Index '%s' not found".
  TIndexDef* Find(std::string_view name) const;
  // Else "No index for fields '%s'".
  TIndexDef* FindIndexForFields(std::string_view fields);
  // Exact match of Fields first, then an index whose Fields begin with the list followed by
  // ";"; descending and expression indexes never answer; with caseInsensitive only indexes
  // holding ixCaseInsensitive. Null when none.
  virtual TIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
  // Refreshes from the dataset (its UpdateIndexDefs).
  virtual void Update();

 protected:
  using TDefCollection::Update;
};

}  // namespace tb
