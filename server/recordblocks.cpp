/*
 * Reads, refreshes and deletes runs of records on a server cursor, so that one request can carry
 * many records. The block reads place the cursor and then share one forward or one backward loop,
 * which moves before it reads and so leaves the cursor on the last record delivered unless it ran
 * into an end. That position is what lets the next block continue. Records and bookmarks are
 * packed arrays with strides of RecordBytes and BookmarkBytes, so the cursor's order must not
 * change between filling an array and walking it.
 */
#include "server/recordblocks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/table/datasession.h"
#include "engine/storage/base/engerror.h"

namespace tb {

// This is the stride of the bookmark arrays, never less than 4: an index order reporting a size of
// 2 still gets 4-byte slots.
size_t BookmarkBytes(const TDataCursor& cursor) {
  return cursor.IsPhysicalOrder() ? 4 : size_t(std::max(cursor.GetBookmarkSize(), 4));
}

size_t RecordBytes(const TDataCursor& cursor) { return size_t(cursor.GetRecordSize()); }

// In physical order the two sizes can differ: with a reported size of 20 a bookmark takes 4 bytes
// but its buffer gets 20, because GetBookmark is handed a bare pointer and no length.
size_t BookmarkCapacity(const TDataCursor& cursor) {
  return std::max<size_t>(BookmarkBytes(cursor), size_t(std::max(cursor.GetBookmarkSize(), 4)));
}

std::vector<uint8_t> CurrentBookmark(const TDataCursor& cursor) {
  std::vector<uint8_t> mark(BookmarkCapacity(cursor));
  cursor.GetBookmark(mark.data());
  // Cut to the stride, so that bookmarks appended one after another stay evenly spaced.
  mark.resize(BookmarkBytes(cursor));
  return mark;
}

namespace {

void AppendCurrent(TDataCursor& cursor, TRecordBlock& block) {
  const uint8_t* record = cursor.GetRecordBuffer();
  block.Records.insert(block.Records.end(), record, record + RecordBytes(cursor));
  const std::vector<uint8_t> mark = CurrentBookmark(cursor);
  block.Bookmarks.insert(block.Bookmarks.end(), mark.begin(), mark.end());
  ++block.Count;
}

void StartBlock(const TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  block.Count = 0;
  block.Records.clear();
  block.Bookmarks.clear();
  // Room is reserved for the records wanted, not those found, so the caller bounds the count
  // first, as DoReadAbsoluteRecordBlock does with CapRecords. A negative count reserves nothing.
  block.Records.reserve(RecordBytes(cursor) * size_t(std::max(wanted, 0)));
}

int32_t ReadRecordsForward(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  for (int32_t i = 0; i < wanted; ++i) {
    // BOF stands before the first record, so the first move goes onto it; from a record the move
    // is one further, and at EOF there is none.
    if (cursor.BOF) {
      cursor.MoveToFirst();
    } else if (!cursor.EOF_) {
      cursor.MoveBy(1);
    }
    cursor.ReadCurrentRecord(1);
    cursor.SkipRejectedRecords(1);
    // Leaves before the append, so the block keeps just the records already read.
    if (cursor.EOF_) return TABRA_EOF;
    AppendCurrent(cursor, block);
  }
  return 0;
}

int32_t ReadRecordsBackward(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  int32_t result = 0;
  for (int32_t i = 0; i < wanted; ++i) {
    if (cursor.EOF_) {
      cursor.MoveToLast();
    } else if (!cursor.BOF) {
      cursor.MoveBy(-1);
    }
    cursor.ReadCurrentRecord(2);
    cursor.SkipRejectedRecords(2);
    if (cursor.BOF) {
      result = TABRA_BOF;
      // Leaves the loop but not the function: a partly filled block must still be turned round
      // below.
      break;
    }
    AppendCurrent(cursor, block);
  }
  // Read nearest first; handed back in table order.
  const size_t rs = RecordBytes(cursor);
  const size_t bs = BookmarkBytes(cursor);
  // Swaps whole slots from both ends inward. With three records, slots 0 and 2 change places and
  // slot 1 stays; a count of 0 or 1 swaps nothing.
  for (int32_t a = 0, b = block.Count - 1; a < b; ++a, --b) {
    std::swap_ranges(block.Records.begin() + std::ptrdiff_t(size_t(a) * rs),
                     block.Records.begin() + std::ptrdiff_t(size_t(a + 1) * rs),
                     block.Records.begin() + std::ptrdiff_t(size_t(b) * rs));
    std::swap_ranges(block.Bookmarks.begin() + std::ptrdiff_t(size_t(a) * bs),
                     block.Bookmarks.begin() + std::ptrdiff_t(size_t(a + 1) * bs),
                     block.Bookmarks.begin() + std::ptrdiff_t(size_t(b) * bs));
  }
  return result;
}

}  // namespace

int32_t ReadFirstRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  StartBlock(cursor, wanted, block);
  return cursor.ReadOperation([&] {
    cursor.MoveToFirst();
    // Steps off the first record again, since the loop moves before it reads and would otherwise
    // begin with the second.
    cursor.MoveBy(-1);
    return ReadRecordsForward(cursor, wanted, block);
  });
}

int32_t ReadNextRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  StartBlock(cursor, wanted, block);
  return cursor.ReadOperation([&] { return ReadRecordsForward(cursor, wanted, block); });
}

int32_t ReadPriorRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  StartBlock(cursor, wanted, block);
  return cursor.ReadOperation([&] { return ReadRecordsBackward(cursor, wanted, block); });
}

