/*
 * Turns one stock adjustment line into one stock ledger row. The line's flags give its kind, the
 * kind gives both the movement name and the amounts, and PostStockRow receives the finished row.
 * Nothing is kept between calls.
 */
#include "app/posting/adjpost.h"

#include "app/posting/ledgerrows.h"

namespace tb {

TAdjKind AdjKindOf(bool isincqty, bool isdecqty, bool iswriteoff) {
  if (isincqty) return TAdjKind::Increase;
  if (isdecqty) return TAdjKind::Decrease;
  if (iswriteoff) return TAdjKind::WriteOff;
  return TAdjKind::None;
}

std::string_view MovementKindOf(TAdjKind kind) {
  switch (kind) {
    case TAdjKind::Increase: return "STADJINCQTY";
    case TAdjKind::Decrease: return "STADJDECQTY";
    case TAdjKind::WriteOff: return "STADJWOFF";
    case TAdjKind::None: break;
  }
  return "STADJ";
}

const std::vector<std::string>& StoredMovementKinds() {
  // These must follow the names in MovementKindOf, cut to ten characters: the eleven of
  // "STADJINCQTY" are stored as "STADJINCQT", so a search for the full name would not match.
  static const std::vector<std::string> kinds = {"STADJINCQT", "STADJDECQT", "STADJWOFF", "STADJ"};
  return kinds;
}

TMoveAmounts MovementAmountsOf(TAdjKind kind, double unitamt, double netamt) {
  if (kind != TAdjKind::Increase) return {};
  return {unitamt, netamt};
}

void PostAdjustmentMovement(const TAdjustmentMove& line) {
  const TAdjKind kind = AdjKindOf(line.IsIncQty, line.IsDecQty, line.IsWriteOff);
  const TMoveAmounts amounts = MovementAmountsOf(kind, line.UnitAmt, line.NetAmt);
  auto money = [](double x) { return Currency::FromExtended(static_cast<Extended>(x)); };
  TStockRow move;
  move.Item = line.Item;
  move.Date = line.Date;
  move.Expiry = line.Expiry;
  move.Ref = line.Ref;
  move.Desc = line.Desc;
  // The quantity also goes through the four-decimal Currency and keeps whatever sign the caller
  // gave it.
  move.Qty = money(line.Qty);
  move.UnitAmount = money(amounts.UnitAmt);
  move.Net = money(amounts.NetAmt);
  move.Trantype = std::string(MovementKindOf(kind));
  move.Tranrecno = line.Tranrecno;
  move.Tranrecno2 = line.Tranrecno2;
  move.Batch = line.Batch;
  PostStockRow(move);
}

}  // namespace tb
