// The capital goods adjustment entry form of a land-and-building asset rendered by the Qt front
// end after a recalculation. Writes cga_entry.png.
#include <gtest/gtest.h>

#include <QImage>

#include "app/data/settings.h"
#include "app/data/testing/companyfixture.h"
#include "app/helpers/modulecodes.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "reports/cgacalcd.h"

namespace tb {
namespace {

class CgaQt : public TCompanyTest {};

TEST_F(CgaQt, TheEntryFormOfABuilding) {
  Company().Exec("insert into assetcat (code, name, assettype) values ('LB', 'Buildings', 'B')");
  const std::string category = Company().Scalar("select record from assetcat where code='LB'");
  Company().Exec("insert into asset (catrecno, code, sname) values (" + category + ", 'BLD01', 'Factory Block A')");
  // Set before the form is created, so that the form starts from 1 April 2024; the test itself
  // enters just the end date.
  ProgramDate = EncodeDate(2024, 4, 1);
  TQtFrontEnd fe;
  auto form = TForm::Create<TfrmCgacalcd>();
  form->SetTag(code::CapitalGoodsAdjustmentsAdd);
  form->Show();
  form->edtCode.SetText("BLD01");
  form->edtCode.SetFocus();
  // Moving the focus off the code field makes the form look up BLD01, which as a building opens
  // ten intervals for input.
  form->datDate1.SetFocus();
  form->datDate2.SetDate(EncodeDate(2025, 3, 31));
  const double pe[] = {80, 60, 70, 75, 90, 85, 80, 70, 65, 60};
  for (int i = 1; i <= 10; ++i) {
    // Input tax goes into intervals 1 and 4, with 0.00 in the others, and the derived figures wait
    // for the recalculation below.
    form->Intaxin(i).SetText(i == 1 ? "12,000.00" : (i == 4 ? "3,000.00" : "0.00"));
    form->Pe(i).SetText(std::to_string(int(pe[i - 1])) + ".00");
  }
  form->cmdRecalcClick();
  const std::string path = qttest::ScreenshotPath("cga_entry");
  fe.SaveScreenshot(*form, path);
  EXPECT_FALSE(QImage(QString::fromStdString(path)).isNull());
  // 12,000.00 at 80 % claims 9,600.00, which proves that the recalculation read the typed text;
  // the image check alone would pass with wrong figures.
  EXPECT_EQ(form->Entry().Intervals[0].Intaxcl, 9600);
  form->Hide();
}

}  // namespace
}  // namespace tb
