// The items-to-invoice list and the manager of the invoices it creates, driven through the
// scripted front end on a real company: Create and its refusals, Remove, Invoices, and "P&ost To"
// with its target check, its count and its rollback.
#include "documents/item2invb.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/data/testing/othersql.h"
#include "app/forms/loadedrows.h"
#include "app/forms/screens.h"
#include "app/forms/testing/refusedsave.h"
#include "documents/createdpost.h"
#include "documents/item2invbrules.h"
#include "documents/rctbrow.h"
#include "documents/salesd2.h"
#include "documents/testing/itemworld.h"
#include "platform/ui/frontend.h"

namespace tb::documents {
namespace {

// Written out again because the form's own constant sits in an unnamed namespace and cannot be
// reached from here; it must match to the letter.
constexpr const char* kCreateQuestion =
    "WARNING! Previously created invoices WITHOUT invoice numbers will be removed first. Are you sure you want "
    "to CREATE invoices from items to invoice?";
// The batch is part of the text, so this matches only when the target is B1.
constexpr const char* kPostQuestion =
    "WARNING! It is advisable to perform a BACKUP before you use this module.\r\nAre you sure you want to POST "
    "these invoices to batch B1?";

// Adds the opening of the two forms and the steps of a posting to the item test world. The forms
// come back already shown and belong to the test.
class Item2invbTest : public testing_documents::TItemWorldTest {
 protected:
  void TearDown() override {
    // Registered screens can hold lambdas that refer to a test's local variables, so they are
    // dropped before the rest is taken down.
    ClearScreens();
    TItemWorldTest::TearDown();
  }
  // Tests add their items before this call, so that the list has them when it opens.
  std::unique_ptr<TfrmItem2invb> OpenList() {
    auto f = TForm::Create<TfrmItem2invb>();
    f->Show();
    return f;
  }
  std::unique_ptr<TfrmRctbrow> OpenManager() {
    // The code passed as the Tag is the one the list's Invoices button uses, so the manager opens
    // on the created invoices.
    auto f = TForm::Create<TfrmRctbrow>(code::DebtorsInvoicesCreatedFromItemsToInvoiceManage);
    f->Show();
    return f;
  }
  // Post To with the target typed; the question answered Yes.
  void PostTo(TfrmRctbrow& f, const std::string& target) {
    // The order matters: transfer mode comes first, then the target and its check. Older messages
    // are cleared so that only the question and the outcome remain, and the answer is queued
    // before cmdStartClick because the question is asked inside that call. A failed ASSERT leaves
    // only this helper; the calling test goes on.
    f.cmdTransferClick();
    ASSERT_TRUE(f.InTransferMode());
    f.edtBatchto.SetText(target);
    ASSERT_EQ(f.CheckTarget(), "");
    Ui().ClearMessages();
    Ui().Answer(TModalResult::Yes);
    f.cmdStartClick();
  }
};

// Takes one open list through Create, a second Create, Remove and a second Remove. Three debtors
// with one item each give three invoices.
TEST_F(Item2invbTest, CreateTellsHowManyAndASecondCreateIsRefused) {
  for (const char* d : {"D001", "D002", "D003"}) AddItem({.Debtor = d});
  auto f = OpenList();
  EXPECT_EQ(f->grdList.RowCount(), 3);
  EXPECT_EQ(f->cmdCreate.Caption(), "C&reate");
  Ui().Answer(TModalResult::Yes);
  f->cmdCreateClick();
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{kCreateQuestion, "3 invoices created successfully"}));
  EXPECT_EQ(f->staStatus.Caption(), "Completed");
  // The form must be usable again once the busy state is over.
  EXPECT_TRUE(f->Enabled());
  EXPECT_EQ(f->grdList.RecordValue(f->grdList.Row(0).Record, "invoiced"), "True") << "the list is read again";

  Ui().ClearMessages();
  // No answer is queued: with every item invoiced, the command has to stop before its question,
  // which the single message proves.
  f->cmdCreateClick();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNoItemsToInvoice});

  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdRemoveClick();
  EXPECT_EQ(Ui().MessageTexts(),
            (std::vector<std::string>{"Are you sure you want to REMOVE all created and unposted invoices?",
                                      "Created and unposted invoices removed successfully"}));
  EXPECT_EQ(Int("select count(*) from sales"), 0);
  Ui().ClearMessages();
  // Both commands stop at the count of created invoices, so the same message is expected twice,
  // with no question and no manager.
  f->cmdRemoveClick();
  f->cmdInvoiceClick();
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{SNoInvoicesCreated, SNoInvoicesCreated}));
  f->Close();
}

