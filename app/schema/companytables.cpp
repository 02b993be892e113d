/*
 * Turns schema definitions into tables on disk. Each public function hands a list to
 * CreateTablesIn, which reuses one table component for the whole list. A table whose files exist
 * is skipped. For the others the field and index definitions must be filled in before CreateTable
 * runs with the settings. An exception from any step leaves the loop at once, so the tables
 * already created stay.
 */
#include "app/schema/companytables.h"

#include <functional>
#include <memory>
#include <vector>

#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "engine/components/tabratable.h"

namespace tb::company {
namespace {

TFieldType FieldTypeOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::AutoInc: return ftAutoInc;
    case FieldKind::Integer: return ftInteger;
    case FieldKind::String: return ftString;
    case FieldKind::Bcd: return ftBCD;
    case FieldKind::Float: return ftFloat;
    case FieldKind::Boolean: return ftBoolean;
    case FieldKind::Date: return ftDate;
    case FieldKind::Timestamp: return ftDateTime;
    case FieldKind::Memo: return ftMemo;
  }
  return ftUnknown;
}

void AddFields(TTabraFieldDefs& defs, const TableDef& table) {
  // The component still holds the previous table's columns, so without this they would run on into
  // the next table.
  defs.Clear();
  for (const FieldDef& field : table.Fields) {
    TTabraFieldOptions options;
    // Size is a length for String but the decimals for Bcd: a Bcd field of Size 2 keeps two
    // decimal places.
    options.Size = field.Size;
    options.Required = field.Required;
    options.DefaultValue = DefaultValue(field);
    options.Description = std::string(field.Description);
    options.CharCase = field.Case == CharCase::Upper ? fcUpperCase : fcNoChange;
    defs.Add(std::string(field.Name), FieldTypeOf(field.Kind), options);
  }
}

void AddIndexes(TTabraIndexDefs& defs, const TableDef& table) {
  defs.Clear();
  for (const IndexDef& index : table.Indexes) {
    TIndexOptions options;
    if (index.Options.Primary) options.Include(ixPrimary);
    if (index.Options.Unique) options.Include(ixUnique);
    // One descending column is enough to set the option; the DescFields argument below says which
    // columns descend.
    if (!index.DescFields.empty()) options.Include(ixDescending);
    defs.Add(std::string(index.Name), std::string(index.Fields), options,
             std::string(index.DescFields),
             index.Compression == KeyCompression::Full ? icFull : icNone);
  }
}

TTabraTableSettings SettingsFor(const TableDef& table) {
  const CreationParams params = CreationParamsFor(table);
  TTabraTableSettings settings;
  settings.LocaleID = static_cast<uint32_t>(params.Locale);
  settings.UserMajorVersion = static_cast<uint16_t>(params.UserMajorVersion);
  settings.UserMinorVersion = static_cast<uint16_t>(params.UserMinorVersion);
  settings.Encrypted = params.Encrypted;
  settings.Password = params.Password;
  settings.Description = params.Description;
  settings.IndexPageSize = params.IndexPageSize;
  settings.BlobBlockSize = params.BlobBlockSize;
  settings.LastAutoInc = params.LastAutoIncValue;
  return settings;
}

// Creates each table of the list that directory lacks, in the list's order.
template <class Tables>
void CreateTablesIn(const std::string& directory, const Tables& tables) {
  // One component for the whole run, freed on every way out.
  auto table = std::make_unique<TTabraTable>();
  for (const TableDef& def : tables) {
    table->SetDatabaseName(directory);
    table->SetTableName(std::string(def.Name));
    table->SetExclusive(true);
    // Exists asks about the directory and name just set, so it has to follow them. Skipping here
    // leaves the old definitions in place, and the next table to be created clears them.
    if (table->Exists()) continue;
    AddFields(table->FieldDefs(), def);
    AddIndexes(table->IndexDefs(), def);
    table->CreateTable(SettingsFor(def));
  }
}

}  // namespace

void CreateMissingTables(const std::string& directory) {
  std::vector<std::reference_wrapper<const TableDef>> tables;
  // The wrappers convert to const TableDef&, so the same loop serves this list without copying a
  // definition.
  for (const TableDef* def : CompanyTables()) tables.emplace_back(*def);
  CreateTablesIn(directory, tables);
}

void CreateShippedTables(const std::string& directory) { CreateTablesIn(directory, ShippedTables()); }

void CreateTableIfMissing(const std::string& directory, const TableDef& def) {
  CreateTablesIn(directory, std::vector<std::reference_wrapper<const TableDef>>{def});
}

}  // namespace tb::company
