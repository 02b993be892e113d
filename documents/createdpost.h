// The posting of the invoices created from items to invoice ("P&ost To" of the transaction
// manager over the temporary batch "!!TEMP"): each listed invoice is numbered and posted, then
// every header of the temporary batch moves to the target batch and the items that went into the
// invoices are settled.
//
//  - An invoice without lines keeps its number "!?" and posts nothing, but is counted and moves
//    with the others.
//  - Number: the debtors' invoice number is drawn again while the number is taken, either as the
//    open-item reference of a party-ledger row (record > 0) or as the number of any `sales` row
//    (compared in upper case, as the document save compares it: cash sales, delivery orders and
//    cancelled invoices have no party row).
//  - Postings: the stored invoice is read back as the document save's TDocument (docload.h) and
//    posted by the same rules (PostDocument): one party row, a stock movement per line, the GL
//    rows per line account and tax account, the control row, discount and header GST, balanced.
//    Every row keeps the temporary batch's record; only the headers move.
//  - Items: the non-recurring items marked invoiced are deleted and the remaining invoiced ones
//    cleared; an item recorded after the invoices were created is not touched.
//
// Runs in the caller's transaction (CreatedPostingTables()); a failure passes on for the caller to
// roll back. User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tb::documents {

inline constexpr const char* STransactionNotPosted =
    "This transaction could not be posted at this time. Please try again later.";

struct TCreatedPosting {
  std::vector<int32_t> Invoices;  // the listed created invoices, first to last
  int32_t TargetBatch = 0;        // the batch the headers move to
  int32_t TempBatch = 0;          // the temporary batch they are in
  std::function<void(int32_t visited)> Progress;  // after each invoice (may be empty)
  // Tests only: called after the invoices are posted and moved, before the items are settled.
  std::function<void()> FailBeforeItems;
};

struct TCreatedPostResult {
  int32_t Visited = 0;  // every listed invoice, lineless ones included
  int32_t Posted = 0;   // the invoices numbered and posted
};

TCreatedPostResult PostCreatedInvoices(const TCreatedPosting& posting);

// The tables the posting writes.
const std::vector<std::string>& CreatedPostingTables();

// "1 invoice posted successfully", "2 invoices posted successfully".
std::string InvoicesPostedMessage(int32_t count);

}  // namespace tb::documents
