// The one progress window of the program's long jobs: a status text, a gauge and, where the job
// can stop part-way, Cancel. The job runs on the window's TWorkerThread (platform/ui/worker.h),
// never on the user-interface thread, and reports through TProgressSink; every report reaches
// the window on the user-interface thread (Synchronize), so the job touches no control.
//
//   const TProgressEnd end = RunWithProgress("Reindexing", [&](const TProgressSink& p) {
//     for (int i = 0; i < n && !p.Cancelled(); ++i) {
//       p.Status("Reindexing " + names[i]);
//       ...
//       p.Gauge(100 * (i + 1) / n);
//     }
//   }, TProgressCancel::Allowed);
//
// Rules the window keeps:
//  - It starts the job when it is first shown and closes by itself when the job ends.
//  - It refuses to close while the job runs (the close box and Escape do nothing); Cancel
//    only asks the job to stop (the worker's terminate flag, seen by Cancelled()) and is then
//    disabled: the window closes when the job has returned.
//  - A job's exception ends the run: the window closes and RunWithProgress rethrows it on the
//    user-interface thread, for the caller to report as it reports any failure.
//
// A job that already reports through TDirectoryProgress-shaped callbacks (Status, Gauge) takes
// the sink's Status and Gauge as they are.
//
// Ownership and threads: RunWithProgress and the window belong to the user-interface thread; the
// sink's members may be called from the job's thread only (on the user-interface thread they run
// at once). The job must not outlive the call: it runs and ends inside RunWithProgress.
#pragma once

#include <exception>
#include <functional>
#include <string>

#include "app/forms/screenform.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/fieldrows.h"
#include "platform/ui/labels.h"
#include "platform/ui/worker.h"

namespace tb {

// What a job reports through. Each member is set by the window.
struct TProgressSink {
  std::function<void(const std::string& text)> Status;  // the status line
  std::function<void(int percent)> Gauge;               // 0..100, clamped
  std::function<bool()> Cancelled;                      // true once the user asked to stop
};

using TProgressJob = std::function<void(const TProgressSink& progress)>;

// Whether the job can stop part-way (Cancel shown) or must run to its end (no button).
enum class TProgressCancel : uint8_t { NotAllowed, Allowed };

// How a run ended.
enum class TProgressEnd : uint8_t { Completed, Cancelled };

// Runs the job under the progress window titled `caption`, modally; returns once the job has
// ended and the window is freed: Completed, or Cancelled when the user pressed Cancel (whether
// or not the job then stopped early). A job's exception passes on.
TProgressEnd RunWithProgress(const std::string& caption, TProgressJob job,
                             TProgressCancel cancel = TProgressCancel::NotAllowed);

class TfrmProgress : public TScreenForm {
 private:
  TProgressJob job_;  // before the worker: it outlives every run of the job

 public:
  TfrmProgress(const std::string& caption, TProgressJob job, TProgressCancel cancel);

  TPanel pnlProgress;
  TLabel lblStatus;
  TProgressBar gauPrg;
  TButton cmdCancel;
  TWorkerThread worker;

  void cmdCancelClick();
  // Whether the user pressed Cancel; the job's failure (null when it returned).
  bool CancelPressed() const { return cancelPressed_; }
  std::exception_ptr JobError() const { return worker.Error(); }

 protected:
  void FirstShow() override;

 private:
  void WorkerExecute();
  void WorkerFinish();

  TFieldSet fields_;  // after the controls: its labels leave first
  bool cancelPressed_ = false;
};

}  // namespace tb
