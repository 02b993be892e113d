#include "shell/dispatch.h"

#include <map>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "app/posting/glpost.h"
#include "app/services/applookups.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "platform/ui/frontend.h"
#include "shell/commands.h"
#include "shell/main.h"

namespace tb::shell {

namespace {

// The login of a new user, through the main window when it exists.
void AskForLogin() {
  if (frmMain != nullptr) {
    frmMain->LoginLogout();
  } else {
    CheckModuleAccess(code::Login, true, "Login New User");
  }
}

// After an import replaced the users: the current user's row is read again by name. A user
// whose name is gone is logged out and asked to log in again; the session never passes to
// whichever user happens to sort first.
void RereadCurrentUser() {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from mnpsmain where name=:cName ",
              {{"cName", Variant(CurrentUserName)}});
  q->Open();
  const bool found = !q->Eof();
  if (found) {
    CurrentUserName = q->FieldByName("name")->AsString();
    CurrentUserRecord = q->FieldByName("record")->AsInteger();
    CurrentUserLevel = q->FieldByName("access")->AsInteger();
    CurrentUserOverride = q->FieldByName("override")->AsBoolean();
  }
  q->Close();
  if (found) return;
  CurrentUserName.clear();
  CurrentUserRecord = -1;
  CurrentUserLevel = 9;
  CurrentUserOverride = false;
  AccessGranted = false;
  AskForLogin();
}

// Runs `fn`, then `after`, also when `fn` throws (the exception goes on).
template <class Fn, class After>
void RunThen(Fn&& fn, After&& after) {
  try {
    fn();
  } catch (...) {
    after();
    throw;
  }
  after();
}

void ShowLastBackupOfMain() {
  if (frmMain != nullptr) frmMain->ShowLastBackup();
}

void ReloadCompanySettingsOfMain() {
  if (frmMain != nullptr) frmMain->ReloadCompanySettings();
}

// Flags a follow-up reads are reset before the form opens.
void ResetFlagsBefore(TFollowUp followUp) {
  switch (followUp) {
    case TFollowUp::YearEnd:
    case TFollowUp::BringForward:
      SettingsBlock[slot::DialogResult] = Variant(0);
      break;
    case TFollowUp::DataImport:
    case TFollowUp::Reset:
      SettingsBlock[slot::DataChanged] = Variant(false);
      break;
    case TFollowUp::Preferences:
      FormSaved = false;
      break;
    case TFollowUp::ModuleList:
      DetailModified = false;
      break;
    default:
      break;
  }
}

bool DialogFinished() { return SettingsBlock[slot::DialogResult].AsInteger() == 1; }

// The automatic job after a finished closing or bring-forward; DialogResult goes back to 0
// also when that job fails. True when the job left DialogResult at 1 (a job that reports an
// unfinished run sets it to 0).
bool RunAutomaticJob(std::string_view target) {
  bool finished = false;
  RunThen(
      [target, &finished] {
        RunScreen(target, kAutoRunTag);
        finished = DialogFinished();
      },
      [] { SettingsBlock[slot::DialogResult] = Variant(0); });
  return finished;
}

void YearEndFollowUp() {
  RunThen(
      [] {
        if (!DialogFinished()) return;
        if (RunAutomaticJob("TfrmRebuild")) {
          MessageDlg(SYearEndCompleted, TMsgDlgType::Information, mbOK);
        }
      },
      ShowLastBackupOfMain);
}

void DataImportFollowUp() {
  RunThen(
      [] {
        if (!SettingsBlock[slot::DataChanged].AsBoolean()) return;
        RereadCurrentUser();
        RunScreen("TfrmRebuild", kAutoRunTag);
      },
      [] { SettingsBlock[slot::DataChanged] = Variant(false); });
}

void ResetFollowUp() {
  const bool changed = SettingsBlock[slot::DataChanged].AsBoolean();
  SettingsBlock[slot::DataChanged] = Variant(false);
  if (frmMain == nullptr) return;
  frmMain->LoadSettingsFromPrefer(0);
  if (changed) {
    // The tables were emptied: the program ends at once, asking nothing.
    CloseWithoutAsking = true;
    frmMain->mnuExitClick();
  } else {
    frmMain->ShowLastBackup();
  }
}

// Follow-ups that run only after a modal run that ended normally.
void FollowUpAfterSuccess(TFollowUp followUp) {
  switch (followUp) {
    case TFollowUp::YearEnd:
      YearEndFollowUp();
      break;
    case TFollowUp::BringForward:
      if (DialogFinished()) RunAutomaticJob("TfrmRfshstk");
      break;
    case TFollowUp::DataImport:
      DataImportFollowUp();
      break;
    default:
      break;
  }
}

// Follow-ups that run also when the modal run ended with an exception.
void FollowUpAlways(TFollowUp followUp) {
  switch (followUp) {
    case TFollowUp::LastBackup:
      ShowLastBackupOfMain();
      break;
    case TFollowUp::Reset:
      ResetFollowUp();
      break;
    case TFollowUp::Preferences:
      if (FormSaved) {
        FormSaved = false;
        ReloadCompanySettingsOfMain();
      }
      break;
    case TFollowUp::CompanyList:
      ReloadCompanySettingsOfMain();
      break;
    case TFollowUp::ModuleList:
      if (DetailModified) {
        DetailModified = false;
        if (frmMain != nullptr) frmMain->ConfigureMenus();
      }
      break;
    default:
      break;
  }
}

void RepaintMain() {
  if (frmMain != nullptr) frmMain->Repaint();
}

void RunEntry(const TCommandEntry& e) {
  if (e.Check == TCommandCheck::RetainedEarnings || e.Check == TCommandCheck::Document) {
    if (!CheckRetainedEarningsCode()) return;
  }
  if (e.Check != TCommandCheck::None && e.Check != TCommandCheck::Own) {
    const std::string prompt =
        e.Check == TCommandCheck::Prompt ? "Import Consignments/Sales" : std::string();
    if (!CheckModuleAccess(e.Code, false, prompt)) return;
  }
  RepaintMain();
  if (e.Check == TCommandCheck::Document && GlModuleOn && !CheckDefaultGlCodes()) {
    MessageDlg(SDefaultGlCodesInvalid, TMsgDlgType::Warning, mbOK);
    return;
  }
  ResetFlagsBefore(e.FollowUp);
  RunThen([&e] { RunScreen(e.Target, e.Tag); }, [&e] { FollowUpAlways(e.FollowUp); });
  FollowUpAfterSuccess(e.FollowUp);
}

}  // namespace

void DispatchCommand(const std::string& component) {
  if (CommandRegistered(component)) {
    RunCommand(component);
    return;
  }
  const TCommandEntry* e = FindCommandEntry(component);
  if (e == nullptr) {
    ShowInformation(SNotAvailable);
    return;
  }
  // Components without a handler do nothing.
  if (e->Target.empty()) return;
  if (e->Target.starts_with(kForwardPrefix)) {
    DispatchCommand(std::string(e->Target.substr(kForwardPrefix.size())));
    return;
  }
  // A screen that is not built yet: said before any check, so nothing is asked or logged.
  if (!ScreenRegistered(e->Target)) {
    ShowInformation(SNotAvailable);
    return;
  }
  RunEntry(*e);
}

}  // namespace tb::shell
