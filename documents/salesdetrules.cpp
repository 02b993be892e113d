/*
 * Holds the rules of the document entry form and its dialogs as plain functions: they take facts
 * the caller has gathered, read no database or screen, and return an amount, a caption, a piece of
 * SQL or a message. An empty message means the input is accepted. A table of document kinds, built
 * once, sits under the rest: a module code is looked up in it to get the kind and the mode, and
 * the kind then decides the layout, the captions and which checks apply. Amounts run from line to
 * document: each line is worked out first, and the document totals then sum the lines, take off
 * the header discount, and add GST and cash rounding.
 */
#include "documents/salesdetrules.h"

#include <algorithm>
#include <cmath>

#include "app/checks/docchange.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {

namespace {

// Drops the time of day, so date ranges compare whole days: a document dated 15:00 on the last
// allowed day is still inside the range.
double Day(TDateTime d) { return std::floor(static_cast<double>(d)); }
// Sums and products are carried in long double and brought to two decimals here, so the places
// where this is called decide where cents are settled. Moving a call can change a total by a cent.
double Money(long double x) { return RoundAmount(2, false, static_cast<double>(x)); }

// The rows must stand in the order of the TSalesKindId values, because SalesKind uses the id as an
// index. A row added or moved out of step would hand callers another kind's codes and tables. A
// code of 0 means the kind has no such entry mode.
std::vector<TSalesKind> MakeKinds() {
  using K = TSalesKindId;
  std::vector<TSalesKind> v;
  auto add = [&](TSalesKind k) { v.push_back(k); };
  add({K::DebtorInvoice, code::DebtorsInvoicesAdd, code::DebtorsInvoiceFromExistingDocumentAdd,
       code::DebtorsInvoicesChange, code::DebtorsInvoicesDisplay, code::DebtorsInvoiceLinesAdd,
       code::DebtorsInvoiceLinesChange, code::DebtorsInvoiceLinesDisplay, code::DebtorsInvoiceLinesDelete, "sales",
       "salesdet", "qrySales", true, "Debtors' Invoices", "&Invoice No.:", "Invoice", "invoice",
       "Sales Invoice Details", "defsales", "defsaletaxrecno", false});
  add({K::Consignment, code::DebtorsConsignmentDeliveriesAdd, code::DebtorsConsignmentDeliveryFromExistingDocumentAdd,
       code::DebtorsConsignmentDeliveriesChange, code::DebtorsConsignmentDeliveriesDisplay,
       code::DebtorsConsignmentDeliveryLinesAdd, code::DebtorsConsignmentDeliveryLinesChange,
       code::DebtorsConsignmentDeliveryLinesDisplay, code::DebtorsConsignmentDeliveryLinesDelete, "consign",
       "consign2", "qryConsign", true, "Debtors' Consignment Deliveries", "CSN No.:", "Consignment", "consignment",
       "Consignment Delivery Details", "defsales", "defsaletaxrecno", false});
  add({K::Quotation, code::QuotationsAdd, code::QuotationFromExistingDocumentAdd, code::QuotationsChange,
       code::QuotationsDisplay, code::QuotationLinesAdd, code::QuotationLinesChange, code::QuotationLinesDisplay,
       code::QuotationLinesDelete, "quote", "quote2", "qryQuote", true, "Quotations", "&Quotation No.:", "Quotation",
       "quotation", "Quotation Details", "defsales", "defsaletaxrecno", false});
  add({K::DebtorCredit, code::DebtorsCreditNotesAdd, 0, code::DebtorsCreditNotesChange,
       code::DebtorsCreditNotesDisplay, code::DebtorsCreditNoteLinesAdd, code::DebtorsCreditNoteLinesChange,
       code::DebtorsCreditNoteLinesDisplay, code::DebtorsCreditNoteLinesDelete, "arcn", "arcn2", "qryArcn", true,
       "Debtors' Credit Notes", "C/N&ote No.:", "Credit Note", "credit note", "Debtors' Credit Note Details",
       "defsalesretn", "", true});
  add({K::DebtorDebit, code::DebtorsDebitNotesAdd, 0, code::DebtorsDebitNotesChange, code::DebtorsDebitNotesDisplay,
       code::DebtorsDebitNoteLinesAdd, code::DebtorsDebitNoteLinesChange, code::DebtorsDebitNoteLinesDisplay,
       code::DebtorsDebitNoteLinesDelete, "ardn", "ardn2", "qryArdn", true, "Debtors' Debit Notes", "D/N&ote No.:",
       "Debit Note", "debit note", "Debtors' Debit Note Details", "defsales", "", true});
  add({K::CreditorInvoice, code::CreditorsInvoicesAdd, 0, code::CreditorsInvoicesChange,
       code::CreditorsInvoicesDisplay, code::CreditorsInvoiceLinesAdd, code::CreditorsInvoiceLinesChange,
       code::CreditorsInvoiceLinesDisplay, code::CreditorsInvoiceLinesDelete, "apinv", "apinv2", "qryApinv", false,
       "Creditors' Invoices", "&Invoice No.:", "Invoice", "invoice", "Creditors' Invoice Details", "defpurchases",
       "defpurtaxrecno", false});
  add({K::CreditorCredit, code::CreditorsCreditNotesAdd, 0, code::CreditorsCreditNotesChange,
       code::CreditorsCreditNotesDisplay, code::CreditorsCreditNoteLinesAdd, code::CreditorsCreditNoteLinesChange,
       code::CreditorsCreditNoteLinesDisplay, code::CreditorsCreditNoteLinesDelete, "apcn", "apcn2", "qryApcn", false,
       "Creditors' Credit Notes", "C/N&ote No.:", "Credit Note", "credit note", "Creditors' Credit Note Details",
       "defpurchases", "", true});
  add({K::CreditorDebit, code::CreditorsDebitNotesAdd, 0, code::CreditorsDebitNotesChange,
       code::CreditorsDebitNotesDisplay, code::CreditorsDebitNoteLinesAdd, code::CreditorsDebitNoteLinesChange,
       code::CreditorsDebitNoteLinesDisplay, code::CreditorsDebitNoteLinesDelete, "apdn", "apdn2", "qryApdn", false,
       "Creditors' Debit Notes", "D/N&ote No.:", "Debit Note", "debit note", "Creditors' Debit Note Details",
       "defpurchasesretn", "", true});
  add({K::PurchaseOrder, code::PurchaseOrdersAdd, code::PurchaseOrderFromExistingDocumentAdd,
       code::PurchaseOrdersChange, code::PurchaseOrdersDisplay, code::PurchaseOrderLinesAdd,
       code::PurchaseOrderLinesChange, code::PurchaseOrderLinesDisplay, code::PurchaseOrderLinesDelete, "porder",
       "porder2", "qryPorder", false, "Purchase Orders", "P/&Order No.:", "Purchase Order", "purchase order",
       "Purchase Order Details", "defpurchases", "defpurtaxrecno", false});
  // With no add codes, this kind cannot be found by a range running from Add to Display: a range
  // starting at 0 would take in the codes of other kinds. DocTagOf therefore matches its two
  // header codes exactly.
  add({K::WarrantyBill, 0, 0, code::WarrantyClaimInvoicesChange, code::WarrantyClaimInvoicesDisplay,
       code::WarrantyClaimInvoiceLinesAdd, code::WarrantyClaimInvoiceLinesChange,
       code::WarrantyClaimInvoiceLinesDisplay, code::WarrantyClaimInvoiceLinesDelete, "wcbill", "wcbill2", "qryQuote",
       true, "Debtors' Invoices", "&Quotation No.:", "Invoice", "invoice", "Warranty Claims Sales Invoice Details",
       "defsales", "", false});
  // Its four header codes are 0 and the same table name stands for header and lines, so it is
  // reached through its line codes by LineTagOf, not through DocTagOf.
  add({K::ItemToInvoice, 0, 0, 0, 0, code::ItemsToInvoiceAdd, code::ItemsToInvoiceChange,
       code::ItemsToInvoiceDisplay, code::ItemsToInvoiceDelete, "item2inv", "item2inv", "qryItem2inv", true,
       "Items To Invoice", "", "", "", "Items To Invoice", "defsales", "defsaletaxrecno", false});
  return v;
}

}  // namespace

