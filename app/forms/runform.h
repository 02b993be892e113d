// TRunForm: the dialog of a confirmed batch run (a posting, a clearing, a computation). It owns
// what every such run shows: the note at the top, the criteria group the screen fills with its
// rows, the GL batch pick (the open batches, the chosen one's description beside it), "Type &YES
// To Confirm:", the Backup, Start and Close buttons, and the status bar under them (LayoutRunDialog).
// Start is enabled while no field is marked and "YES" is typed. Run() runs the job with the
// buttons disabled and the status bar as its progress, then puts the dialog back for the next run.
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
// Ownership: owns its controls and the batch list. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/forms/batchpick.h"
#include "app/forms/entryform.h"
#include "app/forms/progress.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/lists.h"

namespace tb {

// Whether the dialog offers "&Backup" before Start (most runs that write do).
enum class TRunBackup : uint8_t { Offered, None };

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
  TFieldSet fields;

  // The chosen batch's record (0: none chosen or the pick hidden).
  int32_t BatchRecord() const { return batchRecord_; }
  // Whether the run may start: every field right (checked again now) and "YES" typed.
  bool Confirmed();
  // Start.
  virtual void cmdOKClick() = 0;

 protected:
  // The form named `name` with the caption and the note at the top (the note's row is the
  // first of `fields`, laid out on `grid`); without the backup the button is hidden.
  TRunForm(std::string name, const std::string& caption, TRunBackup backup = TRunBackup::Offered,
           TFieldGrid grid = {});

  // The note's row, for a screen whose note wants another size.
  TFieldRow& NoteRow() { return noteRow_; }
  // The confirmation's caption and caption width, when not "Type &YES To Confirm:" in 14 units.
  void SetConfirmCaption(std::string caption, int labelUnits);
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

 private:
  void BatchChanged();

  TRunBackup backup_;
  TFieldRow& noteRow_;
  std::string confirmCaption_ = "Type &YES To Confirm:";
  int confirmLabelUnits_ = 14;
  bool confirmAdded_ = false;
  std::function<bool()> batchRequired_;
  int32_t batchRecord_ = 0;
  std::vector<TBatchChoice> batches_;
};

}  // namespace tb
