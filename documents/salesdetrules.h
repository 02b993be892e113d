// The rules of the document entry form (TfrmSalesdet), its line dialog (TfrmSalesd2) and their
// small dialogs (foreign-currency amounts, header GST) that need no window: the kinds and their
// module codes, captions, the header checks (number, date), the attention text, the document
// totals with cash rounding, a line's amounts, the price a new line takes, the line checks and
// the checks of the foreign-currency and header GST dialogs, with their messages.
//
// A check takes values and returns its message, "" when right. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/forms/entryform.h"
#include "app/helpers/fieldmessages.h"
#include "app/services/entrydate.h"
#include "platform/rtl/datetime.h"

namespace tb::documents {

// --- Messages
inline constexpr const char* SDocFieldBlank = SFieldBlank;
inline constexpr const char* SDocCodeInvalid = "Code is not valid";
inline constexpr const char* SDocSelectionBlank = "Selection cannot be blank";
inline constexpr const char* SDocValueNegative = "Value cannot be negative";
inline constexpr const char* SDocItemsToInvoiceNumber = "Invoice number must be !? only";
inline constexpr const char* SDocMaxLines = "The maximum number of body lines is 200";
inline constexpr const char* SDocLinesFull =
    "The maximum number of 200 body lines has been reached. This addition module will now close.";
inline constexpr const char* SDocPartyAndSalesmanFirst = "Debtor and salesman fields must be entered first";
inline constexpr const char* SDocDeleteLine = "Are you sure you want to delete this detail line?";
inline constexpr const char* SDocLineGstPresent = "GST amount(s) already entered in the detail section";
inline constexpr const char* SLineValuePositive = "Value must be more than 0";
inline constexpr const char* SLineValueNotNegative = "Value must be more than or equal 0";
inline constexpr const char* SLineDateBlank = "Date cannot be blank";
inline constexpr const char* SLineDuplicateStock = "Duplicate stock code found";
inline constexpr const char* SLineCsnStock =
    "Stock codes designated for creditors' consignments cannot be entered in invoices generated from debtors' "
    "consignment sales";
inline constexpr const char* SLineHeaderTaxCode =
    "The detail section cannot have a tax code if the tax code is already in the header";
inline constexpr const char* SLineTaxGlInvalid =
    "GL code associated with tax code (in tax code table) is not valid";
inline constexpr const char* SLineControlGl = "Debtors'/creditors' control codes cannot be used here";
inline constexpr const char* SLineGstGrossZero = "GST cannot be entered when the gross amount is zero";
inline constexpr const char* SLineGstNoTaxCode = "GST amount cannot be entered if the tax code is blank";
inline constexpr const char* SLineGstInHeader =
    "GST amount cannot be entered in the detail section as it is present in the header section";
inline constexpr const char* SForexInvalid = "Field is not valid";
inline constexpr const char* SForexGstWithoutAmount =
    "Forex GST cannot be higher than 0.00 when the amount excluding GST is not more than 0.00";
inline constexpr const char* SForexNoCodes =
    "Amounts cannot be more than 0.00 or declaration form not blank when either the country or currency code is "
    "blank";
inline constexpr const char* SForexZeroAmount =
    "Amount cannot be 0.00 when either the country or currency code is entered";
inline constexpr const char* SForexBothCodes = "Both the country and currency codes must be entered if either is entered";
inline constexpr const char* SForexGstAboveAmount = "The GST amount cannot be higher than the amount without GST";
inline constexpr const char* SGstamtTaxGlInvalid = "GL code associated with tax code is not valid";
inline constexpr const char* SGstamtNoTaxCode = "GST amount must be 0.00 if the tax code is blank";

// The most lines one document holds.
inline constexpr int kMaxDocumentLines = 200;

// --- Kinds
enum class TSalesKindId : uint8_t {
  DebtorInvoice,
  Consignment,
  Quotation,
  DebtorCredit,
  DebtorDebit,
  CreditorInvoice,
  CreditorCredit,
  CreditorDebit,
  PurchaseOrder,
  WarrantyBill,
  ItemToInvoice,  // a line only: the items-to-invoice list's rows, edited in the line dialog
};

// One priced kind as the entry form and its line dialog see it.
struct TSalesKind {
  TSalesKindId Id = TSalesKindId::DebtorInvoice;
  int32_t Add = 0, AddFrom = 0, Change = 0, Display = 0;  // entry codes (0: none)
  int32_t LineAdd = 0, LineChange = 0, LineDisplay = 0, LineDelete = 0;
  const char* HeaderTable = "";
  const char* LineTable = "";
  const char* HeaderQuery = "";  // the shared browse query of the headers
  bool DebtorSide = true;
  const char* Title = "";         // "Debtors' Invoices"
  const char* NumberLabel = "";   // "&Invoice No.:"
  const char* NumberWord = "";    // "Invoice" ("... number cannot be !?")
  const char* DuplicateWord = ""; // "invoice" ("Duplicate ... number found")
  const char* LineTitle = "";     // "Sales Invoice Details"
  const char* DefaultGl = "";     // prefer column of a new line's account
  const char* DefaultTax = "";    // prefer column of a new line's tax code ("" none)
  bool Note = false;              // the four note kinds

