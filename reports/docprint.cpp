/*
 * Prints single documents and document lists for the reports dialog. Two tables, DocKinds and
 * ListKinds, hold what differs between the kinds, and the public functions look a code up there to
 * build names, pipeline and SQL text. The two producers set the report variables, put the text
 * into a shared query, open it and hand it to the dialog, returning false when no rows come back.
 * Much of the SQL is made by replacing words in design texts, so those texts and the words
 * searched for must stay in step.
 */
#include "reports/docprint.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "app/data/dtaqry.h"
#include "app/data/querycatalogue.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/amtwords.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "reports/ledgerrep.h"
#include "reports/reports.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

// Returns a copy, so the edits made to it later leave the definition untouched. A missing name is
// a logic_error because the names asked for are written in this code, not entered by a user.
std::string DesignText(std::string_view name) {
  for (const TQueryDef& def : ReportQueryDefs())
    if (def.Name == name) return std::string(def.Sql);
  throw std::logic_error("no report query " + std::string(name));
}

// Empty flags mean one replacement, with upper and lower case told apart. When the words are not
// found the text comes back unchanged and nothing reports it, so rewording a design text can
// silently switch a replacement off.
std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  return StringReplace(text, from, to, TReplaceFlags{});
}

// Words of a text replaced in order, each at its first place.
using TReplacements = std::vector<std::pair<const char*, const char*>>;
// Each change works on the result of the one before, so the order of the pairs matters when one
// pair's new words contain another's search words.
std::string Replaced(std::string text, const TReplacements& changes) {
  for (const auto& [from, to] : changes) text = ReplaceFirst(text, from, to);
  return text;
}

// Warranty-claim invoices keep no tax, ship-to, order or signing columns: the print query's
// columns with those empty.
constexpr const char* kWcbillPrint =
    "select a.invno, a.payref, a.othrref, a.date, cast('' as char(20)) as pono, False as do4supp, cast('' as "
    "char(50)) as attn, d.arpcode, d.arpname, d.arpadd1, d.arpadd2, d.arpadd3, d.arptel1, d.arpfax, d.arpterms, "
    "d.arphp, '1' as detorder, b.record as detrecord, d.arpcp, e.name as paytypename, f.name as spname, cast('' "
    "as char(50)) as shipadd1, cast('' as char(50)) as shipadd2, cast('' as char(50)) as shipadd3, cast('' as "
    "char(50)) as shipcp, cast('' as char(20)) as shipcode, cast('' as char(50)) as shipdesc, cast('' as "
    "char(30)) as shiptel, a.grossamt, if(a.cdiscamt>0.00,a.cdiscamt,a.discamt) as hdiscamt, 0.00 as htaxamt, "
    "a.discprct as hdiscprct, a.netamt, a.remarks, a.invprinted, a.doprinted, a.locked, b.adddesc, c.code, "
    "c.name, c.ums, b.qty, b.unitp, 0.00 as btaxamt, b.cdiscamt as bdiscamt, b.discprct as bdiscprct, b.total, "
    "a.cancelled, b.grossamt as bgrossamt, b.maindesc, c.nonstock, c.barcode, b.grossamt-b.cdiscamt as "
    "bgrossamtdisc, 0.00 as taxrate, cast('' as char(2)) as taxtype, cast('' as char(20)) as dinvno, cast('' as "
    "date) as dinvdate, cast('' as char(100)) as dremarks, cast('' as char(300)) as amtinwords, cast('' as "
    "char(100)) as sigfile from wcbill a left join wcbill2 b on (a.record=b.salerecno) left join stokdat c on "
    "(b.stkrecno=c.record) left join ardata d on (a.arprecno=d.record) left join paytype e on "
    "(a.payrecno=e.record) left join sp f on (a.sprecno=f.record) where a.invno between :cInvno1 and :cInvno2 "
    "and not a.cancelled ";

// The warranty-claim invoice list, in the summary list's columns (the invoices keep no tax).
constexpr const char* kWcbillList =
    "select a.date, a.invno, a.payref, a.othrref, False as cashsale, d.arpcode, d.arpname, '' as shipcode, '' as "
    "shipdesc, e.name as paytypename, f.name as spname, '' as areaname, a.grossamt, a.discamt as hdiscamt, "
    "a.cancelled, 0.00 as taxamt, a.netamt as netlesstax, a.discprct as hdiscprct, a.netamt, a.invprinted, "
    "a.doprinted, a.locked from wcbill a left join ardata d on (a.arprecno=d.record) left join paytype e on "
    "(a.payrecno=e.record) left join sp f on (a.sprecno=f.record) where (a.invno between :cInvno1 and :cInvno2) "
    "and (a.date between :dDate1 and :dDate2)";

// One document kind the dialog prints: everything that differs between the kinds.
struct TDocKind {
  // Compared with the dialog's Tag to find the row.
  int Code;
  const char* ReportName;
  const char* Title;                 // sstr1
  const char* Browse;                // the source browse query (its current number is proposed)
  const char* Key = "invno";         // its number column there
  const char* Query = "qrySales";    // the shared query the rows are read with; its design text is the base
  const char* Pipeline = "pDbOPR";   // the pipeline the dialog hands the template
  // Replaces the text only: the query named in Query still runs it.
  const char* Sql = nullptr;         // a text of the kind's own instead of the base
  // Header and Lines go together. DocumentPrintSql tests Header alone and then builds a string
  // from Lines, which must not be null at that point.
  const char* Header = nullptr;      // the base's invoice tables become these (the rounding with them)
  const char* Lines = nullptr;
  TReplacements Changes = {};        // then these words of the text
  bool FromConsignment = false;      // " and a.fromcsn " while consignment sales are invoiced
  // Words and Gst take effect only when this is true, because ProduceDocumentPrint returns before
  // working them out for a kind that is printed as read.
  bool ScratchCopy = true;           // printed from a copy ordered by document and line; else as read
  bool Words = false;                // the amount in words
  bool Gst = false;                  // the GST summary
  bool TaxFormat = true;             // the "tax format" box applies
};

constexpr const char* kInvoiceTitle = "INVOICE/DELIVERY ORDER";
// The comma is removed together with the column, so the select list stays well formed.
constexpr std::pair<const char*, const char*> kNoDo4supp = {"a.do4supp,", ""};
// Turns the party join from debtors to creditors: "left join ardata d" becomes "left join apdata
// d". The alias is left alone, so the d. columns keep working.
constexpr std::pair<const char*, const char*> kCreditors = {"ardata ", "apdata "};

