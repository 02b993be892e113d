// The rules of the invoice-application dialogs that need no window: the applied totals and their
// status text, the field checks of one application and of an added invoice, the selection list's
// ticking and its automatic application.
//
// Signs follow the party ledgers: a debtor's invoice has a positive balance and a creditor's a
// negative one; an amount to apply is the GL line's debit minus credit, so a receipt on the
// debtors' control account applies negative amounts, a payment on the creditors' positive ones.
// Values only; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::ledger {

inline constexpr const char* SAppliedNotEqual = "Applied amount is not equal to amount to apply";
inline constexpr const char* SNoInvoicesForAutoApply =
    "No invoices suitable for auto application available";
inline constexpr const char* SInvoiceNumberPresent = "Invoice number already present";

// --- The application list

struct TAppliedTotals {
  Currency Applied;    // the sum of the rounded applied amounts
  Currency Remaining;  // line amount - applied
  bool Balanced = false;  // the remaining amount rounds to 0.00 (the status shows on lime)
  std::string Text;    // "Amount To Apply: ..., Amount Applied: ..., Remaining: ..."
};
TAppliedTotals AppliedTotals(Currency lineAmount, const std::vector<Currency>& amounts);

// Money with thousands separators and 2 decimals ("1,250.00", "-80.50").
std::string MoneyText(Currency amount);

// The display format of a creditor's invoice amount: it stands in the ledger as a negative
// balance, and what is owed shows as the amount it is (-675.00 shows "675.00"). The value keeps
// the ledger's sign, which the applications and Auto Apply work on.
inline constexpr const char* kCreditorOwedFormat = "-#,0.00;#,0.00;0.00";

// The line identifier of the application list's filter ("gltranrecno2=-4711" -> -4711); 0 when
// the filter names none.
int32_t LineIdOfFilter(const std::string& filter);

// --- One application typed by hand ("" when right)
std::string InvoiceNumberMessage(const std::string& invref);  // blank
std::string AppliedAmountMessage(Currency amount);           // zero
// The caption: "Adding Invoice Application (Count: n)" or "Changing Invoice Application ".
std::string ApplicationCaption(bool adding, int count);

// --- An invoice added to the selection ("" when right)
// exists: the party's ledger holds the reference; added: added before in this run.
std::string AddedInvoiceMessage(const std::string& invref, bool exists, bool added);
std::string AddedAmountMessage(Currency pay);

// --- The selection list

struct TSeleRow {
  std::string InvoiceRef;
  TDateTime Date = 0;  // 0: none (an invoice added without a date)
  Currency Bal;        // the invoice's open balance
  Currency Pay;        // the amount to apply to it
  bool Selected = false;
};

// Ticking or unticking one row; the total changes by the row's pay.
void ToggleRow(TSeleRow& row, bool tick, Currency& total);
// A pay typed into a row: ticked when not 0, unticked when 0; the total is the sum of every pay.
Currency TypePay(std::vector<TSeleRow>& rows, size_t index, Currency pay);
// Select All (tick) and Un-Select All: the new total.
Currency SelectAll(std::vector<TSeleRow>& rows, bool tick);
// The sum of the pay of the ticked rows.
Currency TickedTotal(const std::vector<TSeleRow>& rows);

// Auto apply of what remains to apply (q) over the rows in their order, each invoice settled in
// full until the amount runs out, the last taking the rest; after it the later rows are
// unticked. total: the sum of the pay of the rows it ticked. False when it ticked none.
bool AutoApply(std::vector<TSeleRow>& rows, Currency remaining, bool debtors, Currency& total);

}  // namespace tb::ledger
