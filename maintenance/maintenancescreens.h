// The screens of the ledger maintenance, year-end and fixed assets area, registered by their form class in the screen registry
// (app/forms/screens.h) so that the main window's commands and the other areas open them by name.
// Called once at start-up (and by tests), on the user-interface thread.
#pragma once

namespace tb::maintenance {

void RegisterMaintenanceScreens();

}  // namespace tb::maintenance
