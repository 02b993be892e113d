// The data of the report dialog's sales analyses, debtors' and creditors' lists, stock lists and
// stock reports, price-table list and asset reports: each code's titles (report variables) and
// the rows of its data query, summed in SQL into this workstation's scratch tables where a code
// sums or adjusts. The rules that need no dialog are free functions here; the producers are
// registered with the dialog by RegisterListsAndAnalyses.
//
//   TSalesAnalysisChoice c{code::SalesAnalysisByDebtorsPrint, true, true, false};
//   SalesAnalysisTitle(c, "!!", "zz", d1, d2);  // "Summary Sales Analysis Report By Debtors ..."
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"

namespace tb {

class TTabraQuery;

// The criteria boxes of a sales analysis: summary, ascending amount, by code (or date).
struct TSalesAnalysisChoice {
  int Code = 0;
  bool Summary = true;
  bool Ascending = true;
  bool ByCode = false;
};

// True for the eight sales analyses of one group (4000000 to 4000035, not 4000003).
bool IsSalesAnalysisCode(int code);
// "(C)", "(A)" or "(D)".
std::string SalesAnalysisOrderMark(const TSalesAnalysisChoice& c);
// str1 of a sales analysis; start and end as the ranges read them ("!!"/"zz" for empty).
std::string SalesAnalysisTitle(const TSalesAnalysisChoice& c, const std::string& start, const std::string& end,
                               TDateTime date1, TDateTime date2);
// The summary's SQL (grouped, ordered by amount or by code); empty for the credit-card analysis.
std::string SalesAnalysisSummarySql(const TSalesAnalysisChoice& c);
// The detailed list's SQL.
std::string SalesAnalysisDetailSql(int code);

// Stores the analysis's report variables and opens its rows (summed and without empty groups for
// a summary) on `query`; false (query closed) without rows. progress: the engine's percentage.
bool SalesAnalysisData(TSalesAnalysisChoice c, const std::string& start, const std::string& end, TDateTime date1,
                       TDateTime date2, TTabraQuery& query, const std::function<void(int)>& progress = {});

// The listed debtor codes (non-empty edits in order) joined as "_" + code + "_".
std::string DebtorCodeList(const std::vector<std::string>& codes);

// One receipt row of the expiry report: its item and the quantity not yet issued.
struct TExpiryRow {
  int Item = 0;
  double Qty = 0;
};
// Uses up each item's issued quantity from its receipts in the order given (earliest expiry
// first within an item); an item without receipts consumes nothing.
void ConsumeIssues(std::vector<TExpiryRow>& receipts, const std::vector<TExpiryRow>& issues);

// str1 of the price-table list for the order (0 debtor, 1 stock, 2 salesman).
std::string PriceTableListTitle(int order, const std::string& arp1, const std::string& arp2,
                                const std::string& stk1, const std::string& stk2, const std::string& sp1,
                                const std::string& sp2);

class TfrmReports;
// The data production of the dialog's code (its Tag): report variables stored, the code's data
// query open with its rows and the main pipeline set; false (after saying so) without rows.
bool ProduceListsAndAnalyses(TfrmReports& d);
// The codes produced here.
std::vector<int> ListsAndAnalysesCodes();

// Registers the producers of the codes above with the report dialog.
void RegisterListsAndAnalyses();

}  // namespace tb
