// The import window rendered by the Qt front end in both modes: the migration after its run
// (the notice, the directory and company name, the step log) and the general-insurance mode
// after a validation (the batch and import ID rows, the grid with the row in error). Writes
// import_migration.png and import_gi.png.
#include <gtest/gtest.h>

#include <fstream>

#include <QImage>
#include <QWidget>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "company/impgirules.h"
#include "company/impzk.h"
#include "company/impzkmig.h"
#include "company/testing/gifixture.h"
#include "platform/os/testtempdir.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

class ImportDataWindowQt : public TCompanyTest {
 protected:
  // The picture is read back from disk, so a file that was never written or cannot be decoded
  // fails the test; how the window looks is left to a person viewing the picture.
  void Shoot(TQtFrontEnd& fe, TForm& window, const std::string& name) {
    const std::string path = qttest::ScreenshotPath(name);
    fe.SaveScreenshot(window, path);
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  }
  TTestTempDir source_;
};

TEST_F(ImportDataWindowQt, MigrationShowsItsNoticeDirectoryAndStepLog) {
  // Empty files are enough here: the directory check goes by file names, and the first layout
  // wants all three.
  for (const char* file : {"PREFER.DAT", "GICLASS.DAT", "TODOLIST.DAT"}) std::ofstream(source_ / file) << "";
  Company().Exec("update prefer set impzkdir='" + source_.Path() + "'");
  TQtFrontEnd fe;
  TfrmImpzkdata window;
  window.SetTag(code::ImportDataFromEarlierProduct);
  window.Show();
  EXPECT_EQ(window.dirEdit.Text(), source_.Path()) << "the last source directory comes back";
  // No migration runs in this test. The log is built from the step texts with "Done" appended, the
  // same lines a run reports through StepStarted and StepDone.
  std::vector<std::string> log = {"Preparing tables...Done"};
  for (const std::string& step : MigrationStepTexts()) log.push_back(step + "Done");
  window.memStatus.SetLines(log);
  window.edtYes.SetText("YES");
  Shoot(fe, window, "import_migration");
  EXPECT_FALSE(fe.WidgetOf(window.cmdPost)->isVisible());
  EXPECT_TRUE(fe.WidgetOf(window.cmdOK)->isEnabled());
  window.Hide();
}

TEST_F(ImportDataWindowQt, GiModeShowsItsBatchImportIdAndTheRowsInError) {
  // The two accounts are the ones the rows below name, so the first row finds both its sides.
  Company().Exec("delete from glac; delete from impgi; insert into glac (glcode, glname, gltype) values ('BANK', "
                 "'Bank', 'BS'); insert into glac (glcode, glname, gltype) values ('SALES', 'Sales', 'PL')");
  Company().Exec("update prefer set entrydate1='2024-01-01', entrydate2='2024-12-31'");
  // The second row has no credit account, receipt or customer, which gives the validation a row to
  // mark in error beside a complete one.
  testing_company::WriteGiFile(source_ / "gi.db", {{.Amount = 1250.5, .Dr = "BANK", .Cr = "SALES", .Rct = "OR100",
                                                    .Desc = "Motor premium", .Customer = "Tan Ah Kow"},
                                                   {.Amount = 80, .Dr = "BANK", .Desc = "Fire premium"}});
  // An assertion rather than an expectation, because without imported rows the validation and the
  // picture would show nothing.
  ASSERT_EQ(ImportGiFile(source_ / "gi.db").Error, "");
  ValidateGiRows();
  Company().Exec("update prefer set impgifile='" + (source_ / "GI.DB") + "'");
  TQtFrontEnd fe;
  TfrmImpzkdata window;
  window.SetTag(code::ImportDataFromGeneralInsuranceProgram);
  window.Show();
  EXPECT_TRUE(window.cmdList.Enabled()) << "rows left from an earlier import may be listed";
  window.pgcMain.SetActivePage(&window.tabData);
  // Switched on by hand so that the label appears in the picture.
  window.lblMismatch.SetVisible(true);
  Shoot(fe, window, "import_gi");
  // The two modes share one window, so the migration's directory box has to be gone here.
  EXPECT_TRUE(fe.WidgetOf(window.cmdBackup)->isVisible());
  EXPECT_FALSE(fe.WidgetOf(window.dirEdit)->isVisible());
  window.Hide();
}

}  // namespace
}  // namespace tb
