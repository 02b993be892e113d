// Verifying and repairing a table: one pass over its three file headers, its full-text settings,
// every record slot (record ID, record hash, deleted slots, BLOB references and BLOB chains,
// auto-increment values), every index against the records, and the header's counters; then, when
// the indexes do not match the records or a rebuild is asked for, a rebuild of every index.
//
// What must hold:
//   - verify only looks: nothing is written, record buffers are never marked (a record given a
//     new ID while verifying keeps it in a private copy only);
//   - every problem found is logged through the cursor's log callback (TDataCursor::OnLog) with
//     the table's fixed texts, and in repair mode corrected; problems inside the data are never
//     raised, each slot has its own guard;
//   - a second verify after a repair finds nothing;
//   - nothing is lost silently: a record that the index rebuild must remove because it
//     duplicates a unique key is first appended whole (BLOBs included) to the recovery table
//     "<table>_recovered" of the same database (created on first need, no secondary indexes),
//     and the log line names the recovery table; a BLOB recovery of a deleted record that fails
//     leaves the free-block list exactly as it was (the run is unlinked only once it is whole).
//
// Copies the repair can rebuild a header from. Each of the table's three files opens with the
// same common part (format version, engine signature digest); the index and BLOB headers of an
// encrypted table are enciphered, so their copies read in clear only for a table without
// encryption. The data header's counters follow from the file itself (slot count, records) and
// the free list from the slots. The field definitions exist once, in the data file: the index
// file names fields by number only, and the files an alteration keeps under the backup
// extensions hold the definitions of an older table, which the repair does not take. Before
// anything opens the table the repair therefore:
//   - gives a data header whose version or signature is damaged the index file's (else the BLOB
//     file's) sound common part; with neither it stops, "cannot be fixed";
//   - sets a data header's encryption flag from its password check: a check of zeros was never
//     made from a password, and a table whose index or BLOB header reads in clear is not
//     enciphered; a check with no clear copy means an encrypted table;
//   - gives an index or BLOB file with a damaged common part the data file's (not for encrypted
//     tables).
// Damage the repair cannot mend stops it before anything is written, logged as "cannot be
// fixed": a header finding no repair can fix (a field of unknown type, a definition zeroed or
// garbled past its type, offsets no record can hold), a data file that ends inside its header,
// format marks with no sound copy. Verifying reports damaged marks and writes nothing. An index
// file rebuilt in place is guarded by a copy that goes back over it when the repair fails or
// its process dies before the rebuilt file is written whole (tableswap.h).
//
// The cursor must be closed and set for exclusive use (and writable for repair); it is opened in
// maintenance mode for the run and closed again on every way out, which writes the repair's
// changes. Errors of the preconditions (10031, 10253, 11013), of opening the table and outside
// the per-slot guards end the run with that error.
//
// Progress: stepped progress (TDataCursor::OnSteppedProgress) per phase, in the session's
// progress steps, each phase ending with 100.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tb {

class TDataCursor;

struct TRepairOptions {
  bool VerifyOnly = false;         // report only; change nothing
  bool RestampBlobOwners = false;  // a block owned by another BLOB number takes the record's
  bool ForceIndexRebuild = false;  // rebuild every index even when sound
  bool RecoverDeleted = false;     // bring deleted slots back (forces the index rebuild)
};

// True when the table had no problem. Afterwards the table is read whole as a statement reads
// it (ReadWholeTable); when that read fails, the line "Table <name> cannot be read: <error>"
// (", error cannot be fixed" when repairing) is logged, given in `unreadable` when asked for
// (left empty when the table reads), and the answer is False.
bool RepairTable(TDataCursor& cursor, const TRepairOptions& options,
                 std::string* unreadable = nullptr);

// Opens the cursor's table for shared use on a cursor of its own and reads every record in the
// order of its primary index, with the contents of its BLOB fields; the read's error passes.
void ReadWholeTable(TDataCursor& cursor);

// Binary search of an ascending list of record IDs (signed 32-bit compare): True when found;
// position is where the ID is or would be inserted (the first larger ID).
bool FindRecordIDSlot(const std::vector<int32_t>& ids, int32_t id, size_t& position);

// The name of the table a repair copies removed records into.
std::string RecoveryTableName(const std::string& tableName);

}  // namespace tb
