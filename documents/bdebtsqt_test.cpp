// The GST bad-debt browse and entry form (claim and recovery layouts) and the statement remarks
// and reminder-letter editors rendered by the Qt front end off-screen on a real company. Each
// test writes its screenshots (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/helpers/modulecodes.h"
#include "documents/bdebts.h"
#include "documents/bdebtsdet.h"
#include "documents/chgletter.h"
#include "documents/stmtremarks.h"
#include "documents/testing/bdebtworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

// Sets up one invoice for each layout: INV-1001 is half paid and has a claim, INV-2001 is fully
// paid and has a recovery. The ledger entries and the stored bad-debt rows carry matching amounts,
// because opening a record for change refills it from the ledger.
class BdebtsQtTest : public testing_documents::TBdebtWorldTest {
 protected:
  void SetUp() override {
    TBdebtWorldTest::SetUp();
    Invoice(d1_, "INV-1001", EncodeDate(2026, 1, 10), 1060, 60);
    Payment(d1_, "INV-1001", EncodeDate(2026, 2, 10), 530);
    Invoice(d2_, "INV-2001", EncodeDate(2026, 2, 3), 2120, 120);
    Payment(d2_, "INV-2001", EncodeDate(2026, 4, 2), 2120);
    // The claim row agrees with the ledger: 1060 less 530 leaves 530 outstanding, and the GST
    // claimed is half of the 60 paid.
    Run("insert into bdebts (claim, arprecno, invref, invdate, invamt, gstpaid, invpaid, invbal, gstclaimed, invage, "
        "taxrecno, taxperiodclaim1) values (True, :p, 'INV-1001', :d, 1060, 60, 530, 530, 30, 3, :t, :c)",
        {{"p", Variant(d1_)}, {"d", Variant::FromDate(EncodeDate(2026, 1, 10))},
         {"t", Variant(IntOf("select record from taxcode where code='AJS'"))},
         {"c", Variant::FromDate(EncodeDate(2026, 4, 1))}});
    // The recovery has no balance and no age, takes back the whole GST of 120, and is dated the
    // day of the payment, 2 April.
    Run("insert into bdebts (claim, arprecno, invref, invdate, invamt, gstpaid, invpaid, invbal, gstclaimed, invage, "
        "taxrecno, taxperiodclaim1, rcvdate) values (False, :p, 'INV-2001', :d, 2120, 120, 2120, 0, 120, 0, :t, :c, "
        ":r)",
        {{"p", Variant(d2_)}, {"d", Variant::FromDate(EncodeDate(2026, 2, 3))},
         {"t", Variant(IntOf("select record from taxcode where code='AJS'"))},
         {"c", Variant::FromDate(EncodeDate(2026, 4, 15))}, {"r", Variant::FromDate(EncodeDate(2026, 4, 2))}});
    shots_.Start();
  }
  void TearDown() override {
    TBdebtWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(BdebtsQtTest, TheBrowseAndARecordAsClaimAndAsRecovery) {
  TfrmBdebts b;
  b.Show();
  shots_.Shot(b, "bdebts_browse");

  auto claim = TForm::Create<TfrmBdebtsdet>(IntOf("select record from bdebts where invref='INV-1001'"));
  // The tag must be set before Show, since the form takes its mode from it when first shown.
  claim->SetTag(code::BadDebtRecordsChange);
  claim->Show();
  // 60 × (1060 − 530) / 1060 gives 30.00.
  EXPECT_EQ(claim->lblMaxamt.Caption(), "30.00");
  shots_.Shot(*claim, "bdebtsdet_claim");
  claim->Close();

  auto recovery = TForm::Create<TfrmBdebtsdet>(IntOf("select record from bdebts where invref='INV-2001'"));
  recovery->SetTag(code::BadDebtRecordsChange);
  recovery->Show();
  // A recovery has no maximum, so ApplyLayout hides the amount.
  EXPECT_FALSE(recovery->lblMaxamt.Visible());
  shots_.Shot(*recovery, "bdebtsdet_recovery");
  recovery->Close();
  b.Close();
}

TEST_F(BdebtsQtTest, TheRemarksAndLetterEditors) {
  // The texts are stored before the editors open, so that the screenshots have something to show.
  Run("update prefer set stmtremarks='All cheques are to be crossed and made payable to the company.', "
      "rmdtext1='Our records show an overdue amount of &odamt. Kindly settle it within 7 days.'");
  TfrmStmtremarks r;
  r.Show();
  shots_.Shot(r, "stmtremarks");
  r.Close();
  // The letter number goes into the settings before the form is created.
  SettingsBlock[slot::ReminderLetterNo] = Variant(int32_t{1});
  TfrmChgLetter l;
  l.Show();
  shots_.Shot(l, "chgletter");
  l.Close();
}

}  // namespace
}  // namespace tb::documents
