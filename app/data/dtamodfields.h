// How the generated table components of the data module (dtamod_tables.cpp) set themselves up:
// the settings every component shares, its persistent data fields with their display
// conventions, and its look-up and calculated fields. Used by the generated code only.
#pragma once

#include <string>

#include "engine/components/tabratable.h"
#include "platform/db/datasource.h"
#include "platform/db/fieldkinds.h"

namespace tb {

// Session "Default", the database, the table name, no display labels and no copy on append.
void SetUpTableComponent(TTabraTable& table, const char* name, const char* database,
                         std::string_view tableName);

// The display conventions of a persistent field of `size` decimals (BCD) or characters
// (strings): amounts "#,0.00;-#,0.00" (edit "#0.00;-#0.00"), four-decimal values the same with
// four decimals, dates "dd/mm/yyyy".
void ApplyDisplayConventions(TField& field, int size);

// A persistent data field owned and shown by table.
template <class TFieldClass>
TFieldClass* AddDataField(TTabraTable& table, const char* name, const char* fieldName,
                          const char* origin, int size) {
  auto* field = new TFieldClass(&table);
  field->SetName(name);
  field->SetFieldName(fieldName);
  field->SetOrigin(origin);
  ApplyDisplayConventions(*field, size);
  field->SetDataSet(&table);
  return field;
}

// A look-up (fkLookup) or calculated (fkCalculated) field; size: characters of a text.
template <class TFieldClass>
TFieldClass* AddExtraField(TTabraTable& table, const char* name, const char* fieldName,
                           TFieldKind kind, int size) {
  auto* field = new TFieldClass(&table);
  field->SetName(name);
  field->SetFieldName(fieldName);
  if (size > 0 && field->DataType() == ftString) field->SetSize(size);
  field->SetFieldKind(kind);
  field->SetDataSet(&table);
  return field;
}

// The look-up: the record of `from` whose otherKey equals this record's key gives result.
void SetUpLookup(TField& field, TTabraTable& from, const char* key, const char* otherKey,
                 const char* result);

// Names the data source and points it at its table.
void SetUpDataSource(TDataSource& source, const std::string& name, TTabraTable& table);

}  // namespace tb
