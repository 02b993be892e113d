// The claims screens rendered by the Qt front end off-screen on a real company; each test writes
// its screenshot for a person to look at.
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/helpers/modulecodes.h"
#include "claims/exbrow.h"
#include "claims/excdet.h"
#include "claims/excdet2.h"
#include "claims/exdate.h"
#include "claims/exlimitd.h"
#include "claims/expost.h"
#include "claims/exverify.h"
#include "claims/wbrow.h"
#include "claims/testing/claimworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::claims {
namespace {

using testing::Cents;

// Joins the claim world, which supplies the employees, the expense accounts and the Limit and
// Claim helpers, to the screenshot base that supplies `shots_`.
class ClaimsQtTest : public qttest::TScreenshotTest<testing::TClaimWorldTest> {};

TEST_F(ClaimsQtTest, ExpenseLimitOverspent) {
  // The claim of 120.00 on 1 February falls inside this limit's half year and passes its 100.00 by
  // 20.00, so the form is drawn in its overspent state.
  const int32_t limit = Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(10000));
  Claim(emp1_, "EX1", travel_, "2026-02-01", Cents(12000));
  auto f = TForm::Create<TfrmExlimitdet>();
  f->LimitRecord = limit;
  f->SetTag(code::ExpenseLimitsChange);
  f->Show();
  shots_.Shot(*f, "exlimitd_change_overspent");
  // Nothing is to be saved here, so the changed flag is dropped before the form closes.
  f->SetFieldsChanged(false);
  f->Close();
}

TEST_F(ClaimsQtTest, ExpenseClaimAndItsLine) {
  Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  const int32_t c = Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(12000));
  // The GST setting is switched on before either form is created, so both the claim and its line
  // are drawn with it on.
  SettingsBlock[slot::GstOn] = Variant(true);
  auto f = TForm::Create<TfrmExcdet>();
  f->ClaimRecord = c;
  f->SetTag(code::ExpenseClaimsChange);
  f->Show();
  shots_.Shot(*f, "excdet_change");
  {
    // The line form is created from the open claim form, so the claim form must outlive it; the
    // inner block ends the line form first.
    auto l = TForm::Create<TfrmExcdet2>(*f);
    l->SetTag(code::ExpenseClaimLinesChange);
    l->Show();
    shots_.Shot(*l, "excdet2_change");
    l->SetFieldsChanged(false);
    l->Close();
  }
  f->SetFieldsChanged(false);
  f->Close();
}

TEST_F(ClaimsQtTest, VerifyPostAndBrowse) {
  Claim(emp1_, "EX0001", travel_, "2026-02-01", Cents(12000));
  Claim(emp2_, "EX0002", meals_, "2026-02-03", Cents(4550));
  // The error text is written straight into the row, so one claim of the two carries an error; it
  // is only there to be seen, as the amount of EX0002 is 45.50.
  Company().Exec("update exclaim set valerror='Amount is zero or negative' where tranno='EX0002'");
  Limit(emp1_, travel_, "2026-01-01", "2026-12-31", Cents(50000));
  {
    auto f = TForm::Create<TfrmExverify>();
    f->SetTag(code::ApproveExpenseClaims);
    f->Show();
    shots_.Shot(*f, "exverify_approve");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmExpost>();
    f->Show();
    shots_.Shot(*f, "expost_post");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmWbrow>(code::ExpenseClaimsManage);
    f->Show();
    shots_.Shot(*f, "wbrow_expense_claims");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmExbrow>();
    f->Show();
    shots_.Shot(*f, "exbrow");
    f->Close();
  }
  {
    auto f = TForm::Create<TfrmExdate>();
    f->Show();
    shots_.Shot(*f, "exdate");
    f->SetFieldsChanged(false);
    f->Close();
  }
}

}  // namespace
}  // namespace tb::claims