// Built on the first call and kept until the program ends, so the kind pointers that DocTagOf and
// LineTagOf give out stay valid. The table must not be changed after that.
const std::vector<TSalesKind>& SalesKinds() {
  static const std::vector<TSalesKind> kinds = MakeKinds();
  return kinds;
}

// There is no range check: the id must have a row in the table.
const TSalesKind& SalesKind(TSalesKindId id) { return SalesKinds()[static_cast<size_t>(id)]; }

// Finds the kind whose span from Add to Display holds the tag, then the mode within that span. The
// first matching row wins, so the spans of two kinds must not overlap. A tag that belongs to no
// kind gives the default result, which callers have to expect.
TDocTag DocTagOf(int32_t tag) {
  for (const TSalesKind& k : SalesKinds()) {
    if (k.Is(TSalesKindId::ItemToInvoice)) continue;  // no entry form of its own
    if (k.Is(TSalesKindId::WarrantyBill)) {
      if (tag == k.Change) return {&k, TDocMode::Change};
      if (tag == k.Display) return {&k, TDocMode::Display};
      continue;
    }
    if (tag < k.Add || tag > k.Display) continue;
    if (tag == k.Add) return {&k, TDocMode::Add};
    if (k.AddFrom != 0 && tag == k.AddFrom) return {&k, TDocMode::AddFrom};
    if (tag == k.Change) return {&k, TDocMode::Change};
    // A tag inside the span that is none of the codes tested above is also opened as display, the
    // mode that changes nothing.
    return {&k, TDocMode::Display};
  }
  return {};
}