// The item is dated exactly on the lock date, the edge case that still counts as locked.
TEST_F(Item2invbTest, DeleteAndChangeRefuseAGstLockedItem) {
  SettingsBlock[slot::GstLockOn] = Variant(true);
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 2, 28));
  AddItem({.Date = EncodeDate(2026, 2, 28), .Ref = "OLD"});
  auto f = OpenList();
  f->cmdChange.Click();
  f->cmdDelete.Click();
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{"Changes not allowed for GST locked transactions",
                                                           "Deletions not allowed for GST locked transactions"}));
  // The same open list must see the lock go off, as the setting is read again at each command.
  SettingsBlock[slot::GstLockOn] = Variant(false);
  Ui().ClearMessages();
  f->cmdAdd.Click();
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{SNotAvailable}) << "no line dialog registered here";
  Ui().ClearMessages();
  Ui().Answer(TModalResult::Yes);
  f->cmdDelete.Click();
  // The question is the only message: a deletion that succeeds says nothing more.
  EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{"Are you sure you want to DELETE this item?"});
  EXPECT_EQ(Int("select count(*) from item2inv"), 0);
  EXPECT_EQ(Text("select remarks from userlog where module='Delete Item To Invoice'"), "OLD");
  f->Close();
}

// Add and Change of the list open the line dialog on the item: its header (debtor, date,
// reference, flags) above the line; Save writes the item and its user-log row, and the list shows
// the item written.
TEST_F(Item2invbTest, TheLineDialogAddsAndChangesAnItemWithItsLogRow) {
  // Puts the real dialog under the name the list runs it by.
  RegisterForm<TfrmSalesd2>(kLineDialogScreen);
  // Types as a user would: the field is focused and emptied first, and the closing tab leaves it
  // so that its check runs.
  const auto typeInto = [&](TControl& field, const std::string& text) {
    Ui().Focus(field);
    field.SetText("");
    Ui().Type(field, text + "\t");
  };
  auto f = OpenList();
  // The lock date of 31/03/2026 lies after the date a new item starts with, 10 March 2026, so the
  // dialog opens with its date refused.
  SettingsBlock[slot::GstLockOn] = Variant(true);
  SettingsBlock[slot::GstLockDate] = Variant::FromDate(EncodeDate(2026, 3, 31));
  // The handler has to be in place before the click on Add, which returns only after the dialog
  // has closed.
  Ui().OnModal("frmSalesd2", [&](TForm& form) {
    auto& d = static_cast<TfrmSalesd2&>(form);
    EXPECT_EQ(d.Caption(), "Adding Items To Invoice (Count: 1)");
    EXPECT_TRUE(d.grpHeader.Visible());
    EXPECT_EQ(d.edtArpcode.Hint(), SDocFieldBlank);
    EXPECT_EQ(d.datDate.Date(), ProgramDate);
    EXPECT_EQ(d.datDate.Hint(), "Date must be after the last GST ending tax period of 31/03/2026");
    EXPECT_FALSE(d.cmdOK.Enabled());
    SettingsBlock[slot::GstLockOn] = Variant(false);
    // Switching the lock off does not check the date again by itself, so the test does it;
    // otherwise the old mark would keep Save disabled.
    d.MarkField(d.datDate, d.CheckItemDate());
    typeInto(d.edtArpcode, "D002");
    EXPECT_EQ(d.edtArpname.Text(), "D002 TRADING");
    typeInto(d.edtRef, "JOB-7");
    typeInto(d.edtCode, "A001");
    typeInto(d.edtQty, "3");
    typeInto(d.edtUnitp, "25");
    typeInto(d.edtGlcode, "5000");
    ASSERT_TRUE(d.cmdOK.Enabled()) << d.edtGlcode.Hint();
    Ui().Click(d.cmdOK);
    EXPECT_EQ(Ui().MessageTexts(), std::vector<std::string>{});
    // In Add mode the dialog stays open after a save, counts on to the next item and keeps the
    // debtor.
    EXPECT_EQ(d.Caption(), "Adding Items To Invoice (Count: 2)") << "the next item is offered";
    EXPECT_EQ(d.edtArpcode.Text(), "D002");
    // The next item has not been entered, so the form is marked as unchanged before it is closed.
    d.SetFieldsChanged(false);
    d.Close();
  });
  f->cmdAdd.Click();
  ASSERT_EQ(Int("select count(*) from item2inv"), 1);
  const int32_t item = Int("select record from item2inv");
  EXPECT_EQ(Int("select arprecno from item2inv"), Debtor("D002"));
  EXPECT_EQ(Text("select ref from item2inv"), "JOB-7");
  // 3 at 25 makes 75. The total is the same, so no tax was added to the line.
  EXPECT_EQ(Sum("select grossamt from item2inv"), Currency::FromInt(75));
  EXPECT_EQ(Sum("select total from item2inv"), Currency::FromInt(75));
  // Both sides are turned into text by the same database, so the comparison does not depend on how
  // it writes dates.
  EXPECT_EQ(Text("select date from item2inv"), Text("select cast('2026-03-10' as date) from prefer"));
  // The test never touches these three flags, so the joined text shows what a new item starts
  // with: dnote and consol on, recurring off.
  EXPECT_EQ(Text("select dnote from item2inv") + Text("select consol from item2inv") +
                Text("select recurring from item2inv"),
            "TrueTrueFalse");
  EXPECT_EQ(Text("select action from userlog where module='Add Items To Invoice'"), "ADD");
  EXPECT_EQ(Text("select remarks from userlog where module='Add Items To Invoice'"), "JOB-7");
  EXPECT_EQ(f->grdList.RowCount(), 1) << "the list is read again";

  // Only the quantity is typed this time; the fields checked before it must come from the stored
  // item. The handler has no Close, since saving a change ends the dialog.
  Ui().OnModal("frmSalesd2", [&](TForm& form) {
    auto& d = static_cast<TfrmSalesd2&>(form);
    EXPECT_EQ(d.Caption(), "Changing Items To Invoice");
    EXPECT_EQ(d.edtArpcode.Text(), "D002");
    EXPECT_EQ(d.edtRef.Text(), "JOB-7");
    EXPECT_EQ(d.edtCode.Text(), "A001");
    typeInto(d.edtQty, "4");
    Ui().Click(d.cmdOK);
  });
  f->cmdChange.Click();
  EXPECT_EQ(Int("select count(*) from item2inv"), 1);
  // The same record number shows that the item was updated in place, not deleted and added again.
  EXPECT_EQ(Int("select record from item2inv"), item);
  // 4 at 25 makes 100, so the amount was worked out again from the new quantity.
  EXPECT_EQ(Sum("select grossamt from item2inv"), Currency::FromInt(100));
  EXPECT_EQ(Text("select action from userlog where module='Change Items To Invoice'"), "CHANGE");
  f->Close();
}

