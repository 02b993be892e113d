// The stock-cost replay without a table: how a movement is replayed, and the replay of one
// item's movements through the company's costing method over the pure layer rules of
// costlayers.h. The cost refresh (costrefresh.h) reads an item's movements, hands them here and
// writes back what comes out; the stock-cost refresh job and the ledger rebuild both run it.
//
// Per item the replay keeps five running values, starting afresh for each item: quantity, value,
// item cost, last receipt cost and last receipt date. Movements come by date; on one date the
// receipts first, then the other incoming movements (returns, incoming consignment movements),
// then the outgoing ones. A movement changes the quantity by StockQtyEffect (stockpost.h), the
// direction posting gave it, so a refresh ends where posting left the quantity on hand.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/posting/costlayers.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

// 01/01/1900: the last receipt date before any receipt; a later one is written as `lastdate`.
inline constexpr TDateTime kNoReceiptDate = 2.0;

enum class TReplayClass : uint8_t { Consignment, Receipt, Return, Issue };

// The class of a movement: consignment when its trantype occurs in
// "_CSN_CSNS_CSNR_CSNCRCT_CSNCSALE_CSNCRETN_" (a plain substring test), else receipt (isin and
// isreceipt), return (isin alone) or issue.
TReplayClass ReplayClassOf(std::string_view trantype, bool isin, bool isreceipt);

// One `stokmove` row as the replay reads and rewrites it.
struct TReplayMove {
  int32_t Record = 0;
  std::string Trantype;
  TDateTime Date = 0;
  Currency Qty;
  Currency Unitamt;
  Currency Netamt;
  Currency Avgunitcost;
  bool Isin = false;
  bool Isreceipt = false;
  bool operator==(const TReplayMove&) const = default;
};

// What the replay leaves on the item.
struct TItemCosts {
  TCostLayers Layers{};
  Currency QtyOnHand;
  Currency AvgCost;
  Currency CurrCost;
  Currency LastCost;
  TDateTime LastDate = 0;  // 0: none (stored as null)
};

// Puts the movements in replay order: by date, receipts first, then the other incoming ones,
// then the outgoing ones; movements equal in all of these keep their order (by record).
void SortForReplay(std::vector<TReplayMove>& moves);

// Replays the movements, in the order given, from empty layers; rewrites in place the unit
// amount, net amount and average unit cost of every movement the replay prices (consignment
// movements get zero amounts). method: "FIFO", "LIFO", "MA" or "SC".
TItemCosts ReplayItem(std::vector<TReplayMove>& moves, const std::string& method,
                      Currency stdcost);

}  // namespace tb
