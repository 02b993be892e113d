// The document line dialog and its small dialogs (foreign-currency amounts, the header GST)
// driven through the entry form on a real company: the price a new line takes, the stock-code
// and tax-code rules, the amounts, the note line filled from an invoice.
#include "app/forms/testing/memolines.h"
#include "documents/salesd2.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>

#include "app/forms/savetx.h"
#include "app/helpers/modulecodes.h"
#include "documents/forex.h"
#include "documents/gstamt.h"
#include "documents/pricechk.h"
#include "documents/salesdet.h"
#include "documents/testing/entryworld.h"
#include "platform/rtl/strutils.h"

namespace tb::documents {
namespace {

using testing_documents::TEntryWorldTest;

class Salesd2Test : public TEntryWorldTest {
 protected:
  // Opens the entry form (tag), sets its party, salesman and date, and runs `work` in the line
  // dialog that Add opens; the dialog is cancelled afterwards unless work closed it.
  void InLineDialog(int32_t tag, const std::string& party, const std::string& salesman, TDateTime date,
                    const std::function<void(TfrmSalesd2&)>& work) {
    auto form = Open<TfrmSalesdet>(tag);
    if (!party.empty()) {
      Ui().Focus(form->edtArpcode);
      Ui().Type(form->edtArpcode, party + "\t");
    }
    form->cboSprecno.SetText(salesman);
    form->MarkField(form->cboSprecno, form->CheckSalesman());
    form->datDate.SetDate(date);
    form->MarkField(form->datDate, form->CheckDate());
    bool ran = false;
    Ui().OnModal("frmSalesd2", [&](TForm& f) {
      ran = true;
      auto& dlg = static_cast<TfrmSalesd2&>(f);
      work(dlg);
      dlg.SetFieldsChanged(false);
      if (dlg.Visible()) dlg.Close();
    });
    Ui().Click(form->cmdAdd);
    EXPECT_TRUE(ran) << "the line dialog did not open";
    form->SetFieldsChanged(false);
    form->Close();
  }
  void TypeInto(TControl& field, const std::string& text) {
    Ui().Focus(field);
    field.SetText("");
    Ui().Type(field, text + "\t");
  }
};

TEST_F(Salesd2Test, TheNewLinesPriceFollowsLevelSpecialPriceAndDate) {
  const struct {
    int32_t Tag;
    const char *Party, *Salesman;
    TDateTime Date;
    int Price;
    const char* Case;
  } cases[] = {
      {1000905, "D003", "Ahmad", EncodeDate(2026, 3, 15), 93, "level 3: its base price even with a row"},
      {1000905, "D001", "Ahmad", EncodeDate(2026, 3, 31), 80, "the special price on the row's last day"},
      {1000905, "D001", "Ahmad", EncodeDate(2026, 4, 1), 100, "the base price the day after"},
      {1002205, "D001", "", EncodeDate(2026, 3, 15), 100, "no salesman: never the row"},
  };
  for (const auto& c : cases) {
    InLineDialog(c.Tag, c.Party, c.Salesman, c.Date, [&](TfrmSalesd2& dlg) {
      TypeInto(dlg.edtCode, "APPLE");
      EXPECT_EQ(dlg.edtUnitp.Value(), Currency::FromInt(c.Price)) << c.Case;
      EXPECT_EQ(dlg.edtDiscamt.Value(), Currency::FromInt(c.Price == 80 ? 2 : 0)) << c.Case;
    });
  }
}

TEST_F(Salesd2Test, StockCodeRules) {
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 3, 15), [&](TfrmSalesd2& dlg) {
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 1)");
    TypeInto(dlg.edtCode, "");
    EXPECT_EQ(dlg.edtCode.Hint(), "Field cannot be blank");  // the stock module is on
    EXPECT_FALSE(dlg.cmdOK.Enabled());
    TypeInto(dlg.edtCode, "9555000000011");  // a barcode gives way to its code
    EXPECT_EQ(dlg.edtCode.Text(), "APPLE");
    EXPECT_EQ(dlg.edtName.Text(), "Red apples");
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Red apples");
    EXPECT_FALSE(dlg.IsMarked(dlg.edtCode));
    TypeInto(dlg.edtCode, "NOSUCH");
    EXPECT_EQ(dlg.edtCode.Hint(), "Code is not valid");
    TypeInto(dlg.edtTaxcode, "TX");
    EXPECT_EQ(dlg.edtTaxcode.Hint(), "You are only allowed to enter supply tax codes");
  });
  SettingsBlock[slot::ModuleList] = Variant(std::string("_GL_DL_CL_GST_"));
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 3, 15), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "");
    EXPECT_EQ(dlg.edtCode.Text(), "!NS");
    EXPECT_FALSE(dlg.IsMarked(dlg.edtCode));
  });
}

