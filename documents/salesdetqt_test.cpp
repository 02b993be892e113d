// The document entry form (a debtors' invoice, a creditors' invoice and a debtors' credit note,
// each with lines), its line dialog, the price check, the foreign-currency dialog and the header
// GST dialog rendered by the Qt front end off-screen on a real company; each writes its
// screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <map>

#include "app/helpers/modulecodes.h"
#include "documents/forex.h"
#include "documents/gstamt.h"
#include "documents/pricechk.h"
#include "documents/salesd2.h"
#include "documents/salesdet.h"
#include "documents/testing/entryworld.h"
#include "platform/qt/qtfrontend.h"
#include "platform/qt/qttest_util.h"

namespace tb::documents {
namespace {

class SalesdetQtTest : public qttest::TScreenshotTest<testing_documents::TEntryWorldTest> {
 protected:
  // The line dialog shown with the module code, over a document header of its own.
  std::unique_ptr<TfrmSalesd2> ShowLineDialog(int32_t tag) {
    auto dlg = TForm::Create<TfrmSalesd2>();
    dlg->SetTag(tag);
    dlg->SetDocumentHeader(&header_);
    dlg->Show();
    return dlg;
  }
  std::map<std::string, Variant> header_;
};

// A left click of the mouse in the middle of the widget (in a text box: on its text area).
void MouseClick(QWidget* widget) {
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

TEST_F(SalesdetQtTest, TheEntryFormOfThreeKinds) {
  SettingsBlock[slot::CashRoundingOn] = Variant(true);
  const struct {
    TSalesKindId Kind;
    int32_t Tag;
    const char *Number, *Shot;
  } cases[] = {{TSalesKindId::DebtorInvoice, 1000910, "INV00042", "salesdet_debtor_invoice"},
               {TSalesKindId::CreditorInvoice, 2001010, "SUP/7781", "salesdet_creditor_invoice"},
               {TSalesKindId::DebtorCredit, 1003010, "CN00007", "salesdet_debtor_credit_note"}};
  for (const auto& c : cases) {
    StoredDocument(SalesKind(c.Kind), c.Number, 3, 33.33, 2.00);
    auto form = Open<TfrmSalesdet>(c.Tag);
    EXPECT_EQ(form->grdGrid.FooterText(1), "3 items");
    shots_.Shot(*form, c.Shot);
    form->SetFieldsChanged(false);
    form->Close();
  }
}

TEST_F(SalesdetQtTest, TheLineDialogAndItsSmallDialogs) {
  Run("insert into sales (invno, arprecno, date, batchrecno) values ('INV-OLD', :p, '2026-03-02', :b)",
      {{"p", Variant(debtor_)}, {"b", Variant(batch_)}});
  Run("insert into salesdet (salerecno, stkrecno, maindesc, qty, unitp, grossamt, discprct, cdiscamt, taxamt, total) "
      "values (:r, :s, 'Red apples', 4, 95, 380, 5, 19, 21.66, 382.66)",
      {{"r", Variant(Int("select record from sales where invno='INV-OLD'"))}, {"s", Variant(apple_)}});
  auto form = Open<TfrmSalesdet>(1000905);
  form->edtArpcode.SetText("D001");
  form->edtArpcodeExit();
  form->MarkField(form->edtArpcode, form->CheckParty());
  form->cboSprecno.SetText("Ahmad");
  form->MarkField(form->cboSprecno, form->CheckSalesman());
  auto dlg = ShowLineDialog(code::DebtorsInvoiceLinesAdd);
  dlg->edtCode.SetText("APPLE");
  dlg->MarkField(dlg->edtCode, dlg->CheckCode());
  dlg->edtDiscamt.SetValue(Currency::FromExtended(3.33L));
  dlg->RecalcLineAmounts();
  EXPECT_EQ(dlg->edtTotal.Text(), "81.27");
  shots_.Shot(*dlg, "salesd2_invoice_line");
  {
    SettingsBlock[slot::CurrentItemCode] = Variant(std::string("APPLE"));
    auto check = TForm::Create<TfrmPricechk>();
    check->Show();
    shots_.Shot(*check, "pricechk");
    check->Close();
  }
  {
    Run("insert into country (code, name) values ('ZZ', 'Zedland')");
    Run("insert into currency (code, name) values ('ZZD', 'Zed Dollar')");
    auto fx = TForm::Create<TfrmForex>();
    fx->SetTag(code::DebtorsInvoiceLinesAdd);
    fx->Show();
    fx->edtCountry.SetText("ZZ");
    fx->MarkField(fx->edtCountry, fx->CheckCountry());
    fx->edtAmt.SetText("120.50000");
    fx->edtGst.SetText("7.23000");
    fx->edtDecl.SetText("K2-000123");
    shots_.Shot(*fx, "forex");
    fx->SetFieldsChanged(false);
    fx->Close();
  }
  dlg->SetFieldsChanged(false);
  dlg->Close();
  form->SetFieldsChanged(false);
  form->Close();
  {
    SettingsBlock[slot::TaxableAmount] = Variant(Currency::FromInt(1000));
    std::map<std::string, Variant> h{{"taxrecno", Variant(tx_)}, {"htaxamt", Variant(59.90)}};
    auto gst = TForm::Create<TfrmGstamt>();
    gst->SetTag(2001010);
    gst->SetTax(HeaderTaxOf(h));
    gst->Show();
    shots_.Shot(*gst, "gstamt");
    gst->SetFieldsChanged(false);
    gst->Close();
  }
}

// Ticking "Edit Desc." by its letter puts the caret after the description the line holds: what
// a person types goes on from there.
TEST_F(SalesdetQtTest, TickingEditDescPutsTheCaretAfterTheDescription) {
  auto form = Open<TfrmSalesdet>(1000905);
  auto dlg = ShowLineDialog(code::DebtorsInvoiceLinesAdd);
  TQtFrontEnd& fe = shots_.FrontEnd();
  dlg->memAdddesc.SetText("Spanners and pliers");
  dlg->edtCode.SetFocus();
  ASSERT_TRUE(qttest::ActivateWindow(fe, *dlg));
  qttest::PressKey(Qt::Key_E, Qt::AltModifier);
  ASSERT_EQ(qttest::KeyboardControl(fe, *dlg), &dlg->memAdddesc);
  qttest::TypeText(QApplication::focusWidget(), QStringLiteral(" in a steel case"));
  EXPECT_EQ(dlg->memAdddesc.Text(), "Spanners and pliers in a steel case");
  shots_.Shot(*dlg, "salesd2_edit_desc_typed");
  dlg->SetFieldsChanged(false);
  dlg->Close();
  form->SetFieldsChanged(false);
  form->Close();
}

// A person keys a credit note's debtor, clicks into the Remarks box with the mouse and types: the
// box takes the click ("Change" ticks itself), the typing and Tab out.
TEST_F(SalesdetQtTest, ACreditNotesRemarksTakeAMouseClickAndTyping) {
  auto form = Open<TfrmSalesdet>(1003005);
  TQtFrontEnd& fe = shots_.FrontEnd();
  form->edtArpcode.SetFocus();
  fe.ProcessMessages();
  qttest::TypeText(fe.WidgetOf(form->edtArpcode), QStringLiteral("D001"));
  qttest::PressKey(Qt::Key_Tab);
  fe.ProcessMessages();
  EXPECT_EQ(form->FieldMessageLine() != nullptr && form->FieldMessageLine()->Visible(), false)
      << "nothing the user caused is wrong yet";
  MouseClick(fe.WidgetOf(form->memRemarks));
  fe.ProcessMessages();
  EXPECT_TRUE(form->chkRemarks.Checked());
  ASSERT_EQ(qttest::KeyboardControl(fe, *form), &form->memRemarks);
  qttest::TypeText(fe.WidgetOf(form->memRemarks), QStringLiteral("Goods returned damaged"));
  shots_.Shot(*form, "salesdet_credit_note_remarks_typed");
  qttest::PressKey(Qt::Key_Tab);
  fe.ProcessMessages();
  EXPECT_EQ(form->memRemarks.Text(), "Goods returned damaged");
  EXPECT_FALSE(form->IsMarked(form->memRemarks));
  EXPECT_FALSE(form->chkRemarks.Checked());
  form->SetFieldsChanged(false);
  form->Close();
}

// The line dialog in display mode with its navigator over the document's lines.
TEST_F(SalesdetQtTest, TheLineDialogShowsANavigatorInDisplayMode) {
  StoredDocument(SalesKind(TSalesKindId::DebtorInvoice), "INV00050", 3, 33.33, 2.00);
  auto form = Open<TfrmSalesdet>(1000915);
  auto dlg = ShowLineDialog(code::DebtorsInvoiceLinesDisplay);
  ASSERT_TRUE(dlg->dbNav.Visible());
  dlg->dbNav.UserClickButton(TNavigateBtn::Next);
  EXPECT_EQ(dlg->edtCode.Text(), "APPLE");
  EXPECT_EQ(dlg->edtTotal.Text(), "35.33") << "the line as stored, its GST of 2.00 included";
  shots_.Shot(*dlg, "salesd2_display_navigator");
  dlg->Close();
  form->Close();
}

}  // namespace
}  // namespace tb::documents
