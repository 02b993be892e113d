#include "statements/statementsscreens.h"

#include "app/forms/screens.h"
#include "statements/bspl.h"

namespace tb::statements {

void RegisterStatementScreens() {
  RegisterForm<TfrmBspl>("TfrmBspl");
}

}  // namespace tb::statements
