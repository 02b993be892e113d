// Consignment documents: the five kinds, their tables, their stock movements and the balance
// columns of the consignment lines they draw on.
//
// A consignment line is a delivery line (consign2) or a receipt line (csncrct2), addressed by its
// header record and stock item. Its balance columns are kept equal to their definition:
//   consign2.qtysold  = sum of csnsale2.qty naming it whose sale is invoiced (csnsale.invrecno > 0)
//   consign2.qtyretn  = sum of csnretn2.qty naming it
//   csncrct2.qtysold  = sum of csncsal2.qty naming it whose creditor sale has a number
//   csncrct2.qtyretn  = sum of csncret2.qty naming it
// and consign.inuse is True exactly while a csnsale2 or csnretn2 line names the delivery.
// The Recompute functions rewrite them from the document lines (0 where nothing names a line);
// the saves, cancels and deletes of the consignment screens and the ledger rebuild call them.
//
// Every function runs on "MyData" (session "Default") inside the caller's transaction and raises
// engine failures to the caller.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

enum class TConsignKind { DebtorSale, DebtorReturn, CreditorReceipt, CreditorSale, CreditorReturn };

struct TConsignKindInfo {
  const char* Header;        // csnsale, csnretn, csncrct, csncsal, csncret
  const char* Lines;         // the line table
  const char* ConsHeader;    // the consignment header drawn on: consign or csncrct
  const char* ConsLines;     // its lines: consign2 or csncrct2
  const char* Trantype;      // the stock movement type ("" when the kind moves no stock)
  const char* NumberKind;    // the numbering kind ("" for receipts and creditor sales)
  const char* PartyTable;    // ardata or apdata
  bool Debtor;
  bool Sale;                 // the sale kinds (debtor or creditor)
  bool Return;               // the return kinds
};
const TConsignKindInfo& ConsignKindInfo(TConsignKind kind);

// Rewrites consign2.qtysold and qtyretn of every line of the delivery from their definition.
void RecomputeDeliveryBalances(int32_t consignRecord);
// Rewrites csncrct2.qtysold and qtyretn of every line of the receipt from their definition.
void RecomputeReceiptBalances(int32_t receiptRecord);
// consign.inuse := a csnsale2 or csnretn2 line names the delivery.
void RecomputeDeliveryInUse(int32_t consignRecord);
// The balances (and for deliveries the in-use flag) of the consignment header of that side.
void RecomputeConsignmentBalances(bool debtorSide, int32_t consignmentRecord);
// Every delivery and every receipt of the company (the ledger rebuild).
void RecomputeAllConsignmentBalances();

// Posts one stock movement per stored line of the document (CSNR, CSNCRCT or CSNCR; nothing for
// the sale kinds): party, date and number of the header, the party's name as description.
void PostConsignmentMovements(TConsignKind kind, int32_t record);
// Reverses and deletes the document's own movements of its kind's type.
void UnpostConsignmentMovements(TConsignKind kind, int32_t record);

}  // namespace tb
