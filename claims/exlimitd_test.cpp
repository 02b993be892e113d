// The expense-limit form on a real company, driven through the scripted front end: adding a
// limit and staying open for the next, the duplicate pair refused, the remaining amount on
// yellow when the claims went over, and a refused account type.
#include "claims/exlimitd.h"

#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/exlimitrules.h"
#include "claims/testing/claimworld.h"

namespace tb::claims {
namespace {

using testing::Cents;

class ExlimitdTest : public testing::TClaimWorldTest {
 protected:
  // LimitRecord and Tag are set before Show because FirstShow reads both. A record of 0 makes
  // change and display modes fall back on the selected record in the settings.
  std::unique_ptr<TfrmExlimitdet> Open(int32_t code, int32_t record = 0) {
    auto f = TForm::Create<TfrmExlimitdet>();
    f->LimitRecord = record;
    f->SetTag(code);
    f->Show();
    return f;
  }
  // A field's check runs when the focus leaves it, so the field must hold the focus first; setting
  // its text alone does not check it.
  void Leave(TControl& field, TControl& next) {
    Ui().Focus(field);
    Ui().Focus(next);
  }
};

// Goes through a whole entry field by field, saves it, and then types the same pair again in the
// form that stayed open.
TEST_F(ExlimitdTest, AddingSavesTheLimitAndStaysOpenWithItsDates) {
  auto f = Open(code::ExpenseLimitsAdd);
  EXPECT_EQ(f->Caption(), "Adding Expense Limits (Count: 1)");
  EXPECT_FALSE(f->cmdOK.Enabled());  // blank codes
  f->edtEmpcode.SetText("E001");
  Leave(f->edtEmpcode, f->edtGlcode);
  EXPECT_EQ(f->staEmpname.Caption(), "Tan Ah Kow");
  f->edtGlcode.SetText("09100");
  Leave(f->edtGlcode, f->datStartdate);
  EXPECT_EQ(f->staGlname.Caption(), "Travelling Expenses");
  f->datStartdate.SetDate(Day("2026-01-01"));
  Leave(f->datStartdate, f->datEnddate);
  f->datEnddate.SetDate(Day("2026-12-31"));
  Leave(f->datEnddate, f->edtAmt);
  f->edtAmt.SetText("500.00");
  Leave(f->edtAmt, f->edtEmpcode);
  // Asserted because the rest of the test depends on the save that the next click performs.
  ASSERT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Company().Scalar("select amt from exlimit where emprecno=" + std::to_string(emp1_)), "500");
  // The remark is built from the codes the user typed, not from the record numbers stored in
  // exlimit.
  EXPECT_EQ(Company().Scalar("select remarks from userlog where action='ADD'"), "E001, 09100");
  EXPECT_EQ(f->Caption(), "Adding Expense Limits (Count: 2)");
  // The next limit keeps the dates just saved, where a freshly opened form would offer today and
  // the end of the month.
  EXPECT_EQ(f->datEnddate.Date(), Day("2026-12-31"));
  // The same pair again is refused.
  f->edtEmpcode.SetText("E001");
  Leave(f->edtEmpcode, f->edtGlcode);
  f->edtGlcode.SetText("09100");
  Leave(f->edtGlcode, f->datStartdate);
  // The employee code alone passes; the duplicate shows on the account, the field that completed
  // the pair.
  EXPECT_EQ(f->edtGlcode.Hint(), SDuplicateLimit);
  EXPECT_FALSE(f->cmdOK.Enabled());
  // Clears the changed state, so that closing the form at the end of the test does not bring up
  // the discard question.
  f->SetFieldsChanged(false);
}

// The February claim of 120.00 against a limit of 100.00 leaves -20.00. Raising the amount to
// 150.00 gives 30.00 as soon as the field is left, before anything is saved.
TEST_F(ExlimitdTest, ChangingShowsTheOverspentRemainderOnYellow) {
  const int32_t limit = Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(10000));
  Claim(emp1_, "EX1", travel_, "2026-02-01", Cents(12000));
  Claim(emp1_, "EX2", travel_, "2026-07-01", Cents(5000));  // after the range: not counted
  auto f = Open(code::ExpenseLimitsChange, limit);
  EXPECT_EQ(f->Caption(), "Changing Expense Limits");
  EXPECT_EQ(f->staUsed.Caption(), "120.00 ");
  EXPECT_EQ(f->staBal.Caption(), "-20.00 ");
  EXPECT_EQ(f->staBal.Color(), clYellow);
  EXPECT_TRUE(f->cmdOK.Enabled());  // its own pair is no duplicate
  f->edtAmt.SetText("150.00");
  Leave(f->edtAmt, f->edtEmpcode);
  EXPECT_EQ(f->staBal.Caption(), "30.00 ");
  EXPECT_EQ(f->staBal.Color(), clLime);
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Company().Scalar("select amt from exlimit"), "150");
  EXPECT_EQ(Company().Scalar("select action from userlog where module='Changing Expense Limits'"), "CHANGE");
}

// Each value is refused for a different reason, and the message is read from the hint of the field
// it belongs to.
TEST_F(ExlimitdTest, RefusedAccountsDatesAndAmounts) {
  auto f = Open(code::ExpenseLimitsAdd);
  // This account exists but is a control account, so it gets a different message from the unknown
  // code tried next.
  f->edtGlcode.SetText("03300");
  Leave(f->edtGlcode, f->datStartdate);
  EXPECT_EQ(f->edtGlcode.Hint(), SExpenseCodeKind);
  f->edtGlcode.SetText("NOPE");
  Leave(f->edtGlcode, f->datStartdate);
  EXPECT_EQ(f->edtGlcode.Hint(), SCodeNotValid);
  f->datStartdate.SetDate(Day("2026-05-01"));
  f->datEnddate.SetDate(Day("2026-04-30"));
  // Both dates are set before either is left, so the conflict is found by the end date's check and
  // worded from that side.
  Leave(f->datEnddate, f->edtAmt);
  EXPECT_EQ(f->datEnddate.Hint(), SEndBeforeStart);
  f->edtAmt.SetText("0");
  Leave(f->edtAmt, f->edtEmpcode);
  EXPECT_EQ(f->edtAmt.Hint(), SAmountNotPositive);
  f->SetFieldsChanged(false);
}

}  // namespace
}  // namespace tb::claims
