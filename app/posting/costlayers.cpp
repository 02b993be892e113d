#include "app/posting/costlayers.h"

#include "app/data/dtamod.h"
#include "app/data/settings.h"
#include "app/helpers/rounding.h"
#include "app/posting/stockitem.h"
#include "platform/rtl/cleanup.h"

namespace tb {

namespace {

// Method names are tested as parts of a list text ("MA_SC", "FIFO_LIFO"); an empty method is
// part of none.
bool MethodIn(const std::string& method, const char* list) {
  return !method.empty() && std::string(list).find(method) != std::string::npos;
}

// RoundAmount to two decimals of an extended-precision value, back in Currency.
Currency Round2(Extended x) {
  return Currency::FromExtended(RoundAmount(2, false, static_cast<double>(x)));
}
Extended Times(Currency a, Currency b) { return a.ToExtended() * b.ToExtended(); }
Extended Over(Extended a, Currency b) { return a / b.ToExtended(); }

}  // namespace

namespace {

constexpr int kLayers = 10;

// The last layer holding stock (lot != 0), -1 when none does.
int LastHolding(const TCostLayers& item) {
  for (int i = kLayers - 1; i >= 0; --i) {
    if (item.Lot[i] != Currency{}) return i;
  }
  return -1;
}

// The newest layer in use: the last one holding stock or keeping the cost of an emptied lot;
// lot1 when every layer is blank.
int NewestInUse(const TCostLayers& item) {
  for (int i = kLayers - 1; i > 0; --i) {
    if (item.Lot[i] != Currency{} || item.Cost[i] != Currency{}) return i;
  }
  return 0;
}

// Drops the emptied layers, moving the ones that hold stock towards lot1 in their order and
// blanking the rest; false when every layer holds stock.
bool CloseUp(TCostLayers& item) {
  int to = 0;
  for (int from = 0; from < kLayers; ++from) {
    if (item.Lot[from] == Currency{}) continue;
    item.Lot[to] = item.Lot[from];
    item.Cost[to] = item.Cost[from];
    ++to;
  }
  if (to == kLayers) return false;
  for (int i = to; i < kLayers; ++i) item.Lot[i] = item.Cost[i] = Currency{};
  return true;
}

// Merges a receipt into the newest layer, lot10, when all ten hold stock; returns its new cost.
Currency MergeIntoNewest(TCostLayers& item, Currency qty, Currency unitCost) {
  Currency& lot = item.Lot[kLayers - 1];
  Currency& cost = item.Cost[kLayers - 1];
  const Currency value = Round2(Times(cost, lot)) + Round2(Times(unitCost, qty));
  lot += qty;
  cost = lot != Currency{} ? Round2(Over(value.ToExtended(), lot)) : Currency{};
  return cost;
}

}  // namespace

Currency ReceiveIntoLayers(TCostLayers& item, const std::string& method, Currency qty,
                           Currency unitCost) {
  const Currency zero;
  if (MethodIn(method, "MA_SC")) {
    const Currency n = item.Lot[0] + qty;
    if (n > zero) {
      item.Cost[0] = item.Lot[0] > zero
                         ? Round2(Over(Times(item.Cost[0], item.Lot[0]) + Times(qty, unitCost), n))
                         : unitCost;
    } else {
      item.Cost[0] = unitCost;
    }
    item.Lot[0] = n;
    return method == "SC" ? item.StdCost : item.Cost[0];
  }
  // Both layer methods keep the layers by age; the receipt is the newest lot.
  int at = LastHolding(item) + 1;
  if (at == kLayers && CloseUp(item)) at = LastHolding(item) + 1;
  if (at == kLayers) return MergeIntoNewest(item, qty, unitCost);
  Currency first;  // the cost of the oldest layer holding stock, the receipt's when none
  for (int i = 0; i < at && first == zero; ++i) {
    if (item.Lot[i] != zero) first = item.Cost[i];
  }
  if (first == zero) first = unitCost;
  item.Lot[at] = qty;
  item.Cost[at] = unitCost;
  // Emptied layers after the new lot are older than it: their costs no longer apply.
  for (int i = at + 1; i < kLayers; ++i) item.Lot[i] = item.Cost[i] = zero;
  return first;
}

Currency IssueFromLayers(TCostLayers& item, const std::string& method, Currency qty) {
  const Currency zero;
  if (qty <= zero) return zero;
  const bool layered = MethodIn(method, "FIFO_LIFO");
  const bool fifo = method == "FIFO";
  // The layer an over-issue ends in: the newest in use under FIFO, the oldest otherwise.
  const int end = layered && fifo ? NewestInUse(item) : 0;
  Currency remaining = qty;
  Currency value;  // of the layers emptied so far, then of the covering part
  Currency taken;  // quantity taken from layers
  Currency cost;
  bool covered = false;
  for (int step = 0; layered && step < kLayers && remaining > zero; ++step) {
    const int i = fifo ? step : kLayers - 1 - step;
    if (item.Lot[i] <= zero) continue;
    if (item.Lot[i] >= remaining) {
      item.Lot[i] -= remaining;
      if (value <= zero) {
        cost = item.Cost[i];
      } else {
        value += Round2(Times(remaining, item.Cost[i]));
        taken += remaining;
        cost = Round2(Over(value.ToExtended(), taken));
      }
      remaining = zero;
      covered = true;
      break;
    }
    value += Round2(Times(item.Lot[i], item.Cost[i]));
    taken += item.Lot[i];
    remaining -= item.Lot[i];
    item.Lot[i] = zero;
  }
  if (!covered) {
    item.Lot[end] -= remaining;
    cost = value > zero ? Round2(Over(value.ToExtended(), taken + remaining)) : item.Cost[end];
  }
  if (method == "SC") cost = item.StdCost;
  return cost == zero ? item.AvgCost : cost;
}

Currency ReturnIntoLayers(TCostLayers& item, const std::string& method, Currency qty) {
  const Currency zero;
  if (qty <= zero) return zero;
  const bool layered = MethodIn(method, "FIFO_LIFO");
  const bool fifo = method == "FIFO";
  // Against the issue order: newest first under FIFO, oldest first under LIFO; the far end of
  // that walk takes the quantity when no layer has a cost.
  int into = layered && !fifo ? NewestInUse(item) : 0;
  for (int step = 0; layered && step < kLayers; ++step) {
    const int i = fifo ? kLayers - 1 - step : step;
    if (item.Cost[i] > zero) {
      into = i;
      break;
    }
  }
  item.Lot[into] += qty;
  return method == "SC" ? item.StdCost : item.Cost[into];
}

namespace {

TBCDField* LotField(TtblStokdat& t, int i) {
  TBCDField* lots[] = {t.tblStokdatlot1, t.tblStokdatlot2, t.tblStokdatlot3, t.tblStokdatlot4,
                       t.tblStokdatlot5, t.tblStokdatlot6, t.tblStokdatlot7, t.tblStokdatlot8,
                       t.tblStokdatlot9, t.tblStokdatlot10};
  return lots[i];
}
TBCDField* CostField(TtblStokdat& t, int i) {
  TBCDField* costs[] = {t.tblStokdatcost1, t.tblStokdatcost2, t.tblStokdatcost3,
                        t.tblStokdatcost4, t.tblStokdatcost5, t.tblStokdatcost6,
                        t.tblStokdatcost7, t.tblStokdatcost8, t.tblStokdatcost9,
                        t.tblStokdatcost10};
  return costs[i];
}

// Finds the item on tblStokdat, applies the rule to its layers and posts the changed row.
template <typename Rule>
Currency OnItemLayers(int32_t stkrecno, Rule rule) {
  TtblStokdat& table = dtaMod->tblStokdat;
  const bool wasActive = table.Active();
  if (!wasActive) table.Open();
  auto closeAgain = ScopeExit([&] {
    if (!wasActive) table.Close();
  });
  Currency result;
  OnStockItem(stkrecno, [&](TtblStokdat& t) {
    TCostLayers item;
    for (int i = 0; i < 10; ++i) {
      item.Lot[i] = LotField(t, i)->AsCurrency();
      item.Cost[i] = CostField(t, i)->AsCurrency();
    }
    item.StdCost = t.tblStokdatstdcost->AsCurrency();
    item.AvgCost = t.tblStokdatavgcost->AsCurrency();
    const TCostLayers before = item;
    result = rule(item, SettingsBlock[slot::StockCostMethod].AsString());
    if (item.Lot == before.Lot && item.Cost == before.Cost) return;
    t.Edit();
    for (int i = 0; i < 10; ++i) {
      if (item.Lot[i] != before.Lot[i]) LotField(t, i)->SetAsCurrency(item.Lot[i]);
      if (item.Cost[i] != before.Cost[i]) CostField(t, i)->SetAsCurrency(item.Cost[i]);
    }
    t.Post();
  });
  return result;
}

}  // namespace

Currency ReceiveCostLayers(int32_t stkrecno, TDateTime date, Currency qty, Currency unitCost) {
  (void)date;
  return OnItemLayers(stkrecno, [&](TCostLayers& item, const std::string& method) {
    return ReceiveIntoLayers(item, method, qty, unitCost);
  });
}

Currency IssueCostLayers(int32_t stkrecno, TDateTime date, Currency qty) {
  (void)date;
  if (qty <= Currency{}) return Currency{};
  return OnItemLayers(stkrecno, [&](TCostLayers& item, const std::string& method) {
    return IssueFromLayers(item, method, qty);
  });
}

Currency ReturnCostLayers(int32_t stkrecno, TDateTime date, Currency qty) {
  (void)date;
  if (qty <= Currency{}) return Currency{};
  return OnItemLayers(stkrecno, [&](TCostLayers& item, const std::string& method) {
    return ReturnIntoLayers(item, method, qty);
  });
}

}  // namespace tb
