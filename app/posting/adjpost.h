// The posting of a stock adjustment: what kind of movement a line is and what it carries, and
// the one movement each line posts. The adjustment's save and the ledger rebuild post through
// here, so a rebuilt stock ledger holds the movements the save wrote.
//
// A line is one of three kinds (increase in quantity, decrease in quantity, write-off); the first
// flag set, in that order, decides; a line with none posts "STADJ". Only an increase carries a
// unit price, a total and an expiry date's cost into its movement: a decrease or write-off is
// valued later by the stock-cost recomputation.
//
// PostAdjustmentMovement runs in the caller's transaction on "MyData".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

enum class TAdjKind : uint8_t { Increase, Decrease, WriteOff, None };

// The kind of a line from its three flags: the first set of increase, decrease, write-off.
TAdjKind AdjKindOf(bool isincqty, bool isdecqty, bool iswriteoff);

// The movement kind a line posts ("STADJINCQTY", "STADJDECQTY", "STADJWOFF", "STADJ"), and the
// kinds as the ten-character movement column stores them (the reversal of a change finds them).
std::string_view MovementKindOf(TAdjKind kind);
const std::vector<std::string>& StoredMovementKinds();

// What a line's movement carries: an increase its unit price and total, every other kind 0.
struct TMoveAmounts {
  double UnitAmt = 0;
  double NetAmt = 0;
  bool operator==(const TMoveAmounts&) const = default;
};
TMoveAmounts MovementAmountsOf(TAdjKind kind, double unitamt, double netamt);

// One adjustment line as its movement needs it.
struct TAdjustmentMove {
  int32_t Item = 0;  // stkrecno
  TDateTime Date = 0;
  TDateTime Expiry = 0;  // before 01/01/1900: none
  std::string Ref;       // the adjustment's number
  std::string Desc;      // the adjustment's description
  double Qty = 0, UnitAmt = 0, NetAmt = 0;
  bool IsIncQty = false, IsDecQty = false, IsWriteOff = false;
  int32_t Tranrecno = 0;   // the adjustment's record
  int32_t Tranrecno2 = 0;  // the line's record
  int32_t Batch = 0;
};

// Posts the line's one movement (PostStockMovement: an item whose code begins with "!", or a
// non-stock item, moves no stock).
void PostAdjustmentMovement(const TAdjustmentMove& line);

}  // namespace tb
