// The structure a table component creates or alters: TTabraFieldDefs (one TTabraFieldDef per
// column, with the engine's column attributes beyond the platform's) and TTabraIndexDefs (one
// TTabraIndexDef per index, with descending fields and key compression). They convert to and
// from the platform's TFieldDef and TIndexDef.
//
// Ownership: each collection belongs to the dataset it describes (not owned here) and owns its
// items. Refusals are the platform's database error raised for that dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/db/dbdefs.h"

namespace tb {

enum class TFieldCharCase : uint8_t { fcNoChange, fcLowerCase, fcUpperCase };
using enum TFieldCharCase;

enum class TIndexCompression : uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };
using enum TIndexCompression;

// The size a type starts with: 20 for the strings, 16 for the byte types, 4 for BCD, 10 for
// arrays, 38 for GUIDs, else 0.
int DefaultFieldSize(TFieldType type);

class TTabraFieldDef : public TNamedItem {
 public:
  explicit TTabraFieldDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TTabraFieldDef"; }

  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int value) { fieldNo_ = value; }
  TFieldType DataType() const { return dataType_; }
  // Stores the type and its default size (unchecked).
  void SetDataType(TFieldType value);
  int Size() const { return size_; }
  // Stores the size, then checks it against the type: strings, GUIDs and byte types 1 to 512,
  // BCD up to 32, other types only 0 (0 always passes): "Invalid field size", the value staying.
  void SetSize(int value);
  TFieldAttributes Attributes() const { return attributes_; }
  void SetAttributes(TFieldAttributes value);
  bool Required() const { return attributes_.Contains(faRequired); }
  void SetRequired(bool value);
  const std::string& DefaultValue() const { return defaultValue_; }
  void SetDefaultValue(const std::string& value) { defaultValue_ = value; }
  const std::string& MinValue() const { return minValue_; }
  void SetMinValue(const std::string& value) { minValue_ = value; }
  const std::string& MaxValue() const { return maxValue_; }
  void SetMaxValue(const std::string& value) { maxValue_ = value; }
  const std::string& Description() const { return description_; }
  void SetDescription(const std::string& value) { description_ = value; }
  TFieldCharCase CharCase() const { return charCase_; }
  void SetCharCase(TFieldCharCase value) { charCase_ = value; }
  uint8_t Compression() const { return compression_; }
  void SetCompression(uint8_t value) { compression_ = value; }

  // From a TFieldDef: number, name, type, size, attributes; from a TTabraFieldDef all eleven
  // values; anything else is refused by the platform.
  void Assign(const TPersistent* source) override;

 protected:
  // Into a TFieldDef: number, name, type, size, precision 0, attributes, not internally
  // calculated.
  void AssignTo(TPersistent* dest) const override;

 private:
  TDataSet* DataSetOf() const;

  int fieldNo_ = 0;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  TFieldAttributes attributes_;
  std::string defaultValue_;
  std::string minValue_;
  std::string maxValue_;
  std::string description_;
  TFieldCharCase charCase_ = fcNoChange;
  uint8_t compression_ = 0;
};

// Everything a column is added with beyond name and type.
struct TTabraFieldOptions {
  int Size = 0;
  bool Required = false;
  std::string DefaultValue;
  std::string MinValue;
  std::string MaxValue;
  std::string Description;
  TFieldCharCase CharCase = fcNoChange;
  uint8_t Compression = 0;
};

class TTabraFieldDefs : public TDefCollection {
 public:
  explicit TTabraFieldDefs(TDataSet* dataSet);
  std::string ClassName() const override { return "TTabraFieldDefs"; }

  TTabraFieldDef* Items(int index) const {
    return static_cast<TTabraFieldDef*>(TCollection::Items(index));
  }
  // "Field name missing" for an empty name; a step that fails frees the new item again.
  TTabraFieldDef* Add(const std::string& name, TFieldType dataType,
                      const TTabraFieldOptions& options = {});
  TTabraFieldDef* Add(int fieldNo, const std::string& name, TFieldType dataType,
                      const TTabraFieldOptions& options = {});
  TTabraFieldDef* AddFieldDef() { return static_cast<TTabraFieldDef*>(TCollection::Add()); }
  // Else "Field '%s' not found".
  TTabraFieldDef* Find(std::string_view name) const;
  // Hands Updated to the dataset's platform definitions, refreshes them from the engine and
  // takes the flag back.
  void Update();

 protected:
  using TDefCollection::Update;
};

class TTabraIndexDef : public TNamedItem {
 public:
  explicit TTabraIndexDef(TCollection* collection) : TNamedItem(collection) {}
  std::string ClassName() const override { return "TTabraIndexDef"; }

  // Empty for an expression index.
  std::string Fields() const;
  // A different list (or any list on an expression index) drops ixExpression.
  void SetFields(const std::string& value);
  const std::string& DescFields() const { return descFields_; }
  // A different, non-empty list adds ixDescending.
  void SetDescFields(const std::string& value);
  TIndexOptions Options() const { return options_; }
  // ixDescending without DescFields makes every field descending.
  void SetOptions(TIndexOptions value);
  TIndexCompression Compression() const { return compression_; }
  void SetCompression(TIndexCompression value) { compression_ = value; }

  void Assign(const TPersistent* source) override;

 protected:
  void AssignTo(TPersistent* dest) const override;
  // The name; "<Primary>" for an unnamed primary index.
  std::string GetDisplayName() const override;

 private:
  std::string fields_;
  std::string descFields_;
  TIndexOptions options_;
  TIndexCompression compression_ = icNone;
};

class TTabraIndexDefs : public TDefCollection {
 public:
  explicit TTabraIndexDefs(TDataSet* dataSet);
  std::string ClassName() const override { return "TTabraIndexDefs"; }

  TTabraIndexDef* Items(int index) const {
    return static_cast<TTabraIndexDef*>(TCollection::Items(index));
  }
  // "Duplicate index name '%s'" for a name already there.
  TTabraIndexDef* Add(const std::string& name, const std::string& fields, TIndexOptions options,
                      const std::string& descFields = {}, TIndexCompression compression = icNone);
  TTabraIndexDef* AddIndexDef() { return static_cast<TTabraIndexDef*>(TCollection::Add()); }
  // Else "Index '%s' not found".
  TTabraIndexDef* Find(std::string_view name) const;
  // Refreshes the definitions through the table component's hook (none: nothing).
  void Update();
  std::function<void()> OnRefresh;

  // After a refresh: the first index (neither descending nor an expression index; with
  // caseInsensitive only case-insensitive ones) whose Fields equal the list ignoring case,
  // else the first whose Fields begin with the list followed by ";" or end; null when none.
  TTabraIndexDef* GetIndexForFields(std::string_view fields, bool caseInsensitive);
  // As above (case-sensitive indexes too); "No index for fields '%s'" when none.
  TTabraIndexDef* FindIndexForFields(std::string_view fields);

 protected:
  using TDefCollection::Update;
};

}  // namespace tb
