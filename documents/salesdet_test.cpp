// The document entry form driven as a person would, on a real company: its layout and captions
// per kind, the header checks, the party's attention line and cash sales, the totals, and the
// line commands' limits.
#include "app/forms/testing/memolines.h"
#include "documents/salesdet.h"

#include <gtest/gtest.h>

#include "app/data/testing/heldtable.h"
#include "app/data/testing/othersql.h"
#include "app/forms/lockwaitnotice.h"
#include "app/helpers/modulecodes.h"
#include "documents/gstamt.h"
#include "documents/salesd2.h"
#include "documents/testing/entryworld.h"

namespace tb::documents {
namespace {

using testing_documents::TEntryWorldTest;

// Drives the document entry form through the scripted user interface. A test first seeds tables or
// settings, opens the form by its tag, then types, clicks and reads the controls, the shown
// messages and the database. Answers and dialog handlers have to be registered before the click
// that needs them, because a modal dialog runs inside that click. The form and the tests look at
// one shared line buffer, so its rows can be read directly while a form is open. Tests that leave
// edits behind clear the changed flag before Close, so that closing does not ask about them.
class SalesdetFormTest : public TEntryWorldTest {
 protected:
  // The tag picks both kind and mode. In the tags used here the last two digits are the mode:
  // 1000905 adds debtors' invoices, 1000910 changes one and 1000915 displays them. The digits
  // before them name the kind.
  std::unique_ptr<TfrmSalesdet> OpenForm(int32_t tag) { return Open<TfrmSalesdet>(tag); }
  const TSalesKind& Invoice() { return SalesKind(TSalesKindId::DebtorInvoice); }
  // Gives the same buffer the form edits, not a copy, so moving its cursor here moves it for the
  // form's grid as well. The shared query must already exist, since the pointer is dereferenced
  // unchecked.
  TTabraQuery& Lines() { return *FindSharedQuery("qrySalesdet"); }
  // Enters one line of the item through the line dialog, then saves the document.
  void AddOneLineAndSave(TfrmSalesdet& form, const std::string& item) {
    // The handler is set before the click on Add, because that click returns only after the dialog
    // has closed.
    Ui().OnModal("frmSalesd2", [&](TForm& f) {
      auto& dlg = static_cast<TfrmSalesd2&>(f);
      Ui().Focus(dlg.edtCode);
      Ui().Type(dlg.edtCode, item + "\t");
      Ui().Click(dlg.cmdOK);
      // OK keeps the line and leaves the dialog open for the next one, so Cancel is what ends the
      // adding.
      Ui().Click(dlg.cmdCancel);
    });
    Ui().Click(form.cmdAdd);
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore look
    // at HasFatalFailure() before they go on.
    ASSERT_TRUE(form.cmdOK.Enabled());
    Ui().Click(form.cmdOK);
  }
};

TEST_F(SalesdetFormTest, EachKindShowsItsOwnHeader) {
  {
    // Each form lives in its own block, so it is destroyed before the next one opens. The forms
    // share one line buffer and must not overlap.
    auto form = OpenForm(1000905);
    EXPECT_EQ(form->Caption(), "Adding Debtors' Invoices (Count: 1)");
    EXPECT_TRUE(form->cboPaytype.Visible());
    EXPECT_TRUE(form->edtQuoteno.Visible());
    EXPECT_TRUE(form->chkCashsale.Visible());
    // The typed discount amount belongs to the creditors' side here: hidden on a debtors' invoice,
    // shown on the creditors' invoice below.
    EXPECT_FALSE(form->edtDiscamt.Visible());
    form->Close();
  }
  {
    auto form = OpenForm(1002205);  // a consignment delivery: salesman and ship-to, no pay type
    EXPECT_EQ(form->Caption(), "Adding Debtors' Consignment Deliveries (Count: 1)");
    EXPECT_FALSE(form->cboPaytype.Visible());
    EXPECT_FALSE(form->edtPono.Visible());
    EXPECT_TRUE(form->cboSprecno.Visible());
    EXPECT_TRUE(form->cboArearecno.Visible());
    form->Close();
  }
  {
    auto form = OpenForm(2001005);  // a creditors' invoice: the PO number in the quotation's place
    EXPECT_EQ(form->Caption(), "Adding Creditors' Invoices (Count: 1)");
    ASSERT_TRUE(form->edtQuoteno.Visible());
    // The caption hangs on the row's label and not on the edit, so row and label are both asserted
    // before the text is read. The ampersand in the expected text marks the accelerator letter.
    const TFieldRow* row = form->fields.RowOf(form->edtQuoteno);
    ASSERT_NE(row, nullptr);
    ASSERT_NE(row->Label, nullptr);
    EXPECT_EQ(row->Label->Caption(), "P&O # (F2):");
    EXPECT_EQ(form->fields.RowOf(form->edtArpcode)->Label->Caption(), "C&reditor (F2):");
    EXPECT_FALSE(form->cboPaytype.Visible());
    EXPECT_TRUE(form->edtDiscamt.Visible());
    EXPECT_EQ(form->chkCashsale.Caption(), "CASH PURCHASE");
    form->Close();
  }
}

TEST_F(SalesdetFormTest, ChangingCaptionsTellTheBatchOrTheOrigin) {
  StoredDocument(Invoice(), "INV001", 1, 10);
  // The origin is read from the settings block as the form opens, so it has to be set before
  // OpenForm. With this value the caption names the batch of the stored invoice.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("DRILLDOWN"));
  {
    auto form = OpenForm(1000910);
    EXPECT_EQ(form->Caption(), "Changing Debtors' Invoices (Batch ID: B1)");
    EXPECT_EQ(form->edtArpcode.Text(), "D001");
    EXPECT_EQ(form->edtArpname.Text(), "ABC TRADING");
    form->Close();
  }
  // The settings block outlives the first form, so the transaction type is put back before the
  // second opening. Otherwise the drill-down origin would still be in force when the source kind
  // is tried.
  SettingsBlock[slot::CurrentTranType] = Variant(std::string("DI"));
  SettingsBlock[slot::DocSourceKind] = Variant(std::string("ITEM2INV"));
  auto form = OpenForm(1000910);
  EXPECT_EQ(form->Caption(), "Changing AUTO Created Debtors' Invoices");
  // The stored number INV001 is marked at opening, before anything is typed: an invoice made from
  // items accepts only the placeholder as its number. The same placeholder is refused on an
  // ordinary new invoice, as the next test shows.
  EXPECT_TRUE(form->IsMarked(form->edtInvno));
  EXPECT_EQ(form->edtInvno.Hint(), "Invoice number must be !? only");
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, TheNumberIsCheckedAgainstTheKindsStoredNumbers) {
  StoredDocument(Invoice(), "INV001", 1, 10);
  auto form = OpenForm(1000905);
  const struct {
    const char* Typed;
    const char* Message;
  } cases[] = {{"!?", "Invoice number cannot be !?"}, {"inv001", "Duplicate invoice number found"}, {"INV002", ""}};
  for (const auto& c : cases) {
    Ui().Focus(form->edtInvno);
    // Typing adds to what the field holds, so the previous case's text is removed first. The Tab
    // at the end of the typed text leaves the field, which is what runs the check.
    form->edtInvno.SetText("");
    Ui().Type(form->edtInvno, std::string(c.Typed) + "\t");
    // A mark is expected exactly when the case has a message, so the accepted number also proves
    // that the earlier mark is taken away again.
    EXPECT_EQ(form->IsMarked(form->edtInvno), *c.Message != 0) << c.Typed;
    EXPECT_EQ(form->edtInvno.Hint(), c.Message) << c.Typed;
  }
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, ADateOnTheGstLockIsRefusedTheNextDayAccepted) {
  auto form = OpenForm(1000905);
  // The lock date itself is still locked: 28/02/2026 is refused and 01/03/2026 is the first date
  // accepted. SetDate does not go through leaving the field, so the check is called directly.
  form->datDate.SetDate(EncodeDate(2026, 2, 28));
  EXPECT_EQ(form->CheckDate(), "Date must be after the last GST ending tax period of 28/02/2026");
  form->datDate.SetDate(EncodeDate(2026, 3, 1));
  EXPECT_EQ(form->CheckDate(), "");
  // This is one day past the end of the allowed range, 31/12/2026, and well past the GST lock, so
  // the range message is the one expected.
  form->datDate.SetDate(EncodeDate(2027, 1, 1));
  EXPECT_EQ(form->CheckDate(), "Date is not within the preference's allowed date range of 01/01/2026 to 31/12/2026");
  form->Close();
}

TEST_F(SalesdetFormTest, ThePartyFillsTheAttentionAndACashDebtorMakesACashSale) {
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  // The attention line is put together from the debtor's contact and numbers. D001 gives a
  // telephone part only, while D003 below gives telephone and fax, separated by a comma.
  EXPECT_EQ(form->edtAttn.Text(), "Lim (Tel: 03-1234567)");
  EXPECT_EQ(form->edtArpname.Text(), "ABC TRADING");
  // The salesman comes from the debtor as well, which is why other tests that enter D001 can save
  // without choosing one.
  EXPECT_EQ(form->cboSprecno.Text(), "Ahmad");
  EXPECT_FALSE(form->IsMarked(form->edtArpcode));
  EXPECT_FALSE(form->chkCashsale.Checked());
  Ui().Focus(form->edtArpcode);
  form->edtArpcode.SetText("");
  Ui().Type(form->edtArpcode, "D003\t");
  EXPECT_EQ(form->edtAttn.Text(), "Tan (Tel: 03-1111111, Fax: 03-2222222)");
  Ui().Focus(form->edtArpcode);
  form->edtArpcode.SetText("");
  // The cash debtor changes several fields at once: the attention line left by D003 is emptied,
  // the cash sale box is ticked, the cash customer button is enabled and the pay type becomes
  // CASH.
  Ui().Type(form->edtArpcode, "!CASH\t");
  EXPECT_EQ(form->edtAttn.Text(), "");
  EXPECT_TRUE(form->chkCashsale.Checked());
  EXPECT_TRUE(form->cmdCsdata.Enabled());
  EXPECT_EQ(form->cboPaytype.Text(), "CASH");
  Ui().Focus(form->edtArpcode);
  form->edtArpcode.SetText("");
  Ui().Type(form->edtArpcode, "NOBODY\t");
  EXPECT_EQ(form->edtArpcode.Hint(), "Code is not valid");
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, CashRoundingAndTheTaxableAmount) {
  // Rounding is switched on before the forms open. The net amount then goes to the nearest five
  // cents: 10.02 becomes 10.00 with a rounding of -0.02, and 10.03 becomes 10.05 with 0.02. The
  // subtotal keeps the unrounded figure.
  SettingsBlock[slot::CashRoundingOn] = Variant(true);
  const struct {
    const char* Number;
    double Gross;
    const char *Rounding, *Net;
  } cases[] = {{"R1", 10.02, "-0.02", "10.00"}, {"R2", 10.03, "0.02", "10.05"}};
  for (const auto& c : cases) {
    StoredDocument(Invoice(), c.Number, 1, c.Gross);
    auto form = OpenForm(1000910);
    // One side is made a std::string so that the texts are compared. Two plain character pointers
    // would compare addresses.
    EXPECT_EQ(form->edtSubtotal.Text(), c.Number == std::string("R1") ? "10.02" : "10.03");
    EXPECT_EQ(form->edtRoundamt.Text(), c.Rounding) << c.Number;
    EXPECT_EQ(form->edtNetamt.Text(), c.Net) << c.Number;
    form->Close();
  }
  // A creditors' invoice: the taxable amount is the gross less the header discount.
  StoredDocument(SalesKind(TSalesKindId::CreditorInvoice), "SUP-1", 2, 50);
  auto form = OpenForm(2001010);
  Ui().Focus(form->edtDiscprct);
  Ui().Type(form->edtDiscprct, "10\t");
  EXPECT_EQ(form->lblCdiscamt.Caption(), "10.00");
  // The taxable amount has no field of its own on the form. It is left in the settings block, so
  // it is read from there.
  EXPECT_DOUBLE_EQ(SettingsBlock[slot::TaxableAmount].AsDouble(), 90.00);
  EXPECT_EQ(form->edtNetamt.Text(), "90.00");
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, TwoHundredLinesAreTheLimit) {
  // With 199 stored lines, the one added below lands exactly on the limit of 200.
  StoredDocument(Invoice(), "BIG", 199, 1);
  auto form = OpenForm(1000910);
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    Ui().Focus(dlg.edtCode);
    dlg.edtCode.SetText("");
    Ui().Type(dlg.edtCode, "PEAR\t");
    // No Cancel follows here, unlike in the other handlers: keeping the 200th line makes the
    // dialog close by itself.
    Ui().Click(dlg.cmdOK);
  });
  Ui().Click(form->cmdAdd);
  // Adding from a changed document: the 200th line is kept and the dialog closes.
  EXPECT_EQ(Lines().RecordCount(), 200);
  // Reaching the limit has already produced a message, which the next test checks. It is cleared
  // so that only the refusal of the 201st line is compared.
  Ui().ClearMessages();
  // No dialog handler is set for this click, because the form must refuse before it opens the line
  // dialog.
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"The maximum number of body lines is 200"});
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, KeepingThe200thLineInAddModeClosesTheDialog) {
  StoredDocument(Invoice(), "BIG", 199, 1);
  // The document is opened for change. The add mode of the test's name is that of the line dialog,
  // which Add opens.
  auto form = OpenForm(1000910);
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    Ui().Focus(dlg.edtCode);
    dlg.edtCode.SetText("");
    Ui().Type(dlg.edtCode, "PEAR\t");
    Ui().Click(dlg.cmdOK);
  });
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{
                "The maximum number of 200 body lines has been reached. This addition module will now close."});
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, AnInvoiceLineNeedsDebtorAndSalesmanFirst) {
  auto form = OpenForm(1000905);
  // Nothing has been entered yet, so Add must answer with the message alone. The line dialog
  // depends on the debtor, for instance for the price level, as the next test shows.
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Debtor and salesman fields must be entered first"});
  form->Close();
}

