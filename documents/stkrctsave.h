// The save of a stock receipt: goods handed to a debtor against a receipt, a typed value (header
// and lines) written in one transaction on "MyData" with its stock movements (rctpost.h).
//
//  - The record of a new header is the table's last auto-increment value, read in the same
//    transaction.
//  - Change. The receipt's earlier movements are reversed on the items' quantities and deleted,
//    and its lines deleted, before the lines are written again: the quantities are then as if
//    only the new lines had ever been posted.
//  - Lines. Each line is written with its expiry date (null when none) and posts one "STRCT"
//    movement; the preferences are then flagged for the stock-cost refresh.
//  - One user-log row: the module text given, "ADD" or "CHANGE", the receipt's number.
//
// SaveStockReceipt is the one save path (SaveInTransaction): a failure rolls back header, lines,
// movements and quantities, and shows SStockReceiptNotSaved. WriteStockReceipt joins the
// caller's transaction and lets a failure pass on.
//
// User-interface thread (the save runs on the default session).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {
class TControl;
}

namespace tb::documents {

inline constexpr const char* SStockReceiptNotSaved =
    "This stock receipt could not be saved at this time. Please try again later.";

struct TStockReceiptLine {
  int32_t Item = 0;  // stkrecno
  Currency Qty, UnitAmt, NetAmt;
  TDateTime Expiry = 0;  // before 01/01/1900: none
};

struct TStockReceipt {
  int32_t Record = 0;  // 0 when new
  int32_t Party = 0;   // arprecno
  TDateTime Date = 0;
  std::string Number;  // tranno
  std::string AddRef;
  std::string Desc;
  std::string Remarks;
  bool Locked = false, Printed = false;
  std::vector<TStockReceiptLine> Lines;
  // The header amount: the lines' net amounts.
  Currency Amount() const;
};

// The tables the save writes.
const std::vector<std::string>& StockReceiptSaveTables();

// Writes the receipt inside the caller's transaction (see the header); the receipt's record.
int32_t WriteStockReceipt(const TStockReceipt& receipt, bool adding, const std::string& logModule);

// The save in its own transaction; false (rolled back, SStockReceiptNotSaved shown) on failure.
bool SaveStockReceipt(const TStockReceipt& receipt, bool adding, const std::string& logModule, int32_t& saved,
                      TControl* busyForm = nullptr);

}  // namespace tb::documents
