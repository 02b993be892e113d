// TRunForm: the dialog of a confirmed batch run (a posting, a clearing, a computation). It owns
// what every such run shows: the note at the top, the criteria group the screen fills with its
// rows, the GL batch pick (the open batches, the chosen one's description beside it), "Type &YES
// To Confirm:", the Backup, Start and Close buttons, and the status bar under them (LayoutRunDialog).
// Start is enabled while no field is marked and "YES" (or the screen's own confirmation text) is
// typed. Run() runs the job with the buttons disabled and the status bar as its progress, then
// puts the dialog back for the next run;
// RunOnWorker() does the same with the job on the dialog's worker, the dialog refusing to close
// while it runs.
//
//   TfrmDepnRun::TfrmDepnRun() : TRunForm("frmDepnRun", "Compute Depreciation") {
//     fields.Add("Start &Date:", datStart).Width(TFieldWidth::Date);
//     AddBatchRows([] { return SettingsBlock[slot::BatchesOn].AsBoolean(); });
//     FinishLayout();
//   }
//   void TfrmDepnRun::cmdOKClick() {
//     if (!Confirmed()) return;
//     Run("Checking...", [&](const TProgressSink& p) { RunDepreciation(run, p); });
//   }
//
// Ownership: owns its controls and the batch list. User-interface thread only, except the job
// of RunOnWorker, which touches no control (its reports reach the status bar synchronised).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/batchpick.h"
#include "app/forms/busy.h"
#include "app/forms/entryform.h"
#include "app/forms/progress.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"
#include "platform/ui/worker.h"

