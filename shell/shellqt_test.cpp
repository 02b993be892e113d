// The program's windows rendered by the Qt front end off-screen, on a real company: the splash
// during start-up, the main window after its first showing, the program-date dialog and the about
// box. Each writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QHeaderView>
#include <QTableView>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"
#include "shell/about.h"
#include "shell/chgdate.h"
#include "shell/main.h"
#include "shell/remindpanel.h"
#include "shell/testing/programfixture.h"

namespace tb::shell {
namespace {

class ShellQtTest : public TProgramTest {
 protected:
  void SetUp() override {
    TProgramTest::SetUp();
    // The company as a first start leaves it; developer mode then opens it without dialogs.
    MakeNewCompany();
    SetDeveloperMode();
    qt_ = std::make_unique<TQtFrontEnd>();
  }
  void TearDown() override {
    TProgramTest::TearDown();
    qt_.reset();
  }
  std::unique_ptr<TQtFrontEnd> qt_;
};

TEST_F(ShellQtTest, SplashShowsTheVersionAndTheLastProgressText) {
  TProgram& p = Start();
  QWidget* splash = qt_->WidgetOf(p.Splash());
  ASSERT_NE(splash, nullptr);
  EXPECT_TRUE(splash->isVisible());
  EXPECT_EQ(p.Splash().lblVersion.Caption(), "2024.07.16");
  EXPECT_EQ(p.Splash().lblCompanyName.Caption(), "Initialising Data Files...");
  qt_->SaveScreenshot(p.Splash(), qttest::ScreenshotPath("shell_splash"));
}

TEST_F(ShellQtTest, MainWindowAfterItsFirstShowing) {
  TProgram& p = Start();
  ShowMainWindow();
  qt_->ProcessMessages();
  TfrmMain& main = p.MainForm();
  ASSERT_TRUE(main.Visible());
  EXPECT_FALSE(p.Splash().Visible());
  QWidget* window = qt_->WidgetOf(main);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle().toStdString(), main.Caption());
  EXPECT_EQ(main.staBackup.Panel(0).Text, "LAST BACKUP DONE: UNKNOWN");
  // The window opens maximised, with both status strips inside it and the reminder list's last
  // column filling what the others leave (no column hidden behind a scroll bar).
  EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
  for (const TControl* strip : {static_cast<const TControl*>(&main.staMain), static_cast<const TControl*>(&main.staBackup)}) {
    EXPECT_TRUE(strip->Visible());
    EXPECT_LE(strip->Top() + strip->Height(), main.ClientHeight()) << strip->Name();
  }
  ASSERT_NE(main.Reminders(), nullptr);
  const auto* view = qt_->WidgetOf(main.Reminders()->grdGrid)->findChild<QTableView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->horizontalHeader()->stretchLastSection());
  qt_->SaveScreenshot(main, qttest::ScreenshotPath("shell_main"));
  CloseWithoutAsking = true;
  main.Close();
}

TEST_F(ShellQtTest, ProgramDateDialogAndAboutBox) {
  Start();
  ShowMainWindow();
  ProgramDate = EncodeDate(2024, 3, 15);
  auto dlg = TForm::Create<TfrmChgdate>();
  dlg->SetTag(1);
  dlg->SetCaption("Select Program Date");
  dlg->Show();
  qt_->ProcessMessages();
  EXPECT_EQ(dlg->cmdOK.Caption(), "&Select");
  EXPECT_EQ(dlg->datCurrdate.Text(), "15/03/2024");
  qt_->SaveScreenshot(*dlg, qttest::ScreenshotPath("shell_chgdate"));
  dlg->Close();

  CompanyDisplayName = "A && B SDN BHD";
  auto about = TForm::Create<TfrmAbout>();
  about->SetTag(1);
  about->Show();
  qt_->ProcessMessages();
  EXPECT_EQ(about->lblCompanyName.Caption(), "A && B SDN BHD");
  qt_->SaveScreenshot(*about, qttest::ScreenshotPath("shell_about"));
  about->Close();
  CloseWithoutAsking = true;
  Program().MainForm().Close();
}

}  // namespace
}  // namespace tb::shell
