// A priced document as a typed value: its header and its `Lines`, and the ledger rows it
// produces. The document save, the ledger rebuild and the tests fill a TDocument and hand it to
// PostDocument; nobody builds a posting array by position.
//
//   TDocument inv;
//   inv.Kind = TDocumentKind::DebtorInvoice; inv.Record = 17; inv.Number = "INV00007";
//   inv.Party = debtor; inv.PartyName = "AH CHONG"; inv.Date = date; inv.ControlAccount = ctrl;
//   inv.Lines.push_back({.Item = item, .Account = sales, .Qty = Currency::FromInt(2),
//                        .Tax = Currency::FromInt(6), .TaxCode = sr, .TaxAccount = gstOut,
//                        .Total = Currency::FromInt(106)});
//   InCompanyTransaction(DocumentPostingTables(), [&] {
//     UnpostDocument(inv.Kind, inv.Record, true);
//     PostDocument(inv);
//   });
//
// What a kind posts is one row of the kind table (DocumentKindRule): its trantype, its party
// side and the sign of its party rows, whether it moves stock and posts to the general ledger.
// A kind that debits the party (invoices, debit notes) debits the control account with the net
// amount and credits its line accounts, tax accounts and header GST; a kind that credits the
// party (creditors' invoices, credit notes) posts the mirror image. Net = the lines' totals
// (GST included) - header discount + header GST + rounding, so the general-ledger rows of every
// document balance and its party rows sum to its net amount (a note's first line row carries
// the header discount and the header GST).
//
// LedgerRowsOf is a pure function of the document (accounts, tax accounts and batch are values
// of the document, resolved by the caller); PostDocument and UnpostDocument run in the caller's
// transaction on "MyData". User-interface thread or a modal job's worker; one call at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/posting/ledgerrows.h"
#include "platform/rtl/currency.h"
#include "platform/rtl/datetime.h"