TEST_F(SalesdetFormTest, ALineEnteredInTheDialogCountsInTheTotals) {
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D003\t");
  form->cboSprecno.SetText("Ahmad");
  // SetText alone does not run the check made on leaving the field. The check is repeated here by
  // hand, and its empty result removes the mark that would keep Save disabled.
  form->MarkField(form->cboSprecno, form->CheckSalesman());
  Ui().OnModal("frmSalesd2", [&](TForm& f) {
    auto& dlg = static_cast<TfrmSalesd2&>(f);
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 1)");
    Ui().Focus(dlg.edtCode);
    Ui().Type(dlg.edtCode, "APPLE\t");
    // D003 buys at price level 3, so the item comes in at 93. With the 6 percent of code SR the
    // totals below are 93.00 gross, 5.58 GST and 98.58 net.
    EXPECT_EQ(dlg.edtUnitp.Value(), Currency::FromInt(93));  // price level 3
    EXPECT_EQ(dlg.edtTaxcode.Text(), "SR");
    Ui().Click(dlg.cmdOK);
    // The count of 2 announces the next line to be entered, not two lines kept. After the Cancel
    // the buffer holds one line.
    EXPECT_EQ(dlg.Caption(), "Adding Sales Invoice Details (Count: 2)");
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->cmdAdd);
  EXPECT_EQ(Lines().RecordCount(), 1);
  EXPECT_EQ(form->edtGrossamt.Text(), "93.00");
  EXPECT_EQ(form->edtTaxamt.Text(), "5.58");
  EXPECT_EQ(form->edtNetamt.Text(), "98.58");
  EXPECT_TRUE(form->FieldsChanged());
  form->SetFieldsChanged(false);
  form->Close();
}

