// The opening balances (the three panels in each of their colours), the GL opening line form
// and the budget form rendered by the Qt front end off-screen on a real company. Each test writes
// its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/budget.h"
#include "ledger/glob.h"
#include "ledger/globdet.h"
#include "ledger/testing/obworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class GlobQtTest : public qttest::TScreenshotTest<testing::TObWorldTest> {};

TEST_F(GlobQtTest, OpeningBalancesInTheirThreeColours) {
  StoreGl("01100", 10000, 0);
  StoreGl("DL", 5000, 0);
  StoreGl("06050", 0, 14000);
  StoreItem("arledger", Party("ardata", "D001"), "INV-1", 4800);
  auto f = TForm::Create<TfrmGlob>();
  f->Show();
  EXPECT_EQ(f->Panel(1).Shade, TPanelShade::Yellow);  // DR leads by 1,000.00
  EXPECT_EQ(f->Panel(2).Shade, TPanelShade::Yellow);  // DL Diff: 200.00
  EXPECT_EQ(f->Panel(3).Shade, TPanelShade::Grey);    // No CL OB
  shots_.Shot(*f, "glob_unbalanced");
  f->Close();
}

TEST_F(GlobQtTest, OpeningBalancesBalanced) {
  StoreGl("01100", 10000, 0);
  StoreGl("DL", 4800, 0);
  StoreGl("06050", 0, 14800);
  StoreItem("arledger", Party("ardata", "D001"), "INV-1", 4800);
  auto f = TForm::Create<TfrmGlob>();
  f->Show();
  EXPECT_EQ(f->Panel(1).Text, "GL DR=GL CR");
  EXPECT_EQ(f->Panel(2).Text, "DL OB=GL Ctrl");
  EXPECT_TRUE(f->cmdOK.Enabled());
  shots_.Shot(*f, "glob_balanced");

  auto line = TForm::Create<TfrmGlobdet>();
  line->SetTag(code::GlOpeningBalancesAdd);
  line->Show();
  line->edtGlcode.SetText("01100");
  line->MarkField(line->edtGlcode, line->CheckCode());
  shots_.Shot(*line, "globdet_add_duplicate");
  line->Close();
  f->Close();
}

TEST_F(GlobQtTest, BudgetForm) {
  Company().Exec("update glac set glast1=12345.67, glast2=11000 where glcode='07000'");
  auto f = TForm::Create<TfrmBudget>();
  f->Show();
  f->edtGlcode.SetText("07000");
  f->edtGlcode.SetFocus();
  f->edtGlcode2.SetFocus();  // leaving the working code loads the account
  f->edtGlcode2.SetText("07000");
  f->edtWamtone.SetFocus();
  f->cmdSwitchClick();
  f->edtWamtone.SetText("1000");
  f->edtWamtvar.SetText("10");
  f->FillWorking(GrowthFill(1000, 10));
  shots_.Shot(*f, "budget_growth");
  f->SetFieldsChanged(false);
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
