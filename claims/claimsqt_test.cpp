// The claims screens rendered by the Qt front end off-screen on a real company; each test writes
// its screenshot for a person to look at.
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "claims/exlimitd.h"
#include "claims/testing/claimworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::claims {
namespace {

using testing::Cents;

class ClaimsQtTest : public testing::TClaimWorldTest {
 protected:
  void SetUp() override {
    TClaimWorldTest::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    TClaimWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(ClaimsQtTest, ExpenseLimitOverspent) {
  const int32_t limit = Limit(emp1_, travel_, "2026-01-01", "2026-06-30", Cents(10000));
  Claim(emp1_, "EX1", travel_, "2026-02-01", Cents(12000));
  auto f = TForm::Create<TfrmExlimitdet>();
  f->LimitRecord = limit;
  f->SetTag(code::ExpenseLimitsChange);
  f->Show();
  shots_.Shot(*f, "exlimitd_change_overspent");
  f->SetFieldsChanged(false);
  f->Close();
}

}  // namespace
}  // namespace tb::claims
