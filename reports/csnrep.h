// The data of the consignment reports of the report dialog: the consignment status report of the
// debtors' and of the creditors' side, and the five consignment document lists.
//
//  - Status: one row per consignment line ("A", with the delivered or received quantity) and per
//    invoiced sale or return against it ("B"), gathered in this workstation's scratch table 1;
//    summary (per party, consignment and stock code) or detailed. Only invoiced debtor sales and
//    creditor sale lines carrying an invoice count. "Omit Completed" leaves out a consignment
//    only when every one of its lines is settled (delivered = sold + returned per stock code).
//  - Lists: the document lines of the kind by number range or by date range; a number range
//    takes every date (up to 31/12/2999).
// Each run writes its report variables (repctrl) first and leaves its result open on the query
// given.
//
// User-interface thread.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"

namespace tb {

class TTabraQuery;
class TfrmReports;

struct TCsnReportRun {
  int Code = 0;
  std::string Start = "!!", End = "zz";    // party codes (status) or document numbers (lists)
  std::string Stock1 = "!!", Stock2 = "zz";  // status: stock codes
  TDateTime Date1 = 0, Date2 = 0;          // lists
  bool Summary = true, OmitCompleted = true, SeparatePage = false;  // status
  bool ByDate = false;                                              // lists: "&Order By Date"
};

// The seven codes produced here.
const std::vector<int>& ConsignmentReportCodes();

// The data of the run on the query (qryCsnstat for the status, qryCsnslst for the lists).
TLedgerOutcome ProduceConsignmentReportData(const TCsnReportRun& run, TTabraQuery& query);

// The dialog's producer of those codes.
bool ProduceConsignmentReport(TfrmReports& d);

void RegisterConsignmentReports();

}  // namespace tb
