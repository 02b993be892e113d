/*
 * Builds the data behind the sales analyses, the debtor, creditor, stock, price and asset lists,
 * and the stock expiry report. One producer is registered for each report code; it reads the code
 * from the dialog's Tag and calls the routine for it. That routine sets the report name and title
 * as report variables, calls SaveReportControl, then runs its SQL on a query shared by name, with
 * the ranges from the dialog. With rows, the open query and a pipeline name go to the dialog and
 * the result is true; without rows the user is told and it is false. Reports that need several
 * passes keep their interim rows in numbered scratch tables, so the order of their steps matters.
 */
#include "reports/lstanaly.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "app/data/queryregistry.h"
#include "app/data/settings.h"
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

// One sales analysis: its columns and words.
struct TAnalysis {
  int Code;
  const char* Name;
  // Text for the select list. It has to alias the group value as grpname, whatever the analysis;
  // the stock row adds two more columns after it.
  const char* GroupColumn;
  // Text for the select list. The stock row takes its figures from the invoice lines (h), the
  // others take the invoice's own netamt.
  const char* AmountColumns;
  // Compared with :cStart and :cEnd in the detail SQL. An empty value drops the condition, and
  // SalesAnalysisData then must not bind those two parameters.
  const char* RangeColumn;  // "" for none
  const char* DetailOrder;
  const char* Label;
  // Joined directly after "Summary" or "Detailed" and before the codes or dates, so it needs its
  // space at both ends. It is empty for credit cards, whose title SalesAnalysisTitle builds
  // separately.
  const char* Words;
};

constexpr const char* kNetamt = "a.netamt";
// The one-letter aliases in these rows belong to the joins in SalesAnalysisDetailSql: a sales, d
// ardata, e paytype, f sp, g area, j indcode, and h salesdet with i stokdat for stocks only. A
// change of alias there has to be made here too.
constexpr TAnalysis kAnalyses[] = {
    {code::SalesAnalysisByDebtorsPrint, "repsabyarp", "d.arpcode as grpname ", kNetamt, "d.arpcode",
     "d.arpcode, a.date ", "debtor", " Sales Analysis Report By Debtors From Codes "},
    {code::SalesAnalysisByStocksPrint, "repsabystk", "i.code+': '+i.name as grpname, i.code, i.ums ",
     "h.qty, h.unitp, h.grossamt as bgrossamt, h.discprct as bdiscprct, h.cdiscamt as bdiscamt, h.total as "
     "netamt",
     "i.code", "i.code, a.date ", "stock", " Sales Analysis Report By Stocks From Codes "},
    {code::SalesAnalysisByStatesPrint, "repsabyarea", "g.code+': '+g.name as grpname ", kNetamt, "g.code", "g.name ",
     "state", " Sales Analysis Report By States From Codes "},
    {code::SalesAnalysisByInvoiceDatesPrint, "repsabydate", "a.date as grpname ", kNetamt, "", "a.date ", "date",
     " Sales Analysis Report By Invoice Dates From "},
    {code::SalesAnalysisBySalesmenPrint, "repsabysp", "f.code+': '+f.name as grpname ", kNetamt, "f.code", "f.name ",
     "sales", " Sales Analysis Report By Salesmen From Codes "},
    {code::SalesAnalysisByMsicCodesPrint, "repsabyarptype", "j.code+': '+j.name as grpname ", kNetamt, "j.code",
     "j.name ", "MSIC code", " Sales Analysis Report By MSIC Codes From Codes "},
    {code::SalesAnalysisByCreditCardTypesPrint, "repsabycctype", "a.ccardtype as grpname ", kNetamt, "a.ccardtype",
     "a.ccardtype ", "credit card type", ""},
    {code::SalesAnalysisByPaymentModesPrint, "repsabypaytype", "e.code+': '+e.name as grpname ", kNetamt, "e.code",
     "e.name ", "payment type", " Sales Analysis Report By Payment Modes From Codes "},
};

// Returns a reference into the constant table, so it stays valid for the whole run. An unknown
// code throws; use IsSalesAnalysisCode to test one first.
const TAnalysis& AnalysisOf(int code) {
  for (const TAnalysis& a : kAnalyses)
    if (a.Code == code) return a;
  throw std::invalid_argument("not a sales analysis code: " + std::to_string(code));
}

std::string Codes(const std::string& start, const std::string& end) {
  return TitleCode1(start) + " To " + TitleCode2(end);
}
std::string Dates(TDateTime d1, TDateTime d2) { return TitleDate(d1) + " To " + TitleDate(d2); }

// The stock list every stock code reads; each code changes its first "where ".
constexpr const char* kStocklst =
    "select a.*, a.qtyonhand-a.maximum as excess, a.minimum-a.qtyonhand as short, b.code as saletaxcode, b.desc as "
    "saletaxdesc, b.rate as gstrate, c.arpcode as supp1code, d.arpcode as supp2code, c.arpname as supp1name, "
    "d.arpname as supp2name, e.glcode as glsalecode, e.glname as glsaledesc, f.glcode as glpurcode, f.glname as "
    "glpurdesc, g.code as purtaxcode, g.desc as purtaxdesc, h.name as catname from stokdat a left join taxcode b on "
    "(a.taxrecno=b.record) left join apdata c on (a.supp1recno=c.record) left join apdata d on "
    "(a.supp2recno=d.record) left join glac e on (a.salerecno=e.record) left join glac f on (a.purrecno=f.record) "
    "left join taxcode g on (a.purtaxrecno=g.record) left join stokcat h on (a.catrecno=h.record) where a.code "
    "between :cCode1 and :cCode2 order by a.code";

