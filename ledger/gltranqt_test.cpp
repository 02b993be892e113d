// The GL transaction manager, the entry form in add and in display mode and the line dialog,
// rendered by the Qt front end off-screen on a real company. Each test writes its screenshot
// (TB_SCREENSHOT_DIR) for a person to look at.
#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/data/queryregistry.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/gltranb.h"
#include "ledger/gltrand.h"
#include "ledger/gltrand2.h"
#include "ledger/gltranlines.h"
#include "ledger/testing/glworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::ledger {
namespace {

class GltranQtTest : public testing::TGlWorldTest {
 protected:
  void SetUp() override {
    TGlWorldTest::SetUp();
    SettingsBlock[slot::CurrentBatchId] = Variant(std::string("JAN"));
    SettingsBlock[slot::CurrentBatchRecord] = Variant(jan_);
    SettingsBlock[slot::CurrentBatchStart] = Variant::FromDate(EncodeDate(2026, 1, 1));
    SettingsBlock[slot::CurrentBatchEnd] = Variant::FromDate(EncodeDate(2026, 12, 31));
    shots_.Start();
  }
  void TearDown() override {
    if (TTabraQuery* q = FindSharedQuery("qryGltran")) q->Close();
    TGlWorldTest::TearDown();
    shots_.Stop();
  }
  qttest::TScreenshots shots_;
};

TEST_F(GltranQtTest, TheManagerOnABatchWithAReceiptAndAnUnbalancedJournal) {
  AddAppliedReceipt();
  AddTran("JV-7", jan_, EncodeDate(2026, 3, 20), {{bank_, 12500}, {sales_, 0, 10000}});
  testing::Exec("update gltran set valerror='Debits do not equal credits' where tranno='JV-7'");
  LogIn(Dewi);  // the override right: the first batch (Chong's) opens without a message
  auto f = TForm::Create<TfrmGltranb>();
  f->Show();
  f->SelectBatch("JAN");
  EXPECT_EQ(f->grdList.RowCount(), 2);
  shots_.Shot(*f, "gltranb_jan");
  f->Close();
}

TEST_F(GltranQtTest, TheFormInAddAndInDisplayModeAndTheLineDialog) {
  auto add = TForm::Create<TfrmGltrand>();
  add->SetTag(code::GlTransactionsAdd);
  add->Show();
  shots_.Shot(*add, "gltrand_add");
  {
    auto line = TForm::Create<TfrmGltrand2>();
    line->SetTag(code::GlTransactionLinesAdd);
    line->SetHeaderFacts("JV", "No Description", false);
    line->Show();
    line->edtGlcode.SetText("600-000");
    line->edtDebit.SetValue(Currency::FromInt(100));
    line->edtTaxdebit.SetValue(Currency::FromInt(6));
    line->edtTaxcode.SetText("TX");
    // Leave the amounts as a person would: the fields follow them.
    line->edtDebit.SetFocus();
    line->edtTaxdebit.SetFocus();
    line->edtTaxcode.SetFocus();
    line->memDesc.SetText("Office rent for March");
    EXPECT_TRUE(line->CheckAllFields());
    EXPECT_EQ(line->edtGlname.Text(), "EXPENSES");
    EXPECT_FALSE(line->chkIsdebit.Visible());
    shots_.Shot(*line, "gltrand2_add");
    line->SetFieldsChanged(false);
    line->Close();
  }
  add->SetFieldsChanged(false);
  add->Close();

  const int32_t rec = AddTran("JV-8", jan_, EncodeDate(2026, 3, 20),
                              {{expenses_, 10000, 0, 600, Tax("TX")}, {bank_, 0, 10600}, {sales_, 0, 500}});
  TTabraQuery* list = FindSharedQuery("qryGltran");
  list->Close();
  list->ParamByName("nBatchrecno1")->SetAsInteger(jan_);
  list->ParamByName("nBatchrecno2")->SetAsInteger(jan_);
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(rec), {}));
  auto shown = TForm::Create<TfrmGltrand>();
  shown->SetTag(code::GlTransactionsDisplay);
  shown->Show();
  EXPECT_EQ(shown->Caption(), "Displaying GL Transactions");
  EXPECT_EQ(shown->staDiff.Caption(), "Difference: -5.00");
  shots_.Shot(*shown, "gltrand_display");
  shown->Close();
}

