#include "claims/claimsscreens.h"

#include "app/forms/screens.h"

namespace tb::claims {

void RegisterClaimScreens() {
}

}  // namespace tb::claims
