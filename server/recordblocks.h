// Record blocks: several records of a cursor read in one server round trip. The server runs
// these on its own cursor for the block requests of a remote cursor.
//
// Each read fills `records` (RecordBytes(cursor) per record, back to back) and `bookmarks`
// (BookmarkBytes(cursor) each) and answers 0, or the status that ended the block early: 8706 at
// the end going forward, 8705 at the beginning going backward. Records come back in table order
// whichever way the block was read. Every read runs between the change check and the read unlock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tb {

class TDataCursor;

// A cursor's bookmark: the record number (4 bytes) in physical order, else its active key.
size_t BookmarkBytes(const TDataCursor& cursor);
size_t RecordBytes(const TDataCursor& cursor);
// The bookmark of the cursor's current position, BookmarkBytes long.
std::vector<uint8_t> CurrentBookmark(const TDataCursor& cursor);

struct TRecordBlock {
  int32_t Count = 0;  // records filled
  std::vector<uint8_t> Records;
  std::vector<uint8_t> Bookmarks;
};

// From the first record on.
int32_t ReadFirstRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block);
// Forward from the current position.
int32_t ReadNextRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block);
// Backward from the current position.
int32_t ReadPriorRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block);
// From the last record backward.
int32_t ReadLastRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block);

}  // namespace tb
