// Recovery of a lost index file.
//
// When a table's index file is missing or cannot be read, the table object creates a new, empty
// one at open and marks itself (TDataTable::IndexFileRecreated). The first cursor to open the
// table then sets up the default indexes in it: slot 0 the default primary index over the
// record ID, rebuilt from every live record of the data file (the record count is recounted on
// the way), and slot 31 an empty full-text definition. The secondary indexes are lost.
//
// The B-tree insertion itself is the primary-key inserter's work; this unit walks the records,
// keeps the counts and definitions and takes the locks.
#pragma once

#include <cstdint>
#include <functional>

namespace tb {

class TDataTable;
class TRecord;

// Called once for every live record, in slot order, with the record's slot number and its
// cached buffer (valid for the call only): inserts the record's key into the primary index.
using TPrimaryKeyInserter = std::function<void(int32_t slot, const TRecord& record)>;

// Walks the data file in slot order: the record count := 0, then for every live record + 1
// and insertKey. The caller holds the table's write lock (or the table exclusively) and has
// emptied slot 0's tree.
void RebuildPrimaryIndex(TDataTable& table, const TPrimaryKeyInserter& insertKey);

// Sets up the default indexes of a table whose index file was just created anew (see above),
// under the table's write lock, and writes the result before releasing it; then clears the
// table's mark. Errors pass on with the lock released and the mark still set.
void RecreateDefaultIndexes(TDataTable& table, const TPrimaryKeyInserter& insertKey);

}  // namespace tb
