// TfrmRebuild, "Validate/Rebuild Ledgers": the repair tool of the stored ledgers. "&Validate
// Only" checks every document, GL transaction and ledger against each other and lists each fault
// in the validation errors; "Re&build Followed By Validation " first removes and re-posts every
// ledger row (RebuildLedgers, ledgerrebuild.h) and then validates.
//
// The run goes on the worker trdSub: the form stays open, modal and disabled while it lasts and
// reports each step in its log (memLog), the status bar and the gauge. The worker uses the
// engine session of the user-interface thread; every change of a control goes through a
// synchronised call, and the user-interface thread leaves the engine alone until the run ends.
// A run ends with its summary in a message box; one that fails shows which step failed and the
// engine's message, logs an "<ERROR> " line and a user-log row, and shows no summary.
//
// Tags: ValidateRebuildLedgers (the menu: the user chooses and presses Start); AutoRun (after a
// year-end closing or a data import: rebuild and validate) and AutoValidate (validate only) start
// by themselves about a second after the form shows and close the form once the run's message
// box is confirmed.
//
// User-interface thread, except the run's body on trdSub.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "app/forms/busy.h"
#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/timer.h"
#include "platform/ui/worker.h"

namespace tb::maintenance {

inline constexpr const char* SRebuildExplanation =
    "This module allows you to either validate ledgers against transaction files or rebuild "
    "ledgers from transaction files. Use the former to find out if there are problems with the "
    "ledgers and the latter if problems are found.";
// The start of the message of a run that failed; the step and what failed follow.
inline constexpr const char* SRunNotCompleted = "The process could not be completed.";

// The message of a failed run: SRunNotCompleted, the step that failed and, on a line of its own,
// what failed (a refusal's own message, else the fixed SProcessNotCarriedOut: never the engine's
// text).
std::string RunFailureText(const std::string& step, const std::string& error);

class TfrmRebuild : public TScreenForm {
 public:
  TfrmRebuild();
  ~TfrmRebuild() override;

  TPanel pnlMsg{this, "pnlMsg"};
  TMemo memMsg{&pnlMsg, "memMsg"};
  TGroupBox grpOption{this, "grpOption"};
  TRadioButton rdbValidate{&grpOption, "rdbValidate"};
  TRadioButton rdbRebuildval{&grpOption, "rdbRebuildval"};
  THtmlLabel lblWarning{&grpOption, "lblWarning"};
  TPanel pnlLog{this, "pnlLog"};
  TMemo memLog{&pnlLog, "memLog"};
  THtmlLabel lblWarning2{&pnlLog, "lblWarning2"};
  TStatusBar staMsg{&pnlLog, "staMsg"};
  TStatusBar staBar{&pnlLog, "staBar"};
  TButton cmdError{this, "cmdError"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TTimer Timer1{"Timer1"};
  TWorkerThread trdSub{this, "trdSub"};
  TFieldSet fields;  // after the controls: its labels leave first

  void Timer1Timer();
  void cmdOKClick();
  void cmdCancelClick();
  void cmdErrorClick();

  // Whether the last run reached its end (summary shown); false before any run and after a run
  // that failed.
  bool RunFinished() const { return finished_; }

 protected:
  void FirstShow() override;

 private:
  class TFormLog;
  void trdSubStart();
  void trdSubExecute();
  void trdSubUpdate();
  void trdSubTerminate();
  bool AutomaticRun() const;
  std::string ModuleText() const;

  // Set by the run and read by the periodic update.
  std::atomic<bool> queryProgressOn_{false};
  std::atomic<int> gaugeValue_{0};
  // Read on the user-interface thread before the run starts.
  bool rebuild_ = false;
  bool finished_ = false;
  std::string step_;  // the step running (its log line or status text)
  std::unique_ptr<TBusyScope> busy_;
};

// Registers TfrmRebuild under "TfrmRebuild". After an automatic run the settings slot
// DialogResult tells the opener whether the run finished (1) or not (0: it failed, or never
// started), so that a year-end closing reports itself completed only after a finished rebuild.
void RegisterRebuildScreen();

}  // namespace tb::maintenance
