// The invoice-application screens driven as a person would on a real company: auto apply of a
// receipt and of a payment through the open-invoice selection, the warnings of an empty
// selection and of a duplicate added invoice, a hand-typed application, and the list that will
// not close while something remains to apply (except when only displayed).
#include "ledger/arpglb.h"

#include <gtest/gtest.h>

#include "app/forms/testing/nextentry.h"
#include "app/helpers/modulecodes.h"
#include "engine/components/tabraquery.h"
#include "ledger/arpgldet.h"
#include "ledger/seleinv.h"
#include "ledger/seleinvadd.h"
#include "ledger/testing/applworld.h"
#include "platform/db/field.h"
#include "platform/rtl/cleanup.h"

namespace tb::ledger {
namespace {

using testing_posting::Cents;

// The tests share the fixture's SetSide, which takes the side (true for debtors) and the line's
// amount in cents. The signs mirror each other: a debtor's invoice is positive and the receipt
// that settles it negative, while a creditor's invoice is negative and its payment positive.
class ArpglbTest : public testing::TApplWorldTest {};

// A receipt of 1,000.00 meets invoices of 300.00, 500.00 and 400.00, so it runs out inside the
// third. The test then follows the rows from the selection into the working table and on to the
// list's totals.
TEST_F(ArpglbTest, AutoApplyOfAReceiptSettlesInvoicesInOrderAndTheListBalances) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "A", Cents(30000));
  StoreInvoice(TPartySide::Debtors, d1, "B", Cents(50000));
  StoreInvoice(TPartySide::Debtors, d1, "C", Cents(40000));
  StoreInvoice(TPartySide::Debtors, d1, "PAID", Cents(0));
  SetSide(true, Cents(-100000));
  auto s = TForm::Create<TfrmSeleinv>();
  s->SetTag(d1);
  s->Show();
  EXPECT_EQ(s->Caption(), "Select Unpaid Invoices For Ah Chong Trading");
  ASSERT_EQ(s->Rows().size(), 3u);  // the settled invoice is not offered
  Ui().Click(s->cmdAutoApply);
  const std::vector<TSeleRow> rows = s->Rows();
  EXPECT_EQ(rows[0].Pay, Cents(-30000));
  EXPECT_EQ(rows[1].Pay, Cents(-50000));
  // The first two invoices use up 800.00, so this one gets the last 200.00 of its 400.00 and still
  // counts as selected.
  EXPECT_EQ(rows[2].Pay, Cents(-20000));
  EXPECT_TRUE(rows[2].Selected);
  EXPECT_EQ(s->lblSelected.Caption(), "Selected: -1,000.00");
  EXPECT_EQ(s->lblUnapplied.Caption(), "Unapplied: -1,000.00");
  Ui().Click(s->cmdOK);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});

  TTabraQuery& list = List(true);
  EXPECT_EQ(list.RecordCount(), 3);
  list.First();
  EXPECT_EQ(list.FieldByName("gltranrecno2")->AsInteger(), kLine);
  // The application records the invoice's own amount in the ledger's sign, next to the negative
  // amount applied to it.
  EXPECT_EQ(list.FieldByName("invamt")->AsCurrency(), Cents(30000));

  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  // The three rows of -300.00, -500.00 and -200.00 add up to the line's -1,000.00, so nothing
  // remains and the list may close.
  EXPECT_TRUE(f->Totals().Balanced);
  EXPECT_EQ(f->staBar.Panel(0).Color, clLime);
  EXPECT_EQ(f->staBar.Panel(0).Text,
            "Amount To Apply: -1,000.00, Amount Applied: -1,000.00, Remaining: 0.00");
  f->Close();
  EXPECT_FALSE(f->Visible());
}

// A payment of 250.00 settles the first invoice's 100.00 and leaves 150.00 for the second, which
// owes 400.00. The stored invoices are negative, yet the amounts paid come out positive.
TEST_F(ArpglbTest, AutoApplyOfACreditorsPaymentPaysTheFirstInFullAndTheRestFromTheSecond) {
  const int32_t c1 = Creditor("C001");
  StoreInvoice(TPartySide::Creditors, c1, "P1", Cents(-10000));
  StoreInvoice(TPartySide::Creditors, c1, "P2", Cents(-40000));
  SetSide(false, Cents(25000));
  auto s = TForm::Create<TfrmSeleinv>();
  s->SetTag(c1);
  s->Show();
  Ui().Click(s->cmdAutoApply);
  const std::vector<TSeleRow> rows = s->Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Pay, Cents(10000));
  EXPECT_EQ(rows[1].Pay, Cents(15000));
  EXPECT_EQ(s->lblSelected.Caption(), "Selected: 250.00");
  s->Close();
}