namespace tb {

enum class TDocumentKind : uint8_t {
  DebtorInvoice,
  WarrantyBill,
  DebtorDebitNote,
  DebtorCreditNote,
  CreditorInvoice,
  CreditorDebitNote,
  CreditorCreditNote,
  ConsignmentDelivery,
  Quotation,
  PurchaseOrder,
};

// How many party-ledger rows a kind writes.
enum class TPartyRows : uint8_t { None, OnePerDocument, OnePerLine };
// Which way a kind moves stock (the movement's own flags come from its trantype).
enum class TStockFlow : uint8_t { None, Out, In };

struct TDocumentKindRule {
  TDocumentKind Kind;
  const char* Trantype;  // of every row; quotations and purchase orders name "INV" but post nothing
  TPartySide Side;
  TPartyRows PartyRows;
  // +1: the kind debits the party (party rows +, control debit, line and tax accounts credit);
  // -1: it credits the party (the mirror image); 0: it posts nothing to party or ledger.
  int8_t Sign;
  TStockFlow Stock;
  bool PostsGl;
  bool DiscountReceived;  // the discount account is prefer.defdiscrcv, else defdiscallowed
  bool SellingPrice;      // stock rows carry the line's unit price before GST
};

// The row of a kind; the whole table in kind order.
const TDocumentKindRule& DocumentKindRule(TDocumentKind kind);
const std::vector<TDocumentKindRule>& DocumentKindRules();

struct TDocumentLine {
  int32_t Record = 0;   // the line's record: second transaction record of its stock movement
  int32_t Item = 0;     // stkrecno
  int32_t Account = 0;  // glrecno: the line account credited (or debited) with the line
  Currency Qty;
  Currency UnitPrice;      // unitp
  Currency TypedDiscount;  // discamt: the discount amount the user typed
  Currency Discount;       // cdiscamt: the discount in force (typed, or computed from the %)
  Currency Tax;            // taxamt
  int32_t TaxCode = 0;     // taxrecno
  int32_t TaxAccount = 0;  // glrecno of the tax code: the tax account of the line's GST
  Currency Total;          // total: gross - discount + GST
  TDateTime Expiry = 0;    // expdate; before 01/01/1900 none
  std::string DeliveryOrder;  // do4supp of the line: delivered before, so it moves no stock
  std::string InvoiceRef;     // notes: the invoice number (invno) the line credits or debits
};

struct TDocument {
  TDocumentKind Kind = TDocumentKind::DebtorInvoice;
  int32_t Record = 0;        // the header's record: tranrecno of every row
  std::string Number;        // invno: tranno, open-item reference, stock reference
  int32_t Party = 0;         // arprecno
  std::string PartyName;     // arpname: short description of the GL rows, stock description
  TDateTime Date = 0;
  std::string OtherRef;      // othrref
  int32_t ControlAccount = 0;  // ctrlrecno: prefer.defdrctrl or defcrctrl
  bool CashSale = false;       // no party row; the cash account takes the control row
  int32_t CashAccount = 0;     // prefer.defcashsale or defcashpur
  bool DeliveryOrder = false;  // do4supp: a D/O for future supply posts stock only
  Currency HeaderDiscount;     // the discount in force on the header
  Currency HeaderTax;          // htaxamt
  int32_t HeaderTaxCode = 0;   // taxrecno
  int32_t HeaderTaxAccount = 0;  // glrecno of the header's tax code
  Currency Rounding;             // roundamt: cash rounding (debtors' invoices)
  bool PostNetSales = false;     // prefer.postnetsales: line accounts take the net line amounts
  int32_t DiscountAccount = 0;   // see TDocumentKindRule::DiscountReceived
  int32_t RoundingAccount = 0;   // prefer.defroundingadj
  int32_t Batch = 0;  // batchrecno of every row: the batch the document is entered in
  int32_t User = 0;   // userrecno of the GL rows (party rows take the current user)
  std::vector<TDocumentLine> Lines;
};

// The document's sums, from its lines and header.
struct TDocumentTotals {
  Currency LineTax;       // sum of the lines' GST
  Currency LineDiscount;  // sum of the lines' discounts in force
  Currency Net;           // lines' totals - header discount + header GST + rounding
};
TDocumentTotals DocumentTotals(const TDocument& doc);

// Fills the accounts a document takes from the company at saving time: from the `prefer` row
// the control account (defdrctrl or defcrctrl by the kind's side), the cash account (defcashsale
// or defcashpur), the discount account (defdiscrcv or defdiscallowed, see the kind table), the
// rounding account (defroundingadj) and postnetsales; from `taxcode` the glrecno of each line's
// and the header's tax code (0 for a code that does not exist). Reads only; "MyData".
void ResolveDocumentAccounts(TDocument& doc);

// What a general-ledger row of a document stands for.
enum class TGlRole : uint8_t { LineAccount, TaxAccount, Control, Discount, Rounding, HeaderTax };
struct TDocumentGlRow {
  TGlRole Role;
  TGlRow Row;
};

// Every row a document posts, in posting order: party rows, stock movements, then the GL rows
// (line accounts, tax accounts, control or cash, discount, rounding, header GST). Tax is carried
// twice: in the tax-account and header-GST rows, and in the GST columns of every row.
struct TLedgerRows {
  std::vector<TPartyRow> Party;
  std::vector<TStockRow> Stock;
  std::vector<TDocumentGlRow> Gl;
};

// The rows of a document (pure). Line accounts are grouped per account in the order first met
// (GST summed, the first line's tax code); tax accounts per tax account. A line-account or
// tax-account row is left out when its account is 0 or its amount is 0; a negative tax sum goes
// to the other side as its absolute value.
TLedgerRows LedgerRowsOf(const TDocument& doc);

// Sum of debits less sum of credits of the GL rows: 0.00 for every document LedgerRowsOf builds.
Currency GlImbalance(const TLedgerRows& rows);
// The tax-account and header-GST rows.
std::vector<TGlRow> TaxRows(const TLedgerRows& rows);

// Writes the rows through the posting primitives (and marks the stock cost refresh when a
// movement was written), in the caller's transaction.
void PostLedgerRows(const TLedgerRows& rows);
void PostDocument(const TDocument& doc);
// Removes every row a document of that kind and record posted: its stock movements (quantities
// restored), its party rows (with every open item they touched recomputed) and its GL rows;
// doDelete deletes them (for a debtors' invoice its salesdet lines too), otherwise amounts and
// quantities are zeroed and the rows stay as the cancelled document's trace.
void UnpostDocument(TDocumentKind kind, int32_t record, bool doDelete);

// The tables a document's posting and reversal write, for StartTransaction.
const std::vector<std::string>& DocumentPostingTables();

}  // namespace tb
