// Import of debtors' consignment documents from invoices, apart from the window. Every invoice is
// listed with a type: "C" (it was a consignment delivery), "S" (a consignment sale) or blank. The
// import removes every delivery and consignment sale, copies each marked invoice into a document
// of its kind, then links every consignment sale line to the deliveries of its debtor and stock
// item, oldest first, counting the sold quantity into their qtysold; a quantity beyond them is
// recorded on the sale and its line ("Quantity sold exceeds consigned quantity by 2") and counted
// as an error. Imported sales are locked and carry their invoice, so the invoice generation never
// takes them.
//
// The removal, the copies, the links and the starting number are one transaction on "MyData": a
// failure leaves the consignment tables and the counter as they were. The marks are kept in the
// company's table `impcsn` by invoice number between openings.
//
// User-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/forms/savetx.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb::stock {

inline constexpr const char* SImpcsnCaption = "Import Consignments/Sales Data From Invoice Table";
inline constexpr const char* SNoConsignmentBatch = "You must create a batch number for consignments first";
inline constexpr const char* SImportQuestion =
    "WARNING! Existing consignments and consignment sales data will be removed first. Proceed?";
inline constexpr const char* SImportBodyErrors = "Error(s) found in body section";
inline constexpr const char* SImportNoConsignment = "Consignment number is not valid";
// An import that failed while it ran: it is one transaction, so nothing of it stays.
inline constexpr const char* SConsignmentsNotImported =
    "The import could not be carried out at this time. Please try again later. Nothing was imported and the "
    "consignments and consignment sales are as they were.";

// One invoice of the list.
struct TImportRow {
  int32_t Record = 0;  // sales.record
  TDateTime Date = 0;
  std::string Invno, Arpname;
  Currency Netamt;
  std::string Imptype;  // "C", "S" or ""
};

// A quantity in its shortest decimal form: 2, 1.5, 0.25.
std::string ShortestQuantityText(Currency q);

// What a typed type becomes: "C" or "S" (any case), else "".
std::string ImportTypeOf(const std::string& typed);

// Every invoice, oldest first, with the marks kept in `impcsn` taken back by invoice number.
std::vector<TImportRow> LoadImportList();
// Rewrites `impcsn` with the rows.
void SaveImportMarks(const std::vector<TImportRow>& rows);

// The batch of every imported delivery: the first batch of module DN by batch id (0 when none).
int32_t ImportConsignmentBatch();

// The starting consignment sale number the form shows: the larger of 1 and nextcsnsaleno.
int32_t ImportStartingNumber();

struct TImportMark {
  int32_t Invoice = 0;
  std::string Type;  // "C" or "S"; others are passed over
};

struct TImportRun {
  std::vector<TImportMark> Marks;  // in list order
  int32_t StartingNumber = 1;      // stored as nextcsnsaleno
  std::function<void(int32_t done, int32_t total)> Progress;
  std::function<void()> AfterCopies;  // tests only: inside the transaction, before the links
};

struct TImportResult {
  int32_t Added = 0;
  int32_t Errors = 0;
};

// Raises ERefusal when there is no batch of module DN; nothing is written.
TImportResult ImportConsignments(const TImportRun& run);

// "0 records added", "1 record added", "12 records added. 1 error encountered in consignment sales."
std::string ImportResultMessage(const TImportResult& result);

}  // namespace tb::stock
