// The log-in dialog rendered by the Qt front end as it opens: both boxes marked empty, OK greyed,
// the module's name on the lime panel. Writes the screenshot access_login.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/data/settings.h"
#include "app/services/access.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

// The dialog's own look needs no company: it is shown without its queries (FormShow does not run), in the state
// FormShow leaves it.
TEST(AccessQt, TheDialogOpensWithBothBoxesMarkedAndOkGreyed) {
  TQtFrontEnd fe;
  TfrmAccess f;
  f.OnShow = nullptr;
  f.OnClose = nullptr;
  f.staModule.SetCaption("User Login");
  f.edtName.SetColor(clYellow);
  f.edtPassword.SetColor(clYellow);
  f.cmdOK.SetEnabled(false);
  f.Show();
  const std::string path = qttest::ScreenshotPath("access_login");
  fe.SaveScreenshot(f, path);
  QImage shot(QString::fromStdString(path));
  ASSERT_FALSE(shot.isNull());
  EXPECT_FALSE(fe.WidgetOf(f.cmdOK)->isEnabled());
  EXPECT_EQ(fe.WidgetOf(f)->windowTitle().toStdString(), "Module Access Verification");
  f.Hide();
}

}  // namespace
}  // namespace tb
