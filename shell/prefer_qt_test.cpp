// The preferences window rendered by the Qt front end off-screen on a real company: one
// screenshot per shown tab (and the debtors' numbering page), written for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/testing/companyfixture.h"
#include "shell/testing/preferfixture.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "platform/ui/application.h"
#include "shell/prefer.h"

namespace tb::shell {
namespace {

class PreferQtTest : public TCompanyTest {
 protected:
  void SetUp() override {
    TCompanyTest::SetUp();
    PrepareSavableCompany(Company());
    qt_ = std::make_unique<TQtFrontEnd>();
  }
  void TearDown() override {
    qt_.reset();
    Application().SetFrontEnd(&Ui());
    TCompanyTest::TearDown();
  }
  std::unique_ptr<TQtFrontEnd> qt_;
};

TEST_F(PreferQtTest, EveryShownTabRendersWithItsFields) {
  TfrmPrefer f;
  f.Show();
  qt_->ProcessMessages();
  ASSERT_NE(qt_->WidgetOf(f), nullptr);
  EXPECT_EQ(qt_->WidgetOf(f)->windowTitle().toStdString(), "Change Preferences");
  // A wrong GL code shows yellow with its name text.
  f.edtDefdrctrl.SetText("NOSUCH");
  const struct {
    TTabSheet* Page;
    const char* Name;
  } pages[] = {
      {&f.tabCompany, "prefer_company"}, {&f.tabGlcodes, "prefer_glcodes"},
      {&f.tabSourcedocs, "prefer_sourcedocs"}, {&f.tabEmail, "prefer_email"},
      {&f.tabControl, "prefer_control"}, {&f.tabEinvoice, "prefer_einvoice"},
      {&f.tabMisc, "prefer_misc"},
  };
  for (const auto& p : pages) {
    f.pgcPrefer.SetActivePage(p.Page);
    qt_->ProcessMessages();
    qt_->SaveScreenshot(f, qttest::ScreenshotPath(p.Name));
  }
  f.pgcPrefer.SetActivePage(&f.tabSourcedocs);
  f.pgcSourcedocs.SetActivePage(&f.tabDl);
  qt_->ProcessMessages();
  qt_->SaveScreenshot(f, qttest::ScreenshotPath("prefer_sourcedocs_debtors"));
  EXPECT_FALSE(f.cmdOK.Enabled());
  EXPECT_EQ(qt_->WidgetOf(f.edtDefdrctrl)->toolTip().toStdString(), SCodeInvalid);
  f.Hide();
}

}  // namespace
}  // namespace tb::shell