// What the line under the form says, empty while it is hidden.
std::string Said(const TfrmSalesdet& form) {
  // A form may have no message line at all. That counts as saying nothing, the same as a hidden
  // one.
  const TLabel* line = form.FieldMessageLine();
  return line != nullptr && line->Visible() ? line->Caption() : std::string();
}

// A new creditors' invoice marks its empty number but says nothing until the user passes it by.
TEST_F(SalesdetFormTest, ANewCreditorsInvoiceRefusesItsBlankNumberOnlyOnceTheUserLeavesIt) {
  auto form = OpenForm(2001005);
  // Mark and hint are there from the start, since they hold Save back, but the message line stays
  // silent until the field has been left.
  EXPECT_TRUE(form->IsMarked(form->edtInvno));
  EXPECT_EQ(form->edtInvno.Hint(), "Field cannot be blank");
  EXPECT_EQ(Said(*form), "");
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "C001\t");
  EXPECT_EQ(Said(*form), "") << "a right creditor code says nothing of the number";
  // The number is the field that follows the creditor code here. The assertion makes sure that the
  // Tab below really leaves the empty number and not some other control.
  ASSERT_EQ(form->ActiveControl(), &form->edtInvno);
  Ui().Type(form->edtInvno, "\t");  // passed by empty
  EXPECT_EQ(Said(*form), "Invoice No.: Field cannot be blank");
  // The Tab has moved the focus on, so the number is entered again. A right value must clear the
  // mark and the message together.
  Ui().Focus(form->edtInvno);
  Ui().Type(form->edtInvno, "PB-7731\t");
  EXPECT_EQ(Said(*form), "");
  EXPECT_FALSE(form->IsMarked(form->edtInvno));
  form->SetFieldsChanged(false);
  form->Close();
}