constexpr const char* kCustlist =
    "select a.*, b.code+' - '+b.name as areaname, c.name as businessname, d.name as spname, e.code+' - '+e.name as "
    "countrycodename, f.code+' - '+f.name as currencycodename, g.code+' - '+g.name as msiccodename from ardata a "
    "left join area b on (a.arparearecno=b.record) left join arptype c on (a.arpdtyperecno=c.record) left join sp d "
    "on (a.arpsprecno=d.record) left join country e on (a.arpcountryrecno=e.record) left join currency f on "
    "(a.arpcurrencyrecno=f.record) left join indcode g on (a.arpmsicrecno=g.record) where a.arpcode between "
    ":cArpcode1 and :cArpcode2 order by a.arpcode";

// Gives the same extra column names as the debtor list, because both are opened on qryCustlist.
// Creditors are not joined to a business type or salesman here, so those two columns are filled
// with blank char(10) values.
constexpr const char* kCreditorlist =
    "select a.*, b.code+' - '+b.name as areaname, cast('' as char(10)) as businessname, cast('' as char(10)) as "
    "spname, c.code+' - '+c.name as countrycodename, d.code+' - '+d.name as currencycodename, e.code+' - '+e.name "
    "as msiccodename from apdata a left join area b on (arparearecno=b.record)  left join country c on "
    "(a.arpcountryrecno=c.record)  left join currency d on (a.arpcurrencyrecno=d.record)  left join indcode e on "
    "(a.arpmsicrecno=e.record) where a.arpcode between :cArpcode1 and :cArpcode2 order by a.arpcode ";

// With pcost 1000, addcost 200, dpnbf 300 and dpncurr 100, tcost is 1200, tdepn 400 and nbv 800.
// The SQL repeats the sums in nbv instead of using the aliases.
constexpr const char* kAssetlst =
    "select a.*, a.pcost+a.addcost as tcost, a.dpnbf+a.dpncurr as tdepn, (a.pcost+a.addcost)-(a.dpnbf+a.dpncurr) as "
    "nbv, b.name as catname, a.nomonth-a.nomonthbf-a.nomonthcurr as nomonthbal from asset a left join assetcat b on "
    "(a.catrecno=b.record) where a.code between :cCode1 and :cCode2 and a.pdate between :dDate1 and :dDate2 order "
    "by b.name, a.code";

// Never returns null: a missing query throws with its name in the message, so callers use the
// result directly.
TTabraQuery& Shared(const char* name) {
  TTabraQuery* q = FindSharedQuery(name);
  if (q == nullptr) throw std::logic_error(std::string("the report query ") + name + " is not loaded");
  return *q;
}

// Only sets the two variables. Each caller follows it with SaveReportControl, after setting
// whatever further variables its report needs.
void Save(const std::string& name, const std::string& str1) {
  SetReportText(repvar::reportname, name);
  SetReportText(repvar::str1, str1);
}

// Opens `sql` on the query with `progress` following the engine's progress; false (the query
// closed) when there are no rows.
bool OpenRows(TTabraQuery& q, const std::string& sql, const TSqlArgs& args,
              const std::function<void(int)>& progress) {
  // The query is shared and may still hold the rows of an earlier report, so it is closed before
  // its SQL is replaced.
  q.Close();
  SetQuerySql(q, sql, args);
  // The handler holds its own copy of the function and leaves the event's bool argument as it
  // came.
  if (progress) q.OnQueryProgress = [progress](TDataSet&, int percent, bool&) { progress(percent); };
  // Clears the handler on every way out, including an exception from Open. Otherwise the shared
  // query would keep a callback that may refer to a dialog already gone.
  struct Detach {
    TTabraQuery& q;
    ~Detach() { q.OnQueryProgress = nullptr; }
  } detach{q};
  q.Open();
  // Being at the end straight after opening means there are no rows. On success the query stays
  // open on its first row for the caller.
  if (!q.Eof()) return true;
  q.Close();
  return false;
}

// The returned function refers to the dialog and must not outlive it; OpenRows drops it from the
// query before returning.
std::function<void(int)> Gauge(TfrmReports& d) {
  return [&d](int percent) { d.staBar.SetGauge(percent, 100); };
}

// The same on the dialog's gauge; without rows the user is told.
bool Open(TfrmReports& d, TTabraQuery& q, const std::string& sql, const TSqlArgs& args) {
  if (OpenRows(q, sql, args, Gauge(d))) return true;
  ShowInformation(SNoDataInCriteria);
  return false;
}

// The last step of a routine, reached only when rows were found, so the dialog receives an open
// query. It returns true so that callers can end with it.
bool Ready(TfrmReports& d, TTabraQuery& q, const char* pipeline) {
  d.DataQuery = &q;
  d.SetMainPipeline(pipeline);
  return true;
}

// The names must match :dDate1 and :dDate2 in the SQL that receives these arguments.
TSqlArgs DateArgs(TfrmReports& d) {
  return {{"dDate1", Variant::FromDate(d.datStarting.Date())}, {"dDate2", Variant::FromDate(d.datEnding.Date())}};
}