TEST_F(Salesd2Test, LineAmountsAndTheNextLine) {
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 4, 1), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "APPLE");
    TypeInto(dlg.edtDiscamt, "3.33");
    EXPECT_EQ(dlg.edtTaxamt.Value(), Currency::FromExtended(5.80L));
    EXPECT_EQ(dlg.edtTotal.Text(), "102.47");
    TypeInto(dlg.edtDiscprct, "10");  // a percentage clears the typed amount
    EXPECT_EQ(dlg.edtDiscamt.Value(), Currency());
    EXPECT_EQ(dlg.lblCdiscamt.Caption(), "10.00");
    Ui().Click(dlg.cmdOK);
    // The next line keeps the item but not its price.
    EXPECT_EQ(dlg.edtCode.Text(), "APPLE");
    EXPECT_EQ(dlg.edtName.Text(), "Red apples");
    EXPECT_EQ(dlg.edtUnitp.Value(), Currency());
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 2)");
  });
  EXPECT_EQ(Int("select count(*) from salesdet"), 0);  // nothing written before the document's save
}

// A person keys a non-stock line: the code, Tab, a main description, Edit Desc. and a document
// description, the price, back over the code unchanged, and Save; then the invoice is saved.
// The checks Save runs again never put the item's texts over what was typed.
TEST_F(Salesd2Test, TypedDescriptionsSurviveEveryCheckUpToTheStoredInvoice) {
  Run("update stokdat set fulldesc=NULL where code='!NS'");  // an item without a full description
  Run("update prefer set invprefix='INV', nextinvno=1, invlpad=5, invsuffix=''");
  auto form = Open<TfrmSalesdet>(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  form->cboPaytype.SetText("CHQ");
  form->MarkField(form->cboPaytype, form->CheckPaytype());
  form->datDate.SetDate(EncodeDate(2026, 3, 20));
  form->MarkField(form->datDate, form->CheckDate());
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    TypeInto(dlg.edtCode, "!NS");
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Non-stock item");
    EXPECT_EQ(dlg.memAdddesc.Text(), "") << "a found item is never an unknown code";
    TypeInto(dlg.edtMaindesc, "Hand tools set (12 pcs)");
    Ui().Click(dlg.chkEditdesc);
    ASSERT_TRUE(dlg.memAdddesc.Focused());
    Ui().Type(dlg.memAdddesc, "Spanners and pliers in a steel case\t");
    TypeInto(dlg.edtUnitp, "350.24");
    Ui().Focus(dlg.edtCode);
    Ui().Type(dlg.edtCode, "\t");  // leaving the code unchanged keeps the typed texts
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Hand tools set (12 pcs)");
    ASSERT_TRUE(dlg.cmdOK.Enabled());
    Ui().Click(dlg.cmdOK);
    // The next line starts from the item's own texts again.
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Non-stock item");
    EXPECT_EQ(dlg.memAdddesc.Text(), "");
    TypeInto(dlg.edtCode, "NOSUCH");  // only a code not found is an unknown code
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Unknown Code");
    EXPECT_EQ(dlg.memAdddesc.Text(), "Unknown Code");
    dlg.SetFieldsChanged(false);
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdAdd);
  ASSERT_TRUE(form->cmdOK.Enabled());
  Ui().Click(form->cmdOK);
  EXPECT_EQ(Text("select maindesc from salesdet"), "Hand tools set (12 pcs)");
  EXPECT_EQ(Text("select adddesc from salesdet"), "Spanners and pliers in a steel case");
  form->Close();
}

