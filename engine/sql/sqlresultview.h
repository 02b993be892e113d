// Keeping a result cursor's view current while a statement writes its result table.
//
// Appends and deletes made without repositioning leave the cursor's counts (range bounds, or
// the filter count in physical order) as they were; key searches and counts read through the
// view would then miss the rows just written. Writers that search the table they fill (groups,
// DISTINCT, set operations, TOP) call this after each change.
#pragma once

#include "engine/core/cursor/datacursor.h"

namespace tb {

inline void KeepResultViewCurrent(TDataCursor& result) {
  if (result.Filtered || result.RangeActive) result.RefreshView();
  else result.ComputeRangeBounds();
}

// Deletes every row of the result for which `doomed(row)` is true. The walk goes in physical
// order, where a deletion moves no other row (an index walk would skip the rows that slide into
// the deleted one's place); the active index is selected again afterwards.
template <class F>
void DeleteResultRows(TDataCursor& result, uint8_t* buffer, F&& doomed) {
  const int32_t previous = result.ActiveIndex();
  result.SwitchIndex(PHYSICAL_ORDER_SLOT);
  result.SetToBegin();
  while (result.GetNextRecord(buffer) == 0)
    if (doomed(buffer)) result.DeleteRecord(buffer, false);
  result.SwitchIndex(previous);
}

}  // namespace tb
