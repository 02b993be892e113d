// The stock-cost recomputation: empties the cost layers of the chosen items and replays all their
// movements through the company's costing method (prefer.stkcostmethod), rewriting each item's
// layers, quantity on hand and costs and the unit costs of the movements the replay prices
// (costreplay.h); then copies the unit costs of stock adjustment movements back into their
// adjustment lines and clears the refresh flags. The stock-cost refresh job and the ledger
// rebuild both run it.
//
// What must hold:
//  - Each item is reset and replayed in a transaction of its own (its row, its movements and its
//    flag together), so a failure leaves every item either replayed or as it was: the items not
//    reached keep their values and their flags, for the next run. Inside a caller's transaction
//    (the rebuild) everything joins that one.
//  - Only the flags of the items replayed are cleared. An item another workstation posts to
//    while the run goes on keeps its flag when the run did not replay it afterwards, and
//    prefer.rfshcost is cleared only when no item flag remains.
//  - A failure passes on as the exception that ended the run; nothing of it is logged.
//
// Runs on the user-interface thread or a modal job's worker, on session "Default", "MyData".
#pragma once

#include <functional>
#include <string>

namespace tb {

struct TCostRefreshCount {
  int Items = 0;      // items reset (non-stock ones included)
  int Movements = 0;  // movements replayed
};

// Where the run reports; either member may be empty.
struct TCostProgress {
  std::function<void(const std::string& text)> Status;
  std::function<void(int percent)> Gauge;  // 0..100
};

// allItems: every item, else the items flagged `rfshcost`. progress may be null. Status texts:
// "Resetting Costs...", "Selecting Stock Movement Records...", "Processing Stock Code
// <code>...<rows>", "Updating Stock Adjustment Unit Costs...", "Updating Stock Refresh Flags...".
TCostRefreshCount RecomputeStockCosts(bool allItems, const TCostProgress* progress);

}  // namespace tb