// The remarks of a credit note: a click in the box opens it for typing (ticking "Change"), Tab
// leaves it closed again, and an empty remark is refused by its name.
TEST_F(SalesdetFormTest, ACreditNotesRemarksTakeAClickAndAreRefusedByName) {
  auto form = OpenForm(1003005);
  EXPECT_TRUE(form->IsMarked(form->memRemarks));
  EXPECT_EQ(Said(*form), "");
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  EXPECT_EQ(Said(*form), "");
  // The closed box is skipped by the keyboard, so a click or the Change accelerator has to open
  // it. Tab leaves the box, checks its text, closes it and takes the tick away.
  EXPECT_FALSE(form->memRemarks.TabStop()) << "Tab and Enter pass the closed box by";
  Ui().Click(form->memRemarks);
  ASSERT_EQ(form->ActiveControl(), &form->memRemarks);
  EXPECT_TRUE(form->chkRemarks.Checked());
  EXPECT_FALSE(form->memRemarks.ReadOnly());
  EXPECT_EQ(form->grpRemarks.Caption(), "Remarks (tab to exit)");
  Ui().Type(form->memRemarks, "\t");  // left empty
  EXPECT_EQ(Said(*form), "Remarks: Field cannot be blank");
  EXPECT_FALSE(form->chkRemarks.Checked());
  EXPECT_TRUE(form->memRemarks.ReadOnly());
  EXPECT_EQ(form->grpRemarks.Caption(), "Remarks");
  Ui().Click(form->memRemarks);
  Ui().Type(form->memRemarks, "Goods returned damaged\t");
  EXPECT_EQ(form->memRemarks.Text(), "Goods returned damaged");
  EXPECT_FALSE(form->IsMarked(form->memRemarks));
  EXPECT_EQ(Said(*form), "");
  // Save's key while an empty remark holds Save back says why and puts the caret there.
  Ui().Click(form->memRemarks);
  form->memRemarks.SetText("");
  Ui().Type(form->memRemarks, "\t");
  // The focus is moved to another field so that the test can see the refused Save bring it back to
  // the remarks.
  Ui().Focus(form->edtOthrref);
  ASSERT_FALSE(form->cmdOK.Enabled());
  // The Save button is disabled at this point, so the key cannot simply press it. The form has to
  // catch the key itself and lead to the field that is wrong.
  Ui().Press(*form, 'V', ssAlt);
  EXPECT_EQ(Said(*form), "Remarks: Field cannot be blank");
  EXPECT_EQ(form->ActiveControl(), &form->memRemarks);
  EXPECT_TRUE(form->chkRemarks.Checked()) << "open for typing at once";
  Ui().Type(form->memRemarks, "Goods returned damaged\t");
  EXPECT_FALSE(form->IsMarked(form->memRemarks));
  // "Change" opens it too, by its accelerator.
  Ui().Press(*form, 'N', ssAlt);
  EXPECT_TRUE(form->chkRemarks.Checked());
  EXPECT_EQ(form->ActiveControl(), &form->memRemarks);
  form->SetFieldsChanged(false);
  form->Close();
}

// A person ticks "Change" and types an invoice's remarks on two lines: Enter breaks the line, Tab
// leaves the box and Enter moves on again.
TEST_F(SalesdetFormTest, EnterBreaksTheLineOfTheRemarksBeingChangedAndTabLeavesThem) {
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  Ui().Press(*form, 'N', ssAlt);
  // The helper types both lines with Enter between them and leaves by Tab. Were Enter to move on
  // to the next field here, the second line would end up elsewhere, hence the look at the party
  // code afterwards.
  formtest::TypeTwoLinesAndTabOut(Ui(), *form, form->memRemarks, "Deliver by Friday", "Call before noon");
  EXPECT_TRUE(form->memRemarks.ReadOnly());
  EXPECT_EQ(form->edtArpcode.Text(), "D001") << "nothing typed reached the party code";
  form->SetFieldsChanged(false);
  form->Close();
}

// Every document of a session numbers its lines from 1 in steps of 5 (room to put a line between
// two by its order number): the second invoice numbers 1 and 6 as the first did.
TEST_F(SalesdetFormTest, EveryDocumentOfASessionNumbersItsLinesFromOne) {
  // The number series has to be set because no number is typed below; each save takes the next one
  // from it.
  Run("update prefer set invprefix='INV', nextinvno=1, invlpad=5, invsuffix=''");
  auto form = OpenForm(1000905);
  for (int document = 1; document <= 2; ++document) {
    Ui().Focus(form->edtArpcode);
    // The party is entered again in each round, since the next document of the batch starts
    // without one.
    Ui().Type(form->edtArpcode, "D001\t");
    form->cboPaytype.SetText("CHQ");
    form->MarkField(form->cboPaytype, form->CheckPaytype());
    Ui().OnModal("frmSalesd2", [&](TForm& f) {
      auto& dlg = static_cast<TfrmSalesd2&>(f);
      for (const char* code : {"APPLE\t", "PEAR\t"}) {
        Ui().Focus(dlg.edtCode);
        Ui().Type(dlg.edtCode, code);
        // The accelerator keeps the line and the dialog stays open, so both items are entered in
        // one opening and the Cancel after the loop ends it.
        Ui().Press(dlg, 'V', ssAlt);
      }
      Ui().Click(dlg.cmdCancel);
    });
    Ui().Click(form->cmdAdd);
    std::vector<int> orders;
    // The order numbers are read before Save, because saving empties the buffer for the next
    // document. The first line gets 1 and the second 1 + 5 = 6; a count running on from the first
    // invoice would show in the second round.
    for (Lines().First(); !Lines().Eof(); Lines().Next()) orders.push_back(Lines().FieldByName("ordrec")->AsInteger());
    EXPECT_EQ(orders, (std::vector<int>{1, 6})) << "document " << document;
    ASSERT_TRUE(form->cmdOK.Enabled());
    Ui().Click(form->cmdOK);
    Ui().ClearMessages();
    EXPECT_EQ(form->Caption(), "Adding Debtors' Invoices (Count: " + std::to_string(document + 1) + ")");
  }
  EXPECT_EQ(Int("select count(*) from sales"), 2);
  form->Close();
}

TEST_F(SalesdetFormTest, TheHeaderGstLinkIsRefusedWhenTheLinesCarryGst) {
  StoredDocument(SalesKind(TSalesKindId::CreditorInvoice), "SUP-2", 1, 100, 6);
  auto form = OpenForm(2001010);
  // GST is held either on the lines or in the header. This document's line carries GST, so the
  // link answers with a message and no dialog handler is needed.
  Ui().Click(form->lblTaxamt);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"GST amount(s) already entered in the detail section"});
  form->Close();
}