// Two workstations open the same item: this one changes its quantity in the line dialog; the
// other one (a real second process) commits between the dialog's read and its save.
TEST_F(Item2invbTest, AChangeOverAnItemAnotherWorkstationChangedOrDeletedIsRefused) {
  RegisterForm<TfrmSalesd2>(kLineDialogScreen);
  // One situation and what must be stored after it. The first two cases are conflicts on the item
  // being edited; the third changes a different row and must not stop the save.
  struct TCase {
    const char* What;
    const char* Other;    // the other workstation's statement
    const char* Message;  // "" for none: saved
    int Items;            // items stored after the save
    const char* Qty;      // the item's quantity after the save
    const char* Ref;      // its reference after the save
  };
  const TCase cases[] = {
      {"invoiced meanwhile", "update item2inv set invoiced=True, ref='THEIRS'", SRecordChangedElsewhere, 1, "1",
       "THEIRS"},
      {"deleted meanwhile", "delete from item2inv", SRecordDeletedElsewhere, 0, "", ""},
      {"another item added meanwhile", "insert into item2inv (ref, qty) values ('OTHER', 9)", "", 2, "4", "MINE"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case leaves its own rows behind, and the counts below need an empty table to start
    // from.
    Run("delete from item2inv");
    const int32_t item = AddItem({.Tax = false, .Ref = "MINE"});
    auto f = OpenList();
    Ui().ClearMessages();
    // Without this flag a dialog that never opened would skip every expectation in the handler and
    // the test would still pass.
    bool ran = false;
    Ui().OnModal("frmSalesd2", [&](TForm& form) {
      ran = true;
      auto& d = static_cast<TfrmSalesd2&>(form);
      Ui().Focus(d.edtQty);
      d.edtQty.SetText("");
      Ui().Type(d.edtQty, "4\t");
      // This has to stand between the typing and the click on Save: the dialog has already read
      // the item, so its copy is out of date when it saves.
      RunOnOtherWorkstation(TB_DATA_PROBE, Company(), c.Other);
      Ui().Click(d.cmdOK);
      // In the third case the save succeeds and the handler ends here; the lines below are for the
      // refused ones.
      if (!formtest::ExpectSaveRefusedWith(d, Ui().MessageTexts(), c.Message)) return;
      if (c.Items > 0) {
        EXPECT_EQ(d.edtRef.Text(), c.Ref) << "the item as stored";
        // The typed 4 is gone: after a refusal the dialog shows the stored item, with its quantity
        // of 1.
        EXPECT_EQ(d.edtQty.Text(), "1.00");
      }
      d.Close();
    });
    f->cmdChange.Click();
    EXPECT_TRUE(ran);
    const TSqlArgs record{{"n", Variant(item)}};
    EXPECT_EQ(Int("select count(*) from item2inv"), c.Items);
    if (c.Items > 0) {
      // Asks for the edited item by its record, because in the third case the table holds a second
      // one.
      EXPECT_EQ(Sum("select qty from item2inv where record=:n", record), testing_documents::Money(c.Qty));
      EXPECT_EQ(Text("select ref from item2inv where record=:n", record), c.Ref);
    }
    f->Close();
  }
}

// Display shows a navigator over the items list: each move shows the item reached, its header too.
TEST_F(Item2invbTest, DisplayWalksTheItemsListWithANavigator) {
  // Two items of the same debtor are told apart by their references.
  RegisterForm<TfrmSalesd2>(kLineDialogScreen);
  TItemSpec first, second;
  first.Ref = "JOB-1";
  second.Ref = "JOB-2";
  second.Qty = "2";
  AddItem(first);
  AddItem(second);
  auto f = OpenList();
  bool ran = false;
  Ui().OnModal("frmSalesd2", [&](TForm& form) {
    ran = true;
    auto& d = static_cast<TfrmSalesd2&>(form);
    EXPECT_EQ(d.Caption(), "Displaying Items To Invoice");
    ASSERT_TRUE(d.dbNav.Visible());
    const std::string shown = d.edtRef.Text();
    d.dbNav.UserClickButton(TNavigateBtn::Last);
    const std::string last = d.edtRef.Text();
    d.dbNav.UserClickButton(TNavigateBtn::First);
    // The test does not assume which item the list puts first. It requires the two ends to differ
    // and, below, both references to turn up in either order.
    EXPECT_NE(d.edtRef.Text(), last) << "each move shows the item it reached";
    EXPECT_EQ((std::set<std::string>{d.edtRef.Text(), last}), (std::set<std::string>{"JOB-1", "JOB-2"}));
    EXPECT_EQ(d.edtArpcode.Text(), "D001");
    EXPECT_FALSE(shown.empty());
    Ui().Click(d.cmdCancel);
  });
  f->cmdDisplay.Click();
  EXPECT_TRUE(ran);
  f->Close();
}

// The first two items are invoiced before the list opens and the third is added afterwards, so the
// test can tell what posting does to a billed item, a recurring one and one without an invoice.
TEST_F(Item2invbTest, InvoicesOpensTheManagerOnTheCreatedInvoicesWhichPostsThemToABatch) {
  AddItem({.Debtor = "D001", .Recurring = true});
  AddItem({.Debtor = "D002", .Qty = "2"});
  ASSERT_EQ(CreateInvoicesFromItems(), 2);
  const int32_t later = AddItem({.Debtor = "D003", .Ref = "LATER"});
  auto list = OpenList();
  std::string sourceKind;
  // This screen opens the real manager and also looks at it while it runs. The source kind has to
  // be copied here, since the list empties the slot as soon as the manager returns.
  RegisterScreen(kManagerScreen, [&](int32_t tag) {
    sourceKind = SettingsBlock[slot::DocSourceKind].AsString();
    auto f = TForm::Create<TfrmRctbrow>(tag);
    f->Show();
    EXPECT_EQ(f->grdList.RowCount(), 2);
    EXPECT_EQ(f->cmdTransfer.Caption(), "P&ost To");
    EXPECT_TRUE(f->cmdTransfer.Visible());
    // For created invoices the manager offers Post To in place of these commands.
    for (TButton* b : {&f->cmdAdd, &f->cmdLock, &f->cmdValidate, &f->cmdList, &f->cmdPrint, &f->cmdCanrct}) {
      EXPECT_FALSE(b->Visible()) << b->Name();
    }
    f->edtBatchto.SetText("!!TEMP");
    f->cmdTransferClick();
    f->edtBatchto.SetText("!!TEMP");
    // The created invoices lie in this batch already, so it is refused as their target.
    EXPECT_EQ(f->CheckTarget(), "The target batch ID cannot be the same as the source batch ID");
    PostTo(*f, "B1");
    EXPECT_FALSE(f->Visible()) << "the manager closes once the invoices are posted";
  });
  list->cmdInvoiceClick();
  EXPECT_EQ(sourceKind, "ITEM2INV");
  EXPECT_EQ(SettingsBlock[slot::DocSourceKind].AsString(), "");
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{kPostQuestion, "2 invoices posted successfully"}))
      << Text("select errmsg from valerror");
  // Posting gives the invoices their numbers and moves them to the target batch, so both
  // conditions must hold for the two of them.
  EXPECT_EQ(Int("select count(*) from sales where invno like 'INV%' and batchrecno=:b", {{"b", Variant(TargetBatch())}}),
            2);
  // Debits and credits cancel out over the whole ledger, and the debtors' ledger must carry
  // exactly the net amounts of the invoices.
  EXPECT_EQ(GlTotal(), Currency{});
  EXPECT_EQ(Sum("select sum(debit) from arledger"), Sum("select sum(netamt) from sales"));
  // The caption and the action, cut to the log's 50 characters.
  EXPECT_EQ(Text("select module from userlog where action='POST'"),
            std::string("Manage Debtors' Invoices Created From Items To Invoice: Post Items To Invoice").substr(0, 50));
  // Of the three items only the one for D002 goes: the item for D001 is recurring and stays, and
  // the one for D003 had no invoice.
  EXPECT_EQ(list->grdList.RowCount(), 2) << "the recurring item and the later one";
  // Posting must leave an item alone that was not among the created invoices.
  EXPECT_EQ(Text("select invoiced from item2inv where record=:r", {{"r", Variant(later)}}), "False");
  list->Close();
}

