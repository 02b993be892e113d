// Default indexes of a table whose index file was created anew (indexrecovery.h).
#include "engine/core/table/indexrecovery.h"

#include "engine/core/table/datatable.h"
#include "engine/storage/files/indexdef.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// Slot status of a freed record (record header byte 0).
constexpr uint8_t kFreeSlot = 1;

}  // namespace

void RebuildPrimaryIndex(TDataTable& table, const TPrimaryKeyInserter& insertKey) {
  TDataFile& data = table.DataFile();
  data.SetRecordCount(0);
  const int32_t slots = data.GetLastBufferNumber();
  for (int32_t slot = 1; slot <= slots; ++slot) {
    TRecord* record = nullptr;
    // Under the write lock nobody else changes the table: no cursor needs to be asked.
    if (!table.GetRecordBuffer(nullptr, slot, 1, true, record)) data.RaiseCorrupt();
    try {
      if (record->GetStatus() != kFreeSlot) {
        data.IncRecordCount();
        if (insertKey) insertKey(slot, *record);
      }
    } catch (...) {
      table.ReleaseRecordBuffer(record);
      throw;
    }
    table.ReleaseRecordBuffer(record);
  }
}

void RecreateDefaultIndexes(TDataTable& table, const TPrimaryKeyInserter& insertKey) {
  table.WriteLockAndCheck();
  try {
    TIndexFile& index = table.IndexFile();
    index.SetIndexDef(PRIMARY_INDEX_SLOT, DefaultPrimaryIndexDefinition());
    RebuildPrimaryIndex(table, insertKey);
    index.SetIndexDef(TEXT_INDEX_SLOT, EmptyTextIndexDefinition());
    table.FlushBuffers({.ForceDataHeader = true, .ForceIndexHeader = true});
  } catch (...) {
    SwallowError([&] { table.WriteUnlock(); });
    throw;
  }
  table.WriteUnlock();
  table.ClearIndexFileRecreated();
}

}  // namespace tb