  bool Is(TSalesKindId id) const { return Id == id; }
  char Side() const { return DebtorSide ? 'S' : 'P'; }
};

const std::vector<TSalesKind>& SalesKinds();
const TSalesKind& SalesKind(TSalesKindId id);

// The entry form's mode: add, add from another document, change, display.
enum class TDocMode : uint8_t { Add, AddFrom, Change, Display };
struct TDocTag {
  const TSalesKind* Kind = nullptr;  // null: the code is no entry code
  TDocMode Mode = TDocMode::Display;
};
// The kind and mode of an entry form's Tag (warranty-claim bills: change and display only).
TDocTag DocTagOf(int32_t tag);
// The kind and mode of a line dialog's Tag (TEntryMode::Display for an unknown code).
struct TLineTag {
  const TSalesKind* Kind = nullptr;
  TEntryMode Mode = TEntryMode::Display;
};
TLineTag LineTagOf(int32_t tag);
// The line dialog code of a document kind for a mode.
int32_t LineCodeOf(const TSalesKind& kind, TEntryMode mode);

// --- Layout by kind
bool ShowsPayType(const TSalesKind& k);         // pay type and pay reference
bool ShowsSalesman(const TSalesKind& k);        // salesman and ship-to
bool ShowsAttention(const TSalesKind& k);
bool ShowsCustomerPo(const TSalesKind& k);      // "P&O No.:"
bool HasHeaderDiscount(const TSalesKind& k);    // discount fields and the "GST A&mount" link
bool HasCashBox(const TSalesKind& k);           // "CASH SALE" / "CASH PURCHASE"
bool HasSigner(const TSalesKind& k);            // "S&igned By:"
bool NeedsPartyAndSalesman(const TSalesKind& k);  // before a line is added or changed

// --- Captions
// "Adding Debtors' Invoices (Count: 1)", "Changing Debtors' Invoices (Batch ID: B1)",
// "Changing AUTO Created Debtors' Invoices", "Adding Quotations (Count: 2)".
std::string EntryCaption(const TSalesKind& kind, TDocMode mode, int count, bool drilldown,
                         const std::string& batchId, bool itemsToInvoice);
// "Adding Sales Invoice Details (Count: 1)", "Changing Debtors' Credit Note Details".
std::string LineCaption(const TSalesKind& kind, TEntryMode mode, int count);
// "3 items", "1 item".
std::string ItemCountText(int count);

// --- Header checks
struct TNumberFacts {
  bool Changing = false;       // change mode, or a warranty-claim bill
  bool ItemsToInvoice = false; // a debtors' invoice created from items to invoice
  bool BillAssigned = false;   // a warranty-claim bill whose number is assigned
  std::vector<int32_t> Found;  // documents of the kind carrying the number (upper case)
  int32_t Own = 0;             // this document's record
};
std::string DocNumberMessage(const TSalesKind& kind, const std::string& number, const TNumberFacts& f);

// The first rule the date breaks: entry range, batch range (not quotations, purchase orders,
// items-to-invoice invoices), GST lock, fiscal-year start (not quotations, purchase orders).
std::string DocDateMessage(const TSalesKind& kind, TDateTime date, const TEntryDateFacts& f,
                           bool itemsToInvoice = false);

// The attention line of a party: "Lim (Tel: 03-1234567, Fax: 03-7654321)"; the mobile stands
// in for a missing telephone; empty without a contact person.
std::string AttentionText(const std::string& contact, const std::string& tel, const std::string& mobile,
                          const std::string& fax);
// After the cash-debtor details: contact + " (" + phone + ")", the bracket only with a phone.
std::string CashDebtorAttention(const std::string& contact, const std::string& phone);

// --- Totals
double LineDiscountOf(double discamt, double discprct, double gross);

struct TTotalsLine {
  bool HasStock = false;  // lines without a stock record count for nothing
  double Gross = 0, DiscAmt = 0, DiscPrct = 0, TaxAmt = 0;
};
struct TTotalsInput {
  std::vector<TTotalsLine> Lines;
  double DiscAmt = 0, DiscPrct = 0;  // header discount
  double HeaderGst = 0;              // htaxamt
  bool CashRounding = false;         // debtors' invoices and consignment deliveries with rounding on
  bool ComputeRounding = false;      // adding or changing; otherwise the stored rounding holds
  double StoredRounding = 0;
};
struct TDocTotals {
  double Gross = 0, HeaderDiscount = 0, Taxable = 0, LineGst = 0, HeaderGst = 0, SubTotal = 0, Rounding = 0,
         Net = 0;
};
TDocTotals RecalcDocumentTotals(const TTotalsInput& in);

// --- Lines
struct TLineInput {
  double Qty = 0, UnitPrice = 0;
  double TypedGross = 0, TypedGst = 0;  // Man. Calc.
  double DiscAmt = 0, DiscPrct = 0;
  double Rate = 0;  // of the tax code in the field, 0 when none
  bool ManCalc = false;
  bool GstOn = true;
};
struct TLineAmounts {
  double Gross = 0;
  double ComputedDiscount = 0;  // shown beside the percentage (0 when a typed amount rules)
  double Discount = 0;          // in force
  double Gst = 0;
  double Net = 0;
};
TLineAmounts RecalcLineAmounts(const TLineInput& in);

struct TSpecialPrice {
  TDateTime Start = 0, End = 0;
  double Price = 0, DiscAmt = 0, DiscPrct = 0;
};
struct TPriceFacts {
  bool PartyFound = false;
  int Level = 0;                  // arppriceno
  bool StockFound = false;
  double BasePrice[6] = {0, 0, 0, 0, 0, 0};  // baseprice, baseprice1 .. baseprice5
  int32_t Salesman = 0;           // DocSalesmanRecord
  std::optional<TSpecialPrice> Row;  // the price row of party, item and salesman
  TDateTime DocDate = 0;
};
struct TLinePrice {
  double UnitPrice = 0, DiscAmt = 0, DiscPrct = 0;
  bool operator==(const TLinePrice&) const = default;
};
TLinePrice LookupUnitPrice(const TPriceFacts& f);

struct TTaxCodeFacts {
  bool Exists = false;
  bool HeaderHasTaxCode = false;  // not weighed for items to invoice
  bool GlValid = false;
  char TypeLetter = ' ';
};
std::string LineTaxCodeMessage(const std::string& code, char side, const TTaxCodeFacts& f);

struct TLineGstFacts {
  double Gst = 0;
  double Gross = 0;
  bool NonStock = false;
  bool AnyValueForNonStock = false;  // creditors' invoices
  bool TaxCodeBlank = true;
  double HeaderGst = 0;
};
std::string LineGstMessage(const TLineGstFacts& f);
// Unit price: 0 or more, any value for a non-stock item where the kind allows it.
std::string LineUnitPriceMessage(double price, bool nonStockAnyValue);
// The line dialog's consignment rule: the item is listed under another line of the delivery.
std::string ConsignmentStockMessage(bool adding, int32_t listedLine, int32_t ownLine);
// Refusals of the line commands ("" when allowed).
std::string DocLineRefusal(int lines);

// The line buffer's text for a kind's line table: its own columns, the work columns it lacks,
// the stock code and name, the lines of :nSalerecno in order.
std::string LineBufferSql(const std::string& lineTable, const std::vector<std::string>& tableColumns);

// --- Foreign-currency dialog
enum class TForexFocus : uint8_t { None, Amount, Country };
struct TForexClose {
  std::string Message;
  TForexFocus Focus = TForexFocus::None;
};
TForexClose ForexCloseCheck(const std::string& country, const std::string& currency, double amount, double gst,
                            const std::string& declaration);
std::string ForexGstMessage(double gst, double amount);

// --- Header GST dialog
// TaxableAmount x rate / 100, rounded as money.
double HeaderGstAmount(double taxable, double rate);
std::string HeaderGstAmountMessage(double amount, bool taxCodeBlank);

}  // namespace tb::documents