// The header GST dialog hands its tax back as a value: Save puts the code and the typed amount
// into the document's header, Cancel leaves what was saved.
TEST_F(SalesdetFormTest, TheHeaderGstDialogsSaveReachesTheDocumentAndItsCancelChangesNothing) {
  auto form = OpenForm(2001005);  // a creditors' invoice: the amount is typed
  Ui().OnModal("frmGstamt", [&](TForm& f) {
    auto& dlg = static_cast<TfrmGstamt&>(f);
    Ui().Focus(dlg.edtTaxcode);
    Ui().Type(dlg.edtTaxcode, "TX\t");
    Ui().Focus(dlg.edtTaxamt);
    // The amount field already holds a value, so it is emptied before 12.34 is typed in its place.
    dlg.edtTaxamt.SetText("");
    Ui().Type(dlg.edtTaxamt, "12.34\t");
    ASSERT_TRUE(dlg.cmdOK.Enabled()) << dlg.edtTaxamt.Hint();
    Ui().Click(dlg.cmdOK);
  });
  Ui().Click(form->lblTaxamt);
  // The header keeps the record number of the tax code, not the code TX itself.
  EXPECT_EQ(form->Header().at("taxrecno").AsInteger(), tx_);
  EXPECT_DOUBLE_EQ(form->Header().at("htaxamt").AsDouble(), 12.34);

  Ui().OnModal("frmGstamt", [&](TForm& f) {
    auto& dlg = static_cast<TfrmGstamt&>(f);
    // The second opening must start from what the first one saved, which shows that the dialog
    // reads the header values and not defaults.
    EXPECT_EQ(dlg.edtTaxcode.Text(), "TX");
    EXPECT_EQ(dlg.edtTaxamt.Value(), Currency::FromExtended(12.34L));
    Ui().Focus(dlg.edtTaxcode);
    dlg.edtTaxcode.SetText("");
    Ui().Type(dlg.edtTaxcode, "\t");
    // Clearing the dialog's changed flag lets Cancel close it without a question. The emptied code
    // must not reach the header.
    dlg.SetFieldsChanged(false);
    Ui().Click(dlg.cmdCancel);
  });
  Ui().Click(form->lblTaxamt);
  EXPECT_EQ(form->Header().at("taxrecno").AsInteger(), tx_);
  EXPECT_DOUBLE_EQ(form->Header().at("htaxamt").AsDouble(), 12.34);
  form->SetFieldsChanged(false);
  form->Close();
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(SalesdetFormTest, SaveKeepsTheBatchsValuesForTheNextDocument) {
  // The prefix INV and the next number 7, padded to five digits, make INV00007, the number looked
  // up after the save.
  Run("update prefer set invprefix='INV', nextinvno=7, invlpad=5, invsuffix=''");
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  form->cboPaytype.SetText("CHQ");
  form->MarkField(form->cboPaytype, form->CheckPaytype());
  form->datDate.SetDate(EncodeDate(2026, 3, 20));
  form->MarkField(form->datDate, form->CheckDate());
  AddOneLineAndSave(*form, "PEAR");
  // The helper's assertions end only the helper, so the test stops here if one failed. Going on
  // would judge a document that was never saved.
  if (HasFatalFailure()) return;
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Invoice number successfully assigned"});
  EXPECT_EQ(Text("select invno from sales where arprecno=:p", {{"p", Variant(debtor_)}}), "INV00007");
  EXPECT_EQ(Int("select count(*) from salesdet"), 1);
  EXPECT_TRUE(SettingsBlock[slot::DataChanged].AsBoolean());
  // The next document of the batch.
  EXPECT_EQ(form->Caption(), "Adding Debtors' Invoices (Count: 2)");
  // The party is emptied, while pay type, salesman and date carry over to the next document. The
  // lines and totals start from nothing.
  EXPECT_EQ(form->edtArpcode.Text(), "");
  EXPECT_EQ(form->cboPaytype.Text(), "CHQ");
  EXPECT_EQ(form->cboSprecno.Text(), "Ahmad");
  EXPECT_EQ(form->datDate.Date(), EncodeDate(2026, 3, 20));
  EXPECT_EQ(Lines().RecordCount(), 0);
  EXPECT_EQ(form->edtNetamt.Text(), "0.00");
  // The values carried over must not count as edits, otherwise closing after the last document
  // would ask about changes nobody made.
  EXPECT_FALSE(form->FieldsChanged());
  form->Close();
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

// The header rows give the save the records their shown codes stand for: the ship-to address of
// the chosen debtor, the debtor's salesman and the pay type by name, with the typed references.
TEST_F(SalesdetFormTest, TheHeaderKeepsTheShipToSalesmanAndPayTypeChosen) {
  // The address is stored under the debtor's record before the form opens, so that it can be
  // chosen once D001 has been entered.
  Run("insert into arship (arprecno, shipcode, shipdesc) values (:p, 'SITE2', 'Kuantan site')",
      {{"p", Variant(debtor_)}});
  const int32_t site = Int("select record from arship where shipcode='SITE2'");
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtArpcode);
  Ui().Type(form->edtArpcode, "D001\t");
  form->cboPaytype.SetText("CHQ");
  form->MarkField(form->cboPaytype, form->CheckPaytype());
  // The ship-to code is set after the party, because the address belongs to that debtor. The save
  // has to turn the code into the record number compared below.
  form->cboArearecno.SetText("SITE2");
  form->edtPono.SetText("PO-77");
  form->edtPayref.SetText("CHQ 123");
  AddOneLineAndSave(*form, "PEAR");
  if (HasFatalFailure()) return;
  form->Close();
  const TSqlArgs party{{"p", Variant(debtor_)}};
  EXPECT_EQ(Int("select shiprecno from sales where arprecno=:p", party), site);
  EXPECT_EQ(Int("select sprecno from sales where arprecno=:p", party), salesman_);
  EXPECT_EQ(Int("select payrecno from sales where arprecno=:p", party),
            Int("select record from paytype where code='CHQ'"));
  EXPECT_EQ(Text("select pono from sales where arprecno=:p", party), "PO-77");
  EXPECT_EQ(Text("select payref from sales where arprecno=:p", party), "CHQ 123");
}

TEST_F(SalesdetFormTest, TheQuotationReplacesTheInvoicesData) {
  Run("insert into quote (invno, arprecno, date, sprecno, othrref, attn) values ('QT001', :p, '2026-03-01', :s, "
      "'REF-9', 'Lim')",
      {{"p", Variant(debtor_)}, {"s", Variant(salesman_)}});
  const int32_t quote = Int("select record from quote where invno='QT001'");
  Run("insert into quote2 (salerecno, stkrecno, maindesc, qty, unitp, grossamt, total) values (:r, :s, 'Pears', 2, "
      "10, 20, 20)",
      {{"r", Variant(quote)}, {"s", Variant(pear_)}});
  auto form = OpenForm(1000905);
  Ui().Focus(form->edtQuoteno);
  // An unknown number must stop at the message. The question about replacing the data comes only
  // once the quotation has been found, as the second try shows.
  Ui().Type(form->edtQuoteno, "QT404\t");
  Ui().Click(form->spdQuoteno);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"The quotation number cannot be found"});
  Ui().ClearMessages();
  Ui().Focus(form->edtQuoteno);
  form->edtQuoteno.SetText("");
  Ui().Type(form->edtQuoteno, "QT001\t");
  // The answer is queued before the click, because the question is asked and answered inside it.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(form->spdQuoteno);
  EXPECT_EQ(Ui().MessageTexts(),
            std::vector<std::string>{"Are you sure you want to REPLACE the invoice data with the quotation data?"});
  EXPECT_EQ(form->edtArpcode.Text(), "D001");
  EXPECT_EQ(form->edtOthrref.Text(), "REF-9");
  EXPECT_EQ(Lines().RecordCount(), 1);
  EXPECT_EQ(form->edtGrossamt.Text(), "20.00");
  // Besides copying the data, the invoice keeps the quotation's record number as its link. The
  // gross of 20.00 is the quotation's line of 2 at 10.
  EXPECT_EQ(form->Header()["qtrecno"].AsInteger(), quote);
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, AnOpenSalesOrderIsTakenOver) {
  SettingsBlock[slot::SalesOrdersOn] = Variant(true);
  // Order records are texts, and this one contains an apostrophe, written doubled in the
  // statement. Finding SO'1 below shows that the record is passed on intact.
  Run("insert into order (record, date, tranno, arprecno, gross, discamt, net, remarks, userrecno, cancelled, "
      "complete) values ('SO''1', '2026-03-05', 'SO-0001', :p, 50, 0, 53, 'Rush', :u, False, False)",
      {{"p", Variant(debtor_)}, {"u", Variant(salesman_)}});
  Run("insert into orderdet (record, tranrecno, stkrecno, maindesc, qty, unitp, gross, taxrecno, taxamt, net) values "
      "('L1', 'SO''1', :s, 'Pears', 5, 10, 50, :t, 3, 53)",
      {{"s", Variant(pear_)}, {"t", Variant(sr_)}});
  auto form = OpenForm(1000905);
  EXPECT_TRUE(form->cmdSo.Visible());
  ASSERT_TRUE(form->TakeOverSalesOrder("SO'1"));
  EXPECT_EQ(form->edtArpcode.Text(), "D001");
  // The order's number goes into the other reference field. The net of 53.00 is the order's 50
  // plus its GST of 3.
  EXPECT_EQ(form->edtOthrref.Text(), "SO-0001");
  EXPECT_EQ(Lines().RecordCount(), 1);
  EXPECT_EQ(form->edtNetamt.Text(), "53.00");
  // The whole text is looked up as one record value. No order has that record, so the result is
  // false; read as a condition, it would have matched the stored order.
  EXPECT_FALSE(form->TakeOverSalesOrder("NONE' or '1'='1"));
  form->SetFieldsChanged(false);
  form->Close();
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(SalesdetFormTest, AnUnknownPayTypeMayBeAddedFromTheForm) {
  auto form = OpenForm(1000905);
  // The answer No is waiting before the field is left, because leaving it with an unknown pay type
  // asks at once.
  Ui().Answer(TModalResult::No);
  Ui().Focus(form->cboPaytype);
  form->cboPaytype.SetText("");
  Ui().Type(form->cboPaytype, "VISA\t");
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Payment mode not found. Do you wish to add?"});
  // Declining leaves the typed text in the field, so the user can correct it rather than start
  // again.
  EXPECT_EQ(form->cboPaytype.Text(), "VISA");
  form->SetFieldsChanged(false);
  form->Close();
}

// The remarks are the user's text: a stored remark ending in a space and a line end comes back
// from a change of the document as it was.
TEST_F(SalesdetFormTest, ChangingADocumentKeepsItsRemarksTrailingSpaceAndLineEnd) {
  const std::string remark = "Deliver by the back door \r\nCall first \r\n";
  const int32_t record = StoredDocument(Invoice(), "INV-R", 1, 10);
  {
    // Through a memo parameter: a text parameter drops trailing blanks.
    auto q = NewQuery();
    SetQuerySql(*q, "update sales set remarks=:r where record=:n", {{"n", Variant(record)}});
    q->ParamByName("r")->SetAsMemo(remark);
    q->ExecSQL();
  }
  TTabraQuery* list = FindSharedQuery("qrySales");
  // The form takes its header from the current row of this query. The query is opened again after
  // the direct update so that the row holds the new remarks, and then put back on the invoice.
  list->Close();
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(record), {}));
  auto form = OpenForm(1000910);
  EXPECT_EQ(form->memRemarks.Text(), remark);
  Ui().Focus(form->edtPono);
  // Another field is changed so that there is something to save. The remarks themselves are never
  // touched and have to come back byte for byte.
  Ui().Type(form->edtPono, "PO-9\t");
  ASSERT_TRUE(form->cmdOK.Enabled());
  Ui().Click(form->cmdOK);
  EXPECT_EQ(Text("select pono from sales where record=:n", {{"n", Variant(record)}}), "PO-9") << "the change was saved";
  EXPECT_EQ(Text("select remarks from sales where record=:n", {{"n", Variant(record)}}), remark);
  form->SetFieldsChanged(false);
  form->Close();
}