bool SalesAnalysis(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TReportRanges& r = d.Ranges();
  // The three check boxes fill the choice by position, so their order here must follow the order
  // of the fields in TSalesAnalysisChoice.
  TSalesAnalysisChoice c{code, d.chkSummary.Checked(), d.chkTaxformat.Checked(), d.chkSimple.Checked()};
  TTabraQuery& q = Shared("qrySanaly");
  // SalesAnalysisData shows no message of its own and only reports whether rows exist, so the user
  // is told here.
  if (!SalesAnalysisData(c, r.Start, r.End, d.datStarting.Date(), d.datEnding.Date(), q, Gauge(d))) {
    ShowInformation(SNoDataInCriteria);
    return false;
  }
  return Ready(d, q, "pDbSanaly");
}

// Works in two passes: the invoice lines of the listed debtors are copied to scratch table 1, each
// debtor's rows get the position of its code in the dialog, and the table is read back in that
// order. The report thus follows the user's order and not that of the codes.
bool DebtorsAndStocks(TfrmReports& d) {
  Save("repsabydrstk", "Sales Analysis By Debtors And Stocks From " + Dates(d.datStarting.Date(), d.datEnding.Date()));
  SaveReportControl();
  std::vector<std::string> codes;
  for (const auto& e : d.edtArpcode) {
    // Blank boxes are dropped, so the positions used later count only the filled ones.
    const std::string code = Trim(e->Text());
    if (!code.empty()) codes.push_back(code);
  }
  TTabraQuery& q = Shared("qrySabydrstk");
  TSqlArgs args = DateArgs(d);
  args.emplace_back("cArpcode", Variant(DebtorCodeList(codes)));
  // Whole codes: a debtor D1 is not taken for a listed D100, nor an invoice without a debtor for
  // the "__" between two listed codes.
  if (!Open(d, q,
            "select c.arpcode, c.arpname, a.date, a.invno, d.code, d.name, b.qty, b.unitp, b.grossamt, "
            "if(b.discamt>0.00,b.discamt,b.cdiscamt) as discamt, cast(a.date as char(10))+a.invno as grpbreak, 1 as "
            "sortorder, b.total-b.taxamt as amtwotax from sales a left join salesdet b on (a.record=b.salerecno) left "
            "join ardata c on (a.arprecno=c.record) left join stokdat d on (b.stkrecno=d.record) where "
            "c.arpcode<>'' and pos('_'+c.arpcode+'_', :cArpcode)>0 and a.date between :dDate1 and :dDate2",
            args))
    return false;
  // The rows are copied while the query is still open; it is then closed because the same query
  // reads the sorted table below.
  SaveToScratch(q, 1);
  q.Close();
  {
    auto order = NewQuery();
    // The values given here are placeholders: both parameters are set again in the loop before
    // each run.
    SetQuerySql(*order, "update " + ScratchTable(1) + " set sortorder=:nSortorder where arpcode=:cArpcode ",
                {{"nSortorder", Variant(0)}, {"cArpcode", Variant(std::string())}});
    order->Prepare();
    // A code listed twice keeps its later position.
    for (size_t i = 0; i < codes.size(); ++i) {
      // Positions start at 1. With D5 and D1 entered, the rows of D5 get 1 and those of D1 get 2,
      // so D5 prints first.
      order->ParamByName("nSortorder")->SetAsInteger(static_cast<int32_t>(i + 1));
      order->ParamByName("cArpcode")->SetAsString(codes[i]);
      order->ExecSQL();
    }
    order->UnPrepare();
  }
  // Within one debtor, grpbreak (date plus invoice number) keeps the lines of an invoice together.
  if (!Open(d, q, "select * from " + ScratchTable(1) + " order by sortorder, grpbreak ", {})) return false;
  return Ready(d, q, "pDbsabydrstk");
}

bool PartyList(TfrmReports& d) {
  const bool creditors = static_cast<int>(d.Tag()) == code::CreditorsListPrint;
  const TReportRanges& r = d.Ranges();
  Save(creditors ? "repclist" : "repcustlst",
       std::string(creditors ? "Creditor" : "Debtor") + " List From Codes " + Codes(r.Start, r.End));
  // Has to come before SaveReportControl, like the other variables of the report.
  if (creditors) ReportVariables[repvar::bool1] = Variant(true);
  SaveReportControl();
  TTabraQuery& q = Shared("qryCustlist");
  if (!Open(d, q, creditors ? kCreditorlist : kCustlist,
            {{"cArpcode1", Variant(r.Start)}, {"cArpcode2", Variant(r.End)}}))
    return false;
  return Ready(d, q, "pDbcustlist");
}

// Serves four reports from one SELECT: only the report name, the title and an added condition
// differ. An empty `where` leaves the SQL as it stands, which is the case for the price list.
bool StockList(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TReportRanges& r = d.Ranges();
  std::string name, stem, where;
  switch (code) {
    // The comparison is strict: with a minimum of 10, a stock with 10 on hand is left out and one
    // with 9 is listed.
    case code::StockReorderReportPrint:
      name = "repreorder", stem = "Stock Reorder Report From Codes ";
      where = " where qtyonhand<minimum and not nonstock and ";
      break;
    // Strict as well: a stock exactly at its maximum is not in excess.
    case code::ExcessStockReportPrint:
      name = "repexcess", stem = "Excess Stock Report From Codes ";
      where = " where qtyonhand>maximum and not nonstock and ";
      break;
    case code::BinLabelsPrint:
      name = "repbinlbl", stem = "Bin Labels From Codes ";
      where = " where not nonstock and ";
      break;
    default: name = "repstkprlst", stem = "Stock Price List From Codes "; break;
  }
  Save(name, stem + Codes(r.Start, r.End));
  SaveReportControl();
  std::string sql = kStocklst;
  if (!where.empty()) {
    // Finds the only "where " in kStocklst, and its six characters give way to the longer clause.
    // That clause ends in "and ", so the code range still applies: "where a.code between" becomes
    // " where not nonstock and a.code between". A "where " placed earlier in the constant would
    // break this.
    const size_t at = sql.find("where ");
    sql.replace(at, 6, where);
  }
  TTabraQuery& q = Shared("qryStocklst");
  if (!Open(d, q, sql, {{"cCode1", Variant(r.Start)}, {"cCode2", Variant(r.End)}})) return false;
  return Ready(d, q, "pDbstocklst");
}

