// Stock movements: every change of an item's quantity is one `stokmove` row, applied at once to
// the item's `qtyonhand`, which the posting keeps current; the item is flagged `rfshcost` so that
// the cost refresh (costlayers.h) revalues it later. Saving a document never computes costs.
//
// Callers fill a TStockRow (ledgerrows.h) or post a TDocument (document.h) rather than the array.
//
// Callers run in their own transaction on "MyData". While the data module's tblStokmove is open
// (the ledger rebuild) rows are appended through it, and while tblStokdat is open quantities are
// changed through it; otherwise both go through bound SQL statements.
#pragma once

#include <cstdint>
#include <string>

#include "app/posting/postingarray.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

// Positions in the stock posting array (18 values). The written quantity is Qty - QtyLess and
// the written amount Netamt - NetamtLess.
namespace starr {
inline constexpr size_t Stkrecno = 0, Arprecno = 1, Trandate = 2, Expdate = 3, Ref = 4, Desc = 5,
                        QtyLess = 6, Qty = 7, Unitamt = 8, Discamt = 9, NetamtLess = 10,
                        Netamt = 11, Trantype = 12, Tranrecno = 13, Tranrecno2 = 14, Ob = 15,
                        Sellprice = 16, Batchrecno = 17, Count = 18;
}

// The direction and kind flags of a movement of kind `trantype` (trimmed, compared exactly) and
// written quantity qty.
struct TStockMoveFlags {
  bool isin = false, isreceipt = false, isbycust = false, istosupp = false, istocust = false,
       isbysupp = false, iswriteoff = false, isissue = false, isinv = false, isincqty = false,
       isdecqty = false;
};
TStockMoveFlags StockMoveFlagsOf(const std::string& trantype, Currency qty);

// The change a movement makes to its item's quantity on hand, decided here once for posting,
// reversal, the cost refresh and the stock reports: an incoming movement adds its quantity, an
// outgoing one takes it off, except an opening movement ("STOB"), whose quantity carries its own
// sign whatever its flags (an opening line of -5 lowers the stock by 5).
Currency StockQtyEffect(const std::string& trantype, bool isin, Currency qty);

// Writes one movement and applies it to the item's quantity on hand. Nothing is written for an
// item that does not exist, whose code begins with "!" or that is marked `nonstock`. An expiry
// date before 01/01/1900 (or none) is stored as null. Consignment kinds carry no cost.
void PostStockMovement(const TPostingArray& values);

// qtyonhand += qty when inFlag is 1, else -= qty; the item is marked `rfshcost`. An item that
// does not exist is left alone.
void AdjustStockOnHand(int32_t stkrecno, int32_t inFlag, Currency qty);

// Undoes the quantity effect of every movement of (trantype, tranrecno) (with FromConsignment
// set, of the record's "CSNS" movements too), then deletes them (doDelete) or zeroes their
// quantities and amounts. Deleting an "INV" or "WCINV" also deletes its salesdet or wcbill2
// lines.
void UnpostStockMovements(const std::string& trantype, int32_t tranrecno, bool doDelete);

// One opening stock line (`stokob`): posted as one "STOB" movement marked opening, party and
// source records -1, batch 0. The opening stock save and the ledger rebuild post through here.
struct TOpeningStockLine {
  int32_t Item = 0;  // stkrecno
  TDateTime Date = 0;
  TDateTime Expiry = 0;  // before 01/01/1900: none
  std::string Ref, Desc;
  Currency Qty, UnitAmt, NetAmt;
};
void PostOpeningStockLine(const TOpeningStockLine& line);

// Asks the cost refresh to run: prefer.rfshcost = True.
void MarkStockCostRefresh();

}  // namespace tb
