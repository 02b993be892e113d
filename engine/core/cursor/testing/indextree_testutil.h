// The check that an index's tree describes its table: for the tests of index builds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/cursor/datacursor.h"
#include "engine/core/index/btree.h"
#include "engine/core/table/datatable.h"

namespace tb::indextest {

// The slot's tree verifies page by page and holds exactly one key for every live record,
// under its record number; its leaves run left to right in the index's order (equal keys by
// record number). The cursor's active index is given back.
inline void ExpectIndexHoldsEveryRecord(TDataCursor& cursor, int32_t slot) {
  SCOPED_TRACE("index slot " + std::to_string(slot));
  const int32_t active = cursor.ActiveIndex();
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  cursor.SelectIndex(slot);
  const TKeyDescription key = cursor.KeyDesc();
  TIndexTree tree(*cursor.Table(), slot, key);
  std::vector<uint8_t> built(MAX_KEY_SIZE);
  int32_t live = 0;
  const int32_t slots = cursor.Table()->DataFile().GetLastBufferNumber();
  for (int32_t n = 1; n <= slots; ++n) {
    TRecord* record = nullptr;
    ASSERT_TRUE(cursor.FetchRecordBuffer(n, 1, true, record));
    if (record->GetStatus() == 0) {
      ++live;
      cursor.BuildKey(record->Data(), built.data());
      EXPECT_TRUE(tree.VerifyIndexKey(built.data(), n)) << "record " << n;
    }
    cursor.ReleaseRecordBuffer(record);
  }
  EXPECT_EQ(live, cursor.GetTableRecordCount());
  if (live == 0) {
    EXPECT_EQ(tree.GetRootPage(), 0);
  } else {
    EXPECT_TRUE(tree.VerifyIndexPage(tree.GetRootPage(), nullptr, live));
    // Down the left edge to the first leaf, then along the leaves.
    TDataTable& table = *cursor.Table();
    int32_t page = tree.GetRootPage();
    for (bool leaf = false; !leaf;) {
      TPage* p = nullptr;
      ASSERT_TRUE(table.GetIndexPage(nullptr, slot, page, p));
      leaf = p->IsLeaf();
      if (!leaf) page = p->GetEntryPointer(1);
      table.ReleaseIndexPage(p);
    }
    const int32_t size = key.GetKeySize();
    std::vector<uint8_t> previous;
    int32_t previousRecord = 0;
    int32_t walked = 0;
    while (page != 0) {
      TPage* p = nullptr;
      ASSERT_TRUE(table.GetIndexPage(nullptr, slot, page, p));
      for (int32_t i = 1; i <= p->GetCount(); ++i) {
        const uint8_t* k = p->GetEntryKey(i);
        const int32_t n = p->GetEntryPointer(i);
        if (!previous.empty()) {
          const int c = key.CompareKeys(previous.data(), k, size);
          EXPECT_TRUE(c < 0 || (c == 0 && previousRecord < n))
              << "entry " << walked << " (record " << n << ") out of order";
        }
        previous.assign(k, k + size);
        previousRecord = n;
        ++walked;
      }
      page = p->GetNextPage();
      table.ReleaseIndexPage(p);
    }
    EXPECT_EQ(walked, live);
  }
  cursor.SelectIndex(PHYSICAL_ORDER_SLOT);
  cursor.SelectIndex(active);
}

}  // namespace tb::indextest