// Works as DocTagOf does but on the line codes, and without exceptions, since every kind in the
// table has line codes. A code within the span that is neither add nor change counts as display.
TLineTag LineTagOf(int32_t tag) {
  for (const TSalesKind& k : SalesKinds()) {
    if (tag < k.LineAdd || tag > k.LineDisplay) continue;
    if (tag == k.LineAdd) return {&k, TEntryMode::Add};
    if (tag == k.LineChange) return {&k, TEntryMode::Change};
    return {&k, TEntryMode::Display};
  }
  return {};
}

// The way back from LineTagOf: kind and mode give the module code. Any mode other than add or
// change gets the display code.
int32_t LineCodeOf(const TSalesKind& kind, TEntryMode mode) {
  switch (mode) {
    case TEntryMode::Add: return kind.LineAdd;
    case TEntryMode::Change: return kind.LineChange;
    default: return kind.LineDisplay;
  }
}

// --- Layout ------------------------------------------------------------------------------------

bool ShowsPayType(const TSalesKind& k) {
  return k.Is(TSalesKindId::DebtorInvoice) || k.Is(TSalesKindId::Quotation) || k.Is(TSalesKindId::WarrantyBill);
}
// Built on ShowsPayType, so a kind added there gains the salesman field as well.
bool ShowsSalesman(const TSalesKind& k) { return ShowsPayType(k) || k.Is(TSalesKindId::Consignment); }
bool ShowsAttention(const TSalesKind& k) {
  return k.Is(TSalesKindId::DebtorInvoice) || k.Is(TSalesKindId::Quotation) || k.Is(TSalesKindId::DebtorCredit) ||
         k.Is(TSalesKindId::DebtorDebit) || k.Is(TSalesKindId::PurchaseOrder) || k.Is(TSalesKindId::Consignment);
}
bool ShowsCustomerPo(const TSalesKind& k) { return k.Is(TSalesKindId::DebtorInvoice); }
bool HasHeaderDiscount(const TSalesKind& k) {
  return k.Is(TSalesKindId::CreditorInvoice) || k.Is(TSalesKindId::WarrantyBill);
}
bool HasCashBox(const TSalesKind& k) {
  return k.Is(TSalesKindId::DebtorInvoice) || k.Is(TSalesKindId::CreditorInvoice);
}
bool HasSigner(const TSalesKind& k) {
  return !k.Is(TSalesKindId::CreditorInvoice) && !k.Is(TSalesKindId::CreditorCredit);
}
// The same three kinds as ShowsPayType, but listed separately: this one is about what must be
// filled in, that one about what is shown, and a change to one does not carry over to the other.
bool NeedsPartyAndSalesman(const TSalesKind& k) {
  return k.Is(TSalesKindId::DebtorInvoice) || k.Is(TSalesKindId::Quotation) || k.Is(TSalesKindId::WarrantyBill);
}

