#include "ledger/ledgerscreens.h"

#include "app/forms/screens.h"
#include "ledger/budget.h"
#include "ledger/glcode.h"
#include "ledger/glob.h"
#include "ledger/globdet.h"
#include "ledger/gltypedet.h"
#include "ledger/maingl.h"
#include "ledger/taxdet.h"

namespace tb::ledger {

void RegisterLedgerScreens() {
  // One form, two lists: the Tag of the opening command chooses chart or bank accounts.
  RegisterScreen("TfrmMaingl", [](int32_t tag) {
    auto form = TForm::Create<TfrmMaingl>(MainglModeOf(tag));
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
  });
  RegisterForm<TfrmGlcode>("TfrmGlcode");
  RegisterForm<TfrmTaxdet>("TfrmTaxdet");
  RegisterForm<TfrmGltypedet>("TfrmGltypedet");
  RegisterForm<TfrmGlob>("TfrmGlob");
  RegisterForm<TfrmGlobdet>("TfrmGlobdet");
  RegisterForm<TfrmBudget>("TfrmBudget");
}

}  // namespace tb::ledger
