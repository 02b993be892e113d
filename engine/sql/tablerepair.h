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
// Damage the repair cannot mend stops it before anything is written, logged as "cannot be
// fixed": a header finding no repair can fix (a field of unknown type), a data file that ends
// inside its header. A BLOB file whose common header part (format version, engine signature)
// is damaged while the data file's is sound gets the data file's again (not for encrypted
// tables). An index file rebuilt in place is guarded by a copy that goes back over it when the
// repair fails or its process dies before the rebuilt file is written whole (tableswap.h).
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

// True when the table had no problem.
bool RepairTable(TDataCursor& cursor, const TRepairOptions& options);

// Binary search of an ascending list of record IDs (signed 32-bit compare): True when found;
// position is where the ID is or would be inserted (the first larger ID).
bool FindRecordIDSlot(const std::vector<int32_t>& ids, int32_t id, size_t& position);

// The name of the table a repair copies removed records into.
std::string RecoveryTableName(const std::string& tableName);

}  // namespace tb
