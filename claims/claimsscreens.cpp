/*
 * Registers the claims forms under their class names, so that a screen can be opened by a name
 * string; detail forms that need a mode and a record, such as TfrmEmpdet, are created by their
 * lists instead.
 */
#include "claims/claimsscreens.h"

#include "app/forms/screens.h"
#include "claims/empbrow.h"
#include "claims/exbrow.h"
#include "claims/excdet.h"
#include "claims/exdate.h"
#include "claims/exlimitd.h"
#include "claims/expost.h"
#include "claims/exverify.h"
#include "claims/paymap.h"
#include "claims/wbrow.h"
#include "claims/wcbill.h"
#include "claims/wcdet.h"
#include "claims/wdet.h"

namespace tb::claims {

void RegisterClaimScreens() {
  RegisterForm<TfrmExlimitdet>("TfrmExlimitdet");
  RegisterForm<TfrmExbrow>("TfrmExbrow");
  RegisterForm<TfrmExdate>("TfrmExdate");
  RegisterForm<TfrmExcdet>("TfrmExcdet");
  RegisterForm<TfrmExverify>("TfrmExverify");
  RegisterForm<TfrmExpost>("TfrmExpost");
  // TfrmWbrow is created with a module code, so it is registered by a function of its own.
  RegisterWbrowScreen();
  RegisterWcbillScreens();
  RegisterForm<TfrmWcdet>("TfrmWcdet");
  RegisterForm<TfrmWdet>("TfrmWdet");
  RegisterForm<TfrmPaymap>("TfrmPaymap");
  RegisterForm<TfrmEmpbrow>("TfrmEmpbrow");
  RegisterForm<TfrmIdbrow>("TfrmIdbrow");
}

}  // namespace tb::claims
