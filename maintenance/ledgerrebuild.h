// The rebuild of the ledgers: every posted row is removed (opening balances, external GL rows and
// bank-reconciliation marks kept), orphaned documents are given a batch of their module, and
// every GL transaction, document, stock adjustment, opening stock, cost and asset transaction is
// posted again through the shared posting primitives. The validation follows it in the same run.
//
// Reports through the run's log as the validation does; runs without a transaction on "MyData"
// while RebuildRunning is set; a failing statement or posting passes on and ends the run.
#pragma once

#include "maintenance/ledgervalidate.h"

namespace tb::maintenance {

// Not built yet: raises std::logic_error with SNotAvailable, so a rebuild run ends as a failed
// run (reported, nothing removed) instead of claiming a rebuild that did not happen.
void RebuildLedgers(TRunLog& log, const TValidationSwitches& on);

}  // namespace tb::maintenance