// A person ticks Edit Desc. and types the description on two lines: Enter breaks the line, Tab
// leaves the box and Enter moves on again.
TEST_F(Salesd2Test, EnterBreaksTheLineOfTheDescriptionBeingEditedAndTabLeavesIt) {
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 3, 15), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "!NS");
    Ui().Press(dlg, 'E', ssAlt);
    formtest::TypeTwoLinesAndTabOut(Ui(), dlg, dlg.memAdddesc, "To Shah Alam", "Second floor");
    EXPECT_FALSE(dlg.memAdddesc.Enabled());
    EXPECT_EQ(dlg.edtCode.Text(), "!NS") << "nothing typed reached the stock code";
  });
}

TEST_F(Salesd2Test, ALineThatCannotBeStoredIsReportedAndStaysAsTyped) {
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 4, 1), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "APPLE");
    TypeInto(dlg.edtQty, "3");
    dlg.FailLineStoreForTest = [] { throw std::runtime_error("the line buffer is full"); };
    Ui().ClearMessages();
    Ui().Click(dlg.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SLineNotSaved});
    EXPECT_TRUE(dlg.Visible());
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 1)") << "nothing kept";
    EXPECT_EQ(dlg.KeptLines(), 0);
    EXPECT_EQ(dlg.edtCode.Text(), "APPLE");
    EXPECT_EQ(dlg.edtQty.Value(), Currency::FromInt(3));
    // Once the cause is gone the same line is kept.
    dlg.FailLineStoreForTest = nullptr;
    Ui().Click(dlg.cmdOK);
    EXPECT_EQ(dlg.KeptLines(), 1);
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 2)");
  });
}

TEST_F(Salesd2Test, TaxCodesOfTheHeaderAndManualGst) {
  const int32_t record = StoredDocument(SalesKind(TSalesKindId::CreditorInvoice), "SUP-9", 0, 0);
  Run("update apinv set taxrecno=:t where record=:r", {{"t", Variant(tx_)}, {"r", Variant(record)}});
  StoredDocument(SalesKind(TSalesKindId::CreditorInvoice), "SUP-9B", 0, 0);
  ASSERT_TRUE(FindSharedQuery("qryApinv")->Locate("record", Variant(record), {}));
  auto form = Open<TfrmSalesdet>(2001010);
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    TypeInto(dlg.edtCode, "PEAR");
    TypeInto(dlg.edtTaxcode, "TX");
    EXPECT_EQ(dlg.edtTaxcode.Hint(), "The detail section cannot have a tax code if the tax code is already in the header");
    TypeInto(dlg.edtTaxcode, "");
    Ui().Click(dlg.chkMancalc);
    TypeInto(dlg.edtGrossamt, "100");
    TypeInto(dlg.edtTaxamt, "5");
    EXPECT_EQ(dlg.edtTaxamt.Hint(), "GST amount cannot be entered if the tax code is blank");
    dlg.SetFieldsChanged(false);
    dlg.Close();
  });
  Ui().Click(form->cmdAdd);
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(Salesd2Test, AConsignmentDeliveryRefusesASecondLineOfOneItem) {
  StoredDocument(SalesKind(TSalesKindId::Consignment), "CSN1", 1, 10);
  auto form = Open<TfrmSalesdet>(1002215);
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    TypeInto(dlg.edtCode, "APPLE");
    EXPECT_EQ(dlg.edtCode.Hint(), "Duplicate stock code found");
    TypeInto(dlg.edtCode, "PEAR");
    EXPECT_FALSE(dlg.IsMarked(dlg.edtCode));
    dlg.SetFieldsChanged(false);
    dlg.Close();
  });
  Ui().Click(form->cmdAdd);
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(Salesd2Test, ANoteLineIsFilledFromTheInvoiceLineOfItsItem) {
  Run("insert into sales (invno, arprecno, date, batchrecno) values ('O''BRIEN-1', :p, '2026-03-02', :b)",
      {{"p", Variant(debtor_)}, {"b", Variant(batch_)}});
  const int32_t invoice = Int("select record from sales where invno='O''BRIEN-1'");
  Run("insert into salesdet (salerecno, stkrecno, maindesc, qty, unitp, grossamt, taxrecno, taxamt, total) values "
      "(:r, :s, 'Apples sold', 2, 50, 100, :t, 6, 106)",
      {{"r", Variant(invoice)}, {"s", Variant(apple_)}, {"t", Variant(sr_)}});
  InLineDialog(1003005, "D001", "Ahmad", EncodeDate(2026, 3, 15), [&](TfrmSalesd2& dlg) {
    EXPECT_EQ(dlg.Caption(), "Adding Debtors' Credit Note Details (Count: 1)");
    EXPECT_EQ(dlg.edtRemarks.Text(), "Sales Return");
    TypeInto(dlg.edtCode, "APPLE");
    dlg.CopyInvoiceLineToNote("O'BRIEN-1");
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Apples sold");
    EXPECT_EQ(dlg.edtQty.Value(), Currency::FromInt(2));
    EXPECT_EQ(dlg.edtUnitp.Value(), Currency::FromInt(50));
    EXPECT_EQ(dlg.edtTaxcode.Text(), "SR");
    EXPECT_EQ(dlg.edtTotal.Text(), "106.00");
    EXPECT_EQ(dlg.edtGlcode.Text(), "5100");  // the account stays
    dlg.edtGlcode.SetText("5000");
    dlg.CopyInvoiceLineToNote("NO-SUCH");  // no line: the item's account, else the kind's default
    EXPECT_EQ(dlg.edtGlcode.Text(), "5100");
  });
}

