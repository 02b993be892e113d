// Field rows and a dataset's current record: the rows load the columns they are bound to from
// the record, give their values back into it, and show the code of the master record a column
// holds (an account's GL code for `glrecno`, a party's code for `arprecno`).
//
// A screen then neither copies a column into a control when it loads nor a control into a column
// when it saves: it names the column once, on the row.
//
// User-interface thread; the look-ups run on "MyData" (or the shared lists when open).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "app/services/numbering.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/rtl/variant.h"
#include "platform/ui/fieldrows.h"

namespace tb {

// The value of a column of the dataset's current record, for TFieldSet::Load. The dataset is
// borrowed: it must stay open while the set loads.
inline std::function<Variant(const std::string& column)> ColumnsOf(TDataSet& record) {
  return [&record](const std::string& column) { return record.FieldByName(column)->AsVariant(); };
}

// Writes each (column, value) into the dataset's current record, which the caller has put in
// edit or insert: text trimmed of blanks at both ends (fixed-width columns), any other value as
// it is (Null or Empty clears the column).
inline void WriteColumnValues(TDataSet& record, const TColumnValues& values) {
  for (const auto& [column, value] : values) {
    TField* field = record.FieldByName(column);
    if (value.VarType() == varString) field->SetAsString(Trim(value.AsString()));
    else field->SetAsVariant(value);
  }
}

// The row's control shows the code of the record its column holds ("" for 0 or none) and gives
// back the record of the code typed (0 when no record has it). The kind is FindRecordByCode's
// ("ardata", "apdata", "stokdat", "glac"); a kind function is asked at each load and each value,
// for a screen that serves either side.
inline TFieldRow& ShowsCodeOf(TFieldRow& row, std::function<std::string()> kind) {
  return row.Maps(
      [kind](const Variant& record) {
        const int32_t r = record.IsNullOrEmpty() ? 0 : record.AsInteger();
        return Variant(r > 0 ? Trim(GetCodeOfRecord(r, kind())) : std::string());
      },
      [kind](const Variant& code) {
        const std::string text = code.IsNullOrEmpty() ? std::string() : Trim(code.AsString());
        return Variant(text.empty() ? 0 : FindRecordByCode(text, kind(), 0));
      });
}
inline TFieldRow& ShowsCodeOf(TFieldRow& row, std::string kind) {
  return ShowsCodeOf(row, [kind = std::move(kind)] { return kind; });
}

}  // namespace tb
