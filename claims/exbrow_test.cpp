// The expense-limit list and the global change on a real company, driven through the scripted
// front end: a limit in use is kept, a free one goes with its log row, and the global change of
// amounts reports the rows it changed.
#include "claims/exbrow.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/data/testing/heldrow.h"
#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "claims/exdate.h"
#include "claims/exlimitd.h"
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

// Display shows a navigator over the list it was opened from; each move shows that limit.
TEST_F(ExbrowTest, DisplayWalksTheListWithItsNavigator) {
  Company().Exec("update mnpsmain set modules='_" + std::to_string(code::ExpenseLimitsDisplay) + "_' where record=" +
                 std::to_string(CurrentUserRecord));
  const int32_t first = Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  Limit(emp2_, meals_, "2026-01-01", "2026-06-30", Cents(12000));
  auto f = TForm::Create<TfrmExbrow>();
  f->Show();
  ASSERT_TRUE(f->ListQuery().Locate("record", Variant(first), {}));
  std::vector<std::string> seen;
  Ui().OnModal("frmExlimitdet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmExlimitdet&>(form);
    EXPECT_EQ(d.Caption(), "Displaying Expense Limits");
    EXPECT_TRUE(d.dbNav.Visible());
    EXPECT_FALSE(d.cmdOK.Visible());
    const auto shown = [&d] { return d.edtEmpcode.Text() + " " + d.edtGlcode.Text() + " " + d.staEmpname.Caption(); };
    seen.push_back(shown());
    d.dbNav.UserClickButton(TNavigateBtn::First);
    seen.push_back(shown());
    d.dbNav.UserClickButton(TNavigateBtn::Last);
    seen.push_back(shown());
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdDisplay);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], "E001 09100 Tan Ah Kow") << "the limit the list stood on";
  EXPECT_NE(seen[1], seen[2]) << "first and last are the two limits";
  EXPECT_TRUE(seen[0] == seen[1] || seen[0] == seen[2]);
  EXPECT_TRUE(seen[1] == "E002 09200 Siti Aminah" || seen[2] == "E002 09200 Siti Aminah");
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

// A write the engine refuses (another workstation holds a limit row) is told by the fixed
// message alone: the engine's text names tables and lock codes, for no user.
TEST_F(ExbrowTest, AGlobalChangeTheEngineRefusesShowsTheFixedMessageNotTheEnginesText) {
  const int32_t limit = Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  THeldRow held(Company().DataDir(), "exlimit", limit);
  auto f = TForm::Create<TfrmExdate>();
  f->Show();
  f->edtAmt.SetText("750");
  Ui().Focus(f->edtAmt);
  Ui().Focus(f->edtYes);
  f->rgpWhat.SetItemIndex(1);  // amount only
  Ui().Type(f->edtYes, "YES");
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts().back(), SProcessNotCarriedOut);
  EXPECT_EQ(Ui().LastMessage().Kind, TMsgDlgType::Warning);
  EXPECT_EQ(Company().Scalar("select amt from exlimit"), "500") << "nothing of the change stayed";
  EXPECT_EQ(Company().Scalar("select count(*) from userlog where module like 'Change Global%'"), "0");
  f->Close();
}

}  // namespace
}  // namespace tb::claims
