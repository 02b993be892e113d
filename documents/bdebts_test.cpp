// The GST bad-debt browse and entry form on a real company, driven through the scripted front
// end: figures from the debtors' ledger and their refusals, the periods, claim and recovery, the
// save with its user-log row, and deletion.
#include "documents/bdebts.h"

#include <gtest/gtest.h>

#include "app/helpers/datearith.h"
#include "app/helpers/modulecodes.h"
#include "app/forms/screens.h"
#include "documents/bdebtsdet.h"
#include "documents/documentsscreens.h"
#include "platform/ui/dbgrid.h"
#include "documents/salesdetrules.h"
#include "documents/testing/bdebtworld.h"
#include "reports/gstsub.h"

namespace tb::documents {
namespace {

// Exercises the bad-debt entry form and its browse against a real ledger. Tests first post
// invoices and payments, then type a debtor and an invoice number, and compare the figures the
// form takes from the ledger. The form's tag selects adding, changing or displaying, so Form sets
// it before Show. Claim enters the debtor before the invoice number, because the number is looked
// up among that debtor's entries.
class BdebtsTest : public testing_documents::TBdebtWorldTest {
 protected:
  std::unique_ptr<TfrmBdebtsdet> Form(int32_t tag, int32_t record = 0) {
    auto f = TForm::Create<TfrmBdebtsdet>(record);
    f->SetTag(tag);
    f->Show();
    return f;
  }
  // An added form on the debtor and invoice number typed (the ledger fills the figures).
  std::unique_ptr<TfrmBdebtsdet> Claim(const std::string& debtor, const std::string& invref) {
    auto f = Form(code::BadDebtRecordsAdd);
    Enter(f->edtArpcode, debtor, f->edtInvref);
    Enter(f->edtInvref, invref, f->datInvdate);
    return f;
  }
  static std::string Hint(const TControl& c) { return c.Hint(); }
};

// The claimable GST follows the unpaid share of the invoice: 60.00 x 530.00 / 1,060.00 = 30.00.
// One cent more is refused and exactly 30.00 is accepted.
TEST_F(BdebtsTest, AHalfPaidInvoiceAllowsHalfItsGst) {
  Invoice(d1_, "INV-1", EncodeDate(2026, 1, 10), 1060, 60);
  Payment(d1_, "INV-1", EncodeDate(2026, 2, 10), 530);
  auto f = Claim("D001", "INV-1");
  EXPECT_EQ(f->Caption(), "Adding Bad Debts (Count: 1)");
  EXPECT_EQ(f->edtInvamt.Text(), "1,060.00");
  EXPECT_EQ(f->edtGstpaid.Text(), "60.00");
  EXPECT_EQ(f->edtInvpaid.Text(), "530.00");
  EXPECT_EQ(f->edtInvbal.Text(), "530.00");
  EXPECT_EQ(f->lblMaxamt.Caption(), "30.00");
  EXPECT_EQ(f->lblMaxclaim.Caption(), "Max. GST Claimable:");
  EXPECT_EQ(f->datInvdate.Date(), EncodeDate(2026, 1, 10));
  EXPECT_EQ(f->edtInvage.Text(), std::to_string(MonthsSince(EncodeDate(2026, 1, 10))));
  Enter(f->edtGstclaimed, "30.01", f->edtTaxcode);
  EXPECT_EQ(Hint(f->edtGstclaimed), SBdebtClaimAboveMax);
  EXPECT_FALSE(f->cmdOK.Enabled());
  Enter(f->edtGstclaimed, "30.00", f->edtTaxcode);
  EXPECT_EQ(f->InvalidFieldCount(), 0);
  EXPECT_TRUE(f->cmdOK.Enabled());
  Ui().Click(f->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(TextOf("select invbal from bdebts where invref='INV-1'"), "530");
  EXPECT_EQ(TextOf("select gstclaimed from bdebts where invref='INV-1'"), "30");
  EXPECT_EQ(IntOf("select arprecno from bdebts where invref='INV-1'"), d1_);
  // No tax code was typed, so the saved record shows that the form starts with AJS.
  EXPECT_EQ(IntOf("select taxrecno from bdebts where invref='INV-1'"),
            IntOf("select record from taxcode where code='AJS'"));
  // The log takes the caption as it stood at the save, with count 1, although the form has moved
  // on to count 2 by now.
  EXPECT_EQ(TextOf("select module from userlog where action='ADD'"), "Adding Bad Debts (Count: 1)");
  EXPECT_EQ(TextOf("select remarks from userlog where action='ADD'"), "D001, INV-1");
  EXPECT_EQ(SettingsBlock[slot::SelectedRecord].AsInteger(), IntOf("select record from bdebts"));
  // Add mode goes on with the next record.
  EXPECT_EQ(f->Caption(), "Adding Bad Debts (Count: 2)");
  EXPECT_EQ(f->edtInvref.Text(), SBdebtNewInvref);
}

// With a balance of zero, the refusal says that nothing is outstanding instead of naming a
// maximum.
TEST_F(BdebtsTest, AFullyPaidInvoiceHasNothingToClaim) {
  Invoice(d1_, "INV-2", EncodeDate(2026, 1, 10), 1060, 60);
  Payment(d1_, "INV-2", EncodeDate(2026, 2, 10), 1060);
  auto f = Claim("D001", "INV-2");
  EXPECT_EQ(f->edtInvbal.Text(), "0.00");
  Enter(f->edtGstclaimed, "1.00", f->edtTaxcode);
  EXPECT_EQ(Hint(f->edtGstclaimed), SBdebtNoOutstanding);
  EXPECT_FALSE(f->cmdOK.Enabled());
}

// The debit note carries the invoice's number, so the ledger rows add up: 1,060.00 + 212.00 =
// 1,272.00, with GST of 60.00 + 12.00 = 72.00.
TEST_F(BdebtsTest, AnInvoiceAndItsDebitNoteAreSummed) {
  Invoice(d1_, "INV-3", EncodeDate(2026, 1, 10), 1060, 60);
  Document("ardn", "ARDN", d1_, "INV-3", EncodeDate(2026, 1, 20), 212, 12);
  auto f = Claim("D001", "INV-3");
  EXPECT_EQ(f->edtInvamt.Text(), "1,272.00");
  EXPECT_EQ(f->edtGstpaid.Text(), "72.00");
  EXPECT_EQ(f->edtInvbal.Text(), "1,272.00");
  EXPECT_EQ(f->InvalidFieldCount(), 0);
}

TEST_F(BdebtsTest, RefusalsOfTheInvoiceNumberAndTheTaxCode) {
  // The entry exists under this number but is of type OB, so it is found and still refused as not
  // being an invoice.
  Ledger(d1_, "OB-1", EncodeDate(2025, 12, 31), 500, "OB", -1);
  auto f = Claim("D001", "OB-1");
  EXPECT_EQ(Hint(f->edtInvref), SBdebtNotInvoice);
  Enter(f->edtInvref, "", f->datInvdate);
  EXPECT_EQ(Hint(f->edtInvref), SDocFieldBlank);
  Enter(f->edtTaxcode, "HID", f->datTaxperiodclaim1);
  EXPECT_EQ(Hint(f->edtTaxcode), SBdebtTaxNotSelectable);
  // HID is a known code that may not be chosen, so its description still appears beside the
  // refusal. NONE, further down, does not exist and gets the invalid-code message.
  EXPECT_EQ(f->lblTaxdesc.Caption(), "Hidden code");
  Ui().Focus(f->edtTaxcode);  // entering the field clears its mark
  EXPECT_FALSE(f->IsMarked(f->edtTaxcode));
  Enter(f->edtTaxcode, "NONE", f->datTaxperiodclaim1);
  EXPECT_EQ(Hint(f->edtTaxcode), SDocCodeInvalid);
  // GST equal to the whole invoice amount is already refused; it need not exceed it.
  Enter(f->edtInvamt, "1.00", f->edtGstpaid);
  Enter(f->edtGstpaid, "1.00", f->edtInvpaid);
  EXPECT_EQ(Hint(f->edtGstpaid), SBdebtGstAboveInvoice);
  Enter(f->edtArpcode, "D009", f->edtInvref);
  EXPECT_EQ(Hint(f->edtArpcode), SDocCodeInvalid);
}

// The duplicate check goes by debtor and number together: INV-4 is refused a second time for D001
// but accepted for D002.
TEST_F(BdebtsTest, OneRecordPerDebtorAndInvoiceNumber) {
  Invoice(d1_, "INV-4", EncodeDate(2026, 1, 10), 1060, 60);
  auto first = Claim("D001", "INV-4");
  Ui().Click(first->cmdOK);
  first->Close();
  auto f = Claim("D001", "INV-4");
  EXPECT_EQ(Hint(f->edtInvref), SBdebtDuplicate);
  EXPECT_FALSE(f->cmdOK.Enabled());
  Enter(f->edtArpcode, "D002", f->edtInvref);
  // The number itself has not changed, so the field is left once more to run its check against the
  // new debtor.
  Leave(f->edtInvref, f->datInvdate);
  EXPECT_FALSE(f->IsMarked(f->edtInvref));
  // Changing the saved record finds only itself.
  Ui().Answer(TModalResult::Yes);  // the typed changes are dropped
  f->Close();
  auto change = Form(code::BadDebtRecordsChange, IntOf("select record from bdebts"));
  EXPECT_EQ(change->Caption(), "Changing Bad Debts");
  EXPECT_FALSE(change->IsMarked(change->edtInvref));
}

// An invoice date of 15 March 2026 gives a paid period of 1 April to 30 June 2026, not the quarter
// that holds the date, and the claim period starts on the same 1 April.
TEST_F(BdebtsTest, AClaimDatedInMarchFallsInTheNextReturn) {
  auto f = Form(code::BadDebtRecordsAdd);
  f->datInvdate.SetDate(EncodeDate(2026, 3, 15));
  Leave(f->datInvdate, f->edtInvamt);
  EXPECT_EQ(f->datTaxperiodpaid1.Date(), EncodeDate(2026, 4, 1));
  EXPECT_EQ(f->datTaxperiodpaid2.Date(), EncodeDate(2026, 6, 30));
  EXPECT_EQ(f->datTaxperiodclaim1.Date(), EncodeDate(2026, 4, 1));
  EXPECT_FALSE(f->IsMarked(f->edtInvage));
}

// One click on chkClaim turns the claim into a recovery and a second click turns it back. In a
// recovery the received date opens with the program date, while the balance, the age and the
// maximum no longer apply.
TEST_F(BdebtsTest, ARecoveryWithPaymentsIsReceivedOnTheProgramDate) {
  Invoice(d1_, "INV-5", EncodeDate(2026, 1, 10), 1060, 60);
  Payment(d1_, "INV-5", EncodeDate(2026, 4, 1), 300);
  auto f = Claim("D001", "INV-5");
  EXPECT_TRUE(f->datRcvdate.IsBlank());
  EXPECT_FALSE(f->datRcvdate.Enabled());
  Ui().Click(f->chkClaim);
  EXPECT_TRUE(f->FieldsChanged());
  EXPECT_EQ(f->datRcvdate.Date(), ProgramDate);
  EXPECT_TRUE(f->datRcvdate.Enabled());
  // The ledger still leaves 1,060.00 - 300.00 = 760.00 unpaid; the zero comes from the switch to
  // recovery.
  EXPECT_EQ(f->edtInvbal.Text(), "0.00");
  EXPECT_EQ(f->edtInvage.Text(), "0");
  EXPECT_FALSE(f->lblMaxamt.Visible());
  // The ampersand marks the access key, which is C in both captions, so the shortcut stays the
  // same when the label changes.
  EXPECT_EQ(f->fields.RowOf(f->edtGstclaimed)->Label->Caption(), "GST Re&covered:");
  Ui().Click(f->chkClaim);
  EXPECT_TRUE(f->datRcvdate.IsBlank());
  EXPECT_EQ(f->fields.RowOf(f->edtGstclaimed)->Label->Caption(), "GST &Claimed:");
}

// The record is saved while the invoice is wholly unpaid, and 530.00 is paid afterwards. The
// change form must show the new balance of 530.00 and a maximum of 30.00, not the figures stored
// at the add.
TEST_F(BdebtsTest, ChangingARecordTakesTheLedgerAsItIsNow) {
  Invoice(d1_, "INV-6", EncodeDate(2026, 1, 10), 1060, 60);
  auto add = Claim("D001", "INV-6");
  Ui().Click(add->cmdOK);
  add->Close();
  Payment(d1_, "INV-6", EncodeDate(2026, 4, 2), 530);
  const int32_t record = IntOf("select record from bdebts");
  auto f = Form(code::BadDebtRecordsChange, record);
  EXPECT_EQ(f->edtInvbal.Text(), "530.00");
  EXPECT_EQ(f->lblMaxamt.Caption(), "30.00");
  Enter(f->edtGstclaimed, "30.00", f->edtTaxcode);
  Ui().Click(f->cmdOK);
  // A save closes the form when changing, whereas adding keeps it open for the next record.
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(TextOf("select gstclaimed from bdebts"), "30");
  EXPECT_EQ(TextOf("select invpaid from bdebts"), "530");
  EXPECT_EQ(TextOf("select remarks from userlog where action='CHANGE'"), "D001, INV-6");
  // Opened again, the record keeps what was claimed for it and saves as it stands.
  auto again = Form(code::BadDebtRecordsChange, record);
  // The maximum is also 30.00, so the stored claim sits exactly at the limit and must not be
  // marked on opening.
  EXPECT_EQ(again->edtGstclaimed.Text(), "30.00");
  EXPECT_FALSE(again->IsMarked(again->edtGstclaimed));
  EXPECT_TRUE(again->cmdOK.Enabled());
}

TEST_F(BdebtsTest, ClosingWithChangesAsksAndDisplayNeverWrites) {
  auto f = Form(code::BadDebtRecordsAdd);
  Enter(f->edtInvamt, "200.00", f->edtGstpaid);
  // No leaves the form open with its typed values; Yes, queued further down, closes it and writes
  // no record.
  Ui().Answer(TModalResult::No);
  f->Close();
  EXPECT_EQ(Ui().LastMessage().Text, SBdebtDiscard);
  EXPECT_TRUE(f->Visible());
  Ui().Answer(TModalResult::Yes);
  f->Close();
  EXPECT_EQ(IntOf("select count(*) from bdebts"), 0);

  Invoice(d1_, "INV-7", EncodeDate(2026, 1, 10), 1060, 60);
  auto add = Claim("D001", "INV-7");
  Ui().Click(add->cmdOK);
  add->Close();
  // The display form hides cmdOK and disables the data group, so the record can be read but not
  // edited or saved.
  auto d = Form(code::BadDebtRecordsDisplay, IntOf("select record from bdebts"));
  EXPECT_EQ(d->Caption(), "Displaying Bad Debts");
  EXPECT_FALSE(d->cmdOK.Visible());
  EXPECT_EQ(d->cmdCancel.Caption(), "Close");
  EXPECT_FALSE(d->grpData.Enabled());
  EXPECT_EQ(d->edtInvref.Text(), "INV-7");
}

// Follows the deletion rule set in the browse's constructor: the question, the removed row, and a
// log entry with the debtor's code and invoice number.
TEST_F(BdebtsTest, TheBrowseDeletesARecordWithItsLogRow) {
  Invoice(d1_, "INV-8", EncodeDate(2026, 1, 10), 1060, 60);
  auto add = Claim("D001", "INV-8");
  Ui().Click(add->cmdOK);
  add->Close();
  TfrmBdebts b;
  b.Show();
  EXPECT_EQ(b.Caption(), "Manage Bad Debts");
  // The browse must stand on the sole record before cmdDelete is clicked, since the deletion acts
  // on the current row.
  ASSERT_EQ(b.CurrentKey(), IntOf("select record from bdebts"));
  Ui().Answer(TModalResult::Yes);
  Ui().Click(b.cmdDelete);
  EXPECT_EQ(Ui().LastMessage().Text, SGstSubDelete);
  EXPECT_EQ(IntOf("select count(*) from bdebts"), 0);
  EXPECT_EQ(TextOf("select module from userlog where action='DELETE'"), SBdebtDeleteLog);
  EXPECT_EQ(TextOf("select remarks from userlog where action='DELETE'"), "D001, INV-8");
  b.Close();
}

// F2 on the invoice number lists the named debtor's invoices; the one selected is filled in.
TEST_F(BdebtsTest, TheInvoiceLookUpListsTheDebtorsInvoices) {
  Invoice(d1_, "INV-10", EncodeDate(2026, 1, 10), 1060, 60);
  Invoice(d2_, "INV-20", EncodeDate(2026, 1, 12), 500, 0);
  auto f = Form(code::BadDebtRecordsAdd);
  Enter(f->edtArpcode, "D001", f->edtInvref);
  // Starting at -1 keeps a look-up that never opened from passing as an empty or correct list.
  int rows = -1;
  // The handler is registered before the key press because the look-up is modal: it opens, is
  // answered and closes within Press.
  Ui().OnModal("frmHelpform", [this, &rows](TForm& form) {
    rows = static_cast<TDBGrid*>(form.FindComponent("grdGrid"))->RowCount();
    Ui().Click(*form.FindComponent("cmdOK"));
  });
  Ui().Press(f->edtInvref, VK_F2);
  // INV-20 belongs to the other debtor, so one row shows that the list is limited to D001.
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(SettingsBlock[slot::CurrentPartyRecord].AsInteger(), d1_);
  EXPECT_EQ(f->edtInvref.Text(), "INV-10");
}

// The main window's "Manage &Bad Debts" and the ledger report dialog's Remarks and Change open
// these screens by name.
TEST_F(BdebtsTest, TheScreensOpenByNameThroughTheRegistry) {
  // RunScreen finds screens by name, so the registration has to come first.
  RegisterDocumentScreens();
  std::vector<std::string> opened;
  for (const char* name : {"frmBdebts", "frmStmtremarks", "frmChgLetter"})
    Ui().OnModal(name, [&opened](TForm& form) {
      // The caption is noted before the form is closed, and closing it ends the modal run so that
      // RunScreen can return.
      opened.push_back(form.Caption());
      form.Close();
    });
  // The letter number is read from the settings when the screen opens, and the caption expected
  // below ends with this 3.
  SettingsBlock[slot::ReminderLetterNo] = Variant(int32_t{3});
  EXPECT_TRUE(RunScreen("TfrmBdebts", code::BadDebtsManage));
  EXPECT_TRUE(RunScreen("TfrmStmtremarks", 0));
  EXPECT_TRUE(RunScreen("TfrmChgLetter", 0));
  EXPECT_EQ(opened, (std::vector<std::string>{"Manage Bad Debts", "Change Statement Remarks",
                                              "Change Body Section For Reminder Letter 3"}));
}

}  // namespace
}  // namespace tb::documents
