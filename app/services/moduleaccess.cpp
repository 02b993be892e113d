/*
 * Answers whether a module code may be used, either from the current user's stored module list or
 * from the modal access dialog. The dialog serves log-ins and the case where nobody is logged in.
 * It is driven by state set just before it is shown (LoginAsUser, the prompt slot, the form's
 * tag), and the answer is read from AccessGranted once it closes.
 */
#include "app/services/moduleaccess.h"

#include "app/data/opentables.h"
#include "app/data/queryregistry.h"
#include "app/data/settings.h"
#include "app/services/access.h"
#include "engine/components/tabraquery.h"
#include "platform/rtl/cleanup.h"
#include "platform/ui/application.h"
#include "platform/ui/form.h"
#include "platform/ui/frontend.h"

namespace tb {

namespace {

TTabraQuery& UserQuery() {
  TTabraQuery* users = FindSharedQuery("qryMnpsmain");
  if (users == nullptr) throw std::logic_error("the shared query qryMnpsmain is not created");
  return *users;
}

bool HasRight(int32_t code, bool fresh) {
  if (CurrentUserRecord <= 0) return false;
  TTabraQuery& users = UserQuery();
  const bool wasOpen = users.Active();
  // Closing sends a fresh check through the reopening below, which reads the user's row again.
  if (wasOpen && fresh) users.Close();
  if (!users.Active()) OpenQueries("mnpsmain", true);
  // A query opened by this call is closed on every way out; one found open is left open.
  const auto close = ScopeExit([&] {
    if (!wasOpen) OpenQueries("mnpsmain", false);
  });
  if (!users.Active()) return false;  // OpenQueries failed
  if (!users.Locate("record", Variant(CurrentUserRecord), TLocateOptions())) return false;
  const std::string modules = users.FieldByName("modules")->AsString();
  // The underscores on both sides demand a whole code: 100060 is not found in "_1000605_".
  return modules.find("_" + std::to_string(code) + "_") != std::string::npos;
}

}  // namespace

bool UserHasModuleRight(int32_t code) { return HasRight(code, false); }
bool UserHasModuleRightFresh(int32_t code) { return HasRight(code, true); }

bool CheckModuleAccess(int32_t code, bool logIn, const std::string& prompt) {
  if (code != kLoginModule && CurrentUserRecord > 0) {
    const bool allowed = UserHasModuleRight(code);
    if (!allowed) MessageDlg(SNoModuleAccess, TMsgDlgType::Error, mbOK);
    return allowed;
  }
  LoginAsUser = logIn;
  TForm* mainForm = Application().MainForm;
  const bool hideMain = code == kLoginModule && !MainLoopStarted && mainForm != nullptr;
  if (hideMain) mainForm->Hide();
  // The main window comes back however the dialog ends.
  const auto showMain = ScopeExit([&] {
    if (hideMain) {
      mainForm->Show();
      mainForm->BringToFront();
    }
  });
  SettingsBlock[slot::AccessPrompt] = Variant(prompt);
  auto form = TForm::Create<TfrmAccess>();
  form->SetTag(code);
  form->ShowModal();
  return AccessGranted;
}

}  // namespace tb
