// The operations that act on a table as a whole: create its files from a full definition,
// delete, rename, copy, empty and optimise (rewrite in the order of one index) it, and the
// renames to backup files that optimisation and restructuring end with.
//
// Each runs on a TDataCursor whose database, table name and Exclusive/ReadOnly flags the caller
// set before the call, on the caller's thread. What must hold:
//   - an active transaction of the database is committed first (forced flush);
//   - operations on a closed table need it closed here (10031) and not open anywhere else: the
//     database refuses a table another cursor, session or process holds open with 11013 (the
//     files' share locks, see platform/os);
//   - a failure part-way leaves no partial files and the original table as it was: a new table
//     whose creation failed is removed again; optimise and copy build their result under a
//     temporary name in a work table and only then swap it in through a swap journal
//     (engine/core/table/tableswap.h), so that a process killed at any point leaves the table
//     wholly old or wholly new and no work file behind once the table is opened again;
//   - optimise holds the table exclusively from its start until the files are swapped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/sql/tabledefcheck.h"

namespace tb {

class TDataCursor;
class TDataDirectory;

// Validates the definition (page and block sizes rounded up to multiples of 8 first) and
// creates the three files. 13060 when the table exists and `replace` is clear; with `replace`
// the table is created anew, empty. The cursor is left closed, also on failure, unless
// `leaveOpen`: then it stays open on the new table (closed when the creation fails).
void CreateTable(TDataCursor& cursor, TTableDefinition definition, bool replace,
                 bool leaveOpen = false);
// The same on the caller's definition, which the checks round and normalise in place (a
// definition built for this creation alone need not be copied: its index slots are 24 KB).
void CreateTableFrom(TDataCursor& cursor, TTableDefinition& definition, bool replace,
                     bool leaveOpen = false);
// A scratch table left open (a canned result) keeps the files its creation opened (the
// default); off, it is closed and opened again like any other table (for comparisons).
void SetScratchTablesOpenAsCreated(bool enable);

// Deletes the closed table's files (its header is read first: 12036 for a foreign file, 10498
// for an encrypted table whose password the session cannot give).
void DeleteTable(TDataCursor& cursor);

// A table of a remote session's database: the server restructures it to the definition (as
// AlterTable does here). With `progress` its progress goes to the cursor's progress callback,
// with `dataLost` its data-lost questions to the cursor's data-lost callback (each when set).
void AlterRemoteTable(TDataCursor& cursor, const TTableDefinition& definition, bool noBackup,
                      bool progress, bool dataLost);

// Renames the closed table's files within its database.
void RenameTable(TDataCursor& cursor, const std::string& newName);

// The closed table's files take the engine's backup extensions, replacing older backups.
void RenameToBackup(TDataCursor& cursor);

// Renames the closed table's files into `target` under `name`.
void MoveTableFiles(TDataCursor& cursor, TDataDirectory& target, const std::string& name);

// Removes every record of the open, exclusive, writable table; its full-text settings survive.
// The cursor stays open before the first record.
void EmptyTable(TDataCursor& cursor);

// Rewrites the closed table in the order of the named index ("" the primary; 10022 for an
// unknown name). Without noBackup the old files stay as backups (.dbk, .ibk, .bbk). Returns
// the number of records copied. Progress goes to the cursor's progress callback in steps of
// the session's progress step, ending with 100. A remote session's server optimises the table
// and does not say how many records it copied: the answer is then 0.
int32_t OptimizeTable(TDataCursor& cursor, const std::string& indexName, bool noBackup);

// Copies the structure (computed columns become stored ones, hidden ones are left out),
// optionally the indexes, and every record the open cursor sees (its order, range and
// filters) to `destTable` in `destDatabase` ("" the cursor's own database, "Memory" the
// in-memory one, else a directory). An existing destination table is replaced. A remote
// session's server makes the copy, into the database it knows by that name ("" the cursor's
// own, "Memory" the session's in-memory one).
void CopyTable(TDataCursor& cursor, const std::string& destDatabase, const std::string& destTable,
               bool copyIndexes);
// The same into a database the caller has open (a server names its databases itself). For a
// remote session's cursor that is a database of the same session (11294 for any other).
void CopyTable(TDataCursor& cursor, TDataDirectory& destDatabase, const std::string& destTable,
               bool copyIndexes);

// Progress in percent of `total` items: reported when it grew by at least `step` (the session's
// progress step) since the last report; Finish reports 100 unless already reported.
class TPercentProgress {
public:
  TPercentProgress(int32_t total, uint16_t step, std::function<void(int32_t)> report);
  void At(int32_t position);
  void Finish();

private:
  void Report(int32_t percent);
  int32_t total_;
  int32_t step_;
  int32_t last_ = 0;
  std::function<void(int32_t)> report_;
};

// One source record into the destination's record buffer: nulls stay null, BLOBs are copied
// whole through open BLOBs (written by the append), other values copied. `positions` maps each
// destination position (index + 1) to its source position. The caller frees both cursors' open
// BLOBs after the append.
void CopyRecordValues(TDataCursor& source, uint8_t* from, TDataCursor& dest, uint8_t* to,
                      const std::vector<int32_t>& positions);

// Runs `body`, which creates and fills the work table of cursor `work` (named for the table it
// becomes by its display name): a file error (read, write, system) of a work file is raised
// again naming that table, whose work files mean nothing to the user, with its cause and
// system error kept (TDataEngine::RaiseRenamed). Errors of other files pass as they are.
void RaisingAsTable(TDataCursor& work, const std::function<void()>& body);

// The definition an open cursor's table was created with (fields, indexes, header settings and
// full-text settings), as optimisation and copies re-create it.
TTableDefinition ReadTableDefinition(TDataCursor& cursor);

}  // namespace tb