TEST_F(Item2invbTest, AFailedPostingRollsEverythingBackAndSaysSo) {
  AddItem({.Debtor = "D001"});
  AddItem({.Debtor = "D002", .Recurring = true});
  ASSERT_EQ(CreateInvoicesFromItems(), 2);
  auto f = OpenManager();
  // The exception is thrown from inside the posting. Its own text must not reach the user, who
  // gets the general message instead.
  f->FailPostingForTest = [] { throw std::runtime_error("injected"); };
  PostTo(*f, "B1");
  EXPECT_EQ(Ui().MessageTexts(), (std::vector<std::string>{kPostQuestion, STransactionNotPosted}));
  // Both invoices still carry the mark of an unnumbered invoice and are still in the temporary
  // batch, so numbering and moving were undone as well.
  EXPECT_EQ(Int("select count(*) from sales where invno='!?' and batchrecno=:b", {{"b", Variant(TempBatch())}}), 2);
  // The counts are added up, so a single row left in the general ledger, the debtors' ledger or
  // the stock movements fails the test.
  EXPECT_EQ(Int("select count(*) from gledger") + Int("select count(*) from arledger") +
                Int("select count(*) from stokmove"),
            0);
  // The items stay marked as invoiced because their invoices still exist.
  EXPECT_EQ(Int("select count(*) from item2inv where invoiced"), 2);
  EXPECT_EQ(f->grdList.RowCount(), 2);
  EXPECT_TRUE(f->Visible());
  EXPECT_TRUE(f->Enabled());
  f->Close();
}

