#include "reports/docprint.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>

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

bool In(int code, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

std::string DesignText(std::string_view name) {
  for (const TQueryDef& def : ReportQueryDefs())
    if (def.Name == name) return std::string(def.Sql);
  throw std::logic_error("no report query " + std::string(name));
}

std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
  return StringReplace(text, from, to, TReplaceFlags{});
}

// One document kind: its tables, report control values and source browse.
struct TDocKind {
  int Code;
  const char* Header;  // the print query's "sales " becomes this
  const char* Lines;
  const char* ReportName;
  const char* Title;   // sstr1
  const char* Browse;  // the source browse query (its current number is proposed)
  const char* Key;     // invno or tranno
};
constexpr const char* kInvoiceTitle = "INVOICE/DELIVERY ORDER";
constexpr TDocKind kDocKinds[] = {
    {code::DebtorsInvoicesPrint, "sales", "salesdet", "printinv", kInvoiceTitle, "qrySales", "invno"},
    {code::QuotationsPrint, "quote", "quote2", "printquote", "QUOTATION", "qryQuote", "invno"},
    {code::PurchaseOrdersPrint, "porder", "porder2", "printporder", "PURCHASE ORDER", "qryPorder", "invno"},
    {code::DebtorsCreditNotesPrint, "arcn", "arcn2", "printarcn", kInvoiceTitle, "qryArcn", "invno"},
    {code::DebtorsDebitNotesPrint, "ardn", "ardn2", "printardn", kInvoiceTitle, "qryArdn", "invno"},
    {code::CreditorsDebitNotesPrint, "apdn", "apdn2", "printapdn", kInvoiceTitle, "qryApdn", "invno"},
    {code::ConsignmentNotePrint, "consign", "consign2", "printconsign", "CONSIGNMENT NOTE", "qryConsign", "invno"},
    {code::StatementOfSalesPrint, "csncsal", "csncsal2", "printcsncsale", "STATEMENT OF SALES", "qryCsncsal",
     "tranno"},
    {code::StatementOfReturnsPrint, "csncret", "csncret2", "printcsncretn", "STATEMENT OF RETURNS", "qryCsncret",
     "tranno"},
    {code::SelfBilledInvoicesPrint, "apinv", "apinv2", "printsbi", kInvoiceTitle, "qryApinv", "invno"},
    {code::WarrantyClaimInvoicesPrint, "wcbill", "wcbill2", "printwcbill", kInvoiceTitle, "qryWcbill", "invno"},
};

