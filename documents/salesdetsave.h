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
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "app/forms/savetx.h"

namespace tb {
class TTabraQuery;
}

namespace tb::documents {

inline constexpr const char* SDocumentNotSaved = STransactionNotSaved;

enum class TSalesdetMode : uint8_t { Adding, AddingFrom, Changing };

// The header of a priced document as the entry form gives it to the save. Fields a kind's table
// does not hold are not written.
struct TSalesHeader {
  std::string Number;    // invno; blank: drawn when the kind draws numbers
  TDateTime Date = 0;
  std::string PartyCode;  // the party's code (ardata or apdata code)
  int32_t Salesman = 0;   // sprecno
  int32_t Area = 0;       // arearecno
  int32_t ShipTo = 0;     // shiprecno
  int32_t PayType = 0;    // payrecno
  std::string PayRef;
  std::string CustomerPo;  // pono of a debtors' document: the customer's PO number
  std::string OtherRef;    // othrref
  Currency DiscountPercent;  // discprct
  Currency DiscountAmount;   // discamt: the header discount typed (not by percent)
  int32_t TaxCode = 0;       // taxrecno of the header GST
  std::string Remarks;
  std::string SalesOrderNo;  // sono
  std::string Attention;     // attn
  int32_t Batch = 0;         // batchrecno
  bool Do4Supp = false;      // "D/O For Future Supply"
  bool CashSale = false;     // "CASH SALE" / "CASH PURCHASE"
  std::string Signer;        // the name chosen under "S&igned By:" (empty: none)
  std::string QuoteNo;       // the quotation number field (debtors' invoices, consignment)
  std::string OrderNo;       // the purchase-order number field (creditors' invoices): pono
  bool NumberAssigned = false;  // invnoassigned: a warranty-claim bill's number is assigned
  // A cash debtor's details (csarp*), written with a cash sale.
  std::string CashName, CashAddress1, CashAddress2, CashAddress3, CashContact, CashPhone;
};

// One line of a priced document as the line buffer holds it.
struct TSalesLine {
  int32_t Account = 0;  // glrecno
  int32_t Item = 0;     // stkrecno
  std::string MainDesc, AddDesc;
  Currency Qty, UnitPrice;  // qty, unitp
  Currency Gross;           // grossamt
  Currency TypedDiscount;   // discamt
  Currency DiscountPercent;  // discprct
  Currency Discount;        // cdiscamt: the discount in force
  Currency Total;
  Currency Tax;             // taxamt
  int32_t TaxCode = 0;      // taxrecno
  TDateTime Expiry = 0;     // expdate; before 01/01/1900 none
  std::string DepreciationTran;  // gltran4dep
  std::string DeliveryOrder;     // do4supp of the line
  std::string InvoiceRef;        // notes: invno of the invoice the line credits or debits
  TDateTime InvoiceDate = 0;     // invdate
  std::string Remarks;
  std::string ImportForm;   // impdeclform
  int32_t Country = 0;      // cntryrecno
  int32_t ForeignCurrency = 0;  // currecno
  double FxAmountExGst = 0, FxGst = 0;  // fxamtexgst, fxamtgst
  bool ManualCalc = false;  // mancalc
};

// The line buffer's columns of a line (qrySalesdet, as the entry form and its line dialog hold
// it), in one place for both ways. get(column) gives a column's value (Null or Empty: blank, 0,
// none or False).
TSalesLine SalesLineOf(const std::function<Variant(const std::string& column)>& get);
// Writes the fields of the line whose columns are named into the buffer's current row (in edit);
// a named column the buffer lacks is passed over, a date of 0 is written as null. Raises
// std::logic_error for a name that is no column of a line.
void PutSalesLine(TTabraQuery& buffer, const TSalesLine& line, const std::vector<std::string>& columns);

struct TSalesdetSaveInput {
  TDocKindId Kind = TDocKindId::DebtorInvoice;  // CreatedInvoice: from items to invoice
  TSalesdetMode Mode = TSalesdetMode::Adding;
  int32_t Tag = 0;       // the form's module code (2012010: change of a warranty-claim bill)
  bool WarrantyBill = false;  // the document is a warranty-claim bill (wcbill/wcbill2)
  int32_t Record = 0;    // the header's record when changing (0 when adding)
  TSalesHeader Header;
  std::vector<TSalesLine> Lines;
  // The working totals shown by the form.
  Currency Gross, HeaderDiscount, LineTax, HeaderTax, Rounding, Net;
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
