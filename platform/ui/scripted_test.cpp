// The scripted front end and the dialog calls forms make: answers from queues, every message
// recorded, unanswered asks failing the test, cursors and busy windows from any thread.
#include "platform/ui/scripted.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/application.h"
#include "platform/ui/labels.h"
#include "platform/os/cp1252.h"

namespace tb {
namespace {

// gtest builds a new fixture for each test, so queues, records and clock start empty and the
// destructor takes the front end out again. Failure texts are collected here rather than reported,
// which lets a test expect them.
class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([this](const std::string& what) { failures.push_back(what); });
  }
  TScriptedFrontEnd fe;
  std::vector<std::string> failures;
};

TEST_F(ScriptedTest, ConfirmHasCaptionConfirmAndNoAsDefault) {
  fe.Answer(TModalResult::Yes);
  EXPECT_TRUE(ConfirmNo("Are you sure you want to DELETE this format?"));
  const TRecordedMessage& m = fe.LastMessage();
  EXPECT_EQ(m.Caption, "Confirm");
  EXPECT_EQ(m.Buttons, mbYesNo);
  EXPECT_EQ(m.Default, TModalResult::No);
  EXPECT_EQ(m.Kind, TMsgDlgType::Confirmation);
}

TEST_F(ScriptedTest, UnansweredQuestionFailsWithItsText) {
  // Nothing is queued, so the ask fails both ways: the exception reaches the caller and the
  // handler gets the text.
  EXPECT_THROW(ConfirmNo("Discard changes?"), EScriptError);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], "Unanswered question: Discard changes?");
}

TEST_F(ScriptedTest, AnswerThatIsNoButtonOfTheQuestionFails) {
  // OK is a valid result but not one of the two buttons Yes and No, so the queued answer is
  // rejected instead of being passed on.
  fe.Answer(TModalResult::OK);
  EXPECT_THROW(ConfirmNo("Delete?"), EScriptError);
  EXPECT_EQ(failures.size(), 1u);
}

TEST_F(ScriptedTest, MessagesWithOneButtonNeedNoAnswerAndKeepTheirKind) {
  ShowWarning("Name is not valid. You have 2 tries left.");
  ShowError("You have not been allowed access to this module");
  ShowInformation("Done");
  ASSERT_EQ(fe.Messages().size(), 3u);
  EXPECT_EQ(fe.Messages()[0].Kind, TMsgDlgType::Warning);
  EXPECT_EQ(fe.Messages()[0].Caption, "Warning");
  EXPECT_EQ(fe.Messages()[1].Caption, "Error");
  EXPECT_EQ(fe.Messages()[2].Caption, "Information");
  EXPECT_TRUE(failures.empty());
}

TEST_F(ScriptedTest, InputBoxCancelReturnsThePreset) {
  // Consumed in order: the first box is cancelled and gives back its preset, the second returns
  // the queued text.
  fe.AnswerInput(std::nullopt);
  fe.AnswerInput(std::string("2025"));
  EXPECT_EQ(InputBox("Enter The Desired New Year", "Input Value From 2018 Onwards", "none"), "none");
  EXPECT_EQ(InputBox("Enter The Desired New Year", "Input Value From 2018 Onwards", "none"), "2025");
  EXPECT_EQ(fe.Inputs().at(0).Prompt, "Input Value From 2018 Onwards");
  EXPECT_TRUE(fe.AllAnswersUsed());
}

TEST_F(ScriptedTest, HourglassFromAnyThreadAndBusyWindowScope) {
  {
    TCursorGuard hourglass;
    std::thread other([] { Application().SetCursor(TCursor::Wait); });
    other.join();
    TBusyWindowGuard busy("Removing Excess Logs...Please Wait");
    EXPECT_EQ(fe.OpenBusyWindows(), (std::vector<std::string>{"Removing Excess Logs...Please Wait"}));
  }
  EXPECT_TRUE(fe.OpenBusyWindows().empty());
  // The guard ends with Default although the other thread set Wait in between, and the busy window
  // adds no cursor of its own.
  EXPECT_EQ(fe.CursorHistory(),
            (std::vector<TCursor>{TCursor::HourGlass, TCursor::Wait, TCursor::Default}));
}

// The busy window belongs to the user-interface thread: a worker's call is handed over to it and
// the worker waits for the handle.
TEST(ScriptedBusyWindow, WorkerCallsRunOnTheUserInterfaceThread) {
  struct TRecordingFrontEnd : TScriptedFrontEnd {
    int ShowBusyWindow(const std::string& message) override {
      threads.push_back(std::this_thread::get_id());
      return TScriptedFrontEnd::ShowBusyWindow(message);
    }
    void CloseBusyWindow(int handle) override {
      threads.push_back(std::this_thread::get_id());
      TScriptedFrontEnd::CloseBusyWindow(handle);
    }
    std::vector<std::thread::id> threads;
  } fe;
  std::atomic<bool> done{false};
  std::vector<std::string> seenByWorker;
  std::thread worker([&] {
    const int handle = ShowBusyWindow("Posting...Please Wait");
    seenByWorker = fe.OpenBusyWindows();
    CloseBusyWindow(handle);
    done = true;
  });
  // This thread has to run the queued calls, or the worker would go on waiting for its handle. The
  // 50 ms limit lets the loop see done once no more calls arrive.
  while (!done) {
    if (Application().WaitForQueuedCall(std::chrono::milliseconds(50))) Application().ProcessQueuedCalls();
  }
  worker.join();
  EXPECT_EQ(seenByWorker, (std::vector<std::string>{"Posting...Please Wait"}));
  EXPECT_TRUE(fe.OpenBusyWindows().empty());
  // Two entries, one for showing and one for closing, both with this thread's id and not the
  // worker's.
  EXPECT_EQ(fe.threads, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
}

TEST(TextConv, Windows1252RoundTripsThroughUtf8) {
  std::string all;
  // Starts at 1, leaving out the null byte, and covers bytes such as 0x81 that Windows-1252 leaves
  // unassigned.
  for (int b = 1; b < 256; ++b) all += char(b);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Cp1252ToUtf8("\x80"), "\xE2\x82\xAC");  // the euro sign
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  // One question mark stands for the whole three-byte character, not one per byte.
  EXPECT_EQ(Utf8ToCp1252("\xE4\xB8\xAD"), "?");  // not in the code page
}

TEST(HtmlLabel, ParsesTheSubsetTheFormsWrite) {
  const auto runs = ParseHtmlSubset(
      "<P align=center><B>Total</B> <FONT color=\"#FF0000\" face=Arial size=12>R&amp;D</FONT></P>x");
  // Total, the blank between the tags, R&D and x make four runs; the blank is run 1.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Text, "Total");
  EXPECT_TRUE(runs[0].Bold);
  EXPECT_EQ(runs[0].Align, taCenter);
  EXPECT_EQ(runs[2].Text, "R&D");
  EXPECT_EQ(runs[2].Color, clRed);
  EXPECT_EQ(runs[2].Face, "Arial");
  EXPECT_EQ(runs[2].Size, 12);
  EXPECT_FALSE(runs[2].Bold);
  // Text after the closing P starts a new line and falls back to left alignment, so the centring
  // ends with its paragraph.
  EXPECT_TRUE(runs[3].LineBreak);
  EXPECT_EQ(runs[3].Align, taLeftJustify);
}

}  // namespace
}  // namespace tb
