// The cheque-writing screens (the bank form and the writing dialog), registered by their form
// class in the screen registry; part of RegisterLedgerScreens. User-interface thread.
#pragma once

namespace tb::ledger {

void RegisterChequeScreens();

}  // namespace tb::ledger
