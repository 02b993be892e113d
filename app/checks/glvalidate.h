// GL transactions (journal, payment, receipt and petty-cash vouchers: `gltran` / `gltran2`) and
// the expense-claim payments built like them (`expay` / `expay2`): the bulk validation of the
// GL transaction manager and the cancelling of one transaction with all its ledger effects.
//
// Validation records verdicts as document verification does: the header's and each line's
// `valerror` column, and one "GLTRAN" row of the table `valerror` per failing transaction.
//
// A cancelled transaction keeps its header (amount 0.00, `cancelled` and `locked` True) and its
// zeroed lines and GL rows; its debtors', creditors', asset-ledger and asset rows go, and its
// invoice applications stay with `amt` 0.00, so the invoices it paid are owed again.
//
// User-interface thread; both run on "MyData" and engine errors pass on.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

class TDataSet;
class TStatusBar;
class TProgressBar;

// Checks every transaction of the shared GL transaction browse query qryGltran as the caller
// opened it; kind "gltran" or "expay" (expense mode: an empty number is accepted until one was
// assigned, and duplicates are counted in `expay`). statusBar and gauge may be null. The number
// of errors found. The browse query is back on its row and the gauge and status bar reset, also
// when an error passes on.
int32_t ValidateGlTransaction(TStatusBar* statusBar, TProgressBar* gauge, bool showProgress,
                              const std::string& kind);
// The same over any browse of `gltran` rows.
int32_t ValidateGlTransaction(TDataSet& browse, TStatusBar* statusBar, TProgressBar* gauge,
                              bool showProgress, const std::string& kind);

// Cancels the transaction the header dataset stands on (gl: a `gltran` row, else an `expay`
// row) in one transaction: the caller's when one is active, else its own, so a cancel that
// fails leaves every table as it was. Cancelling a cancelled transaction changes nothing.
void CancelGlTransaction(TDataSet& header, bool gl);

}  // namespace tb