// A person keys a credit-note line by hand: the code, Tab, the invoice number typed rather than
// looked up, Tab on through the date and the remark, a description of their own, the quantity
// and price by their accelerators, and Alt+V. The line keeps what was typed and takes the
// invoice's date; a number no invoice of the debtor carries leaves the date to be typed.
TEST_F(Salesd2Test, ACreditNoteLineWithATypedInvoiceNumberTakesItsDateAndKeepsTheTypedTexts) {
  Run("insert into sales (invno, arprecno, date, batchrecno) values ('IV00002', :p, '2026-03-02', :b)",
      {{"p", Variant(debtor_)}, {"b", Variant(batch_)}});
  Run("insert into salesdet (salerecno, stkrecno, maindesc, qty, unitp, grossamt, total) values "
      "(:r, :s, 'Spare parts', 1, 45.50, 45.50, 45.50)",
      {{"r", Variant(Int("select record from sales where invno='IV00002'"))}, {"s", Variant(ns_)}});
  auto form = Open<TfrmSalesdet>(1003005);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    Ui().Focus(dlg.edtCode);
    Ui().Type(dlg.edtCode, "!NS\t");
    ASSERT_EQ(dlg.ActiveControl(), &dlg.edtInvno);
    Ui().Type(dlg.edtInvno, "IV00002\t");
    EXPECT_EQ(dlg.datInvdate.Date(), EncodeDate(2026, 3, 2)) << "the invoice's date";
    EXPECT_FALSE(dlg.IsMarked(dlg.datInvdate));
    // Tab on past the look-up button, the date and the remark to the description.
    for (int i = 0; i < 4 && dlg.ActiveControl() != &dlg.edtMaindesc; ++i) Ui().Type(*dlg.ActiveControl(), "\t");
    ASSERT_EQ(dlg.ActiveControl(), &dlg.edtMaindesc);
    EXPECT_EQ(dlg.datInvdate.Date(), EncodeDate(2026, 3, 2)) << "the date is kept on the way past";
    dlg.edtMaindesc.SelectAll();
    Ui().Type(dlg.edtMaindesc, "Return of spare parts\t");
    Ui().Press(dlg, 'Q', ssAlt);
    Ui().Type(*dlg.ActiveControl(), "1\t");
    Ui().Press(dlg, 'U', ssAlt);
    Ui().Type(*dlg.ActiveControl(), "45.50\t");
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Return of spare parts");
    // Filling the line from the invoice afterwards takes its amounts, not over the typed text.
    dlg.CopyInvoiceLineToNote("IV00002");
    EXPECT_EQ(dlg.edtMaindesc.Text(), "Return of spare parts");
    EXPECT_EQ(dlg.edtUnitp.Value(), Currency::FromExtended(45.50L));
    ASSERT_TRUE(dlg.cmdOK.Enabled()) << dlg.InvalidFieldCount();
    Ui().Press(dlg, 'V', ssAlt);
    EXPECT_EQ(dlg.KeptLines(), 1);
    // The next line: a number no invoice carries leaves the date blank and marked.
    Ui().Focus(dlg.edtCode);
    Ui().Type(dlg.edtCode, "!NS\t");
    Ui().Type(dlg.edtInvno, "NO-SUCH\t");
    EXPECT_EQ(dlg.datInvdate.Date(), 0);
    EXPECT_TRUE(dlg.IsMarked(dlg.datInvdate));
    Ui().Press(dlg, 'V', ssAlt);  // Save's key says why Save is held back
    ASSERT_NE(dlg.FieldMessageLine(), nullptr);
    EXPECT_EQ(dlg.FieldMessageLine()->Caption(), "Invoice Date: Date cannot be blank");
    EXPECT_EQ(dlg.ActiveControl(), &dlg.datInvdate);
    EXPECT_EQ(dlg.KeptLines(), 1);
    dlg.SetFieldsChanged(false);
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdAdd);
  TTabraQuery* lines = FindSharedQuery("qrySalesdet");
  ASSERT_EQ(lines->RecordCount(), 1);
  lines->First();
  EXPECT_EQ(lines->FieldByName("maindesc")->AsString(), "Return of spare parts");
  EXPECT_EQ(lines->FieldByName("invno")->AsString(), "IV00002");
  EXPECT_EQ(lines->FieldByName("invdate")->AsDateTime(), EncodeDate(2026, 3, 2));
  EXPECT_DOUBLE_EQ(lines->FieldByName("total")->AsFloat(), 45.50);  // the invoice line had no tax
  form->SetFieldsChanged(false);
  form->Close();
}

