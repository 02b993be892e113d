/*
 * Runs the validation of the ledgers, with a rebuild before it if chosen, on a worker thread
 * behind a dialog. cmdOKClick checks the conditions and starts the worker; trdSubStart locks the
 * form, trdSubExecute does the work and trdSubTerminate restores the form after success and
 * failure alike. The worker reaches the controls through TFormLog, which runs its updates on the
 * user-interface thread, while statement progress travels through two atomics that a periodic
 * update reads. Opened with an automatic tag, the dialog starts by itself, closes at the end and
 * leaves its result in the settings.
 */
#include "maintenance/rebuild.h"

#include <cmath>
#include <exception>

#include "app/data/opentables.h"
#include "app/data/settings.h"
#include "app/forms/savetx.h"
#include "app/helpers/datearith.h"
#include "app/helpers/modulecodes.h"
#include "app/services/applookups.h"
#include "app/services/moduleaccess.h"
#include "app/services/sqlrun.h"
#include "app/services/userlog.h"
#include "app/services/workscope.h"
#include "company/backup.h"
#include "app/forms/screens.h"
#include "engine/components/tabraquery.h"
#include "maintenance/ledgerrebuild.h"
#include "maintenance/ledgervalidate.h"
#include "maintenance/rebuildrules.h"
#include "platform/rtl/datefmt.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/formatsettings.h"
#include "platform/ui/frontend.h"

namespace tb::maintenance {
namespace {

constexpr TColor kSkyBlue = 0xA6CAF0;
constexpr const char* kRebuildCaption = "Re&build Followed By Validation ";

}  // namespace

std::string RunFailureText(const std::string& step, const std::string& error) {
  return std::string(SRunNotCompleted) + " The step \"" + step + "\" failed:\r\n" + error;
}

// The run's reports, each handed to the user-interface thread while the worker waits.
class TfrmRebuild::TFormLog : public TRunLog {
 public:
  explicit TFormLog(TfrmRebuild& form) : f_(form) {}

  // Also keeps the text in `step_`, which trdSubTerminate uses to say where a failed run stopped.
  void Status(const std::string& text) override {
    Sync([&] {
      f_.step_ = text;
      f_.staMsg.SetPanelText(0, text);
    });
  }
  void AddLine(const std::string& text) override {
    Sync([&] {
      // Empty lines and reported faults are not steps; taking them over would make a failure name
      // the last fault found instead of the work in progress.
      if (!text.empty() && text.rfind("<ERROR> ", 0) != 0) f_.step_ = text;
      std::vector<std::string> lines = f_.memLog.Lines();
      lines.push_back(text);
      f_.memLog.SetLines(lines);
      f_.memLog.GotoLine(static_cast<int>(lines.size()) - 1);  // the newest line in view
    });
  }
  void FinishLine(const std::string& suffix) override {
    Sync([&] {
      std::vector<std::string> lines = f_.memLog.Lines();
      // back() on an empty list is undefined, so an empty line is added first.
      if (lines.empty()) lines.emplace_back();
      lines.back() += "Done" + suffix;
      f_.memLog.SetLines(lines);
    });
  }
  void Gauge(const std::string& command, int64_t value) override {
    Sync([&] {
      TStatusBar& bar = f_.staBar;
      // "max" sets a new range and starts from 0, "prg" moves within it and "done" fills the
      // gauge; other commands change nothing.
      if (command == "max") {
        bar.SetGauge(0, value);
      } else if (command == "prg") {
        bar.SetGauge(value, bar.GaugeMax());
      } else if (command == "done") {
        bar.SetGauge(bar.GaugeMax(), bar.GaugeMax());
      }
    });
  }
  void QueryProgress(bool on) override {
    // The old percentage is cleared before the switch goes on, so that the periodic update cannot
    // show the previous statement's figure.
    f_.gaugeValue_.store(0);
    f_.queryProgressOn_.store(on);
    if (on) Sync([&] { f_.staBar.SetGauge(0, 100); });
  }
  // Just stores the number, without making the worker wait for the user interface; trdSubUpdate
  // draws it later, and figures that come in between are skipped.
  void StatementProgress(int percent) override { f_.gaugeValue_.store(percent); }
  void ErrorListChanged(bool hasRows) override {
    Sync([&] { f_.cmdError.SetEnabled(hasRows); });
  }
  // The closing summary: the form usable again, then the box, answered before the run ends.
  void FinalMessage(const std::string& text) {
    Sync([&] {
      f_.busy_.reset();
      f_.staBar.SetGauge(f_.staBar.GaugeMax(), f_.staBar.GaugeMax());
      MessageDlg(text, TMsgDlgType::Information, mbOK);
    });
  }
  // Returns after `fn` has run, which is why the callers may capture their arguments and locals by
  // reference.
  void Sync(const std::function<void()>& fn) { f_.trdSub.Synchronize(fn); }

