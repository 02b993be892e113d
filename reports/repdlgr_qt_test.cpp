// The ledger report dialog rendered by the Qt front end: the statement (range, dates, criteria
// with Remarks, output with E-mail), the ageing and a code without a range.
// Writes ledger_report_dialog_<code>.png.
#include <gtest/gtest.h>

#include <fstream>

#include <QImage>

#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/repdlgr.h"

namespace tb {
namespace {

class RepdlgrQt : public TCompanyTest {};

TEST_F(RepdlgrQt, EachCodeShowsItsOwnGroups) {
  for (const char* name : {"repdstmt.rtm", "repdaged.rtm", "repdlgr.rtm", "repfastp.rtm", "repgstvs.rtm"})
    std::ofstream(Company().DataDir() + "/" + name) << "#tallobremo-report 1\n";
  TQtFrontEnd fe;
  for (int code : {code::DebtorsStatementOfAccountsPrint, code::DebtorsAgeingReportPrint, code::CreditorsLedgerPrint,
                   code::FastestPayingDebtorsListPrint, code::DebtorsGstVerificationStatusReportPrint}) {
    SCOPED_TRACE(code);
    TfrmRepdlgr d;
    d.SetTag(code);
    d.Show();
    if (code == code::CreditorsLedgerPrint) {
      // A date order error: the picker is marked and Print disabled.
      d.datStarting.SetDate(EncodeDate(2024, 3, 31));
      d.datEnding.SetDate(EncodeDate(2024, 3, 1));
      d.datStartingExit(false);
      EXPECT_FALSE(fe.WidgetOf(d.cmdOK)->isEnabled());
    }
    const std::string path = qttest::ScreenshotPath("ledger_report_dialog_" + std::to_string(code));
    fe.SaveScreenshot(d, path);
    const QImage shot(QString::fromStdString(path));
    EXPECT_FALSE(shot.isNull());
    EXPECT_GE(shot.height(), d.ClientHeight());
    d.Hide();
  }
}

}  // namespace
}  // namespace tb
