// The company-data windows rendered by the Qt front end: backup in its restore mode (the yellow
// warning text, the YES field, the disabled Start button), the reset and the two imports. Writes
// backup_restore.png, reset.png, import_codes.png and import_einvoice.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/data/testing/companyfixture.h"
#include "company/backup.h"
#include "company/impeinv.h"
#include "company/impubs.h"
#include "company/reset.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

// Adds nothing to TCompanyTest; it only gives the tests below, reset and imports included, one
// suite name.
class BackupWindowQt : public TCompanyTest {};

TEST_F(BackupWindowQt, RestoreModeShowsItsWarningAndWaitsForYes) {
  // Declared before the window, so it is destroyed after it: locals go in reverse order.
  TQtFrontEnd fe;
  TfrmBackup window;
  window.SetTag(kRestoreModule);
  window.Show();
  window.memStatus.SetLines({"Restore Started At 14/12/2026 10:30:45",
                             "Processing /COMPANY/DATA/GLAC.DAT ..."});
  const std::string path = qttest::ScreenshotPath("backup_restore");
  fe.SaveScreenshot(window, path);
  // A null QImage means the file is absent or unreadable, so this proves a picture was written,
  // not how it looks.
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  // Nothing has been typed into edtYes at this point, so the button must still be disabled.
  EXPECT_FALSE(fe.WidgetOf(window.cmdOK)->isEnabled());
  EXPECT_TRUE(fe.WidgetOf(window.edtYes)->isVisible());
  window.Hide();
}

TEST_F(BackupWindowQt, ResetWindowShowsItsWarningAndTheNumberToType) {
  TQtFrontEnd fe;
  TfrmReset window;
  window.SetConfirmationNumber(42);
  window.Show();
  window.chkArcode.SetChecked(false);
  // The test runs the click handler itself after changing the box; the check on chkMisc below
  // expects it disabled with chkArcode cleared.
  window.chkArcodeClick();
  const std::string path = qttest::ScreenshotPath("reset");
  fe.SaveScreenshot(window, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_FALSE(fe.WidgetOf(window.chkMisc)->isEnabled());
  window.Hide();
}

TEST_F(BackupWindowQt, ImportWindowsShowTheirFieldsAndFileList) {
  TQtFrontEnd fe;
  {
    // The inner scope destroys this window before the second one is created, while one front end
    // serves both.
    TfrmImpubs window;
    window.Show();
    window.edtGlname.SetText("GLACC.CSV");
    window.edtDrname.SetText("MISSING.CSV");
    // The exit handler is called directly, and for edtDrname only, since no focus change takes
    // place here.
    window.edtFileExit(window.edtDrname);
    const std::string path = qttest::ScreenshotPath("import_codes");
    fe.SaveScreenshot(window, path);
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    window.Hide();
  }
  TfrmImpeinv window;
  window.Show();
  const std::string path = qttest::ScreenshotPath("import_einvoice");
  fe.SaveScreenshot(window, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_FALSE(fe.WidgetOf(window.cmdOK)->isEnabled());
  window.Hide();
}

}  // namespace
}  // namespace tb