const TDocKind& DocKindOf(int code) {
  for (const TDocKind& k : kDocKinds)
    if (k.Code == code) return k;
  throw std::invalid_argument("not a document print code: " + std::to_string(code));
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

// The lists rebuilt on their own tables.
struct TListTables {
  int Code;
  const char* Header;
  const char* Lines;
  const char* Party;
};
constexpr TListTables kRebuilt[] = {
    {code::CreditorsInvoiceListPrint, "apinv", "apinv2", "apdata"},
    {code::DebtorsCreditNoteListPrint, "arcn", "arcn2", "ardata"},
    {code::DebtorsDebitNoteListPrint, "ardn", "ardn2", "ardata"},
    {code::CreditorsCreditNoteListPrint, "apcn", "apcn2", "apdata"},
    {code::CreditorsDebitNoteListPrint, "apdn", "apdn2", "apdata"},
    {code::QuotationListPrint, "quote", "quote2", "ardata"},
    {code::PurchaseOrderListPrint, "porder", "porder2", "apdata"},
};
const TListTables* RebuiltOf(int code) {
  for (const TListTables& t : kRebuilt)
    if (t.Code == code) return &t;
  return nullptr;
}

bool NumberRange(const TDocumentListChoice& c) { return c.Start != "!!" || c.End != "zz"; }

// The quotation list shows the Summary box unticked; the purchase-order list hides it.
bool SummaryForm(const TDocumentListChoice& c) {
  return c.Summary && c.Code != code::PurchaseOrderListPrint && c.Code != code::ConsignmentDeliveryListPrint;
}

std::string RebuiltListSql(const TListTables& t, bool summary) {
  const int code = t.Code;
  const std::string header = t.Header, lines = t.Lines, party = t.Party;
  const bool apinv = code == code::CreditorsInvoiceListPrint;
  if (summary)
    return std::string("select a.date, a.invno, a.payref, a.othrref, d.arpcode, d.arpname, '' as shipcode, '' as "
                       "shipdesc, '' as paytypename, '' as spname, '' as areaname, a.grossamt, a.discamt as "
                       "hdiscamt, a.cancelled, a.taxamt+a.htaxamt as taxamt, ") +
           (apinv ? " a.cashsale, " : "") +
           "a.discprct as hdiscprct, a.netamt, a.netamt-a.taxamt-a.htaxamt as netlesstax, a.invprinted, "
           "a.doprinted, a.locked from " + header + " a left join " + party + " d on " +
           "(a.arprecno=d.record) where (a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and "
           ":dDate2) and a.batchrecno=:nBatchrecno";
  const bool attn = In(code, {code::DebtorsCreditNoteListPrint, code::DebtorsDebitNoteListPrint,
                              code::QuotationListPrint, code::PurchaseOrderListPrint});
  const bool signer = attn || code == code::CreditorsDebitNoteListPrint;
  const bool quote = code == code::QuotationListPrint;
  return std::string("select a.record, a.date, a.invno, a.payref, a.othrref, ") +
         (attn ? "a.attn, " : "'' as attn, ") + "a.remarks, d.arpcode, " +
         "d.arpname, '' as shipcode, '' as shipdesc, " + (quote ? "e.name" : "''") + " as paytypename, " +
         (apinv ? " a.cashsale, " : "") + (signer ? " l.realname as signame, " : "'' as signame, ") +
         (quote ? "f.name" : "''") + " as spname, '' as areaname, a.grossamt, "
         "if(a.discprct>0.00,a.cdiscamt,a.discamt) as hdiscamt, " +
         "a.cancelled, a.taxamt+a.htaxamt as taxamt, a.discprct as hdiscprct, a.netamt, a.invprinted, "
         "a.doprinted, a.locked, k.name as username, b.record as detrecord, c.glcode, c.glname, i.code as stkcode, "
         "i.name as " + "stkname, b.maindesc, " + (apinv ? "a.pono, " : "") +
         " b.invno as dinvno, b.invdate as dinvdate, b.remarks as dremarks, 0.00 as roundamt, " +
         "b.adddesc, b.qty, b.unitp, b.grossamt as bgrossamt, b.discprct as bdiscprct, "
         "if(b.discprct>0.00,b.cdiscamt, b.discamt) as bdiscamt, b.taxamt as btaxamt, b.total-b.taxamt as "
         "bgrosswogst, b.total as btotal, " +
         "j.code as taxcode from " + header + " a left join " + lines + " b on (a.record=b.salerecno) left join "
         "glac c on (b.glrecno=c.record) left join " + party + " d on (a.arprecno=d.record) left join stokdat i on " +
         "(b.stkrecno=i.record) left join taxcode j on (b.taxrecno=j.record) " +
         "left join mnpsmain k on (a.userrecno=k.record) " +
         (quote ? " left join paytype e on (a.payrecno=e.record) left join sp f on (a.sprecno=f.record) " : "") +
         (signer ? " left join mnpsmain l on (a.siguserrecno=l.record) " : "") +
         "where (a.invno between :cInvno1 and :cInvno2) and (a.date between :dDate1 and :dDate2) " +
         (quote ? "and (f.code between :cSpcode1 and :cSpcode2) " : "") + " and a.batchrecno=:nBatchrecno ";
}

// The batch lists that follow the current batch while batches are in use.
bool BatchList(int code) {
  return In(code, {code::SalesInvoiceListPrint, code::CreditorsInvoiceListPrint, code::DebtorsCreditNoteListPrint,
                   code::DebtorsDebitNoteListPrint, code::CreditorsCreditNoteListPrint,
                   code::CreditorsDebitNoteListPrint, code::ConsignmentDeliveryListPrint,
                   code::StockAdjustmentListPrint, code::GlTransactionListPrint});
}

bool TranList(int code) {
  return In(code, {code::StockReceiptListPrint, code::StockAdjustmentListPrint, code::SummaryPaymentListPrint,
                   code::GlTransactionListPrint, code::ExpenseClaimsPaymentListPrint});
}

std::string Money2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

TDateTime LowDate() { return EncodeDate(1980, 1, 1); }
TDateTime HighDate() { return EncodeDate(2999, 12, 31); }

// The parameters a text names, from the values of a run.
TSqlArgs ArgsOf(const std::string& sql, const TSqlArgs& all) {
  TSqlArgs args;
  for (const auto& a : all)
    if (sql.find(":" + a.first) != std::string::npos) args.push_back(a);
  return args;
}

}  // namespace

