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

}  // namespace tb