// Built at the first call and kept for the whole run, so pointers and references to its rows stay
// valid. Designated initialisers must follow the order of the fields in TDocKind.
const std::vector<TDocKind>& DocKinds() {
  static const std::vector<TDocKind> kinds = {
      {.Code = code::DebtorsInvoicesPrint, .ReportName = "printinv", .Title = kInvoiceTitle,
       .Browse = "qrySales", .FromConsignment = true, .Words = true, .Gst = true},
      {.Code = code::QuotationsPrint, .ReportName = "printquote", .Title = "QUOTATION", .Browse = "qryQuote",
       .Header = "quote", .Lines = "quote2", .Changes = {kNoDo4supp}, .Words = true, .Gst = true},
      {.Code = code::PurchaseOrdersPrint, .ReportName = "printporder", .Title = "PURCHASE ORDER",
       .Browse = "qryPorder", .Header = "porder", .Lines = "porder2", .Changes = {kCreditors, kNoDo4supp},
       .Words = true, .Gst = true},
      {.Code = code::DebtorsCreditNotesPrint, .ReportName = "printarcn", .Title = kInvoiceTitle,
       .Browse = "qryArcn", .Header = "arcn", .Lines = "arcn2", .Changes = {kNoDo4supp}, .Words = true,
       .Gst = true},
      {.Code = code::DebtorsDebitNotesPrint, .ReportName = "printardn", .Title = kInvoiceTitle,
       .Browse = "qryArdn", .Header = "ardn", .Lines = "ardn2", .Changes = {kNoDo4supp}, .Words = true,
       .Gst = true},
      // Non-stock codes are marked with "!", which the note does not print.
      {.Code = code::CreditorsDebitNotesPrint, .ReportName = "printapdn", .Title = kInvoiceTitle,
       .Browse = "qryApdn", .Header = "apdn", .Lines = "apdn2",
       .Changes = {kCreditors,
                   {"a.do4supp,", "False as do4supp,"},
                   {"a.attn,", "cast('' as char(50)) as attn,"},
                   {"if(a.cdiscamt>0.00,a.cdiscamt,a.discamt) as hdiscamt", "a.cdiscamt as hdiscamt"},
                   {"c.code,", "replace('!' with '' in c.code) as code,"},
                   {" and a.invno<>'!?'", " "}},
       .Words = true, .Gst = true},
      {.Code = code::ConsignmentNotePrint, .ReportName = "printconsign", .Title = "CONSIGNMENT NOTE",
       .Browse = "qryConsign", .Header = "consign", .Lines = "consign2"},
      // The statements' template reads the consignment-sales pipeline.
      {.Code = code::StatementOfSalesPrint, .ReportName = "printcsncsale", .Title = "STATEMENT OF SALES",
       .Browse = "qryCsncsal", .Key = "tranno", .Query = "qryCsncsr", .Pipeline = "pDbCsncsr",
       .ScratchCopy = false},
      {.Code = code::StatementOfReturnsPrint, .ReportName = "printcsncretn", .Title = "STATEMENT OF RETURNS",
       .Browse = "qryCsncret", .Key = "tranno", .Query = "qryCsncsr", .Pipeline = "pDbCsncsr",
       .Changes = {{"csncsal ", "csncret "}, {"csncsal2 ", "csncret2 "}, {" b.invno, ", " '' as invno, "}},
       .ScratchCopy = false},
      {.Code = code::SelfBilledInvoicesPrint, .ReportName = "printsbi", .Title = kInvoiceTitle,
       .Browse = "qryApinv", .Query = "qrySbi", .Pipeline = "pDbsbi", .Words = true, .TaxFormat = false},
      {.Code = code::WarrantyClaimInvoicesPrint, .ReportName = "printwcbill", .Title = kInvoiceTitle,
       .Browse = "qryWcbill", .Sql = kWcbillPrint, .TaxFormat = false},
  };
  return kinds;
}

// The row of a code in a table of kinds; nullptr for a code the table does not hold.
template <class TKind>
const TKind* FindKind(const std::vector<TKind>& kinds, int code) {
  // The first match wins, so a code entered twice would hide its later row.
  for (const TKind& k : kinds)
    if (k.Code == code) return &k;
  return nullptr;
}

// For callers that accept codes of other reports; DocKindOf is for those where an unknown code is
// an error.
const TDocKind* FindDocKind(int code) { return FindKind(DocKinds(), code); }

const TDocKind& DocKindOf(int code) {
  if (const TDocKind* k = FindDocKind(code)) return *k;
  throw std::invalid_argument("not a document print code: " + std::to_string(code));
}

// How a list's title names the selection, after its lead.
enum class TListTitle : uint8_t {
  NumbersOrDates,   // the numbers' word and range when a number range is given, else the dates' word and dates
  NumbersAndDates,  // the number range, the salesmen where the list has them, the dates' word and the dates
  LeadOnly,         // nothing more
};

// Where a list's text comes from.
enum class TListText : uint8_t {
  Design,   // the design text of its query, with its changes
  Rebuilt,  // rebuilt on its own tables
  Own,      // a text of its own
  Batch,    // the batch summary on the table of the batch's transaction type
};

// One document or transaction list: everything that differs between the lists. In the report
// name and the lead, "*" stands for the current batch's transaction type.
struct TListKind {
  int Code;
  const char* ReportName;
  // Chosen when the Summary box is not ticked. Left null, the kind uses ReportName for both forms.
  const char* DetailedName = nullptr;  // the detailed form's own report name
  // The lead must then begin with a blank, since the word is put straight in front of it.
  bool SummaryWord = false;            // the title begins "Summary" or "Detailed"
  const char* Lead;                    // the title's first words
  TListTitle Title = TListTitle::NumbersOrDates;
  const char* Numbers = "";            // "Invoice Numbers "
  const char* Dates = "Dates ";        // "Dates ", " And Dates From "
  const char* Ordered = " (Ordered By ";
  const char* ByNumber = "";           // the ordering's words
  const char* ByDate = "Dates";
  bool Salesmen = false;               // a salesman range (title, joins and filter)
  // When false, the data takes the detailed form whatever the box says; see SummaryForm.
  bool SummaryBox = true;              // the Summary box applies (shown, or shown unticked)
  const char* Query = nullptr;         // the shared query and pipeline; by default the summary
  const char* Pipeline = nullptr;      // or detailed sales list by the form
  TListText Text = TListText::Design;
  TReplacements Changes = {};          // design text: words replaced
  const char* Sql = nullptr;           // own text
  // A rebuilt list needs Header, Lines and Party all set, as RebuiltListSql makes strings of the
  // three before it looks at the form.
  const char* Header = nullptr;        // rebuilt: header, lines and party tables
  const char* Lines = nullptr;
  const char* Party = nullptr;
  bool Attn = false;                   // rebuilt: the attention column
  bool Signer = false;                 // rebuilt: the signing user
  bool CashAndPo = false;              // rebuilt: the cash-sale flag and order number
  bool Batch = false;                  // follows the current batch while batches are in use
  // Must match the list's text letter for letter, since it is removed by a plain replacement. The
  // GL transaction list gives its own wording because its filter stands in brackets.
  const char* BatchFilter = "and a.batchrecno=:nBatchrecno";
  // Also settles the parameter names: "tranno" makes the producer pass cTranno1 and cTranno2 in
  // place of cInvno1 and cInvno2.
  const char* Key = "invno";           // the number column
  const char* DateColumn = "date";
  bool DetailOrder = false;            // the detailed form is ordered by line too
  // Takes effect in number order only, giving for example "order by invno, i.code".
  const char* ThenBy = nullptr;        // ordered by number: then by this
  // Its presence is also what makes RegisterDocumentPrinting give the list a setup step.
  const char* Applications = nullptr;  // the invoice-application table the detailed list follows
  bool Bool1 = false;                  // the template's first switch on
  bool GstSwitch = false;              // the template's second switch follows GST being on
  const char* CloseAfter = nullptr;    // a query the template follows, closed after output
};

