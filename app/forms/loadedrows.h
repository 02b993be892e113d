// TLoadedRows: the shared rows an entry form loaded for change, kept as it loaded them, so that
// its save can tell whether another workstation changed or deleted them in the meantime.
//
// Two workstations may open the same record for change. Each form writes its whole row back, so
// without a check the later save would silently undo the earlier one. The form keeps what it
// loaded here (TEntryForm::LoadedRows); SaveInTransaction (savetx.h) then reads the stored rows
// again inside the saving transaction, under its lock, before the work runs, and refuses the save
// when they differ from the image (EChangedElsewhere), or when the record is gone. Once the work
// ran, the rows as the save left them become the image, so that the form's own next save (a form
// that stays open on the record) is not taken for another workstation's.
//
// An image is a selection of rows: the one row of a record (the first kept is the record the form
// edits: its absence is a deletion), or every row whose key column holds a value (a document's
// lines by their header's record), compared row by row by their `record`. A row is compared on
// the columns the form loaded that the table has (a column a list query joined or computed is
// not the table's and is left out), or on the columns the form names (those its save writes, so
// that a change of a column it never writes, such as a balance a posting keeps, does not refuse
// it). No column is added to any table: tables written by earlier versions of the program open
// as they are.
//
//   // after loading the record from the list
//   LoadedRows().Clear();
//   LoadedRows().Keep("ardata", record_, row_, PartySaveColumns(side_));
//
// An image reads one database of session "Default": the company's ("MyData") unless it is made
// for another (the program directory's company list, kProgramDatabase). SaveInTransaction checks
// a form's own image (company rows); a form that changes rows of another database keeps its own
// image of them and checks it inside the transaction it writes them in (CheckStoredUnchanged).
//
// User-interface thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/variant.h"

namespace tb {

class TDataSet;

inline constexpr const char* SRecordChangedElsewhere =
    "This record was changed at another workstation after you opened it. Your changes were not saved; the record "
    "as stored is shown again.";
inline constexpr const char* SRecordDeletedElsewhere =
    "This record was deleted at another workstation after you opened it. Your changes were not saved.";

// The save met rows that another workstation changed (or deleted) since the form loaded them.
class EChangedElsewhere : public ERefusal {
 public:
  explicit EChangedElsewhere(bool deleted)
      : ERefusal(deleted ? SRecordDeletedElsewhere : SRecordChangedElsewhere), Deleted(deleted) {}
  bool Deleted;
};

// A row by its column names (lower case).
using TStoredRow = std::map<std::string, Variant>;

// How the stored rows stand against the image.
enum class TStoredState : uint8_t { Unchanged, Changed, Deleted };

class TLoadedRows {
 public:
  explicit TLoadedRows(std::string database = "MyData") : database_(std::move(database)) {}

  // The record's row as the form loaded it (column -> value; case of the names does not matter).
  // columns: the columns compared; empty: every column given that the table has. A record of 0
  // or below (a new entry) keeps nothing.
  void Keep(const std::string& table, int32_t record, const std::map<std::string, Variant>& values,
            std::vector<std::string> columns = {});
  // The same from the current record of a dataset (every field of it).
  void Keep(const std::string& table, int32_t record, const TDataSet& loaded, std::vector<std::string> columns = {});
  // Every row of the table whose keyColumn holds key, as the dataset holds them (all its
  // records; the dataset's position is kept). Each row needs its `record`.
  void KeepRows(const std::string& table, const std::string& keyColumn, int32_t key, TDataSet& loaded,
                std::vector<std::string> columns = {});
  // The rows of the table whose keyColumn holds key, read from the table now: for a form that
  // shows them from elsewhere (a row the form reads itself just before).
  void KeepStored(const std::string& table, const std::string& keyColumn, int32_t key,
                  std::vector<std::string> columns = {});
  // Every row of the table (flagColumn: only those where that logical column is set), read from
  // the table now: for a screen whose save replaces them all with its working copy (opening
  // balances). Such a selection is no record: rows gone from it are a change, not a deletion.
  void KeepTable(const std::string& table, std::vector<std::string> columns, const std::string& flagColumn = {});
  void Clear() { sets_.clear(); }
  bool Empty() const { return sets_.empty(); }
  // The tables the image reads, each once, in the order kept.
  std::vector<std::string> Tables() const;

  // How the stored rows stand now (read from the tables; to be atomic with a save, call inside
  // its transaction).
  TStoredState Compare() const;
  // The image of the rows as stored now (same selections, same columns).
  TLoadedRows Stored() const;

 private:
  struct TSet {
    std::string Table;
    std::string KeyColumn;  // empty: a whole table (or its rows with FlagColumn set)
    int32_t Key = 0;
    std::string FlagColumn;
    std::vector<std::string> Columns;  // compared (lower case); empty: those of the rows
    std::map<int32_t, TStoredRow> Rows;  // by record
  };
  std::map<int32_t, TStoredRow> ReadRows(const TSet& set) const;
  std::string database_;
  std::vector<TSet> sets_;
};

// The row of the table's record as stored now; empty when there is none.
TStoredRow StoredRowOf(const std::string& table, int32_t record, const std::string& database = "MyData");

// The shared list query (by name) reopened, so that it shows the rows as stored now, and standing
// on the record: for a form that loads its record from the list. False when the list is not open
// or no longer holds the record.
bool ReopenListAt(const std::string& list, int32_t record);

// Inside the saving transaction: EChangedElsewhere unless the stored rows match the image.
void CheckStoredUnchanged(const TLoadedRows& loaded);

// Inside a list command's transaction: sets one logical column of the table's record (a list's
// Lock, Hide or Uncancel, which write only the user's choice), or raises EChangedElsewhere(true)
// when another workstation deleted the record since the list read it, so that nothing of the
// command (its user-log row) is written and the user is told.
void SetStoredFlag(const std::string& table, const std::string& column, bool on, int32_t record);

}  // namespace tb
