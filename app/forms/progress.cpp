/*
 * Runs a job on a worker thread while a modal window shows its reports. Showing the window starts
 * the worker, whose OnExecute wraps the controls in a sink and calls the job. OnFinish then sets
 * the modal result and ends the modal loop, after which RunWithProgress reads the error and the
 * cancel flag.
 */
#include "app/forms/progress.h"

#include <algorithm>

namespace tb {

TfrmProgress::TfrmProgress(const std::string& caption, TProgressJob job, TProgressCancel cancel)
    : TScreenForm("frmProgress"),
      job_(std::move(job)),
      pnlProgress(this, "pnlProgress"),
      lblStatus(&pnlProgress, "lblStatus"),
      gauPrg(&pnlProgress, "gauPrg"),
      cmdCancel(this, "cmdCancel"),
      worker(this, "worker") {
  SetDialogFrame(caption);
  pnlProgress.SetBevelOuter(TBevelKind::None);
  lblStatus.SetAutoSize(false);
  gauPrg.SetRange(0, 100);
  // The status line and the gauge span the width of two field columns, each from the left edge.
  fields_.Add("", lblStatus).At(0, 0, 2).Place.Caption = TCaptionPlace::Own;
  fields_.Add("", gauPrg).At(1, 0, 2).Place.Caption = TCaptionPlace::Own;
  fields_.Arrange();
  LayoutDialog(*this, fields_.Grid(), {&pnlProgress}, {&cmdCancel});
  cmdCancel.SetCaption("Cancel");
  cmdCancel.SetVisible(cancel == TProgressCancel::Allowed);
  cmdCancel.OnClick = [this](TUiComponent&) { cmdCancelClick(); };

  worker.OnExecute = [this](TUiComponent&) { WorkerExecute(); };
  worker.OnFinish = [this](TUiComponent&) { WorkerFinish(); };
}

void TfrmProgress::FirstShow() { worker.Start(); }

void TfrmProgress::cmdCancelClick() {
  // A click that arrives when no job is running must not mark the run as cancelled.
  if (!worker.Running()) return;
  cancelPressed_ = true;
  cmdCancel.SetEnabled(false);
  worker.Terminate();
}

void TfrmProgress::WorkerExecute() {
  TProgressSink sink;
  // The inner lambda borrows text by reference, which relies on Synchronize returning only after
  // the lambda has run.
  sink.Status = [this](const std::string& text) { worker.Synchronize([&] { lblStatus.SetCaption(text); }); };
  sink.Gauge = [this](int percent) {
    // A job's 130 shows as 100 and its -5 as 0.
    worker.Synchronize([&] { gauPrg.SetPosition(std::clamp(percent, 0, 100)); });
  };
  sink.Cancelled = [this] { return worker.Terminated(); };
  job_(sink);
}

// The worker no longer counts as running here, so the close goes through.
void TfrmProgress::WorkerFinish() {
  SetModalResult(cancelPressed_ ? TModalResult::Cancel : TModalResult::OK);
  CheckModalEnd();
}

TProgressEnd RunWithProgress(const std::string& caption, TProgressJob job, TProgressCancel cancel) {
  auto form = TForm::Create<TfrmProgress>(caption, std::move(job), cancel);
  form->ShowModal();
  // The error is looked at before the cancel flag, so a job that throws after Cancel was pressed
  // rethrows instead of returning Cancelled.
  if (std::exception_ptr error = form->JobError()) std::rethrow_exception(error);
  return form->CancelPressed() ? TProgressEnd::Cancelled : TProgressEnd::Completed;
}

}  // namespace tb
