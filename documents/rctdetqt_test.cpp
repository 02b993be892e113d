// The stock adjustment form (an adjustment of three kinds of lines, and a new one) and its line
// dialog (a new line, and an increase being entered) rendered by the Qt front end off-screen on
// a real company; each writes its screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/helpers/modulecodes.h"
#include "documents/rctdet.h"
#include "documents/rctdet2.h"
#include "documents/testing/adjworld.h"
#include "engine/components/tabraquery.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

// The fixture adds screenshots to the world of the form tests. Capturing starts once the company
// is set up and stops after it is taken down, and both shared queries are closed first.
class RctdetQtTest : public testing_documents::TAdjWorldTest {
 protected:
  void SetUp() override {
    TAdjWorldTest::SetUp();
    shots_.Start();
  }
  void TearDown() override {
    if (TTabraQuery* q = FindSharedQuery("qryStokadj")) q->Close();
    // The line buffer is closed here too, because a test may open it itself without an adjustment
    // form around it.
    if (TTabraQuery* q = FindSharedQuery("qryStokadjdet")) q->Close();
    TAdjWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(RctdetQtTest, TheAdjustmentFormWithLinesOfEveryKindAndANewOne) {
  Run("insert into stokadj (date, tranno, addref, \"desc\", batchrecno, userrecno, remarks, valerror) values "
      "('2026-05-02', 'SA00007', 'CNT-05', 'May stock count', :nBatch, :nUser, 'Counted by the night shift', "
      "'Stock code is not valid')",
      {{"nBatch", Variant(batch_)}, {"nUser", Variant(CurrentUserRecord)}});
  const int32_t record = Int("select record from stokadj where tranno='SA00007'");
  // One line of each kind follows: this increase, whose 4.00 is 3 x 1.3333 rounded, then a
  // decrease and a write-off. The last two share the pear, as an item may occur on several lines.
  Run("insert into stokadj2 (tranrecno, stkrecno, qty, unitamt, netamt, isincqty, iswriteoff, expdate) values "
      "(:n, :nApple, 3, 1.3333, 4.00, True, False, '2027-01-31')",
      {{"n", Variant(record)}, {"nApple", Variant(apple_)}});
  Run("insert into stokadj2 (tranrecno, stkrecno, qty, isdecqty, iswriteoff) values (:n, :nPear, 5, True, False)",
      {{"n", Variant(record)}, {"nPear", Variant(pear_)}});
  Run("insert into stokadj2 (tranrecno, stkrecno, qty, iswriteoff) values (:n, :nPear, 2, True)",
      {{"n", Variant(record)}, {"nPear", Variant(pear_)}});
  TTabraQuery* list = FindSharedQuery("qryStokadj");
  list->ParamByName("nBatchrecno1")->SetAsInteger(batch_);
  list->ParamByName("nBatchrecno2")->SetAsInteger(batch_);
  // The list holds a single adjustment, so it stands on the right one without a Locate.
  list->Open();
  {
    // Each form lives in its own block and is gone before the next one opens, as they all use the
    // same line buffer.
    auto form = TForm::Create<TfrmRctdet>();
    form->SetTag(code::StockAdjustmentsChange);
    form->Show();
    EXPECT_EQ(form->lblCount.Caption(), "3 items");
    shots_.Shot(*form, "rctdet_change");
    form->Close();
  }
  {
    auto form = TForm::Create<TfrmRctdet>();
    form->SetTag(code::StockAdjustmentsDisplay);
    form->Show();
    shots_.Shot(*form, "rctdet_display");
    {
      // The adjustment form stays open behind the dialog, because the dialog shows the lines that
      // form has loaded into the shared buffer.
      auto dlg = TForm::Create<TfrmRctdet2>();  // as Display opens it, on the form's lines
      dlg->SetTag(code::StockAdjustmentLinesDisplay);
      dlg->Show();
      dlg->dbNav.UserClickButton(TNavigateBtn::Next);  // the decrease of the pears
      EXPECT_TRUE(dlg->rdbIsdecqty.Checked());
      shots_.Shot(*dlg, "rctdet2_display");
      dlg->Close();
    }
    form->Close();
  }
  {
    auto form = TForm::Create<TfrmRctdet>();
    form->SetTag(code::StockAdjustmentsAdd);
    form->Show();
    shots_.Shot(*form, "rctdet_add");
    form->Close();
  }
}

TEST_F(RctdetQtTest, TheLineDialogForANewLineAndAnIncrease) {
  TTabraQuery* lines = FindSharedQuery("qryStokadjdet");
  // No stored adjustment has record -1, so the buffer opens empty yet ready to take new lines.
  // With no adjustment form in this test, the dialog relies on it being opened here.
  lines->ParamByName("nTranrecno")->SetAsInteger(-1);
  lines->Open();
  {
    auto dlg = TForm::Create<TfrmRctdet2>();
    dlg->SetTag(code::StockAdjustmentLinesAdd);
    dlg->Show();
    shots_.Shot(*dlg, "rctdet2_new_line");
    dlg->Close();
  }
  {
    auto dlg = TForm::Create<TfrmRctdet2>();
    dlg->SetTag(code::StockAdjustmentLinesAdd);
    dlg->Show();
    dlg->edtInvno.SetText("APPLE");
    // The fields are set from code and not typed, so the test itself runs the code check here and
    // RecomputeTotal below, once quantity and price are both in.
    dlg->MarkField(dlg->edtInvno, dlg->CheckCode());
    dlg->rdbIsincqty.SetChecked(true);
    dlg->edtInvamt.SetValue(Currency::FromInt(3));
    dlg->edtDiscamt.SetValue(Currency::FromExtended(1.3333L));
    dlg->datExpdate.SetDate(EncodeDate(2027, 1, 31));
    dlg->RecomputeTotal();
    // 3 x 1.3333 is 3.9999, shown as 4.00.
    EXPECT_EQ(dlg->edtPaid.Value(), Currency::FromInt(4));
    shots_.Shot(*dlg, "rctdet2_increase");
    dlg->SetFieldsChanged(false);  // closes without the discard question
    dlg->Close();
  }
}

}  // namespace
}  // namespace tb::documents
