// The company-names windows rendered by the Qt front end: the list of names with its buttons and
// the name entry in Add. Writes company_names.png and company_name_entry.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/data/opentables.h"
#include "company/testing/colisttestkit.h"
#include "company/cosele.h"
#include "company/coseled.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

class CompanyNamesQt : public TColistTest {};

TEST_F(CompanyNamesQt, NamesListAndNameEntry) {
  AddName("A & B HOLDINGS");
  AddName("SYARIKAT MAJU JAYA");
  TQtFrontEnd fe;
  {
    TfrmCosele window;
    window.Show();
    const std::string path = qttest::ScreenshotPath("company_names");
    fe.SaveScreenshot(window, path);
    EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
    EXPECT_TRUE(fe.WidgetOf(window.cmdDelete)->isEnabled());
    window.Hide();
  }
  TfrmCoseled entry;
  entry.SetTag(kCompanyNameAdd);
  entry.Show();
  const std::string path = qttest::ScreenshotPath("company_name_entry");
  fe.SaveScreenshot(entry, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_EQ(entry.Caption(), "Adding Company Names (Count: 1)");
  entry.Hide();
  OpenQueries("cosele", false);
}

}  // namespace
}  // namespace tb
