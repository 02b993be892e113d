// The generation of claim billing documents without a window: unnumbered warranty-claim
// invoices (`wcbill`/`wcbill2`) from the warranty claims to bill, one per debtor, and unnumbered
// expense-claim payments (`expay`/`expay2`) from the approved, unpaid expense-claim lines, one
// per employee. The billing manager numbers and posts them later.
//
// Pricing of warranty claims. The claims of one warranty and one claimed item, by date, are
// measured against the item's cost limit under the warranty (the first `wperiod` row of the
// item: limit = maxqty x unitcost, cover until its end date). Every claim adds its cost to the
// running cost, billed or not; a claim to bill that is dated after the cover is billed in full;
// one within cover is billed for what the running cost exceeds the limit by, less what the item
// has billed so far. What the item has billed so far starts with what uncancelled invoices
// already bill for its claims, so that a later run bills only the new excess. An item without a
// limit row is billed in full.
//
// Expense limits (optional). Each approved line counts toward its employee's limit on its
// expense account, with what earlier payments paid on that account; a line outside the limit's
// dates (or without a limit) is rejected, one that crosses the limit is paid in part, one past it
// rejected. A rejected line that follows a paid line of its employee is written with 0.00 and
// stays unpaid.
//
// A run is one engine transaction: the clearing of earlier unnumbered documents, the documents
// made and the links of the claims to them either all stay or none do.
//
// User-interface thread (or a modal job's worker); data on "MyData" with bound values.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::claims {

// ---- warranty claims ------------------------------------------------------------------------

struct TWarrantyClaimRow {
  int32_t Warranty = 0;  // warranty.record
  std::string Wno;
  int32_t Debtor = 0;  // warranty.arprecno
  int32_t Claim = 0;   // wclaims.record
  std::string Tranno;
  TDateTime Date = 0;
  int32_t Item = 0;  // the claimed item
  std::string ItemName;
  std::string Desc;
  Currency TotalCost;
  bool ToBill = true;
  int32_t InvRecno = -1;
  std::string ExtInvNo;
  Currency AlreadyBilled;  // what uncancelled claim invoices bill for the claim
  // Filled by the pricing:
  bool HasLimit = false;
  Currency Limit;
  TDateTime CoverEnd = 0;
  Currency BillThis;
};

struct TWarrantyLimit {
  Currency MaxQty, UnitCost;
  TDateTime EndDate = 0;  // 0: no end date
};

// The limit row of a warranty and item; none when the warranty has no row for the item.
using TWarrantyLimitOf = std::function<std::optional<TWarrantyLimit>(int32_t warranty, int32_t item)>;

// Prices the rows (in warranty number, item, date order) as described above; the log lines
// ("WClaim # ... billed in full.", "... billed for amount exceeding limit.") go to log.
void PriceWarrantyClaims(std::vector<TWarrantyClaimRow>& rows, const TWarrantyLimitOf& limitOf,
                         std::vector<std::string>& log);

// ---- expense claims -------------------------------------------------------------------------

struct TExpenseLineRow {
  int32_t Employee = 0;
  std::string EmployeeName;
  int32_t ClaimLine = 0;  // exclaim2.record
  std::string Tranno;     // the claim's number
  int32_t Account = 0;
  std::string AccountName;
  std::string Desc;
  TDateTime Date = 0;
  Currency Amount;
  // Filled by the limit check (without it every line is payable in full):
  bool CanPay = true;
  Currency ToPay;
};

struct TPaymentLimit {
  Currency Amount;
  TDateTime Start = 0, End = 0;
};
// What earlier payments paid an employee on an account.
using TExpensePaidOf = std::function<Currency(int32_t employee, int32_t account)>;
using TPaymentLimitOf = std::function<std::optional<TPaymentLimit>(int32_t employee, int32_t account)>;

// Every line payable in full.
void PayInFull(std::vector<TExpenseLineRow>& rows);
// The limit and date check over the rows (by employee), with its log lines.
void CheckExpenseLimits(std::vector<TExpenseLineRow>& rows, const TExpensePaidOf& paidOf,
                        const TPaymentLimitOf& limitOf, std::vector<std::string>& log);

// ---- the runs -------------------------------------------------------------------------------

struct TGenerateOptions {
  bool Clear = true;         // remove the unnumbered documents of earlier runs first
  TDateTime EndDate = 0;     // warranty: the last claim date taken
  TDateTime DocDate = 0;     // the documents' date
  int32_t Account = 0;       // the GL account credited (warranty) or paying (expense)
  bool Limit = false;        // expense: check limits and dates
  std::string Trantype = "1";  // expense: the GL transaction type number ("1" to "4")
  int32_t User = 0;
  // Status texts ("Removing...", "Processing...", ...) and progress (done, of); may be empty.
  std::function<void(const std::string&)> Status;
  std::function<void(int64_t, int64_t)> Progress;
};

struct TGenerateOutcome {
  int Documents = 0;
  std::vector<std::string> Log;
  std::string Message;  // the information message at the end
};

TGenerateOutcome GenerateWarrantyInvoices(const TGenerateOptions& options);
TGenerateOutcome GenerateExpensePayments(const TGenerateOptions& options);

// "Generation process completed. 2 invoices created."
std::string GenerationCompletedText(int count, bool warranty);
// "1,234.50"
std::string Amount2(Currency amount);

}  // namespace tb::claims
