// The data of the debtors' and creditors' ledgers, the debtors' statement of account and the two
// ageing reports. Every run reads the party ledger (arledger / apledger) up to the ending date
// into this workstation's scratch tables (settings slots TempTable1..8), drops the parties whose
// balance is zero, and then either ages the open items into day and month buckets or lists the
// rows (summarised per invoice, or in detail after a "*B/F*" balance), leaving the result open in
// the report query the dialog prints. The statement also rewrites the company table `stmtage`
// (one aged balance per debtor, read beside the statement), in one transaction and only while
// this run holds the company's statement lock.
//
//   TLedgerRun run{code::DebtorsLedgerPrint, "!!", "zz", d1, d2};
//   TLedgerOutcome r = ProduceLedgerData(run, dtaQry->Query("qryDlgr"), status);
//
// User-interface thread; the report variables (repctrl) are written by the run.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/datetime.h"
#include "reports/ledgerage.h"

namespace tb {

class TTabraQuery;

inline constexpr const char* SNoDataInCriteria = "No data available within criteria selected";
inline constexpr const char* SNoDataAfterProcessing = "No data available after processing";
inline constexpr const char* SStatementRunBusy =
    "Debtors' statements are being printed at another workstation. Please try again when that "
    "run has finished.";

// The selection of a run, as the dialog read it.
struct TLedgerRun {
  int Code = 0;
  std::string Code1 = "!!", Code2 = "zz";
  TDateTime Date1 = 0, Date2 = 0;
  bool Unpaid = false;      // chkUnpaid: summarised (ticked and hidden on the ageing)
  bool Orderbyinv = false;  // chkOrderbyinv
  bool Summary = false;     // chkSummary
  bool Zero = false;        // chkZero ("Separate Pa&ge For Each Code" on the ageing)
};

enum class TLedgerOutcome : uint8_t { Ready, NoData, NoDataAfter };

// True for the five codes produced here.
bool IsLedgerDataCode(int code);

// The company's statement lock: one statement run at a time per company. Held by an
// open-file-description lock on "stmtage.run" in the data directory, so a run killed by any means
// frees it.
class TStatementRunLock {
 public:
  ~TStatementRunLock();
  TStatementRunLock(const TStatementRunLock&) = delete;
  TStatementRunLock& operator=(const TStatementRunLock&) = delete;
  // Null while another run (of this or any process) holds it.
  static std::unique_ptr<TStatementRunLock> TryAcquire(const std::string& dataDir);

 private:
  explicit TStatementRunLock(int handle) : handle_(handle) {}
  int handle_;
};

// Runs the data step of the code into `query` (the dialog's report query; left open on the
// result when Ready). `status` receives the status-bar texts ("Saving ...", "Ageing ..."). The
// statement needs the caller to hold the statement lock for as long as the result is printed.
TLedgerOutcome ProduceLedgerData(const TLedgerRun& run, TTabraQuery& query,
                                 const std::function<void(const std::string&)>& status = {});

// The aged balance of one debtor's items, as the statement computes it: each item (invref group)
// aged by its date (an invoice row's date wins), then the credits allocated. Amounts in cents.
struct TAgedItem {
  TDateTime Date = 0;
  int64_t Amount = 0;
};
TAgedBalance AgeStatementItems(const std::vector<TAgedItem>& items, TDateTime endDate,
                               const TDayLimits& limits, const TMonthKeys& keys);

}  // namespace tb