// --- Captions ----------------------------------------------------------------------------------

std::string EntryCaption(const TSalesKind& kind, TDocMode mode, int count, bool drilldown,
                         const std::string& batchId, bool itemsToInvoice) {
  const bool adding = mode == TDocMode::Add || mode == TDocMode::AddFrom;
  std::string word = mode == TDocMode::Add       ? "Adding"
                     : mode == TDocMode::AddFrom ? "Adding From"
                     : mode == TDocMode::Change  ? "Changing"
                                                 : "Displaying";
  const std::string counted = adding ? " (Count: " + std::to_string(count) + ")" : std::string();
  // Quotations and purchase orders leave here, so they show no batch ID even when drilldown is
  // set.
  if (kind.Is(TSalesKindId::Quotation) || kind.Is(TSalesKindId::PurchaseOrder)) {
    return word + " " + kind.Title + counted;
  }
  std::string caption = word + " ";
  if (kind.Is(TSalesKindId::WarrantyBill)) caption += "Warranty Claims ";
  if (itemsToInvoice && kind.Is(TSalesKindId::DebtorInvoice)) caption += "AUTO Created ";
  caption += kind.Title;
  // Adding comes before drilldown, so a caption carries either the count or the batch ID, not
  // both: "Adding Debtors' Invoices (Count: 2)" or "Changing Debtors' Invoices (Batch ID: 7)".
  if (adding) return caption + counted;
  if (drilldown) return caption + " (Batch ID: " + batchId + ")";
  return caption;
}

std::string LineCaption(const TSalesKind& kind, TEntryMode mode, int count) {
  std::string caption = std::string(TEntryForm::ModeWord(mode)) + " " + kind.LineTitle;
  if (mode == TEntryMode::Add) caption += " (Count: " + std::to_string(count) + ")";
  return caption;
}

std::string ItemCountText(int count) { return std::to_string(count) + (count == 1 ? " item" : " items"); }

// --- Header checks -----------------------------------------------------------------------------

std::string DocNumberMessage(const TSalesKind& kind, const std::string& number, const TNumberFacts& f) {
  const std::string n = Trim(number);
  if (n.empty()) {
    const bool typedKind = kind.Is(TSalesKindId::CreditorInvoice) || kind.Is(TSalesKindId::CreditorCredit);
    // A blank number is refused when an existing document is changed, and for a creditor's invoice
    // or credit note even when it is being added. A warranty bill is exempt from the first rule
    // and needs a number once BillAssigned is set. In the remaining cases blank passes.
    const bool required = (f.Changing && !kind.Is(TSalesKindId::WarrantyBill)) || typedKind ||
                          (kind.Is(TSalesKindId::WarrantyBill) && f.BillAssigned);
    return required ? SDocFieldBlank : "";
  }
  // For items to invoice "!?" is the one number accepted besides a permitted blank, and the
  // duplicate test is skipped. For other documents the next line refuses that same text.
  if (f.ItemsToInvoice) return n == "!?" ? "" : SDocItemsToInvoiceNumber;
  if (n == "!?") return std::string(kind.NumberWord) + " number cannot be !?";
  // The document's own record does not count as a duplicate. With Own 12, Found {12} passes and
  // {12, 40} is refused. With Own 0 or less, as for a document not yet stored, any record found is
  // a duplicate.
  const bool other =
      std::any_of(f.Found.begin(), f.Found.end(), [&](int32_t r) { return f.Own <= 0 || r != f.Own; });
  if (other) return std::string("Duplicate ") + kind.DuplicateWord + " number found";
  return "";
}

