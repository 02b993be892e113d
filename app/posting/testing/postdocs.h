// A debtors' invoice as the tests, the second-workstation probe and the benchmark post it: a
// short form of the typed document (app/posting/document.h) with one sales account, posted
// through PostDocument as a document save posts it. Its rows: one debtors' ledger row of the
// total, one GL credit of the lines on the sales account and one GL debit of the total on the
// debtors' control account, and an "INV" stock movement per line. So the general ledger of
// every invoice balances, the debtor owes the total and each item loses the line quantities.
// Not part of the product.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/posting/document.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::testing_posting {

struct TInvoiceLine {
  int32_t Item = 0;
  Currency Qty;
  Currency Amount;
};

struct TInvoice {
  int32_t Record = 0;  // tranrecno of every row
  std::string Number;  // tranno / invref
  int32_t Party = 0;
  TDateTime Date = 0;
  int32_t SalesAccount = 0;
  int32_t ControlAccount = 0;
  std::vector<TInvoiceLine> Lines;
};

// The typed document of the invoice: party name "TEST DEBTOR", user 1, no batch, no GST; line
// records 1, 2, ... in order.
TDocument DocumentOf(const TInvoice& invoice);

// The tables an invoice's posting writes, for StartTransaction.
const std::vector<std::string>& InvoiceTables();

// Posts the invoice's rows in the caller's transaction (or, without one, statement by statement).
void PostInvoiceRows(const TInvoice& invoice);
// Reverses them (delete or zero) in the caller's transaction.
void UnpostInvoiceRows(int32_t record, bool doDelete);
// Posts the invoice in a transaction of its own, retrying while another workstation holds the
// tables (engine lock errors), at most `attempts` times.
void PostInvoice(const TInvoice& invoice, int attempts = 200);

}  // namespace tb::testing_posting
