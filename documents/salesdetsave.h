// The save of a priced document (the entry form's Save): checks the document, then in one
// transaction on "MyData" draws its number when the number was left blank, writes the header
// (insert or update), logs the action, removes every earlier posting of the document, writes the
// lines anew and posts the party-ledger rows, stock movements and general-ledger rows that
// LedgerRowsOf (app/posting/document.h) computes from the header and lines, then commits with a
// forced flush.
//
//  - Numbering. Adding a kind that draws numbers with a blank number field draws the next number
//    again while a document of the kind already carries it (compared in upper case); a number
//    typed or drawn is tested once more inside the transaction, so a number another document took
//    meanwhile refuses the save with the number field's message ("Duplicate invoice number
//    found", ...). A failed save gives a drawn number back with everything else.
//  - Record. A new header's record is the table's last auto-increment value read in the same
//    transaction.
//  - Reversal. A changed document's party rows are removed with UnpostArApLedger (every open
//    item they touched is recomputed), its stock movements and GL rows deleted, and its lines
//    (and a note's invoice applications) deleted before the lines are written again: saving
//    twice leaves one set of rows.
//  - Invoices created from items to invoice (FromItemsToInvoice) and quotations and purchase
//    orders write header and lines only; a warranty-claim bill without an assigned number too.
//  - Every value from the user reaches the SQL as a bound parameter.
//
// SaveSalesDocument is the document's one save: a refused check throws ERefusal with its message
// and the form's field to focus (nothing written); any other failure rolls everything back and
// passes on as it is (the form shows its fixed SDocumentNotSaved through SaveInTransaction).
// User-interface thread (the default session).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/checks/dockinds.h"
#include "app/posting/document.h"
#include "platform/rtl/currency.h"
#include "platform/ui/fieldrows.h"
#include "app/forms/savetx.h"

namespace tb::documents {

inline constexpr const char* SDocumentNotSaved = STransactionNotSaved;

enum class TSalesdetMode : uint8_t { Adding, AddingFrom, Changing };

struct TSalesdetSaveInput {
  TDocKindId Kind = TDocKindId::DebtorInvoice;  // CreatedInvoice: from items to invoice
  TSalesdetMode Mode = TSalesdetMode::Adding;
  int32_t Tag = 0;       // the form's module code (2012010: change of a warranty-claim bill)
  bool WarrantyBill = false;  // the document is a warranty-claim bill (wcbill/wcbill2)
  int32_t Record = 0;    // the header's record when changing (0 when adding)
  // The header buffer's values by column name (invno, date, sprecno, arearecno, shiprecno,
  // payrecno, payref, pono, othrref, discprct, discamt, htaxamt, taxrecno, remarks, sono, attn,
  // qtno, batchrecno, csarp*, invnoassigned, ...). A blank "invno" is drawn when the kind draws.
  TColumnValues Header;
  // The line buffer's rows by column name (glrecno, stkrecno, maindesc, adddesc, qty, unitp,
  // grossamt, discamt, discprct, cdiscamt, total, taxamt, taxrecno, expdate, gltran4dep,
  // do4supp, invno, invdate, remarks, impdeclform, cntryrecno, currecno, fxamtexgst, fxamtgst,
  // mancalc).
  std::vector<TColumnValues> Lines;
  // The working totals shown by the form.
  Currency Gross, HeaderDiscount, LineTax, HeaderTax, Rounding, Net;
  bool Do4Supp = false;   // "D/O For Future Supply"
  bool CashSale = false;  // "CASH SALE" / "CASH PURCHASE"
  std::string PartyCode;  // the party code field (ardata or apdata code)
  std::string Signer;     // the name chosen under "S&igned By:" (empty: none)
  std::string QuoteNo;    // the quotation number field (debtors' invoices, consignment)
  std::string OrderNo;    // the purchase-order number field (creditors' invoices)
  bool FromItemsToInvoice = false;  // DocSourceKind "ITEM2INV"
  std::string LogModule;  // the form's caption, for the user log
  // Tests only: called inside the transaction after everything is written and posted, just
  // before the commit; a throw there must leave nothing behind.
  std::function<void()> FailAfterNumbering;
};

struct TSalesdetSaveResult {
  int32_t Record = 0;
  std::string Number;
  bool NumberAssigned = false;  // drawn by the save ("... number successfully assigned")
};

// The form's fields a refusal puts the focus on: the number field for a duplicate number (the
// lines when it cannot take it), else the lines.
inline const std::vector<std::string> kSalesdetNumberField = {"edtInvno", "grdGrid"};
inline const std::vector<std::string> kSalesdetLinesField = {"grdGrid"};

// The tables the save writes.
std::vector<std::string> SalesDocumentSaveTables(const TSalesdetSaveInput& input);

TSalesdetSaveResult SaveSalesDocument(const TSalesdetSaveInput& input);

// The kind word of the messages: "Invoice", "Credit note", "Debit note", "Quotation",
// "Purchase order", "Consignment".
std::string SalesdetKindWord(TDocKindId kind);
// "<kind word> number successfully assigned".
std::string NumberAssignedText(TDocKindId kind);

// The posting kind of a manager's kind (TDocumentKind::WarrantyBill for a warranty-claim bill).
TDocumentKind PostingKindOf(TDocKindId kind, bool warrantyBill);

}  // namespace tb::documents
