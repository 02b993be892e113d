// The batch manager in merge mode rendered by the Qt front end off-screen: the merge date and the
// target batch under the list with Start Merge, the other commands disabled. The screenshot is for
// a person to look at.
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/settings.h"
#include "app/posting/testing/glworld.h"
#include "documents/batch.h"
#include "documents/batchmerge.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

class BatchMergeQtTest : public qttest::TScreenshotTest<testing_posting::TGlWorldTest> {};

TEST_F(BatchMergeQtTest, MergeMode) {
  Company().Exec("update prefer set entrydate1='2026-01-01', entrydate2='2026-12-31'");
  SettingsBlock[slot::GstLockOn] = Variant(false);
  SettingsBlock[slot::FiscalYearStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
  Company().Exec("insert into batch (batchid, module, userrecno, startdate, enddate, description, recurring) "
                 "values ('REC', 'GT', " + std::to_string(CurrentUserRecord) +
                 ", '2026-01-01', '2026-12-31', 'Monthly rent and salaries', True)");
  TGlTransaction tx = Transaction("JV-REC");
  tx.Batch = testing_posting::IntOf("select record from batch where batchid='REC'");
  tx.Lines = {Line("6000", 5000, 0), Line("1000", 0, 5000)};
  WriteGlTransaction(tx);
  auto f = TForm::Create<TfrmBatch>();
  f->Show();
  ASSERT_TRUE(f->ListQuery().Locate("batchid", Variant(std::string("REC")), {}));
  qttest::WhenDialog([](QDialog& d) {
    auto* yes = d.findChild<QPushButton*>(QStringLiteral("Yes"));
    ASSERT_NE(yes, nullptr);
    yes->click();
  });
  f->cmdMergeClick();
  ASSERT_TRUE(f->MergeMode());
  f->datTrandate.SetDate(EncodeDate(2026, 5, 25));
  f->edtBatchid.SetText("XYZ");
  f->MarkFieldValidity();
  EXPECT_EQ(f->edtBatchid.Hint(), "Target batch ID not found");
  shots_.Shot(*f, "batch_mergemode");
  f->SetMergeMode(false);
  f->Close();
}

}  // namespace
}  // namespace tb::documents
