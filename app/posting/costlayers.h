// Cost layers of a stock item: ten (quantity, unit cost) pairs `lot1`..`lot10` / `cost1`..
// `cost10` of `stokdat`, through which the stock-cost refresh and the ledger rebuild replay an
// item's movements in date order. The costing method is settings slot StockCostMethod: "FIFO"
// and "LIFO" use the ten layers, "MA" (moving average) and "SC" (standard cost) layer 1 only.
//
// The routines work on the data module's tblStokdat, which the refresh or rebuild worker owns
// meanwhile: each finds the item under the index "record", changes its layers, posts the row
// and gives the caller's index back. An item that is not found gives 0 and changes nothing.
// (A closed tblStokdat is opened for the call and closed again.) The date argument is the
// movement's date; no rule reads it.
//
// The rules themselves are pure functions over TCostLayers (below), tested without a table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

// Puts a received quantity at unitCost into the layers; returns the item's unit cost afterwards:
// the new moving average under "MA", `stdcost` under "SC", under the layer methods the cost of
// the first occupied layer in the method's order (the receipt's own cost when the layer it fills
// comes first) or, when layers 1-9 (FIFO) or 10-2 (LIFO) are all occupied, the merged cost of
// layer 10.
Currency ReceiveCostLayers(int32_t stkrecno, TDateTime date, Currency qty, Currency unitCost);
// Takes qty out of the layers; returns the unit cost of the issue (`stdcost` under "SC"; the
// item's `avgcost` when it comes out 0). What the layers cannot give comes from the end layer
// (10 under FIFO, 1 otherwise), which may go negative. qty <= 0 gives 0 and changes nothing.
Currency IssueCostLayers(int32_t stkrecno, TDateTime date, Currency qty);
// Puts a returned quantity back into the first layer with a positive cost, walking against the
// issue order; returns that cost (`stdcost` under "SC"). qty <= 0 gives 0 and changes nothing.
Currency ReturnCostLayers(int32_t stkrecno, TDateTime date, Currency qty);

// --- The rules, apart from the table ---
struct TCostLayers {
  std::array<Currency, 10> Lot;   // Lot[0] is lot1
  std::array<Currency, 10> Cost;  // Cost[0] is cost1
  Currency StdCost;
  Currency AvgCost;
};
Currency ReceiveIntoLayers(TCostLayers& item, const std::string& method, Currency qty,
                           Currency unitCost);
Currency IssueFromLayers(TCostLayers& item, const std::string& method, Currency qty);
Currency ReturnIntoLayers(TCostLayers& item, const std::string& method, Currency qty);

}  // namespace tb
