/*
 * Looks the table up in the schema and gives each bound single-line edit the declared size of its
 * string column, matching column names without regard to case.
 */
#include "app/forms/columnwidths.h"

#include "app/schema/schema.h"
#include "app/schema/shippedtables.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/edits.h"

namespace tb {

void LimitToColumnWidths(const TFieldSet& fields, std::string_view table) {
  const company::TableDef* def = company::FindAnyTable(table);
  if (def == nullptr) return;
  for (const TFieldRow& row : fields.Rows()) {
    if (row.Column.empty() || row.Control == nullptr) continue;
    const TControlKind kind = row.Control->Kind();
    if (kind != TControlKind::Edit && kind != TControlKind::MaskEdit) continue;
    auto* edit = dynamic_cast<TCustomEdit*>(row.Control);
    // A maximum of 0 means no limit yet; one set by an earlier call counts as the edit's own.
    if (edit == nullptr || edit->MaxLength() > 0) continue;
    for (const company::FieldDef& field : def->Fields) {
      if (field.Kind == company::FieldKind::String && SameText(field.Name, row.Column)) {
        edit->SetMaxLength(field.Size);
        break;
      }
    }
  }
}

}  // namespace tb
