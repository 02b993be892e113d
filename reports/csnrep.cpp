/*
 * Produces the data of the consignment reports for debtors and creditors: a status report and
 * plain document lists. The report form's producer copies the dialog's choices into a
 * TCsnReportRun, picks one of two shared queries and hands both to ProduceConsignmentReportData,
 * which branches on the report code. The status report collects deliveries, sales and returns in
 * scratch table 1 and reads its result from there, while a list is a single select rewritten from
 * a common text. Both set the report variables for titles and layout and save them before the
 * result is opened. The outcome decides whether the form gets the query or the user a message.
 */
#include "reports/csnrep.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/datetime.h"
#include "platform/ui/frontend.h"
#include "reports/reports.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

bool IsStatus(int code) {
  return code == code::DebtorConsignmentStatusReportPrint || code == code::CreditorConsignmentStatusReportPrint;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text
// ends: "csnsale " replaced by itself is passed over once. The searched text must not be empty,
// since that would match at every position without end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The inserts match values to these eleven columns by position, so the selects in Sales and
// Returns must keep this order.
const char* const kColumns = " (arpcode, arpname, date, invno, docno, code, maindesc, qtydlv, qtysold, qtyretn, sortorder) ";
// Starts with "and", so it has to follow a condition, and relies on the aliases c for the party
// and d for the stock item. Both come from left joins, so a line without a party or stock record
// fails the range and drops out. Both ends are included.
const char* const kRange =
    " and c.arpcode between :cArpcode1 and :cArpcode2 and d.code between :cCode1 and :cCode2";

// The status report's statements of a side: the consignment lines, the sales, the returns.
struct TStatusSql {
  // Lines is a complete select that can be opened by itself. Sales and Returns begin with the
  // column list and need "insert into" and the table name in front.
  std::string Lines, Sales, Returns;
};
TStatusSql StatusSql(bool debtors) {
  const std::string party = debtors ? " ardata " : " apdata ";
  const std::string cons = debtors ? "consign" : "csncrct";
  const std::string number = debtors ? "invno" : "tranno";
  const std::string sale = debtors ? "csnsale" : "csncsal";
  const std::string retn = debtors ? "csnretn" : "csncret";
  // The cast gives the quantities a statement does not supply two decimals, like a real quantity;
  // a bare 0 would be an integer.
  const std::string zero = "cast(0.00 as decimal(12,2))";
  TStatusSql s;
  // A delivery puts its own number in both invno and docno. Sales and returns put their own
  // document in invno and the consignment's number in docno, so docno ties the three kinds of row
  // together.
  s.Lines = "select c.arpcode, c.arpname, a.date, a." + number + " as invno, a." + number + " as docno, d.code, "
            "b.maindesc, b.qty as qtydlv, " + zero + " as qtysold, " + zero + " as qtyretn, 'A' as sortorder from " +
            cons + " a left join " + cons + "2 b on (a.record=b.salerecno) left join" + party +
            "c on (a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where not a.cancelled" + kRange;
  // Each sale or return line finds its consignment through b.csnrecno. The text ends in "where",
  // so a condition has to follow.
  const std::string joins = " left join" + party + "c on (a.arprecno=c.record) left join stokdat d on "
                            "(b.stkrecno=d.record) left join " + cons + " e on (b.csnrecno=e.record) where ";
  // Counts invoiced sales. The invoice is kept on the sale's header (a) for debtors but on each
  // line (b) for creditors, hence the two choices of alias.
  s.Sales = std::string(kColumns) + "select c.arpcode, c.arpname, a.date, " + (debtors ? "a.invno" : "b.invno") +
            ", e." + number + ", d.code, b.maindesc, " + zero + ", b.qty as qtysold, " + zero +
            ", 'B' as sortorder from " + sale + " a left join " + sale + "2 b on (a.record=b.salerecno)" + joins +
            (debtors ? "a.invrecno>0" : "b.invrecno>0") + " and not a.cancelled" + kRange;
  s.Returns = std::string(kColumns) + "select c.arpcode, c.arpname, a.date, a.tranno, e." + number +
              ", d.code, b.maindesc, " + zero + ", " + zero + ", b.qty, 'B' as sortorder from " + retn + " a left join " +
              retn + "2 b on (a.record=b.salerecno)" + joins + "not a.cancelled" + kRange;
  return s;
}

TLedgerOutcome Status(const TCsnReportRun& run, TTabraQuery& query) {
  const bool debtors = run.Code == code::DebtorConsignmentStatusReportPrint;
  const std::string party = debtors ? "Debtor" : "Creditor";
  SetReportText(repvar::str1, std::string(run.Summary ? "Summary" : "Detailed") + " " + party +
                                  " Consignment Status Report");
  SetReportText(repvar::str2, "For " + party + " Codes From " + TitleCode1(run.Start) + " To " + TitleCode2(run.End) +
                                  " And Stock Codes From " + TitleCode1(run.Stock1) + " To " + TitleCode2(run.Stock2) +
                                  (run.OmitCompleted ? " (Completed Consignments Omitted)" : ""));
  ReportVariables[repvar::bool1] = Variant(run.Summary);
  ReportVariables[repvar::bool2] = Variant(run.OmitCompleted);
  ReportVariables[repvar::int1] = Variant(run.SeparatePage ? 1 : 0);
  SetReportText(repvar::reportname, debtors ? "repcsnstat" : "repcsncstat");
  SaveReportControl();

  // The three statements all end in kRange, so one set of arguments serves them.
  const TSqlArgs args = {{"cArpcode1", Variant(run.Start)},
                         {"cArpcode2", Variant(run.End)},
                         {"cCode1", Variant(run.Stock1)},
                         {"cCode2", Variant(run.Stock2)}};
  const TStatusSql sql = StatusSql(debtors);
  // Without a consignment line in the range the report ends here, before sales and returns are
  // read. Otherwise this call has filled the scratch table that the inserts below add to.
  if (!OpenIntoScratch(query, sql.Lines, args, 1)) return TLedgerOutcome::NoData;
  const std::string t1 = ScratchTable(1);
  ExecReportSql("insert into " + t1 + sql.Sales, args);
  ExecReportSql("insert into " + t1 + sql.Returns, args);
  if (run.OmitCompleted) {
    // A consignment is complete when every one of its lines is settled.
    std::set<std::pair<std::string, std::string>> all, open;
    auto q = NewQuery();
    // Balances are taken per stock code, so a surplus of one code cannot cancel a shortage of
    // another. With 10 delivered, 6 sold and 4 returned the balance is 0; with 3 returned it is 1
    // and the document stays. The table holds just the chosen stock range, so completeness is
    // judged on those codes.
    SetQuerySql(*q, "select arpcode, docno, code, sum(qtydlv-qtysold-qtyretn) as qtybal from " + t1 +
                        " group by arpcode, docno, code");
    q->Open();
    for (; !q->Eof(); q->Next()) {
      std::pair<std::string, std::string> key{q->FieldByName("arpcode")->AsString(), q->FieldByName("docno")->AsString()};
      // A negative balance counts as open too. The key is copied here before the next line moves
      // it away.
      if (q->FieldByName("qtybal")->AsCurrency() != Currency{}) open.insert(key);
      all.insert(std::move(key));
    }
    q->Close();
    for (const auto& key : all) {
      if (open.count(key) > 0) continue;
      ExecReportSql("delete from " + t1 + " where arpcode=:cArpcode and docno=:cDocno",
                    {{"cArpcode", Variant(key.first)}, {"cDocno", Variant(key.second)}});
    }
  }
  // The summary adds up the quantities per party, consignment and stock code: 10 delivered, 4 and
  // 2 sold and 1 returned become one row of 10, 6 and 1. The detailed form keeps the single rows
  // by date, and sortorder puts a delivery ("A") before a sale or return ("B") of the same day.
  const std::string result =
      run.Summary ? "select arpcode, arpname, date, invno, docno, code, maindesc, sum(qtydlv) as qtydlv, sum(qtysold) "
                    "as qtysold, sum(qtyretn) as qtyretn, 'A' as sortorder from " + t1 +
                        " group by arpcode, docno, code order by arpcode, date, docno, code"
                  : "select arpcode, arpname, date, invno, docno, code, maindesc, qtydlv, qtysold, qtyretn, sortorder "
                    "from " + t1 + " order by arpcode, docno, code, date, sortorder";
  return OpenReportResult(query, result);
}

// One row describes a list completely. Header names the header table, and the same name with "2"
// added is its line table, so a new list needs both tables.
struct TListKind {
  int Code;
  const char* Header;
  bool Debtor;
  const char* Title;  // "Sales", "Return", "Receipt"
  const char* ReportName;
};
const TListKind kLists[] = {
    {code::DebtorsConsignmentSalesListPrint, "csnsale", true, "Sales", "listcsnsales"},
    {code::DebtorsConsignmentReturnsListPrint, "csnretn", true, "Return", "listcsnretn"},
    {code::CreditorsConsignmentReceiptsListPrint, "csncrct", false, "Receipt", "listcsncrct"},
    {code::CreditorsConsignmentSalesListPrint, "csncsal", false, "Sales", "listcsncsale"},
    {code::CreditorsConsignmentReturnsListPrint, "csncret", false, "Return", "listcsncretn"},
};

// The text is written for debtor sales and turned into the other lists by replacement. The spaces
// in the searched texts matter: "csnsale " finds the header table but not "csnsale2 ". Changing
// the spacing of the select can make a replacement miss without any error.
std::string ListSql(const TListKind& kind, bool byDate) {
  std::string sql =
      "select a.date, a.tranno, a.invno, a.locked, a.cancelled, a.printed, a.remarks, b.maindesc, b.qty, c.arpcode, "
      "c.arpname, d.code, d.ums, e.invno as csnno from csnsale a left join csnsale2 b on (a.record=b.salerecno) left "
      "join ardata c on (a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) left join consign e on "
      "(b.csnrecno=e.record) where a.tranno between :cTranno1 and :cTranno2 and a.date between :dDate1 and :dDate2 "
      "order by a.tranno, d.code";
  const std::string header = kind.Header;
  ReplaceAll(sql, "csnsale ", header + " ");
  ReplaceAll(sql, "csnsale2 ", header + "2 ");
  if (!kind.Debtor) {
    // Creditor documents get an empty invno here, so the result has the same column for each list.
    ReplaceAll(sql, "a.invno, ", "cast('' as char(20)) as invno, ");
    ReplaceAll(sql, " ardata ", " apdata ");
  }
  // Creditor sales carry the invoice number on the line, so it is added under a name of its own
  // beside the empty invno.
  if (kind.Code == code::CreditorsConsignmentSalesListPrint) ReplaceAll(sql, " b.qty, ", " b.qty, b.invno as binvno, ");
  if (kind.Code == code::CreditorsConsignmentSalesListPrint || kind.Code == code::CreditorsConsignmentReturnsListPrint) {
    // These two lists refer back to a creditor receipt, which is numbered by tranno, so csnno
    // comes from there.
    ReplaceAll(sql, " consign ", " csncrct ");
    ReplaceAll(sql, " e.invno ", " e.tranno ");
  }
  if (byDate) ReplaceAll(sql, " order by a.tranno, d.code", " order by a.date, a.tranno, d.code");
  return sql;
}

TLedgerOutcome List(const TCsnReportRun& run, TTabraQuery& query) {
  const TListKind* kind = nullptr;
  for (const TListKind& k : kLists) {
    if (k.Code == run.Code) kind = &k;
  }
  if (kind == nullptr) throw std::invalid_argument("not a consignment list: " + std::to_string(run.Code));
  // "!!" to "zz" means that no number range was chosen, and then the dates apply. With A001 to
  // A099, for example, the dates entered are ignored, and the title leaves them out too.
  const bool wholeRange = run.Start == "!!" && run.End == "zz";
  SetReportText(repvar::reportname, kind->ReportName);
  SetReportText(repvar::str1, std::string(kind->Debtor ? "Debtor" : "Creditor") + "s' Consignment " + kind->Title +
                                  " List");
  SetReportText(repvar::str2, "From Tran. Number " + TitleCode1(run.Start) + " To " + TitleCode2(run.End) +
                                  (wholeRange ? " And Dates From " + TitleDate(run.Date1) + " To " + TitleDate(run.Date2)
                                              : "") +
                                  " (Ordered By " + (run.ByDate ? "Date" : "Tran. Number") + ")");
  SaveReportControl();
  // A number range takes every date.
  const TDateTime d1 = wholeRange ? run.Date1 : EncodeDate(1980, 1, 1);
  const TDateTime d2 = wholeRange ? run.Date2 : EncodeDate(2999, 12, 31);
  return OpenReportResult(query, ListSql(*kind, run.ByDate),
                          {{"cTranno1", Variant(run.Start)},
                           {"cTranno2", Variant(run.End)},
                           {"dDate1", Variant::FromDate(d1)},
                           {"dDate2", Variant::FromDate(d2)}});
}

// Throws when the query is not loaded, so callers get a usable reference without a check of their
// own.
TTabraQuery& Shared(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the report query ") + name + " is not loaded");
  return *q;
}

}  // namespace