// Without GST the line dialog hides its GST and tax-code rows and its GST type: the rows under
// them move up by as much as they took, and Save sits as far under the fields as it sits under
// the GST type when that shows.
TEST_F(GltranQtTest, TheLineDialogWithoutGstLeavesNoGapWhereItsGstRowsWere) {
  TQtFrontEnd& fe = shots_.FrontEnd();
  struct Shown {
    int Debit, Credit, Remarks, LastBlockBottom, Save;
  };
  auto open = [&](bool gst, const char* shot) {
    SettingsBlock[slot::GstOn] = Variant(gst);
    auto line = TForm::Create<TfrmGltrand2>();
    line->SetTag(code::GlTransactionLinesAdd);
    line->SetHeaderFacts("JV", "No Description", false);
    line->Show();
    shots_.Shot(*line, shot);
    const auto top = [&](const TControl& c) { return fe.WidgetOf(c)->mapTo(fe.WidgetOf(*line), QPoint(0, 0)).y(); };
    const TControl& last = gst ? static_cast<const TControl&>(line->rgpGsttype) : line->grpData;
    const Shown s{top(line->edtDebit), top(line->edtCredit), top(line->chkRemarks),
                  top(last) + fe.WidgetOf(last)->height(), top(line->cmdOK)};
    EXPECT_EQ(line->edtTaxcode.Visible(), gst);
    EXPECT_GE(fe.WidgetOf(*line)->height(), s.Save + fe.WidgetOf(line->cmdOK)->height());
    line->SetFieldsChanged(false);
    line->Close();
    return s;
  };
  const Shown with = open(true, "gltrand2_with_gst");
  const Shown without = open(false, "gltrand2_without_gst");
  SettingsBlock[slot::GstOn] = Variant(true);
  const int row = without.Credit - without.Debit;
  EXPECT_EQ(without.Remarks - without.Credit, row) << "the remarks box follows Credit as Credit follows Debit";
  EXPECT_LT(without.Remarks, with.Remarks);
  EXPECT_EQ(without.Save - without.LastBlockBottom, with.Save - with.LastBlockBottom);
}

// Ticking "Change Remarks" by its letter puts the caret after the remarks the line came with:
// what a person types goes on from there.
TEST_F(GltranQtTest, TickingChangeRemarksPutsTheCaretAfterTheirText) {
  auto line = TForm::Create<TfrmGltrand2>();
  line->SetTag(code::GlTransactionLinesAdd);
  line->SetHeaderFacts("JV", "Office rent", false);
  line->Show();
  TQtFrontEnd& fe = shots_.FrontEnd();
  ASSERT_TRUE(qttest::ActivateWindow(fe, *line));
  ASSERT_EQ(line->memDesc.Text(), "Office rent");
  qttest::PressKey(Qt::Key_H, Qt::AltModifier);
  ASSERT_EQ(qttest::KeyboardControl(fe, *line), &line->memDesc);
  qttest::TypeText(QApplication::focusWidget(), QStringLiteral(" for March"));
  EXPECT_EQ(line->memDesc.Text(), "Office rent for March");
  shots_.Shot(*line, "gltrand2_change_remarks");
  line->SetFieldsChanged(false);
  line->Close();
}

TEST_F(GltranQtTest, TheLinesGridIsReachedByTabAndItsLinesAreChangedByKeyboard) {
  const int32_t rec = AddTran("JV-9", jan_, EncodeDate(2026, 3, 20), {{expenses_, 10000}, {bank_, 0, 10000}});
  TTabraQuery* list = FindSharedQuery("qryGltran");
  list->Close();
  list->ParamByName("nBatchrecno1")->SetAsInteger(jan_);
  list->ParamByName("nBatchrecno2")->SetAsInteger(jan_);
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(rec), {}));
  auto f = TForm::Create<TfrmGltrand>();
  f->SetTag(code::GlTransactionsChange);
  f->Show();
  TQtFrontEnd& fe = shots_.FrontEnd();
  fe.ProcessMessages();
  // Tab from where the form starts, as a person goes, until the lines grid holds the keyboard.
  for (size_t i = 0; i < f->TabSequence().size() && qttest::KeyboardControl(fe, *f) != &f->grdGridGltran2; ++i) {
    qttest::PressKey(Qt::Key_Tab);
  }
  ASSERT_EQ(qttest::KeyboardControl(fe, *f), &f->grdGridGltran2);
  // The arrow keys move between the lines; Enter opens the line the grid stands on.
  const int first = f->grdGridGltran2.FocusedRow();
  qttest::PressKey(first == 0 ? Qt::Key_Down : Qt::Key_Up);
  const int moved = f->grdGridGltran2.FocusedRow();
  EXPECT_NE(moved, first);
  const std::string code = f->grdGridGltran2.CellText(moved, 1);
  std::string opened;
  qttest::WhenModalForm("frmGltrand2", [&](QWidget& window) {
    if (const auto* glcode = window.findChild<QLineEdit*>(QStringLiteral("edtGlcode"))) {
      opened = glcode->text().toStdString();
    }
    qttest::PressKey(Qt::Key_Escape);
  });
  qttest::PressKey(Qt::Key_Return);
  EXPECT_FALSE(code.empty());
  EXPECT_EQ(opened, code);
  // Alt+A opens a new line from the grid; Esc leaves it.
  bool added = false;
  qttest::WhenModalForm("frmGltrand2", [&](QWidget& window) {
    added = window.windowTitle().startsWith(QStringLiteral("Adding"));
    qttest::PressKey(Qt::Key_Escape);
  });
  qttest::PressKey(Qt::Key_A, Qt::AltModifier);
  EXPECT_TRUE(added);
  shots_.Shot(*f, "gltrand_keyboard");
  f->SetFieldsChanged(false);
  f->Close();
}

}  // namespace
}  // namespace tb::ledger