TEST_F(ArpglbTest, TheUnpaidInvoicesAndTheApplicationsShowWhatIsOwedAsAnAmountOnBothSides) {
  const int32_t c1 = Creditor("C001");
  StoreInvoice(TPartySide::Creditors, c1, "P1", Cents(-67500));
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "A", Cents(67500));
  // Each pass uses its own side's party and working table, so the first pass leaves no rows in the
  // list the second one checks.
  for (const bool debtors : {false, true}) {
    SCOPED_TRACE(debtors ? "debtor" : "creditor");
    SetSide(debtors, Cents(debtors ? -67500 : 67500));
    auto s = TForm::Create<TfrmSeleinv>();
    s->SetTag(debtors ? d1 : c1);
    s->Show();
    ASSERT_EQ(s->Rows().size(), 1u);
    EXPECT_EQ(s->grdGrid.CellText(0, 2), "675.00");
    EXPECT_EQ(s->Rows()[0].Bal, Cents(debtors ? 67500 : -67500)) << "the row keeps the ledger's sign";
    Ui().Click(s->cmdAutoApply);
    EXPECT_EQ(s->Rows()[0].Pay, Cents(debtors ? -67500 : 67500));
    EXPECT_EQ(s->grdGrid.CellText(0, 2), "675.00");
    Ui().Click(s->cmdOK);
    // The application list shows the invoice's amount as the selection did.
    auto f = TForm::Create<TfrmArpglb>();
    f->Show();
    ASSERT_EQ(f->grdGrid.Column(3).Caption, "Inv. Amt.");
    EXPECT_EQ(f->grdGrid.CellText(0, 3), "675.00");
    EXPECT_EQ(List(debtors).FieldByName("invamt")->AsCurrency(), Cents(debtors ? 67500 : -67500))
        << "the application keeps the ledger's sign";
    // The single invoice covers the whole line amount, so the list closes without a warning.
    f->Close();
    EXPECT_FALSE(f->Visible());
  }
}

// With no application on the line there is no party to take from a row, so the Invoices command
// must go through the look-up, opened on the payee's code. Accepting the row it starts on has to
// lead to that party's invoices.
TEST_F(ArpglbTest, InvoicesOnALineWithoutApplicationsStartsTheLookUpOnThePayeesParty) {
  Company().Exec("insert into apdata (arpcode, arpname) values ('C002', 'Delima Hardware')");
  StoreInvoice(TPartySide::Creditors, Creditor("C002"), "P7", Cents(-67500));
  // A zero amount leaves nothing to apply, so the list can close at the end although no
  // application was made.
  SetSide(false, Cents(0));
  ApplicationPayee = "Delima Hardware";
  // ApplicationPayee is a global; it is cleared on every way out of the test, failed assertions
  // included, so that later tests do not start on this payee.
  auto clear = ScopeExit([] { ApplicationPayee.clear(); });
  std::string opened;
  // Both modal handlers are registered before the key press, because the press runs the look-up
  // and the selection before it returns.
  Ui().OnModal("frmHelpform", [this](TForm& look) {
    auto* grid = dynamic_cast<TDBGrid*>(look.FindComponent("grdGrid"));
    ASSERT_NE(grid, nullptr);
    Ui().Focus(*grid);
    Ui().Press(*grid, VK_RETURN);  // the row the look-up starts on
  });
  Ui().OnModal("frmSeleinv", [&](TForm& f) {
    opened = f.Caption();
    f.Close();
  });
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  Ui().Press(*f, 'I', ssAlt);
  EXPECT_EQ(opened, "Select Unpaid Invoices For Delima Hardware");
  f->Close();
}

// Two cases that look alike on screen are told apart: with a zero line amount auto apply does
// nothing and says nothing, while an amount to apply and a party without open invoices gives a
// warning.
TEST_F(ArpglbTest, NothingToApplyDoesNothingAndNoOpenInvoiceWarns) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "A", Cents(30000));
  SetSide(true, Cents(0));
  {
    auto s = TForm::Create<TfrmSeleinv>();
    s->SetTag(d1);
    s->Show();
    Ui().Click(s->cmdAutoApply);
    EXPECT_FALSE(s->Rows().at(0).Selected);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    s->Close();
  }
  SetSide(true, Cents(-50000));
  auto s = TForm::Create<TfrmSeleinv>();
  // This party has no stored invoice, and the line now has 500.00 to apply, so only the lack of
  // invoices can be the cause of the message.
  s->SetTag(Debtor("D002"));
  s->Show();
  EXPECT_TRUE(s->Rows().empty());
  Ui().Click(s->cmdAutoApply);
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoInvoicesForAutoApply});
  s->Close();
}