constexpr const char* kFromNumbers = " And Dates From ";

// The order here is the order DocumentListCodes returns. As with DocKinds, the table lives for the
// whole run, so the text pointers handed out from it stay valid.
const std::vector<TListKind>& ListKinds() {
  static const std::vector<TListKind> kinds = {
      {.Code = code::SalesInvoiceListPrint, .ReportName = "printsumms", .DetailedName = "detivlst",
       .SummaryWord = true, .Lead = " Invoice List For ", .Numbers = "Invoice Numbers ", .ByNumber = "Invoices",
       .Batch = true, .DetailOrder = true},
      {.Code = code::CreditorsInvoiceListPrint, .ReportName = "listapinv", .SummaryWord = true,
       .Lead = " Creditors' Invoice List For ", .Numbers = "Invoice Numbers ", .ByNumber = "Invoices",
       .Text = TListText::Rebuilt, .Header = "apinv", .Lines = "apinv2", .Party = "apdata", .CashAndPo = true,
       .Batch = true, .DetailOrder = true},
      {.Code = code::DebtorsCreditNoteListPrint, .ReportName = "listarcn", .SummaryWord = true,
       .Lead = " Debtors' C/Note List For ", .Numbers = "C/Note Numbers ", .ByNumber = "C/Notes",
       .Text = TListText::Rebuilt, .Header = "arcn", .Lines = "arcn2", .Party = "ardata", .Attn = true,
       .Signer = true, .Batch = true, .DetailOrder = true, .Applications = "arcninv"},
      {.Code = code::DebtorsDebitNoteListPrint, .ReportName = "listardn", .SummaryWord = true,
       .Lead = " Debtors' D/Note List For ", .Numbers = "D/Note Numbers ", .ByNumber = "D/Notes",
       .Text = TListText::Rebuilt, .Header = "ardn", .Lines = "ardn2", .Party = "ardata", .Attn = true,
       .Signer = true, .Batch = true, .DetailOrder = true, .Applications = "ardninv"},
      {.Code = code::CreditorsCreditNoteListPrint, .ReportName = "listapcn", .SummaryWord = true,
       .Lead = " Creditors' C/Note List For ", .Numbers = "C/Note Numbers ", .ByNumber = "C/Notes",
       .Text = TListText::Rebuilt, .Header = "apcn", .Lines = "apcn2", .Party = "apdata", .Batch = true,
       .DetailOrder = true, .Applications = "apcninv"},
      {.Code = code::CreditorsDebitNoteListPrint, .ReportName = "listapdn", .SummaryWord = true,
       .Lead = " Creditors' D/Note List For ", .Numbers = "D/Note Numbers ", .ByNumber = "D/Notes",
       .Text = TListText::Rebuilt, .Header = "apdn", .Lines = "apdn2", .Party = "apdata", .Signer = true,
       .Batch = true, .DetailOrder = true, .Applications = "apdninv"},
      // The quotation list shows the Summary box unticked.
      {.Code = code::QuotationListPrint, .ReportName = "listquote", .Lead = "Quotation List - Nos. ",
       .Title = TListTitle::NumbersAndDates, .Dates = ", Dates ", .Ordered = " (Ord. By ", .ByNumber = "Nos.",
       .Salesmen = true, .Text = TListText::Rebuilt, .Header = "quote", .Lines = "quote2", .Party = "ardata",
       .Attn = true, .Signer = true, .DetailOrder = true},
      {.Code = code::PurchaseOrderListPrint, .ReportName = "listporder",
       .Lead = "Purchase Order List For PO Numbers ", .Title = TListTitle::NumbersAndDates,
       .Dates = " And Dates ", .ByNumber = "PO Numbers", .SummaryBox = false, .Text = TListText::Rebuilt,
       .Header = "porder", .Lines = "porder2", .Party = "apdata", .Attn = true, .Signer = true,
       .DetailOrder = true},
      // The delivery list's template reads the detailed list it is printed from.
      {.Code = code::ConsignmentDeliveryListPrint, .ReportName = "listconsign",
       .Lead = "Consignment Delivery List For ", .Numbers = "COnsignment Numbers ", .ByNumber = "Consignments",
       .SummaryBox = false, .Query = "qryDetsales", .Pipeline = "pDbdetsales",
       .Changes = {{"sales ", "consign "}, {"salesdet ", "consign2 "}}, .Batch = true, .ThenBy = "i.code"},
      {.Code = code::StockReceiptListPrint, .ReportName = "liststkrct", .Lead = "From Transaction Number ",
       .Title = TListTitle::NumbersAndDates, .Dates = kFromNumbers, .ByNumber = "Transaction Number",
       .ByDate = "Date", .Query = "qryStkrctlst", .Pipeline = "pDbstkrctlst", .Key = "tranno"},
      {.Code = code::StockAdjustmentListPrint, .ReportName = "liststkadj", .Lead = "Stock Adjustment List For ",
       .Numbers = "Tran. Number ", .Dates = "Dates From ", .ByNumber = "Tran. Number", .ByDate = "Date",
       .Query = "qryStkadjlst", .Pipeline = "pDbstkadjlst", .Batch = true, .Key = "tranno"},
      {.Code = code::SummaryPaymentListPrint, .ReportName = "listappay", .SummaryWord = true,
       .Lead = " Payment List From Transaction Number ", .Title = TListTitle::NumbersAndDates,
       .Dates = kFromNumbers, .ByNumber = "Transaction Number", .ByDate = "Date", .Query = "qrySumrct",
       .Pipeline = "pDbsumrct", .Changes = {{"receipt", "payment"}, {"ardata", "apdata"}}, .Key = "tranno",
       .Bool1 = true},
      // The transactions' invoice applications are followed for the template only.
      {.Code = code::GlTransactionListPrint, .ReportName = "listgltran",
       .Lead = "GL Transaction List From Tran. Number ", .Title = TListTitle::NumbersAndDates,
       .Dates = kFromNumbers, .ByNumber = "Tran. Number", .ByDate = "Date", .Query = "qryGltranlst",
       .Pipeline = "pDbgltranlst", .Batch = true, .BatchFilter = "and (a.batchrecno=:nBatchrecno)",
       .Key = "tranno", .DateColumn = "trandate", .GstSwitch = true, .CloseAfter = "qryArpgl"},
      {.Code = code::ExpenseClaimsPaymentListPrint, .ReportName = "listexpay",
       .Lead = "Expense Claim Payment List From Transaction Number ", .Title = TListTitle::NumbersAndDates,
       .Dates = kFromNumbers, .ByNumber = "Transaction Number", .ByDate = "Date", .Query = "qryExpaylst",
       .Pipeline = "pDbexpaylst", .Key = "tranno", .DateColumn = "trandate"},
      {.Code = code::WarrantyClaimInvoiceListPrint, .ReportName = "listwcbill",
       .Lead = "Warranty Claim Invoice List From Invoice Number ", .Title = TListTitle::NumbersAndDates,
       .Dates = kFromNumbers, .ByNumber = "Invoice Number", .ByDate = "Date", .Query = "qrySumsales",
       .Pipeline = "pDbsumsales", .Text = TListText::Own, .Sql = kWcbillList},
      {.Code = code::BatchSummaryListPrint, .ReportName = "sum*batch", .Lead = "* Batch Summary List",
       .Title = TListTitle::LeadOnly, .Query = "qrySumglb", .Pipeline = "pDbsumglb", .Text = TListText::Batch},
  };
  return kinds;
}

