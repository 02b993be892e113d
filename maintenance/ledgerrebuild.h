// The rebuild of the ledgers: every posted row is removed (opening balances, external GL rows and
// bank-reconciliation marks kept), orphaned documents are given a batch of their module, and
// every GL transaction, document, stock adjustment, opening stock, cost and asset transaction is
// posted again through the shared posting primitives. The validation follows it in the same run.
//
// Reports through the run's log as the validation does; a failing statement or posting passes on
// and ends the run with nothing of the rebuild written.
#pragma once

#include <string>
#include <vector>

#include "maintenance/ledgervalidate.h"

namespace tb::maintenance {

// The tables a rebuild rewrites, all in the one transaction of the run.
const std::vector<std::string>& RebuildTables();

// Removes every posted row (opening balances, external GL rows, bank marks and the rows of the
// sources not posted again here kept), gives orphaned documents the lowest batch of their module
// (a module without batch keeps them, for the validation to list), posts every GL transaction,
// document, stock adjustment, opening stock line and asset line again through the posting
// routines their saves use (an invoice generated from consignment sales also its "CSNS"
// movements, through the routine the generation uses), recomputes the remaining amounts and the stock costs, and puts the
// bank marks back: one saved mark on one re-posted row of the same type, source, account and
// amounts. All of it is one transaction on "MyData": a failure (or a killed process) leaves the
// ledgers as they were. Raises on failure.
void RebuildLedgers(TRunLog& log, const TValidationSwitches& on);

}  // namespace tb::maintenance
