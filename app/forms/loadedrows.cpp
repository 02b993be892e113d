/*
 * Takes images of table rows and later compares them with what the tables hold. Each Keep method
 * adds one selection (table, key or flag, columns, rows by record), and Compare and Stored run the
 * same selection again through ReadRows and StoredRows. Column names are put in lower case on the
 * way in, so that rows from a dataset, a caller's map and a fresh read can be matched by name. The
 * order of the selections matters: only the first can report a deletion. CheckStoredUnchanged
 * turns the outcome into an exception that ends the save.
 */
#include "app/forms/loadedrows.h"

#include <algorithm>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/services/sqlrun.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

// Dates and logicals count as numbers, so SameValue can compare them by value when the form and
// the table hold the same column in different types.
bool IsNumeric(TVarType t) {
  switch (t) {
    case varSmallint:
    case varInteger:
    case varInt64:
    case varDouble:
    case varCurrency:
    case varDate:
    case varBoolean: return true;
    default: return false;
  }
}

// Whether two values of a column are the same stored value: no value and a blank text alike (the
// engine stores a blank text as null), texts without their trailing blanks, numbers by value.
bool SameValue(const Variant& a, const Variant& b) {
  const auto blank = [](const Variant& v) {
    return v.IsNullOrEmpty() || (v.VarType() == varString && TrimRight(v.AsString()).empty());
  };
  // A blank equals only another blank: null and "  " match, null and "A" do not.
  if (blank(a) || blank(b)) return blank(a) && blank(b);
  // Values of the same type are compared directly, without going through a double, which could not
  // tell some large 64-bit integers apart. Texts are left for the last line because of their
  // trailing blanks.
  if (a.VarType() == b.VarType() && a.VarType() != varString) return a == b;
  // An integer 5 from the form and a double 5.0 from the table are the same value.
  if (IsNumeric(a.VarType()) && IsNumeric(b.VarType())) return a.AsDouble() == b.AsDouble();
  // Also reached by a text set against a number, which are then compared as texts. Only trailing
  // blanks are dropped: "AB  " equals "AB", but " AB" does not.
  return TrimRight(a.AsString()) == TrimRight(b.AsString());
}

// If two fields differ only in the case of their names, the later one replaces the earlier in the
// row.
TStoredRow RowOf(const TDataSet& data) {
  TStoredRow row;
  for (int i = 0; i < data.FieldCount(); ++i) {
    const TField* f = data.Fields()[i];
    row[LowerCase(f->FieldName())] = f->IsNull() ? Variant() : f->AsVariant();
  }
  return row;
}

// Rows are paired by this number, so a row without one cannot be compared; it raises an error here
// and is not skipped.
int32_t RecordOfRow(const TStoredRow& row) {
  const auto it = row.find("record");
  if (it == row.end() || it->second.IsNullOrEmpty()) throw std::logic_error("a kept row has no record");
  return it->second.AsInteger();
}

std::vector<std::string> Lowered(std::vector<std::string> names) {
  for (std::string& n : names) n = LowerCase(n);
  return names;
}

// The names go into the statement's text: the program's own, plain names only.
const std::string& PlainName(const std::string& name) {
  // The ranges are written out so that the locale cannot let further letters through. An empty
  // name is refused too.
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
  if (!plain) throw std::invalid_argument("not a plain name: " + name);
  return name;
}

// Whether the row as stored holds what the image holds, on the columns compared.
bool SameRow(const TStoredRow& image, const TStoredRow& stored, const std::vector<std::string>& columns) {
  // A column missing on either side counts as equal, and that includes a column the caller named
  // but the image does not hold.
  const auto same = [&](const std::string& column) {
    const auto i = image.find(column);
    const auto s = stored.find(column);
    // A column of the image the table lacks (a list's joined column) is not the table's.
    return i == image.end() || s == stored.end() || SameValue(i->second, s->second);
  };
  // Without named columns the image's own are compared, so a column that only the stored row has
  // plays no part.
  if (!columns.empty()) return std::all_of(columns.begin(), columns.end(), same);
  return std::all_of(image.begin(), image.end(), [&](const auto& entry) { return same(entry.first); });
}