const TListKind* FindListKind(int code) { return FindKind(ListKinds(), code); }

// The strict lookup used wherever a list is really built; ApplicationTable and the setup use
// FindListKind and cope with null.
const TListKind& ListKindOf(int code) {
  if (const TListKind* k = FindListKind(code)) return *k;
  throw std::invalid_argument("not a document list code: " + std::to_string(code));
}

// "!!" and "zz" together stand for the whole range. Changing one end is enough to count as a
// number range: "A1" to "zz" gives true.
bool NumberRange(const TDocumentListChoice& c) { return c.Start != "!!" || c.End != "zz"; }

// The list's summary form: the box ticked where the list has it.
bool SummaryForm(const TListKind& k, const TDocumentListChoice& c) { return c.Summary && k.SummaryBox; }

// "sum*batch" with type "DI" becomes "sumDIbatch". A text without a star passes through unchanged,
// so callers need not test for one.
std::string WithTranType(const char* text, const std::string& tranType) {
  return ReplaceFirst(text, "*", tranType);
}

// Builds the list on the kind's own header, lines and party tables. Where a flag is off, most
// columns are still selected as an empty text under the same name, so the template finds them; the
// cash-sale flag and order number are left out altogether. Both forms end with the batch filter
// worded as in TListKind::BatchFilter, because DocumentListSql removes it by that wording.
std::string RebuiltListSql(const TListKind& k, bool summary) {
  const std::string header = k.Header, lines = k.Lines, party = k.Party;
  const bool cash = k.CashAndPo, attn = k.Attn, signer = k.Signer, sp = k.Salesmen;
  // The summary form reads the header and party tables without the lines, giving one row for each
  // document. Tax is the line tax plus the header tax, and netlesstax takes both off: 106 net with
  // 6 and 0 of tax leaves 100.
  if (summary)
    return std::string("select a.date, a.invno, a.payref, a.othrref, d.arpcode, d.arpname, '' as shipcode, '' as "
                       "shipdesc, '' as paytypename, '' as spname, '' as areaname, a.grossamt, a.discamt as "
                       "hdiscamt, a.cancelled, a.taxamt+a.htaxamt as taxamt, ") +
           (cash ? " a.cashsale, " : "") +
           "a.discprct as hdiscprct, a.netamt, a.netamt-a.taxamt-a.htaxamt as netlesstax, a.invprinted, "
           "a.doprinted, a.locked from " + header + " a left join " + party + " d on " +
           "(a.arprecno=d.record) where (a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and "
           ":dDate2) and a.batchrecno=:nBatchrecno";
  // The detailed form gives one row for each document line. The joins are left joins, so a
  // document without lines, or a line without a stock or ledger code, still appears. The salesman
  // filter must keep the exact wording that DocumentListSql looks for when it drops the filter for
  // the whole range.
  return std::string("select a.record, a.date, a.invno, a.payref, a.othrref, ") +
         (attn ? "a.attn, " : "'' as attn, ") + "a.remarks, d.arpcode, " +
         "d.arpname, '' as shipcode, '' as shipdesc, " + (sp ? "e.name" : "''") + " as paytypename, " +
         (cash ? " a.cashsale, " : "") + (signer ? " l.realname as signame, " : "'' as signame, ") +
         (sp ? "f.name" : "''") + " as spname, '' as areaname, a.grossamt, "
         "if(a.discprct>0.00,a.cdiscamt,a.discamt) as hdiscamt, " +
         "a.cancelled, a.taxamt+a.htaxamt as taxamt, a.discprct as hdiscprct, a.netamt, a.invprinted, "
         "a.doprinted, a.locked, k.name as username, b.record as detrecord, c.glcode, c.glname, i.code as stkcode, "
         "i.name as " + "stkname, b.maindesc, " + (cash ? "a.pono, " : "") +
         " b.invno as dinvno, b.invdate as dinvdate, b.remarks as dremarks, 0.00 as roundamt, " +
         "b.adddesc, b.qty, b.unitp, b.grossamt as bgrossamt, b.discprct as bdiscprct, "
         "if(b.discprct>0.00,b.cdiscamt, b.discamt) as bdiscamt, b.taxamt as btaxamt, b.total-b.taxamt as "
         "bgrosswogst, b.total as btotal, " +
         "j.code as taxcode from " + header + " a left join " + lines + " b on (a.record=b.salerecno) left join "
         "glac c on (b.glrecno=c.record) left join " + party + " d on (a.arprecno=d.record) left join stokdat i on " +
         "(b.stkrecno=i.record) left join taxcode j on (b.taxrecno=j.record) " +
         "left join mnpsmain k on (a.userrecno=k.record) " +
         (sp ? " left join paytype e on (a.payrecno=e.record) left join sp f on (a.sprecno=f.record) " : "") +
         (signer ? " left join mnpsmain l on (a.siguserrecno=l.record) " : "") +
         "where (a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and :dDate2) " +
         (sp ? "and (f.code between :cSpcode1 and :cSpcode2) " : "") + " and a.batchrecno=:nBatchrecno ";
}

