/*
 * Builds the run dialog in two stages and carries a run through it. The constructor prepares the
 * controls, the derived screen adds its rows and options, and FinishLayout then places everything
 * and connects the events. A run goes either through Run, which holds the user-interface thread
 * until the job returns, or through RunOnWorker, whose job passes through WorkerStart,
 * WorkerExecute and WorkerFinish. Both ways end in PutBack, which clears the confirmation so that
 * a typed run has to be confirmed again.
 */
#include "app/forms/runform.h"

#include <algorithm>
#include <utility>

#include "app/data/settings.h"
#include "app/forms/runlayout.h"
#include "app/forms/screens.h"
#include "app/helpers/modulecodes.h"
#include "app/services/moduleaccess.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/frontend.h"
#include "platform/ui/labels.h"

namespace tb {

TRunForm::TRunForm(std::string name, const std::string& caption, TRunBackup backup, TFieldGrid grid,
                   TRunNote note)
    : TEntryForm(std::move(name)), fields(grid), backup_(backup) {
  // Added before the screen can add rows of its own, so the note comes first. Without a note
  // noteRow_ stays null, which is how FinishLayout knows to leave memMsg out of the blocks.
  if (note == TRunNote::Shown)
    noteRow_ = &fields.Add("", memMsg).Units(52).Width(TFieldWidth::Units).Lines(4);
  else
    memMsg.SetVisible(false);
  SetCaption(caption);
  SetKeyPreview(true);
  memMsg.SetReadOnly(true);
  memMsg.SetTabStop(false);
  grpCriteria.SetCaption("Criteria");
  pnlConfirm.SetBevelOuter(TBevelKind::None);
  pnlConfirm.SetCaption("");
  cboBatch.SetCharCase(TEditCharCase::UpperCase);
  staBatchdesc.SetReadOnly(true);
  staBatchdesc.SetTabStop(false);
  // Confirmed and UpdateStart compare the text exactly; upper case lets a typed "yes" match "YES".
  edtYes.SetCharCase(TEditCharCase::UpperCase);
  edtYes.SetMaxLength(3);
  trdSub.OnStart = [this](TUiComponent&) { WorkerStart(); };
  trdSub.OnExecute = [this](TUiComponent&) { WorkerExecute(); };
  trdSub.OnFinish = [this](TUiComponent&) { WorkerFinish(); };
}

void TRunForm::SetConfirmCaption(std::string caption, int labelUnits) {
  confirmCaption_ = std::move(caption);
  confirmLabelUnits_ = labelUnits;
}

void TRunForm::AddBatchRows(std::function<bool()> required) {
  batchRequired_ = std::move(required);
  fields.Add("Select &GL Batch:", cboBatch).Width(TFieldWidth::Code).Checked([this] {
    // The condition is asked at each check, not once when the row is added, so it may depend on a
    // setting that changes. An empty string means that the field is right.
    return batchRequired_() && Trim(cboBatch.Text()).empty() ? std::string(SBatchMustBeSelected) : std::string();
  });
  fields.Add("", staBatchdesc).Units(24).Width(TFieldWidth::Units).Follows(1);
}

// The field turns typed letters into upper case and the comparison is exact, so the text must hold
// no lower-case letters.
void TRunForm::SetConfirmText(std::string text) {
  confirmText_ = std::move(text);
  edtYes.SetMaxLength(static_cast<int>(confirmText_.size()));
}

TFieldRow& TRunForm::AddConfirmRow() {
  // Keeps FinishLayout from adding a second row. Caption and label width are read here, so
  // SetConfirmCaption has to be called earlier.
  confirmAdded_ = true;
  return fields.Add(confirmCaption_, edtYes).LabelUnits(confirmLabelUnits_).Width(TFieldWidth::Short);
}

void TRunForm::FinishLayout(const std::function<void()>& checks) {
  if (confirm_ == TRunConfirm::None)
    edtYes.SetVisible(false);
  else if (!confirmAdded_)
    AddConfirmRow();
  fields.Arrange();
  // An empty function means that AddBatchRows was never called.
  if (!batchRequired_) {
    for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &staBatchdesc}) c->SetVisible(false);
  }
  std::vector<TButton*> buttons{&cmdOK, &cmdCancel};
  if (backup_ == TRunBackup::Offered) {
    cmdBackup.SetCaption("&Backup");
    buttons.insert(buttons.begin(), &cmdBackup);
  } else {
    cmdBackup.SetVisible(false);
  }
  std::vector<TControl*> blocks;
  if (noteRow_ != nullptr) blocks.push_back(&memMsg);
  if (blocks_.empty()) {
    blocks.push_back(&grpCriteria);
  } else {
    grpCriteria.SetVisible(false);
    blocks.insert(blocks.end(), blocks_.begin(), blocks_.end());
  }
  blocks.push_back(&pnlConfirm);
  LayoutRunDialog(*this, fields.Grid(), blocks, buttons, cmdOK, cmdCancel, staMsg);
  // Runs before the handlers below are assigned, so a handler that the screen sets here on one of
  // these same events is replaced.
  if (checks) checks();
  edtYes.OnChange = [this](TUiComponent&) { UpdateStart(); };
  cboBatch.OnChange = [this](TUiComponent&) { BatchChanged(); };
  cmdOK.OnClick = [this](TUiComponent&) { cmdOKClick(); };
  cmdCancel.OnClick = [this](TUiComponent&) { Close(); };
  cmdBackup.OnClick = [this](TUiComponent&) {
    if (CheckModuleAccess(code::BackupDataFiles, false, "")) RunScreen("TfrmBackup", code::BackupDataFiles);
    // Follows even when access is refused and no backup screen was opened.
    AfterBackup();
  };
}

