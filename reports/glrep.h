// The data of the ledger report dialog's general-ledger reports: the chart of accounts, the trial
// balance, the group report, the general ledger, the trend analysis, the list of GL account
// balances and the GL transactions with tax codes. Balances are never stored: every figure is a
// sum over `gledger`, aggregated in SQL into this workstation's scratch tables (settings slots
// TempTable2, 3, 7 and 8); only the trend analysis walks the postings, once, in account order.
// Each run writes its report variables (repctrl) and leaves its result open in the query given
// (the dialog's report query).
//
//   TGlReportRun run;
//   run.Code = code::TrialBalancePrint;  // Code1/Code2 "!!"/"zz", Date1, Date2 as read
//   if (ProduceGlReportData(run, dtaQry->Query("qryTb")) == TLedgerOutcome::Ready) ...
//
// User-interface thread.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"
#include "reports/repsteps.h"

namespace tb {

class TTabraQuery;

// The choices of the dialog's "Filter B&y:" box, in order; the filter key is the first two
// characters in upper case ("NO" filters nothing).
extern const std::array<const char*, 7> kGlTypeFilters;
std::string GlTypeFilterKey(const std::string& choice);

// The selection of a run, as the dialog read it. Date1 is also the as-at date of the codes with
// a single date.
// Zero: "Consolida&te Codes" (trend) / "Separate Pa&ge For Each Code" (tax codes).
struct TGlReportRun : TReportRun {
  std::string TypeKey = "NO";  // the general ledger and the trend analysis
  bool Unpaid = false;         // "Print F&ull Descriptions"
  bool Orderbyinv = false;     // "Separate Pa&ge For Each Code"
  bool Summary = false;        // "Order B&y Tran. Ref. Followed By Additional Ref."
  TDateTime FirstFiscal = 0;   // the group report's first fiscal date
};

// True for the seven codes produced here.
bool IsGlReportCode(int code);

// The hint of the account balances' group code field when it is left with `text`: empty for an
// empty text or a code of the chart of accounts, else "Group code is not valid".
std::string GroupCodeFieldCheck(const std::string& text);
// True for the codes that carry profit-and-loss balances to the retained-earnings account.
bool NeedsRetainedEarnings(int code);

// The trend analysis' window for an as-at date: key 0 the month before M1, keys 1..24 the months
// M1 to the as-at month ("yyyy/mm"), and the labels sstr0..sstr24 ("OB", "Apr '22", ...).
struct TTrendWindow {
  TDateTime M1 = 0;
  std::array<std::string, 25> Keys;
  std::array<std::string, 25> Labels;
};
TTrendWindow TrendWindow(TDateTime asAt);
// The column (0..24) a posting of that date falls in.
int TrendColumn(const TTrendWindow& w, TDateTime date);

// Runs the data step of the code into `query`, left open on the result when Ready. `status`
// receives the status-bar texts.
TLedgerOutcome ProduceGlReportData(const TGlReportRun& run, TTabraQuery& query,
                                   const std::function<void(const std::string&)>& status = {});

}  // namespace tb
