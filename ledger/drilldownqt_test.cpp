// The audit of posted transactions rendered by the Qt front end off-screen on a real company: a GL
// account whose period nets to a negative balance, standing on a row that is an opening balance,
// and the stock ledger. Each writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "ledger/drilldown.h"
#include "ledger/testing/glworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class DrilldownQtTest : public qttest::TScreenshotTest<testing::TGlWorldTest> {};

TEST_F(DrilldownQtTest, AnAccountWithANegativeNetAndAnOpeningBalanceRow) {
  testing::Exec("update prefer set fiscalmonth1=1, currentyear=2026");
  int n = 0;
  for (auto [ref, debit, credit, type] :
       {std::tuple{"OB", 0, 120000, "GLOB"}, {"INV 000101", 0, 80000, "INV"}, {"JV-0001", 50000, 0, "GLTRAN"},
        {"INV 000102", 0, 12550, "INV"}, {"CN-0001", 4500, 0, "ARCN"}}) {
    PostGeneralLedger({Variant(sales_), Variant::FromDate(EncodeDate(2026, 1, 1 + 7 * n++)), Variant(ref), Variant(""),
                       Variant(std::string(ref) + " AH CHONG TRADING"), Variant(""), Variant(testing::Money(debit)),
                       Variant(testing::Money(credit)), Variant(Currency{}), Variant(Currency{}), Variant(int32_t{0}),
                       Variant(type), Variant(int32_t{n}), Variant(int32_t{0}), Variant(false), Variant(jan_),
                       Variant(CurrentUserRecord)});
  }
  auto f = TForm::Create<TfrmDrilldown>();
  f->Show();
  f->edtGlcode.SetFocus();
  f->edtGlcode.SetText("500-000");
  f->grdGrid.SetFocus();
  ASSERT_EQ(f->Rows()->RecordCount(), 5);
  f->Rows()->First();
  EXPECT_TRUE(f->lblOpening.Visible());
  EXPECT_EQ(f->lblBalance.Caption(), "-1,580.50");
  shots_.Shot(*f, "drilldown_gl");
  f->rdbSl.UserClick();
  shots_.Shot(*f, "drilldown_stock");
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
