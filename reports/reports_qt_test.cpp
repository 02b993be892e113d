// The report selection dialog rendered by the Qt front end: the invoice list with a file chosen
// and its name blank (marked, Print disabled), the report writer and the template update window.
// Writes report_dialog.png, report_designer.png and update_report_files.png.
#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include <fstream>

#include <QImage>
#include <QWidget>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/designer.h"
#include "reports/reports.h"
#include "reports/updrep.h"

namespace tb {
namespace {

class ReportsDialogQt : public TCompanyTest {};

TEST_F(ReportsDialogQt, TheDialogShowsItsRangesDatesAndOutputOptions) {
  // The list's template is in place, so activating the dialog shows no message.
  std::ofstream(Company().DataDir() + "/repsums.rtm") << "#tallobremo-report 1\n";
  TQtFrontEnd fe;
  TfrmReports d;
  d.SetTag(1000975);
  d.Show();
  d.rdbFile.SetChecked(true);
  d.edtFilename.SetText("   ");
  d.edtFilenameExit();
  const std::string path = qttest::ScreenshotPath("report_dialog");
  fe.SaveScreenshot(d, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_FALSE(fe.WidgetOf(d.cmdOK)->isEnabled());
  d.Hide();
}

// One screenshot per code: report_dialog_<code>.png.
TEST_F(ReportsDialogQt, EachCodeShowsItsOwnSelectionGroups) {
  Company().Exec("insert into ardata (arpcode, arpname) values ('D001', 'AH CHONG TRADING')");
  Company().Exec("update prefer set arpcode1='D001', arpcode2='NOSUCH'");
  Company().Exec("insert into userlog (module, action) values ('Login', 'LOGIN')");
  SettingsBlock[slot::GstOn] = Variant(true);
  for (const char* name : {"repprtbl.rtm", "repsads.rtm", "repatrai.rtm", "repgst3r.rtm",
                           "repsaarp.rtm", "repinv.rtm", "repcsnst.rtm"})
    std::ofstream(Company().DataDir() + "/" + name) << "#tallobremo-report 1\n";
  TQtFrontEnd fe;
  for (int code : {4000045, 4000003, 6000015, 4000845, 4000010, 1000945, 1002275}) {
    SCOPED_TRACE(code);
    TfrmReports d;
    d.SetTag(code);
    d.Show();
    const std::string path = qttest::ScreenshotPath("report_dialog_" + std::to_string(code));
    fe.SaveScreenshot(d, path);
    const QImage shot(QString::fromStdString(path));
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(shot.height(), d.ClientHeight());
    d.Hide();
  }
}

TEST_F(ReportsDialogQt, TheDesignerShowsTheTemplateTextAndItsButtons) {
  const std::string file = Company().DataDir() + "/repemp.rtm";
  std::ofstream(file) << "#tallobremo-report 1\nreport units=mm\nband detail height=6\n"
                         "  text x=0 y=0 w=40 h=5 value=pDbemp.eno\nend\n";
  TQtFrontEnd fe;
  report::PipelineRegistry pipes;
  TfrmDesigner d(file, &pipes, "pDbemp");
  d.Show();
  EXPECT_EQ(d.Caption(), "TALLO BREMO Report Writer");
  const std::string path = qttest::ScreenshotPath("report_designer");
  fe.SaveScreenshot(d, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  d.Hide();
}

TEST_F(ReportsDialogQt, TheUpdateWindowShowsFoldersTheListAndARefusedSource) {
  Company().Exec("insert into \"" + Company().ProgramDir() +
                 "\\replist.dat\" (repname, repdesc, module, rep3p) values "
                 "('REPX.RTM', '(Special)', 'COM', True)");
  Company().Exec("insert into \"" + Company().ProgramDir() +
                 "\\replist.dat\" (repname, repdesc, module, rep3p) values "
                 "('REPTB.RTM', '(Trial Balance)', 'GL', False)");
  Company().Exec("update prefer set updrepdir='" + Company().DataDir() + "'");
  TQtFrontEnd fe;
  TfrmUpdreport w;
  // The refused source is told in a message naming it and why; the test closes it as a user does.
  std::string told;
  qttest::WhenDialog([&](QDialog& dialog) {
    if (auto* text = dialog.findChild<QLabel*>(QStringLiteral("text"))) told = text->text().toStdString();
    dialog.reject();
  });
  w.Show();
  EXPECT_EQ(told, UpdDirectoryRefusal(w.edtSource.Text(), "Directory does not contain the report files", true));
  const std::string path = qttest::ScreenshotPath("update_report_files");
  fe.SaveScreenshot(w, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  // The program directory holds no templates here: the source is refused.
  EXPECT_FALSE(fe.WidgetOf(w.cmdUpdate)->isEnabled());
  w.Hide();
}

}  // namespace
}  // namespace tb