// The total must follow each way of choosing an invoice: ticking takes the full 300.00, typing
// takes just the amount typed, and the two buttons clear or take all rows.
TEST_F(ArpglbTest, TickingAndTypingKeepTheSelectedTotal) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "A", Cents(30000));
  StoreInvoice(TPartySide::Debtors, d1, "B", Cents(50000));
  SetSide(true, Cents(-80000));
  auto s = TForm::Create<TfrmSeleinv>();
  s->SetTag(d1);
  s->Show();
  s->Selection()->First();
  s->TickCurrent(true);
  EXPECT_EQ(s->Total(), Cents(-30000));
  s->Selection()->Next();
  // Typing an amount selects the row without a tick. The total becomes -300.00 plus -10.00, which
  // is -310.00.
  s->TypeCurrentPay(Cents(-1000));
  EXPECT_TRUE(s->Rows()[1].Selected);
  EXPECT_EQ(s->Total(), Cents(-31000));
  Ui().Click(s->cmdUnselectAll);
  EXPECT_EQ(s->Total(), Cents(0));
  Ui().Click(s->cmdSelectAll);
  // Selecting all drops the typed 10.00 and takes both invoices in full: 300.00 and 500.00 make
  // 800.00.
  EXPECT_EQ(s->lblSelected.Caption(), "Selected: -800.00");
  s->Close();
}

// A number counts as present both when the ledger holds it and when it was added a moment ago in
// the same dialog. The handler collects the two answers so that they can be compared after the
// dialog has closed.
TEST_F(ArpglbTest, AnInvoiceTheLedgerHoldsOrAddedTwiceIsAlreadyPresent) {
  const int32_t d1 = Debtor("D001");
  StoreInvoice(TPartySide::Debtors, d1, "A", Cents(30000));
  SetSide(true, Cents(-50000));
  auto s = TForm::Create<TfrmSeleinv>();
  s->SetTag(d1);
  s->Show();
  std::vector<std::string> checks;
  Ui().OnModal("frmSeleinvadd", [&](TForm& form) {
    auto& a = dynamic_cast<TfrmSeleinvadd&>(form);
    // The count names the entry being typed, so it starts at 1 and moves to 2 only after a
    // successful save.
    EXPECT_EQ(a.Caption(), "Add Invoices (Count: 1)");
    a.edtInvref.SetText("A");
    checks.push_back(a.CheckInvref());
    a.edtInvref.SetText("NEW1");
    a.edtPay.SetValue(Cents(-20000));
    Ui().Click(a.cmdOK);
    EXPECT_EQ(a.Caption(), "Add Invoices (Count: 2)");
    // Of the line's -500.00, the new invoice took -200.00, so the next entry is offered the other
    // -300.00.
    EXPECT_EQ(a.edtPay.Value(), Cents(-30000));  // what is still free
    a.edtInvref.SetText("NEW1");
    checks.push_back(a.CheckInvref());
    a.edtInvref.SetText("NEW2");
    a.edtPay.SetValue(Cents(0));
    Ui().Click(a.cmdOK);  // refused: the amount is zero
    Ui().Click(a.cmdCancel);
  });
  Ui().Click(s->cmdAdd);
  EXPECT_EQ(checks, (std::vector<std::string>{SInvoiceNumberPresent, SInvoiceNumberPresent}));
  const std::vector<TSeleRow> rows = s->Rows();
  // The rows are the stored invoice and NEW1; NEW2 was refused for its zero amount. The stored one
  // is not selected, so the total is NEW1's -200.00 alone.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(s->Total(), Cents(-20000));
  s->Close();
}

// The amount is typed one cent short on purpose, to show that the smallest remainder is offered to
// the next entry, shown in yellow and enough to hold the list open.
TEST_F(ArpglbTest, AHandTypedApplicationJoinsTheLineAndLowersWhatRemains) {
  SetSide(true, Cents(-12000));
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  EXPECT_EQ(f->staBar.Panel(0).Color, clYellow);
  Ui().OnModal("frmArpgldet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmArpgldet&>(form);
    EXPECT_EQ(d.Caption(), "Adding Invoice Application (Count: 1)");
    EXPECT_EQ(d.edtAmt.Value(), Cents(-12000));
    d.edtArpcode.SetText("D002");
    EXPECT_EQ(d.CheckParty(), "");
    d.edtInvref.SetText("OLD-7");
    d.edtAmt.SetValue(Cents(-11999));
    Ui().Click(d.cmdOK);
    EXPECT_EQ(d.edtAmt.Value(), Cents(-1));  // the next one offers what remains
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  TTabraQuery& list = List(true);
  ASSERT_EQ(list.RecordCount(), 1);
  EXPECT_EQ(list.FieldByName("gltranrecno2")->AsInteger(), kLine);
  // The party was typed as a code, but the row holds its record number, which the list's commands
  // need to find a party on the row.
  EXPECT_EQ(list.FieldByName("arprecno")->AsInteger(), Debtor("D002"));
  EXPECT_EQ(f->staBar.Panel(0).Text, "Amount To Apply: -120.00, Amount Applied: -119.99, Remaining: -0.01");

  // 0.01 left: the list will not close.
  f->Close();
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SAppliedNotEqual});

  // Deleting the row asks first.
  Ui().Answer(TModalResult::Yes);
  Ui().Click(f->cmdDelete);
  EXPECT_EQ(list.RecordCount(), 0);
  // With its only row deleted the line would have all of -120.00 left to apply, so the amount is
  // set to zero to let the form close.
  SetSide(true, Cents(0));
  f->ShowAppliedTotals();
  f->Close();
  EXPECT_FALSE(f->Visible());
}

