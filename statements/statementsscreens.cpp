/*
 * Registers the two statement forms under their class names, then the financial statement reports,
 * in one call.
 */
#include "statements/statementsscreens.h"

#include "app/forms/screens.h"
#include "statements/bspl.h"
#include "statements/finstmtprint.h"
#include "statements/formed.h"

namespace tb::statements {

void RegisterStatementScreens() {
  RegisterForm<TfrmBspl>("TfrmBspl");
  RegisterForm<TfrmFormed>("TfrmFormed");
  RegisterFinancialStatementReports();
}

}  // namespace tb::statements