namespace tb {

// Whether the dialog offers "&Backup" before Start (most runs that write do).
enum class TRunBackup : uint8_t { Offered, None };
// Whether the dialog opens with a note on what the run does (memMsg).
enum class TRunNote : uint8_t { Shown, None };
// Whether the run must be confirmed by typing "YES" (most runs that write must).
enum class TRunConfirm : uint8_t { Typed, None };

class TRunForm : public TEntryForm {
 public:
  TMemo memMsg{this, "memMsg"};
  TGroupBox grpCriteria{this, "grpCriteria"};
  TComboBox cboBatch{&grpCriteria, "cboBatch"};
  TEdit staBatchdesc{&grpCriteria, "staBatchdesc"};
  TPanel pnlConfirm{this, "pnlConfirm"};
  TEdit edtYes{&pnlConfirm, "edtYes"};
  TButton cmdBackup{this, "cmdBackup"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TStatusBar staMsg{this, "staMsg"};
  TWorkerThread trdSub{this, "trdSub"};
  TFieldSet fields;

  // The chosen batch's record (0: none chosen or the pick hidden).
  int32_t BatchRecord() const { return batchRecord_; }
  // Whether the run may start: every field right (checked again now), the confirmation text
  // ("YES" unless the screen set another) typed where the run is confirmed, and no run on the
  // worker going on.
  bool Confirmed();
  // What must be typed to confirm the run.
  const std::string& ConfirmText() const { return confirmText_; }
  // Start.
  virtual void cmdOKClick() = 0;

 protected:
  // The form named `name` with the caption and the note at the top (the note's row is the
  // first of `fields`, laid out on `grid`); without the backup the button is hidden, without
  // the note memMsg is.
  TRunForm(std::string name, const std::string& caption, TRunBackup backup = TRunBackup::Offered,
           TFieldGrid grid = {}, TRunNote note = TRunNote::Shown);

  // The note's row, for a screen whose note wants another size (not without the note).
  TFieldRow& NoteRow() { return *noteRow_; }
  // The blocks between the note and the confirmation, when the screen's fields stand in blocks
  // of its own instead of the criteria group (which is then hidden). Call before FinishLayout.
  void SetBlocks(std::vector<TControl*> blocks) { blocks_ = std::move(blocks); }
  // The confirmation's caption and caption width, when not "Type &YES To Confirm:" in 14 units.
  void SetConfirmCaption(std::string caption, int labelUnits);
  // The text to type to confirm (a number drawn for this run, say) instead of "YES"; the
  // confirmation then takes as many characters as the text has. Any time before the run.
  void SetConfirmText(std::string text);
  // A run that starts without "YES": the confirmation is hidden and has no row (call before
  // FinishLayout).
  void SetConfirm(TRunConfirm confirm) { confirm_ = confirm; }
  // The confirmation's row, for a screen with rows under it (FinishLayout adds it otherwise).
  TFieldRow& AddConfirmRow();

  // The batch pick's rows, where the screen's criteria want them: "Select &GL Batch:", marked
  // SBatchMustBeSelected when left empty while `required` says a batch is needed.
  // A screen that never calls it has no batch pick: its controls are hidden.
  void AddBatchRows(std::function<bool()> required);
  // The confirmation row after the criteria (unless added), the whole dialog laid out, then `checks` (the
  // screen registers its field checks and watches there), then the confirmation, the batch pick
  // and the buttons wired: typing YES or picking a batch is no change to the form.
  void FinishLayout(const std::function<void()>& checks = {});
  // Fills the pick with the open GL batches and chooses the first; `shown` false hides the pick
  // and its caption instead.
  void ShowBatchPick(bool shown);
  // Reads the batches again, keeping the chosen ID (after a backup, say).
  void ReloadBatches();
  // Start follows the marks and the confirmation (a screen may ask for more).
  virtual void UpdateStart();
  // What follows a backup (the backup screen itself is run by the button): by default the
  // confirmation takes the focus.
  virtual void AfterBackup();

  // Runs the job with Start, Close and Backup disabled, `status` in the status bar and the bar
  // as the job's progress (it is never cancelled); afterwards the bar shows "Ready" with an
  // empty gauge, "YES" is cleared and Close and Backup are enabled again. False when the job
  // did not run because another run of the form was going on. The job's exception passes on,
  // after the dialog is put back. `report`, when given, runs once the job has returned, out of
  // the hourglass and before the dialog is put back: the outcome's message is shown while the
  // status bar still says how the job ended.
  bool Run(const std::string& status, const std::function<void(const TProgressSink&)>& job,
           const std::function<void()>& report = {});
  // The status bar as a job's progress: its text and gauge (percent), painted at once.
  TProgressSink StatusSink();

  // Runs the job on the worker trdSub and returns at once (nothing while a run goes on). While
  // it runs the hourglass shows, the criteria, Start, Close and Backup are disabled, the dialog
  // refuses to close, `status` stands in the status bar and the bar is the job's progress (each
  // report reaches it on the user-interface thread; Cancelled() is never true). When the job has
  // ended, `done` runs on the user-interface thread with its failure (null when it returned), out
  // of the hourglass and while the status bar still says how the job ended (the outcome's
  // message, a Close); then the dialog is put back as after Run and Start follows again.
  void RunOnWorker(const std::string& status, TProgressJob job, std::function<void(std::exception_ptr)> done);

 private:
  void BatchChanged();
  // After a run: an empty gauge, "Ready", the confirmation cleared, Close and Backup enabled.
  void PutBack();
  void WorkerStart();
  void WorkerExecute();
  void WorkerFinish();

  TRunBackup backup_;
  TRunConfirm confirm_ = TRunConfirm::Typed;
  TFieldRow* noteRow_ = nullptr;
  std::vector<TControl*> blocks_;
  std::string confirmCaption_ = "Type &YES To Confirm:";
  std::string confirmText_ = "YES";
  int confirmLabelUnits_ = 14;
  bool confirmAdded_ = false;
  std::function<bool()> batchRequired_;
  int32_t batchRecord_ = 0;
  std::vector<TBatchChoice> batches_;
  // The run on the worker: its status, job, outcome and hourglass.
  std::string workerStatus_;
  TProgressJob workerJob_;
  std::function<void(std::exception_ptr)> workerDone_;
  std::unique_ptr<TBusyScope> workerBusy_;
};

}  // namespace tb