// Display shows a navigator over the document's lines: each move shows the line it reached.
TEST_F(Salesd2Test, DisplayWalksTheDocumentsLinesWithANavigator) {
  const int32_t record = StoredDocument(SalesKind(TSalesKindId::DebtorInvoice), "INV-NAV", 3, 10);
  const int32_t first = Int("select min(record) from salesdet where salerecno=:r", {{"r", Variant(record)}});
  const char* texts[] = {"Line one", "Line two", "Line three"};
  for (int i = 0; i < 3; ++i) {
    Run("update salesdet set maindesc=:t where record=:n", {{"t", Variant(texts[i])}, {"n", Variant(first + i)}});
  }
  const std::string firstText = texts[0], lastText = texts[2];
  auto form = Open<TfrmSalesdet>(1000915);
  ASSERT_EQ(FindSharedQuery("qrySalesdet")->RecordCount(), 3);
  FindSharedQuery("qrySalesdet")->First();
  bool ran = false;
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    ran = true;
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    EXPECT_EQ(dlg.Caption(), "Displaying Sales Invoice Details");
    ASSERT_TRUE(dlg.dbNav.Visible());
    EXPECT_FALSE(dlg.cmdOK.Visible());
    EXPECT_EQ(dlg.cmdCancel.Caption(), "Close");
    EXPECT_EQ(Trim(dlg.edtMaindesc.Text()), Trim(firstText));
    dlg.dbNav.UserClickButton(TNavigateBtn::Last);
    EXPECT_EQ(Trim(dlg.edtMaindesc.Text()), Trim(lastText));
    EXPECT_EQ(dlg.edtCode.Text(), "APPLE");
    EXPECT_EQ(dlg.edtTotal.Text(), "10.00");
    dlg.dbNav.UserClickButton(TNavigateBtn::First);
    EXPECT_EQ(Trim(dlg.edtMaindesc.Text()), Trim(firstText));
    EXPECT_FALSE(dlg.FieldsChanged());
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdDisplay);
  EXPECT_TRUE(ran);
  form->Close();
}

