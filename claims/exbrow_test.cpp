// The expense-limit list and the global change on a real company, driven through the scripted
// front end: a limit in use is kept, a free one goes with its log row, and the global change of
// amounts reports the rows it changed.
#include "claims/exbrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/exdate.h"
#include "claims/exlimitrules.h"
#include "claims/testing/claimworld.h"
#include "engine/components/tabraquery.h"

namespace tb::claims {
namespace {

using testing::Cents;

class ExbrowTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    Company().Exec("update mnpsmain set modules='_" + std::to_string(code::ExpenseLimitsDelete) + "_' where record=" +
                   std::to_string(CurrentUserRecord));
  }
};

TEST_F(ExbrowTest, ALimitInUseIsKeptAndAFreeOneGoes) {
  const int32_t used = Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  const int32_t free = Limit(emp1_, meals_, "2026-01-01", "2026-12-31", Cents(50000));
  Claim(emp1_, "EX1", travel_, "2027-02-01", Cents(100));  // outside the range: still in use
  auto f = TForm::Create<TfrmExbrow>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Manage Expense Limits");
  ASSERT_TRUE(f->ListQuery().Locate("record", Variant(used), {}));
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts().back(), SLimitInUse);
  ASSERT_TRUE(f->ListQuery().Locate("record", Variant(free), {}));
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(Ui().MessageTexts().back(), SDeleteLimitQuestion);
  EXPECT_EQ(Company().Scalar("select count(*) from exlimit"), "1");
  EXPECT_EQ(Company().Scalar("select remarks from userlog where module='Delete Expense Limit'"), "E001, 09200");
}

TEST_F(ExbrowTest, TheGlobalChangeOfAmountsReportsTheRowsChanged) {
  Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  auto f = TForm::Create<TfrmExdate>();
  f->Show();
  f->edtGlcode.SetText("09200");  // no limit on it
  Ui().Focus(f->edtGlcode);
  Ui().Focus(f->edtAmt);
  EXPECT_EQ(f->edtGlcode.Hint(), SExpenseCodeNoLimit);
  Ui().Type(f->edtYes, "yes");
  EXPECT_FALSE(f->cmdOK.Enabled());
  f->edtGlcode.SetText("");
  Ui().Focus(f->edtGlcode);
  Ui().Focus(f->edtAmt);
  f->edtAmt.SetText("750");
  Ui().Focus(f->edtYes);
  EXPECT_EQ(f->edtAmt.Text(), "750.00");
  f->rgpWhat.SetItemIndex(1);  // amount only
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts().back(), "1 record updated");
  EXPECT_EQ(Company().Scalar("select amt from exlimit"), "750");
  EXPECT_EQ(Company().Scalar("select startdate from exlimit"), "01/01/2026");
  EXPECT_EQ(f->edtYes.Text(), "");
  f->Close();
}

}  // namespace
}  // namespace tb::claims
