// GL transactions (journal, payment, receipt and petty-cash vouchers: `gltran` / `gltran2`) and
// the expense-claim payments built like them (`expay` / `expay2`): the bulk validation of the
// GL transaction manager and the cancelling of one transaction with all its ledger effects.
//
// Validation records verdicts as document verification does: the header's and each line's
// `valerror` column (the header's shown in the browse row too), and one "GLTRAN" row of the
// table `valerror` per failing transaction. A line's GST is its `taxdebit` whichever its side.
//
// A cancelled transaction keeps its header (amount 0.00, `cancelled` and `locked` True) and its
// zeroed lines and GL rows; its debtors', creditors', asset-ledger and asset rows go, and its
// invoice applications stay with `amt` 0.00, so the invoices it paid are owed again. The assets
// its lines name get their balances recomputed from their remaining GL asset-ledger rows
// through the data module's tblAsset, inside the same transaction.
//
// User-interface thread; both run on "MyData" and engine errors pass on.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/currency.h"

namespace tb {

class TDataSet;
class TStatusBar;
class TProgressBar;

// Checks every transaction of the shared GL transaction browse query qryGltran as the caller
// opened it; kind "gltran" or "expay" (expense mode: an empty number is accepted until one was
// assigned, and duplicates are counted in `expay`). statusBar and gauge may be null. The number
// of errors found. With showProgress: the hourglass, and "Validating..." then "Completed" in
// panel 0 of the status bar. The gauge counts the rows. The browse query is back on its row with
// its controls enabled, the gauge (0 of 100), status text and cursor reset, also when an error
// passes on.
int32_t ValidateGlTransaction(TStatusBar* statusBar, TProgressBar* gauge, bool showProgress,
                              const std::string& kind);
// The same over any browse of `gltran` rows.
int32_t ValidateGlTransaction(TDataSet& browse, TStatusBar* statusBar, TProgressBar* gauge,
                              bool showProgress, const std::string& kind);

// Cancels the transaction the header dataset stands on (gl: a `gltran` row, else an `expay`
// row) in one transaction: the caller's when one is active, else its own, so a cancel that
// fails leaves every table as it was (and an open tblAsset is re-read). Cancelling a cancelled
// transaction changes nothing.
void CancelGlTransaction(TDataSet& header, bool gl);

// The invoice applications (arpgl) of line lineRecord of GL transaction record, posted to an
// account of type "DL" or "CL": there is at least one, each names a party that exists, and the
// party ledger rows each applied add up to net (the line's amount, rounded and without sign).
// "" when sound, else the fault; a mismatch is also added to the error list under label with the
// transaction's number tranno.
std::string GlLineApplicationsFault(int32_t record, int32_t lineRecord, const std::string& type,
                                    const Currency& net, const std::string& label, const std::string& tranno);

}  // namespace tb
