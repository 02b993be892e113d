// The data of the ledger report dialog's asset, expense-claim and warranty lists: parameterised
// queries over the asset register and its ledger, the expense limits and claims and the
// warranties and their claims. The expense limits list adds what each employee has claimed
// against the limit's account within the limit's own period, and the 12 month depreciation list
// each asset's monthly charges as the depreciation run makes them, both written into the result
// rows only.
// Each run writes its report variables (repctrl) and leaves its result open in the query given
// (the dialog's report query).
//
//   TListReportRun run;
//   run.Code = code::WarrantyClaimsListPrint;  // Code1/Code2 "!!"/"zz", Date1, Date2 as read
//   if (ProduceListReportData(run, dtaQry->Query("qryWclist")) == TLedgerOutcome::Ready) ...
//
// User-interface thread.
#pragma once

#include <string>

#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"
#include "reports/repsteps.h"

namespace tb {

class TTabraQuery;

// Zero: warranty list by purchase dates; warranty claims all until date 2.
using TListReportRun = TReportRun;

// True for the codes produced here.
bool IsListReportCode(int code);

TLedgerOutcome ProduceListReportData(const TListReportRun& run, TTabraQuery& query);

}  // namespace tb