int32_t ReadLastRecordBlock(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  StartBlock(cursor, wanted, block);
  return cursor.ReadOperation([&] {
    cursor.MoveToLast();
    // Steps past the last record, so that the backward loop's first move returns to it.
    cursor.MoveBy(1);
    return ReadRecordsBackward(cursor, wanted, block);
  });
}

int32_t ReadAbsoluteRecordBlock(TDataCursor& cursor, int32_t first, int32_t wanted,
                                TRecordBlock& block) {
  if (first <= 1) return ReadFirstRecordBlock(cursor, wanted, block);
  StartBlock(cursor, wanted, block);
  // Past the last record there is nothing to read.
  if (!cursor.SetToRecNo(first - 1)) return TABRA_EOF;
  // The cursor stands one short of the wanted record: for first = 5 it was set to 4, and the
  // loop's first move reaches 5.
  return cursor.ReadOperation([&] { return ReadRecordsForward(cursor, wanted, block); });
}

int32_t ReadBookmarkRecordBlock(TDataCursor& cursor, const uint8_t* bookmark, int32_t offset,
                                bool back, int32_t wanted, TRecordBlock& block) {
  StartBlock(cursor, wanted, block);
  if (!cursor.SetToBookmark(bookmark, false, false)) return TABRA_EOF;
  const int32_t result = cursor.ReadOperation([&] {
    // The loop adds the last step itself: offset 3 moves 2 here and 1 there, offset 0 moves back 1
    // and then on to the bookmark's own record.
    if (offset != 1) cursor.MoveBy(offset - 1);
    return ReadRecordsForward(cursor, wanted, block);
  });
  // Done after the read, whatever its result, and without a second change check.
  if (back) cursor.SetToBookmark(bookmark, false, true);
  return result;
}

void RefreshRecordBlock(TDataCursor& cursor, int32_t count, std::vector<uint8_t>& records,
                        std::vector<uint8_t>& bookmarks) {
  const size_t rs = RecordBytes(cursor);
  const size_t bs = BookmarkBytes(cursor);
  // What other sessions changed shows only after a forced check (a strict session's reads
  // check anyway).
  if (!cursor.GetSession().StrictChangeDetection()) cursor.Refresh();
  std::vector<uint8_t> mark(BookmarkCapacity(cursor));
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* record = records.data() + size_t(i) * rs;
    std::memcpy(mark.data(), bookmarks.data() + size_t(i) * bs, bs);
    if (!cursor.SetToBookmark(mark.data(), false, false) ||
        cursor.GetCurrentRecord(record, false) != 0) {
      // A record that is gone keeps its slot, and its bookmark stays as sent, so the later slots
      // still line up with the client's.
      cursor.ClearRecord(record);
      continue;
    }
    const std::vector<uint8_t> now = CurrentBookmark(cursor);
    std::memcpy(bookmarks.data() + size_t(i) * bs, now.data(), bs);
  }
}

namespace {

// On the bookmark's record, taken for editing; the engine refuses (8708) a record another user
// changed since the client's image was read.
int32_t TakeRecord(TDataCursor& cursor, const uint8_t* bookmark, std::vector<uint8_t>& record) {
  std::vector<uint8_t> mark(BookmarkCapacity(cursor));
  std::memcpy(mark.data(), bookmark, BookmarkBytes(cursor));
  if (!cursor.SetToBookmark(mark.data(), false, false)) return TABRA_KEYORRECDELETED;
  // The image goes in as the client's and is overwritten by the stored record; a non-zero result
  // of any kind is reported as deleted.
  return cursor.GetCurrentRecord(record.data(), true) != 0 ? TABRA_KEYORRECDELETED : 0;
}

}  // namespace

// On 0 the record is held for editing, and the caller has to finish that: WriteRecordBlock posts
// with ModifyRecord, or calls CancelRecord on any other result.
int32_t PrepareBlockUpdate(TDataCursor& cursor, const uint8_t* bookmark,
                           std::vector<uint8_t>& record) {
  return TakeRecord(cursor, bookmark, record);
}

int32_t DeleteRecordBlock(TDataCursor& cursor, int32_t count, std::vector<uint8_t>& records,
                          const std::vector<uint8_t>& bookmarks) {
  const size_t rs = RecordBytes(cursor);
  const size_t bs = BookmarkBytes(cursor);
  int32_t result = 0;
  // One refused or missing record does not stop the rest; each slot gets its own outcome.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* record = records.data() + size_t(i) * rs;
    std::vector<uint8_t> mark(BookmarkCapacity(cursor));
    std::memcpy(mark.data(), bookmarks.data() + size_t(i) * bs, bs);
    uint8_t status = BlockGone;
    int32_t code = 0;
    if (!cursor.SetToBookmark(mark.data(), false, false)) {
      std::memset(record, 0, rs);
      code = TABRA_KEYORRECDELETED;
    } else {
      try {
        // The engine deletes the record the cursor stands on, refusing (8708) one that another
        // user changed since the client's image was read.
        cursor.DeleteRecord(record, true);
        cursor.ReadOperation([&] {
          cursor.MoveBy(-1);
          return 0;
        });
      } catch (const ETabraEngineError& e) {
        status = BlockFailed;
        code = e.ErrorCode();
      }
    }
    record[0] = status;
    // Copied bytewise because the code starts at the unaligned offset 1. A record not found gives
    // status 1 and then 8708.
    std::memcpy(record + 1, &code, 4);
    // Keeps the first failure: slot codes 0, 8708, 0 give 8708.
    if (result == 0) result = code;
  }
  return result;
}

}  // namespace tb
