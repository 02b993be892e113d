#include "statements/statementsscreens.h"

#include "app/forms/screens.h"

namespace tb::statements {

void RegisterStatementScreens() {
}

}  // namespace tb::statements
