// Creditors' consignment sales, apart from the windows: the extraction of unnumbered statements
// of sales (`csncsal`, `csncsal2`) from the invoice lines of items received on consignment, and
// their numbering.
//
// Extraction, with the document date D:
//  - the unnumbered statements of earlier runs are removed first (that removal stays even when
//    the run then finds nothing);
//  - invoice lines of consignment items (stokdat.iscsnc) on invoices neither processed
//    (csncproc) nor generated from a debtor's consignment sale (fromcsn), dated on or after the
//    oldest receipt with an open balance, are allocated line by line, oldest invoice first, to
//    the open receipt lines of their item, oldest receipt first; each allocation is a statement
//    line naming its invoice, under the statement of the receipt's creditor dated D;
//  - an invoice line that the open receipts cannot cover whole is reported (stock code and the
//    quantity beyond them) and its invoice gets no statement line at all, so it stays
//    unprocessed and is taken again once receipts cover it.
// Numbering gives every unnumbered statement the next creditors' consignment sale number (a
// number in use is skipped), recomputes the quantity sold of the receipts it names and marks the
// invoices its lines name as processed.
//
// Each run after the removal is one transaction on "MyData". User-interface thread or the job
// form's worker.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::stock {

inline constexpr const char* SGetcsncsaleCaption = "Get Creditors' Consignment Sales";
inline constexpr const char* SAssigncsncCaption = "Assign Numbers To Creditor's Consignment Sales";
inline constexpr const char* SNoOpenConsignments = "No consignments with open quantities found";
inline constexpr const char* SNoConsignmentInvoices =
    "No sales invoices found with stock items sold from consignments received";
inline constexpr const char* SExtractionFailed = "This process could not be carried out at this time. Please try again later.";
inline constexpr const char* SAssignFailed = "The transactions could not be assigned at this time. Please try again later.";

// A quantity sold beyond the open receipts of its item.
struct TCsncShortage {
  std::string Code;    // stock code
  std::string Invno;   // the invoice left unprocessed
  Currency Qty;        // the quantity the receipts could not cover
};

struct TCsncExtraction {
  int32_t Added = 0;                    // statements written
  std::string Refusal;                  // SNoOpenConsignments or SNoConsignmentInvoices; "" otherwise
  std::vector<TCsncShortage> Shortages;
};

struct TCsncRun {
  std::function<void(const std::string& status)> Status;
  std::function<void(int32_t done, int32_t total)> Progress;
};

TCsncExtraction ExtractCreditorConsignmentSales(TDateTime docDate, const TCsncRun& run = {});

// The number of unnumbered statements.
int32_t UnassignedCreditorSalesCount();
// Numbers them; how many were numbered.
int32_t AssignCreditorSaleNumbers(const TCsncRun& run = {});

// "0 Records Added", "1 Record Added Successfully", "4 Records Added Successfully".
std::string RecordsAddedMessage(int32_t count);
// "1 Record Assigned Successfully", ...
std::string RecordsAssignedMessage(int32_t count);
// "Stock code A1: 3 sold beyond the open consignment receipts (invoice I0002 left unprocessed)".
std::string ShortageText(const TCsncShortage& s);

}  // namespace tb::stock