// Display shows the line as stored: a GST amount kept without a tax code is not worked out again
// from the (missing) code, on opening nor after a move of the navigator.
TEST_F(Salesd2Test, DisplayShowsTheStoredGstOfALineWithoutATaxCode) {
  // A debtors' invoice and a creditors' invoice (whose lines may be calculated by hand).
  for (const TSalesKindId id : {TSalesKindId::DebtorInvoice, TSalesKindId::CreditorInvoice}) {
    const TSalesKind& kind = SalesKind(id);
    SCOPED_TRACE(kind.Title);
    StoredDocument(kind, "GST-KEPT", 2, 100.00, 6.00);
    auto form = Open<TfrmSalesdet>(kind.Display);
    bool ran = false;
    Ui().OnModal("frmSalesd2", [&](TForm& f) {
      ran = true;
      auto& dlg = static_cast<TfrmSalesd2&>(f);
      for (int move = 0; move < 2; ++move) {
        EXPECT_EQ(Trim(dlg.edtTaxcode.Text()), "");
        EXPECT_EQ(dlg.edtTaxamt.Value(), Currency::FromInt(6)) << move;
        EXPECT_EQ(dlg.edtGrossamt.Value(), Currency::FromInt(100)) << move;
        EXPECT_EQ(dlg.edtTotal.Text(), "106.00") << move;
        dlg.dbNav.UserClickButton(TNavigateBtn::Last);
      }
      EXPECT_FALSE(dlg.FieldsChanged());
      Ui().Click(dlg.cmdCancel);
    });
    Ui().Click(form->cmdDisplay);
    EXPECT_TRUE(ran);
    form->Close();
  }
}

TEST_F(Salesd2Test, TheForeignCurrencyDialogChecksCodesAndAmounts) {
  Run("insert into country (code, name) values ('ZZ', 'Zedland')");
  Run("insert into currency (code, name) values ('ZZD', 'Zed Dollar')");
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 3, 15), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "APPLE");
    Ui().OnModal("frmForex", [&](TForm& f) {
      auto& fx = static_cast<TfrmForex&>(f);
      EXPECT_EQ(fx.Caption(), "Sale Amount Details In Foreign Currency");
      TypeInto(fx.edtCountry, "ZZ");
      EXPECT_EQ(fx.edtCurrency.Text(), "ZZD");
      EXPECT_EQ(fx.lblCurrency.Caption(), "Zed Dollar");
      TypeInto(fx.edtCurrency, "");
      Ui().Click(fx.cmdCancel);
      EXPECT_EQ(Ui().MessageTexts(),
                std::vector<std::string>{"Amount cannot be 0.00 when either the country or currency code is entered"});
      Ui().ClearMessages();
      TypeInto(fx.edtCountry, "QQ");
      EXPECT_EQ(fx.edtCountry.Hint(), "Field is not valid");
      EXPECT_FALSE(fx.cmdCancel.Enabled());
      TypeInto(fx.edtCountry, "");
      Ui().Click(fx.cmdCancel);
    });
    Ui().Click(dlg.cmdForex);
    EXPECT_TRUE(dlg.FieldsChanged());
  });
}

TEST_F(Salesd2Test, ThePriceCheckHandsBackAnEarlierSalesAmounts) {
  Run("insert into sales (invno, arprecno, date, batchrecno) values ('INV-OLD', :p, '2026-03-02', :b)",
      {{"p", Variant(level3_)}, {"b", Variant(batch_)}});
  Run("insert into salesdet (salerecno, stkrecno, maindesc, qty, unitp, grossamt, discprct, cdiscamt, taxamt, total) "
      "values (:r, :s, 'Red apples', 4, 95, 380, 5, 19, 21.66, 382.66)",
      {{"r", Variant(Int("select record from sales where invno='INV-OLD'"))}, {"s", Variant(apple_)}});
  InLineDialog(1000905, "D001", "Ahmad", EncodeDate(2026, 4, 1), [&](TfrmSalesd2& dlg) {
    TypeInto(dlg.edtCode, "APPLE");
    Ui().OnModal("frmPricechk", [&](TForm& f) {
      auto& check = static_cast<TfrmPricechk&>(f);
      EXPECT_EQ(check.Caption(), "Price Check");
      EXPECT_EQ(check.grdGrid.Columns()[1].Caption, "Invoice No.");
      Ui().Click(check.cmdAll);
    });
    Ui().Click(dlg.spdCheck);
    EXPECT_EQ(dlg.edtUnitp.Value(), Currency::FromInt(95));
    EXPECT_EQ(dlg.edtQty.Value(), Currency::FromInt(4));
    EXPECT_EQ(dlg.edtDiscprct.Value(), Currency::FromInt(5));
    EXPECT_EQ(dlg.edtTotal.Text(), "382.66");
  });
}

