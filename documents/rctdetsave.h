// The save of a stock adjustment: a typed value (header and lines) written in one transaction
// on "MyData" with its stock movements, and nothing else: no ledger, party or validation rows.
//
//  - Numbering. Adding with a blank number draws the next "SA" number, again while the drawn
//    number is already held by an adjustment (each round advances the counter); the counter is
//    part of the transaction, so a failed save gives the number back.
//  - The record of a new header is the table's last auto-increment value, read in the same
//    transaction (a search by batch and number could find an older adjustment with that number).
//  - Change. The adjustment's earlier movements (of every adjustment kind) are reversed on the
//    items' quantities and deleted, and its lines deleted, before the lines are written again:
//    the quantities are then as if only the new lines had ever been posted.
//  - Lines. Each line is written with its expiry date (null when none) and posts one movement of
//    its kind (rctdetrules.h): only an increase carries its price and total. An item whose code
//    begins with "!" (or a non-stock item) keeps its line but moves no stock. The preferences are
//    then flagged for the stock-cost refresh.
//
// SaveStockAdjustment is the screen's one save path (SaveInTransaction): a failure rolls back
// header, lines, movements, quantities and the number counter, and shows SAdjustmentNotSaved.
// WriteStockAdjustment joins the caller's transaction and lets a failure pass on.
//
// User-interface thread (the save runs on the default session).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {
class TControl;
}

namespace tb::documents {

struct TAdjustmentLine {
  int32_t Record = 0;  // the line's key in the edit buffer (negative or 0 for a new line)
  int32_t Item = 0;    // stkrecno
  double Qty = 0;
  double UnitAmt = 0;
  double NetAmt = 0;
  bool IsIncQty = false, IsDecQty = false, IsWriteOff = true;
  TDateTime Expiry = 0;  // before 01/01/1900: none
};

struct TStockAdjustment {
  int32_t Record = 0;  // 0 when new
  TDateTime Date = 0;
  std::string Number;  // tranno; blank when adding: drawn at save
  std::string AddRef;
  std::string Desc;
  std::string Remarks;
  double Amt = 0;  // kept as stored
  bool Locked = false, Printed = false;
  int32_t Batch = 0;
  std::vector<TAdjustmentLine> Lines;
};

struct TAdjustmentSaved {
  int32_t Record = 0;
  std::string Number;
  bool NumberAssigned = false;
};

// The tables the save writes.
const std::vector<std::string>& AdjustmentSaveTables();

// The records of the adjustments holding a number (the number check).
std::vector<int32_t> AdjustmentsWithNumber(const std::string& number);

// Writes the adjustment inside the caller's transaction (see the header); logModule is the user
// log's module text (the form's caption). Errors pass on.
TAdjustmentSaved WriteStockAdjustment(const TStockAdjustment& adj, bool adding, const std::string& logModule);

// The save in its own transaction; false (rolled back, SAdjustmentNotSaved shown) on failure.
bool SaveStockAdjustment(const TStockAdjustment& adj, bool adding, const std::string& logModule,
                         TAdjustmentSaved& saved, TControl* busyForm = nullptr);

}  // namespace tb::documents