TEST_F(SalesdetFormTest, DisplayModeWalksTheListWithItsLines) {
  StoredDocument(Invoice(), "INV-A", 1, 10);
  StoredDocument(Invoice(), "INV-B", 2, 20);
  // Display mode starts from the list's current row, so the list is put on its first document
  // before the form opens.
  FindSharedQuery("qrySales")->First();
  auto form = OpenForm(1000915);
  EXPECT_EQ(form->Caption(), "Displaying Debtors' Invoices");
  EXPECT_FALSE(form->cmdOK.Visible());
  EXPECT_EQ(form->cmdCancel.Caption(), "Close");
  ASSERT_TRUE(form->dbNav.Visible());
  const std::string first = form->edtInvno.Text();
  form->dbNav.UserClickButton(TNavigateBtn::Last);
  EXPECT_NE(form->edtInvno.Text(), first);
  // The order of the list is not assumed. Whichever invoice is shown, the line buffer must have
  // followed it: two lines for INV-B, one for INV-A.
  EXPECT_EQ(Lines().RecordCount(), form->edtInvno.Text() == "INV-B" ? 2 : 1);
  form->Close();
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

TEST_F(SalesdetFormTest, AWarrantyClaimBillIsChangedInTheQuotationsPlace) {
  // The bill is stored with its number marked as assigned. That is why emptying the number further
  // down is refused and not taken as a number still to come.
  Run("insert into wcbill (invno, arprecno, date, invnoassigned) values ('WC001', :p, '2026-03-12', True)",
      {{"p", Variant(debtor_)}});
  const int32_t bill = Int("select record from wcbill where invno='WC001'");
  Run("insert into wcbill2 (salerecno, stkrecno, maindesc, qty, unitp, grossamt, total) values (:r, :s, 'Repair', 1, "
      "40, 40, 40)",
      {{"r", Variant(bill)}, {"s", Variant(apple_)}});
  // The warranty claims screens hand the bill over in the quotations' header query.
  TTabraQuery* list = FindSharedQuery("qryQuote");
  list->Close();
  // The shared query gets a different statement here, so the form reads its header from wcbill
  // although it goes through the quotations' query. The debtor's name is joined in beside the
  // bill's own columns.
  list->SetSQLText("select a.*, b.arpname from wcbill a left join ardata b on (a.arprecno=b.record)");
  list->Open();
  ASSERT_TRUE(list->Locate("record", Variant(bill), {}));
  auto form = OpenForm(code::WarrantyClaimInvoicesChange);
  EXPECT_EQ(form->Caption(), "Changing Warranty Claims Debtors' Invoices");
  // The screen keeps the quotations' label for the number, even though the form's caption speaks
  // of warranty claims.
  EXPECT_EQ(form->fields.RowOf(form->edtInvno)->Label->Caption(), "&Quotation No.:");
  EXPECT_EQ(form->edtInvno.Text(), "WC001");
  EXPECT_TRUE(form->lblTaxamt.Visible());
  EXPECT_EQ(Lines().RecordCount(), 1);
  EXPECT_EQ(form->edtNetamt.Text(), "40.00");
  Ui().Focus(form->edtInvno);
  form->edtInvno.SetText("");
  Ui().Type(form->edtInvno, "\t");
  EXPECT_EQ(form->edtInvno.Hint(), "Field cannot be blank");  // its number is assigned
  form->SetFieldsChanged(false);
  form->Close();
  // The query still carries this test's statement, so it is closed rather than left open on
  // warranty bills.
  list->Close();
}

}  // namespace
}  // namespace tb::documents