// The chosen order decides which of debtor, stock and salesman is the outer, middle and inner
// group. The columns, the sort, the labels and the title are all picked by that one index and must
// agree with each other.
bool PriceTableList(TfrmReports& d) {
  const TReportRanges& r = d.Ranges();
  // The index goes straight into fixed arrays of three, so a value outside 0 to 2, such as -1 for
  // no selection, is brought into range first.
  const int order = std::clamp(d.rdgOrder.ItemIndex(), 0, 2);
  // Each entry gives its codes and names the same grp, subgrp and subsubgrp aliases, so the result
  // has the same column names whichever order is chosen.
  static const char* kColumns[] = {
      "b.arpcode as grpcode, b.arpname as grpname, c.code as subgrpcode, c.name as subgrpname, d.code as "
      "subsubgrpcode, d.name as subsubgrpname, ",
      "c.code as grpcode, c.name as grpname, b.arpcode as subgrpcode, b.arpname as subgrpname, d.code as "
      "subsubgrpcode, d.name as subsubgrpname, ",
      "d.code as grpcode, d.name as grpname, c.code as subgrpcode, c.name as subgrpname, b.arpcode as "
      "subsubgrpcode, b.arpname as subsubgrpname, "};
  // Each sort must run in the nesting of its entry in kNesting, or the rows of one group would not
  // stand together.
  static const char* kOrders[] = {" order by b.arpcode, c.code, d.code", " order by c.code, b.arpcode, d.code",
                                  " order by d.code, c.code, b.arpcode"};
  // The nesting: group, subgroup, sub-subgroup, by kind (0 debtor, 1 stock, 2 salesman).
  static const int kNesting[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
  static const char* kCodeLabels[] = {"Debtor Code", "Stock Code", "Salesman Code"};
  static const char* kNameLabels[] = {"Debtor Name", "Stock Name", "Salesman Name"};
  static const char* kWords[] = {"debtor", "stock", "salesman"};
  Save("repprtbllst", PriceTableListTitle(order, r.Start, r.End, r.Stock1, r.Stock2, r.Sp1, r.Sp2));
  SetReportText(repvar::str2, ", Applicable Dates: " + Dates(d.datStarting.Date(), d.datEnding.Date()));
  // For order 1, level 0 is the stock: sstr 1 and 2 become "Stock Code" and "Stock Name", and sstr
  // 9 becomes "stock". The code and name labels run upwards through 1 to 6 while the words run
  // downwards through 9, 8 and 7.
  for (int level = 0; level < 3; ++level) {
    const int kind = kNesting[order][level];
    SetReportText(repvar::sstr(level * 2 + 1), kCodeLabels[kind]);
    SetReportText(repvar::sstr(level * 2 + 2), kNameLabels[kind]);
    SetReportText(repvar::sstr(9 - level), kWords[kind]);
  }
  SaveReportControl();
  TSqlArgs args = {{"cArpcode1", Variant(r.Start)}, {"cArpcode2", Variant(r.End)}, {"cCode1", Variant(r.Stock1)},
                   {"cCode2", Variant(r.Stock2)},   {"cSpcode1", Variant(r.Sp1)},    {"cSpcode2", Variant(r.Sp2)}};
  // The dates test for overlap, not containment. For the 10th to the 20th, a price valid from the
  // 1st to the 10th is listed, and one that starts on the 21st is not.
  for (auto& a : DateArgs(d)) args.push_back(a);
  TTabraQuery& q = Shared("qryPrtbl");
  // Every price whose period overlaps the dates.
  if (!Open(d, q,
            std::string("select a.startdate, a.enddate, a.price, a.discprct, a.discamt, b.arpcode, b.arpname, ") +
                kColumns[order] +
                " c.code, c.name, d.code as spcode, d.name as spname from price a left join ardata b on "
                "(a.arprecno=b.record) left join stokdat c on  (a.stkrecno=c.record) left join sp d on "
                "(a.arpsprecno=d.record) where (b.arpcode between :cArpcode1 and :cArpcode2) and  (c.code between "
                ":cCode1 and :cCode2) and (d.code between :cSpcode1 and :cSpcode2) and ((a.startdate <= :dDate2) and "
                "(a.enddate >= :dDate1)) " + kOrders[order],
            args))
    return false;
  return Ready(d, q, "pDbprtbl");
}

// Holds three reports. The asset list is a single SELECT; the other two first collect asset rows
// in scratch table 1, derive further figures into table 2, and then open the shared query on the
// grouped sums. Whatever is neither of the first two codes falls through to the disposal report,
// so the caller must pass only the three asset codes.
bool AssetReport(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  const TReportRanges& r = d.Ranges();
  const std::string t1 = ScratchTable(1), t2 = ScratchTable(2);
  // The same two parameters serve all three reports but are not compared with the same column: the
  // cost report tests the category code, the other two test the asset code.
  const TSqlArgs range = {{"cCode1", Variant(r.Start)}, {"cCode2", Variant(r.End)}};
  if (code == code::AssetListPrint) {
    const bool summary = d.chkSummary.Checked();
    Save(summary ? "repalsts" : "repalstd", std::string(summary ? "Summary" : "Detailed") +
                                                " Asset List From Codes " + Codes(r.Start, r.End) +
                                                " And Purchase Dates From " +
                                                Dates(d.datStarting.Date(), d.datEnding.Date()));
    SaveReportControl();
    TSqlArgs args = range;
    for (auto& a : DateArgs(d)) args.push_back(a);
    TTabraQuery& q = Shared("qryAssetlst");
    if (!Open(d, q, kAssetlst, args)) return false;
    return Ready(d, q, "pDbAssetlst");
  }
  if (code == code::CostDepreciationAndNetBookValueReportPrint) {
    Save("repcostd",
         "Cost, Depreciation and Net Book Value Report For Asset Category Codes " + Codes(r.Start, r.End));
    SaveReportControl();
    // A disposed asset brings no cost; its depreciation shows as disposed.
    ExecReportSql("select b.code as catcode, b.name as catname, a.code as assetcode, cast(left(a.name,50) as "
                  "char(50)) as assetname, a.pcost+a.addcost-if(a.disposed, a.pcost+a.addcost, 0.00) as tcost, "
                  "a.dpnbf, a.dpncurr, if(a.disposed, a.dpnbf+a.dpncurr, 0.00) as dpndisposed into " + t1 +
                      " from asset a left join assetcat b on (a.catrecno=b.record) where b.code between :cCode1 "
                      "and :cCode2",
                  range);
    // An asset in use with cost 1000, dpnbf 300 and dpncurr 100 gives dpncf 400 and nbv 600. Once
    // disposed, its tcost is 0 and dpndisposed 400, so dpncf and nbv both come to 0.
    ExecReportSql("select catcode, catname, tcost, dpnbf, dpncurr, dpndisposed, dpnbf+dpncurr-dpndisposed as "
                  "dpncf, tcost-(dpnbf+dpncurr-dpndisposed) as nbv into " + t2 + " from " + t1);
    TTabraQuery& q = Shared("qryCostdepn");
    // Reduces the asset rows to one row per category, listed by category name.
    if (!Open(d, q,
              "select catcode, catname, sum(tcost) as tcost, sum(dpnbf) as dpnbf, sum(dpncurr) as dpncurr, "
              "sum(dpndisposed) as dpndisposed, sum(dpncf) as dpncf, sum(nbv) as nbv from " + t2 +
                  " group by catcode order by catname",
              {}))
      return false;
    return Ready(d, q, "pDbcostdepn");
  }
  Save("repgainl", "Gain/Loss On Disposal Of Assets For Codes " + Codes(r.Start, r.End) +
                       " And Disposal Dates From " + Dates(d.datStarting.Date(), d.datEnding.Date()));
  SaveReportControl();
  TSqlArgs args = range;
  for (auto& a : DateArgs(d)) args.push_back(a);
  // The condition keeps only disposed assets, so both if() calls yield the full cost and the full
  // depreciation.
  ExecReportSql("select b.code as catcode, b.name as catname, a.code as assetcode, a.sname as assetname, a.pcost, "
                "a.addcost, if(a.disposed, a.pcost+a.addcost, 0.00) as dispcost, if(a.disposed, a.dpnbf+a.dpncurr, "
                "0.00) as dpndisposed, a.sold into " + t1 +
                    " from asset a left join assetcat b on (a.catrecno=b.record) where a.disposed and a.code between "
                    ":cCode1 and :cCode2 and a.solddate between :dDate1 and :dDate2",
                args);
  // With dispcost 1000 and dpndisposed 400, dispnbv is 600. Sold for 700 the asset shows a gain of
  // 100; sold for 500 it shows -100, a loss.
  ExecReportSql("select catcode, catname, assetname, pcost, addcost, dispcost, dpndisposed, dispcost-dpndisposed as "
                "dispnbv, sold, sold-(dispcost-dpndisposed) as gainloss into " + t2 + " from " + t1);
  TTabraQuery& q = Shared("qryGainloss");
  // Assets with the same name in one category are added together into a single row.
  if (!Open(d, q,
            "select catcode, catname, assetname, sum(pcost) as pcost, sum(addcost) as addcost, sum(dispcost) as "
            "dispcost, sum(dpndisposed) as dpndisposed, sum(dispnbv) as dispnbv, sum(sold) as sold, sum(gainloss) "
            "as gainloss from " + t2 + " group by catcode, assetname order by catname, assetname",
            {}))
    return false;
  return Ready(d, q, "pDbgainloss");
}

// Finds what is left of the receipts whose expiry date has been reached. It loads those receipts,
// sets the issues of each stock item against them with the earliest expiry first, writes the
// remaining quantities to a scratch copy, and reports the rows still above zero.
bool StockExpiry(TfrmReports& d) {
  const TDateTime asAt = d.datEnding.Date();
  Save("repstexpiry", "Stock Expiry Report For Expiry Dates As At " + TitleDate(asAt));
  SaveReportControl();
  TTabraQuery& q = Shared("qryStexpiry");
  d.staBar.SetPanelText(0, "Extracting receipts...");
  // The sort matters: ConsumeIssues needs the receipts of an item next to each other, with the
  // earliest expiry first.
  if (!Open(d, q,
            "select record, stkrecno, expdate, qty from stokmove where isin and expdate is not null and "
            "expdate<=:dDate order by stkrecno, expdate, record ",
            {{"dDate", Variant::FromDate(asAt)}}))
    return false;
  std::vector<TExpiryRow> receipts;
  // Runs parallel to `receipts`: the same index is the same row. It is needed because TExpiryRow
  // is filled only with the item and the quantity, while the update below finds its row by record.
  std::vector<int32_t> records;
  for (q.First(); !q.Eof(); q.Next()) {
    records.push_back(q.FieldByName("record")->AsInteger());
    receipts.push_back({q.FieldByName("stkrecno")->AsInteger(), q.FieldByName("qty")->AsFloat()});
  }
  SaveToScratch(q, 1);
  q.Close();
  d.staBar.SetPanelText(0, "Extracting issues...");
  std::vector<TExpiryRow> issues;
  {
    auto out = NewQuery();
    // Adds the issues up to one total per item, counting those dated up to and including the
    // chosen date.
    SetQuerySql(*out, "select stkrecno, sum(qty) as qty from stokmove where not isin and trandate<=:dDate group by "
                      "stkrecno ",
                {{"dDate", Variant::FromDate(asAt)}});
    out->Open();
    for (out->First(); !out->Eof(); out->Next())
      issues.push_back({out->FieldByName("stkrecno")->AsInteger(), out->FieldByName("qty")->AsFloat()});
  }
  d.staBar.SetPanelText(0, "Processing...");
  // ConsumeIssues changes the receipts in place, so a copy is kept to tell which rows have to be
  // written back.
  const std::vector<TExpiryRow> before = receipts;
  ConsumeIssues(receipts, issues);
  // Only the copied receipt rows change.
  auto update = NewQuery();
  SetQuerySql(*update, "update " + ScratchTable(1) + " set qty=:nQty where record=:nRecord ",
              {{"nQty", Variant(0.0)}, {"nRecord", Variant(0)}});
  update->Prepare();
  for (size_t i = 0; i < receipts.size(); ++i) {
    // An exact comparison of doubles works here, since an untouched quantity is a plain copy of
    // the earlier one.
    if (receipts[i].Qty == before[i].Qty) continue;
    update->ParamByName("nQty")->SetAsFloat(receipts[i].Qty);
    update->ParamByName("nRecord")->SetAsInteger(records[i]);
    update->ExecSQL();
    d.staBar.SetGauge(static_cast<int>(i + 1), static_cast<int>(receipts.size()));
  }
  update->UnPrepare();
  // The update query is released before the scratch table it wrote to is read again.
  update.reset();
  d.staBar.SetPanelText(0, "Extracting...");
  // Receipts used up completely are now at zero and drop out. If that is true of all of them, the
  // user gets the message for no data.
  if (!Open(d, q,
            "select b.code, b.name, b.ums, a.expdate, a.qty from " + ScratchTable(1) +
                " a left join stokdat b on (a.stkrecno=b.record) where a.qty>0.00 order by a.expdate ",
            {}))
    return false;
  return Ready(d, q, "pDbstexpiry");
}

}  // namespace