// The list is reopened as a copy before the form is shown, so the form itself has to make it live
// again; otherwise the two saved rows would stay in the copy.
TEST_F(ArpglbTest, ApplicationsReachTheWorkingTableEvenWhenTheListWasOpenedAsACopy) {
  TTabraQuery& list = List(true);
  list.Close();
  list.SetRequestLive(false);
  list.Open();
  SetSide(true, Cents(-30000));
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  Ui().OnModal("frmArpgldet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmArpgldet&>(form);
    // Both entries are made in one run of the dialog, each for half of the 300.00, so the second
    // save is tested on the same open list as the first.
    for (const char* invref : {"X1", "X2"}) {
      d.edtArpcode.SetText("D001");
      d.edtInvref.SetText(invref);
      d.edtAmt.SetValue(Cents(-15000));
      Ui().Click(d.cmdOK);
    }
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  // Counting by a query of its own reads the working table directly, not through the list, so rows
  // that existed only in a copy would not be counted.
  EXPECT_EQ(testing_posting::IntOf("select count(*) from \"\\memory\\tbappl1\" where gltranrecno2=-5"), 2);
  EXPECT_TRUE(f->Totals().Balanced);
  f->Close();
  EXPECT_FALSE(f->Visible());
}

// The next application after a save starts as the first did, also when saved by Save's key from
// a later field: nothing remains, so its amount is marked, but not named under the form.
TEST_F(ArpglbTest, TheNextNewApplicationAfterASaveLooksLikeTheFirst) {
  SetSide(true, Cents(-30000));
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  Ui().OnModal("frmArpgldet", [&](TForm& form) {
    auto& d = dynamic_cast<TfrmArpgldet&>(form);
    // Taken before anything is typed, as the measure the helper gets for the form after the save.
    const int height = d.ClientHeight();
    Ui().Focus(d.edtArpcode);
    d.edtArpcode.SetText("D001");
    Ui().Focus(d.edtInvref);
    d.edtInvref.SetText("X1");
    Ui().Focus(d.edtAmt);
    formtest::SaveByKeyFromAndExpectAQuietNextEntry(d, d.cmdOK, d.edtAmt, d.edtArpcode,
                                                    "Adding Invoice Application (Count: 2)", height);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    // The first entry applied all of -300.00, so the next one is offered 0.00, a value the
    // amount's check refuses.
    EXPECT_EQ(d.edtAmt.Value(), Cents(0));
    EXPECT_TRUE(d.IsMarked(d.edtAmt));
    // The user's own refusal is still named once the field is left wrong.
    Ui().Focus(d.edtAmt);
    Ui().Focus(d.edtArpcode);
    EXPECT_EQ(formtest::FieldMessageShown(d), "Applied Amt.: " + AppliedAmountMessage(Cents(0)));
    Ui().Click(d.cmdCancel);
  });
  Ui().Click(f->cmdAdd);
  // Cancelling the second entry adds nothing; the one saved row balances the line by itself.
  EXPECT_EQ(List(true).RecordCount(), 1);
  EXPECT_TRUE(f->Totals().Balanced);
  f->Close();
  EXPECT_FALSE(f->Visible());
}

// The line has 50.00 to apply and no applications, which would hold an editable list open; in
// display-only mode it must close, and without a message.
TEST_F(ArpglbTest, DisplayOnlyHidesTheCommandsAndAlwaysCloses) {
  // This must be set before Show, since the form reads the setting only when it is first shown.
  SettingsBlock[slot::ApplicationsDisplayOnly] = Variant(true);
  SetSide(false, Cents(5000));
  auto f = TForm::Create<TfrmArpglb>();
  f->Show();
  EXPECT_EQ(f->Caption(), "Display Invoice Applications");
  for (TButton* b : {&f->cmdAdd, &f->cmdChange, &f->cmdDelete, &f->cmdDeleteAll, &f->cmdInvoices})
    EXPECT_FALSE(b->Visible()) << b->Name();
  EXPECT_EQ(f->grdGrid.Column(0).Caption, "Creditor's Name");
  f->Close();
  EXPECT_FALSE(f->Visible());
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tb::ledger