std::vector<int> DocumentPrintCodes() {
  std::vector<int> codes;
  for (const TDocKind& k : kDocKinds) codes.push_back(k.Code);
  return codes;
}

std::vector<int> DocumentListCodes() {
  return {code::SalesInvoiceListPrint,      code::CreditorsInvoiceListPrint,     code::DebtorsCreditNoteListPrint,
          code::DebtorsDebitNoteListPrint,  code::CreditorsCreditNoteListPrint,  code::CreditorsDebitNoteListPrint,
          code::QuotationListPrint,         code::PurchaseOrderListPrint,        code::ConsignmentDeliveryListPrint,
          code::StockReceiptListPrint,      code::StockAdjustmentListPrint,      code::SummaryPaymentListPrint,
          code::GlTransactionListPrint,     code::ExpenseClaimsPaymentListPrint, code::WarrantyClaimInvoiceListPrint,
          code::BatchSummaryListPrint};
}

bool IsDocumentPrintCode(int code) {
  return std::any_of(std::begin(kDocKinds), std::end(kDocKinds), [&](const TDocKind& k) { return k.Code == code; });
}

std::string DocumentPrintSql(int code, bool fromConsignment) {
  const TDocKind& kind = DocKindOf(code);
  if (code == code::WarrantyClaimInvoicesPrint) return kWcbillPrint;
  if (code == code::SelfBilledInvoicesPrint) return DesignText("qrySbi");
  if (code == code::StatementOfSalesPrint) return DesignText("qryCsncsr");
  if (code == code::StatementOfReturnsPrint) {
    std::string sql = ReplaceFirst(DesignText("qryCsncsr"), "csncsal ", "csncret ");
    sql = ReplaceFirst(sql, "csncsal2 ", "csncret2 ");
    return ReplaceFirst(sql, " b.invno, ", " '' as invno, ");
  }
  std::string sql = DesignText("qrySales");
  if (code == code::DebtorsInvoicesPrint) return fromConsignment ? sql + " and a.fromcsn " : sql;
  sql = ReplaceFirst(sql, "sales ", std::string(kind.Header) + " ");
  sql = ReplaceFirst(sql, "salesdet ", std::string(kind.Lines) + " ");
  // Only invoices keep a rounding; the kinds sharing the invoice's layout print a rounding of nil.
  sql = ReplaceFirst(sql, ", a.roundamt", ", 0.00 as roundamt");
  if (code == code::PurchaseOrdersPrint || code == code::CreditorsDebitNotesPrint)
    sql = ReplaceFirst(sql, "ardata ", "apdata ");
  if (code == code::CreditorsDebitNotesPrint) {
    sql = ReplaceFirst(sql, "a.do4supp,", "False as do4supp,");
    sql = ReplaceFirst(sql, "a.attn,", "cast('' as char(50)) as attn,");
    sql = ReplaceFirst(sql, "if(a.cdiscamt>0.00,a.cdiscamt,a.discamt) as hdiscamt", "a.cdiscamt as hdiscamt");
    // Non-stock codes are marked with "!", which the note does not print.
    sql = ReplaceFirst(sql, "c.code,", "replace('!' with '' in c.code) as code,");
    return ReplaceFirst(sql, " and a.invno<>'!?'", " ");
  }
  if (code != code::ConsignmentNotePrint) sql = ReplaceFirst(sql, "a.do4supp,", "");
  return sql;
}