// One faulty invoice must hold back the correct one too: the two are posted together or not at
// all.
TEST_F(Item2invbTest, ACreatedInvoiceThatFailsValidationStopsThePostingBeforeAnythingIsWritten) {
  AddItem({.Debtor = "D001"});
  AddItem({.Debtor = "D002"});
  ASSERT_EQ(CreateInvoicesFromItems(), 2);
  // The second invoice's line lost its sales account (a company-data fault the posting would
  // turn into a general ledger out of balance).
  Run("update salesdet set glrecno=0 where salerecno=:r", {{"r", Variant(Int("select max(record) from sales"))}});
  auto f = OpenManager();
  PostTo(*f, "B1");
  // An ASSERT, because the lines below read both messages by index.
  ASSERT_EQ(Ui().MessageTexts().size(), 2u);
  EXPECT_EQ(Ui().MessageTexts()[0], kPostQuestion);
  // Only part of the text is compared, as the message says more than these words.
  EXPECT_NE(Ui().MessageTexts()[1].find("Validation completed WITH"), std::string::npos) << Ui().MessageTexts()[1];
  EXPECT_EQ(Int("select count(*) from sales where invno='!?' and batchrecno=:b", {{"b", Variant(TempBatch())}}), 2);
  EXPECT_EQ(Int("select count(*) from gledger") + Int("select count(*) from arledger") +
                Int("select count(*) from stokmove"),
            0);
  EXPECT_EQ(Int("select count(*) from item2inv where invoiced"), 2);
  // The reasons for the refusal are kept in valerror, so at least one row must be there.
  EXPECT_GE(Int("select count(*) from valerror"), 1);
  EXPECT_TRUE(f->Visible());
  f->Close();
}

}  // namespace
}  // namespace tb::documents
