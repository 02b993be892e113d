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
// Room for a bookmark read from a client: BookmarkBytes, and at least what the engine writes.
size_t BookmarkCapacity(const TDataCursor& cursor);
// The bookmark of the cursor's current position, BookmarkBytes long.
std::vector<uint8_t> CurrentBookmark(const TDataCursor& cursor);

// Statuses in byte 0 of a record a block write hands back.
inline constexpr uint8_t BlockDone = 0, BlockGone = 1, BlockFailed = 2;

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
// Forward from the record with sequence number `first` (1-based) on.
int32_t ReadAbsoluteRecordBlock(TDataCursor& cursor, int32_t first, int32_t wanted,
                                TRecordBlock& block);
// Forward from `offset` records after the bookmark (0: the bookmark's record itself); a
// bookmark that is not found reads nothing and answers 8706. With `back` the cursor returns to
// the bookmark afterwards.
int32_t ReadBookmarkRecordBlock(TDataCursor& cursor, const uint8_t* bookmark, int32_t offset,
                                bool back, int32_t wanted, TRecordBlock& block);

// The records of the bookmarks read again, after a forced change check so that other
// sessions' changes show: a record no longer found comes back cleared; each bookmark becomes
// that of the record read.
void RefreshRecordBlock(TDataCursor& cursor, int32_t count, std::vector<uint8_t>& records,
                        std::vector<uint8_t>& bookmarks);
// Puts the cursor on the bookmark's record and takes it for editing; `record` is the client's
// image and becomes the stored one. 8708 when the record is gone; a record another user changed
// since the client read it raises 8708.
int32_t PrepareBlockUpdate(TDataCursor& cursor, const uint8_t* bookmark,
                           std::vector<uint8_t>& record);
// Deletes the records of the bookmarks in order. Each record of `records` (the client's image)
// comes back with its outcome in its header: byte 0 the status (BlockGone: deleted, or not
// found and zero-filled; BlockFailed: the engine refused), bytes 1-4 the engine code (8708 not
// found, 0 deleted, or the refusal's code, 8708 for a record another user changed since the
// client read it). The result is the first slot's non-zero code, 0 when all were deleted.
int32_t DeleteRecordBlock(TDataCursor& cursor, int32_t count, std::vector<uint8_t>& records,
                          const std::vector<uint8_t>& bookmarks);

}  // namespace tb