const char* DocumentPrintQuery(int code) {
  if (code == code::SelfBilledInvoicesPrint) return "qrySbi";
  if (code == code::StatementOfSalesPrint || code == code::StatementOfReturnsPrint) return "qryCsncsr";
  return "qrySales";
}

const char* DocumentPrintPipeline(int code) {
  if (code == code::SelfBilledInvoicesPrint) return "pDbsbi";
  // The statements' template reads the consignment-sales pipeline.
  if (code == code::StatementOfSalesPrint || code == code::StatementOfReturnsPrint) return "pDbCsncsr";
  return "pDbOPR";
}

TDocumentPrintNames DocumentPrintNames(int code) {
  const TDocKind& k = DocKindOf(code);
  return {k.ReportName, k.Title};
}

bool PrintsAmountInWords(int code) {
  return In(code, {code::DebtorsInvoicesPrint, code::DebtorsCreditNotesPrint, code::DebtorsDebitNotesPrint,
                   code::CreditorsDebitNotesPrint, code::QuotationsPrint, code::PurchaseOrdersPrint,
                   code::SelfBilledInvoicesPrint});
}

bool PrintsGstSummary(int code) { return PrintsAmountInWords(code) && code != code::SelfBilledInvoicesPrint; }

TDocumentListNames DocumentListNames(const TDocumentListChoice& c) {
  const std::string S = c.Summary ? "Summary" : "Detailed";
  const std::string B = TitleCode1(c.Start), E = TitleCode2(c.End);
  const std::string D1 = TitleDate(c.Date1), D2 = TitleDate(c.Date2);
  const bool r = NumberRange(c);
  const auto range = [&](const std::string& numbers, const std::string& dates) {
    return r ? numbers + B + " To " + E : dates + D1 + " To " + D2;
  };
  const auto ordered = [&](const char* number, const char* date) {
    return std::string(" (Ordered By ") + (c.ByNumber ? number : date) + ")";
  };
  const std::string fromTo = B + " To " + E + " And Dates From " + D1 + " To " + D2;
  switch (c.Code) {
    case code::SalesInvoiceListPrint:
      return {c.Summary ? "printsumms" : "detivlst",
              S + " Invoice List For " + range("Invoice Numbers ", "Dates ") + ordered("Invoices", "Dates")};
    case code::CreditorsInvoiceListPrint:
      return {"listapinv", S + " Creditors' Invoice List For " + range("Invoice Numbers ", "Dates ") +
                               ordered("Invoices", "Dates")};
    case code::DebtorsCreditNoteListPrint:
      return {"listarcn", S + " Debtors' C/Note List For " + range("C/Note Numbers ", "Dates ") +
                              ordered("C/Notes", "Dates")};
    case code::DebtorsDebitNoteListPrint:
      return {"listardn", S + " Debtors' D/Note List For " + range("D/Note Numbers ", "Dates ") +
                              ordered("D/Notes", "Dates")};
    case code::CreditorsCreditNoteListPrint:
      return {"listapcn", S + " Creditors' C/Note List For " + range("C/Note Numbers ", "Dates ") +
                              ordered("C/Notes", "Dates")};
    case code::CreditorsDebitNoteListPrint:
      return {"listapdn", S + " Creditors' D/Note List For " + range("D/Note Numbers ", "Dates ") +
                              ordered("D/Notes", "Dates")};
    case code::QuotationListPrint:
      return {"listquote", "Quotation List - Nos. " + B + " To " + E + ", Salesmen " + TitleCode1(c.Sp1) + " To " +
                               TitleCode2(c.Sp2) + ", Dates " + D1 + " To " + D2 + " (Ord. By " +
                               (c.ByNumber ? "Nos." : "Dates") + ")"};
    case code::PurchaseOrderListPrint:
      return {"listporder", "Purchase Order List For PO Numbers " + B + " To " + E + " And Dates " + D1 + " To " +
                                D2 + ordered("PO Numbers", "Dates")};
    case code::ConsignmentDeliveryListPrint:
      return {"listconsign", "Consignment Delivery List For " + range("COnsignment Numbers ", "Dates ") +
                                 ordered("Consignments", "Dates")};
    case code::StockReceiptListPrint:
      return {"liststkrct", "From Transaction Number " + fromTo + ordered("Transaction Number", "Date")};
    case code::StockAdjustmentListPrint:
      return {"liststkadj", "Stock Adjustment List For " + range("Tran. Number ", "Dates From ") +
                                ordered("Tran. Number", "Date")};
    case code::SummaryPaymentListPrint:
      return {"listappay", S + " Payment List From Transaction Number " + fromTo +
                               ordered("Transaction Number", "Date")};
    case code::GlTransactionListPrint:
      return {"listgltran", "GL Transaction List From Tran. Number " + fromTo + ordered("Tran. Number", "Date")};
    case code::ExpenseClaimsPaymentListPrint:
      return {"listexpay", "Expense Claim Payment List From Transaction Number " + fromTo +
                               ordered("Transaction Number", "Date")};
    case code::WarrantyClaimInvoiceListPrint:
      return {"listwcbill", "Warranty Claim Invoice List From Invoice Number " + fromTo +
                                ordered("Invoice Number", "Date")};
    case code::BatchSummaryListPrint:
      return {"sum" + c.TranType + "batch", c.TranType + " Batch Summary List"};
    default: throw std::invalid_argument("not a document list code: " + std::to_string(c.Code));
  }
}