// The batch summary reads the transactions of the batch's type.
std::string BatchSummarySql(const std::string& tranType) {
  static const std::map<std::string, std::string> kTables = {
      {"DI", "sales"}, {"DC", "arcn"}, {"DD", "ardn"},    {"CI", "apinv"},
      {"CC", "apcn"},  {"CD", "apdn"}, {"SR", "stokrct"}, {"SA", "stokadj"}};
  const auto it = kTables.find(tranType);
  // A type the map does not hold, an empty one included, falls back to the general ledger
  // transactions.
  const std::string table = it == kTables.end() ? "gltran" : it->second;
  // The design text is written for gltran, so for that table the replacement changes nothing. Only
  // the table name is exchanged; the alias and the join condition after it stay.
  std::string sql = ReplaceFirst(DesignText("qrySumglb"), "left join gltran", "left join " + table);
  // stokadj and gltran keep the amt column; the other tables are summed on netamt. "DI" therefore
  // reads sales with c.netamt, while "SA" reads stokadj with c.amt.
  if (table != "stokadj" && table != "gltran") sql = ReplaceFirst(sql, "c.amt", "c.netamt");
  return sql;
}

// Two decimals with no thousands separator: 1234.5 gives "1234.50".
std::string Money2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// With HighDate, the date range passed when a number range is given, so that documents are then
// chosen by number alone.
TDateTime LowDate() { return EncodeDate(1980, 1, 1); }
TDateTime HighDate() { return EncodeDate(2999, 12, 31); }

// The parameters a text names, from the values of a run.
TSqlArgs ArgsOf(const std::string& sql, const TSqlArgs& all) {
  TSqlArgs args;
  // A parameter belongs to the run only if ":" and its name occur in the text. Once the salesman
  // filter has been cut out, for example, cSpcode1 and cSpcode2 are not passed.
  for (const auto& a : all)
    if (sql.find(":" + a.first) != std::string::npos) args.push_back(a);
  return args;
}

}  // namespace

std::vector<int> DocumentPrintCodes() {
  std::vector<int> codes;
  for (const TDocKind& k : DocKinds()) codes.push_back(k.Code);
  return codes;
}

std::vector<int> DocumentListCodes() {
  std::vector<int> codes;
  for (const TListKind& k : ListKinds()) codes.push_back(k.Code);
  return codes;
}

bool IsDocumentPrintCode(int code) { return FindDocKind(code) != nullptr; }

// Builds the text in a fixed order: the base or own text, then the tables, then the kind's word
// changes, then the consignment filter. The table names come first, so the word changes must be
// written against the text as it stands after that step.
std::string DocumentPrintSql(int code, bool fromConsignment) {
  const TDocKind& k = DocKindOf(code);
  // A text of the kind's own takes the place of the design text, but the later steps still apply
  // to it.
  std::string sql = k.Sql ? std::string(k.Sql) : DesignText(k.Query);
  if (k.Header) {
    // The blank after the name matters: "sales " does not match inside "salesdet ", so header and
    // lines are replaced apart. For quotations "sales a left join salesdet b" becomes "quote a
    // left join quote2 b".
    sql = ReplaceFirst(sql, "sales ", std::string(k.Header) + " ");
    sql = ReplaceFirst(sql, "salesdet ", std::string(k.Lines) + " ");
    // Only invoices keep a rounding; the kinds sharing the invoice's layout print a rounding of nil.
    sql = ReplaceFirst(sql, ", a.roundamt", ", 0.00 as roundamt");
  }
  sql = Replaced(std::move(sql), k.Changes);
  // Both the kind and the run must ask for it. It is added at the very end, so the text must
  // finish inside its where clause, with no ordering after it.
  if (k.FromConsignment && fromConsignment) sql += " and a.fromcsn ";
  return sql;
}

// Names the shared query even for a kind with its own text, since that text is run through the
// same query. An unknown code throws.
const char* DocumentPrintQuery(int code) { return DocKindOf(code).Query; }

const char* DocumentPrintPipeline(int code) { return DocKindOf(code).Pipeline; }

TDocumentPrintNames DocumentPrintNames(int code) {
  const TDocKind& k = DocKindOf(code);
  return {k.ReportName, k.Title};
}

// Unlike the name functions, this answers false for a code that is not a document print code, so
// it can be asked about any report.
bool PrintsAmountInWords(int code) {
  const TDocKind* k = FindDocKind(code);
  return k && k->Words;
}

bool PrintsGstSummary(int code) {
  const TDocKind* k = FindDocKind(code);
  return k && k->Gst;
}

// Puts the title together from the lead, the selection and the ordering. The sales invoice list,
// ticked as summary, with a number range and in number order, gives "Summary Invoice List For
// Invoice Numbers B To E (Ordered By Invoices)", where B and E are the two codes as formatted for
// titles.
TDocumentListNames DocumentListNames(const TDocumentListChoice& c) {
  const TListKind& k = ListKindOf(c.Code);
  const std::string B = TitleCode1(c.Start), E = TitleCode2(c.End);
  const std::string D1 = TitleDate(c.Date1), D2 = TitleDate(c.Date2);
  const char* name = !c.Summary && k.DetailedName ? k.DetailedName : k.ReportName;
  std::string title = std::string(k.SummaryWord ? (c.Summary ? "Summary" : "Detailed") : "") +
                      WithTranType(k.Lead, c.TranType);
  switch (k.Title) {
    case TListTitle::NumbersOrDates:
      // The dates are left out when a number range is given, which agrees with
      // ProduceDocumentList: it then opens the dates to their full range, so they select nothing.
      title += NumberRange(c) ? k.Numbers + B + " To " + E : k.Dates + D1 + " To " + D2;
      break;
    case TListTitle::NumbersAndDates:
      title += B + " To " + E;
      if (k.Salesmen) title += ", Salesmen " + TitleCode1(c.Sp1) + " To " + TitleCode2(c.Sp2);
      // The dates' word brings its own punctuation and blanks, such as ", Dates " or " And Dates
      // From ", so nothing is put between the two parts here.
      title += k.Dates + D1 + " To " + D2;
      break;
    case TListTitle::LeadOnly: break;
  }
  // The ordering words follow the same ByNumber choice that DocumentListSql uses for its order by,
  // so the title tells the real order.
  if (k.Title != TListTitle::LeadOnly) title += k.Ordered + std::string(c.ByNumber ? k.ByNumber : k.ByDate) + ")";
  return {WithTranType(name, c.TranType), title};
}