namespace tb::documents {
namespace {

// Two workstations on one company: this one opens an invoice for change and types a PO number;
// another one (a real second process) changes the invoice's header or a line, or deletes it, and
// commits before this one saves. The save is refused and the invoice as stored is shown again;
// when nobody else touched it, it saves.
TEST_F(SalesdetFormTest, AnInvoiceChangedAtAnotherWorkstationAfterItWasOpenedIsNotOverwritten) {
  struct TCase {
    const char* What;
    const char* Sql;  // the other workstation's statement ("#": the invoice's record); "" for none
    const char* Message;  // "" for none: saved
  } cases[] = {
      {"nothing", "", ""},
      {"the header", "update sales set othrref='REF-OTHER' where record=#", SRecordChangedElsewhere},
      {"a line", "update salesdet set qty=3, maindesc='Green apples' where salerecno=#", SRecordChangedElsewhere},
      {"deleted", "delete from sales where record=#", SRecordDeletedElsewhere},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Both tables are emptied in each round, because the same invoice number is stored again and
    // the deleted case leaves a line without its invoice.
    Run("delete from sales; delete from salesdet");
    Ui().ClearMessages();
    const int32_t record = StoredDocument(Invoice(), "INV-W", 1, 10);
    auto form = OpenForm(1000910);
    ASSERT_EQ(form->Caption().rfind("Changing", 0), 0u) << form->Caption();
    Ui().Focus(form->edtPono);
    Ui().Type(form->edtPono, "PO-MINE\t");
    if (std::string sql = c.Sql; !sql.empty()) {
      // Only the first # is replaced, which is enough because each statement has just one. The
      // record is known only after the invoice has been stored.
      sql.replace(sql.find('#'), 1, std::to_string(record));
      // This runs after the form has loaded the invoice and before it saves, the gap in which a
      // change elsewhere has to be noticed.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), sql);
    }
    ASSERT_TRUE(form->cmdOK.Enabled());
    Ui().Click(form->cmdOK);
    const TSqlArgs byRecord = {{"n", Variant(record)}};
    if (*c.Message == '\0') {
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
      EXPECT_EQ(Text("select pono from sales where record=:n", byRecord), "PO-MINE");
      EXPECT_FALSE(form->Visible());
      continue;
    }
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{c.Message});
    EXPECT_EQ(Text("select pono from sales where record=:n", byRecord), "") << "nothing of this save was written";
    if (std::string(c.Message) == SRecordDeletedElsewhere) {
      EXPECT_EQ(Int("select count(*) from sales"), 0);
      // The other workstation deletes the header row only. The one remaining line shows that the
      // refused save neither removed nor rewrote the lines.
      EXPECT_EQ(Int("select count(*) from salesdet"), 1) << "its line stays as the other workstation left it";
      form->Close();
      EXPECT_FALSE(form->Visible()) << "closed without asking";
      continue;
    }
    // The other workstation's change stays, and the form shows the invoice as stored.
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->FieldsChanged());
    // The typed PO-MINE is gone, because the form now shows the stored invoice. The user has to
    // enter the change again on top of the other workstation's version.
    EXPECT_EQ(form->edtPono.Text(), "");
    EXPECT_EQ(form->edtOthrref.Text(), Text("select othrref from sales where record=:n", byRecord));
    EXPECT_EQ(Lines().RecordCount(), 1);
    // The lines are compared with the table and not with fixed values, so one set of checks serves
    // both cases: a changed header with its old line, and a changed line with quantity 3.
    EXPECT_EQ(Lines().FieldByName("maindesc")->AsString(),
              Text("select maindesc from salesdet where salerecno=:n", byRecord));
    EXPECT_EQ(Lines().FieldByName("qty")->AsInteger(), Int("select qty from salesdet where salerecno=:n", byRecord));
    form->Close();
  }
}