const char* DocumentListQuery(const TDocumentListChoice& c) {
  switch (c.Code) {
    case code::StockReceiptListPrint: return "qryStkrctlst";
    case code::StockAdjustmentListPrint: return "qryStkadjlst";
    case code::SummaryPaymentListPrint: return "qrySumrct";
    case code::GlTransactionListPrint: return "qryGltranlst";
    case code::ExpenseClaimsPaymentListPrint: return "qryExpaylst";
    case code::BatchSummaryListPrint: return "qrySumglb";
    case code::WarrantyClaimInvoiceListPrint: return "qrySumsales";
    case code::ConsignmentDeliveryListPrint: return "qryDetsales";
    default: return SummaryForm(c) ? "qrySumsales" : "qryDetsales";
  }
}

const char* DocumentListPipeline(const TDocumentListChoice& c) {
  switch (c.Code) {
    case code::StockReceiptListPrint: return "pDbstkrctlst";
    case code::StockAdjustmentListPrint: return "pDbstkadjlst";
    case code::SummaryPaymentListPrint: return "pDbsumrct";
    case code::GlTransactionListPrint: return "pDbgltranlst";
    case code::ExpenseClaimsPaymentListPrint: return "pDbexpaylst";
    case code::BatchSummaryListPrint: return "pDbsumglb";
    case code::WarrantyClaimInvoiceListPrint: return "pDbsumsales";
    // The delivery list's template reads the detailed list it is printed from.
    case code::ConsignmentDeliveryListPrint: return "pDbdetsales";
    default: return SummaryForm(c) ? "pDbsumsales" : "pDbdetsales";
  }
}

