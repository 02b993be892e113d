// Table integrity check and structure upgrade of a company directory.
//
// CheckTablesAndUpgrade keeps a company directory usable across program versions: every table
// file is test-opened and the damaged ones repaired (REPAIR TABLE ... FORCEINDEXREBUILD), and
// when the directory was last opened by another program version (or the caller forces it) the
// old tables are brought to the current layout by a fixed list of steps: columns added when
// missing or redefined, indexes created when missing, the open-item index of the ledgers rebuilt
// when it is missing, three primary indexes moved from the engine's row number to `record`, and
// the payment types refreshed from the e-invoice payment modes. Every step can run again without
// harm, so an upgrade that failed part-way (or was killed) completes when it runs again.
//
// VerifyCompanyTables runs the whole chain for another company directory: missing tables and
// missing code tables, the integrity check and upgrade when its version file says so, and a test
// opening of every table with the first-run rows.
//
// The check runs on "MyData", or on "MyTempData" while another company is verified (settings
// slot CurrentTranType = "verifycompany"). Progress texts go to whichever of the splash window
// and the company-list window has registered (SetTableCheckProgress).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tb {

class TTabraDatabase;

// Where the check reports its progress; each member may be empty.
struct TTableCheckProgress {
  // The splash window's status line, its gauge (shown or hidden) and the gauge's position.
  std::function<void(const std::string& text)> SplashText;
  std::function<void(bool visible)> SplashGaugeVisible;
  std::function<void(int percent)> SplashGauge;
  // The company-list window's status panel and gauge.
  std::function<void(const std::string& text)> StatusText;
  std::function<void(int percent)> StatusGauge;
};
// Registers the sinks (the splash at start-up, the company-list window while it is open);
// an empty value unregisters.
void SetTableCheckProgress(TTableCheckProgress progress);

// The integrity check, then the upgrade when "version.chk" of the data directory does not hold
// ProgramVersion or forceUpgrade is set. forceRepair repairs every table, not only those whose
// index file is missing. Errors of the upgrade part propagate (the steps after a failing one do
// not run); a table that cannot be repaired is reported and the check goes on.
void CheckTablesAndUpgrade(bool showOnSplash, bool forceRepair, bool forceUpgrade);

// The chain for the directory of `database` (the company-list operations pass "MyTempData"):
// always true; errors propagate.
bool VerifyCompanyTables(TTabraDatabase& database);

// The upgrade part's steps that are plain statement texts, in order (for the log and the tests):
// the progress text and the statement texts of each execution.
struct TUpgradeStep {
  std::string Progress;
  std::vector<std::string> Executions;
};
std::vector<TUpgradeStep> UpgradeStatements();

}  // namespace tb
