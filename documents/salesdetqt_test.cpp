// The document entry form (a debtors' invoice, a creditors' invoice and a debtors' credit note,
// each with lines), its line dialog, the price check, the foreign-currency dialog and the header
// GST dialog rendered by the Qt front end off-screen on a real company; each writes its
// screenshot (TB_SCREENSHOT_DIR) for a person to look at.
#include <QWidget>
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

class SalesdetQtTest : public qttest::TScreenshotTest<testing_documents::TEntryWorldTest> {};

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
  auto dlg = TForm::Create<TfrmSalesd2>();
  dlg->SetTag(code::DebtorsInvoiceLinesAdd);
  std::map<std::string, Variant> header;
  dlg->SetDocumentHeader(&header);
  dlg->Show();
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
    gst->SetHeader(&h);
    gst->Show();
    shots_.Shot(*gst, "gstamt");
    gst->SetFieldsChanged(false);
    gst->Close();
  }
}

}  // namespace
}  // namespace tb::documents
