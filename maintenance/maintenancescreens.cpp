/*
 * Puts the area's screens into the registry by calling the registration function that each
 * screen's own unit provides. A screen missing from this list could not be opened by its name,
 * although it would still compile and link.
 */
#include "maintenance/maintenancescreens.h"

#include "app/forms/screens.h"
#include "maintenance/acatbrow.h"
#include "maintenance/acatdet.h"
#include "maintenance/assetbrow.h"
#include "maintenance/assetdet.h"
#include "maintenance/asstranb.h"
#include "maintenance/closegl.h"
#include "maintenance/lastyear.h"
#include "maintenance/compdpn.h"
#include "maintenance/rebuild.h"

namespace tb::maintenance {

void RegisterMaintenanceScreens() {
  RegisterRebuildScreen();
  RegisterAcatdetScreen();
  RegisterAcatbrowScreen();
  RegisterAssetdetScreen();
  RegisterAssetbrowScreen();
  RegisterCompdepnScreen();
  RegisterAsstranbScreen();
  RegisterCloseglScreen();
  RegisterLastyearScreen();
}

}  // namespace tb::maintenance
