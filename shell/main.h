// TfrmMain: the main window, the application's main form. It holds the main menu, the ribbon of
// command buttons, the reminder side bar, the reminder area with the last-backup banner and the
// two status bars (company, user and program date; last backup).
//
// Its first showing completes start-up: the company's identity and settings, the dating of the
// sample reminders, the first-use chart of accounts of an empty company, the company-list offer,
// the login and the program-date question. Closing it asks the exit (or backup) question and
// logs the logout. Menu, ribbon and side-bar commands go to the screen registry (commands.h).
//
// Every handler runs under the program's report of unhandled exceptions (crashreport.h): a
// failure is appended to "ERROR.LST" and shown, and the program goes on.
//
// One instance, created by start-up and alive until the program ends; reached through the
// program-wide pointer `frmMain` while it exists.
#pragma once

#include <memory>

#include <functional>
#include <string>

#include "platform/ui/containers.h"
#include "platform/ui/form.h"
#include "platform/ui/labels.h"
#include "platform/ui/menus.h"
#include "platform/ui/timer.h"
#include "shell/mainrules.h"

namespace tb::shell {

class TReminderPanel;

class TfrmMain : public TForm {
 public:
  TfrmMain();
  ~TfrmMain() override;

  // --- Components, in the order a user meets them
  TMainMenu mnuMain;
  TRibbon rbnMain;
  TPopupMenu popConsign;
  TPopupMenu popConsignc;
  TSideBar sbrReminders;
  TPanel pnlRmdgrid;       // the reminder area; its banner shows the last backup
  THtmlLabel lblBanner;
  TStatusBar staBackup;    // panel 0: "LAST BACKUP DONE: ..."
  TStatusBar staMain;      // panel 0: directory, user, e-invoicing; panel 1: program date
  TTimer tmrTimer;

  // A menu item by component name (case-insensitive); null when none.
  TMenuItem* MenuItem(std::string_view name);

  // --- Life cycle handlers
  void FormCreate();
  void FormShow();
  void FormActivate();
  void FormKeyDown(uint16_t& key, TShiftState shift);
  void FormCloseQuery(bool& canClose);
  void FormClose(TCloseAction& action);
  void tmrTimerTimer();

  // --- Commands of this window
  void mnuExitClick();
  void mnuLoginClick();
  void mnuHelpClick();
  void mnuAboutClick();
  void mnuChgdateClick();
  void mnuBackupClick(const std::string& componentName);
  // Any other menu, ribbon, pop-up or side-bar command: the screen registry runs it.
  void CommandClick(const std::string& componentName);

  // --- Login and program date
  void LoginLogout();
  void SelectProgramDate(bool atStartup);

  // --- Menus, caption, title, last backup, settings (mainsettings.cpp)
  void RefreshTitleAndSettings(int reason);
  void ConfigureMenus();
  void LoadSettingsFromPrefer(int reason);
  void ReloadCompanySettings();
  void SetMainCaption();
  void ShowLastBackup();
  void ShowBackupBanner();
  void OpenBackupForm(int32_t code);

  // State the other units of the shell read.
  bool AskProgramDate() const { return askProgramDate_; }
  bool FirstShowPending() const { return firstShowPending_; }
  const TBackupIndicator& BackupIndicator() const { return backup_; }
  // The reminder grid of the reminder area (null before the first log-in).
  TReminderPanel* Reminders() const { return reminders_.get(); }

 private:
  void BuildMenus();
  void BuildRibbon();
  void BuildSideBar();
  void BuildStatusBars();
  // Wires a menu item (and every sub-item) to its handler.
  void WireMenu(TMenuItem& item);
  // Runs a handler under the report of unhandled exceptions.
  void Guarded(const std::string& where, const std::function<void()>& fn);

  // First showing, step by step.
  void DateSampleReminders();
  // Reloads the reminder grid with its sorting cleared (errors noted, not shown).
  void RefreshReminders();
  void InsertDefaultChart();
  void LinkDefaultAccounts();
  void CompanyChoiceAndLogin();
  void DeveloperLogin();
  // Entries of the program directory's company list.
  int32_t CompanyListCount();
  // The company list for a choice; true when a company was chosen (and a user logged in).
  bool OfferCompanyList();
  // Settings slot GstLockDate from the latest GST submission.
  void LoadGstLockDate();

  bool firstShowPending_ = true;
  bool activationDone_ = false;
  bool askProgramDate_ = false;
  bool sideBarHidden_ = false;
  TBackupIndicator backup_;
  std::unique_ptr<TReminderPanel> reminders_;
};

extern TfrmMain* frmMain;

// Requests the end of the program: the message loop ends as soon as it runs again, without the
// close question and without the logout row; start-up's remaining steps and the first showing's
// remaining steps still run.
void RequestTerminate();
bool TerminateRequested();
// Forgets a request (a fresh start in tests).
void ResetTerminateRequest();

}  // namespace tb::shell
