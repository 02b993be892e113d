// The save of the opening stock balances: every opening line and every opening movement replaced
// by the working copy, in the caller's one transaction.
//
// The previous opening movements are taken off their items' quantities on hand and deleted with
// the old lines; each line of the copy is then posted as one "STOB" movement marked opening
// (PostStockMovement, whose quantity effect decides the direction once: a line of -5 lowers the
// stock by 5, and removing it raises it by 5 again) and stored in `stokob`. The user log gets
// "OBSTOCK" and the company is marked for a cost refresh. Saving the same copy twice therefore
// leaves every quantity on hand where one save left it.
//
// WriteOpeningStock runs inside the caller's transaction (SaveInTransaction over
// OpeningStockTables()); it raises on any failure, leaving the rollback to the caller.
// User-interface thread, session "Default".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/forms/progress.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::stock {

// One opening line (a row of the working copy).
struct TStockObLine {
  int32_t Stkrecno = 0;
  TDateTime Trandate = 0;
  std::string Ref, Desc;
  Currency Qty, Unitamt, Netamt;
  TDateTime Expdate = 0;  // before 01/01/1900: none (stored as null)
};

std::vector<std::string> OpeningStockTables();
// The columns of `stokob` the save writes from the working copy.
std::vector<std::string> OpeningStockColumns();

// caption: the module of the user-log row. progress may be null.
void WriteOpeningStock(const std::vector<TStockObLine>& lines, const std::string& caption,
                       const TProgressSink* progress = nullptr);

}  // namespace tb::stock
