#include "maintenance/maintenancescreens.h"

#include "app/forms/screens.h"
#include "maintenance/acatdet.h"
#include "maintenance/rebuild.h"

namespace tb::maintenance {

void RegisterMaintenanceScreens() {
  RegisterRebuildScreen();
  RegisterAcatdetScreen();
}

}  // namespace tb::maintenance
