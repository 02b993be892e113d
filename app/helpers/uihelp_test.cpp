/*
 * Runs the user-interface helpers against a scripted front end that records messages, busy windows
 * and cursor changes instead of needing a user. The template tests use a temporary directory and a
 * stub report that notes the calls made on it. The thread tests start a worker and wait for it on
 * the test's own thread, which acts as the user-interface thread. Errors raised in a worker are
 * kept there and examined after the wait.
 */
#include "app/helpers/uihelp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "platform/os/testtempdir.h"
#include "platform/rtl/strutils.h"
#include "platform/ui/application.h"
#include "platform/ui/edits.h"
#include "platform/ui/scripted.h"
#include "platform/ui/worker.h"

namespace tb {
namespace {

// The two calls LoadReportTemplate makes of a report.
struct TTestReport {
  std::string FileName;
  int Loads = 0;
  void SetTemplateFileName(const std::string& name) { FileName = name; }
  void LoadTemplate() { ++Loads; }
};

// Each test gets a new front end and directory, so recorded messages and files do not carry over.
class UiHelpTest : public ::testing::Test {
 protected:
  TScriptedFrontEnd ui_;
  TTestTempDir dir_;
};

TEST_F(UiHelpTest, MissingTemplateNamesTheFullUpperCasePath) {
  TTestReport report;
  EXPECT_FALSE(LoadReportTemplate(report, "repgl.rtm", true, dir_.Path()));
  const std::string path = dir_.Path() + "\\repgl.rtm";
  // The name is set before the file is looked for, so the report holds it even though loading
  // fails.
  EXPECT_EQ(report.FileName, path);
  EXPECT_EQ(report.Loads, 0);
  const TRecordedMessage& shown = ui_.LastMessage();
  EXPECT_EQ(shown.Kind, TMsgDlgType::Error);
  EXPECT_EQ(shown.Buttons, mbOK);
  EXPECT_EQ(shown.Text, "Report file " + path + " not found");
}

TEST_F(UiHelpTest, TemplateWithoutLoadIsNotLookedFor) {
  TTestReport report;
  // The file does not exist here either; with load off that is no failure and no message appears.
  EXPECT_TRUE(LoadReportTemplate(report, "repgl.rtm", false, dir_.Path()));
  EXPECT_EQ(report.FileName, dir_.Path() + "\\repgl.rtm");
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(UiHelpTest, ExistingTemplateIsLoadedAndPathsAreKept) {
  TTestReport report;
  std::ofstream(dir_ / "REPGL.rtm") << "template";
  // The file was created as "REPGL.rtm" and is asked for as "repgl.rtm".
  EXPECT_TRUE(LoadReportTemplate(report, "repgl.rtm", true, dir_.Path()));  // any letter case
  EXPECT_EQ(report.Loads, 1);
  // This name already contains a separator, so the data directory "/elsewhere" plays no part.
  EXPECT_TRUE(LoadReportTemplate(report, dir_ / "REPGL.rtm", true, "/elsewhere"));
  EXPECT_EQ(report.FileName, dir_ / "REPGL.rtm");
  EXPECT_TRUE(ui_.Messages().empty());
}

TEST_F(UiHelpTest, ProgramThatCannotStartIsAWarning) {
  EXPECT_FALSE(RunProgram(dir_ / "missing program.exe"));
  EXPECT_EQ(ui_.LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(ui_.LastMessage().Text, "Unable to start program");
}

TEST_F(UiHelpTest, BusyWindowAndHourglassFromAWorkerThread) {
  TWorkerThread worker(nullptr, "wrkPost");
  worker.OnExecute = [](TUiComponent&) {
    // Called off the user-interface thread, so the worker blocks until that thread has opened the
    // window and the handle is known.
    const int handle = ShowWaitMessage("Posting Transactions ...");
    {
      // The inner block ends the guard's life, and with it the hourglass, before the window is
      // closed.
      TCursorGuard hourglass;
    }
    CloseWaitMessage(handle);
  };
  worker.Start();
  // The worker's calls wait for this thread, so the wait has to serve them or neither side would
  // finish.
  ui_.WaitForWorker(worker);
  EXPECT_EQ(worker.Error(), nullptr);
  EXPECT_EQ(ui_.BusyMessages(), std::vector<std::string>{"Posting Transactions ..."});
  EXPECT_TRUE(ui_.OpenBusyWindows().empty());
  const std::vector<TCursor> cursors = ui_.CursorHistory();
  // Guards the index below: with fewer than two entries, size() - 2 would wrap around.
  ASSERT_GE(cursors.size(), 2u);
  // Only the last two entries are compared, so earlier cursor changes do not matter.
  EXPECT_EQ(cursors[cursors.size() - 2], TCursor::HourGlass);
  EXPECT_EQ(cursors.back(), TCursor::Default);
}

TEST_F(UiHelpTest, BusyWindowOnTheUiThreadShowsAtOnce) {
  const int handle = ShowWaitMessage("Opening Data Files ...");
  EXPECT_EQ(ui_.OpenBusyWindows(), std::vector<std::string>{"Opening Data Files ..."});
  CloseWaitMessage(handle);
  EXPECT_TRUE(ui_.OpenBusyWindows().empty());
}

TEST_F(UiHelpTest, FailureOnTheUiThreadReachesTheWorker) {
  TWorkerThread worker(nullptr, "wrkFail");
  worker.OnExecute = [](TUiComponent&) {
    // The exception is thrown on the user-interface thread, raised again in the worker by
    // RunOnUiThread, and ends up in worker.Error().
    RunOnUiThread([] { throw std::runtime_error("refused"); });
  };
  worker.Start();
  ui_.WaitForWorker(worker);
  // Must stop the test on null, since rethrow_exception needs a real exception.
  ASSERT_NE(worker.Error(), nullptr);
  EXPECT_THROW(std::rethrow_exception(worker.Error()), std::runtime_error);
}

TEST_F(UiHelpTest, CaptionWidthCountsOneAmpersand) {
  const TFont font;
  const int plain = ui_.TextWidth("Save", font);
  EXPECT_EQ(CaptionTextWidth("Save", font), plain);
  // The "&" is counted twice: once in the measured caption and once as the extra width.
  EXPECT_EQ(CaptionTextWidth("&Save", font),
            ui_.TextWidth("&Save", font) + ui_.TextWidth("&", font));
  FlushKeyboardMessages();
}

TEST_F(UiHelpTest, MemoGotoLineStopsAtTheLastLine) {
  TMemo memo(nullptr, "memLog");
  memo.SetLines({"one", "two", "three"});
  MemoGotoLine(memo, 1);
  EXPECT_EQ(memo.CaretLine(), 1);
  MemoGotoLine(memo, 99);
  // Caret lines count from 0, so 2 is the last of the three lines.
  EXPECT_EQ(memo.CaretLine(), 2);
}

}  // namespace
}  // namespace tb
