// Debtors' and creditors' ledger posting: one open-item row of `arledger` or `apledger` per
// posting of a party. Rows of one invoice share the party and `invref`; the sum of their signed
// `debit` is what is still owed and is kept as `left` on one row of the group (the invoice's own
// row when the group has one), so that statements and ageing read open items without summing.
//
// Signs (set by the callers): debtors owe positive amounts (invoices and debit notes positive,
// credit notes and receipts negative); what is owed to a creditor is negative (their invoices
// and credit notes negative, debit notes and payments positive).
//
// Callers fill a TPartyRow (ledgerrows.h) or post a TDocument (document.h) rather than the array.
//
// Every routine runs in the caller's transaction on "MyData"; while RebuildRunning is set the
// posting leaves `left` to the rebuild's own pass. User-interface thread or a modal job's worker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/posting/postingarray.h"

namespace tb {

// Positions in the AR/AP posting array (14 values; the last picks the ledger: "ar" the debtors',
// any other text the creditors').
namespace ararr {
inline constexpr size_t Arprecno = 0, Trandate = 1, Invref = 2, Ref = 3, Ckoref = 4, Discamt = 5,
                        Debit = 6, Taxdebit = 7, Trantype = 8, Tranrecno = 9, Tranrecno2 = 10,
                        Ob = 11, Batchrecno = 12, Side = 13, Count = 14;
}

// Writes one ledger row (userrecno = CurrentUserRecord, `left` 0) and, unless the rebuild runs,
// recomputes the remaining amount of its invoice group.
void PostArApLedger(const TPostingArray& values);

// Recomputes `left` of the group (party, invref) of the side ("ap" the creditors' ledger, any
// other text the debtors'): 0.00 on every row, then the group's sum on one row when it is not
// 0.00 after rounding to two decimals. The rows are taken by date, and rows of one date by their
// source type, source record and record, so the row chosen does not depend on the order in which
// the rows were posted (a rebuild posts them in another order than the saves did).
void RecalcInvoiceLeft(int32_t arprecno, const std::string& invref, const std::string& side);

// Reversal array: 0 source type, 1 source record, 2 not read, 3 delete flag. The debtors' ledger
// holds the types RT, ARINV, ARCN, ARDN, INV and WCINV, the creditors' every other. Deletes
// (flag set) or zeroes `debit`, `taxdebit` and `left` of the source's rows, then recomputes every
// group they belonged to.
void UnpostArApLedger(const TPostingArray& values);

// The rule of RecalcInvoiceLeft over a group's rows in date order, apart from the table: which
// row carries the remaining amount and what it is. Exposed for its tests.
struct TLedgerGroupRow {
  int32_t Record = 0;
  std::string Trantype;
  Currency Debit;
};
struct TInvoiceLeft {
  std::optional<int32_t> Record;  // none when the group is settled (its sum rounds to 0.00)
  Currency Left;
};
TInvoiceLeft InvoiceLeftOf(const std::vector<TLedgerGroupRow>& rowsByDate, bool creditorsSide);

}  // namespace tb