std::string DocumentListSql(const TDocumentListChoice& c) {
  const int code = c.Code;
  std::string sql;
  if (code == code::BatchSummaryListPrint) {
    static const std::map<std::string, std::string> kTables = {
        {"DI", "sales"}, {"DC", "arcn"}, {"DD", "ardn"},    {"CI", "apinv"},
        {"CC", "apcn"},  {"CD", "apdn"}, {"SR", "stokrct"}, {"SA", "stokadj"}};
    const auto it = kTables.find(c.TranType);
    const std::string table = it == kTables.end() ? "gltran" : it->second;
    sql = ReplaceFirst(DesignText("qrySumglb"), "left join gltran", "left join " + table);
    if (table != "stokadj" && table != "gltran") sql = ReplaceFirst(sql, "c.amt", "c.netamt");
    return sql;
  }
  if (const TListTables* t = RebuiltOf(code)) {
    sql = RebuiltListSql(*t, SummaryForm(c) && code != code::PurchaseOrderListPrint);
  } else if (code == code::WarrantyClaimInvoiceListPrint) {
    sql = kWcbillList;
  } else if (code == code::ConsignmentDeliveryListPrint) {
    sql = ReplaceFirst(ReplaceFirst(DesignText("qryDetsales"), "sales ", "consign "), "salesdet ", "consign2 ");
  } else if (code == code::SummaryPaymentListPrint) {
    sql = ReplaceFirst(ReplaceFirst(DesignText("qrySumrct"), "receipt", "payment"), "ardata", "apdata");
  } else {
    sql = DesignText(DocumentListQuery(c));
  }
  // Quotations without a salesman are left-joined to none: the whole salesman range takes them too.
  if (code == code::QuotationListPrint && c.Sp1 == "!!" && c.Sp2 == "zz")
    sql = ReplaceFirst(sql, "and (f.code between :cSpcode1 and :cSpcode2) ", "");
  // The batch filter: only the batch lists while batches are in use.
  if (!(BatchList(code) && c.BatchesOn)) {
    sql = ReplaceFirst(sql, code == code::GlTransactionListPrint ? "and (a.batchrecno=:nBatchrecno)"
                                                                 : "and a.batchrecno=:nBatchrecno",
                       "");
  }
  // The design ordering gives way to the run's.
  if (const size_t at = LowerCase(sql).rfind(" order by "); at != std::string::npos) sql.erase(at);
  sql = Trim(sql);
  const std::string key = TranList(code) ? "tranno" : "invno";
  const std::string date =
      In(code, {code::GlTransactionListPrint, code::ExpenseClaimsPaymentListPrint}) ? "trandate" : "date";
  sql += " order by " + (c.ByNumber ? key : date + ", " + key);
  if ((code == code::SalesInvoiceListPrint || RebuiltOf(code)) && !SummaryForm(c) &&
      sql.find("detrecord") != std::string::npos)
    sql += ", detrecord";
  if (code == code::ConsignmentDeliveryListPrint) sql = ReplaceFirst(sql, "order by invno", "order by invno, i.code");
  return sql;
}

const char* ApplicationTable(int code) {
  switch (code) {
    case code::DebtorsDebitNoteListPrint: return "ardninv";
    case code::CreditorsCreditNoteListPrint: return "apcninv";
    case code::CreditorsDebitNoteListPrint: return "apdninv";
    default: return "arcninv";
  }
}

char GstClassOf(const std::string& taxType) {
  const std::string t = "_" + Trim(taxType) + "_";
  if (t == "__") return 0;
  if (std::string("_SS_PS_").find(t) != std::string::npos) return 'S';
  if (std::string("_SZ_PZ_").find(t) != std::string::npos) return 'Z';
  if (std::string("_SE_PE_").find(t) != std::string::npos) return 'E';
  return 0;
}

std::string GstRateText(char mark, double rate) { return std::string(1, mark) + " " + Money2(rate) + "%"; }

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

