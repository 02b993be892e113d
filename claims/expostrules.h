// Posting and clearing of expense claims without a window.
//
// Posting takes every claim that is neither posted nor locked with its lines that are verified,
// approved and not paid through an expense-claim payment, checks them all (a failing claim or
// line gets its message in `valerror`; any failure posts nothing), then writes each claim as one
// GL transaction through the GL transaction writer (app/posting/glwrite.h), as the GL
// transaction form saves one: per line its net amount on the expense account and its GST on the
// tax code's account, and the claim total credited to the pay account, every `gledger` row typed
// "GLTRAN" with the transaction's record. A claim's transaction and its `posted`/`gltranrecno`
// are one engine transaction, so a run stopped half-way leaves each claim either posted once or
// untouched, and repeating the run posts the rest.
//
// Clearing deletes the posted, unlocked claims dated on or before the cut-off with their lines,
// in one transaction.
//
// User-interface thread (or a modal job's worker); data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

inline constexpr const char* SNoClaimsToPost = "No claims available to post";
inline constexpr const char* SNoGlTypeForClaims =
    "No GL transaction type has PV or PC as its source document. Please define one before posting expense claims";

// The checks of a claim header and of a claim line, the first failing one's message ("" when
// right).
struct TClaimHeaderFacts {
  std::string Tranno;
  bool EmployeeFound = false;
  std::string EntryDateMessage;  // what the entry-date rule said of the claim's date
  std::string Sdesc;
  bool PayAccountFound = false;
  std::string Paytype;
};
std::string ClaimHeaderError(const TClaimHeaderFacts& h);
struct TClaimLineFacts {
  bool AccountFound = false;
  std::string Desc;
  Currency Amount;
  Currency Taxamt;
  int32_t Taxrecno = 0;
  bool TaxCodeFound = false;
};
std::string ClaimLineError(const TClaimLineFacts& l);

struct TClaimPostOptions {
  TDateTime Date = 0;        // the transactions' date
  int32_t Batch = 0;         // 0: the first batch of module "GT" (0 when none)
  bool PrintCheques = false; // bank-paid claims marked for cheque printing
  int32_t User = 0;
  std::string Module = "Post Expense Claims";  // the user-log module
  // Called after each claim of a pass (claims done, claims in all); may be empty.
  std::function<void(int, int)> Progress;
};
struct TClaimPostOutcome {
  int Claims = 0;  // claims selected
  int Errors = 0;  // claims that failed a check
  int Posted = 0;
  std::string Message;  // "1 claim posted successfully", "1 error encountered", ...
  bool Refused = false; // nothing to post, errors, or no GL type: a warning
};
TClaimPostOutcome PostExpenseClaims(const TClaimPostOptions& options);

// The number of claims cleared; the log row (module, "CLEAR CLAIMS") is in the same transaction.
int ClearExpenseClaims(TDateTime cutoff, const std::string& module);
// "0 expense claims cleared", "1 expense claim cleared".
std::string ClaimsClearedText(int count);

}  // namespace tb::claims
