// The data of the ledger report dialog's stock reports: the stock data list and the stocktake
// worksheet, barcodes, the stock movement report with its brought-forward rows and running
// quantity and cost, the stock valuation report and the receipts from suppliers. Sums and splits
// run in SQL into this workstation's scratch tables (TempTable2, 7 and 8); the movement report
// walks its result once to write the running balances into the result rows, never into company
// tables. Each run writes its report variables (repctrl) and leaves its result open in the
// query given (the dialog's report query).
//
//   TStockReportRun run;
//   run.Code = code::StockMovementReportPrint;  // Code1/Code2 "!!"/"zz", Date1, Date2 as read
//   if (ProduceStockReportData(run, dtaQry->Query("qrystkmv")) == TLedgerOutcome::Ready) ...
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>

#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"
#include "reports/repsteps.h"

namespace tb {

class TTabraQuery;

// Zero: the code's chkZero (detailed list, no quantities, separate pages, zero C/F included).
struct TStockReportRun : TReportRun {
  int Labels = 1;  // barcodes: labels per item
  // The movement and valuation reports: the costs of movements posted since the last stock-cost
  // refresh were left as posted, and the heading says so.
  bool CostsNotRefreshed = false;
};

// Whether an item in the code range (non-stock ones included) has movements posted or reversed
// since the stock-cost refresh last revalued it: the item's `rfshcost` flag, which every stock
// posting sets and only a refresh that replayed the item clears.
bool StockCostsOutOfDate(const std::string& code1, const std::string& code2);

// True for the six codes produced here.
bool IsStockReportCode(int code);

// The item's code for a stock code field's text: the text itself when an item has that code,
// else the code of the item with that barcode, else the text unchanged.
std::string StockCodeOrBarcode(const std::string& text);

// One row of the movement report in order: its running quantity and cost after it, from the
// state before it (`first`: the item's first row). Quantities and values signed by `isin`.
struct TRunningStock {
  double Qty = 0, Cost = 0;
};
TRunningStock NextRunningStock(const TRunningStock& before, bool first, double qty, bool isin, double unitamt);

TLedgerOutcome ProduceStockReportData(const TStockReportRun& run, TTabraQuery& query,
                                      const std::function<void(const std::string&)>& status = {});

}  // namespace tb
