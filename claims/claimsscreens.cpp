#include "claims/claimsscreens.h"

#include "app/forms/screens.h"
#include "claims/exlimitd.h"

namespace tb::claims {

void RegisterClaimScreens() {
  RegisterForm<TfrmExlimitdet>("TfrmExlimitdet");
}

}  // namespace tb::claims
