// The budget form on a real company, driven through the scripted front end: growth and
// increment fills, copying last year's amounts as shown, non-numeric amounts refused, and the
// save of all 24 months in one statement with its one log row.
#include "ledger/budget.h"

#include <gtest/gtest.h>

#include "ledger/testing/obworld.h"

namespace tb::ledger {
namespace {

class BudgetTest : public testing::TObWorldTest {
 protected:
  std::unique_ptr<TfrmBudget> Open() {
    auto f = TForm::Create<TfrmBudget>();
    f->Show();
    return f;
  }
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
  void LoadAccount(TfrmBudget& f, const std::string& code) {
    f.edtGlcode.SetText(code);
    Leave(f.edtGlcode, f.edtWamtone);
  }
  std::string Stored(const std::string& column) {
    return Company().Scalar("select " + column + " from glac where glcode='07000'");
  }
};

TEST_F(BudgetTest, GrowthCompoundsFromTheStartAndSaveWritesEveryMonth) {
  auto f = Open();
  EXPECT_EQ(f->lblWpage.Caption(), "First Fiscal: 4, Current Year: 2026");
  EXPECT_FALSE(f->cmdGrowth.Enabled());
  LoadAccount(*f, "07000");
  EXPECT_EQ(f->lblGlname.Caption(), "Sales - Product A");
  ASSERT_TRUE(f->cmdGrowth.Enabled());
  f->edtWamtone.SetText("1000");
  f->edtWamtvar.SetText("10");
  Ui().Click(f->cmdGrowth);
  const char* expected[] = {"1000.00", "1100.00", "1210.00", "1331.00", "1464.10"};
  for (int n = 0; n < 5; ++n) EXPECT_EQ(f->edtWamt[n]->Text(), expected[n]) << "month " << n + 1;
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Stored("glb1"), "1000");
  EXPECT_EQ(Stored("glb4"), "1331");
  EXPECT_NE(Stored("glb24"), "0");
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module='Manage Budget'"), "1");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Manage Budget' and action='CHANGE'"), "07000");
  EXPECT_FALSE(f->Loaded());
  EXPECT_FALSE(f->cmdGrowth.Enabled());
}

TEST_F(BudgetTest, AnIncrementOf25From500Reaches1075InMonth24) {
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtWamtone.SetText("500");
  f->edtWamtvar.SetText("25");
  Ui().Click(f->cmdIncr);
  EXPECT_EQ(f->edtWamt[1]->Text(), "525.00");
  EXPECT_EQ(f->edtWamt[23]->Text(), "1075.00");
}

TEST_F(BudgetTest, LastYearsAmountIsCopiedAsShown) {
  Company().Exec("update glac set glast1=12345.67 where glcode='10650'");
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtGlcode2.SetText("10650");
  Leave(f->edtGlcode2, f->edtQamtvar);
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Last Year");
  EXPECT_EQ(f->edtQamt[0]->Text(), "12,345.67");
  Leave(*f->edtQamt[0], *f->edtQamt[1]);  // tabbing through keeps it
  EXPECT_EQ(f->edtQamt[0]->Text(), "12,345.67");
  Ui().Click(f->cmdShown);
  EXPECT_EQ(f->edtWamt[0]->Text(), "12345.67");
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Stored("glb1"), "12345.67");
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Budget");
  Ui().Click(f->cmdSwitch);
  EXPECT_EQ(f->lblQpage.Caption(), "Current Year");
}

TEST_F(BudgetTest, AThousandsSeparatorInAWorkingAmountIsRefusedAndEmptyIsZero) {
  auto f = Open();
  LoadAccount(*f, "07000");
  f->edtWamt[2]->SetText("1,000");
  Leave(*f->edtWamt[2], *f->edtWamt[3]);
  EXPECT_EQ(f->edtWamt[2]->Hint(), SBudgetNonNumeric);
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtWamt[2]->SetText("");
  Leave(*f->edtWamt[2], *f->edtWamt[3]);
  EXPECT_EQ(f->edtWamt[2]->Text(), "0.00");
  EXPECT_TRUE(f->cmdOK.Enabled());
  f->edtGlcode.SetText("NOSUCH");
  Leave(f->edtGlcode, f->edtWamtone);
  EXPECT_EQ(f->edtGlcode.Hint(), SBudgetCodeInvalid);
  EXPECT_FALSE(f->Loaded());
}

}  // namespace
}  // namespace tb::ledger
