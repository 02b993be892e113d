/*
 * Ties the two cheque form classes to the names the screen registry knows them by.
 */
#include "ledger/chqscreens.h"

#include "app/forms/screens.h"
#include "ledger/cwbank.h"
#include "ledger/maingl.h"
#include "ledger/prnchq.h"

namespace tb::ledger {

void RegisterChequeScreens() {
  RegisterForm<TfrmCwbank>(kBankAccountForm);
  RegisterForm<TfrmPrnchq>("TfrmPrnchq");
}

}  // namespace tb::ledger