// Registration goes through this list. A code added here that is not a status report also needs a
// row in kLists, or List throws when the report is run.
const std::vector<int>& ConsignmentReportCodes() {
  static const std::vector<int> codes = {code::DebtorConsignmentStatusReportPrint,
                                         code::CreditorConsignmentStatusReportPrint,
                                         code::DebtorsConsignmentSalesListPrint,
                                         code::DebtorsConsignmentReturnsListPrint,
                                         code::CreditorsConsignmentReceiptsListPrint,
                                         code::CreditorsConsignmentSalesListPrint,
                                         code::CreditorsConsignmentReturnsListPrint};
  return codes;
}

TLedgerOutcome ProduceConsignmentReportData(const TCsnReportRun& run, TTabraQuery& query) {
  // The query is shared between runs and may still be open from the last one.
  query.Close();
  return IsStatus(run.Code) ? Status(run, query) : List(run, query);
}

bool ProduceConsignmentReport(TfrmReports& d) {
  TCsnReportRun run;
  run.Code = static_cast<int>(d.Tag());
  const TReportRanges& r = d.Ranges();
  run.Start = r.Start;
  run.End = r.End;
  // The dialog's controls are used here with other meanings than their names suggest: the third
  // and fourth range values are the stock codes, chkTaxformat omits completed consignments and
  // chkSimple starts separate pages.
  run.Stock1 = r.Stock3;
  run.Stock2 = r.Stock4;
  run.Date1 = d.datStarting.Date();
  run.Date2 = d.datEnding.Date();
  run.Summary = d.chkSummary.Checked();
  run.OmitCompleted = d.chkTaxformat.Checked();
  run.SeparatePage = d.chkSimple.Checked();
  run.ByDate = d.chkBydate.Checked();
  const bool status = IsStatus(run.Code);
  TTabraQuery& q = Shared(status ? "qryCsnstat" : "qryCsnslst");
  // Called while the query still has its earlier text, because producing the data puts another
  // statement into it.
  d.KeepQueryText(q);
  // On any outcome but Ready the form's DataQuery and pipeline stay as they were.
  if (ProduceConsignmentReportData(run, q) != TLedgerOutcome::Ready) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  d.DataQuery = &q;
  d.SetMainPipeline(status ? "pDbcsnstat" : "pDbCsnslst");
  return true;
}

void RegisterConsignmentReports() {
  // One producer serves all the codes; it tells them apart by the form's Tag, which must hold the
  // report code.
  for (const int code : ConsignmentReportCodes()) RegisterReportProducer(code, ProduceConsignmentReport);
}

}  // namespace tb
