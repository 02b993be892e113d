// The screens that exist, registered under their form classes for the command table.
#include <memory>

#include "app/data/dtaqry.h"
#include "app/data/dtaqry3.h"
#include "app/forms/helpform.h"
#include "app/helpers/modulecodes.h"
#include "company/backup.h"
#include "company/impeinv.h"
#include "company/impubs.h"
#include "company/impzk.h"
#include "company/maincomp.h"
#include "company/reset.h"
#include "claims/claimsscreens.h"
#include "documents/documentsscreens.h"
#include "ledger/ledgerscreens.h"
#include "maintenance/maintenancescreens.h"
#include "reports/repcon.h"
#include "reports/repdlgr.h"
#include "reports/reports.h"
#include "reports/reportsscreens.h"
#include "platform/ui/frontend.h"
#include "reports/updrep.h"
#include "statements/statementsscreens.h"
#include "stock/stockscreens.h"
#include "shell/chdmod.h"
#include "shell/commands.h"
#include "shell/devtools.h"
#include "shell/dispatch.h"
#include "shell/update.h"
#include "shell/users.h"

namespace tb::shell {

namespace {

// The detail form the Add button of a code look-up opens, by the look-up's add code. A code
// whose form is not here (or not registered) answers SNotAvailable, as a menu command does.
struct TLookupAddForm {
  int32_t Code;
  const char* Form;
};
constexpr TLookupAddForm kLookupAddForms[] = {
    {code::GlCodesAdd, "TfrmGlcode"},       {code::GlCodesManage, "TfrmMaingl"},
    {code::DebtorsAdd, "TfrmArpcode"},      {code::CreditorsAdd, "TfrmArpcode"},
    {code::StateCodesAdd, "TfrmAreadet"},   {code::PaymentModesAdd, "TfrmAreadet"},
    {code::SalesmenAdd, "TfrmSpdet"},
    {code::StocksAdd, "TfrmStockdet"},
    {code::AssetsAdd, "TfrmAssetdet"},
};


// A report dialog (the report selection dialog, the ledger report dialog) with the code as its
// Tag. The dialogs read their data through the report container; when none exists yet, one lives
// for the dialog's run.
template <class F>
void RunReportsDialog(int32_t tag) {
  std::unique_ptr<TfrmRepcon> container;
  if (frmRepcon == nullptr) container = std::make_unique<TfrmRepcon>(nullptr, dtaQry, dtaQry3);
  auto form = TForm::Create<F>();
  form->SetTag(tag);
  form->ShowModal();
}

}  // namespace

void RunLookupAdd(int32_t addCode) {
  for (const TLookupAddForm& row : kLookupAddForms) {
    if (row.Code == addCode) {
      RunScreen(row.Form, addCode);
      return;
    }
  }
  ShowInformation(SNotAvailable);
}

void RegisterStandardScreens() {
  RegisterForm<TfrmBackup>("TfrmBackup");
  RegisterForm<TfrmReset>("TfrmReset");
  RegisterForm<TfrmImpubs>("TfrmImpubs");
  RegisterForm<TfrmImpeinv>("TfrmImpeinv");
  RegisterForm<TfrmImpzkdata>("TfrmImpzkdata");
  RegisterForm<TfrmUsers>("TfrmUsers");
  RegisterForm<TfrmChgmod>("TfrmChgmod");
  RegisterForm<TfrmMaincomp>("TfrmMaincomp");
  RegisterForm<TfrmUpdreport>("TfrmUpdreport");
  RegisterScreen(std::string(kReportsDialog), RunReportsDialog<TfrmReports>);
  RegisterScreen(std::string(kRepdlgrDialog), RunReportsDialog<TfrmRepdlgr>);
  RegisterReportScreens();
  ledger::RegisterLedgerScreens();
  documents::RegisterDocumentScreens();
  stock::RegisterStockScreens();
  statements::RegisterStatementScreens();
  maintenance::RegisterMaintenanceScreens();
  claims::RegisterClaimScreens();
  SetLookupAddRunner(RunLookupAdd);
  // The first showing offers the company list for a choice when there are two or more entries.
  if (!HasCompanyChoice()) SetCompanyChoice([] {
    auto list = TForm::Create<TfrmMaincomp>();
    list->SetTag(kSelectCompany);
    return list->ShowModal() == TModalResult::OK;
  });
  RegisterUpdateTools();
  RegisterDeveloperTools();
  // The main window's backup handler makes the access check and the last-backup refresh
  // itself and then runs these commands for the window alone.
  RegisterCommand("mnuBackup", [](const std::string&) { RunScreen("TfrmBackup", code::BackupDataFiles); });
  RegisterCommand("mnuRestore", [](const std::string&) { RunScreen("TfrmBackup", code::RestoreDataFiles); });
}

}  // namespace tb::shell
