// The progress window driven through the scripted front end: the job's reports reach the status
// line and the gauge, the window closes by itself when the job ends, refuses to close while it
// runs, Cancel asks the job to stop, and a job's failure reaches the caller.
#include "app/forms/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// Holds the scripted front end that plays the user. OnModal stores what to do when the named
// window opens, so each test registers its handler before RunWithProgress, which opens the window.
// The handler then works on the live window while the job runs on the worker.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  // Runs the calls the job queued until done() holds.
  static void ProcessUntil(const std::function<bool()>& done) {
    // The job's reports arrive as queued calls, and the handler occupies the user-interface
    // thread, so it must process them itself. With nothing queued it waits at most 10 ms before it
    // looks at done() again.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);  // a hang guard only
    while (!done() && std::chrono::steady_clock::now() < end) {
      if (!Application().ProcessQueuedCalls()) Application().WaitForQueuedCall(std::chrono::milliseconds(10));
    }
    // A failed ASSERT leaves only this function; the handler that called it goes on with its next
    // line.
    ASSERT_TRUE(done()) << "the job did not report in time";
  }
  TScriptedFrontEnd fe;
};

TEST_F(ProgressTest, TheJobsReportsReachTheWindowWhichClosesByItselfWhenTheJobEnds) {
  bool onWorkerThread = true;
  fe.OnModal("frmProgress", [&](TForm& form) {
    auto& f = static_cast<TfrmProgress&>(form);
    EXPECT_EQ(f.Caption(), "Copying Files");
    EXPECT_FALSE(f.cmdCancel.Visible()) << "a job that cannot stop offers no Cancel";
    fe.WaitForWorker(f.worker);
    EXPECT_EQ(f.lblStatus.Caption(), "Completed");
    // The last report was 150, so the gauge must stand at the upper limit rather than at 40 or
    // 150.
    EXPECT_EQ(f.gauPrg.Position(), 100) << "clamped to 100";
    EXPECT_TRUE(f.ModalFinished());
  });
  const TProgressEnd end = RunWithProgress("Copying Files", [&](const TProgressSink& p) {
    onWorkerThread = !Application().IsUiThread();
    p.Gauge(-5);
    p.Status("Copying DEBTOR.DAT");
    p.Gauge(40);
    EXPECT_FALSE(p.Cancelled());
    p.Status("Completed");
    p.Gauge(150);
  });
  EXPECT_EQ(end, TProgressEnd::Completed);
  EXPECT_TRUE(onWorkerThread) << "the job runs off the user-interface thread";
  EXPECT_TRUE(fe.AllAnswersUsed());
}

TEST_F(ProgressTest, TheWindowRefusesToCloseWhileTheJobRunsAndCancelAsksItToStop) {
  bool stoppedEarly = false;
  fe.OnModal("frmProgress", [&](TForm& form) {
    auto& f = static_cast<TfrmProgress&>(form);
    ASSERT_TRUE(f.cmdCancel.Visible());
    // The job sends its status before the gauge, so the text is expected to be there once 30 has
    // arrived.
    ProcessUntil([&] { return f.gauPrg.Position() == 30; });
    EXPECT_EQ(f.lblStatus.Caption(), "Reindexing STOKDAT");
    // Close and the Escape key are both tried. The job loops until it is cancelled, so it is
    // certain to be still running here.
    f.Close();
    fe.Press(f, VK_ESCAPE);
    EXPECT_FALSE(f.ModalFinished()) << "closed while the job runs";
    fe.Click(f.cmdCancel);
    EXPECT_FALSE(f.cmdCancel.Enabled());
    fe.WaitForWorker(f.worker);
    EXPECT_TRUE(f.ModalFinished());
  });
  const TProgressEnd end = RunWithProgress(
      "Reindexing",
      [&](const TProgressSink& p) {
        p.Status("Reindexing STOKDAT");
        p.Gauge(30);
        while (!p.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Reached only after Cancelled() has turned true, so the flag proves that the job saw the
        // request and left its loop by itself.
        stoppedEarly = true;
      },
      TProgressCancel::Allowed);
  EXPECT_EQ(end, TProgressEnd::Cancelled);
  EXPECT_TRUE(stoppedEarly);
}

TEST_F(ProgressTest, AJobsFailureEndsTheRunAndReachesTheCaller) {
  fe.OnModal("frmProgress", [&](TForm& form) {
    auto& f = static_cast<TfrmProgress&>(form);
    fe.WaitForWorker(f.worker);
    EXPECT_TRUE(f.ModalFinished()) << "the window closes after a failure too";
  });
  try {
    RunWithProgress("Restoring", [](const TProgressSink& p) {
      p.Status("Restoring PREFER.DAT");
      throw std::runtime_error("The archive is damaged");
    });
    // Reached only if RunWithProgress returns normally; the exception thrown on the worker must
    // come out of that call, with its type and text kept.
    ADD_FAILURE() << "the failure was swallowed";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "The archive is damaged");
  }
}

}  // namespace
}  // namespace tb
