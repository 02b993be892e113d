// The company list entry form rendered by the Qt front end in Add From: the source group, the
// red note that files are not overwritten, and the name that cannot change. Writes
// company_entry.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "app/data/dtatemp.h"
#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/services/sqlrun.h"
#include "company/maincomd.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

class CompanyEntryQt : public TCompanyTest {};

TEST_F(CompanyEntryQt, AddFromShowsTheSourceAndTheNewYear) {
  auto exec = [](const std::string& sql, const TSqlArgs& args = {}) {
    auto q = NewQuery("Default", kProgramDatabase);
    SetQuerySql(*q, sql, args);
    q->ExecSQL();
  };
  exec("delete from colist");
  exec("delete from cosele");
  exec("insert into cosele (coname) values (:n)", {{"n", Variant(std::string("AH CHONG'S TRADING"))}});
  exec("insert into colist (cocode, yearend, corecno, coname, dirname, remarks) select 'AHC', 2025, record, coname, "
       "'/SRV/COMPANY/AHC2025', 'YEAR 2025 ACCOUNTS' from cosele");
  auto q = NewQuery("Default", kProgramDatabase);
  SetQuerySql(*q, "select record from colist");
  q->Open();
  SettingsBlock[slot::SelectedRecord] = Variant(q->FieldByName("record")->AsInteger());
  TQtFrontEnd fe;
  TfrmMaincompdet window;
  window.SetTag(kCompanyAddFrom);
  window.Show();
  EXPECT_EQ(window.spnYearend.Text(), "2026");
  EXPECT_EQ(window.edtRemarks.Text(), "YEAR 2026 ACCOUNTS");
  const std::string path = qttest::ScreenshotPath("company_entry");
  fe.SaveScreenshot(window, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  EXPECT_TRUE(fe.WidgetOf(window.lblFileoverwrite)->isVisible());
  window.Hide();
}

}  // namespace
}  // namespace tb