void TRunForm::ShowBatchPick(bool shown) {
  if (shown) {
    ReloadBatches();
    if (!batches_.empty()) cboBatch.SetItemIndex(0);
    BatchChanged();
    return;
  }
  for (TControl* c : std::initializer_list<TControl*>{&cboBatch, &staBatchdesc}) c->SetVisible(false);
  if (const TFieldRow* row = fields.RowOf(cboBatch); row != nullptr && row->Label != nullptr)
    row->Label->SetVisible(false);
}

void TRunForm::ReloadBatches() {
  // Taken before SetItems replaces the list, then put back. If the new list has no match for the
  // ID, BatchChanged sets the record to 0 and empties the description.
  const std::string id = Trim(cboBatch.Text());
  batches_ = RunBatches();
  std::vector<std::string> ids;
  for (const TBatchChoice& b : batches_) ids.push_back(b.Id);
  cboBatch.SetItems(ids);
  cboBatch.SetText(id);
  BatchChanged();
}

void TRunForm::BatchChanged() {
  const TBatchChoice* b = FindBatchChoice(batches_, cboBatch.Text());
  batchRecord_ = b ? b->Record : 0;
  staBatchdesc.SetText(b ? b->Description : "");
}

bool TRunForm::Confirmed() {
  // The fields are checked before the confirmation is compared, so wrong fields are found even
  // when "YES" is still missing. During a worker run nothing is checked at all.
  return !trdSub.Running() && CheckAllFields() && (confirm_ == TRunConfirm::None || edtYes.Text() == confirmText_);
}

void TRunForm::UpdateStart() {
  // Counts the marks already set instead of checking the fields again, as this runs at each change
  // of the confirmation.
  cmdOK.SetEnabled(!trdSub.Running() && InvalidFieldCount() == 0 &&
                   (confirm_ == TRunConfirm::None || edtYes.Text() == confirmText_));
}

void TRunForm::AfterBackup() { edtYes.SetFocus(); }

TProgressSink TRunForm::StatusSink() {
  TProgressSink sink;
  sink.Status = [this](const std::string& text) {
    staMsg.SetPanelText(0, text);
    // The job holds the user-interface thread, so messages are processed at each report to let the
    // bar repaint during the run.
    ProcessMessages();
  };
  sink.Gauge = [this](int percent) {
    staMsg.SetGauge(std::clamp(percent, 0, 100), 100);
    ProcessMessages();
  };
  sink.Cancelled = [] { return false; };
  return sink;
}

bool TRunForm::Run(const std::string& status, const std::function<void(const TProgressSink&)>& job,
                   const std::function<void()>& report) {
  staMsg.SetPanelText(0, status);
  for (TButton* b : {&cmdOK, &cmdCancel, &cmdBackup}) b->SetEnabled(false);
  // The destructor puts the dialog back on a normal return and also when the job or the report
  // throws. As it runs on leaving the function, the report still sees the job's last status.
  struct TPutBack {
    TRunForm& f;
    ~TPutBack() { f.PutBack(); }
  } putBack{*this};
  const TProgressSink sink = StatusSink();
  const bool ran = RunBusy([&] { job(sink); });
  if (ran && report) report();
  return ran;
}

void TRunForm::PutBack() {
  staMsg.SetGauge(0, 100);
  staMsg.SetPanelText(0, "Ready");
  edtYes.SetText("");
  for (TButton* b : {&cmdCancel, &cmdBackup}) b->SetEnabled(true);
}

void TRunForm::RunOnWorker(const std::string& status, TProgressJob job, std::function<void(std::exception_ptr)> done) {
  // The worker reads the stored job while it runs, so a second call must not replace it.
  if (trdSub.Running()) return;
  workerStatus_ = status;
  // This call returns before the job has ended, so neither the job nor `done` may refer to local
  // variables of the caller.
  workerJob_ = std::move(job);
  workerDone_ = std::move(done);
  trdSub.Start();
}

void TRunForm::WorkerStart() {
  // Kept in a member because the hourglass must outlast this function; WorkerFinish releases it.
  workerBusy_ = std::make_unique<TBusyScope>(nullptr);
  grpCriteria.SetEnabled(false);
  for (TButton* b : {&cmdOK, &cmdCancel, &cmdBackup}) b->SetEnabled(false);
  staMsg.SetPanelText(0, workerStatus_);
}

void TRunForm::WorkerExecute() {
  TProgressSink sink;
  // Runs on the worker, so the bar is reached only through Synchronize. The inner lambda borrows
  // `text`, so the synchronised call must be over before the report returns.
  sink.Status = [this](const std::string& text) { trdSub.Synchronize([&] { staMsg.SetPanelText(0, text); }); };
  sink.Gauge = [this](int percent) {
    trdSub.Synchronize([&] { staMsg.SetGauge(std::clamp(percent, 0, 100), 100); });
  };
  sink.Cancelled = [] { return false; };
  workerJob_(sink);
}

// The worker no longer counts as running here, so a Close of `done` goes through.
void TRunForm::WorkerFinish() {
  // Released first, so that a message shown by `done` appears without the hourglass.
  workerBusy_.reset();
  grpCriteria.SetEnabled(true);
  struct TPutBack {
    TRunForm& f;
    ~TPutBack() {
      f.PutBack();
      // Comes after PutBack, because Start must follow the cleared confirmation: a typed run stays
      // disabled, while a run without confirmation can start again if no field is marked.
      f.UpdateStart();
    }
  } putBack{*this};
  if (workerDone_) workerDone_(trdSub.Error());
}

}  // namespace tb
