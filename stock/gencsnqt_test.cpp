// The invoice generation form rendered by the Qt front end off-screen, with its criteria filled
// and confirmed; the test writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"
#include "stock/gencsn.h"
#include "stock/testing/gencsnworld.h"

namespace tb::stock {
namespace {

using namespace testing;

class GencsnQtTest : public qttest::TScreenshotTest<TGencsnTest> {};

TEST_F(GencsnQtTest, CriteriaConfirmedAndAnInvoiceDateOutsideTheBatchMarked) {
  auto f = TForm::Create<TfrmGencsn>();
  f->Show();
  f->datDate1.SetDate(Day(1));
  f->datDate2.SetDate(Day(28));
  f->datInvdate.SetDate(Day(30));
  f->CheckAllFields();
  EXPECT_TRUE(f->IsMarked(f->datInvdate));
  shots_.Shot(*f, "gencsn_invoice_date_outside_batch");
  f->datInvdate.SetDate(Day(5));
  f->CheckAllFields();
  f->edtYes.SetText("YES");
  EXPECT_TRUE(f->cmdOK.Enabled());
  shots_.Shot(*f, "gencsn_confirmed");
  f->Close();
}

}  // namespace
}  // namespace tb::stock