 private:
  TfrmRebuild& f_;
};

TfrmRebuild::TfrmRebuild() : TScreenForm("frmRebuild") {
  SetDialogFrame("Validate/Rebuild Ledgers");
  SetEnterAsTab(true);

  memMsg.SetReadOnly(true);
  memMsg.SetColor(clInfoBk);
  memMsg.SetWordWrap(true);
  memMsg.SetTabStop(false);
  memMsg.SetLines({SRebuildExplanation});
  // The explanation is there to be read, so focus landing on it is passed on to the chosen option.
  memMsg.OnEnter = [this](TUiComponent&) {
    (rdbRebuildval.Checked() ? rdbRebuildval : rdbValidate).SetFocus();
  };
  grpOption.SetCaption("Options");
  rdbValidate.SetCaption("&Validate Only");
  rdbValidate.SetChecked(true);
  rdbRebuildval.SetCaption("Re&build Followed By Validation *");
  lblWarning.SetCaption(
      "* <b><font color=\"red\">WARNING</font></b>: You <b>SHOULD NOT</b> select this option if "
      "another person is using TALLO BREMO");
  memLog.SetReadOnly(true);
  memLog.SetTabStop(false);
  lblWarning2.SetCaption(
      "<b><font color=\"red\">IMPORTANT</font></b>: <b>DO NOT</b> interrupt the rebuild process!");
  lblWarning2.SetVisible(false);
  staMsg.SetPanels({{.Text = "Ready", .Alignment = taCenter, .Color = kSkyBlue, .Bold = true}});
  staBar.SetPanels({{.Text = ""}});
  staBar.SetGaugePanel(0);
  staBar.SetGauge(0, 100);
  cmdError.SetCaption("&Error List");
  cmdError.SetEnabled(false);
  cmdOK.SetCaption("&Start");
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetCancel(true);

  fields.Add("", memMsg).At(0, 0, 3).Lines(3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbValidate).At(0, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", rdbRebuildval).At(1, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblWarning).At(2, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", memLog).At(0, 0, 3).Lines(8).CaptionAt(TCaptionPlace::Own);
  fields.Add("", lblWarning2).At(8, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staMsg).At(9, 0, 3).CaptionAt(TCaptionPlace::Own);
  fields.Add("", staBar).At(10, 0, 3).CaptionAt(TCaptionPlace::Own);
  for (TPanel* panel : {&pnlMsg, &pnlLog}) panel->SetBevelOuter(TBevelKind::None);
  fields.Arrange();
  LayoutDialog(*this, fields.Grid(), {&pnlMsg, &grpOption, &pnlLog}, {&cmdError, &cmdOK, &cmdCancel});

  Timer1.SetEnabled(false);
  Timer1.OnTimer = [this](TUiComponent&) { Timer1Timer(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };
  cmdError.OnClick = [this](TUiComponent&) { cmdErrorClick(); };
  trdSub.OnStart = [this](TUiComponent&) { trdSubStart(); };
  trdSub.OnExecute = [this](TUiComponent&) { trdSubExecute(); };
  trdSub.OnUpdate = [this](TUiComponent&) { trdSubUpdate(); };
  trdSub.OnFinish = [this](TUiComponent&) { trdSubTerminate(); };
  trdSub.SetUpdateInterval(100);
  // The counterpart of the opening in FirstShow.
  AddCloseHandler([] { OpenTables("valerror, userlog", false, false); });
}

TfrmRebuild::~TfrmRebuild() = default;

bool TfrmRebuild::AutomaticRun() const {
  return Tag() == code::AutoRun || Tag() == code::AutoValidate;
}

std::string TfrmRebuild::ModuleText() const {
  return rebuild_ ? "Rebuild Followed By Validation" : "Validate Only";
}

void TfrmRebuild::FirstShow() {
  OpenTables("valerror, userlog", true, false);
  // The asterisk pointing at the warning belongs to the option's caption only while the form is
  // designed; shown, the warning's own asterisk follows the option.
  rdbRebuildval.SetCaption(kRebuildCaption);
  {
    auto rows = NewQuery();
    SetQuerySql(*rows, "select count(*) as nCount from valerror");
    rows->Open();
    // Rows left by an earlier run can be looked at without validating again.
    cmdError.SetEnabled(rows->FieldByName("nCount")->AsInteger() > 0);
  }
  if (Tag() == code::AutoRun || Tag() == code::AutoValidate) {
    staMsg.SetPanelText(0, "Please Wait...");
    TRadioButton& option = Tag() == code::AutoRun ? rdbRebuildval : rdbValidate;
    option.SetChecked(true);
    option.SetFocus();
    // The start is left to the timer, so the form finishes showing before the run begins.
    Timer1.SetEnabled(true);
  } else {
    rdbValidate.SetFocus();
  }
}

void TfrmRebuild::Timer1Timer() {
  // Switched off first, so that it fires once and cannot press the button again during the run.
  Timer1.SetEnabled(false);
  cmdOK.Click();
}

void TfrmRebuild::cmdOKClick() {
  if (trdSub.Running()) return;
  queryProgressOn_.store(false);
  lblWarning2.SetVisible(rdbRebuildval.Checked());
  if (!CheckRetainedEarningsCode()) {
    lblWarning2.SetVisible(false);
    rdbValidate.SetFocus();
    return;
  }
  // Fixed before the worker starts; from here on the worker reads this flag and not the radio
  // button.
  rebuild_ = rdbRebuildval.Checked();
  // A rebuild rewrites every ledger: a document another workstation saves meanwhile would be
  // posted twice or lose its rows, so it needs the company to itself. Validating does not.
  if (rebuild_) {
    const bool mine = TakeCompanyForExclusiveUse();
    // Done before the answer is examined, so that a refused start also leaves the form with its
    // tables open.
    OpenTables("valerror, userlog", true, false);
    if (!mine) {
      lblWarning2.SetVisible(false);
      rdbValidate.SetFocus();
      return;
    }
  }
  trdSub.Start();
}

void TfrmRebuild::cmdCancelClick() { Close(); }

void TfrmRebuild::cmdErrorClick() {
  if (!CheckModuleAccess(code::ValidationErrorListPrint, false, "")) return;
  RunScreen("TfrmReports", code::ValidationErrorListPrint);
}

void TfrmRebuild::trdSubStart() {
  // Held until the closing message or, if the run fails before that, until trdSubTerminate.
  busy_ = std::make_unique<TBusyScope>(this);
  step_ = "Preparing...";
  staMsg.SetPanelText(0, "Preparing...");
  // Set for validating alone as well; trdSubTerminate takes it back however the run ends.
  SettingsBlock[slot::RebuildRunning] = Variant(true);
  Timer1.SetEnabled(false);
  cmdOK.SetEnabled(false);
  cmdCancel.SetEnabled(false);
  memLog.SetLines({});
  staBar.SetGauge(0, 100);
  finished_ = false;
}

void TfrmRebuild::trdSubExecute() {
  TFormLog log(*this);
  // The settings are read once, with the worker's first synchronised call.
  TValidationSwitches on;
  // The worker waits for this call, so `on` is complete before the next line uses it.
  log.Sync([&] { on = TValidationSwitches::FromSettings(); });
  const TDateTime start = Now();
  bool errors = false;
  {
    // The rebuild and the validation are one action; the final message waits for the user
    // after it.
    TCompanyWorkScope scope;
    if (rebuild_) RebuildLedgers(log, on);
    log.Sync([&] { lblWarning2.SetVisible(false); });
    errors = ValidateLedgers(log, on, rebuild_);
    WriteUserLog(ModuleText(), rebuild_ ? "REBUILDVAL" : "VALIDATE", "");
  }
  log.Status("Completed");
  log.Sync([&] { lblWarning2.SetVisible(false); });
  const TDateTime end = Now();
  // Whole minutes are counted: 2.9 minutes become 2.
  const auto minutes = static_cast<int64_t>(std::floor(MinutesBetween(start, end)));
  const std::string summary = SummaryText(rebuild_, errors, DurationText(minutes));
  log.AddLine("");
  const TFormatSettings& fs = DefaultFormatSettings();
  log.AddLine("Process started at " + DateTimeToStr(start, fs) + " and ended at " +
              DateTimeToStr(end, fs) + ".\r\n" + summary);
  log.FinalMessage(summary);
  // Reached after the user has answered the message; an exception anywhere above leaves it false.
  finished_ = true;
}

void TfrmRebuild::trdSubUpdate() {
  if (queryProgressOn_.load()) staBar.SetGauge(gaugeValue_.load(), staBar.GaugeMax());
}

// Runs on both outcomes. The shared settings and the controls are restored first, before an error
// box can hold things up.
void TfrmRebuild::trdSubTerminate() {
  SettingsBlock[slot::PostingBatchRecord] = Variant(0);
  SettingsBlock[slot::RebuildRunning] = Variant(false);
  queryProgressOn_.store(false);
  staMsg.SetPanelText(0, "Ready");
  staBar.SetGauge(0, 100);
  lblWarning2.SetVisible(false);
  cmdOK.SetEnabled(true);
  cmdCancel.SetEnabled(true);
  busy_.reset();
  if (std::exception_ptr error = trdSub.Error()) {
    finished_ = false;
    // The step says where the run stopped; a refusal says why, any other failure no more.
    const std::string what = RefusalOf(error, SProcessNotCarriedOut).what();
    std::string text = RunFailureText(step_, what);
    std::vector<std::string> lines = memLog.Lines();
    lines.push_back("<ERROR> " + std::string(SRunNotCompleted) + " " + step_ + " " + what);
    memLog.SetLines(lines);
    // Writing the log may fail for the same reason as the run. That second error is added to the
    // text, so the first one is still shown.
    try {
      WriteUserLog(ModuleText(), rebuild_ ? "REBUILDVAL" : "VALIDATE", "Not completed: " + step_);
    } catch (const std::exception& e) {
      text += std::string("\r\n") + RefusalOf(e, SProcessNotCarriedOut).what();
    }
    MessageDlg(text, TMsgDlgType::Error, mbOK);
  }
  // Nobody needs to press Cancel on an automatic run, including one that failed.
  if (AutomaticRun()) {
    Close();
    CheckModalEnd();
  }
}

void RegisterRebuildScreen() {
  RegisterScreen("TfrmRebuild", [](int32_t tag) {
    auto form = TForm::Create<TfrmRebuild>();
    if (tag != 0) form->SetTag(tag);
    form->ShowModal();
    if (tag == code::AutoRun || tag == code::AutoValidate) {
      // The caller of an automatic run gets 1 if it went through to the end and 0 otherwise.
      // Faults found by the validation do not make it 0.
      SettingsBlock[slot::DialogResult] = Variant(form->RunFinished() ? 1 : 0);
    }
  });
}

}  // namespace tb::maintenance