// The checks run from the preference range to the batch, the GST lock and the fiscal year, and the
// first that fails gives the message. Both ends of the two ranges are allowed days.
std::string DocDateMessage(const TSalesKind& kind, TDateTime date, const TEntryDateFacts& f,
                           bool itemsToInvoice) {
  const double d = Day(date);
  if (d < Day(f.EntryFrom) || d > Day(f.EntryTo)) {
    return "Date is not within the preference's allowed date range of " + DmyText(f.EntryFrom) + " to " +
           DmyText(f.EntryTo);
  }
  const bool quoteOrOrder = kind.Is(TSalesKindId::Quotation) || kind.Is(TSalesKindId::PurchaseOrder);
  // Quotations, purchase orders and items to invoice are not held to the batch's dates.
  if (f.BatchesOn && !quoteOrOrder && !itemsToInvoice && (d < Day(f.BatchStart) || d > Day(f.BatchEnd))) {
    return "Date is not within the batch's date range of " + DmyText(f.BatchStart) + " to " + DmyText(f.BatchEnd);
  }
  // The lock day itself is closed, so the first open date is the day after it. Unlike the batch
  // and fiscal year checks, this one also covers quotations and purchase orders.
  if (f.GstLockOn && d <= Day(f.GstLockDate)) {
    return GstLockedDateMessage(f.GstLockDate);
  }
  if (!quoteOrOrder && !f.AllowPrevYearUpdates && d < Day(f.FiscalYearStart)) {
    return "Date cannot be earlier than " + DmyText(f.FiscalYearStart);
  }
  return "";
}

// Without a contact the result is empty, even if there are phone numbers. The mobile number is
// used only where the telephone is blank, and both appear as "Tel:", for example "Manager (Tel:
// 555, Fax: 556)".
std::string AttentionText(const std::string& contact, const std::string& tel, const std::string& mobile,
                          const std::string& fax) {
  const std::string cp = Trim(contact);
  if (cp.empty()) return "";
  const std::string phone = Trim(tel).empty() ? Trim(mobile) : Trim(tel);
  std::string parts;
  if (!phone.empty()) parts = "Tel: " + phone;
  if (!Trim(fax).empty()) parts += (parts.empty() ? "" : ", ") + std::string("Fax: ") + Trim(fax);
  return parts.empty() ? cp : cp + " (" + parts + ")";
}

// Puts the phone in brackets without the "Tel:" label that AttentionText uses.
std::string CashDebtorAttention(const std::string& contact, const std::string& phone) {
  const std::string p = Trim(phone);
  return Trim(contact) + (p.empty() ? std::string() : " (" + p + ")");
}

// --- Totals ------------------------------------------------------------------------------------

double LineDiscountOf(double discamt, double discprct, double gross) {
  if (discamt > 0) return discamt;
  if (discprct > 0) return Money(static_cast<long double>(discprct) * 0.01L * gross);
  return 0;
}

// Works on rounded steps, so the figures shown add up to the net. A line of 100.00 less 5 percent
// gives gross 95.00. A header discount of 10.00 leaves 85.00 taxable, and line GST of 5.70 makes
// the net 90.70. The header discount does not alter the GST already on the lines.
TDocTotals RecalcDocumentTotals(const TTotalsInput& in) {
  TDocTotals t;
  long double gross = 0, gst = 0;
  for (const TTotalsLine& l : in.Lines) {
    // A line without a stock item adds neither its amount nor its GST.
    if (!l.HasStock) continue;
    gross += static_cast<long double>(l.Gross) - LineDiscountOf(l.DiscAmt, l.DiscPrct, l.Gross);
    gst += l.TaxAmt;
  }
  t.Gross = Money(gross);
  t.LineGst = Money(gst);
  t.HeaderDiscount = LineDiscountOf(in.DiscAmt, in.DiscPrct, t.Gross);
  t.Taxable = Money(static_cast<long double>(t.Gross) - t.HeaderDiscount);
  t.HeaderGst = in.HeaderGst;
  t.Net = Money(static_cast<long double>(t.Taxable) + t.LineGst + t.HeaderGst);
  // SubTotal keeps the net from before rounding. When ComputeRounding is off, the stored figure is
  // used again, so a document keeps the rounding it was saved with: 90.72 with a stored -0.02
  // gives 90.70.
  if (in.CashRounding) {
    t.SubTotal = t.Net;
    t.Rounding = in.ComputeRounding ? Money(static_cast<long double>(RoundToFiveSen(t.Net)) - t.Net)
                                    : in.StoredRounding;
    t.Net = Money(static_cast<long double>(t.Net) + t.Rounding);
  }
  return t;
}