// A query fixed by the kind wins; otherwise the form decides. DocumentListPipeline makes the same
// choice in the same way, and the two must stay matched or the template would follow a different
// query from the one opened.
const char* DocumentListQuery(const TDocumentListChoice& c) {
  const TListKind& k = ListKindOf(c.Code);
  if (k.Query) return k.Query;
  return SummaryForm(k, c) ? "qrySumsales" : "qryDetsales";
}

const char* DocumentListPipeline(const TDocumentListChoice& c) {
  const TListKind& k = ListKindOf(c.Code);
  if (k.Pipeline) return k.Pipeline;
  return SummaryForm(k, c) ? "pDbsumsales" : "pDbdetsales";
}

// Takes the kind's text, cuts out the filters that do not apply to this run, and puts the run's
// ordering in place of any the text had. The result still holds its parameters;
// ProduceDocumentList fills them through ArgsOf.
std::string DocumentListSql(const TDocumentListChoice& c) {
  const TListKind& k = ListKindOf(c.Code);
  std::string sql;
  switch (k.Text) {
    // Returned as it stands: the batch summary keeps the ordering and filters of its design text.
    case TListText::Batch: return BatchSummarySql(c.TranType);
    case TListText::Rebuilt: sql = RebuiltListSql(k, SummaryForm(k, c)); break;
    case TListText::Own: sql = k.Sql; break;
    case TListText::Design: sql = Replaced(DesignText(DocumentListQuery(c)), k.Changes); break;
  }
  // Documents without a salesman are left-joined to none: the whole salesman range takes them too.
  if (k.Salesmen && c.Sp1 == "!!" && c.Sp2 == "zz")
    sql = ReplaceFirst(sql, "and (f.code between :cSpcode1 and :cSpcode2) ", "");
  // The batch filter: only the batch lists while batches are in use.
  if (!(k.Batch && c.BatchesOn)) sql = ReplaceFirst(sql, k.BatchFilter, "");
  // The design ordering gives way to the run's.
  if (const size_t at = LowerCase(sql).rfind(" order by "); at != std::string::npos) sql.erase(at);
  // Texts may end in blanks, as the detailed rebuilt one does.
  sql = Trim(sql);
  const std::string key = k.Key;
  // In date order the number comes second, so documents of one day stay in number order and the
  // lines of one document stay together: "order by date, invno".
  sql += " order by " + (c.ByNumber ? key : k.DateColumn + (", " + key));
  // The line number is added only if the text mentions that column, because ordering by a column
  // the query lacks would fail.
  if (k.DetailOrder && !SummaryForm(k, c) && sql.find("detrecord") != std::string::npos) sql += ", detrecord";
  // Matches in number order only: after "order by date, invno" the words "order by invno" are not
  // there and nothing changes.
  if (k.ThenBy) sql = ReplaceFirst(sql, "order by " + key, "order by " + key + ", " + k.ThenBy);
  return sql;
}

// A code without an application table of its own, or one that is not a list at all, gets
// "arcninv".
const char* ApplicationTable(int code) {
  const TListKind* k = FindListKind(code);
  return k && k->Applications ? k->Applications : "arcninv";
}

// The underscores make this a whole-code match: "SS" becomes "_SS_" and is found in "_SS_PS_",
// while "S" becomes "_S_" and is not. Blank and unlisted types give 0, the sign that the line
// belongs to no class.
char GstClassOf(const std::string& taxType) {
  const std::string t = "_" + Trim(taxType) + "_";
  if (t == "__") return 0;
  if (std::string("_SS_PS_").find(t) != std::string::npos) return 'S';
  if (std::string("_SZ_PZ_").find(t) != std::string::npos) return 'Z';
  if (std::string("_SE_PE_").find(t) != std::string::npos) return 'E';
  return 0;
}

// '*' with 6 gives "* 6.00%". The mark shows which class the rate belongs to.
std::string GstRateText(char mark, double rate) { return std::string(1, mark) + " " + Money2(rate) + "%"; }

// The total includes tax, so the amount added is the total less the tax: 106 with 6 of tax adds
// 100 and 6. The rate text is overwritten by each line, so a document with several rates in one
// class keeps the last. Returns false, with the summary unchanged, for a type outside the three
// classes.
bool AddGstLine(TGstSummary& s, const std::string& taxType, double taxRate, double total, double taxAmt) {
  const double amount = total - taxAmt;
  switch (GstClassOf(taxType)) {
    case 'S':
      s.Srate = GstRateText('*', taxRate);
      ++s.Scount;
      s.Samt += amount;
      s.Sgstamt += taxAmt;
      return true;
    case 'Z':
      s.Zrate = GstRateText('^', taxRate);
      ++s.Zcount;
      s.Zamt += amount;
      s.Zgstamt += taxAmt;
      return true;
    case 'E':
      s.Erate = "~ Exempt";
      ++s.Ecount;
      s.Eamt += amount;
      s.Egstamt += taxAmt;
      return true;
    default: return false;
  }
}

// Walks the rows once and gathers, for each document number, the amount in words and the tax
// totals. Rows of one document need not stand together, since the map finds its summary again. The
// query is left at its end, so the caller must reposition or reopen it.
TDocumentExtras ComputeDocumentExtras(TTabraQuery& rows, bool words, bool gst, double gstRate,
                                      const std::function<void(int)>& progress) {
  TDocumentExtras out;
  TField* invno = rows.FieldByName("invno");
  TField* netamt = rows.FieldByName("netamt");
  // The tax fields are looked up only when wanted, so rows without these columns can be used for
  // words alone. They stay null otherwise, and the test of gst below guards their use.
  TField* type = gst ? rows.FieldByName("taxtype") : nullptr;
  TField* rate = gst ? rows.FieldByName("taxrate") : nullptr;
  TField* total = gst ? rows.FieldByName("total") : nullptr;
  TField* tax = gst ? rows.FieldByName("btaxamt") : nullptr;
  std::map<std::string, size_t> seen;
  int n = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string no = invno->AsString();
    // The value stored is the place the new summary is about to take, 0 for the first document.
    // emplace changes nothing for a number already seen and returns the old place. An index is
    // kept rather than a pointer because the vector may move as it grows.
    auto [it, first] = seen.emplace(no, out.Summaries.size());
    if (first) {
      // Taken from the document's first row, as netamt belongs to the header and repeats on its
      // lines.
      if (words) out.Words.emplace_back(no, "Ringgit Malaysia " + AmountInWords("eng", netamt->AsFloat()));
      TGstSummary s;
      s.Invno = no;
      // Set in advance, so a document without a line of class S still shows the current rate.
      s.Srate = GstRateText('*', gstRate);
      // Added even when gst is false, because the size of the vector is what numbers the
      // documents; the unwanted summaries are cleared after the loop.
      out.Summaries.push_back(std::move(s));
    }
    if (gst && !type->IsNull())
      AddGstLine(out.Summaries[it->second], type->AsString(), rate->AsFloat(), total->AsFloat(), tax->AsFloat());
    // Counts rows, not documents, starting from 1.
    if (progress) progress(++n);
  }
  if (!gst) out.Summaries.clear();
  return out;
}