// A detailed report is one SELECT on the given query. A summary takes two: the grouped totals go
// to scratch table 1 and are then read back without the zero ones. Returns true with the query
// open on its rows, or false with it closed.
bool SalesAnalysisData(TSalesAnalysisChoice c, const std::string& start, const std::string& end, TDateTime date1,
                       TDateTime date2, TTabraQuery& q, const std::function<void(int)>& progress) {
  // SalesAnalysisSummarySql has no statement for this code, so it is always run as a detailed
  // report. The choice is passed by value, so the caller's copy keeps its setting.
  if (c.Code == code::SalesAnalysisByCreditCardTypesPrint) c.Summary = false;
  SetReportText(repvar::reportname, AnalysisOf(c.Code).Name);
  SetReportText(repvar::str1, SalesAnalysisTitle(c, start, end, date1, date2));
  SetReportText(repvar::sstr(1), AnalysisOf(c.Code).Label);
  SaveReportControl();
  TSqlArgs args = {{"dDate1", Variant::FromDate(date1)}, {"dDate2", Variant::FromDate(date2)}};
  // Neither the detail nor the summary SQL by invoice date contains :cStart and :cEnd, so they are
  // bound only for the other analyses.
  if (c.Code != code::SalesAnalysisByInvoiceDatesPrint) {
    args.emplace_back("cStart", Variant(start));
    args.emplace_back("cEnd", Variant(end));
  }
  if (!c.Summary) return OpenRows(q, SalesAnalysisDetailSql(c.Code), args, progress);
  // The sums must exist before they can be filtered. A group with invoices of 100 and -100 totals
  // 0 and is removed in the second read; if every group goes that way, the result is false
  // although invoices were found.
  if (!OpenRows(q, SalesAnalysisSummarySql(c), args, progress)) return false;
  SaveToScratch(q, 1);
  q.Close();
  // Groups that total nothing are not printed.
  return OpenRows(q, "select * from " + ScratchTable(1) + " where netamt<>0.00 ", {}, progress);
}