TDocumentExtras ComputeDocumentExtras(TTabraQuery& rows, bool words, bool gst, double gstRate,
                                      const std::function<void(int)>& progress) {
  TDocumentExtras out;
  TField* invno = rows.FieldByName("invno");
  TField* netamt = rows.FieldByName("netamt");
  TField* type = gst ? rows.FieldByName("taxtype") : nullptr;
  TField* rate = gst ? rows.FieldByName("taxrate") : nullptr;
  TField* total = gst ? rows.FieldByName("total") : nullptr;
  TField* tax = gst ? rows.FieldByName("btaxamt") : nullptr;
  std::map<std::string, size_t> seen;
  int n = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string no = invno->AsString();
    auto [it, first] = seen.emplace(no, out.Summaries.size());
    if (first) {
      if (words) out.Words.emplace_back(no, "Ringgit Malaysia " + AmountInWords("eng", netamt->AsFloat()));
      TGstSummary s;
      s.Invno = no;
      s.Srate = GstRateText('*', gstRate);
      out.Summaries.push_back(std::move(s));
    }
    if (gst && !type->IsNull())
      AddGstLine(out.Summaries[it->second], type->AsString(), rate->AsFloat(), total->AsFloat(), tax->AsFloat());
    if (progress) progress(++n);
  }
  if (!gst) out.Summaries.clear();
  return out;
}

namespace {

TTabraQuery& ReportQuery(const char* name) { return dtaQry->Query(name); }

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
  d.KeepQueryText(sum);
  sum.Close();
  SetQuerySql(sum, "select * from gstsum where record=-1");
  sum.Open();
  SaveToScratch(sum, 3);
  sum.Close();
  auto insert = NewQuery();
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
  SetQuerySql(sum, "select * from " + ScratchTable(3) + " order by invno");
  sum.Open();
}

void SetDocumentVariables(TfrmReports& d, int code) {
  const TDocumentPrintNames names = DocumentPrintNames(code);
  SetReportText(repvar::reportname, names.ReportName);
  SetReportText(repvar::str1, "");
  SetReportText(repvar::sstr(1), names.Title);
  ReportVariables[repvar::bool1] = Variant(d.chkSummary.Checked());
  const bool taxFormat = code != code::WarrantyClaimInvoicesPrint && code != code::SelfBilledInvoicesPrint &&
                         d.chkTaxformat.Checked();
  ReportVariables[repvar::bool2] = Variant(taxFormat);
  ReportVariables[repvar::int1] = Variant(0);
  ReportVariables[repvar::emailed] = Variant(d.rdbEmail.Checked());
  SaveReportControl();
}

}  // namespace

bool ProduceDocumentPrint(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const bool fromConsignment =
      code == code::DebtorsInvoicesPrint && SettingsBlock[slot::CurrentTranType].AsString() == "CSNS";
  SetDocumentVariables(d, code);
  TTabraQuery& q = ReportQuery(DocumentPrintQuery(code));
  d.KeepQueryText(q);
  q.Close();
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
  d.DataQuery = &q;
  d.SetMainPipeline(DocumentPrintPipeline(code));
  if (code == code::StatementOfSalesPrint || code == code::StatementOfReturnsPrint) return true;

  const bool words = PrintsAmountInWords(code), gst = PrintsGstSummary(code);
  SaveToScratch(q, 2);
  TDocumentExtras extras;
  if (words || gst) {
    d.staBar.SetPanelText(0, "Processing Amount In Words...");
    const int rows = std::max(1, q.RecordCount());
    extras = ComputeDocumentExtras(q, words, gst, gst ? PreferGstRate() : 0.0,
                                   [&](int n) { d.staBar.SetGauge(n, rows); });
  }
  q.Close();
  SetQuerySql(q, "select * from " + ScratchTable(2) + " order by invno, detorder, detrecord");
  q.Open();
  // Every row of a document gets its words in the result the template reads.
  if (!extras.Words.empty()) {
    std::map<std::string, const std::string*> byNo;
    for (const auto& [no, w] : extras.Words) byNo[no] = &w;
    TField* no = q.FieldByName("invno");
    TField* text = q.FieldByName("amtinwords");
    for (q.First(); !q.Eof(); q.Next()) {
      q.Edit();
      text->SetAsString(*byNo.at(no->AsString()));
      q.Post();
    }
    q.First();
  }
  if (gst) {
    OpenGstSummary(d, extras);
    // The template's GST summary shows the figures of the document the print query stands on.
    TTabraQuery* sum = &ReportQuery("qryGstsum");
    q.AfterScroll = [sum](TDataSet& ds) {
      if (sum->Active()) sum->Locate("invno", Variant(ds.FieldByName("invno")->AsString()), {});
    };
    d.AfterOutput = [&q, sum] {
      q.AfterScroll = nullptr;
      sum->Close();
    };
  }
  d.staBar.SetGauge(100, 100);
  return true;
}

