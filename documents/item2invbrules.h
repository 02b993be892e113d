// The rules of the items-to-invoice list that need no window: how a debtor's items become invoice
// lines, and the three commands that write (Create, Remove, and the check before Create).
//
//  - Create makes one unnumbered invoice ("!?") per debtor in the temporary batch "!!TEMP" of
//    module DI (appended when missing, "Temporary batch for created invoices"), after deleting
//    the unnumbered invoices made before; every item goes into them and is marked invoiced. The
//    invoices post nothing: "P&ost To" of the transaction manager numbers and posts them
//    (createdpost.h).
//  - Lines: a line starts with an item and takes its account, stock item, tax code and
//    descriptions; following items of the debtor with the same stock item, tax code and account
//    join it while the items taken are marked consolidate; an item not so marked closes the line
//    (and gives it its quantity, unit price and discounts). Gross = the sum of gross - computed
//    discount; a line of consolidated items has quantity 1 and its gross as unit price.
//  - Remove deletes the created invoices still in a temporary batch ("!!...") with their lines
//    and clears invoiced on the items (with the GST lock on, only on items dated after the lock
//    date).
//
// Create and Remove each run in one transaction on "MyData", so a failure leaves nothing half
// made. User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {

inline constexpr const char* STempBatchId = "!!TEMP";
inline constexpr const char* SCreatedInvoiceNumber = "!?";
inline constexpr const char* SNoItemsToInvoice = "There are no items to-invoice which have not been invoiced";
inline constexpr const char* SNoInvoicesCreated = "No invoices have been created from items to invoice yet";

// One item to invoice as Create reads it.
struct TItemToInvoice {
  int32_t Record = 0;
  int32_t Debtor = 0;
  int32_t Account = 0;
  int32_t Item = 0;
  int32_t TaxCode = 0;
  std::string MainDesc, AddDesc;
  Currency Qty, UnitPrice, Gross, Discount, DiscPercent, ComputedDiscount, Tax, Total;
  bool Consolidate = true;
  bool Recurring = false;
};

// One line of a created invoice.
struct TCreatedLine {
  int32_t Account = 0;
  int32_t Item = 0;
  int32_t TaxCode = 0;
  std::string MainDesc, AddDesc;
  Currency Qty = Currency::FromInt(1);
  Currency UnitPrice, Gross, Discount, DiscPercent, ComputedDiscount, Tax, Total;
};

// The lines of one debtor's items, in the order Create reads them (pure).
std::vector<TCreatedLine> InvoiceLinesOf(const std::vector<TItemToInvoice>& items);

// The check before Create: an item not invoiced (dated after the lock date while the GST lock
// is on).
bool HasItemsToInvoice(bool gstLockOn, TDateTime gstLockDate);

// Creates the invoices (see the top); progress after each item read (done of total). Returns the
// number of invoices created.
int32_t CreateInvoicesFromItems(const std::function<void(int32_t done, int32_t total)>& progress = {});

// The created invoices not yet posted (in batches whose ID begins "!!").
int32_t CreatedInvoiceCount();
// Removes them (see the top); returns how many went.
int32_t RemoveCreatedInvoices(bool gstLockOn, TDateTime gstLockDate);

// "1 invoice created successfully", "3 invoices created successfully".
std::string InvoicesCreatedMessage(int32_t count);

}  // namespace tb::documents
