// Invoices from debtors' consignment sales, apart from the window: every selected consignment
// sale without an invoice becomes one debtors' invoice (`sales`, `salesdet`, fromcsn True) dated
// with the entered invoice date, posted as the invoice save posts (PostDocument of the stored
// invoice: one party row, the GL rows per account, an "INV" movement per line) plus one "CSNS"
// movement per line bringing the goods back from the customer's consignment stock, so the pair
// leaves the quantity on hand as it was. The sale is locked and carries invno and invrecno; the
// delivery lines it names count it as sold (consign2.qtysold).
//
//  - Rounding: R = the total rounded to five sen - the total, on every invoice; net = S + R.
//  - Number: the debtors' invoice counter is drawn again while a `sales` row has the number.
//  - Before anything is written the accounts are checked: the default sales, debtors' control
//    and (when an invoice rounds) rounding accounts of the preferences, and the GST account of
//    every tax code on a line with GST, each must exist in the chart of accounts.
//  - The whole run is one transaction on "MyData" (the invoice counter included): a failure
//    leaves no invoice, no lock and the counter as it was. An empty selection writes nothing and
//    draws no number.
//
// User-interface thread or the job form's worker; one run at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/datetime.h"

namespace tb::stock {

inline constexpr const char* SGencsnCaption = "Generate Invoices From Consignment Sales";
inline constexpr const char* SNoMatchingCsnSales =
    "There are no un-invoiced consignment sales that match the criteria you selected";
inline constexpr const char* SInvoicesNotGenerated =
    "The invoices could not be generated at this time. Please try again later.";

struct TGencsnCriteria {
  TDateTime Date1 = 0, Date2 = 0;   // consignment sale dates, both included
  std::string Debtor1, Debtor2;     // debtor codes; empty: "!!" and "zz"
  TDateTime InvoiceDate = 0;        // the date of every invoice and its postings
  int32_t Batch = 0;                // batch record (module DI) of the invoices
};

struct TGencsnRun {
  std::function<void(int32_t n, int32_t total)> Progress;  // before each consignment sale
  // Tests only: called after each invoice is written (n from 1), inside the transaction.
  std::function<void(int32_t n)> AfterInvoice;
};


// The check of the invoice date: within the batch's range, then ValidateEntryDate, then, while
// the GST lock is on, after the lock date. "" when it may be used.
std::string CheckGencsnInvoiceDate(int32_t batch, TDateTime invoiceDate);

// The attention text from the debtor's contact, telephone and fax.
std::string AttentionText(const std::string& contact, const std::string& tel, const std::string& fax);

// "1 invoice generated", "3 invoices generated".
std::string InvoicesGeneratedMessage(int32_t count);

// The consignment sales the criteria select (records, oldest first).
std::vector<int32_t> SelectConsignmentSales(const TGencsnCriteria& criteria);

// Generates the invoices (see the top); the number generated (0: nothing selected, nothing
// written). ERefusal (the date or the accounts) before anything is
// written; engine errors after a rollback.
int32_t GenerateConsignmentInvoices(const TGencsnCriteria& criteria, const TGencsnRun& run = {});

}  // namespace tb::stock
