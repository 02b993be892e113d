// The life cycle of the base form through the scripted front end: the dialog frame in one call,
// the first-show hook run once, and show, close and close-query handlers of a base and of the
// screen on it composing instead of replacing each other.
#include "app/forms/screenform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/buttons.h"
#include "platform/ui/scripted.h"

namespace tb {
namespace {

// A base with a handler of its own and a screen on it, recording what ran.
class TRecordingBase : public TScreenForm {
 public:
  explicit TRecordingBase(std::vector<std::string>& log) : TScreenForm("frmRecording"), log_(log) {
    AddShowHandler([this] { log_.push_back("base show"); });
    AddCloseHandler([this] { log_.push_back("base close"); });
    AddCloseQuery([this] {
      log_.push_back("base query");
      return true;
    });
  }

 protected:
  void FirstShow() override { log_.push_back("first show"); }
  std::vector<std::string>& log_;
};

class TRecordingScreen : public TRecordingBase {
 public:
  explicit TRecordingScreen(std::vector<std::string>& log) : TRecordingBase(log) {
    SetDialogFrame("Recording", 300, 120);
    AddShowHandler([this] { log_.push_back("screen show"); });
    AddCloseHandler([this] { log_.push_back("screen close"); });
    AddCloseQuery([this] {
      log_.push_back("screen query");
      return mayClose;
    });
  }
  TButton cmdOK{this, "cmdOK"};
  bool mayClose = true;
};

class ScreenFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fe.SetFailureHandler([](const std::string& what) { ADD_FAILURE() << what; });
  }
  TScriptedFrontEnd fe;
};

TEST_F(ScreenFormTest, TheDialogFrameIsOneCallAndASizeCanComeFromTheControls) {
  std::vector<std::string> log;
  TRecordingScreen f(log);
  EXPECT_EQ(f.Caption(), "Recording");
  EXPECT_EQ(f.BorderStyle(), TBorderStyle::Single);
  EXPECT_EQ(f.Position(), TFormPosition::ScreenCenter);
  EXPECT_EQ(f.ClientWidth(), 300);
  EXPECT_EQ(f.ClientHeight(), 120);

  f.cmdOK.SetBounds(20, 30, 80, 28);
  f.FitClientToControls();
  EXPECT_EQ(f.ClientWidth(), 20 + 80 + kScreenMargin);
  EXPECT_EQ(f.ClientHeight(), 30 + 28 + kScreenMargin);
}

TEST_F(ScreenFormTest, FirstShowRunsOnceBeforeTheHandlersAndHandlersOfBaseAndScreenBothRun) {
  std::vector<std::string> log;
  TRecordingScreen f(log);
  f.Show();
  f.Close();
  f.Show();
  EXPECT_EQ(log, (std::vector<std::string>{"first show", "base show", "screen show", "base query",
                                           "screen query", "base close", "screen close", "base show",
                                           "screen show"}));
  EXPECT_TRUE(f.ShownOnce());
}

TEST_F(ScreenFormTest, AVetoOfAnyCloseQueryKeepsTheFormOpenAndAsksNoFurther) {
  struct Case {
    bool mayClose;
    bool closes;
  };
  for (const Case c : {Case{true, true}, Case{false, false}}) {
    std::vector<std::string> log;
    TRecordingScreen f(log);
    f.mayClose = c.mayClose;
    f.Show();
    EXPECT_EQ(f.CloseQuery(), c.closes) << c.mayClose;
  }
  // After a veto the queries added later are not asked.
  std::vector<std::string> log;
  TRecordingScreen f(log);
  f.AddCloseQuery([&log] {
    log.push_back("later query");
    return true;
  });
  f.mayClose = false;
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_EQ(log, (std::vector<std::string>{"base query", "screen query"}));
}

}  // namespace
}  // namespace tb
