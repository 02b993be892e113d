#include "server/recordblocks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/cursor/datacursor.h"
#include "engine/storage/base/engerror.h"

namespace tb {

size_t BookmarkBytes(const TDataCursor& cursor) {
  return cursor.IsPhysicalOrder() ? 4 : size_t(std::max(cursor.GetBookmarkSize(), 4));
}

size_t RecordBytes(const TDataCursor& cursor) { return size_t(cursor.GetRecordSize()); }

std::vector<uint8_t> CurrentBookmark(const TDataCursor& cursor) {
  std::vector<uint8_t> mark(std::max<size_t>(BookmarkBytes(cursor),
                                             size_t(std::max(cursor.GetBookmarkSize(), 4))));
  cursor.GetBookmark(mark.data());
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
  block.Records.reserve(RecordBytes(cursor) * size_t(std::max(wanted, 0)));
}

int32_t ReadRecordsForward(TDataCursor& cursor, int32_t wanted, TRecordBlock& block) {
  for (int32_t i = 0; i < wanted; ++i) {
    if (cursor.BOF) {
      cursor.MoveToFirst();
    } else if (!cursor.EOF_) {
      cursor.MoveBy(1);
    }
    cursor.ReadCurrentRecord(1);
    cursor.SkipRejectedRecords(1);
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
      break;
    }
    AppendCurrent(cursor, block);
  }
  // Read nearest first; handed back in table order.
  const size_t rs = RecordBytes(cursor);
  const size_t bs = BookmarkBytes(cursor);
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
    cursor.MoveBy(1);
    return ReadRecordsBackward(cursor, wanted, block);
  });
}

}  // namespace tb
