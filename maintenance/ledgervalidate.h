// The validation of the ledgers: every document and GL transaction is checked on its own and
// every ledger against the documents and transactions that feed it. Each document's verdict goes
// into its `valerror` column (empty when it passed), and every fault is recorded as a row of the
// table `valerror` (whole-ledger faults with the kind "MISC", record 0 and no reference), the
// source of the validation error list.
//
// Each step writes one log line that ends "Done" when the step ends, followed by
// " (Errors encountered)" (or the step's own suffix) when it found faults; a whole-ledger fault
// is added after it as a line of its own starting "<ERROR> ". The checks report and never stop
// the run; a failing statement passes on.
//
// Runs on "MyData" (session "Default"); the verdicts and rows of valerror of a walk over many
// rows are written in transactions of their own over the walk's tables, each for up to 1,000
// writes and a quarter of a second (a failure rolls back the writes of its transaction and passes
// on); every other statement is written at once. It uses only its own queries and table
// objects, and reports through TRunLog, so it may run on a worker thread while the
// user-interface thread leaves the engine alone.
#pragma once

#include <cstdint>
#include <string>

namespace tb::maintenance {

// Where a run reports: the status line, the log, the gauge and the error list's button. A
// form hands each call to its user-interface thread; a test records them.
class TRunLog {
 public:
  virtual ~TRunLog() = default;
  virtual void Status(const std::string& text) = 0;
  // A new line of the log.
  virtual void AddLine(const std::string& text) = 0;
  // The last line of the log gets "Done" and the suffix.
  virtual void FinishLine(const std::string& suffix) = 0;
  // "max": the gauge's maximum becomes value; "prg": its position; "done": full.
  virtual void Gauge(const std::string& command, int64_t value) = 0;
  // While on, the gauge follows the percentage of the running statement.
  virtual void QueryProgress(bool on) = 0;
  // The running statement's percentage (only while QueryProgress is on).
  virtual void StatementProgress(int percent) = 0;
  // Whether the table `valerror` now has rows.
  virtual void ErrorListChanged(bool hasRows) = 0;
};

// The module switches and settings a validation reads.
struct TValidationSwitches {
  bool Gl = true, Dl = true, Cl = true, Sl = true, Csn = true, Csnc = true;
  bool Gst = true;                // the company charges GST
  std::string ClearedRowsTable;   // this workstation's scratch table
  // From the module switches and settings slots of this session.
  static TValidationSwitches FromSettings();
};

// Runs every validation step in order; true when any step found a fault. afterRebuild puts an
// empty line before the first step's.
bool ValidateLedgers(TRunLog& log, const TValidationSwitches& on, bool afterRebuild);

}  // namespace tb::maintenance