namespace {

// Uses dtaQry without a test, so the data module must exist before it is called.
TTabraQuery& ReportQuery(const char* name) { return dtaQry->Query(name); }

// Reads the first row of the table; an empty table gives a rate of 0.
double PreferGstRate() {
  auto q = NewQuery();
  SetQuerySql(*q, "select gstrate from prefer");
  q->Open();
  const double rate = q->Eof() ? 0.0 : q->FieldByName("gstrate")->AsFloat();
  q->Close();
  return rate;
}

// The GST summary rows of the run, in this workstation's scratch copy of the gstsum layout (the
// gstsum table itself is never written), opened on qryGstsum.
void OpenGstSummary(TfrmReports& d, const TDocumentExtras& extras) {
  TTabraQuery& sum = ReportQuery("qryGstsum");
  // Comes before the text is replaced, while the query still holds its own.
  d.KeepQueryText(sum);
  sum.Close();
  // Selected for the columns: the filter asks for nothing but a record numbered -1.
  SetQuerySql(sum, "select * from gstsum where record=-1");
  sum.Open();
  // Scratch table 3, because table 2 holds the document rows and both are read while the report
  // prints.
  SaveToScratch(sum, 3);
  sum.Close();
  auto insert = NewQuery();
  // The values given here are placeholders that fix the type of each parameter before Prepare; the
  // loop below sets the real ones.
  SetQuerySql(*insert,
              "insert into " + ScratchTable(3) +
                  " (invno, srate, scount, samt, sgstamt, zrate, zcount, zamt, zgstamt, erate, ecount, eamt, "
                  "egstamt) values (:cInvno, :cSrate, :nScount, :fSamt, :fSgstamt, :cZrate, :nZcount, :fZamt, "
                  ":fZgstamt, :cErate, :nEcount, :fEamt, :fEgstamt)",
              {{"cInvno", Variant(std::string())}, {"cSrate", Variant(std::string())}, {"nScount", Variant(0)},
               {"fSamt", Variant(0.0)}, {"fSgstamt", Variant(0.0)}, {"cZrate", Variant(std::string())},
               {"nZcount", Variant(0)}, {"fZamt", Variant(0.0)}, {"fZgstamt", Variant(0.0)},
               {"cErate", Variant(std::string())}, {"nEcount", Variant(0)}, {"fEamt", Variant(0.0)},
               {"fEgstamt", Variant(0.0)}});
  // Prepared once and run once for each document.
  insert->Prepare();
  for (const TGstSummary& s : extras.Summaries) {
    insert->ParamByName("cInvno")->SetAsString(s.Invno);
    insert->ParamByName("cSrate")->SetAsString(s.Srate);
    insert->ParamByName("nScount")->SetAsInteger(s.Scount);
    insert->ParamByName("fSamt")->SetAsFloat(s.Samt);
    insert->ParamByName("fSgstamt")->SetAsFloat(s.Sgstamt);
    insert->ParamByName("cZrate")->SetAsString(s.Zrate);
    insert->ParamByName("nZcount")->SetAsInteger(s.Zcount);
    insert->ParamByName("fZamt")->SetAsFloat(s.Zamt);
    insert->ParamByName("fZgstamt")->SetAsFloat(s.Zgstamt);
    insert->ParamByName("cErate")->SetAsString(s.Erate);
    insert->ParamByName("nEcount")->SetAsInteger(s.Ecount);
    insert->ParamByName("fEamt")->SetAsFloat(s.Eamt);
    insert->ParamByName("fEgstamt")->SetAsFloat(s.Egstamt);
    insert->ExecSQL();
  }
  insert->UnPrepare();
  // The shared query now moves from the layout to the filled scratch table.
  SetQuerySql(sum, "select * from " + ScratchTable(3) + " order by invno");
  sum.Open();
}

// bool1, bool2 and the texts are set on every run, as the variables are shared with the other
// reports and would keep their last values. The control record is saved last, once all of them are
// in place.
void SetDocumentVariables(TfrmReports& d, const TDocKind& k) {
  SetReportText(repvar::reportname, k.ReportName);
  SetReportText(repvar::str1, "");
  SetReportText(repvar::sstr(1), k.Title);
  ReportVariables[repvar::bool1] = Variant(d.chkSummary.Checked());
  ReportVariables[repvar::bool2] = Variant(k.TaxFormat && d.chkTaxformat.Checked());
  ReportVariables[repvar::int1] = Variant(0);
  ReportVariables[repvar::emailed] = Variant(d.rdbEmail.Checked());
  SaveReportControl();
}

}  // namespace

// Opens the rows of the chosen documents and, for most kinds, moves them to a scratch table where
// the amount in words can be written in. Returns false after telling the user when nothing
// matches; on true the dialog holds an open query and its pipeline.
bool ProduceDocumentPrint(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TDocKind& k = DocKindOf(code);
  const bool fromConsignment = k.FromConsignment && SettingsBlock[slot::CurrentTranType].AsString() == "CSNS";
  SetDocumentVariables(d, k);
  TTabraQuery& q = ReportQuery(k.Query);
  d.KeepQueryText(q);
  q.Close();
  // A handler left over from an earlier run would otherwise fire on every row while the data is
  // being read.
  q.AfterScroll = nullptr;
  const TReportRanges& r = d.Ranges();
  const std::string sql = DocumentPrintSql(code, fromConsignment);
  SetQuerySql(q, sql, ArgsOf(sql, {{"cInvno1", Variant(r.Start)}, {"cInvno2", Variant(r.End)}}));
  q.Open();
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  // The same query object is later reopened on the scratch copy, so this pointer stays right.
  d.DataQuery = &q;
  d.SetMainPipeline(k.Pipeline);
  if (!k.ScratchCopy) return true;

  const bool words = k.Words, gst = k.Gst;
  // Filled while the query is still open on the source tables, before it is closed and turned to
  // the copy.
  SaveToScratch(q, 2);
  TDocumentExtras extras;
  if (words || gst) {
    d.staBar.SetPanelText(0, "Processing Amount In Words...");
    // At least 1, so the gauge is not given a maximum of 0.
    const int rows = std::max(1, q.RecordCount());
    extras = ComputeDocumentExtras(q, words, gst, gst ? PreferGstRate() : 0.0,
                                   [&](int n) { d.staBar.SetGauge(n, rows); });
  }
  q.Close();
  // Lines of one document must follow each other for the template; within a document they go by
  // detorder and then by record.
  SetQuerySql(q, "select * from " + ScratchTable(2) + " order by invno, detorder, detrecord");
  q.Open();
  // Every row of a document gets its words in the result the template reads.
  if (!extras.Words.empty()) {
    // Points into extras.Words, which is not changed again while the map is in use.
    std::map<std::string, const std::string*> byNo;
    for (const auto& [no, w] : extras.Words) byNo[no] = &w;
    TField* no = q.FieldByName("invno");
    TField* text = q.FieldByName("amtinwords");
    for (q.First(); !q.Eof(); q.Next()) {
      q.Edit();
      // The edit goes to the scratch copy, not to the documents. at would throw for an unknown
      // number, but the copy holds the rows that were just walked to make the words.
      text->SetAsString(*byNo.at(no->AsString()));
      q.Post();
    }
    q.First();
  }
  if (gst) {
    OpenGstSummary(d, extras);
    // The template's GST summary shows the figures of the document the print query stands on.
    TTabraQuery* sum = &ReportQuery("qryGstsum");
    // Runs at each move of the print query and places the summary on the same number. The Active
    // test covers moves made while the summary is closed.
    q.AfterScroll = [sum](TDataSet& ds) {
      if (sum->Active()) sum->Locate("invno", Variant(ds.FieldByName("invno")->AsString()), {});
    };
    // Both captures refer to shared queries, which outlive this function. The handler is taken off
    // before the summary closes, so that later moves of the print query do not look for it.
    d.AfterOutput = [&q, sum] {
      q.AfterScroll = nullptr;
      sum->Close();
    };
  }
  d.staBar.SetGauge(100, 100);
  return true;
}

