// Altering a table's structure: an existing table takes a new complete definition (fields,
// indexes, full-text index and table settings) and keeps its records.
//
// The least work that reaches the new definition is chosen:
//   - a full restructure when the record layout or a storage setting changes (encryption,
//     password, index page size, BLOB block size, locale, field count, any field's stored rules):
//     every record is copied into a work table of the new definition, which then takes the
//     table's name (the old files kept under the backup extensions unless NoBackup);
//   - an index rebuild when only indexes or full-text settings change: the index file is backed
//     up, the changed indexes are emptied, redefined and built again from the records;
//   - otherwise a descriptive update: names, descriptions, default/minimum/maximum texts, index
//     names and header settings are rewritten in place.
//
// Fields are matched by field number, never by name or position: a new definition carrying an
// existing field's number receives that field's values, one with a number no field has (or 0,
// which takes the next free number) is a new, empty field, and an existing field whose number
// no new definition carries is dropped. After a full restructure the fields are numbered 1 to n
// in their new order and the index definitions follow.
//
// What must hold:
//   - the table is untouched until the new files are complete: a full restructure writes a
//     work table that is discarded on a stop, a failure or a kill part-way, and swaps it in
//     through the table's swap journal (engine/core/table/tableswap.h), holding the table
//     exclusively from its start until the swap is done; a write error of the work table (a
//     full disk) stops the alteration and leaves the table as it was, it is never taken for a
//     record that lost data; an index rebuild
//     runs as a transaction of the table, committed through the database's journal only when
//     every key is in, so that a kill part-way leaves the index file as it was (its pages stay
//     in memory until the commit);
//   - every lost value is reported through the cursor's data-lost callback (TDataLossCause,
//     context text; the callback may stop the alteration or stop the questions), and no record
//     is lost silently: the caller decides whether a loss is accepted, and the old table's
//     files stay under the backup extensions unless no backup was asked; the alteration makes
//     no other table;
//   - a stop leaves the table and its definition as they were;
//   - a restructure that must drop records because of duplicate keys is always a full
//     restructure (the index-only path falls back to it), so the original data file is never
//     changed in place.
//
// The cursor must be closed, exclusive and writable (10031, 10253, 11013); it is opened for the
// work and closed again on every way out.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/sql/tabledefcheck.h"

namespace tb {

class TDataCursor;

// Why a value or a record did not reach the altered table (the data-lost callback's cause).
enum TDataLossCause : int32_t {
  dlUnknown = 0,            // any other error while writing a record or building keys
  dlKeyViolation = 1,       // 9729; context: the index name
  dlValidityCheckFail = 2,  // 9730 to 9732; context: the field name
  dlFieldDeletion = 3,      // an existing field has no new definition; context: its name
  dlFieldConversion = 4,    // a value does not convert (or would be cut); context: field name
};

struct TAlterOptions {
  bool NoBackup = false;         // the old files are deleted instead of kept as backups
  bool ProgressHandled = false;  // tell a server the caller handles progress (no local effect)
  bool DataLostHandled = false;  // tell a server the caller handles data loss (no local effect)
};

// Gives the closed table of `cursor` the new definition. A LastAutoInc of -1 keeps the table's
// value; full-text settings not given keep the table's. Validation errors are raised before
// anything changes; a stop through the data-lost callback is not an error.
void AlterTable(TDataCursor& cursor, TTableDefinition definition,
                const TAlterOptions& options = {});

// True when the record layout or the stored rules of the field change: number, type, a plain
// integer becoming auto-increment, stored size or decimals, required flag, character case,
// compression, or the minimum, maximum or default text (compared ignoring case). Name and
// description are descriptive only.
bool FieldDefChanged(const TFieldDefinition& oldDef, const TFieldDefinition& newDef);

// True when the index must be built again: key size, field count, case option, unique flag,
// compression, or any key field entry, its descending flag, or the field it names (per
// FieldDefChanged). A key field the new fields do not have raises 9985 naming its number.
bool IndexDefChanged(const TIndexDefinition& oldIndex, const TIndexDefinition& newIndex,
                     std::span<const TFieldDefinition> oldFields,
                     std::span<const TFieldDefinition> newFields, const TErrorItems& where);

// Every index definition's field numbers (slots 0 to the secondary count and 31) become the
// positions of those fields, then each field takes its position as its number. RecordID and
// RecordHash entries stay.
void RenumberDefinitions(TTableDefinition& definition);
void MapIndexFieldNumbers(TIndexDefinition& index, std::span<const TFieldDefinition> fields);

}  // namespace tb
