// The progress window rendered by the Qt front end part-way through a job: its status line, the
// gauge at 60% and Cancel. Writes the screenshot progress_running.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/forms/progress.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"

namespace tb {
namespace {

TEST(ProgressQt, ARunningJobShowsItsStatusGaugeAndCancel) {
  TQtFrontEnd fe;
  // Atomic because the test's thread sets it while the job's thread polls it.
  std::atomic<bool> release{false};
  TfrmProgress f(
      "Backup Data Files",
      [&](const TProgressSink& p) {
        p.Status("Compressing DEBTOR.DAT ...");
        p.Gauge(60);
        while (!release.load() && !p.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      TProgressCancel::Allowed);
  // Show, unlike ShowModal, returns at once, so the test has to run the queued calls itself in the
  // loop below.
  f.Show();
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a hang guard only
  // The job reports its status before the gauge, so a position of 60 means the status text has
  // arrived too.
  while (f.gauPrg.Position() != 60 && std::chrono::steady_clock::now() < end) {
    // Waits up to 10 ms only when no queued call was there to run, then checks the gauge again.
    if (!Application().ProcessQueuedCalls()) Application().WaitForQueuedCall(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(f.gauPrg.Position(), 60);
  const std::string path = qttest::ScreenshotPath("progress_running");
  fe.SaveScreenshot(f, path);
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(fe.WidgetOf(f.cmdCancel)->isVisible());
  auto* status = qobject_cast<QLabel*>(fe.WidgetOf(f.lblStatus));
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(), "Compressing DEBTOR.DAT ...");
  // Bottom edge against top edge: the two may touch but not overlap.
  EXPECT_LE(f.lblStatus.Top() + f.lblStatus.Height(), f.gauPrg.Top()) << "the status line sits above the gauge";
  // Has to come before WaitFor: the job loops until this flag is set or it is cancelled, so the
  // wait would otherwise not end.
  release.store(true);
  f.worker.WaitFor();
  f.Hide();
}

}  // namespace
}  // namespace tb
