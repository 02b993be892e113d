// The GL transaction form changing an expense-claim payment, and its line dialog, rendered by the
// Qt front end off-screen on a real company. Writes the screenshots (TB_SCREENSHOT_DIR) for a
// person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltrand.h"
#include "ledger/gltrand2.h"
#include "ledger/gltranlines.h"
#include "ledger/testing/expayworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class GltrandPaymentQtTest : public testing::TExpayWorldTest {
 protected:
  void SetUp() override {
    TExpayWorldTest::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    TExpayWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(GltrandPaymentQtTest, ThePaymentInChangeModeAndItsLineDialog) {
  SettingsBlock[slot::SelectedRecord] = Variant(payment_);
  auto f = TForm::Create<TfrmGltrand>();
  f->SetTag(code::ExpenseClaimPaymentsChange);
  f->Show();
  EXPECT_EQ(GlLines().RecordCount(), 3);
  shots_.Shot(*f, "gltrand_expay");
  {
    ASSERT_TRUE(GlLines().Locate("gltranrecno2", Variant(lines_[0]), {}));
    auto line = TForm::Create<TfrmGltrand2>();
    line->SetTag(code::GlTransactionLinesChange);
    line->SetHeaderFacts("PV", "Expense Claims Payment", true);
    line->Show();
    EXPECT_FALSE(line->edtTaxcode.Visible());
    shots_.Shot(*line, "gltrand2_expay");
    line->SetFieldsChanged(false);
    line->Close();
  }
  f->SetFieldsChanged(false);
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