// Another workstation holds the pay types (as while its commit waits for a slow disk) for longer
// than the program waits: the invoice's save is refused in the screen's own words, without the
// engine's code, after the notice that the program waits; nothing is written; once the other
// workstation lets go, the same save goes through.
TEST_F(SalesdetFormTest, AnInvoiceSavedWhileAnotherWorkstationHoldsItsPayTypesIsRefusedInTheScreensWordsThenSaves) {
  Run("delete from sales; delete from salesdet");
  const int32_t record = StoredDocument(Invoice(), "INV-L", 1, 10);
  const TSqlArgs byRecord = {{"n", Variant(record)}};
  auto form = OpenForm(1000910);
  ASSERT_EQ(form->Caption().rfind("Changing", 0), 0u) << form->Caption();
  Ui().Focus(form->edtPono);
  Ui().Type(form->edtPono, "PO-LOCK\t");
  Ui().ClearMessages();
  // Bound and notice last to the end of the test, so the second save below still runs under them.
  // The bound limits how long a statement waits for a held table.
  const TLockWaitBoundSetting bound("300");
  const TLockWaitNotice notice;
  // A second process holds the pay types, not the sales table. The save needs them too, so it has
  // to fail as a whole and leave the invoice row as it was.
  THeldTable held(TB_DATA_PROBE, Company().DataDir(), Company().ProgramDir(), "paytype");
  ASSERT_TRUE(held.Held());
  Ui().Click(form->cmdOK);
  ASSERT_EQ(Ui().MessageTexts(), std::vector<std::string>{SDocumentNotSaved});
  EXPECT_EQ(Ui().LastMessage().Text.find("TABRA"), std::string::npos);
  EXPECT_EQ(Ui().BusyMessages(), std::vector<std::string>{SWaitingForWorkstation});
  // The waiting notice must have been taken down again once the wait ended in a refusal.
  EXPECT_EQ(Ui().OpenBusyWindows(), std::vector<std::string>{});
  EXPECT_EQ(Text("select pono from sales where record=:n", byRecord), "") << "nothing of this save was written";
  EXPECT_TRUE(form->Visible());
  // Unlike a refusal because the record changed, this one loads nothing again. The typed text
  // stays, so the same Save can simply be pressed once more.
  EXPECT_EQ(form->edtPono.Text(), "PO-LOCK") << "the form keeps what was typed";
  held.Release();
  Ui().ClearMessages();
  Ui().Click(form->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(Text("select pono from sales where record=:n", byRecord), "PO-LOCK");
  EXPECT_FALSE(form->Visible());
}

// A note's invoice applications go with its save: another workstation's change of one of them
// since this one opened the note refuses the save as a change of the note itself.
TEST_F(SalesdetFormTest, ANoteWhoseApplicationChangedAtAnotherWorkstationIsNotOverwritten) {
  const TSalesKind& note = SalesKind(TSalesKindId::DebtorCredit);
  for (const bool other : {true, false}) {
    SCOPED_TRACE(other ? "an application changed" : "nothing");
    Run("delete from arcn; delete from arcn2; delete from arcninv");
    Ui().ClearMessages();
    const int32_t record = StoredDocument(note, "CN-W", 1, 10);
    const TSqlArgs byRecord = {{"n", Variant(record)}};
    // The application is stored before the form opens, so it belongs to the state the note is
    // compared with at its save.
    Run("insert into arcninv (salerecno, invref, amt) values (:n, 'INV-A', 10)", byRecord);
    auto form = OpenForm(code::DebtorsCreditNotesChange);
    ASSERT_EQ(form->Caption().rfind("Changing", 0), 0u) << form->Caption();
    Ui().Focus(form->edtOthrref);
    Ui().Type(form->edtOthrref, "REF-MINE\t");
    Ui().Click(form->memRemarks);
    // A credit note cannot be saved with empty remarks. They are typed here so that Save is
    // enabled and the test reaches the comparison.
    Ui().Type(form->memRemarks, "Goods returned\t");
    if (other) {
      // Only the application is changed, from 10 to 4, and the note's own row stays as it was.
      // Comparing that row alone would miss the change.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(),
                            "update arcninv set amt=4 where salerecno=" + std::to_string(record));
    }
    ASSERT_TRUE(form->cmdOK.Enabled());
    Ui().Click(form->cmdOK);
    if (!other) {
      EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
      EXPECT_EQ(Text("select othrref from arcn where record=:n", byRecord), "REF-MINE");
      continue;
    }
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SRecordChangedElsewhere});
    EXPECT_EQ(Text("select othrref from arcn where record=:n", byRecord), "") << "nothing of this save was written";
    // The amount is still the 4 set elsewhere: the refused save did not write back the 10 it had
    // loaded.
    EXPECT_EQ(Text("select amt from arcninv where salerecno=:n", byRecord), "4") << "the application stays";
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->FieldsChanged());
    form->Close();
  }
}

}  // namespace
}  // namespace tb::documents