// --- Lines -------------------------------------------------------------------------------------

TLineAmounts RecalcLineAmounts(const TLineInput& in) {
  TLineAmounts a;
  a.Gross = in.ManCalc ? in.TypedGross : Money(static_cast<long double>(in.UnitPrice) * in.Qty);
  a.Discount = in.DiscAmt;
  // ComputedDiscount is filled only when the percentage is what gave the discount, which lets the
  // caller tell it from a typed amount.
  if (!(in.DiscAmt > 0) && in.DiscPrct > 0) {
    a.ComputedDiscount = Money(0.01L * in.DiscPrct * a.Gross);
    a.Discount = a.ComputedDiscount;
  }
  if (in.GstOn) {
    a.Gst = in.ManCalc ? in.TypedGst
                       : Money((static_cast<long double>(a.Gross) - a.Discount) * 0.01L * in.Rate);
  }
  a.Net = Money(static_cast<long double>(a.Gst) + (static_cast<long double>(a.Gross) - a.Discount));
  return a;
}

// Starts from the base price of the party's level and may replace it with a dated special price.
// Without a known party nothing is looked up.
TLinePrice LookupUnitPrice(const TPriceFacts& f) {
  TLinePrice p;
  if (!f.PartyFound) return p;
  // The level is an index into BasePrice, so one outside 0 to 5 must not reach it and leaves the
  // price at its default.
  if (f.StockFound && f.Level >= 0 && f.Level <= 5) p.UnitPrice = f.BasePrice[f.Level];
  if (f.Level == 0 && f.StockFound && f.Salesman > 0 && f.Row) {
    const double d = Day(f.DocDate);
    if (Day(f.Row->Start) <= d && Day(f.Row->End) >= d) {
      // The row replaces the whole result, so its discounts come with its price. It applies only
      // at level 0, with a salesman given and the document date within the row's days, first and
      // last included.
      p = {f.Row->Price, f.Row->DiscAmt, f.Row->DiscPrct};
    }
  }
  return p;
}

// A blank code passes, since a line need not have one. After that the code must exist, the header
// must have no tax code of its own, the ledger account must be valid, and the type letter must
// match the side, in that order.
std::string LineTaxCodeMessage(const std::string& code, char side, const TTaxCodeFacts& f) {
  if (Trim(code).empty()) return "";
  if (!f.Exists) return SDocCodeInvalid;
  if (f.HeaderHasTaxCode) return SLineHeaderTaxCode;
  if (!f.GlValid) return SLineTaxGlInvalid;
  if (f.TypeLetter != side) {
    return std::string("You are only allowed to enter ") + (side == 'S' ? "supply" : "purchase") + " tax codes";
  }
  return "";
}

// Zero is accepted. The flag lifts the limit, so a non-stock line may then be negative.
// LineGstMessage uses the same rule for the GST amount.
std::string LineUnitPriceMessage(double price, bool nonStockAnyValue) {
  return nonStockAnyValue || price >= 0 ? "" : SLineValueNotNegative;
}

std::string LineGstMessage(const TLineGstFacts& f) {
  if (const std::string m = LineUnitPriceMessage(f.Gst, f.NonStock && f.AnyValueForNonStock); !m.empty()) return m;
  if (f.Gst == 0) return "";
  // A stock line needs a gross above zero, while a non-stock line needs only one that is not zero.
  // Where any value is allowed, a non-stock line of -50.00 with GST of -3.00 passes this test.
  const bool grossOk = (!f.NonStock && f.Gst > 0 && f.Gross > 0) || (f.NonStock && f.Gross != 0);
  if (!grossOk) return SLineGstGrossZero;
  if (f.TaxCodeBlank) return SLineGstNoTaxCode;
  if (f.HeaderGst > 0) return SLineGstInHeader;
  return "";
}

// A listedLine of 0 means no line holds the item yet. When a line is changed, finding that line
// itself is no clash; when one is added, any line found is.
std::string ConsignmentStockMessage(bool adding, int32_t listedLine, int32_t ownLine) {
  if (listedLine == 0) return "";
  if (adding || listedLine != ownLine) return SLineDuplicateStock;
  return "";
}

