// Filters without index optimisation: weak definitions that the optimiser's unit replaces.
//
// Without them a filter is still complete and correct: no expression is optimised (level 0,
// nothing reordered), every filter set is computed record by record, and the records of a key
// range are found by reading every slot and comparing its key. Test programs link the layer
// whole, so a strong definition elsewhere in the layer wins.
#include <cstring>
#include <vector>

#include "engine/core/datacursor.h"
#include "engine/core/datatable.h"
#include "engine/core/filter.h"
#include "engine/storage/dataengine.h"

#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace tb {

__attribute__((weak)) uint8_t TDataCursor::OptimizeExpression(TExpToken* tree, bool estimate) {
  return FILTER_NOT_OPTIMIZED;
}

__attribute__((weak)) bool TDataCursor::ReorderAndTerms(TExpToken* tree, bool estimate) {
  return false;
}

__attribute__((weak)) int32_t TDataCursor::GetPhysicalRecordCount() const {
  const TDataTable* table = Table();
  return table == nullptr ? 0 : std::max(0, table->DataFile().GetLastBufferNumber());
}

__attribute__((weak)) void TFilter::EvaluateNodeSet(TRecordsBitmap& bitmap, TExpToken* node,
                                                    uint8_t mode) {
  if (bitmap.Size() == 0) return;
  ScanSet(bitmap, node, mode);
}

// Every live slot whose active-index key lies between the two keys. The bitmap keeps its size;
// slots beyond it are not looked at.
__attribute__((weak)) void TDataCursor::RangeToBitmap(const uint8_t* low, const uint8_t* high,
                                                      TRecordsBitmap& bitmap) {
  bitmap.ClearAll();
  const int32_t keySize = KeyDesc().GetKeySize();
  if (!KeyDesc().HasIndex() || CompareKeys(low, high, keySize) > 0) return;
  const int32_t last = std::min<int32_t>(GetPhysicalRecordCount(), int32_t(bitmap.Size()));
  std::vector<uint8_t> key(MAX_KEY_SIZE);
  try {
    for (int32_t n = 1; n <= last; ++n) {
      TRecord* record = nullptr;
      if (!FetchRecordBuffer(n, 1, true, record) && !FetchRecordBuffer(n, 1, true, record))
        GetDataEngine().RaiseError(TABRA_HEADERCORRUPT,
                                   {.Database = GetDatabaseName(), .Table = GetDisplayTableName()});
      if (record->GetStatus() == 0) {
        BuildKey(record->Data(), key.data());
        if (CompareKeys(key.data(), low, keySize) >= 0 && CompareKeys(key.data(), high, keySize) <= 0)
          bitmap.SetBit(uint32_t(n));
      }
      ReleaseRecordBuffer(record);
    }
  } catch (...) {
    ReadUnlock();
    throw;
  }
  ReadUnlock();
}

}  // namespace tb