bool IsSalesAnalysisCode(int code) {
  for (const TAnalysis& a : kAnalyses)
    if (a.Code == code) return true;
  return false;
}

// ByCode takes precedence: when it is set, Ascending has no effect, just as in the sort of
// SalesAnalysisSummarySql.
std::string SalesAnalysisOrderMark(const TSalesAnalysisChoice& c) {
  if (c.ByCode) return "(C)";
  return c.Ascending ? "(A)" : "(D)";
}

// Puts the title together from the table's words, for example "Summary Sales Analysis Report By
// Debtors From Codes ... And Dates ... (C)". By invoice date the code part is left out, as there
// is no code range.
std::string SalesAnalysisTitle(const TSalesAnalysisChoice& c, const std::string& start, const std::string& end,
                               TDateTime date1, TDateTime date2) {
  // Handled before the table is used because its words are empty there. This title carries neither
  // "Summary" or "Detailed" nor an order mark.
  if (c.Code == code::SalesAnalysisByCreditCardTypesPrint)
    return "Sales Analysis Report By Credit Card Types From Codes " + Codes(start, end) + " And Dates " +
           Dates(date1, date2);
  const TAnalysis& a = AnalysisOf(c.Code);
  std::string title = std::string(c.Summary ? "Summary" : "Detailed") + a.Words;
  if (c.Code != code::SalesAnalysisByInvoiceDatesPrint) title += Codes(start, end) + " And Dates ";
  return title + Dates(date1, date2) + " " + SalesAnalysisOrderMark(c);
}

