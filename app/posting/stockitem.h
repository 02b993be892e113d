// The stock item row on the data module's tblStokdat, found by its record under the index
// "record", for the posting routines that work through the open table object (the rebuild and
// the cost refresh own it meanwhile). The caller's index is given back afterwards, also when fn
// raises; a row left in edit state by fn is saved by the switch back, as the index change does.
#pragma once

#include <cstdint>
#include <functional>

namespace tb {

class TtblStokdat;

// Calls fn with the table positioned on the item; False (fn not called) when it is not found.
// tblStokdat must be open.
bool OnStockItem(int32_t stkrecno, const std::function<void(TtblStokdat&)>& fn);

}  // namespace tb
