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
// Order of the layers (FIFO and LIFO alike; the method only decides which end an issue takes
// from): they hold the item's lots by age, the oldest in lot1, each newer one in the next layer.
//  - A receipt goes into the layer after the last one holding stock (lot != 0) and blanks the
//    layers after it (lot and cost 0). When that would be past lot10, the emptied layers are
//    dropped and the rest closed up towards lot1 first; when all ten hold stock, the receipt
//    merges into lot10, the newest, at the weighted cost rounded to 2 decimals.
//  - An issue takes from the oldest layer first under FIFO and from the newest first under LIFO,
//    skipping layers that hold nothing or less than nothing. A layer it empties keeps its place
//    and its cost until a receipt needs the room: that cost is what a later return, or an issue
//    from empty stock, is valued at.
//  - What an issue cannot take from the layers comes from the last layer of its direction, which
//    may go negative: the newest layer in use under FIFO, lot1 under LIFO.
//  - A return goes into the first layer with a positive cost walking against the issue order
//    (newest first under FIFO, oldest first under LIFO), whatever its quantity; when there is
//    none, into lot1 under FIFO and the newest layer in use under LIFO.
// The stored layout is the same ten pairs; a refresh or rebuild recomputes them from zero.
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
// the oldest layer holding stock (the first with a cost other than 0; the receipt's own cost
// when none comes before it) or, when all ten layers hold stock, the merged cost of layer 10.
Currency ReceiveCostLayers(int32_t stkrecno, TDateTime date, Currency qty, Currency unitCost);
// Takes qty out of the layers; returns the unit cost of the issue (`stdcost` under "SC"; the
// item's `avgcost` when it comes out 0). What the layers cannot give comes from the end layer
// (the newest under FIFO, lot1 otherwise), which may go negative. qty <= 0 gives 0 and changes
// nothing.
Currency IssueCostLayers(int32_t stkrecno, TDateTime date, Currency qty);
// Puts a returned quantity back into the first layer with a positive cost, walking against the
// issue order; returns that cost (`stdcost` under "SC"). qty <= 0 gives 0 and changes nothing.
Currency ReturnCostLayers(int32_t stkrecno, TDateTime date, Currency qty);

// --- The rules, apart from the table ---
struct TCostLayers {
  std::array<Currency, 10> Lot;   // Lot[0] is lot1, the oldest
  std::array<Currency, 10> Cost;  // Cost[0] is cost1
  Currency StdCost;
  Currency AvgCost;
};
Currency ReceiveIntoLayers(TCostLayers& item, const std::string& method, Currency qty,
                           Currency unitCost);
Currency IssueFromLayers(TCostLayers& item, const std::string& method, Currency qty);
Currency ReturnIntoLayers(TCostLayers& item, const std::string& method, Currency qty);

}  // namespace tb
