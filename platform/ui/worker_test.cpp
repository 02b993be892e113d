// Worker threads: the job runs on its own thread, its finish and synchronised calls on the
// user-interface thread, its form refuses to close while it runs, and a failing job still gets
// its finish.
#include "platform/ui/worker.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "platform/ui/application.h"
#include "platform/ui/buttons.h"
#include "platform/ui/form.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
};

TEST_F(WorkerTest, FailingJobStillFinishesOnTheUserInterfaceThread) {
  TWorkerThread w(nullptr, "thdJob");
  const std::thread::id ui = std::this_thread::get_id();
  std::thread::id jobThread, finishThread;
  w.OnExecute = [&](TUiComponent&) {
    jobThread = std::this_thread::get_id();
    throw std::runtime_error("disk full");
  };
  w.OnFinish = [&](TUiComponent&) { finishThread = std::this_thread::get_id(); };
  w.Start();
  fe.WaitForWorker(w);
  EXPECT_NE(jobThread, ui);
  EXPECT_EQ(finishThread, ui);
  ASSERT_TRUE(w.Error());
  EXPECT_THROW(std::rethrow_exception(w.Error()), std::runtime_error);
  EXPECT_TRUE(fe.Messages().empty());  // the failure is not reported
}

TEST_F(WorkerTest, SynchronisedCallRunsOnTheUserInterfaceThreadWhileTheJobWaits) {
  TWorkerThread w(nullptr, "thdJob");
  std::vector<std::string> order;
  std::thread::id syncThread;
  w.OnStart = [&](TUiComponent&) { order.push_back("start"); };
  w.OnExecute = [&](TUiComponent&) {
    w.Synchronize([&] {
      syncThread = std::this_thread::get_id();
      order.push_back("sync");
    });
    order.push_back("after sync");  // only once the call ran: the job waited
  };
  w.OnFinish = [&](TUiComponent&) { order.push_back("finish"); };
  w.Start();
  fe.WaitForWorker(w);
  EXPECT_EQ(syncThread, std::this_thread::get_id());
  EXPECT_EQ(order, (std::vector<std::string>{"start", "sync", "after sync", "finish"}));
}

TEST_F(WorkerTest, ExceptionOfASynchronisedCallReachesTheJob) {
  TWorkerThread w(nullptr, "thdJob");
  std::string caught;
  w.OnExecute = [&](TUiComponent&) {
    try {
      w.Synchronize([] { throw std::runtime_error("locked"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  };
  w.Start();
  fe.WaitForWorker(w);
  EXPECT_EQ(caught, "locked");
}

TEST_F(WorkerTest, FormRefusesToCloseWhileItsWorkerRunsAndStartIsIgnored) {
  TForm f("frmLong");
  TButton cmdClose(&f, "cmdClose");
  cmdClose.SetModalResult(TModalResult::Cancel);
  TWorkerThread w(&f, "thdJob");
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  int starts = 0;
  w.OnStart = [&](TUiComponent&) { ++starts; };
  w.OnExecute = [&](TUiComponent& s) {
    released.wait();
    EXPECT_FALSE(static_cast<TWorkerThread&>(s).Terminated());
  };
  fe.OnModal("frmLong", [&](TForm&) {
    w.Start();
    w.Start();  // ignored while running
    fe.Click(cmdClose);
    EXPECT_FALSE(f.ModalFinished());
    EXPECT_TRUE(w.Running());
    release.set_value();
    fe.WaitForWorker(w);
    fe.Click(cmdClose);
  });
  EXPECT_EQ(f.ShowModal(), TModalResult::Cancel);
  EXPECT_EQ(starts, 1);
}

TEST_F(WorkerTest, TerminateIsSeenByTheJobAndUpdatesRunOnTheTimer) {
  TWorkerThread w(nullptr, "thdJob");
  std::promise<void> started;
  int updates = 0;
  w.OnUpdate = [&](TUiComponent&) { ++updates; };
  w.OnExecute = [&](TUiComponent&) {
    started.set_value();
    while (!w.Terminated()) std::this_thread::yield();
  };
  w.Start();
  started.get_future().wait();
  fe.AdvanceTime(250);  // two periodic updates of 100 ms
  EXPECT_EQ(updates, 2);
  w.SetUpdateEnabled(false);
  fe.AdvanceTime(100);
  EXPECT_EQ(updates, 2);
  w.Terminate();
  fe.WaitForWorker(w);
  EXPECT_FALSE(w.Running());
  fe.AdvanceTime(500);  // no updates after the job ended
  EXPECT_EQ(updates, 2);
}

TEST_F(WorkerTest, DestroyingAWorkerReleasesAJobWaitingForTheUserInterface) {
  std::string caught;
  {
    TWorkerThread w(nullptr, "thdJob");
    std::promise<void> waiting;
    w.OnExecute = [&](TUiComponent&) {
      waiting.set_value();
      try {
        w.Synchronize([] {});
      } catch (const EUiError& e) {
        caught = e.what();
      }
    };
    w.Start();
    waiting.get_future().wait();  // the job is in or about to enter Synchronize
  }
  Application().ProcessQueuedCalls();  // the abandoned call is dropped, the finish too
  EXPECT_FALSE(caught.empty());
}

}  // namespace
}  // namespace tb