class GstamtTest : public TEntryWorldTest {
 protected:
  std::unique_ptr<TfrmGstamt> OpenDialog(int32_t tag, std::map<std::string, Variant>& header) {
    auto dlg = TForm::Create<TfrmGstamt>();
    dlg->SetTag(tag);
    dlg->SetTax(HeaderTaxOf(header));
    dlg->Show();
    return dlg;
  }
  // Save, and the header takes the tax saved, as the entry form does.
  void Save(TfrmGstamt& dlg, std::map<std::string, Variant>& header) {
    Ui().Click(dlg.cmdOK);
    if (dlg.Saved()) SetHeaderTax(header, dlg.Tax());
  }
  void TypeInto(TControl& field, const std::string& text) {
    Ui().Focus(field);
    field.SetText("");
    Ui().Type(field, text + "\t");
  }
};

TEST_F(GstamtTest, AComputedKindTakesTheRateOfTheTaxableAmount) {
  SettingsBlock[slot::TaxableAmount] = Variant(Currency::FromInt(1000));
  std::map<std::string, Variant> header{{"taxrecno", Variant(0)}, {"htaxamt", Variant(0.0)}};
  auto dlg = OpenDialog(1000905, header);
  EXPECT_EQ(dlg->Caption(), "Tax Code And GST Amount For Invoice");
  EXPECT_TRUE(dlg->edtTaxamt.ReadOnly());
  TypeInto(dlg->edtTaxcode, "SR");
  EXPECT_EQ(dlg->edtTaxamt.Value(), Currency::FromInt(60));
  TypeInto(dlg->edtTaxcode, "QQ");  // unknown: 0.00 and no Save
  EXPECT_EQ(dlg->edtTaxamt.Value(), Currency());
  EXPECT_FALSE(dlg->cmdOK.Enabled());
  TypeInto(dlg->edtTaxcode, "SR");
  Save(*dlg, header);
  EXPECT_EQ(header["taxrecno"].AsInteger(), sr_);
  EXPECT_DOUBLE_EQ(header["htaxamt"].AsDouble(), 60.00);
}

TEST_F(GstamtTest, ATypedAmountIsKeptUntilTheCodeChangesAndCancelRestoresIt) {
  SettingsBlock[slot::TaxableAmount] = Variant(Currency::FromInt(1000));
  std::map<std::string, Variant> header{{"taxrecno", Variant(0)}, {"htaxamt", Variant(0.0)}};
  {
    auto dlg = OpenDialog(2001005, header);
    EXPECT_EQ(dlg->Caption(), "Tax Code And GST Amount For Invoice");
    TypeInto(dlg->edtTaxcode, "TX");
    EXPECT_EQ(dlg->edtTaxamt.Value(), Currency::FromInt(60));
    TypeInto(dlg->edtTaxamt, "59.90");
    Save(*dlg, header);
  }
  EXPECT_DOUBLE_EQ(header["htaxamt"].AsDouble(), 59.90);
  {
    auto dlg = OpenDialog(2001005, header);
    EXPECT_EQ(dlg->edtTaxamt.Value(), Currency::FromExtended(59.90L));
    TypeInto(dlg->edtTaxcode, "");
    TypeInto(dlg->edtTaxamt, "10");
    EXPECT_EQ(dlg->edtTaxamt.Hint(), "GST amount must be 0.00 if the tax code is blank");
    dlg->SetFieldsChanged(false);
    Ui().Click(dlg->cmdCancel);
  }
  EXPECT_DOUBLE_EQ(header["htaxamt"].AsDouble(), 59.90);
  EXPECT_EQ(header["taxrecno"].AsInteger(), tx_);
}

}  // namespace
}  // namespace tb::documents