// The rows of the table whose keyColumn holds key, as stored now, by record.
std::map<int32_t, TStoredRow> StoredRows(const std::string& database, const std::string& table,
                                         const std::string& keyColumn, int32_t key,
                                         const std::string& flagColumn = {}) {
  auto q = NewQuery("Default", database);
  // Only the checked names become part of the text; the key is passed as a parameter.
  if (!keyColumn.empty()) {
    SetQuerySql(*q, "select * from " + PlainName(table) + " where " + PlainName(keyColumn) + "=:nKey",
                {{"nKey", Variant(key)}});
  } else {
    // The logical column serves as the whole condition. With no flag column either, every row of
    // the table is read.
    SetQuerySql(*q, "select * from " + PlainName(table) + (flagColumn.empty() ? "" : " where " + PlainName(flagColumn)));
  }
  q->Open();
  std::map<int32_t, TStoredRow> rows;
  for (; !q->Eof(); q->Next()) {
    TStoredRow row = RowOf(*q);
    // std::move only casts here; the row is emptied by the assignment itself, after RecordOfRow
    // has read its number.
    rows[RecordOfRow(row)] = std::move(row);
  }
  return rows;
}

}  // namespace

void TLoadedRows::Keep(const std::string& table, int32_t record, const std::map<std::string, Variant>& values,
                       std::vector<std::string> columns) {
  if (record <= 0) return;
  TStoredRow row;
  for (const auto& [name, value] : values) row[LowerCase(name)] = value;
  // Set from the argument whatever the values held, so that the row and its place in Rows agree.
  row["record"] = Variant(record);
  // Compare treats the first selection as the edited record, so a form has to keep that record
  // before its lines.
  sets_.push_back({.Table = table, .KeyColumn = "record", .Key = record, .Columns = Lowered(std::move(columns)),
                   .Rows = {{record, std::move(row)}}});
}

void TLoadedRows::Keep(const std::string& table, int32_t record, const TDataSet& loaded,
                       std::vector<std::string> columns) {
  Keep(table, record, RowOf(loaded), std::move(columns));
}

void TLoadedRows::KeepRows(const std::string& table, const std::string& keyColumn, int32_t key, TDataSet& loaded,
                           std::vector<std::string> columns) {
  TSet set{.Table = table, .KeyColumn = LowerCase(keyColumn), .Key = key, .Columns = Lowered(std::move(columns))};
  // A closed dataset still leaves a selection, with no rows in it; any row stored under the key
  // then counts as a change.
  if (loaded.Active()) {
    loaded.DisableControls();
    // Also runs when a row without a record throws, so the controls are not left disabled.
    auto enable = ScopeExit([&] { loaded.EnableControls(); });
    const TBookmark at = loaded.GetBookmark();
    for (loaded.First(); !loaded.Eof(); loaded.Next()) {
      TStoredRow row = RowOf(loaded);
      set.Rows[RecordOfRow(row)] = std::move(row);
    }
    // The loop leaves the dataset past its last row, so the caller's position is put back; an
    // empty dataset may have no bookmark to return to.
    if (!at.empty() && loaded.BookmarkValid(at)) loaded.GotoBookmark(at);
  }
  sets_.push_back(std::move(set));
}

void TLoadedRows::KeepStored(const std::string& table, const std::string& keyColumn, int32_t key,
                             std::vector<std::string> columns) {
  TSet set{.Table = table, .KeyColumn = LowerCase(keyColumn), .Key = key, .Columns = Lowered(std::move(columns))};
  // The selection has to be filled in first, because ReadRows works from its table and key.
  set.Rows = ReadRows(set);
  sets_.push_back(std::move(set));
}

void TLoadedRows::KeepTable(const std::string& table, std::vector<std::string> columns, const std::string& flagColumn) {
  // KeyColumn stays empty, and this is how StoredRows and Compare recognise a whole table.
  TSet set{.Table = table, .FlagColumn = LowerCase(flagColumn), .Columns = Lowered(std::move(columns))};
  set.Rows = ReadRows(set);
  sets_.push_back(std::move(set));
}