bool ProduceDocumentList(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TReportRanges& r = d.Ranges();
  TDocumentListChoice c;
  c.Code = code;
  c.Summary = d.chkSummary.Checked();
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
  if (BatchList(code))
    SetReportText(repvar::sstr(1), SettingsBlock[slot::CurrentBatchId].AsString() + " - " +
                                       SettingsBlock[slot::CurrentBatchDesc].AsString());
  if (code == code::SummaryPaymentListPrint) ReportVariables[repvar::bool1] = Variant(true);
  if (code == code::GlTransactionListPrint) ReportVariables[repvar::bool2] = Variant(SettingsBlock[slot::GstOn].AsBoolean());
  SaveReportControl();

  TTabraQuery& q = ReportQuery(DocumentListQuery(c));
  d.KeepQueryText(q);
  q.Close();
  const std::string sql = DocumentListSql(c);
  const bool numbers = c.Start != "!!" || c.End != "zz";
  const std::string k1 = TranList(code) ? "cTranno1" : "cInvno1", k2 = TranList(code) ? "cTranno2" : "cInvno2";
  const TSqlArgs all = {{k1, Variant(c.Start)},
                        {k2, Variant(c.End)},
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
  // The transactions' invoice applications were followed for the template only.
  if (code == code::GlTransactionListPrint) d.AfterOutput = [] { dtaQry->Query("qryArpgl").Close(); };
  return true;
}

void SetUpDocumentPrint(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  if (dtaQry == nullptr) return;
  if (IsDocumentPrintCode(code)) {
    const TDocKind& k = DocKindOf(code);
    const TTabraQuery* browse = FindSharedQuery(k.Browse);
    if (browse != nullptr && browse->Active() && !browse->Eof()) {
      if (TField* f = browse->FindField(k.Key)) {
        d.edtStarting.SetText(f->AsString());
        d.edtEnding.SetText(f->AsString());
      }
    }
    return;
  }
  // The detailed note lists follow the applications of their own kind.
  if (In(code, {code::DebtorsCreditNoteListPrint, code::DebtorsDebitNoteListPrint,
                code::CreditorsCreditNoteListPrint, code::CreditorsDebitNoteListPrint})) {
    TTabraQuery& apps = ReportQuery("qryArcninv");
    d.KeepQueryText(apps);
    apps.Close();
    apps.SetSQLText(ReplaceFirst(DesignText("qryArcninv"), "arcninv", ApplicationTable(code)));
  }
}

void RegisterDocumentPrinting() {
  for (int code : DocumentPrintCodes()) {
    RegisterReportProducer(code, ProduceDocumentPrint);
    RegisterReportSetup(code, SetUpDocumentPrint);
  }
  for (int code : DocumentListCodes()) RegisterReportProducer(code, ProduceDocumentList);
  for (int code : {code::DebtorsCreditNoteListPrint, code::DebtorsDebitNoteListPrint,
                   code::CreditorsCreditNoteListPrint, code::CreditorsDebitNoteListPrint})
    RegisterReportSetup(code, SetUpDocumentPrint);
}

}  // namespace tb