// Gathers the run's choices into one TDocumentListChoice, from which names, query, pipeline and
// text are all taken, so they cannot disagree. Returns false, after a message, when no rows match.
bool ProduceDocumentList(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TListKind& k = ListKindOf(code);
  const TReportRanges& r = d.Ranges();
  TDocumentListChoice c;
  c.Code = code;
  c.Summary = d.chkSummary.Checked();
  // A list that hides the ordering box is ordered by number.
  c.ByNumber = !d.chkByinv.Visible() || d.chkByinv.Checked();
  c.Start = r.Start;
  c.End = r.End;
  c.Date1 = d.datStarting.Date();
  c.Date2 = d.datEnding.Date();
  c.Sp1 = r.Sp1;
  c.Sp2 = r.Sp2;
  c.TranType = SettingsBlock[slot::CurrentTranType].AsString();
  c.BatchesOn = SettingsBlock[slot::BatchesOn].AsBoolean();
  const TDocumentListNames names = DocumentListNames(c);
  SetReportText(repvar::reportname, names.ReportName);
  SetReportText(repvar::str1, names.Str1);
  if (k.Batch)
    SetReportText(repvar::sstr(1), SettingsBlock[slot::CurrentBatchId].AsString() + " - " +
                                       SettingsBlock[slot::CurrentBatchDesc].AsString());
  if (k.Bool1) ReportVariables[repvar::bool1] = Variant(true);
  if (k.GstSwitch) ReportVariables[repvar::bool2] = Variant(SettingsBlock[slot::GstOn].AsBoolean());
  SaveReportControl();

  TTabraQuery& q = ReportQuery(DocumentListQuery(c));
  d.KeepQueryText(q);
  q.Close();
  const std::string sql = DocumentListSql(c);
  const bool numbers = c.Start != "!!" || c.End != "zz";
  // The lists keyed by tranno name their range parameters differently in the SQL, so the names
  // must follow the key.
  const bool tran = std::string_view(k.Key) == "tranno";
  // Holds every value a list might use; ArgsOf then passes on those the finished text mentions.
  const TSqlArgs all = {{tran ? "cTranno1" : "cInvno1", Variant(c.Start)},
                        {tran ? "cTranno2" : "cInvno2", Variant(c.End)},
                        {"dDate1", Variant::FromDate(numbers ? LowDate() : c.Date1)},
                        {"dDate2", Variant::FromDate(numbers ? HighDate() : c.Date2)},
                        {"nBatchrecno", Variant(SettingsBlock[slot::CurrentBatchRecord].AsInteger())},
                        {"cSpcode1", Variant(c.Sp1)},
                        {"cSpcode2", Variant(c.Sp2)},
                        {"cModule", Variant(c.TranType)}};
  SetQuerySql(q, sql, ArgsOf(sql, all));
  q.Open();
  if (q.Eof()) {
    q.Close();
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.DataQuery = &q;
  d.SetMainPipeline(DocumentListPipeline(c));
  // Captures the name, a literal from the table, and looks the query up when output is done.
  if (const char* follows = k.CloseAfter) d.AfterOutput = [follows] { dtaQry->Query(follows).Close(); };
  return true;
}

// Serves two cases: a print dialog is offered the number of the document being browsed, and a note
// list has its application query pointed at its own table. Without the data module it does
// nothing.
void SetUpDocumentPrint(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  if (dtaQry == nullptr) return;
  if (const TDocKind* k = FindDocKind(code)) {
    const TTabraQuery* browse = FindSharedQuery(k->Browse);
    // A browse query that is missing, closed or at its end proposes nothing, and the range fields
    // stay as they were.
    if (browse != nullptr && browse->Active() && !browse->Eof()) {
      if (TField* f = browse->FindField(k->Key)) {
        d.edtStarting.SetText(f->AsString());
        // The same number at both ends proposes just the one document.
        d.edtEnding.SetText(f->AsString());
      }
    }
    return;
  }
  // The detailed note lists follow the applications of their own kind.
  if (const TListKind* k = FindListKind(code); k && k->Applications) {
    TTabraQuery& apps = ReportQuery("qryArcninv");
    d.KeepQueryText(apps);
    apps.Close();
    // Starts from the design text rather than the query's present one. If an earlier list had
    // already put "ardninv" there, a search for "arcninv" would find nothing and the wrong table
    // would stay.
    apps.SetSQLText(ReplaceFirst(DesignText("qryArcninv"), "arcninv", k->Applications));
  }
}

// Each print kind gets a producer and a setup. The lists get a setup only where they have an
// application table, as there is nothing to prepare for the others.
void RegisterDocumentPrinting() {
  for (int code : DocumentPrintCodes()) {
    RegisterReportProducer(code, ProduceDocumentPrint);
    RegisterReportSetup(code, SetUpDocumentPrint);
  }
  for (const TListKind& k : ListKinds()) {
    RegisterReportProducer(k.Code, ProduceDocumentList);
    if (k.Applications) RegisterReportSetup(k.Code, SetUpDocumentPrint);
  }
}

}  // namespace tb
