/*
 * Applies the shared settings of the data module's generated components: table names and
 * databases, display formats, look-up links and data sources. Each function only sets properties
 * on objects the caller passes in, and none opens a table.
 */
#include "app/data/dtamodfields.h"

#include "app/data/dtatemp.h"

namespace tb {

void SetUpTableComponent(TTabraTable& table, const char* name, const char* database,
                         std::string_view tableName) {
  table.SetName(name);
  table.SetDatabaseName(database);
  table.SetTableName(std::string(tableName));
  table.SetAutoDisplayLabels(false);
  table.SetCopyOnAppend(false);
}

void ApplyDisplayConventions(TField& field, int size) {
  if (auto* bcd = dynamic_cast<TBCDField*>(&field)) {
    // Only size 4 gets four decimals; any other size gets two. An amount of 1234.5 shows as
    // "1,234.50" but is edited as "1234.50", without the thousands separator.
    if (size == 4) {
      bcd->SetDisplayFormat("#,0.0000;-#,0.0000");
      bcd->SetEditFormat("#0.0000;-#0.0000");
    } else {
      bcd->SetDisplayFormat("#,0.00;-#,0.00");
      bcd->SetEditFormat("#0.00;-#0.00");
    }
  } else if (auto* date = dynamic_cast<TDateField*>(&field)) {
    date->SetDisplayFormat("dd/mm/yyyy");
  }
}

void SetUpLookup(TField& field, TTabraTable& from, const char* key, const char* otherKey,
                 const char* result) {
  field.SetLookupDataSet(&from);
  field.SetKeyFields(key);
  field.SetLookupKeyFields(otherKey);
  field.SetLookupResultField(result);
}

void SetUpDataSource(TDataSource& source, const std::string& name, TTabraTable& table) {
  source.SetName(name);
  source.SetDataSet(&table);
}

}  // namespace tb
