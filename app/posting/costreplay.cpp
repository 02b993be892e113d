/*
 * Prices one item's stock movements again from empty layers. ReplayItem expects the order
 * SortForReplay gives, since each movement is priced from the layers the earlier ones left behind.
 * ReplayClassOf picks the branch: a receipt brings its own unit amount in, while returns and
 * issues take theirs from the layers and have their amounts overwritten.
 */
#include "app/posting/costreplay.h"

#include <algorithm>

#include "app/helpers/rounding.h"
#include "app/posting/stockpost.h"

namespace tb {

namespace {

Currency Round2(Extended x) {
  return Currency::FromExtended(RoundAmount(2, false, static_cast<double>(x)));
}
Currency RoundedProduct(Currency a, Currency b) { return Round2(a.ToExtended() * b.ToExtended()); }
Currency RoundedValue(Currency x) {
  return Currency::FromExtended(RoundDecimals(2, x.ToDouble()));
}

}  // namespace

TReplayClass ReplayClassOf(std::string_view trantype, bool isin, bool isreceipt) {
  static constexpr std::string_view kConsignment = "_CSN_CSNS_CSNR_CSNCRCT_CSNCSALE_CSNCRETN_";
  // An empty trantype is ruled out first because find returns position 0 for an empty string,
  // which would class the movement as consignment.
  if (!trantype.empty() && kConsignment.find(trantype) != std::string_view::npos)
    return TReplayClass::Consignment;
  if (isin) return isreceipt ? TReplayClass::Receipt : TReplayClass::Return;
  return TReplayClass::Issue;
}

void SortForReplay(std::vector<TReplayMove>& moves) {
  std::stable_sort(moves.begin(), moves.end(), [](const TReplayMove& a, const TReplayMove& b) {
    if (a.Date != b.Date) return a.Date < b.Date;
    if (a.Isreceipt != b.Isreceipt) return a.Isreceipt;
    if (a.Isin != b.Isin) return a.Isin;
    return false;
  });
}

TItemCosts ReplayItem(std::vector<TReplayMove>& moves, const std::string& method,
                      Currency stdcost) {
  TItemCosts out;
  out.Layers.StdCost = stdcost;  // avgcost stays 0: the reset emptied it
  Currency quantity, value, itemCost, lastCost;
  TDateTime lastDate = kNoReceiptDate;
  for (TReplayMove& m : moves) {
    const Currency effect = StockQtyEffect(m.Trantype, m.Isin, m.Qty);
    switch (ReplayClassOf(m.Trantype, m.Isin, m.Isreceipt)) {
      case TReplayClass::Consignment:
        m.Unitamt = m.Netamt = m.Avgunitcost = Currency{};
        // Consignment moves the quantity but touches neither the layers nor the value.
        quantity += effect;
        break;
      case TReplayClass::Receipt:
        lastDate = std::max(lastDate, m.Date);
        lastCost = m.Unitamt;
        itemCost = ReceiveIntoLayers(out.Layers, method, m.Qty, m.Unitamt);
        quantity += effect;
        value += RoundedProduct(m.Qty, m.Unitamt);
        m.Avgunitcost = itemCost;
        break;
      case TReplayClass::Return: {
        const Currency u = ReturnIntoLayers(out.Layers, method, m.Qty);
        quantity += effect;
        value += RoundedProduct(m.Qty, u);
        m.Unitamt = u;
        m.Netamt = RoundedProduct(u, m.Qty);
        // Only a receipt changes itemCost, so returns and issues carry the cost set by the latest
        // receipt before them, or 0 when there was none.
        m.Avgunitcost = itemCost;
        break;
      }
      case TReplayClass::Issue: {
        // An opening line below 0 is an issue of its magnitude.
        const Currency issued = -effect;
        const Currency u = IssueFromLayers(out.Layers, method, issued);
        quantity += effect;
        value -= RoundedProduct(issued, u);
        m.Unitamt = u;
        // The net amount follows the sign of m.Qty, not of issued: with Qty -3, effect -3 and u
        // 2.00, value falls by 6.00 and Netamt becomes -6.00.
        m.Netamt = RoundedProduct(u, m.Qty);
        m.Avgunitcost = itemCost;
        break;
      }
    }
  }
  out.QtyOnHand = RoundedValue(quantity);
  out.AvgCost = RoundedValue(itemCost);
  out.CurrCost = RoundedValue(value);
  out.LastCost = lastCost;
  out.LastDate = lastDate > kNoReceiptDate ? lastDate : 0;
  return out;
}

}  // namespace tb
