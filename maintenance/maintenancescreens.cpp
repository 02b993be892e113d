#include "maintenance/maintenancescreens.h"

#include "app/forms/screens.h"

namespace tb::maintenance {

void RegisterMaintenanceScreens() {
}

}  // namespace tb::maintenance