std::vector<std::string> TLoadedRows::Tables() const {
  std::vector<std::string> tables;
  for (const TSet& set : sets_) {
    // Names differing only in case are one table; the spelling kept first is returned.
    const bool listed =
        std::any_of(tables.begin(), tables.end(), [&](const std::string& t) { return SameText(t, set.Table); });
    if (!listed) tables.push_back(set.Table);
  }
  return tables;
}

std::map<int32_t, TStoredRow> TLoadedRows::ReadRows(const TSet& set) const {
  return StoredRows(database_, set.Table, set.KeyColumn, set.Key, set.FlagColumn);
}

TStoredState TLoadedRows::Compare() const {
  TStoredState state = TStoredState::Unchanged;
  for (size_t i = 0; i < sets_.size(); ++i) {
    const TSet& set = sets_[i];
    const std::map<int32_t, TStoredRow> stored = ReadRows(set);
    // The first row kept is the record the form edits (a whole table is no record).
    if (i == 0 && stored.empty() && !set.KeyColumn.empty()) return TStoredState::Deleted;
    if (state == TStoredState::Changed) continue;
    // The count finds added rows and the look-up finds replaced ones. With 1, 2, 3 kept and 1, 2,
    // 4 stored the counts agree, but 3 is not found, so the state is Changed.
    const bool same = stored.size() == set.Rows.size() &&
                      std::all_of(set.Rows.begin(), set.Rows.end(), [&](const auto& entry) {
                        const auto s = stored.find(entry.first);
                        return s != stored.end() && SameRow(entry.second, s->second, set.Columns);
                      });
    if (!same) state = TStoredState::Changed;
  }
  return state;
}

TLoadedRows TLoadedRows::Stored() const {
  TLoadedRows now(database_);
  for (const TSet& set : sets_) {
    // The copy carries over the selection and its columns; only the rows are read afresh.
    TSet taken = set;
    taken.Rows = ReadRows(set);
    // The columns the form loaded stay the ones compared.
    if (taken.Columns.empty() && !set.Rows.empty()) {
      // The fresh read brings every column of the table. Those absent from the first kept row are
      // removed, or the next Compare would cover columns the form had not loaded. When no row was
      // kept there is nothing to go by, and all columns stay.
      for (auto& [record, row] : taken.Rows) {
        std::erase_if(row, [&](const auto& entry) { return !set.Rows.begin()->second.contains(entry.first); });
      }
    }
    now.sets_.push_back(std::move(taken));
  }
  return now;
}

TStoredRow StoredRowOf(const std::string& table, int32_t record, const std::string& database) {
  std::map<int32_t, TStoredRow> rows = StoredRows(database, table, "record", record);
  // A row that was found has at least its record column, so an empty result can only mean that
  // there is none; SetStoredFlag relies on this.
  return rows.empty() ? TStoredRow{} : std::move(rows.begin()->second);
}

bool ReopenListAt(const std::string& list, int32_t record) {
  TTabraQuery* q = FindSharedQuery(list);
  if (q == nullptr || !q->Active()) return false;
  q->Close();
  q->Open();
  // The list has been reopened by now even if the answer is false, as it is for a record of 0 or
  // below.
  return record > 0 && q->Locate("record", Variant(record), {});
}

void CheckStoredUnchanged(const TLoadedRows& loaded) {
  switch (loaded.Compare()) {
    case TStoredState::Unchanged: return;
    // The flag picks the message: false for a changed record, true for a deleted one.
    case TStoredState::Changed: throw EChangedElsewhere(false);
    case TStoredState::Deleted: throw EChangedElsewhere(true);
  }
}

void SetStoredFlag(const std::string& table, const std::string& column, bool on, int32_t record) {
  // An update that matches no row is not an error in SQL, so the row is looked for first;
  // otherwise a deleted record would pass unnoticed.
  if (StoredRowOf(table, record).empty()) throw EChangedElsewhere(true);
  RunSql("update " + table + " set " + column + "=:lOn where record=:nRecord",
         {{"lOn", Variant(on)}, {"nRecord", Variant(record)}});
}

}  // namespace tb
