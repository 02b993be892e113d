// The data of the ledger report dialog's letters, labels and smaller ledger lists: reminder
// letters, mailing labels, the fastest and slowest paying debtors, account balances, outstanding
// invoices, the payment history statement, the GST verification status, the profit analysis by
// invoice and the GL transactions with non-normal GST selections. Each run writes its report
// variables (repctrl) and leaves its result open in the dialog's report query, computing in this
// workstation's scratch tables where it must.
//
//   TLedgerListRun run;
//   run.Code = code::ReminderLettersPrint;  // Code1/Code2 "!!"/"zz", dates, reminder inputs
//   if (ProduceLedgerListData(run, dtaQry->Query("qryRmd")) == TLedgerOutcome::Ready) ...
//
// User-interface thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "reports/ledgerrep.h"
#include "reports/repsteps.h"

namespace tb {

class TTabraQuery;

struct TLedgerListRun : TReportRun {
  // Reminder letters: letter date, by days (else by amount), the limit, letter 1..3, letterhead.
  TDateTime RemindDate = 0;
  bool ByDays = true;
  int64_t Limit = 60;
  int LetterNo = 1;
  bool Letterhead = false;
  bool Email = false;  // the output is e-mail
};

// The codes produced here.
const std::vector<int>& LedgerListCodes();

// A reminder group's bucket: 5 (overdue) or 1. `days` counts the first row's own day; by amount
// the first row's debit is taken to the whole number, halves to the even one.
int ReminderBucket(bool byDays, int64_t limit, int days, double firstDebit);

TLedgerOutcome ProduceLedgerListData(const TLedgerListRun& run, TTabraQuery& query,
                                     const std::function<void(const std::string&)>& status = {});

void RegisterLedgerLists();

}  // namespace tb
