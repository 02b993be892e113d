// General-ledger posting and reversal: every general-ledger effect of the program is one row of
// `gledger` written by PostGeneralLedger and removed (or zeroed) by UnpostGeneralLedger. Account
// balances are never stored; they are sums over `gledger`, so the primitive writes exactly what
// the caller hands it (accounts, amounts, signs) and a balanced document stays balanced.
//
// Callers run inside their own transaction on "MyData" (a document save, a GL transaction);
// the ledger rebuild and the year-end closing run without one and set RebuildRunning, and then
// rows go through the data module's open table object tblGledger instead of an INSERT.
//
// The array is the primitive's own form: callers fill a TGlRow (ledgerrows.h) or post a
// TDocument (document.h), which convert to it in one place.
//
//   PostGeneralLedger({Variant(acct), Variant::FromDate(d), Variant("INV0001"), Variant(""),
//                      Variant("AH CHONG"), Variant(""), Variant(Currency(...)), ...});
//
// User-interface thread, or the worker of a modal long job; one call at a time.
#pragma once

#include <cstdint>
#include <string>

#include "app/posting/postingarray.h"

namespace tb {

// Positions in the GL posting array (17 values).
namespace glarr {
inline constexpr size_t Glrecno = 0, Trandate = 1, Tranno = 2, Addref = 3, Sdesc = 4, Desc = 5,
                        Debit = 6, Credit = 7, Taxdebit = 8, Taxcredit = 9, Taxrecno = 10,
                        Trantype = 11, Tranrecno = 12, Tranrecno2 = 13, Ob = 14, Batchrecno = 15,
                        Userrecno = 16, Count = 17;
}

// Writes one `gledger` row from the array (a row with debit and credit 0 is written too).
// std::invalid_argument for fewer than 17 values; engine errors pass on to the caller's
// transaction.
void PostGeneralLedger(const TPostingArray& values);

// Removes the rows of one source: with doDelete the `gledger` rows of (trantype, tranrecno) are
// deleted, otherwise their amounts, GST and tax code are zeroed and they stay as the cancelled
// document's trace. For "GLTRAN" the transaction's "GLTRAN" rows of arledger, apledger, aledger
// and asset are deleted in both modes (the remaining amounts of the invoices they fed are the
// caller's to recompute). With doDelete, the line rows of "GLTRAN" (gltran2, and its arpgl
// invoice applications), "EXPAY" (expay2), "ARINV" (arinv2) and "APINV" (apinv2) go as well;
// the header row is the caller's.
void UnpostGeneralLedger(const std::string& trantype, int32_t tranrecno, bool doDelete);

// Called after every posted `gledger` row; keeps no balance (balances are sums), so the
// reversal, which would only call it with each removed row, does not read the rows for it.
void AfterLedgerPosting(int32_t glrecno, bool ob, TDateTime date, Currency net);

// True when each default account of the preferences has an allowed account type (sales and
// purchase accounts BS or PL, the debtors' control DL, the creditors' control CL); False at the
// first failure, an account that does not exist included.
bool CheckDefaultGlCodes();

// `srcdoc` of the GL transaction type with that `typeno`; "??" when none.
std::string GetGlTypeSourceDoc(const std::string& typeNo);

// Fills GlTypeNumbers and GlTypeShortCodes (settings.h) from `gltype` in `typeno` order.
void CacheGlTypeCodes();

}  // namespace tb