// Whatever the analysis, the result has the columns arpcode, arpname and netamt, which is why
// SalesAnalysisData can filter any summary by netamt. Sorting is by code when ByCode is set,
// otherwise by total, with "desc" added unless Ascending is set.
std::string SalesAnalysisSummarySql(const TSalesAnalysisChoice& c) {
  const std::string order = c.ByCode ? (c.Code == code::SalesAnalysisByDebtorsPrint ? "b.arpcode" : "arpcode")
                                     : std::string("netamt ") + (c.Ascending ? "" : "desc");
  // Shared start and end for the analyses by state, salesman and payment mode. Each puts one join
  // between them, and the joined table must be aliased b and have code and name columns.
  const std::string joined = "select b.code as arpcode, b.name as arpname, sum(a.netamt) as netamt from sales a ";
  const std::string tail = " where b.code between :cStart and :cEnd and a.date between :dDate1 and :dDate2 group by "
                           "arpcode order by " + order;
  switch (c.Code) {
    case code::SalesAnalysisByDebtorsPrint:
      return "select b.arpcode, b.arpname, sum(a.netamt) as netamt from sales a left join ardata b on "
             "(a.arprecno=b.record) where b.arpcode between :cStart and :cEnd and a.date between :dDate1 and "
             ":dDate2 group by b.arpcode order by " + order;
    // Totals come from the invoice lines, since one invoice can hold several stocks. The lines are
    // limited by date through their parent invoices in the subquery.
    case code::SalesAnalysisByStocksPrint:
      return "select b.code as arpcode, b.name as arpname, sum(a.total) as netamt from salesdet a left join "
             "stokdat b on (a.stkrecno=b.record) where b.code between :cStart and :cEnd and salerecno in (select "
             "record from sales where date between :dDate1 and :dDate2) group by arpcode order by " + order;
    case code::SalesAnalysisByStatesPrint: return joined + "left join area b on (a.arearecno=b.record)" + tail;
    case code::SalesAnalysisByInvoiceDatesPrint:
      return "select cast(date as char(10)) as arpcode, '' as arpname, sum(netamt) as netamt from sales where date "
             "between :dDate1 and :dDate2 group by arpcode order by " + order;
    case code::SalesAnalysisBySalesmenPrint: return joined + "left join sp b on (a.sprecno=b.record)" + tail;
    // The invoice is joined to its debtor first and the code is reached through that debtor, hence
    // two joins and the alias c.
    case code::SalesAnalysisByMsicCodesPrint:
      return "select c.code as arpcode, c.name as arpname, sum(a.netamt) as netamt from sales a left join ardata b "
             "on (a.arprecno=b.record) left join indcode c on (b.arpmsicrecno=c.record) where c.code between "
             ":cStart and :cEnd and a.date between :dDate1 and :dDate2 group by arpcode order by " + order;
    case code::SalesAnalysisByPaymentModesPrint:
      return joined + "left join paytype b on (a.payrecno=b.record)" + tail;
    // Credit card types and unknown codes end here with an empty string, so callers must not run
    // the result unchecked.
    default: return {};
  }
}

// Joins the invoices to their debtor, payment type, salesman, area and MSIC code, and takes the
// group, amounts, range and sort from the row in kAnalyses. An unknown code throws in AnalysisOf.
std::string SalesAnalysisDetailSql(int code) {
  const TAnalysis& a = AnalysisOf(code);
  std::string sql = std::string("select a.date, a.invno, a.payref, a.othrref, ") + a.GroupColumn +
                    ", d.arpcode, d.arpname, e.name as paytypename, f.name as spname, g.name as areaname, "
                    "a.grossamt, a.discamt as hdiscamt, a.cancelled, a.discprct as hdiscprct, " + a.AmountColumns +
                    ", a.invprinted, a.doprinted, a.printed, a.locked, j.name as btypename from sales a left join "
                    "ardata d on (a.arprecno=d.record) left join paytype e on (a.payrecno=e.record) left join sp f "
                    "on (a.sprecno=f.record)  left join area g on (a.arearecno=g.record) left join indcode j on "
                    "(d.arpmsicrecno=j.record) ";
  // Only this analysis reads the invoice lines, so only here does an invoice give one row per line
  // instead of a single row. The added joins provide the aliases h and i used in the stock row of
  // kAnalyses.
  if (code == code::SalesAnalysisByStocksPrint)
    sql += " left join salesdet h on (a.record=h.salerecno) left join stokdat i on (h.stkrecno=i.record) ";
  sql += "where ";
  // The joins are left joins, so an invoice with no matching debtor, salesman or the like has a
  // null code. It fails this range test and is left out; by invoice date there is no such test and
  // it stays.
  if (*a.RangeColumn) sql += std::string("(") + a.RangeColumn + " between :cStart and :cEnd) and ";
  return sql + "(a.invno<>'!?') and (a.date between :dDate1 and :dDate2) order by " + a.DetailOrder;
}

