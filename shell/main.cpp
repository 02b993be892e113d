/*
 * Runs the main window from construction to close. The constructor builds the bars and routes the
 * window's events through Guarded, which hands failures to RunReported. The first showing loads
 * settings, dates sample reminders, fills an empty chart, then handles the company choice, login
 * and program date; firstShowPending_ lets this happen once and holds back activation until it is
 * done. A refused login only sets the terminate flag, which the showing, the close question and
 * the closing each consult. Later commands work on the same current-user globals and settings
 * block.
 */
#include "shell/main.h"
#include "shell/remindpanel.h"

#include <memory>

#include "app/data/dtatemp.h"
#include "app/data/firstrun.h"
#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/data/temptables.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "app/services/entrydate.h"
#include "app/services/errorlist.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/formatsettings.h"
#include "platform/rtl/rtlerror.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/frontend.h"
#include "shell/about.h"
#include "shell/chgdate.h"
#include "shell/commands.h"
#include "shell/crashreport.h"
#include "shell/dispatch.h"
#include "company/codirops.h"

namespace tb::shell {

// Does not own the window. It is set at the end of the constructor and cleared by the destructor,
// so code that may run outside that span must test it for null.
TfrmMain* frmMain = nullptr;

namespace {

// Stays set until ResetTerminateRequest, so a second start within the same process would otherwise
// end at once.
bool terminateRequested = false;

}  // namespace

// Only records the wish to end: the caller carries on, and the code after it must ask
// TerminateRequested. Without a front end the flag is all that is set.
void RequestTerminate() {
  terminateRequested = true;
  // The loop ends when it next runs: the main window goes without its close question.
  if (Application().HasFrontEnd()) {
    Application().QueueCall([] {
      // These tests are made when the queued call runs, since the window may be gone by then.
      // During the first showing nothing is closed here, because FormShow checks the flag itself
      // as its last step.
      if (frmMain && frmMain->Visible() && !frmMain->FirstShowPending()) frmMain->Close();
    });
  }
}
bool TerminateRequested() { return terminateRequested; }
void ResetTerminateRequest() { terminateRequested = false; }

// Members are built in the order the class declares them, whatever the order of this list. The
// banner is placed on pnlRmdgrid, so the panel has to be declared before it.
TfrmMain::TfrmMain()
    : TForm("frmMain"),
      mnuMain("mnuMain"),
      rbnMain(this, "rbnMain"),
      popConsign("popConsign"),
      popConsignc("popConsignc"),
      sbrReminders(this, "sbrReminders"),
      pnlRmdgrid(this, "pnlRmdgrid"),
      lblBanner(&pnlRmdgrid, "lblBanner"),
      staBackup(this, "staBackup"),
      staMain(this, "staMain"),
      tmrTimer("tmrTimer") {
  SetCaption("TALLO BREMO");
  SetClientSize(1000, 640);
  SetPosition(TFormPosition::ScreenCenter);
  SetWindowState(TWindowState::Maximized);
  // Lets the form see keys ahead of the focused control, which FormKeyDown needs to catch Esc from
  // anywhere in the window.
  SetKeyPreview(true);
  BuildMenus();
  BuildRibbon();
  BuildSideBar();
  BuildStatusBars();
  RegisterStandardScreens();

  pnlRmdgrid.SetAlign(TAlign::Client);
  pnlRmdgrid.SetColor(RGBColor(0x00, 0x80, 0xC0));
  pnlRmdgrid.SetBevelOuter(TBevelKind::None);
  lblBanner.SetAlign(TAlign::Top);
  lblBanner.SetAutoSize(false);
  lblBanner.SetHeight(70);
  lblBanner.SetAlignment(taCenter);
  lblBanner.SetTransparent(true);
  TFont bannerFont;
  bannerFont.Name = "Arial";
  bannerFont.Size = 22;
  bannerFont.Color = clWhite;
  lblBanner.SetFont(bannerFont);
  // No backup date has been read yet, so the banner starts from an empty one; the first showing
  // replaces it with the stored date.
  lblBanner.SetCaption(BackupBannerHtml(LastBackupIndicator({}, Date())));

  tmrTimer.SetInterval(30000);
  tmrTimer.SetEnabled(false);
  tmrTimer.OnTimer = [this](TUiComponent&) { Guarded("tmrTimer", [this] { tmrTimerTimer(); }); };

  OnCreate = [this](TUiComponent&) { Guarded("FormCreate", [this] { FormCreate(); }); };
  OnShow = [this](TUiComponent&) { Guarded("FormShow", [this] { FormShow(); }); };
  OnActivate = [this](TUiComponent&) { Guarded("FormActivate", [this] { FormActivate(); }); };
  OnKeyDown = [this](TUiComponent&, uint16_t& key, TShiftState shift) {
    Guarded("FormKeyDown", [&] { FormKeyDown(key, shift); });
  };
  OnCloseQuery = [this](TUiComponent&, bool& canClose) {
    // A failing question keeps the program running.
    bool result = false;
    Guarded("FormCloseQuery", [&] { FormCloseQuery(result); });
    canClose = result;
  };
  OnClose = [this](TUiComponent&, TCloseAction& action) {
    Guarded("FormClose", [&] { FormClose(action); });
  };
  // Set last, so that a constructor that throws leaves no pointer to a half-built window.
  frmMain = this;
}

TfrmMain::~TfrmMain() {
  // Cleared only if it still names this window, so that destroying an older window does not wipe
  // the pointer to a newer one.
  if (frmMain == this) frmMain = nullptr;
  // The callbacks given out in BuildStatusBars hold this window's address. Empty ones replace
  // them, or a later status text would be written into a destroyed window.
  SetStatusPanel({});
  SetMainWindowAccess({});
}

// Keeps an exception from leaving an event handler. Whatever the function had not yet set through
// its references keeps its earlier value, so callers choose their defaults with failure in mind.
void TfrmMain::Guarded(const std::string& where, const std::function<void()>& fn) {
  RunReported("TfrmMain." + where, fn);
}

TMenuItem* TfrmMain::MenuItem(std::string_view name) { return mnuMain.Items().Find(name); }

void TfrmMain::BuildStatusBars() {
  staMain.SetAlign(TAlign::Bottom);
  staMain.SetHeight(22);
  // Panel 0 takes progress texts and panel 1 the program date.
  staMain.SetPanels({{.Text = "", .Width = 700}, {.Text = "", .Width = 120}});
  staBackup.SetAlign(TAlign::Bottom);
  staBackup.SetHeight(22);
  staBackup.SetPanels({{.Text = "LAST BACKUP DONE: UNKNOWN", .Width = 600, .Color = clBlack,
                        .FontColor = clRed, .Bold = true}});
  // The table opening routines write their progress into panel 0.
  SetStatusPanel({[this] { return staMain.Panel(0).Text; },
                  [this](const std::string& text) { staMain.SetPanelText(0, text); }});
  // The shared routines write the caption and the status texts of this window.
  SetMainWindowAccess({[this](const std::string& text) { SetCaption(text); },
                       [this](int panel, const std::string& text) {
                         // Panel numbers outside the bar are ignored: with two panels, 0 and 1 are
                         // written and 2 or -1 do nothing.
                         if (panel >= 0 && panel < staMain.PanelCount()) staMain.SetPanelText(panel, text);
                       }});
}

// --- Life cycle --------------------------------------------------------------------------

void TfrmMain::FormCreate() {
  // Arms the first showing. While this is false FormShow returns at once, so hiding and showing
  // the window later does not repeat the start-up steps.
  firstShowPending_ = true;
  activationDone_ = false;
  Repaint();
  ProcessMessages();
}

// The steps build on each other: the chart must be there before work starts, and the reminders
// wait for the login because they depend on the user.
void TfrmMain::FormShow() {
  if (!firstShowPending_) return;
  if (TerminateRequested()) {
    // Start-up has already failed: nothing is asked or written; the window goes at once.
    firstShowPending_ = false;
    if (frmAbout) frmAbout->Close();
    Close();
    return;
  }
  sideBarHidden_ = false;
  LoadCompanyDisplayName();
  RefreshTitleAndSettings(1);
  // Has its own report, so a failure while dating the samples still lets the chart and the login
  // follow.
  RunReported("TfrmMain.DateSampleReminders", [this] { DateSampleReminders(); });
  // Has no report of its own: an exception here leaves FormShow, and no login is asked.
  InsertDefaultChart();
  if (frmAbout) frmAbout->Close();
  CompanyChoiceAndLogin();
  // The logged-in user's reminders, in the columns that user left them.
  if (!TerminateRequested()) {
    if (!reminders_) reminders_ = std::make_unique<TReminderPanel>(pnlRmdgrid, &sbrReminders);
    RunReported("TfrmMain.Reminders", [this] {
      reminders_->SaveRestoreGridLayout("restore");
      reminders_->RefreshReminderGrid(true);
    });
  }
  // Done a second time because the company choice and the login lie between the two calls.
  RefreshTitleAndSettings(2);
  SetMainCaption();
  ShowBackupBanner();
  ShowLastBackup();
  ShowProgramDate();
  // Must be cleared before Close. Until now a queued close request has been passed over, so the
  // next line is where a refused login ends the program.
  firstShowPending_ = false;
  if (TerminateRequested()) Close();
}

void TfrmMain::FormActivate() {
  // Dialogs during the first showing can activate the window early, when the user is not known and
  // the reminder panel may not exist.
  if (firstShowPending_) return;
  // The once-only step after the first showing: the crash report carries the program's title.
  activationDone_ = true;
  // Every activation shows the reminders as they are now (another window may have changed them).
  RefreshReminders();
}

void TfrmMain::RefreshReminders() {
  // The panel is created only after the first login, so there may be nothing to refresh.
  if (reminders_) RunReported("TfrmMain.Reminders", [this] { reminders_->RefreshReminderGrid(true); });
}

void TfrmMain::FormKeyDown(uint16_t& key, TShiftState /*shift*/) {
  if (key == VK_ESCAPE) {
    // Zeroing the key marks it as used, so it is not handled again elsewhere. Esc then takes the
    // same way out as the Exit button, close question included.
    key = 0;
    rbnMain.UserClickButton("spdExit");
  }
}

void TfrmMain::tmrTimerTimer() {}

// The preferences' backup-on-exit switch, read for the question.
static bool BackupOnExit() {
  auto q = NewQuery();
  SetQuerySql(*q, "select backuponexit from prefer");
  q->Open();
  // Without a preferences row the switch counts as off; testing Eof first avoids reading a field
  // of no row.
  const bool on = !q->Eof() && q->FieldByName("backuponexit")->AsBoolean();
  q->Close();
  return on;
}

// At most one question is asked. With backup on exit, Cancel keeps the program open, No closes it,
// and Yes runs the backup screen and then closes; the plain exit question appears only when that
// switch is off.
void TfrmMain::FormCloseQuery(bool& canClose) {
  if (TerminateRequested() || DeveloperMode || CloseWithoutAsking) {
    canClose = true;
    return;
  }
  canClose = false;
  if (BackupOnExit()) {
    const TModalResult r =
        MessageBox("Do you wish to perform a data BACKUP now?", "Confirm", TMsgDlgType::Warning,
                   mbYesNoCancel, TModalResult::No);
    if (r == TModalResult::Cancel) return;
    if (r == TModalResult::Yes) OpenBackupForm(code::BackupDataFiles);
    canClose = true;
    return;
  }
  canClose = ConfirmNo("Are you sure you wish to exit?");
}

void TfrmMain::FormClose(TCloseAction& /*action*/) {
  // When the start has failed or the login was refused there is no session to end, so no layout is
  // saved and no LOGOUT row is written.
  if (TerminateRequested()) return;
  // Reported separately, so that a layout that cannot be saved does not keep the LOGOUT row from
  // being written.
  if (reminders_) RunReported("TfrmMain.Reminders", [this] { reminders_->SaveRestoreGridLayout("save"); });
  AllocateTempTables("end");
  WriteUserLog("Logout User", "LOGOUT", CurrentUserName);
}

// --- First showing -----------------------------------------------------------------------

void TfrmMain::DateSampleReminders() {
  struct TRow {
    int32_t Record;
    std::string Rule;
  };
  // The rows are collected first and the query closed, so no cursor is open on remind while its
  // rows are being updated.
  std::vector<TRow> rows;
  {
    auto q = NewQuery();
    SetQuerySql(*q, "select record, dodemo from remind where isdemo ");
    q->Open();
    for (q->First(); !q->Eof(); q->Next()) {
      rows.push_back({q->FieldByName("record")->AsInteger(), q->FieldByName("dodemo")->AsString()});
    }
    q->Close();
  }
  // Read once, so that all samples are dated from the same day even if midnight passes during the
  // loop.
  const TDateTime today = Date();
  for (const TRow& row : rows) {
    // An empty rule is no error: the row is passed over without a note.
    if (row.Rule.empty()) continue;
    TReminderChange change;
    try {
      change = ReminderRuleChange(row.Rule, today);
    } catch (const EConvertError& e) {
      // One bad sample row must not stop the start: it is left alone and noted.
      AppendErrorNote("TfrmMain.DateSampleReminders",
                 "Reminder " + std::to_string(row.Record) + " skipped: " + e.what());
      continue;
    }
    auto u = NewQuery();
    // For example, due7 on 16 July 2024 sets the expiry to 23 July 2024, while arc sets retain and
    // leaves the date. Any other kind of change writes nothing.
    if (change.Kind == TReminderChange::TKind::SetExpiry) {
      SetQuerySql(*u, "update remind set expdate=:dExpdate where record=:nRecord ",
                  {{"dExpdate", Variant::FromDate(change.ExpiryDate)}, {"nRecord", Variant(row.Record)}});
      u->ExecSQL();
    } else if (change.Kind == TReminderChange::TKind::Retain) {
      SetQuerySql(*u, "update remind set retain=True where record=:nRecord ",
                  {{"nRecord", Variant(row.Record)}});
      u->ExecSQL();
    }
  }
}

void TfrmMain::InsertDefaultChart() {
  // Counting and inserting run in one transaction on the company database, so that two
  // workstations opening a new company at once insert the chart once: the second waits for the
  // first's commit and then counts its rows.
  TTabraDatabase& db = dtaTemp->dbaData;
  db.StartTransaction();
  try {
    auto q = NewQuery();
    SetQuerySql(*q, "select count(glcode) as nCount from glac ");
    q->Open();
    const int32_t count = q->FieldByName("nCount")->AsInteger();
    q->Close();
    // One existing account is enough to leave both the chart and the links untouched, so a chart
    // the user has begun is never mixed with the default one.
    if (count == 0) {
      auto ins = NewQuery();
      SetQuerySql(*ins,
                  "insert into glac (glcode, glname, gltype, fincategory, finorder) values "
                  "(:cGlcode, :cGlname, :cGltype, :cFincategory, :nFinorder) ");
      // Prepared once and run for each account with new parameter values.
      ins->Prepare();
      for (const TDefaultAccount& a : DefaultChartOfAccounts()) {
        ins->ParamByName("cGlcode")->SetAsString(a.Glcode);
        ins->ParamByName("cGlname")->SetAsString(a.Glname);
        ins->ParamByName("cGltype")->SetAsString(a.Gltype);
        ins->ParamByName("cFincategory")->SetAsString(a.Fincategory);
        ins->ParamByName("nFinorder")->SetAsInteger(a.Finorder);
        ins->ExecSQL();
      }
      // Runs before the commit, so the accounts and the links to them are stored together or,
      // after a failure, not at all.
      LinkDefaultAccounts();
    }
    // Also reached when nothing was inserted, because the transaction has to be ended either way.
    db.Commit(true);
  } catch (...) {
    // Undoes a partly written chart, which would otherwise count as a started one at the next
    // start. The exception is passed on to be reported.
    db.Rollback();
    throw;
  }
}

void TfrmMain::CompanyChoiceAndLogin() {
  if (DeveloperMode) {
    DeveloperLogin();
    return;
  }
  bool chosen = false;
  // With no company or one, the list is not offered. A choice made here skips the login below; a
  // cancelled list falls through to it.
  if (CompanyListCount() >= 2) chosen = OfferCompanyList();
  if (!chosen) {
    if (CheckModuleAccess(code::Login, true, "")) WriteUserLog("Login User", "LOGIN", CurrentUserName);
  }
  // Asks AccessGranted and not the result of the login call, since the path through the company
  // list also arrives here.
  if (AccessGranted) LoadGstLockDate();
  UpdateMainTitle(CurrentUserName);
  UpdateMainStatusBar(CurrentUserName);
  // Comes last because it is also the step that requests the end of the program when no access was
  // granted.
  SelectProgramDate(true);
}

void TfrmMain::LinkDefaultAccounts() {
  // The first account of the chart in code order stands in for a code that is missing, so no
  // link of a new company is left at 0.
  auto first = NewQuery();
  SetQuerySql(*first, "select record, glcode from glac order by glcode top 1 ");
  first->Open();
  // Stays 0 only if the chart is empty.
  const int32_t fallback = first->Eof() ? 0 : first->FieldByName("record")->AsInteger();
  first->Close();
  auto prefer = NewQuery();
  SetQuerySql(*prefer, "select * from prefer ");
  prefer->Open();
  if (prefer->Eof()) return;
  auto find = NewQuery();
  SetQuerySql(*find, "select record from glac where glcode=:cGlcode ");
  find->Prepare();
  // Gives the record of an account code, or 0 if there is none. The one prepared query is closed
  // before each new code, since it may still be open on the previous one.
  const auto recordOf = [&](const char* code) {
    find->Close();
    find->ParamByName("cGlcode")->SetAsString(code);
    find->Open();
    return find->Eof() ? 0 : find->FieldByName("record")->AsInteger();
  };
  for (const TDefaultLink& link : DefaultAccountLinks()) {
    // A link above 0 is kept as it is, even if no such account exists: 999 stays 999. A link of 0
    // gets the first code's account, else the second's, else the fallback.
    if (prefer->FieldByName(link.PreferColumn)->AsInteger() > 0) continue;
    int32_t record = recordOf(link.FirstCode);
    if (record == 0) record = recordOf(link.SecondCode);
    if (record == 0) record = fallback;
    // The column name comes from the fixed table of links, never from outside.
    auto update = NewQuery();
    SetQuerySql(*update, std::string("update prefer set ") + link.PreferColumn + "=:nRecord ",
                {{"nRecord", Variant(record)}});
    update->ExecSQL();
  }
  find->Close();
  prefer->Close();
}

void TfrmMain::DeveloperLogin() {
  auto q = NewQuery();
  SetQuerySql(*q, "select * from mnpsmain order by name");
  q->Open();
  if (!q->Eof()) {
    // Prefers the default supervisor; if there is no such name, the first user in name order is
    // taken.
    if (!q->Locate("name", Variant(DefaultSupervisorName()), {})) q->First();
    CurrentUserName = q->FieldByName("name")->AsString();
    CurrentUserRecord = q->FieldByName("record")->AsInteger();
    CurrentUserLevel = q->FieldByName("access")->AsInteger();
    CurrentUserOverride = q->FieldByName("override")->AsBoolean();
  }
  q->Close();
  // This path does not pass through SelectProgramDate, so the computer's date is set here.
  ProgramDate = Date();
  AccessGranted = true;
  WriteUserLog("Login User", "LOGIN", CurrentUserName);
  LoadGstLockDate();
}

// Counts in the program database, which lists the companies, and not in the open company's own
// data.
int32_t TfrmMain::CompanyListCount() {
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select count(*) as nCount from colist ");
  q->Open();
  const int32_t n = q->FieldByName("nCount")->AsInteger();
  q->Close();
  return n;
}

bool TfrmMain::OfferCompanyList() { return RunCompanyChoice(); }

void TfrmMain::LoadGstLockDate() {
  // Read again after each login. A last submission ending on 30 June 2024, for instance, puts that
  // date in the slot.
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(LastGstSubmissionDate());
}

// --- Commands of this window -------------------------------------------------------------

void TfrmMain::mnuExitClick() { Close(); }

void TfrmMain::mnuLoginClick() { LoginLogout(); }

void TfrmMain::mnuHelpClick() { RunCommand("mnuHelp"); }

void TfrmMain::mnuAboutClick() { ShowAboutBox(); }

void TfrmMain::mnuChgdateClick() {
  auto form = TForm::Create<TfrmChgdate>();
  form->ShowModal();
}

void TfrmMain::CommandClick(const std::string& componentName) { DispatchCommand(componentName); }

void TfrmMain::LoginLogout() {
  // Kept because a successful login overwrites CurrentUserName, and the LOGOUT row must carry the
  // name of the user who leaves.
  const std::string previous = CurrentUserName;
  CurrentUserLevel = 9;
  if (!CheckModuleAccess(code::Login, true, "Login New User")) return;
  Repaint();
  WriteUserLog("Logout User", "LOGOUT", previous);
  WriteUserLog("Login New User", "LOGINNEW", CurrentUserName);
  // The chosen batch belonged to the previous user's work, so its description and lock are not
  // carried over.
  SettingsBlock[slot::CurrentBatchDesc] = Variant(std::string());
  SettingsBlock[slot::CurrentBatchLocked] = Variant(false);
  RefreshReminders();  // the new user's reminders, not the previous user's
  LoadGstLockDate();
  UpdateMainStatusBar(CurrentUserName);
}

void TfrmMain::SelectProgramDate(bool atStartup) {
  // The request does not leave this function: the next test fails without access, so no date is
  // asked, and the window closes at the end of the first showing.
  if (atStartup && !AccessGranted) RequestTerminate();
  if (AccessGranted && askProgramDate_) {
    auto form = TForm::Create<TfrmChgdate>();
    form->SetCaption("Select Program Date");
    // Tells the form that it was opened at start-up; the menu command leaves the tag as it is.
    form->SetTag(1);
    form->ShowModal();
  }
  // Cleared whether or not a date was asked, so a pending company switch does not outlast this
  // step.
  SettingsBlock[slot::CompanySwitchPending] = Variant(false);
}

}  // namespace tb::shell
