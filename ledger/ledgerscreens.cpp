#include "ledger/ledgerscreens.h"

#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "ledger/arpglb.h"
#include "ledger/arpgldet.h"
#include "ledger/bankrec.h"
#include "ledger/budget.h"
#include "ledger/chqscreens.h"
#include "ledger/drilldown.h"
#include "ledger/glcode.h"
#include "ledger/glob.h"
#include "ledger/globdet.h"
#include "ledger/gltranb.h"
#include "ledger/gltrand.h"
#include "ledger/gltypedet.h"
#include "ledger/maingl.h"
#include "ledger/pvr.h"
#include "ledger/seleinv.h"
#include "ledger/seleinvadd.h"
#include "ledger/taxdet.h"
#include "platform/ui/frontend.h"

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
  RegisterForm<TfrmGltranb>("TfrmGltranb");
  RegisterForm<TfrmGltrand>("TfrmGltrand");
  RegisterForm<TfrmArpglb>("TfrmArpglb");
  RegisterForm<TfrmArpgldet>("TfrmArpgldet");
  RegisterForm<TfrmSeleinv>("TfrmSeleinv");
  RegisterForm<TfrmSeleinvadd>("TfrmSeleinvadd");
  RegisterChequeScreens();
  RegisterForm<TfrmBankrec>("TfrmBankrec");
  RegisterForm<TfrmPvr>("TfrmPvr");
  RegisterForm<TfrmDrilldown>("TfrmDrilldown");
}

}  // namespace tb::ledger