// Wraps each code in its own pair of underscores: D1 and D20 give "_D1__D20_". A search for "_D1_"
// finds the first, while "_D2_" finds nothing.
std::string DebtorCodeList(const std::vector<std::string>& codes) {
  std::string list;
  for (const std::string& c : codes)
    if (!c.empty()) list += "_" + c + "_";
  return list;
}

// Takes each issued quantity off the receipts of the same item, from the first row onwards.
// Receipts of 10 and 5 with an issue of 12 become 0 and 3. The rows of an item must be adjacent
// and in the order in which they are to be used up.
void ConsumeIssues(std::vector<TExpiryRow>& receipts, const std::vector<TExpiryRow>& issues) {
  std::map<int, size_t> first;
  // Walking backwards lets earlier rows overwrite later ones, so each item ends with the index of
  // its first row. Testing before the decrement also makes the unsigned index stop correctly at
  // zero and on an empty list.
  for (size_t i = receipts.size(); i-- > 0;) first[receipts[i].Item] = i;
  for (const TExpiryRow& issue : issues) {
    const auto it = first.find(issue.Item);
    // Issues of an item without any listed receipt are ignored.
    if (it == first.end()) continue;
    double q = issue.Qty;
    // Stops at the next item, so a surplus never reaches another item's receipts. An issue of 20
    // against 10 and 5 leaves both at 0, and the other 5 is dropped.
    for (size_t i = it->second; i < receipts.size() && receipts[i].Item == issue.Item && q > 0; ++i) {
      if (receipts[i].Qty >= q) {
        receipts[i].Qty -= q;
        q = 0;
      } else {
        q -= receipts[i].Qty;
        receipts[i].Qty = 0;
      }
    }
  }
}

std::string PriceTableListTitle(int order, const std::string& arp1, const std::string& arp2,
                                const std::string& stk1, const std::string& stk2, const std::string& sp1,
                                const std::string& sp2) {
  const std::string parts[3] = {"Debtor Codes: " + Codes(arp1, arp2), "Stock Codes: " + Codes(stk1, stk2),
                                "Salesmen Codes: " + Codes(sp1, sp2)};
  // Must stay the same as the nesting in PriceTableList, or the title would name the groups in
  // another order than the report prints them. Order 1 gives stock, debtor, salesman.
  static const int kNesting[3][3] = {{0, 1, 2}, {1, 0, 2}, {2, 1, 0}};
  const int o = std::clamp(order, 0, 2);
  return "Price Table List By " + parts[kNesting[o][0]] + ", " + parts[kNesting[o][1]] + ", " +
         parts[kNesting[o][2]];
}

// Lists the codes that are registered. Each one must be handled in ProduceListsAndAnalyses, so a
// code added here without a case there would throw when its report is run.
std::vector<int> ListsAndAnalysesCodes() {
  std::vector<int> codes;
  // The credit-card analysis reads a column the invoices do not keep; its menu command is hidden.
  for (const TAnalysis& a : kAnalyses)
    if (a.Code != code::SalesAnalysisByCreditCardTypesPrint) codes.push_back(a.Code);
  for (int code : {code::SalesAnalysisByDebtorsAndStocksPrint, code::DebtorsListPrint, code::CreditorsListPrint,
                   code::StockPriceListPrint, code::StockReorderReportPrint, code::ExcessStockReportPrint,
                   code::BinLabelsPrint, code::StockExpiryReportPrint, code::PriceTableListPrint,
                   code::AssetListPrint, code::CostDepreciationAndNetBookValueReportPrint,
                   code::GainLossOnAssetDisposalReportPrint})
    codes.push_back(code);
  return codes;
}

// Sales analyses are recognised by the table, so a new row in kAnalyses needs no case here, though
// a summary needs one in SalesAnalysisSummarySql. The codes that share a routine are told apart
// again inside it by the dialog's Tag.
bool ProduceListsAndAnalyses(TfrmReports& d) {
  const int code = static_cast<int>(d.Tag());
  if (IsSalesAnalysisCode(code)) return SalesAnalysis(d);
  switch (code) {
    case code::SalesAnalysisByDebtorsAndStocksPrint: return DebtorsAndStocks(d);
    case code::DebtorsListPrint:
    case code::CreditorsListPrint: return PartyList(d);
    case code::StockPriceListPrint:
    case code::StockReorderReportPrint:
    case code::ExcessStockReportPrint:
    case code::BinLabelsPrint: return StockList(d);
    case code::StockExpiryReportPrint: return StockExpiry(d);
    case code::PriceTableListPrint: return PriceTableList(d);
    case code::AssetListPrint:
    case code::CostDepreciationAndNetBookValueReportPrint:
    case code::GainLossOnAssetDisposalReportPrint: return AssetReport(d);
    default: throw std::invalid_argument("not a list or analysis code: " + std::to_string(code));
  }
}

// The same function is registered for every code, so the dialog's Tag must hold the report code
// when the producer runs.
void RegisterListsAndAnalyses() {
  for (int code : ListsAndAnalysesCodes()) RegisterReportProducer(code, ProduceListsAndAnalyses);
}

}  // namespace tb
