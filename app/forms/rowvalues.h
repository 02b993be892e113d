// Field rows and a dataset's current record: the rows load the columns they are bound to from
// the record, give their values back into it, and show the code of the master record a column
// holds (an account's GL code for `glrecno`, a party's code for `arprecno`).
//
// A screen then neither copies a column into a control when it loads nor a control into a column
// when it saves: it names the column once, on the row.
//
// User-interface thread; the look-ups run on "MyData" (or the shared lists when open).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/services/numbering.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/db/fieldread.h"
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
// edit or insert: text trimmed of blanks at both ends (fixed-width columns) except in a memo
// column, whose blanks and line ends are the user's; any other value as it is (Null or Empty
// clears the column).
inline void WriteColumnValues(TDataSet& record, const TColumnValues& values) {
  for (const auto& [column, value] : values) {
    TField* field = record.FieldByName(column);
    if (value.VarType() == varString && field->DataType() == ftMemo) field->SetAsString(value.AsString());
    else if (value.VarType() == varString) field->SetAsString(Trim(value.AsString()));
    else field->SetAsVariant(value);
  }
}

// A choice the record keeps as one flag column per item, at most one of them set (a GL line's
// GST type: "bdrlf", "bdrcv", ...). The rows bind it under Name, which is no column of the
// record; its value is the index of the chosen item: the first whose flag is True, else the first
// item that no flag marks ("" in Flags), else Empty. A flag the record lacks counts as False.
struct TFlagChoice {
  std::string Name;
  std::vector<std::string> Flags;  // by item; "" for the item that no flag marks
};

// The item of a choice that the dataset's current record holds (see TFlagChoice).
inline Variant ChosenItem(const TDataSet& record, const TFlagChoice& choice) {
  for (size_t i = 0; i < choice.Flags.size(); ++i) {
    if (!choice.Flags[i].empty() && FieldFlag(record, choice.Flags[i])) return Variant(static_cast<int32_t>(i));
  }
  for (size_t i = 0; i < choice.Flags.size(); ++i) {
    if (choice.Flags[i].empty()) return Variant(static_cast<int32_t>(i));
  }
  return {};
}

// ColumnsOf for a record that keeps choices as flags: a choice's name gives its chosen item. The
// dataset is borrowed: it must stay open while the set loads.
inline std::function<Variant(const std::string& column)> ColumnsOf(TDataSet& record, std::vector<TFlagChoice> choices) {
  return [&record, choices = std::move(choices)](const std::string& column) {
    for (const TFlagChoice& choice : choices) {
      if (choice.Name == column) return ChosenItem(record, choice);
    }
    return record.FieldByName(column)->AsVariant();
  };
}

// WriteColumnValues for a record that keeps choices as flags: a choice's value sets the chosen
// item's flag and clears the other items' (Empty clears them all); the other values as
// WriteColumnValues writes them.
inline void WriteColumnValues(TDataSet& record, const TColumnValues& values, const std::vector<TFlagChoice>& choices) {
  TColumnValues columns;
  for (const auto& entry : values) {
    const auto& [name, value] = entry;
    const auto choice =
        std::find_if(choices.begin(), choices.end(), [&entry](const TFlagChoice& c) { return c.Name == entry.first; });
    if (choice == choices.end()) {
      columns.push_back(entry);
      continue;
    }
    const int32_t item = value.IsNullOrEmpty() ? -1 : value.AsInteger();
    for (size_t i = 0; i < choice->Flags.size(); ++i) {
      if (!choice->Flags[i].empty()) record.FieldByName(choice->Flags[i])->SetAsBoolean(static_cast<int32_t>(i) == item);
    }
  }
  WriteColumnValues(record, columns);
}

// How a code field finds its records: the code of a record (asked only for a record above 0;
// "" when none has it) and the record of a code (asked only for a code that is not blank; 0 when
// none has it). Each screen passes the look-ups of its own table.
struct TCodeLookup {
  std::function<std::string(int32_t record)> CodeOf;
  std::function<int32_t(const std::string& code)> RecordOf;
};

// The row's control shows the code of the record its column holds ("" for 0 or none), trimmed,
// and gives back the record of the code typed, trimmed (0 for a blank code or when no record has
// it). The one place that maps a record column to the code a field shows.
inline TFieldRow& ShowsCodeOf(TFieldRow& row, TCodeLookup lookup) {
  return row.Maps(
      [codeOf = lookup.CodeOf](const Variant& record) {
        const int32_t r = record.IsNullOrEmpty() ? 0 : record.AsInteger();
        return Variant(r > 0 ? Trim(codeOf(r)) : std::string());
      },
      [recordOf = lookup.RecordOf](const Variant& code) {
        const std::string text = code.IsNullOrEmpty() ? std::string() : Trim(code.AsString());
        return Variant(text.empty() ? 0 : recordOf(text));
      });
}
// The same with the master-record look-ups of a kind (FindRecordByCode's "ardata", "apdata",
// "stokdat", "glac"); a kind function is asked at each load and each value, for a screen that
// serves either side.
inline TFieldRow& ShowsCodeOf(TFieldRow& row, std::function<std::string()> kind) {
  return ShowsCodeOf(row, TCodeLookup{[kind](int32_t record) { return GetCodeOfRecord(record, kind()); },
                                      [kind](const std::string& code) { return FindRecordByCode(code, kind(), 0); }});
}
inline TFieldRow& ShowsCodeOf(TFieldRow& row, std::string kind) {
  return ShowsCodeOf(row, [kind = std::move(kind)] { return kind; });
}

}  // namespace tb