// Meant to be asked before a line is added: a document already holding kMaxDocumentLines lines is
// refused another.
std::string DocLineRefusal(int lines) { return lines >= kMaxDocumentLines ? SDocMaxLines : ""; }

// Gives every line table the same set of columns, so one buffer serves all kinds. The table name
// goes into the text as it stands, and :nSalerecno is left for the caller to bind.
std::string LineBufferSql(const std::string& lineTable, const std::vector<std::string>& tableColumns) {
  // Ignores letter case. A column missed here would come out twice under one name, once from a.*
  // and once as a work column.
  auto has = [&](const char* name) {
    return std::any_of(tableColumns.begin(), tableColumns.end(),
                       [&](const std::string& c) { return SameText(c, name); });
  };
  // The work columns of the buffer, each added only where the table has no column of its name.
  static const struct {
    const char* Name;
    const char* Expr;
  } kWork[] = {
      {"gltran4dep", "cast('' as char(20))"}, {"do4supp", "cast('' as char(20))"},
      {"arprecno", "0"},                      {"date", "cast('' as date)"},
      {"ref", "cast('' as char(20))"},        {"invoiced", "False"},
      {"recurring", "False"},                 {"dnote", "True"},
      {"consol", "True"},                     {"ordrec", "0"},
      {"cntryrecno", "0"},                    {"currecno", "0"},
      {"fxamtexgst", "0.00000"},              {"fxamtgst", "0.00000"},
      {"impdeclform", "cast('' as char(30))"}, {"csnrecno", "0"},
      {"csnsalerecno", "0"},                  {"mancalc", "False"},
      {"invno", "cast('' as char(20))"},      {"invdate", "cast('' as date)"},
      {"remarks", "cast('' as char(50))"},    {"expdate", "cast('' as date)"},
      {"taxrecno", "0"},                      {"taxamt", "0.00"},
  };
  // xdiscamt is the discount in effect: the typed amount, or the computed one where the typed
  // amount is zero.
  std::string sql = "select a.*, if(a.discamt=0.00,a.cdiscamt,a.discamt) as xdiscamt";
  for (const auto& w : kWork) {
    if (!has(w.Name)) sql += std::string(", ") + w.Expr + " as " + w.Name;
  }
  // The left join keeps lines that have no stock item. Where the table has no ordrec, the sort
  // uses the constant work column of that name, so the lines fall into record order.
  sql += ", b.code, b.name from " + lineTable + " a left join stokdat b on (a.stkrecno=b.record) where "
         "a.salerecno=:nSalerecno order by " + (has("ordrec") ? "a.ordrec" : "ordrec") + ", a.record";
  return sql;
}

// --- Foreign currency --------------------------------------------------------------------------

TForexClose ForexCloseCheck(const std::string& country, const std::string& currency, double amount, double gst,
                            const std::string& declaration) {
  const bool c = !Trim(country).empty(), u = !Trim(currency).empty();
  if ((!c || !u) && (amount > 0 || gst > 0 || !Trim(declaration).empty())) {
    return {SForexNoCodes, TForexFocus::Amount};
  }
  if ((c || u) && amount == 0) return {SForexZeroAmount, TForexFocus::Amount};
  if (c != u) return {SForexBothCodes, TForexFocus::Country};
  // GST equal to the amount is still accepted.
  if (amount < gst) return {SForexGstAboveAmount, TForexFocus::Amount};
  return {};
}

// Zero GST passes whatever the amount is, so the fields can be filled in either order as long as
// GST is left for last or at zero.
std::string ForexGstMessage(double gst, double amount) {
  if (gst < 0) return SDocValueNegative;
  if (gst > 0 && !(amount > 0)) return SForexGstWithoutAmount;
  return "";
}

// --- Header GST --------------------------------------------------------------------------------

double HeaderGstAmount(double taxable, double rate) { return Money(static_cast<long double>(taxable) * rate / 100.0L); }

// A tax code is required only once there is an amount, so a zero amount with a blank code passes.
std::string HeaderGstAmountMessage(double amount, bool taxCodeBlank) {
  if (amount < 0) return SDocValueNegative;
  if (amount > 0 && taxCodeBlank) return SGstamtNoTaxCode;
  return "";
}

}  // namespace tb::documents
