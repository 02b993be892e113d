// The code look-up dialog rendered by the Qt front end over the shipped country list, positioned
// on Malaysia. Writes the screenshot lookup_countries.png.
#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <fstream>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/forms/helpform.h"
#include "app/services/sqlrun.h"
#include "app/schema/codetables.h"
#include "engine/components/tabraquery.h"
#include "platform/db/field.h"
#include "platform/os/cp1252.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb {
namespace {

// Adds nothing to the company fixture; the class gives the tests here a suite name of their own.
class HelpformQt : public TCompanyTest {};

TEST_F(HelpformQt, CountryListOpensOnTheCallersCode) {
  std::ifstream in(std::string(TB_CODE_DATA_DIR) + "/country.csv");
  const std::string csv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The heading row is known by its first cell, "code", and rows with fewer than two cells are
  // skipped. The name is converted to the single-byte code page before it is cut, so the cut at 50
  // counts characters and cannot split a UTF-8 sequence.
  for (const auto& row : company::ParseCsv(csv))
    if (row.size() >= 2 && row[0] != "code")
      RunSql("insert into country (code, name) values (:cCode, :cName)",
             {{"cCode", Variant(row[0])}, {"cName", Variant(Utf8ToCp1252(row[1]).substr(0, 50))}});
  // Declared before the dialog, so that it is destroyed after it.
  TQtFrontEnd fe;
  LookupChosenCode = "MYS";
  TfrmHelpform dialog;
  // The Tag has to be set before Show, because the kind it holds decides the list that opens.
  dialog.SetTag(9000365);
  dialog.Show();
  EXPECT_EQ(dialog.List()->FieldByName("code")->AsString(), "MYS");
  const std::string path = qttest::ScreenshotPath("lookup_countries");
  fe.SaveScreenshot(dialog, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  dialog.Hide();
  dialog.FormClose();
}

}  // namespace
}  // namespace tb
