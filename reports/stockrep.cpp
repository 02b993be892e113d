/*
 * Produces the rows for one of six stock reports chosen by the run's code. A run sets the report
 * name, title and options as report variables and saves them, then leaves the rows open in the
 * caller's query. Except for the valuation, the query's own SQL text is the starting point, so it
 * must hold its design text on entry. Barcodes, movement and valuation work in numbered scratch
 * tables, which the movement report overwrites with new contents partway through, so its
 * statements cannot be reordered. An unknown code throws before any report variable is set.
 */
#include "reports/stockrep.h"

#include <cmath>

#include "app/data/settings.h"
#include "app/helpers/datehelp.h"
#include "app/helpers/modulecodes.h"
#include "app/helpers/rounding.h"
#include "app/services/repctrl.h"
#include "app/services/sqlrun.h"
#include "app/services/workscope.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/rtl/strutils.h"
#include "reports/repsteps.h"

namespace tb {

namespace {

using TStatus = std::function<void(const std::string&)>;

// The names must match the :cCode1 and :cCode2 markers in the SQL these arguments are passed with.
// The receipts report uses other names and builds its own list.
TSqlArgs Range(const TStockReportRun& run) {
  return {{"cCode1", Variant(run.Code1)}, {"cCode2", Variant(run.Code2)}};
}

std::string RangeTitle(const TStockReportRun& run) {
  return TitleCode1(run.Code1) + " To " + TitleCode2(run.Code2);
}

// What the heading adds when the costs were left as posted.
std::string StaleCostsNote(const TStockReportRun& run) {
  // The leading space lets the note be appended straight to a finished title.
  return run.CostsNotRefreshed ? " (Stock Costs Not Refreshed)" : "";
}

// A movement's quantity and value signed as they change the stock: an opening-stock row carries
// its own sign (a negative opening is stored negative), every other row the sign of its
// direction.
constexpr const char* kSignedQty = "if(a.trantype='STOB', a.qty, if(a.isin, a.qty, -a.qty))";
constexpr const char* kSignedValue = "if(a.trantype='STOB', a.netamt, if(a.isin, a.netamt, -a.netamt))";
// Quantity times unit amount, not the net amount, so the brought-forward cost has the same basis
// as the running cost, which NextRunningStock also builds from quantity and unit amount.
constexpr const char* kSignedCost =
    "if(a.trantype='STOB', a.qty*a.unitamt, if(a.isin, a.qty*a.unitamt, -(a.qty*a.unitamt)))";

// Replaces the first `what` in `sql` (left as it is when missing).
std::string ReplaceFirst(std::string sql, const std::string& what, const std::string& with) {
  const size_t at = sql.find(what);
  if (at != std::string::npos) sql.replace(at, what.size(), with);
  return sql;
}

TLedgerOutcome StockList(const TStockReportRun& run, TTabraQuery& query) {
  const bool worksheet = run.Code == code::StocktakeWorksheetPrint;
  SetReportText(repvar::reportname, worksheet ? "repstocktake" : "repstklst");
  SetReportText(repvar::str1, (worksheet ? std::string("Stocktake Worksheet")
                                         : std::string(run.Zero ? "Detailed" : "Summary") + " Stock Data List") +
                                  " For Codes " + RangeTitle(run));
  ReportVariables[repvar::bool1] = Variant(run.Zero);
  ReportVariables[repvar::bool2] = Variant(false);
  SaveReportControl();
  std::string sql = query.SQLText();
  if (worksheet) {
    // The condition goes in front of the design query's own ones. The match is on lower-case text
    // with its trailing space, so a design query written otherwise would keep its non-stock items
    // without any error.
    sql = ReplaceFirst(sql, "where ", " where not nonstock and ");
    // The bin becomes the first sort key and the original keys only break ties within a bin. The
    // design query must use the alias a for the table that has binno.
    sql = ReplaceFirst(sql, "order by ", " order by a.binno, ");
  }
  return OpenReportResult(query, sql, Range(run));
}

TLedgerOutcome Barcodes(const TStockReportRun& run, TTabraQuery& query, const TStatus& say) {
  // Zero or a negative number still gives one label per item.
  const int labels = std::max(1, run.Labels);
  SetReportText(repvar::reportname, "repbarcode");
  SetReportText(repvar::str1, "Barcode For Codes " + RangeTitle(run));
  ReportVariables[repvar::int1] = Variant(static_cast<int32_t>(labels));
  SaveReportControl();
  const TLedgerOutcome found = OpenReportResult(query, query.SQLText(), Range(run));
  // With one label the open result is already complete, and an outcome other than Ready is passed
  // on as it is.
  if (found != TLedgerOutcome::Ready || labels == 1) return found;
  // The callback is optional, and calling an empty std::function would throw, hence the test
  // before each message.
  if (say) say("Saving destination table ...");
  // Table 7 collects the labels and table 2 keeps a single copy as the source. Inserting table 7
  // into itself would double the rows on each pass instead of adding one label per item.
  SaveToScratch(query, 7);
  if (say) say("Saving source table ...");
  SaveToScratch(query, 2);
  query.Close();
  // One prepared statement adds the items again for each further label.
  auto insert = NewQuery();
  SetQuerySql(*insert, "insert into " + ScratchTable(7) + " select * from " + ScratchTable(2));
  insert->Prepare();
  // Starts at 2 because table 7 already holds the first label: for 3 labels the insert runs twice.
  for (int k = 2; k <= labels; ++k) {
    if (say) say("Creating Labels # " + std::to_string(k) + " of " + std::to_string(labels) + " ...");
    insert->ExecSQL();
  }
  if (say) say("Extracting records ...");
  insert->UnPrepare();
  insert.reset();
  // Sorting by code brings together the copies that were added pass by pass: B1, B1, B1, B2, B2,
  // B2.
  return OpenReportResult(query, "select * from " + ScratchTable(7) + " order by code ");
}

// Table 7 gathers the period's rows and then one brought-forward row per item. Table 8 first holds
// the sums before the start date, later the row counts per code. Table 2 first holds those sums
// joined to their items, later the final rows. Each reuse comes only after the earlier contents
// have been read.
TLedgerOutcome Movement(const TStockReportRun& run, TTabraQuery& query, const TStatus& say) {
  SetReportText(repvar::reportname, "repstkmove");
  SetReportText(repvar::str1, "Stock Movement Report For Codes " + RangeTitle(run) + " And Dates " +
                                  TitleDate(run.Date1) + " To " + TitleDate(run.Date2) +
                                  (run.Zero ? " (Sep. Pages)" : "") + StaleCostsNote(run));
  ReportVariables[repvar::bool1] = Variant(run.Zero);
  ReportVariables[repvar::bool2] = Variant(true);
  SaveReportControl();
  if (say) say("Extracting ...");
  TSqlArgs args = Range(run);
  args.emplace_back("dDate1", Variant::FromDate(run.Date1));
  args.emplace_back("dDate2", Variant::FromDate(run.Date2));
  SetQuerySql(query, query.SQLText(), args);
  query.Open();
  // Table 7 takes its columns from the design query, which therefore has to supply runqty and
  // runcost for the walk at the end.
  SaveToScratch(query, 7);
  query.Close();
  if (say) say("Brought Forward ...");
  // Each item's sums before the first date, grouped on the movements alone; the item's columns
  // are then joined to one row per item instead of to every movement.
  ExecReportSql("select a.record, a.stkrecno, sum(" + std::string(kSignedQty) + ") as qty, sum(" + kSignedCost +
                    ") as netamt into " + ScratchTable(8) +
                    " from stokmove a where (a.trandate<:dDate1) group by a.stkrecno",
                {{"dDate1", Variant::FromDate(run.Date1)}});
  // The code range is applied here, not in the sums above, so this step drops items outside it.
  // Movements whose item is not found have no code and drop out too.
  ExecReportSql("select a.record, b.code, b.name, b.ums, b.binno, b.nonstock, b.reorder, b.minimum, b.maximum, "
                "b.costmethod, b.packing, b.barcode, c.arpname as supp1, d.arpname as supp2, "
                "sum(a.qty) as qty, sum(a.netamt) as netamt into " + ScratchTable(2) + " from " + ScratchTable(8) +
                    " a left join stokdat b on (a.stkrecno=b.record) left join apdata c on "
                    "(b.supp1recno=c.record) left join apdata d on (b.supp2recno=d.record) where (b.code between "
                    ":cCode1 and :cCode2) group by b.code",
                Range(run));
  // The unit amount is worked back from the sums: 10 pieces worth 50.00 give 5.00 with isin true,
  // and an opening of -5 worth -10.00 gives 2.00 with isin false. The row is dated on the first
  // day, so sortorder 'A', compared before the date, is what sets its place. Items that net to
  // zero get no row.
  ExecReportSql("insert into " + ScratchTable(7) +
                " (record, code, name, ums, binno, nonstock, reorder, minimum, maximum, costmethod, packing, "
                "barcode, supp1, supp2, trandate, ref, \"desc\", sortorder, qty, unitamt, netamt, isin) select "
                "record, code, name, ums, binno, nonstock, reorder, minimum, maximum, costmethod, packing, "
                "barcode, supp1, supp2, cast(" + QuotedStr(DateToIso(run.Date1)) +
                " as date), '*B/F*', '', 'A', qty, if(qty<>0.00,netamt/qty,0.00), netamt, qty>0 from " +
                ScratchTable(2) + " where qty<>0.00 ");
  // An item whose single row nets to nothing is left out. The rows are put in report order only
  // once, when the result opens (no rows at all: no result either).
  ExecReportSql("select code, count(code) as nCount, sum(if(isin,qty,-qty)) as nBal into " + ScratchTable(8) +
                " from " + ScratchTable(7) + " group by code ");
  // A lone brought-forward row stays, since its quantity is never zero. One of -5 has isin false
  // and so a balance of 5, but only zero or not matters here. What goes is a single period row
  // without quantity.
  ExecReportSql("select * into " + ScratchTable(2) + " from " + ScratchTable(7) + " where code in (select code from " +
                ScratchTable(8) + " where (nCount>1) or (nCount=1 and nBal<>0)) ");
  // The running balances, written into the result rows in report order.
  if (OpenEditableResult(query, "select * from " + ScratchTable(2) +
                                    " order by code, sortorder, trandate, isin desc, record ") !=
      TLedgerOutcome::Ready)
    return TLedgerOutcome::NoData;
  if (say) say("Processing ...");
  TField* code = query.FieldByName("code");
  TField* qty = query.FieldByName("qty");
  TField* isin = query.FieldByName("isin");
  TField* unitamt = query.FieldByName("unitamt");
  TField* runqty = query.FieldByName("runqty");
  TField* runcost = query.FieldByName("runcost");
  std::string item;
  TRunningStock running;
  bool any = false;
  // The balances depend on the order of the rows: within an item by sortorder, then date, then
  // receipts before issues on the same day, then record. A receipt of 6 and an issue of 4 on one
  // day therefore run 10, 16, 12, whichever was posted first.
  for (query.First(); !query.Eof(); query.Next()) {
    const std::string c = code->AsString();
    // The flag makes the very first row count as a new item even if its code equals the initial
    // empty item.
    const bool first = !any || c != item;
    any = true;
    item = c;
    running = NextRunningStock(running, first, qty->AsFloat(), isin->AsBoolean(), unitamt->AsFloat());
    // Neither field written here is a sort key, so the update does not change the order being
    // walked.
    query.Edit();
    runqty->SetAsFloat(running.Qty);
    runcost->SetAsFloat(running.Cost);
    query.Post();
  }
  // The walk ends past the last row, so the reader is put back at the start.
  query.First();
  return TLedgerOutcome::Ready;
}

TLedgerOutcome Valuation(const TStockReportRun& run, TTabraQuery& query, const TStatus& say) {
  SetReportText(repvar::reportname, "repstkvalue");
  SetReportText(repvar::str1, "Stock Valuation Report For Codes " + RangeTitle(run) + " And Dates " +
                                  TitleDate(run.Date1) + " To " + TitleDate(run.Date2) + " (Zero C/F Quantities " +
                                  (run.Zero ? "Included" : "Excluded") + ")" + StaleCostsNote(run));
  SaveReportControl();
  // The engine takes no parameter inside a select list's expressions: the start date goes in as
  // a quoted literal of the program's own date.
  const std::string d1 = QuotedStr(DateToIso(run.Date1));
  if (say) say("Extracting ...");
  // Issues are negative in these expressions, so the out columns negate them to show positive
  // figures. The start date belongs to the period, as does the end date. With 10 received at 5.00
  // before it, then 6 received at 6.00 and 4 issued at 5.00, an item gets 10/50.00 brought
  // forward, 6/36.00 in, 4/20.00 out and 12/66.00 carried forward.
  const std::string q = kSignedQty, v = kSignedValue;
  // Each item's split summed on the movements alone, then joined to its item: one look-up of
  // the item per item, not per movement.
  ExecReportSql("select a.stkrecno, sum(if(a.trandate<" + d1 + ", " + q + ", 0.00)) as bfqty, sum(if(a.trandate<" +
                    d1 + ", " + v + ", 0.00)) as bfcost, sum(if(a.trandate>=" + d1 + " and a.isin, " + q +
                    ", 0.00)) as inqty, sum(if(a.trandate>=" + d1 + " and a.isin, " + v +
                    ", 0.00)) as incost, sum(if(a.trandate>=" + d1 + " and not a.isin, -(" + q +
                    "), 0.00)) as outqty, sum(if(a.trandate>=" + d1 + " and not a.isin, -(" + v +
                    "), 0.00)) as outcost, sum(" + q + ") as cfqty, sum(" + v + ") as cfcost into " + ScratchTable(7) +
                    " from stokmove a where a.trandate<=:dDate2 group by a.stkrecno",
                {{"dDate2", Variant::FromDate(run.Date2)}});
  ExecReportSql("select b.code, b.name, b.ums, sum(a.bfqty) as bfqty, sum(a.bfcost) as bfcost, sum(a.inqty) as "
                "inqty, sum(a.incost) as incost, sum(a.outqty) as outqty, sum(a.outcost) as outcost, sum(a.cfqty) "
                "as cfqty, sum(a.cfcost) as cfcost into " + ScratchTable(2) + " from " + ScratchTable(7) +
                    " a left join stokdat b on (a.stkrecno=b.record) where b.code between :cCode1 and :cCode2 and "
                    "not b.nonstock group by b.code ",
                Range(run));
  // A value is shown as zero where its quantity is zero. Items with nothing brought forward, in or
  // out are left out even when zero balances are wanted. One that took in 4 and issued 4 appears
  // only with Zero set.
  if (!OpenIntoScratch(query, "select code, name, ums, bfqty, if(bfqty=0.00, 0.00, bfcost) as bfcost, inqty, if(inqty=0.00, "
                     "0.00, incost) as incost, outqty, if(outqty=0.00, 0.00, outcost) as outcost, cfqty, "
                     "if(cfqty=0.00, 0.00, cfcost) as cfcost from " + ScratchTable(2) +
                         " where (bfqty<>0.00 or inqty<>0.00 or outqty<>0.00) " +
                         (run.Zero ? "" : " and (cfqty<>0.00) ") + " order by code ", {}, 8))
    return TLedgerOutcome::NoData;
  // The carried-forward value follows from the others; written into the scratch copy that the
  // report reads.
  if (say) say("Processing ...");
  // Needed because the step before may have zeroed a value that is still part of the summed total.
  // The row then adds up as printed: 50.00 + 36.00 - 20.00 = 66.00. Rows with no quantity left
  // keep their zero.
  ExecReportSql("update " + ScratchTable(8) + " set cfcost=bfcost+incost-outcost where cfqty<>0.00 ");
  return OpenReportResult(query, "select * from " + ScratchTable(8) + " order by code ");
}

TLedgerOutcome ReceiptsFromSuppliers(const TStockReportRun& run, TTabraQuery& query) {
  SetReportText(repvar::reportname, "reprctsupp");
  SetReportText(repvar::str1, "Receipts From Suppliers Report For Creditor Codes " + RangeTitle(run) +
                                  " And Dates From " + TitleDate(run.Date1) + " To " + TitleDate(run.Date2));
  SaveReportControl();
  // The range holds creditor codes here, bound under the names this design query uses.
  return OpenReportResult(query, query.SQLText(),
                          {{"cArpcode1", Variant(run.Code1)},
                           {"cArpcode2", Variant(run.Code2)},
                           {"dDate1", Variant::FromDate(run.Date1)},
                           {"dDate2", Variant::FromDate(run.Date2)}});
}

}  // namespace

// Keep this list in step with the switch in ProduceStockReportData, which throws for a code it
// does not handle.
bool IsStockReportCode(int code) {
  switch (code) {
    case code::StockDataListPrint:
    case code::StocktakeWorksheetPrint:
    case code::BarcodesPrint:
    case code::StockMovementReportPrint:
    case code::StockValuationReportPrint:
    case code::ReceiptsFromSuppliersReportPrint: return true;
    default: return false;
  }
}

bool StockCostsOutOfDate(const std::string& code1, const std::string& code2) {
  auto q = NewQuery();
  SetQuerySql(*q, "select count(*) as n from stokdat where rfshcost and code between :cCode1 and :cCode2 ",
              {{"cCode1", Variant(code1)}, {"cCode2", Variant(code2)}});
  q->Open();
  return !q->Eof() && q->FieldByName("n")->AsInteger() > 0;
}

std::string StockCodeOrBarcode(const std::string& text) {
  // Without this, an empty text could match an item with a blank barcode and come back as that
  // item's code.
  if (text.empty()) return text;
  auto q = NewQuery();
  // The code is tried first, so a text that is one item's code and another's barcode keeps its
  // meaning as a code.
  SetQuerySql(*q, "select record, code from stokdat where code=:cText", {{"cText", Variant(text)}});
  q->Open();
  if (!q->Eof()) return text;
  SetQuerySql(*q, "select record, code from stokdat where barcode=:cText", {{"cText", Variant(text)}});
  q->Open();
  // If several items share the barcode, the first row returned decides, and the query sets no
  // order.
  return q->Eof() ? text : q->FieldByName("code")->AsString();
}

TRunningStock NextRunningStock(const TRunningStock& before, bool first, double qty, bool isin, double unitamt) {
  TRunningStock r = first ? TRunningStock{} : before;
  // Only isin gives the direction. A brought-forward shortfall already has a negative quantity,
  // and negating it again would turn -5 into 5.
  const double q = isin ? std::fabs(qty) : -std::fabs(qty);
  const double v = RoundAmount(2, false, unitamt * q);
  // Stock that was empty before this row starts its cost afresh.
  r.Cost = RoundAmount(2, false, r.Qty) == 0.0 ? v : r.Cost + v;
  // Added only after the cost, because the cost line above must see the quantity before this row.
  r.Qty += q;
  // Emptied stock drops whatever cost is left: 12 pieces costing 66.00 issued at 5.00 would
  // otherwise leave 6.00 on no stock. The quantity is rounded for the test because adding doubles
  // can leave a tiny remainder.
  if (RoundAmount(2, false, r.Qty) == 0.0) r.Cost = 0;
  return r;
}

TLedgerOutcome ProduceStockReportData(const TStockReportRun& run, TTabraQuery& query, const TStatus& status) {
  // A named local, so the scope lasts until the report is built and covers all the scratch-table
  // steps.
  const TCompanyWorkScope scope;
  switch (run.Code) {
    case code::StockDataListPrint:
    case code::StocktakeWorksheetPrint: return StockList(run, query);
    case code::BarcodesPrint: return Barcodes(run, query, status);
    case code::StockMovementReportPrint: return Movement(run, query, status);
    case code::StockValuationReportPrint: return Valuation(run, query, status);
    case code::ReceiptsFromSuppliersReportPrint: return ReceiptsFromSuppliers(run, query);
    default: throw std::invalid_argument("not a stock report code: " + std::to_string(run.Code));
  }
}

}  // namespace tb
